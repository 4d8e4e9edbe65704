// src/sqlscript/preparsed_statement.hpp
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/strings.hpp"

namespace vor {

class TcDBBaseScripter;

//! A client command: a statement that the script engine carries out itself
//! instead of sending it to the database. The keyword (one or more words) is
//! matched against the start of a statement; the argument template says which
//! words follow it.
//!
//! Template entries, each optionally prefixed with "&" (optional):
//!  - "$": the first word after the keyword (or, as the only entry, the rest);
//!  - "|A|B C": one of the alternatives, each of one or more words;
//!  - any other text: a keyword followed by one value word.
class TcPreparsedStatement {
public:
    TcPreparsedStatement() = default;
    virtual ~TcPreparsedStatement() = default;
    TcPreparsedStatement(const TcPreparsedStatement&) = delete;
    TcPreparsedStatement& operator=(const TcPreparsedStatement&) = delete;

    const std::string& Statement() const { return fStatement; }
    const std::string& AlternateStatement() const { return fAlternateStatement; }
    const std::string& HelpText() const { return fHelpText; }
    const std::string& ParamInfo() const { return fParamInfo; }
    const TStringList& Parameters() const { return fParameters; }
    bool AddToHelp() const { return fAddToHelp; }
    void SetAddToHelp(bool aValue) { fAddToHelp = aValue; }

    //! True when aKeyword (upper case) starts the upper-cased statement as a
    //! whole command: the statement is exactly the keyword, or the command takes
    //! arguments and a blank follows the keyword.
    bool MatchesKeyword(const std::string& aKeyword, const std::string& aUpperStatement) const;

    //! Fills aReturnArgs with "name=value" lines by the template; raises on a
    //! mismatch ("Parameters should be %s", "Parameter %s not found for %s.",
    //! "Unknown parameter %s.").
    void ParseParameters(const std::string& aStatement, const std::string& aMatchedStatement,
                         TStringList& aReturnArgs) const;

    //! Refuses the statement as it stood in the script (line breaks and
    //! all) before its arguments are parsed; accepts everything here.
    virtual void CheckStatement(const std::string& /*aStatement*/) const {}

    //! Carries the command out. aArgs holds the parsed arguments, aArgStr the
    //! normalised statement text; aResultStr receives the command's output.
    virtual void Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string& aArgStr,
                         std::string& aResultStr) = 0;

protected:
    //! Sets keyword, alternate keyword, template and the texts of HELP in one go;
    //! the help texts are picked by the language of the moment.
    void Define(std::string aStatement, std::string aAlternate, std::vector<std::string> aTemplate,
                const char* aParamInfoEn, const char* aParamInfoNl, const char* aHelpEn, const char* aHelpNl);

    std::string fStatement;
    std::string fAlternateStatement;
    std::string fHelpText;
    std::string fParamInfo;
    TStringList fParameters;
    bool fAddToHelp = true;
};

//! The engine's ordered table of client commands; commands registered earlier
//! win every tie against later ones.
class TcPreparsedStatements {
public:
    int Add(std::unique_ptr<TcPreparsedStatement> aStatement);
    int Count() const { return static_cast<int>(fItems.size()); }
    TcPreparsedStatement* GetObject(int aIndex) const { return fItems.at(aIndex).get(); }

    //! The first command whose keyword or alternate keyword matches, or nullptr;
    //! aMatchedStatement receives the keyword that matched.
    TcPreparsedStatement* FindStatement(const std::string& aStatement, std::string& aMatchedStatement) const;

    //! True when the statement is a client command of the table.
    bool IsCommand(const std::string& aStatement) const;

    //! Offers a statement to the table; runs the matching command and sets
    //! aHandled, or leaves aHandled false for a database statement.
    void Execute(TcDBBaseScripter& aDB, const std::string& aStatement, bool& aHandled,
                 std::string& aResultStr);

private:
    std::vector<std::unique_ptr<TcPreparsedStatement>> fItems;
};

//! The text without any single or double quote character.
std::string RemoveQuoteChars(const std::string& aText);

//! The value of the first "name=value" line of a parsed argument list.
std::string FirstArgValue(const TStringList& aArgs);

//! True when the first argument's value is ON (letter case ignored).
bool FirstArgIsOn(const TStringList& aArgs);

} // namespace vor
