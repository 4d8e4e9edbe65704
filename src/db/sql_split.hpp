// Cutting SQL scripts into statements at a separator that lies outside quotes
// and comments; comments are dropped on the way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/exceptions.hpp"

namespace vor {

//! A script whose text ends inside quotes; holds that last statement's text.
class ESQLUnterminatedQuote : public Exception {
public:
    ESQLUnterminatedQuote(std::string aMessage, std::string aStatement)
        : Exception(std::move(aMessage)), fStatement(std::move(aStatement)) {}
    const std::string& Statement() const noexcept { return fStatement; }
    const char* ClassName() const noexcept override { return "ESQLUnterminatedQuote"; }
    std::unique_ptr<Exception> Clone() const override {
        return std::make_unique<ESQLUnterminatedQuote>(Message(), fStatement);
    }
    [[noreturn]] void Throw() const override { throw *this; }

private:
    std::string fStatement;
};

//! Receives one statement (trimmed) and the sum of the positions at which the
//! earlier cuts were made, each counted in the text as it stood then.
using TSplitSQLCallback = std::function<void(const std::string& aStatement, int32_t aCurrentPosition)>;

//! Calls aCallback once per statement in text order, and always once more for
//! the text after the last separator (also when it is empty). The callback may
//! change aSeparator; the new one holds for the rest of the text. Quoted text is
//! '...', "..." or the alternative form q'<x>...<y>' (Q as well), where <y> is
//! the partner of a bracket <x> or <x> itself. A removed comment leaves one
//! blank where it stood between two words. Text that ends inside quotes
//! raises, naming the position of its statement.
void SplitSQLStatements(std::string_view aSQL, std::string& aSeparator, const TSplitSQLCallback& aCallback);

//! The character that closes alternative quoted text opened with aOpen, or
//! NUL when aOpen cannot open it (a blank, a line break or a quote).
char AlternativeQuoteCloser(char aOpen) noexcept;

//! True when aQ, aQuote and aOpen start alternative quoted text (q'<x>) and
//! aBefore, the character in front of it, does not make aQ part of a name.
bool OpensAlternativeQuote(char aBefore, char aQ, char aQuote, char aOpen) noexcept;

//! Keeps the last statement a split hands over.
class TExtractStatementFromSQL {
public:
    std::string LastStatement;
    void Callback(const std::string& aStatement, int32_t aCurrentPosition);
};

//! The last statement of a text, without comments ("" when the text ends in
//! the separator).
std::string ExtractLastStatementFromSQL(std::string_view aSQL, const std::string& aSeparator);

//! Removes TAB, LF, CR and space from the end, then from the start.
std::string TrimStatement(std::string_view aText);

} // namespace vor
