/*
 * Builds the script editor's jump lists by scanning script text line by line, and carries the node
 * methods that open the editor, hold its lock and colour marked lines. Each jump entry pairs a
 * text with a zero-based line index and is appended, so one list can gather several scans.
 * ShowEditor takes the edit lock before it asks the registered factory for a window, and the node
 * owns both from then on. If no window results, SetEditorForm gives the lock back.
 */
#include "devtools/script_node_services.hpp"

#include "core/strings.hpp"
#include "platform/session/base_session.hpp"
#include "platform/views/view_parser.hpp"

namespace vor {

namespace {

IScriptNodeForms* gScriptNodeForms = nullptr;

// Blue sits in the high byte and red in the low one, so 0x00FFFF is green plus red, which is
// yellow.
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clMaroon = 0x000080;

bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

void RegisterScriptNodeForms(IScriptNodeForms* aForms) {
    gScriptNodeForms = aForms;
}

IScriptNodeForms* ScriptNodeForms() {
    return gScriptNodeForms;
}

// The keyword is matched in any case, but the name is cut from the unchanged line. "function
// Total(a: Integer)" on the third line gives "Total" with index 2; a line with no name character
// right after its first blank gives no entry.
void CodeJumpEntries(const std::string& aScript, TcJumpEntries& aItems) {
    const std::vector<std::string> lines = SplitScriptLines(aScript);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string line = Trim(lines[i]);
        const std::string upper = UpperCase(line);
        if (!upper.starts_with("PROCEDURE") && !upper.starts_with("FUNCTION")) continue;
        const size_t blank = line.find(' ');
        if (blank == std::string::npos) continue;
        size_t end = blank + 1;
        while (end < line.size() && IsNameChar(line[end]))
            ++end;
        if (end > blank + 1) aItems.push_back({line.substr(blank + 1, end - blank - 1), int(i)});
    }
}

void ViewScriptJumpEntries(const std::string& aScript, TcJumpEntries& aItems) {
    static const std::pair<const char*, const char*> kSections[] = {{"PAGE", " (page)"},
                                                                    {"FRAME", " (frame)"},
                                                                    {"DATASET", " (dataset)"},
                                                                    {"ACTION", " (action)"},
                                                                    {"COLUMN", " (column)"}};
    const std::vector<std::string> lines = SplitScriptLines(aScript);
    // Suffix of the section still waiting for its name, or null. The first naming line clears it,
    // so later captions in that section add nothing; a new section heading replaces one that never
    // got a name.
    const char* open = nullptr;
    int openLine = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string line = Trim(lines[i]);
        bool section = false;
        for (const auto& [word, suffix] : kSections)
            if (SameText(line, word)) {
                open = suffix;
                openLine = int(i);
                section = true;
            }
        if (section || !open) continue;
        const size_t eq = line.find('=');
        const std::string name = Trim(line.substr(0, eq));
        if (SameText(name, "Identifier") || SameText(name, "Caption") || SameText(name, "Dataset")) {
            const std::string value = eq == std::string::npos ? std::string() : Trim(line.substr(eq + 1));
            aItems.push_back({value + open, openLine});
            open = nullptr;
        }
    }
}

void TemplateTagJumpEntries(const std::string& aScript, TcJumpEntries& aItems) {
    const std::vector<std::string> lines = SplitScriptLines(aScript);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // The search resumes just after "<#", not after the closing '>', so a tag nested in
        // another gets its own entry. A tag not closed on its line is listed up to the line's end,
        // and that ends the scan of the line.
        for (size_t at = line.find("<#"); at != std::string::npos; at = line.find("<#", at + 2)) {
            const size_t close = line.find('>', at + 2);
            aItems.push_back(
                {line.substr(at + 2, close == std::string::npos ? std::string::npos : close - at - 2),
                 int(i)});
            if (close == std::string::npos) break;
        }
    }
}

// ------------------------------------------------------------------ node services

void TcScriptNode::ShowPreviewForm() {
    fPreviewForm.reset();
}

void TcScriptNode::GetJumpToEntriesView(const std::string& aScript, TcJumpEntries& aItems) {
    (void)aScript;
    (void)aItems;
}

void TcScriptNode::GetJumpToEntriesCode(const std::string& aScript, TcJumpEntries& aItems) {
    CodeJumpEntries(aScript, aItems);
}

// aBG is left as the caller set it for a status not handled here, while aFG is overwritten on
// every call. aParam matters for breakpoints alone.
void TcScriptNode::GetLineColor(TLineStatus aLineStatus, bool aParam, TColor& aBG, TColor& aFG) const {
    aFG = clWhite;
    switch (aLineStatus) {
    case lsActiveDebug:
        aBG = clBlue;
        break;
    case lsHighlight:
        aBG = clYellow;
        aFG = clBlack;
        break;
    case lsBreakpoint:
        aBG = aParam ? clMaroon : clRed;
        break;
    }
}

bool TcScriptNode::RequestEditLock() {
    TcBaseSession& session = Session();
    // With this setting, editing is allowed without a lock; fLockID stays unset and SetEditorForm
    // has nothing to release.
    if (session.GetRegistryValue("Locking", "DoNotLockViewEdit") == "Y") return true;
    std::string lockedBy;
    int64_t lock = 0;
    if (!session.RequestLock("EDIT VIEW", Format("%d - %s", {ID, Identifier}), lock, lockedBy)) return false;
    fLockID = lock;
    return true;
}

void TcScriptNode::ShowEditor(int aPage, int aFocussedLine, const std::string& aFocussedWord, int aLeft,
                              int aTop) {
    if (fEditorForm) {
        fEditorForm->CheckScriptsChanged();
        fEditorForm->BringToFront();
    } else {
        IScriptNodeForms* forms = ScriptNodeForms();
        // Checked before the lock is requested, so this error cannot leave a lock behind.
        if (!forms) RaiseDeveloperError("No script editor is installed.");
        if (!RequestEditLock()) return;
        // the node keeps the lock while its editor is open; no editor, no lock
        std::unique_ptr<IScriptEditorForm> form;
        try {
            form = forms->CreateEditor(*this, Session(), aLeft, aTop);
        } catch (...) {
            SetEditorForm(nullptr);
            throw;
        }
        if (!form) {
            SetEditorForm(nullptr);
            return;
        }
        // Assigned directly, because SetEditorForm would first release the lock just taken for
        // this window.
        fEditorForm = std::move(form);
    }
    if (!fEditorForm) return;
    fEditorForm->ProcessMessages();
    // The page comes first, then the line, then the word, since the word is looked for in the line
    // the caret has reached. A negative page or line, or an empty word, skips its step.
    if (aPage >= 0 && fCanHaveViewScript) fEditorForm->ShowPage(aPage);
    if (aFocussedLine >= 0) fEditorForm->GotoLine(aFocussedLine);
    fEditorForm->FocusEditor();
    if (!aFocussedWord.empty()) fEditorForm->SelectWordInCaretLine(aFocussedWord);
}

} // namespace vor
