// src/sqlscript/preparsed_statement.cpp
#include "sqlscript/preparsed_statement.hpp"

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/text_routines.hpp"
#include "sqlscript/scripter_language.hpp"

namespace vor {

// Quotes are dropped wherever they stand, not just as a pair around the text: 'O''Brien' comes out
// as OBrien.
std::string RemoveQuoteChars(const std::string& aText) {
    std::string result;
    result.reserve(aText.size());
    for (char c : aText) {
        if (c != '\'' && c != '"') {
            result += c;
        }
    }
    return result;
}

// An empty list gives an empty text, so a command can ask for its argument without testing the
// count first.
std::string FirstArgValue(const TStringList& aArgs) {
    return aArgs.Count() > 0 ? aArgs.ValueFromIndex(0) : std::string();
}

bool FirstArgIsOn(const TStringList& aArgs) {
    return SameText(FirstArgValue(aArgs), "ON");
}

// Keywords are stored in upper case because MatchesKeyword compares them character by character
// with an upper-cased statement. Template entries keep their case, as ParseParameters ignores case
// when it compares them. The help texts are picked here once, so a later change of language does
// not alter them.
void TcPreparsedStatement::Define(std::string aStatement, std::string aAlternate,
                                  std::vector<std::string> aTemplate, const char* aParamInfoEn,
                                  const char* aParamInfoNl, const char* aHelpEn, const char* aHelpNl) {
    fStatement = UpperCase(aStatement);
    fAlternateStatement = UpperCase(aAlternate);
    fParameters.Clear();
    for (const auto& entry : aTemplate) {
        fParameters.Add(entry);
    }
    fParamInfo = ScripterText(aParamInfoEn, aParamInfoNl);
    fHelpText = ScripterText(aHelpEn, aHelpNl);
}

bool TcPreparsedStatement::MatchesKeyword(const std::string& aKeyword,
                                          const std::string& aUpperStatement) const {
    // An empty keyword must be refused, since it would count as the start of every statement.
    if (aKeyword.empty() || aUpperStatement.compare(0, aKeyword.size(), aKeyword) != 0) {
        return false;
    }
    if (aUpperStatement.size() == aKeyword.size()) {
        return true;
    }
    // The statement is longer than the keyword here, so the index is in range. With keyword AB and
    // a template, "AB 1" matches and "ABC" does not; without a template, "AB 1" does not match
    // either.
    return fParameters.Count() > 0 && aUpperStatement[aKeyword.size()] == ' ';
}

namespace {

// Joins the words from aFrom up to, but not including, aTo with one blank between them. An aTo
// beyond the end, such as the default, is cut back to the number of words.
std::string JoinWords(const std::vector<std::string>& aWords, size_t aFrom = 0,
                      size_t aTo = std::string::npos) {
    std::string result;
    aTo = std::min(aTo, aWords.size());
    for (size_t k = aFrom; k < aTo; ++k) {
        if (!result.empty() || k > aFrom) {
            result += ' ';
        }
        result += aWords[k];
    }
    return result;
}

std::vector<std::string> SplitAlternatives(const std::string& aEntry) {
    std::vector<std::string> result;
    size_t start = 1; // after the leading bar
    // For "|A|B C" the first cut starts at 1 and gives A, the second starts at 3 and gives B C,
    // and then start 7 is past the length 6. Start may equal the length, so a closing bar adds an
    // empty alternative.
    while (start <= aEntry.size()) {
        size_t bar = aEntry.find('|', start);
        if (bar == std::string::npos) {
            bar = aEntry.size();
        }
        result.push_back(aEntry.substr(start, bar - start));
        start = bar + 1;
    }
    return result;
}

} // namespace

// The template entries are handled in order; each takes its words out of the list and adds one
// argument, and words that remain at the end are an error. The values keep the letter case of
// aStatement.
void TcPreparsedStatement::ParseParameters(const std::string& aStatement,
                                           const std::string& aMatchedStatement,
                                           TStringList& aReturnArgs) const {
    const std::string rest =
        Trim(std::string_view(aStatement).substr(std::min(aMatchedStatement.size(), aStatement.size())));
    // words at blanks outside quotes; a quote is closed only by its own kind
    const TStringList parts = SplitStringOutsideQuotes(rest, " ", "'\"", "'\"");
    std::vector<std::string> words;
    for (int k = 0; k < parts.Count(); ++k) {
        words.push_back(parts[k]);
    }
    if (fParameters.Count() == 0) {
        for (const auto& w : words) {
            aReturnArgs.Add(w);
        }
        return;
    }
    // A lone template entry takes the remaining words as one value, so that value may hold blanks:
    // template "$" with the words a b c returns "$=a b c".
    const bool single = fParameters.Count() == 1;
    for (int e = 0; e < fParameters.Count(); ++e) {
        std::string entry = fParameters[e];
        bool optional = false;
        if (!entry.empty() && entry[0] == '&') {
            optional = true;
            entry.erase(0, 1);
        }
        if (entry == "$") {
            // The marker goes in front as the name, so the shared code at the end of the loop
            // finds a name and a value. With no word left an empty value is added, giving "$="
            // instead of an error.
            words.insert(words.begin(), "$");
            if (words.size() == 1) {
                words.push_back("");
            }
        } else if (!entry.empty() && entry[0] == '|') {
            const auto alternatives = SplitAlternatives(entry);
            bool found = false;
            // Tries the first word, then the first two, and so on, so the shortest matching phrase
            // wins: with "|A|A B" the words A B match A and leave B over. A match of several words
            // is put back as one word, in the spelling of the statement.
            for (size_t n = 1; n <= words.size() && !found; ++n) {
                const std::string phrase = JoinWords(words, 0, n);
                for (const auto& alternative : alternatives) {
                    if (SameText(phrase, alternative)) {
                        words.erase(words.begin(), words.begin() + static_cast<long>(n));
                        words.insert(words.begin(), phrase);
                        found = true;
                        break;
                    }
                }
            }
            if (!found) {
                if (optional) {
                    // An absent optional choice adds no argument and leaves the words untouched
                    // for the next entry.
                    continue;
                }
                std::string list;
                for (size_t k = 0; k < alternatives.size(); ++k) {
                    if (k > 0) {
                        list += k + 1 == alternatives.size() ? ScripterText(" or ", " of ") : ", ";
                    }
                    list += alternatives[k];
                }
                throw Exception(Format(
                    ScripterText("Parameters should be %s", "Parameterlijst moest bestaan uit %s"), {list}));
            }
            // The argument's name is the whole list of alternatives without the leading bar:
            // "|ON|OFF" and the word on give "ON|OFF=on".
            words.insert(words.begin(), entry.substr(1));
        }
        if (entry != "$" && (entry.empty() || entry[0] != '|')) {
            // a keyword (one or more words) followed by a value, looked for at even positions
            const TStringList keyWords = SplitStringOutsideQuotes(entry, " ", "", "");
            const size_t keyCount = static_cast<size_t>(std::max(keyWords.Count(), 1));
            auto keywordAt = [&](size_t aPos) {
                for (size_t k = 0; k < keyCount; ++k) {
                    if (!SameText(words[aPos + k], keyCount == 1 ? entry : keyWords[static_cast<int>(k)])) {
                        return false;
                    }
                }
                return true;
            };
            bool found = false;
            // The remaining words are read as keyword and value pairs, hence the step of two:
            // looking for B in A B B x skips the first B, which is the value of A, and returns
            // "B=x". The pairs may come in an order other than the template's. The bound leaves
            // room for a value word, so a keyword at the very end is not found.
            for (size_t p = 0; p + keyCount < words.size(); p += 2) {
                if (keywordAt(p)) {
                    words.erase(words.begin() + static_cast<long>(p),
                                words.begin() + static_cast<long>(p + keyCount));
                    std::string value;
                    if (single) {
                        value = JoinWords(words, p);
                        words.erase(words.begin() + static_cast<long>(p), words.end());
                    } else {
                        value = words[p];
                        words.erase(words.begin() + static_cast<long>(p));
                    }
                    aReturnArgs.Add(entry + "=" + value);
                    found = true;
                    break;
                }
            }
            if (!found && !optional) {
                throw Exception(Format(
                    ScripterText("Parameter %s not found for %s.", "Parameter %s niet gevonden voor %s"),
                    {entry, aMatchedStatement}));
            }
            continue;
        }
        // "$" and alternatives: the name is at position 0, the value at 1
        const std::string name = words[0];
        std::string value;
        if (single) {
            value = JoinWords(words, 1);
            words.clear();
        } else {
            value = words.size() > 1 ? words[1] : std::string();
            words.erase(words.begin(), words.begin() + static_cast<long>(std::min<size_t>(2, words.size())));
        }
        aReturnArgs.Add(name + "=" + value);
    }
    // This also catches an optional keyword that was given without its value.
    if (!words.empty()) {
        throw Exception(
            Format(ScripterText("Unknown parameter %s.", "Onbekende parameter %s"), {JoinWords(words)}));
    }
}

int TcPreparsedStatements::Add(std::unique_ptr<TcPreparsedStatement> aStatement) {
    fItems.push_back(std::move(aStatement));
    return Count() - 1;
}

TcPreparsedStatement* TcPreparsedStatements::FindStatement(const std::string& aStatement,
                                                           std::string& aMatchedStatement) const {
    const std::string upper = UpperCase(aStatement);
    // The first match wins, not the longest: a command A with arguments, added before a command A
    // B, also gets the statement "A B 1". The matched keyword is passed back because
    // ParseParameters cuts off its length.
    for (const auto& item : fItems) {
        if (item->MatchesKeyword(item->Statement(), upper)) {
            aMatchedStatement = item->Statement();
            return item.get();
        }
        if (!item->AlternateStatement().empty() && item->MatchesKeyword(item->AlternateStatement(), upper)) {
            aMatchedStatement = item->AlternateStatement();
            return item.get();
        }
    }
    return nullptr;
}

namespace {

//! The statement on one line, as the command table matches it.
std::string OneLine(const std::string& aStatement) {
    std::string normalised;
    normalised.reserve(aStatement.size());
    for (char c : aStatement) {
        if (c == '\n') {
            // A blank in place of the line break lets a keyword at the end of a line meet the
            // blank that MatchesKeyword looks for. Dropping CR keeps a CR LF from becoming two
            // blanks.
            normalised += ' ';
        } else if (c != '\r') {
            normalised += c;
        }
    }
    return normalised;
}

} // namespace

bool TcPreparsedStatements::IsCommand(const std::string& aStatement) const {
    std::string matched;
    return FindStatement(OneLine(aStatement), matched) != nullptr;
}

void TcPreparsedStatements::Execute(TcDBBaseScripter& aDB, const std::string& aStatement, bool& aHandled,
                                    std::string& aResultStr) {
    const std::string normalised = OneLine(aStatement);
    std::string matched;
    TcPreparsedStatement* command = FindStatement(normalised, matched);
    if (command == nullptr) {
        aHandled = false;
        return;
    }
    // The check gets the text with its line breaks, which the normalised text has lost. An
    // exception from here, from the parsing or from the command leaves aHandled as the caller set
    // it.
    command->CheckStatement(aStatement);
    TStringList args;
    command->ParseParameters(normalised, matched, args);
    command->Execute(aDB, args, normalised, aResultStr);
    aHandled = true;
}

} // namespace vor
