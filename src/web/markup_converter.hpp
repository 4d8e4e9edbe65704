// The light markup of texts stored in the database (forum posts, news items):
// line prefixes for lists and list tables, bracket tags ([b], [quote], [img],
// [table], ...) and character pairs (**, //, __), turned into HTML for
// display. The text itself is trusted (it was escaped when it was taken in);
// what the bracket tags carry into HTML attributes is not: attribute texts
// are rebuilt as name="value" pairs with their values escaped, event-handler
// attributes are dropped, and addresses may only use a harmless scheme. The
// escaped values hold none of the characters the later markup rules look
// for, so an address's "//" is not turned into italics inside the attribute.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/text_routines.hpp"

namespace vor {

//! The two generations of the conversion: old (tables, <br>) and new
//! (lists, paragraphs). A site chooses the old one with ForumLayoutVersion < 2.
enum class TMarkupLayout { mlOld, mlNew };

//! Called now and then during a long conversion; it raises to end it (the
//! page's time limit).
using TMarkupPoll = std::function<void()>;

std::string ProcessDatabaseText(std::string_view aStr, TMarkupLayout aLayout, const TMarkupPoll& aPoll = {});

//! Shortens aText to its first aNrOfWords blank-separated pieces (pictures
//! become links first); true when more than aNrOfWords + 1 pieces existed.
bool AbbreviateText(std::string& aText, int aNrOfWords);

//! Attribute text of a bracket tag made safe: each name=value pair as
//! ` name="escaped value"`, names of letters, digits and '-', no on...
//! handlers, and URL attributes only with a relative address or the http,
//! https, mailto, ftp or tel scheme.
std::string SafeAttributeText(std::string_view aText);
//! True for a relative address or one of the schemes above.
bool IsSafeUrl(std::string_view aUrl);
//! `HtmlEscape`, and the characters of the markup rules (/ * _ - = [ ] \)
//! as references, so that a value survives the later rules unchanged.
std::string AttributeEscape(std::string_view aText);

} // namespace vor
