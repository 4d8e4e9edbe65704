/*
 * Turns a view script into a view definition, layer by layer. SplitScriptLines cuts the text into
 * lines, GetNextLine removes comments and applies defines, and GetNextToken sorts a line into a
 * property or a keyword. Parse reads the version and the root keyword, then lets the root
 * definition read its own body through this parser. The line position, the open define and the
 * last value are members shared by these steps, so a GetMultiLine method must follow the
 * GetNextToken that read its property, before another token is read. Problems are gathered as
 * messages and handed to the definition at the end.
 */
#include "platform/views/view_parser.hpp"

#include <array>
#include <cstring>

#include "core/exceptions.hpp"
#include "core/text_routines.hpp"
#include "platform/views/form_defs.hpp"

namespace vor {

namespace {

struct TKeyword {
    TViewTokenKind Kind;
    std::string_view Keyword;
};

// Serves both directions: GetNextToken looks up the word, ViewTokenKeyword the kind. Words are
// compared whole, so FRAME and FRAMEBAR do not clash and the order is free; they must be upper
// case because the line is upper-cased first.
constexpr std::array<TKeyword, 16> kKeywords{{
    {tkOpenForm, "FORM"},
    {tkOpenStatusview, "STATUSVIEW"},
    {tkOpenWizard, "WIZARD"},
    {tkOpenDataset, "DATASET"},
    {tkOpenFrame, "FRAME"},
    {tkOpenPage, "PAGE"},
    {tkOpenAction, "ACTION"},
    {tkOpenMenu, "MENU"},
    {tkOpenFrameBar, "FRAMEBAR"},
    {tkOpenVirtualColumn, "VIRTUALCOLUMN"},
    {tkOpenVirtualField, "VIRTUALFIELD"},
    {tkOpenFilterField, "FILTERFIELD"},
    {tkOpenColumn, "COLUMN"},
    {tkOpenField, "FIELD"},
    {tkOpenDomain, "DOMAIN"},
    {tkClose, "END"},
}};

bool StartsWith(std::string_view aText, std::string_view aPrefix) {
    // substr stops at the end of the text, so a text shorter than the prefix simply compares
    // unequal.
    return aText.substr(0, aPrefix.size()) == aPrefix;
}

// Which of the characters that may start a comment or a define a line holds.
enum : unsigned { chParen = 1, chSlash = 2, chBrace = 4, chDash = 8 };

// One bit for each character of interest, zero for all others, so a single pass over a line tells
// which comment searches are worth making.
constexpr std::array<unsigned char, 256> kCommentCharacters = [] {
    std::array<unsigned char, 256> t{};
    t['('] = chParen;
    t['/'] = chSlash;
    t['{'] = chBrace;
    t['-'] = chDash;
    return t;
}();

unsigned CommentCharacters(std::string_view aLine) noexcept {
    unsigned found = 0;
    for (char c : aLine)
        found |= kCommentCharacters[static_cast<unsigned char>(c)];
    return found;
}

//! Upper-cases the ASCII letters of aText in place.
void UpperCaseInPlace(std::string& aText) noexcept {
    for (char& c : aText)
        c = UpCase(c);
}

} // namespace

std::string_view ViewTokenKeyword(TViewTokenKind aKind) {
    for (const TKeyword& k : kKeywords)
        if (k.Kind == aKind) return k.Keyword;
    // Reached for a kind without a keyword of its own, such as tkProperty.
    return {};
}

// Finds the marker outside quotes and square brackets. In Caption = "a//b" // c the quoted stretch
// from 10 to 15 is jumped over and the result is 17.
size_t FindLineCommentStart(std::string_view aText, std::string_view aMarker) {
    if (aText.find(aMarker) == std::string_view::npos) return std::string_view::npos;
    size_t i = 0;
    while (i < aText.size()) {
        const char c = aText[i];
        if (c == '\'' || c == '"' || c == '[') {
            const char close = c == '[' ? ']' : c;
            const size_t end = aText.find(close, i + 1);
            // An opening character that is never closed is taken as ordinary text, so a lone
            // apostrophe does not hide a comment behind it.
            if (end != std::string_view::npos) {
                i = end + 1;
                continue;
            }
        }
        if (aText.compare(i, aMarker.size(), aMarker) == 0) return i;
        ++i;
    }
    return std::string_view::npos;
}

// Accepts CR LF, CR and LF as line ends, also mixed. Empty lines are kept, so that an index into
// the result matches the line in the script.
std::vector<std::string> SplitScriptLines(std::string_view aText) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < aText.size(); ++i) {
        if (aText[i] != '\r' && aText[i] != '\n') continue;
        lines.emplace_back(aText.substr(start, i - start));
        // Skips the LF of a CR LF pair, which would otherwise count as a second, empty line.
        if (aText[i] == '\r' && i + 1 < aText.size() && aText[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // Text that ends with a line break gets no extra empty line: "a\r\nb\r\n" gives two lines.
    if (start < aText.size()) lines.emplace_back(aText.substr(start));
    return lines;
}

TcViewParser::TcViewParser(IViewSession* aCT, bool aCheckForWarnings, const std::vector<std::string>& aScript,
                           IViewCatalog* aCacheDB)
    : fCT(aCT), fCacheDB(aCacheDB), fScript(aScript), fCheckForWarnings(aCheckForWarnings && aCacheDB) {}

// Works line by line on the state in fDefineStatus, which lasts from one call to the next. A
// cleared line is one that the reader must not see. Blocks do not nest: while one is open no
// further $IFDEF is looked for, and the first {$ENDIF} ends it.
void TcViewParser::ApplyDefines(std::string& aLine) {
    auto same = [&](std::string_view aWord) { return SameText(aLine, aWord); };
    switch (fDefineStatus) {
    case vpdNone: {
        if (aLine.find("{$") == std::string::npos) return;
        const size_t pos = UpperCase(aLine).find("{$IFDEF");
        if (pos == std::string::npos) return;
        // 7 is the length of "{$IFDEF". For "{$IFDEF WEB}" this leaves "WEB}", and the brace is
        // then removed.
        std::string name = Trim(std::string_view(aLine).substr(pos + 7));
        const size_t brace = name.find('}');
        if (brace != std::string::npos) name.erase(brace, 1);
        // Without a session no define is set, so the $ELSE part is the one that is read.
        fDefineStatus = fCT && fCT->HasDefine(name) ? vpdInDefine : vpdSkipToElse;
        aLine.clear();
        return;
    }
    // Lines of the active part pass unchanged; only the directives are cleared. An $ELSE met here
    // means its part was not chosen, so everything up to $ENDIF is skipped.
    case vpdInDefine:
        if (same("{$ENDIF}")) {
            fDefineStatus = vpdNone;
            aLine.clear();
        } else if (same("{$ELSE}")) {
            fDefineStatus = vpdSkipToEnd;
            aLine.clear();
        }
        return;
    case vpdSkipToElse:
        if (same("{$ENDIF}"))
            fDefineStatus = vpdNone;
        else if (same("{$ELSE}"))
            fDefineStatus = vpdInDefine;
        // Clears the directive as well as the skipped line, whichever state comes next.
        aLine.clear();
        return;
    case vpdSkipToEnd:
        if (same("{$ENDIF}")) fDefineStatus = vpdNone;
        aLine.clear();
        return;
    }
}

// Moves fLineNr forward before reading, so afterwards it is the zero-based index of the line
// returned. With aSkipEmptyLines an empty result means the end of the script, which is how the
// callers recognise it.
void TcViewParser::GetNextLine(bool aSkipEmptyLines, TCommentType aSkipComment, std::string& aLine,
                               bool aTrim) {
    std::string_view closing; // the closing marker of a block comment still open
    const int last = static_cast<int>(fScript.size()) - 1;
    aLine.clear();
    do {
        if (fLineNr >= last) break;
        ++fLineNr;
        const std::string& source = fScript[static_cast<size_t>(fLineNr)];
        std::string_view view = aTrim ? TrimView(source) : std::string_view(source);
        bool defineStep = true;
        const bool inBlockComment = !closing.empty();
        if (inBlockComment) {
            const size_t pos = view.find(closing);
            if (pos != std::string_view::npos) {
                view.remove_prefix(pos + closing.size());
                closing = {};
                // Text behind a closing marker is not examined for a define directive.
                defineStep = false;
            } else {
                view = {};
            }
        }
        // The line is copied once; most lines hold no comment character.
        aLine.assign(view);
        const unsigned found = CommentCharacters(aLine);
        if (!inBlockComment && aSkipComment != ctNone && found) {
            const bool code = aSkipComment == ctAll || aSkipComment == ctCode;
            const bool sql = aSkipComment == ctAll || aSkipComment == ctSQL;
            // Whole-line comments are handled first, each only for its own comment type; ctAll
            // covers both.
            if ((code && StartsWith(aLine, "//")) || (sql && StartsWith(aLine, "--"))) {
                aLine.clear();
                defineStep = false;
            } else {
                struct TBlock {
                    bool Allowed;
                    std::string_view Open, Close;
                };
                // Tried in this order, and at most one block is removed from a line. Braces are a
                // comment for every type except ctNone, but not on a line with "{$", which must
                // survive for ApplyDefines.
                const TBlock blocks[] = {
                    {code && (found & chParen), "(*", "*)"},
                    {sql && (found & chSlash), "/*", "*/"},
                    {(found & chBrace) && aLine.find("{$") == std::string::npos, "{", "}"},
                };
                bool blockFound = false;
                for (const TBlock& b : blocks) {
                    if (!b.Allowed) continue;
                    const size_t open = aLine.find(b.Open);
                    if (open == std::string::npos) continue;
                    const size_t close = aLine.find(b.Close);
                    if (close != std::string::npos && close < open)
                        break; // a closing marker first: no comment
                    blockFound = true;
                    if (close != std::string::npos) {
                        // For "a (* b *) c", open is 2 and close is 7, so 7 characters go and "a
                        // c" remains.
                        aLine.erase(open, close + b.Close.size() - open);
                    } else {
                        aLine.erase(open);
                        // No closing marker on this line: the loop drops the following lines until
                        // it finds this one.
                        closing = b.Close;
                    }
                    break;
                }
                // A line comment behind other text is looked for only when no block was cut, "//"
                // before "--", and not inside quotes or brackets.
                if (!blockFound) {
                    size_t cut = (found & chSlash) ? FindLineCommentStart(aLine, "//") : std::string::npos;
                    if (cut == std::string::npos && (found & chDash)) cut = FindLineCommentStart(aLine, "--");
                    if (cut != std::string::npos) aLine.erase(cut);
                }
            }
        }
        // Removing a comment can leave blanks at either end, so the line is trimmed again. The
        // tail is erased first, because erasing the front would shift the offsets.
        if (aTrim) {
            const std::string_view trimmed = TrimView(aLine);
            if (trimmed.size() != aLine.size()) {
                const size_t lead = static_cast<size_t>(trimmed.data() - aLine.data());
                aLine.erase(lead + trimmed.size());
                aLine.erase(0, lead);
            }
        }
        // A define starts with "{$": without a brace a line matters to the
        // defines only while one is open.
        if (defineStep && (fDefineStatus != vpdNone || (found & chBrace))) ApplyDefines(aLine);
    } while (aSkipEmptyLines && aLine.empty());
}

bool TcViewParser::GetNameAndValue(const std::string& aLine, std::string& aName, std::string& aValue) {
    SplitString(aLine, "=", aName, aValue);
    return aLine.find('=') != std::string::npos;
}

// Any line with "=" is a property; any other line has to be a keyword standing alone. The value is
// also kept in fLastValue for the GetMultiLine methods. At the end of the script it raises, so
// callers need not test for it.
void TcViewParser::GetNextToken(TViewTokenKind& aToken, std::string& aName, std::string& aValue) {
    fMultiLine = false;
    GetNextLine(true, ctAll, fLine, true);
    if (fLine.empty()) RaiseDeveloperError("Unexpected end of script.");
    const std::string_view line = fLine;
    const size_t equals = line.find('=');
    if (equals != std::string_view::npos) {
        // A property line: name and value split at the first "=", both trimmed.
        aName.assign(TrimView(line.substr(0, equals)));
        UpperCaseInPlace(aName);
        std::string_view value = TrimView(line.substr(equals + 1));
        // A value that is just "[" announces a text on the following lines, which a GetMultiLine
        // method has to fetch.
        fMultiLine = value == "[";
        // GetNextLine looks for no line comment after it has cut a block from the same line, so
        // one may still be here.
        const size_t cut = FindLineCommentStart(value, "//");
        if (cut != std::string_view::npos) value = value.substr(0, cut);
        const size_t dot = aName.find('.');
        fLastValueIsSubProperty = dot != std::string::npos;
        // A dotted name is turned round: "Font.Size = 10" is reported as the name SIZE with the
        // value "FONT=10".
        if (fLastValueIsSubProperty) {
            fLastValue.assign(aName, 0, dot);
            fLastValue += '=';
            fLastValue += value;
            aName.erase(0, dot + 1);
        } else {
            fLastValue.assign(value);
        }
        aToken = tkProperty;
        aValue = fLastValue;
        return;
    }
    aName.assign(line);
    UpperCaseInPlace(aName);
    aValue.clear();
    for (const TKeyword& k : kKeywords)
        if (aName == k.Keyword) {
            aToken = k.Kind;
            return;
        }
    // aToken keeps the value the caller passed in; the unknown word is in aName.
    AddMessage("Unknown token: %s.", {aName}, -1, vpmError);
}

void TcViewParser::AddMessage(std::string_view aMessage, int aLineNr, TViewParseMessageType aType) {
    fMessages.push_back(std::make_unique<TcViewParseMessage>(std::string(aMessage),
                                                             (aLineNr < 0 ? fLineNr : aLineNr) + 1, aType));
}

// Joins the lines up to the first "]" with single blanks: "A,", "B" and "C ]" give "A, B C". A
// one-line property returns the value GetNextToken kept.
void TcViewParser::GetMultiLine_SpaceSeparated(TCommentType aSkipComment, std::string& aValue) {
    if (!fMultiLine) {
        aValue = fLastValue;
        return;
    }
    aValue.clear();
    auto append = [&](std::string_view aPart) {
        if (!aValue.empty()) aValue += ' ';
        aValue += aPart;
    };
    std::string line;
    while (true) {
        GetNextLine(true, aSkipComment, line, true);
        if (line.empty()) break;
        const size_t close = line.find(']');
        if (close != std::string::npos) {
            // Only the bracket itself is removed; text on either side of it still belongs to the
            // value.
            line.erase(close, 1);
            const std::string_view rest = TrimView(line);
            if (!rest.empty()) append(rest);
            break;
        }
        append(line);
    }
}

// Keeps line breaks and relative indentation, so the lines are read untrimmed. The first line sets
// the indent that is taken off all later ones: with 4 blanks before SELECT, a line with 6 keeps 2.
// Empty lines are left out.
void TcViewParser::GetMultiLine_EnterSeparated(TCommentType aSkipComment, std::string& aValue) {
    if (!fMultiLine) {
        aValue = fLastValue;
        return;
    }
    aValue.clear();
    bool first = true;
    size_t indent = 0;
    std::string line;
    while (true) {
        GetNextLine(true, aSkipComment, line, false);
        if (line.empty()) break;
        const size_t close = line.find(']');
        if (close != std::string::npos) {
            line.erase(close, 1);
            const std::string_view rest = TrimView(line);
            if (!rest.empty()) {
                if (!aValue.empty()) aValue += ' ';
                // Text on the closing line is joined with a blank, not with a line break.
                aValue += rest;
            }
            break;
        }
        if (first) {
            while (indent < line.size() && line[indent] == ' ')
                ++indent;
            aValue.assign(line, indent);
            first = false;
            continue;
        }
        // A line shorter than the indent is cut only to its own length. Characters other than
        // blanks within the indent are dropped too, which development mode reports as an error.
        const std::string_view removed = std::string_view(line).substr(0, std::min(indent, line.size()));
        if (fCT && fCT->DevelopmentMode() && removed.find_first_not_of(' ') != std::string_view::npos)
            AddMessage("Multi-line text not indented correctly. (%s)", {line}, -1, vpmError);
        aValue += "\r\n";
        aValue.append(line, removed.size());
    }
}

void TcViewParser::GetMultiLine_Stringlist(TStringList& aStringlist, char aSeparator,
                                           TCommentType aSkipComment) {
    std::string value;
    GetMultiLine_SpaceSeparated(aSkipComment, value);
    aStringlist.AddStrings(DelimitedTextToStringList(value, aSeparator));
}

bool TcViewParser::PermissionGranted(const std::string& aPermission) {
    // A malformed expression grants nothing and is reported, the parse goes on.
    try {
        // fCT is not tested here; the caller does that first.
        return fCT->UserHasPermission(aPermission);
    } catch (const EDeveloper& e) {
        AddMessage(e.Message(), -1, vpmWarning);
        return false;
    }
}

// Any value but Y, N, YES and NO is read as a permission expression and becomes the user's answer
// to it; without a session the result is "N".
void TcViewParser::YesNoValueOrCheckPermission(std::string_view aValue, std::string& aResult) {
    const std::string upper = UpperCase(aValue);
    if (upper == "Y" || upper == "N")
        aResult = upper;
    else if (upper == "YES")
        aResult = "Y";
    else if (upper == "NO")
        aResult = "N";
    else
        aResult = fCT && PermissionGranted(upper) ? "Y" : "N";
}

// Reads the script again to place a message. The result is zero-based, as AddMessage takes it, and
// -1 for nothing found makes AddMessage fall back on the current line.
int TcViewParser::GetLineOfIdentifier(std::string_view aIdentifier, std::string_view aProperty) {
    const int saved = fLineNr;
    // GetNextLine advances before it reads, so the search starts with the second line; the version
    // stands on the first in generated scripts.
    fLineNr = 0;
    int result = -1;
    bool identifierFound = false;
    std::string line, name, value;
    while (fLineNr < static_cast<int>(fScript.size()) - 1) {
        GetNextLine(true, ctAll, line, true);
        if (line.empty()) break;
        SplitString(line, "=", name, value);
        if (!identifierFound) {
            if (SameText(name, "identifier") && SameText(value, aIdentifier)) {
                identifierFound = true;
                // The search for the property starts at the identifier's own line.
                if (aProperty.empty() || SameText(name, aProperty)) {
                    result = fLineNr;
                    break;
                }
            }
        } else if (SameText(name, aProperty)) {
            result = fLineNr;
            break;
        }
    }
    // The parse in progress must go on where it was.
    fLineNr = saved;
    return result;
}

// Tests that the names exist, not that the user holds them: "A !B" looks up A and B. An empty
// expression is valid; without a catalog any name is invalid.
bool TcViewParser::IsValidPermission(std::string_view aPermission) {
    const TStringList items = StringToStringListTrimmed(UpperCase(aPermission), " ");
    for (const auto& item : items) {
        std::string_view name = item.Str;
        if (name.empty()) continue;
        if (name.front() == '!') name.remove_prefix(1);
        if (!fCacheDB || !fCacheDB->PermissionExists(name)) return false;
    }
    return true;
}

// With aFreeViewDefOnError an error ends in an exception and no definition. Without it, a
// definition that was already made is kept and carries the error as a message.
void TcViewParser::Parse(int aViewID, const std::string& aViewIdentifier,
                         std::unique_ptr<TcViewDef>& aViewDef, bool aFreeViewDefOnError, TViewType& aViewType,
                         bool aOverrulePermission, const std::string& aViewName) {
    try {
        TViewTokenKind kind = tkOpenForm;
        std::string name, value;
        GetNextToken(kind, name, value);
        if (kind != tkProperty || name != "VERSION") {
            // An empty definition is made before raising, so that the handler below has something
            // to attach the message to.
            aViewDef = std::make_unique<TcViewDef>(fCT, fCacheDB);
            RaiseDeveloperError("Version expected.");
        }
        fViewVersion = StrToIntDef(Trim(value), 0);
        if (fViewVersion == 0) {
            aViewDef = std::make_unique<TcViewDef>(fCT, fCacheDB);
            RaiseDeveloperError("Invalid version.");
        }
        GetNextToken(kind, name, value);
        if (kind == tkOpenStatusview && fViewVersion == 1) {
            aViewDef = std::make_unique<TcViewDef>(fCT, fCacheDB);
            RaiseDeveloperError("Version 1 statusview are no longer supported.");
        }
        auto root = CreateRootViewDef(kind, fCT, fCacheDB, aViewType);
        if (!root) RaiseDeveloperErrorFmt("Unexpected keyword %s %s.", {name, value});
        aViewDef = std::move(root);
        // The ID, identifier and name come from the caller and not from the script; they are set
        // before the body is parsed.
        aViewDef->SetID(aViewID);
        aViewDef->SetStringAttribute(1, aViewIdentifier);
        aViewDef->SetStringAttribute(2, aViewName);
        aViewDef->SetVersion(fViewVersion);
        aViewDef->Parse(*this);
        // The check needs the parsed definition, so it comes last. It stays inside the try, so an
        // exception from it is treated like a parse error.
        if (auto* form = dynamic_cast<TcDBFormViewDef*>(aViewDef.get()); form && !aOverrulePermission)
            form->CheckPermission();
    } catch (const Exception& e) {
        if (aViewDef) AddMessage(e.Message(), -1, vpmError);
        if (aFreeViewDefOnError) {
            aViewDef.reset();
            throw;
        }
    }
    if (aViewDef)
        for (auto& m : fMessages)
            aViewDef->Messages().push_back(std::move(m));
    // The loop above moved the messages out and left null pointers behind.
    fMessages.clear();
    // Errors that were only noted, such as an unknown token, did not stop the parse. The first of
    // them is raised here.
    if (aFreeViewDefOnError && aViewDef) {
        for (const auto& m : aViewDef->Messages())
            if (m->fType == vpmError) {
                // Copied first, because the reset destroys the message along with the definition.
                const std::string text = m->fMessage;
                aViewDef.reset();
                RaiseDeveloperError(text);
            }
    }
}

void ParseViewScript(IViewSession* aCT, IViewCatalog* aCacheDB, const std::vector<std::string>& aScript,
                     std::unique_ptr<TcViewDef>& aViewDef, bool aCheckForWarnings, bool aFreeViewDefOnError,
                     TViewType& aViewType, bool aOverrulePermission, const std::string& aViewName,
                     const std::string& aViewIdentifier, int aViewID) {
    // Each script gets a parser of its own, so no position or open define carries over from
    // another parse.
    TcViewParser parser(aCT, aCheckForWarnings, aScript, aCacheDB);
    parser.Parse(aViewID, aViewIdentifier, aViewDef, aFreeViewDefOnError, aViewType, aOverrulePermission,
                 aViewName);
}

void ParseViewScript(IViewSession* aCT, IViewCatalog* aCacheDB, const std::string& aScript,
                     std::unique_ptr<TcViewDef>& aViewDef, bool aCheckForWarnings, bool aFreeViewDefOnError,
                     TViewType& aViewType, bool aOverrulePermission, const std::string& aViewName,
                     const std::string& aViewIdentifier, int aViewID) {
    const std::vector<std::string> lines = SplitScriptLines(aScript);
    ParseViewScript(aCT, aCacheDB, lines, aViewDef, aCheckForWarnings, aFreeViewDefOnError, aViewType,
                    aOverrulePermission, aViewName, aViewIdentifier, aViewID);
}

} // namespace vor
