// Cutting SQL scripts into statements at a separator that lies outside quotes
// and comments; comments are dropped on the way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vor {

//! Receives one statement (trimmed) and the sum of the positions at which the
//! earlier cuts were made, each counted in the text as it stood then.
using TSplitSQLCallback = std::function<void(const std::string& aStatement, int32_t aCurrentPosition)>;

//! Calls aCallback once per statement in text order, and always once more for
//! the text after the last separator (also when it is empty). The callback may
//! change aSeparator; the new one holds for the rest of the text.
void SplitSQLStatements(std::string_view aSQL, std::string& aSeparator, const TSplitSQLCallback& aCallback);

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
