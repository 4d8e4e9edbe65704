// Text helpers of the page-script routines: escaping of visitor text for
// HTML, query-string encoding and the HTTP date of a local time.
#pragma once

#include <string>
#include <string_view>

#include "core/date_time.hpp"

namespace vor {

//! "&" "<" ">" '"' "'" as entities, then every character outside 32..127 as
//! "&#" + its UTF-16 code unit + ";" (the text is read as UTF-8; a byte that
//! is not valid UTF-8 counts as the character of that code).
std::string HTMLEncode(std::string_view aStr);
//! "<" as "&lt;" and ">" as "&gt;"; nothing else changes.
std::string ProcessUserText(std::string_view aStr);
//! Percent-encoding for a query-string value: letters, digits and "-_.~"
//! stay, a blank becomes "+", every other byte "%XX".
std::string ParamsEncode(std::string_view aStr);
//! The RFC 7231 date of a local time, converted with the zone's present offset.
std::string DateTimeToGMTInternetString(TDateTime aDateTime);

} // namespace vor
