// The script editor's code-writing commands: jumps between a view block and
// the blocks it names, writing the handler procedure a line of the view
// script names (with its registration where the script version needs one),
// inserting a dataset's field list, and template completion.
#include <QTabWidget>

#include "core/strings.hpp"
#include "desktop/script_editor.hpp"
#include "devtools/script_tree.hpp"
#include "platform/views/code_heads.hpp"
#include "platform/views/dataset_def.hpp"
#include "platform/views/def.hpp"
#include "platform/views/form_defs.hpp"

namespace vor {

namespace {

// Compares byte by byte, so both arguments must already be in the same case. A text shorter than
// the prefix does not match, and an empty prefix matches everything.
bool StartsWithText(std::string_view aText, std::string_view aPrefix) {
    return aText.substr(0, aPrefix.size()) == aPrefix;
}

// The index in the result is the editor's line number, and it stays valid only until the editor's
// text changes.
std::vector<std::string> EditorLines(const TcSyntaxEditor& aEditor) {
    std::vector<std::string> lines;
    for (int i = 0; i < aEditor.lines(); ++i) {
        std::string line = aEditor.text(i).toStdString();
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

//! A line "name = value" split at its first "=", both trimmed.
std::pair<std::string, std::string> SplitAssignment(const std::string& aLine) {
    // Without a "=" the whole line becomes the name and the value is empty, so callers cannot tell
    // "X" from "X =". Only the first "=" splits: "a = b = c" gives "a" and "b = c".
    const std::string line = Trim(aLine);
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return {line, {}};
    return {Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))};
}

// The keyword must be the whole line: "page" counts, "page = 2" does not. END counts too, so the
// searches in BlockValue also stop at the end of a block.
bool IsBlockKeyword(const std::string& aLine) {
    static const char* const kKeywords[] = {
        "FORM",     "STATUSVIEW",    "WIZARD",       "DATASET",     "FRAME",  "PAGE",  "ACTION", "MENU",
        "FRAMEBAR", "VIRTUALCOLUMN", "VIRTUALFIELD", "FILTERFIELD", "COLUMN", "FIELD", "DOMAIN", "END"};
    const std::string up = UpperCase(Trim(aLine));
    for (const char* keyword : kKeywords)
        if (up == keyword) return true;
    return false;
}

enum TBlockSearch {
    bsDown, //!< from the nearest block keyword at or above the line below aLine, downwards
    bsUp,   //!< from the nearest block keyword at or below aLine, upwards
    bsAbove //!< from aLine upwards to the first line
};

//! The value of the first "aName = value" line of the search; "unknown" when there is none.
std::string BlockValue(const std::vector<std::string>& aLines, int aLine, const std::string& aName,
                       TBlockSearch aSearch) {
    const int count = static_cast<int>(aLines.size());
    // A line holding just the name, without "=", matches as well and yields an empty string rather
    // than "unknown".
    auto matches = [&](int i) { return SameText(SplitAssignment(aLines[size_t(i)]).first, aName); };
    auto value = [&](int i) { return SplitAssignment(aLines[size_t(i)]).second; };
    if (aSearch == bsAbove) {
        for (int i = std::min(aLine, count - 1); i >= 0; --i)
            if (matches(i)) return value(i);
        return "unknown";
    }
    if (aSearch == bsDown) {
        int start = std::min(aLine + 1, count - 1);
        while (start > 0 && !IsBlockKeyword(aLines[size_t(start)]))
            --start;
        for (int i = std::max(start, 0); i < count - 1; ++i)
            if (matches(i)) return value(i);
        return "unknown";
    }
    int start = std::min(aLine, count - 1);
    while (start < count - 1 && !IsBlockKeyword(aLines[size_t(start)]))
        ++start;
    for (int i = start; i > 0; --i)
        if (matches(i)) return value(i);
    return "unknown";
}

//! The line's first word, a blank and the identifier after it, upper-cased ("PROCEDURE ORDERS_AFTERPOST").
std::string NormalForm(const std::string& aLine) {
    const std::string up = UpperCase(Trim(aLine));
    const size_t wordEnd = up.find(' ');
    // A line of one word, such as "begin", has no identifier and gives an empty form.
    if (wordEnd == std::string::npos) return {};
    size_t from = up.find_first_not_of(' ', wordEnd);
    if (from == std::string::npos) return {};
    size_t to = from;
    // The identifier ends at the first other character, so parameter lists and semicolons drop out
    // and two heads that differ only there get the same form.
    while (to < up.size() && (std::isdigit(static_cast<unsigned char>(up[to])) ||
                              (up[to] >= 'A' && up[to] <= 'Z') || up[to] == '_'))
        ++to;
    if (to == from) return {};
    return up.substr(0, wordEnd) + " " + up.substr(from, to - from);
}

// The search resumes behind the inserted text. ExpandTemplate depends on this: it replaces a line
// break by a line break plus blanks, which would otherwise be found again without end. aWhat must
// not be empty, since an empty string is found at every position.
std::string ReplaceAll(std::string aText, const std::string& aWhat, const std::string& aWith) {
    for (size_t at = aText.find(aWhat); at != std::string::npos; at = aText.find(aWhat, at + aWith.size()))
        aText.replace(at, aWhat.size(), aWith);
    return aText;
}

// The caret is moved by the length of the QString, not by the bytes of the std::string. Only the
// column advances, so aText has to be free of line breaks.
void InsertAtCaret(TcSyntaxEditor& aEditor, const std::string& aText) {
    int line = 0, index = 0;
    aEditor.getCursorPosition(&line, &index);
    aEditor.insertAt(QString::fromStdString(aText), line, index);
    aEditor.setCursorPosition(line, index + static_cast<int>(QString::fromStdString(aText).size()));
}

// Gives -1 for a null definition and for one that is not a TcViewDef; WriteHandler then writes no
// registration.
int ScriptVersionOf(const TcDef* aDef) {
    auto* view = dynamic_cast<const TcViewDef*>(aDef);
    return view ? view->Version() : -1;
}

} // namespace

// ---- jumps ------------------------------------------------------------------------------------

bool TfScriptEditor::JumpInScript(bool aDown) {
    if (fPages->currentIndex() != septView) return JumpToHandler(aDown);
    int line = 0, index = 0;
    fViewEditor->getCursorPosition(&line, &index);
    const std::vector<std::string> lines = EditorLines(*fViewEditor);
    std::vector<std::string> wanted;
    if (aDown) {
        // When the block has no identifier the targets become "unknown (frame)" and "unknown
        // (page)", so the jump fails unless an entry really has that name.
        const std::string identifier = BlockValue(lines, line, "identifier", bsDown);
        wanted = {identifier + " (frame)", identifier + " (page)"};
    } else {
        wanted = {BlockValue(lines, line, "dataset", bsUp) + " (dataset)"};
    }
    const auto entries = JumpToEntries();
    // The targets form the outer loop, so a frame wins over a page of the same name even when the
    // page is listed earlier.
    for (const std::string& target : wanted)
        for (const auto& [text, entryLine] : entries)
            if (SameText(text, target)) {
                // Stored one-based, while the editor counts lines from 0.
                fLastJumpUpFromPosition = line + 1;
                fViewEditor->setCursorPosition(entryLine, 0);
                fViewEditor->ensureLineVisible(entryLine);
                return true;
            }
    return false;
}

// ---- handlers and field lists --------------------------------------------------------------

void TfScriptEditor::GenerateHandler() {
    int line = 0, index = 0;
    fViewEditor->getCursorPosition(&line, &index);
    const std::vector<std::string> lines = EditorLines(*fViewEditor);
    if (line >= static_cast<int>(lines.size())) return;
    const auto [name, value] = SplitAssignment(lines[size_t(line)]);
    // The view type decides which rule names FindByName recognises; every type other than these
    // two is treated as a form.
    const TcRuleTypeContext context = SameText(fSource.ViewType, "DATA")   ? rtcDataset
                                      : SameText(fSource.ViewType, "WIZA") ? rtcWizard
                                                                           : rtcForm;
    const TcRuleTypeCodeImplementations& implementations = RuleTypeCodeImplementations();
    if (const TcRuleTypeCodeImplementation* implementation = implementations.FindByName(name, context)) {
        const bool needsIdentifier = implementation->NeedsIdentifier(context);
        std::string identifier;
        if (needsIdentifier) {
            // Takes the nearest identifier at or above the caret line; when there is none up to
            // the first line, the handler belongs to the source itself.
            identifier = BlockValue(lines, line, "identifier", bsAbove);
            if (identifier == "unknown") identifier = fSource.Identifier;
        }
        std::string method = value;
        // With no value on the line a name is built: an "AfterPost" line under the identifier
        // ORDERS gives "ORDERS AfterPost" if the rule needs an identifier, else just "AfterPost".
        if (method.empty()) method = needsIdentifier ? identifier + " " + name : name;
        // This leaves the code page current, which is why the completion below addresses the view
        // editor directly instead of the current one.
        WriteHandler(*implementation, context, identifier, method);
        // a line without a value is completed with the handler's name
        if (value.empty()) InsertAtCaret(*fViewEditor, implementation->ConvertIdentifier(method));
        return;
    }
    if ((SameText(name, "FIELDLIST") || SameText(name, "FIELDS")) && fSource.HasViewScript &&
        fSource.ViewDef) {
        const std::string dataset = BlockValue(lines, line, "Dataset", bsUp);
        // the field list comes from the parsed definition: store the script to parse it
        if (!fSource.ViewDef()) SaveAndCompile(false, true, false);
        // The definition is fetched again because the save above may have created it. The cast
        // gives null both for a definition still missing and for one of another kind.
        auto* form = dynamic_cast<const TcDBFormViewDef*>(fSource.ViewDef());
        TcDatasetDef* def = form ? form->FindDatasetDef(dataset) : nullptr;
        // A non-null def implies a non-null form, so the order of the two tests matters.
        if (!def || !form->CacheDB()) return;
        std::string fields;
        // The separator goes in front of every field but the first, so a single field gets none.
        const TStringList list = def->GetFieldList(*form->CacheDB());
        for (int i = 0; i < list.Count(); ++i)
            fields += (i ? ", " : "") + LowerFirstUpper(list[i]);
        InsertAtCaret(*fViewEditor, fields);
        return;
    }
    // Anything else on the line is taken as the name of an action: the value when there is one,
    // otherwise the whole line. Nothing is inserted into the view script here.
    WriteHandler(implementations.Find(rAction), context, {},
                 value.empty() ? Trim(lines[size_t(line)]) : value);
}

// Goes to the routine if the code already has it, and otherwise appends an empty one and puts the
// caret in its body. The code is only changed in the editor; storing and compiling are left to
// SaveAndCompile.
void TfScriptEditor::WriteHandler(const TcRuleTypeCodeImplementation& aImplementation,
                                  TcRuleTypeContext aContext, const std::string& aIdentifier,
                                  const std::string& aMethod) {
    fPages->setCurrentIndex(septCode);
    TcSyntaxEditor& code = *fCodeEditor;
    const TcDef* def = fSource.ViewDef ? fSource.ViewDef() : nullptr;
    const int version = ScriptVersionOf(def);
    // Only versions 0 to 2 register their handlers; -1 (no version known) and 3 upwards do not.
    const bool needsRegistration = def && version >= 0 && version < 3;
    const std::string head = aImplementation.GetImplementation(aMethod, version);
    // a routine of that name already there: go to it
    const std::string headForm = NormalForm(head);
    const std::vector<std::string> lines = EditorLines(code);
    // Only the first word and the name are compared, in upper case, so a routine is found even
    // after its parameters were edited or when it was written in the classic capitals. Returning
    // here leaves the script unmodified and adds no registration.
    for (size_t i = 0; i < lines.size(); ++i)
        if (!headForm.empty() && NormalForm(lines[i]) == headForm) {
            code.setCursorPosition(static_cast<int>(i), 0);
            code.ensureLineVisible(static_cast<int>(i));
            code.setFocus();
            return;
        }
    std::string tail;
    if (needsRegistration) {
        const std::string registration =
            "  " + aImplementation.GetInterface(aMethod, aIdentifier, rpNormal, version, aContext, {});
        int procedure = -1, end = -1;
        for (size_t i = 0; i < lines.size() && end < 0; ++i) {
            const std::string up = UpperCase(lines[i]);
            if (procedure < 0 && up.find("PROCEDURE REGISTERH") != std::string::npos)
                procedure = static_cast<int>(i);
            else if (procedure >= 0 && up.find("END;") != std::string::npos)
                end = static_cast<int>(i);
        }
        if (end >= 0)
            code.insertAt(QString::fromStdString(registration + "\n"), end, 0);
        else
            tail = "procedure RegisterHandlers;\nbegin\n" + registration + "\nend;\n";
    }
    // Read after the insertion above, so the checks on emptiness and on the last line break see
    // the current text.
    std::string text = code.Text();
    std::string written = tail;
    // Puts an empty line before the handler, except when it opens an empty script with no
    // registration in front.
    if (!text.empty() || !written.empty()) written += "\n";
    std::string writtenHead = head;
    if (fSource.ClassicLook) {
        // Replaces the first "procedure " only; 10 is its length including the blank.
        if (size_t at = writtenHead.find("procedure "); at != std::string::npos)
            writtenHead.replace(at, 10, "PROCEDURE ");
        writtenHead = ReplaceAll(writtenHead, "var ", "VAR ");
    }
    written += writtenHead + "\n";
    written += fSource.ClassicLook ? "   BEGIN\n   \n   END;\n" : "begin\n  \nend;\n";
    // the text goes on in a line of its own
    if (!text.empty() && text.back() != '\n') written = "\n" + written;
    code.append(QString::fromStdString(written));
    // For the body "begin", blank line, "end;" the closing line break leaves an empty last line,
    // so the third line from the end is the blank one. A change to the body text above must keep
    // this count, and the columns below match its indents of 3 and 2.
    const int middle = code.lines() - 3; // the last line is the empty one after "end;"
    code.setCursorPosition(middle, fSource.ClassicLook ? 3 : 2);
    code.ensureLineVisible(middle);
    code.setFocus();
    code.setModified(true);
}

// ---- templates --------------------------------------------------------------------------------

TcScriptTemplates TcScriptTemplates::Parse(const std::string& aText) {
    TcScriptTemplates templates;
    std::string text;
    // Finishes the entry being read and drops its trailing line breaks, so empty lines between two
    // entries belong to neither. Runs before each new heading and once after the last line; before
    // the first heading it does nothing.
    auto close = [&] {
        if (templates.Entries.empty()) return;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        templates.Entries.back().Text = text;
        text.clear();
    };
    size_t from = 0;
    // The loop ends through the break on the last line. A text ending in a line break gives one
    // more empty line, which close() strips again.
    while (from <= aText.size()) {
        size_t nl = aText.find('\n', from);
        std::string line = aText.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string trimmed = Trim(line);
        // The size test keeps a lone "[" or "]" from counting as a heading. A line of a template's
        // text that starts with "[" and ends with "]" would begin a new entry.
        if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
            close();
            const std::string inner = trimmed.substr(1, trimmed.size() - 2);
            // "[proc | New procedure]" gives the name "proc" and the description "New procedure";
            // without a bar the whole inner text is the name.
            const size_t bar = inner.find('|');
            templates.Entries.push_back(
                {Trim(inner.substr(0, bar)),
                 bar == std::string::npos ? std::string() : Trim(inner.substr(bar + 1)),
                 {}});
        } else if (!templates.Entries.empty()) {
            // Adds the untrimmed line, so the template keeps its own indentation. Lines before the
            // first heading are dropped.
            text += line + "\n";
        }
        if (nl == std::string::npos) break;
        from = nl + 1;
    }
    close();
    // Entries without a name are removed only now; skipping them during the loop would have added
    // their lines to the entry before.
    std::erase_if(templates.Entries, [](const TEntry& aEntry) { return aEntry.Name.empty(); });
    return templates;
}

// The pointers refer into Entries and become invalid when that list changes. Both groups keep the
// order of the list, and an empty prefix returns every entry, so completion with no word at the
// caret offers them all.
std::vector<const TcScriptTemplates::TEntry*> TcScriptTemplates::Matching(const std::string& aPrefix) const {
    std::vector<const TEntry*> exact, starting;
    const std::string prefix = UpperCase(aPrefix);
    for (const TEntry& entry : Entries) {
        const std::string name = UpperCase(entry.Name);
        if (name == prefix)
            exact.push_back(&entry);
        else if (StartsWithText(name, prefix))
            starting.push_back(&entry);
    }
    exact.insert(exact.end(), starting.begin(), starting.end());
    return exact;
}

namespace {

//! Replaces the word before the caret by the template, indented to the word's column; the caret
//! goes to the template's "|" (its end when it has none).
//! The caret (line, byte column) and the word that ends at it.
struct TWordBeforeCaret {
    int Line = 0, Index = 0, Start = 0;
    std::string Word;
};

// Walks back from the caret over letters, digits and underscores. In "  if proc" with the caret at
// column 9 it stops at 5 and the word is "proc"; after a blank the word is empty and Start equals
// Index.
TWordBeforeCaret WordBeforeCaret(const TcSyntaxEditor& aEditor) {
    TWordBeforeCaret word;
    aEditor.getCursorPosition(&word.Line, &word.Index);
    const std::string text = aEditor.text(word.Line).toStdString();
    size_t end = static_cast<size_t>(std::min<int>(word.Index, static_cast<int>(text.size())));
    size_t start = end;
    while (start > 0 && (std::isalnum(static_cast<unsigned char>(text[start - 1])) || text[start - 1] == '_'))
        --start;
    word.Start = static_cast<int>(start);
    word.Word = text.substr(start, end - start);
    return word;
}

void ExpandTemplate(TcSyntaxEditor& aEditor, const TcScriptTemplates::TEntry& aEntry) {
    const TWordBeforeCaret word = WordBeforeCaret(aEditor);
    const std::string indent(size_t(word.Start), ' ');
    // The first line needs no indent because it starts at the word's own column. For a word at
    // column 4, "begin\n  |\nend;" gets four blanks in front of its second and third lines.
    std::string body = ReplaceAll(aEntry.Text, "\n", "\n" + indent);
    // Searched after indenting, so the offset includes the added blanks: 12 in that example (6 for
    // "begin" and its line break, 4 added, 2 of its own). Only the first "|" is a caret mark;
    // later ones stay in the text.
    const size_t caret = body.find('|');
    if (caret != std::string::npos) body.erase(caret, 1);
    // Taken before the replacement; the start of the word does not move when the text behind it is
    // exchanged, so the caret offset can be added to it afterwards.
    const long from = aEditor.positionFromLineIndex(word.Line, word.Start);
    aEditor.setSelection(word.Line, word.Start, word.Line, word.Index);
    aEditor.ReplaceSelection(body);
    const long at = from + static_cast<long>(caret == std::string::npos ? body.size() : caret);
    aEditor.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, at);
}

} // namespace

// Returns false only when no template fits; showing the list already counts as handled, although
// nothing is expanded yet.
bool TfScriptEditor::CompleteTemplate() {
    const bool code = fPages->currentIndex() == septCode;
    TcSyntaxEditor& editor = GetCurrentEditor();
    const TcScriptTemplates& templates = Templates(code);
    const std::string prefix = WordBeforeCaret(editor).Word;
    const auto matching = templates.Matching(prefix);
    if (matching.empty()) return false;
    // Testing the first entry is enough because exact matches come first: with "if" and "ifelse"
    // defined, typing "if" expands at once, without a list.
    if (matching.size() == 1 || SameText(matching[0]->Name, prefix)) {
        ExpandTemplate(editor, *matching[0]);
        return true;
    }
    // several fit: the developer picks one from the list (handled in `BindTemplateList`)
    QStringList names;
    for (const TcScriptTemplates::TEntry* entry : matching)
        names << QString::fromStdString(entry->Name);
    editor.showUserList(kTemplateList, names);
    return true;
}

// The pick arrives later through the signal, carrying only the name, so the entry is looked up
// again and ExpandTemplate works out the word at the caret afresh. Of several entries with the
// same name the first is used.
void TfScriptEditor::BindTemplateList(TcSyntaxEditor& aEditor, bool aCode) {
    QObject::connect(&aEditor, &QsciScintilla::userListActivated, this,
                     [this, &aEditor, aCode](int aId, const QString& aName) {
                         // The editor sends the same signal for its other user lists, such as
                         // completion, so foreign ids are ignored.
                         if (aId != kTemplateList) return;
                         for (const TcScriptTemplates::TEntry& entry : Templates(aCode).Entries)
                             if (SameText(entry.Name, aName.toStdString())) {
                                 ExpandTemplate(aEditor, entry);
                                 return;
                             }
                     });
}

} // namespace vor
