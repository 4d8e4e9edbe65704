// Text of the server's columns in their own character sets, turned into the
// UTF-8 every string holds inside the system, and measured in characters for
// the fixed-width listings made of it.
#pragma once

#include <string>
#include <string_view>

namespace vor {

//! aBytes of a column of character set aCharSet (the server's id; a collation
//! in the high byte is ignored) as UTF-8. UTF8, UNICODE_FSS and ASCII pass
//! unchanged; NONE and OCTETS pass when they are valid UTF-8 and are read as
//! Windows-1252 otherwise; bytes that a character set does not define become
//! U+FFFD.
std::string FbTextToUtf8(unsigned aCharSet, std::string_view aBytes);

//! Number of characters of a UTF-8 text (bytes that start no character, such
//! as continuation bytes, are not counted).
size_t Utf8CharacterCount(std::string_view aText) noexcept;

//! The first aCount characters of a UTF-8 text.
std::string Utf8Prefix(std::string_view aText, size_t aCount);

//! A UTF-8 text padded with blanks on the right to aWidth characters.
std::string Utf8PadRight(std::string_view aText, int aWidth);

} // namespace vor
