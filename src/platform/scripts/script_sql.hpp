// Statements with format arguments, bound as parameters: the script
// helpers' …F forms take a statement with format placeholders ("%d", "%s",
// …) and values; each placeholder becomes the parameter :VORP<n> and the
// value is bound to it, never pasted into the text. A placeholder inside a
// string literal ("'%s'", "'%s%%'") becomes the parameter joined to the
// literal's other text. "%%" stays a percent sign. Scripts that build SQL
// text themselves quote their values with QuotedStr.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/variant.hpp"

namespace vor {

struct TBoundSQL {
    std::string SQL;
    std::vector<Variant> Values; //!< the value of :VORP1, :VORP2, …
};

TBoundSQL BindFormatArguments(std::string_view aSQL, const std::vector<Variant>& aArgs);

} // namespace vor
