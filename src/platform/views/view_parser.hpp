// The lexer and parser of the view-definition language. The language is
// line-oriented: each non-empty line, after comments are removed, is one
// token, either a keyword that opens or closes a block or a property line
// (name = value). A script starts with "VERSION = n", then the keyword of
// the view kind, then property lines and nested blocks, and ends with
// "END". Problems become messages with line numbers and the parse goes on;
// only structural faults raise developer errors.
//
// Comments: "//" and "--" lines, "(* *)", "/* */" and "{ }" blocks, and the
// rest of a line from "//" or "--" — except where those two characters
// stand inside a quoted text or a bracketed part that closes on the same
// line (a quoted URL keeps its tail). "{$IFDEF name}", "{$ELSE}" and
// "{$ENDIF}" keep or drop lines by the session's defines (no nesting).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/views/def.hpp"
#include "platform/views/view_types.hpp"

namespace vor {

class TcViewParser : public IViewParser {
public:
    TcViewParser(IViewSession* aCT, bool aCheckForWarnings, const std::vector<std::string>& aScript,
                 IViewCatalog* aCacheDB);

    //! Reads the script into aViewDef (see `ParseViewScript`).
    void Parse(int aViewID, const std::string& aViewIdentifier, std::unique_ptr<TcViewDef>& aViewDef,
               bool aFreeViewDefOnError, TViewType& aViewType, bool aOverrulePermission,
               const std::string& aViewName);

    const std::string& LastValue() const override { return fLastValue; }
    bool LastValueIsSubProperty() const override { return fLastValueIsSubProperty; }
    bool MultiLine() const override { return fMultiLine; }
    int LineNr() const override { return fLineNr; }
    bool CheckForWarnings() const override { return fCheckForWarnings; }
    IViewCatalog* CacheDB() const override { return fCacheDB; }
    int ViewVersion() const override { return fViewVersion; }
    IViewSession* Session() const override { return fCT; }
    void GetNextToken(TViewTokenKind& aToken, std::string& aName, std::string& aValue) override;
    using IViewParser::AddMessage;
    void AddMessage(std::string_view aMessage, int aLineNr, TViewParseMessageType aType) override;
    void GetMultiLine_EnterSeparated(TCommentType aSkipComment, std::string& aValue) override;
    void GetMultiLine_SpaceSeparated(TCommentType aSkipComment, std::string& aValue) override;
    void GetMultiLine_Stringlist(TStringList& aStringlist, char aSeparator,
                                 TCommentType aSkipComment) override;
    void YesNoValueOrCheckPermission(std::string_view aValue, std::string& aResult) override;
    //! The user holds the permission expression; a malformed one grants
    //! nothing and adds a warning.
    bool PermissionGranted(const std::string& aPermission);
    int GetLineOfIdentifier(std::string_view aIdentifier, std::string_view aProperty) override;
    bool IsValidPermission(std::string_view aPermission) override;

    //! One line with comments and defines applied (see the file comment).
    void GetNextLine(bool aSkipEmptyLines, TCommentType aSkipComment, std::string& aLine, bool aTrim);
    static bool GetNameAndValue(const std::string& aLine, std::string& aName, std::string& aValue);

    const std::vector<std::unique_ptr<TcViewParseMessage>>& Messages() const noexcept { return fMessages; }

private:
    void ApplyDefines(std::string& aLine);

    IViewSession* fCT;
    IViewCatalog* fCacheDB;
    const std::vector<std::string>& fScript;
    int fLineNr = -1;
    TViewParserDefineStatus fDefineStatus = vpdNone;
    bool fMultiLine = false;
    std::string fLastValue;
    std::string fLine; // the line last read by GetNextToken
    int fViewVersion = 0;
    std::vector<std::unique_ptr<TcViewParseMessage>> fMessages;
    bool fCheckForWarnings;
    bool fLastValueIsSubProperty = false;
};

//! Where "//" or "--" starts a comment in aText: the first occurrence that
//! does not stand inside a quoted text or a bracketed part closed on the
//! same text; npos when none.
size_t FindLineCommentStart(std::string_view aText, std::string_view aMarker);

//! Splits a script into lines at CR, LF or CR LF.
std::vector<std::string> SplitScriptLines(std::string_view aText);

//! Parses a view script. With aFreeViewDefOnError any error recorded or
//! raised is raised as a developer error and no definition is returned;
//! otherwise the (possibly partly built) definition carries the messages.
//! aOverrulePermission skips the form's permission check: callers set it
//! only from their definitions or the session, never from outside input.
void ParseViewScript(IViewSession* aCT, IViewCatalog* aCacheDB, const std::string& aScript,
                     std::unique_ptr<TcViewDef>& aViewDef, bool aCheckForWarnings, bool aFreeViewDefOnError,
                     TViewType& aViewType, bool aOverrulePermission, const std::string& aViewName,
                     const std::string& aViewIdentifier, int aViewID);
void ParseViewScript(IViewSession* aCT, IViewCatalog* aCacheDB, const std::vector<std::string>& aScript,
                     std::unique_ptr<TcViewDef>& aViewDef, bool aCheckForWarnings, bool aFreeViewDefOnError,
                     TViewType& aViewType, bool aOverrulePermission, const std::string& aViewName,
                     const std::string& aViewIdentifier, int aViewID);

} // namespace vor
