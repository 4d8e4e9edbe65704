// src/sqlscript/script_splitter.hpp
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vor {

//! Receives one statement of a script and the position where the splitter
//! cut it (the sum of the positions of the earlier cuts).
using TScriptStatementCallback = std::function<void(const std::string& aStatement, int aCurrentPosition)>;

//! Cuts a script into statements at aSeparator outside quotes and comments,
//! drops the comments (a line comment's line break stays), trims every
//! statement and hands it to the callback; the text after the last separator
//! is always passed as a last statement, also when it is empty. The separator
//! is read again after every callback, so a callback that changes it changes
//! how the rest of the text is cut. Works in one pass over the text.
void SplitScriptStatements(std::string_view aSQL, const std::string& aSeparator,
                           const TScriptStatementCallback& aCallback);

//! Removes TAB, LF, CR and blanks from both ends.
std::string TrimStatement(std::string_view aText);

} // namespace vor
