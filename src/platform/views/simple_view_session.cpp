#include "platform/views/simple_view_session.hpp"

#include "core/text_routines.hpp"

namespace vor {

bool TcSimpleViewSession::UserHasPermission(std::string_view aPermission) {
    const TStringList items = StringToStringListTrimmed(UpperCase(aPermission), " ");
    bool any = false;
    for (const auto& item : items) {
        std::string_view name = item.Str;
        if (name.empty()) continue;
        any = true;
        const bool negated = name.front() == '!';
        if (negated) name.remove_prefix(1);
        if ((fPermissions.count(std::string(name)) > 0) == negated) return false;
    }
    return any;
}

} // namespace vor
