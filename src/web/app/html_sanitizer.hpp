// Stored rich text (HTML a user wrote) made safe to stand in a generated
// page: only a fixed list of elements and attributes passes, so no script,
// style sheet, frame, form or event attribute reaches the browser, and links
// and pictures keep only http, https, mailto (links) or relative addresses.
// Elements outside the list are dropped with their tags, their text stays;
// those whose content is code or another document (script, style, iframe,
// object, svg, …) go with their content. What passes is closed again at the
// end, so a fragment cannot change the page around it.
#pragma once

#include <string>
#include <string_view>

namespace vor {

std::string SanitizeHTML(std::string_view aHTML);

} // namespace vor
