/*
 * Decides whether a menu action may be offered to the user by looking up the view it names in
 * Orv$View and checking the permission stored there. An allowed action without a caption is given
 * the view's name, cleaned of its marked parts, so the check can also change the action.
 */
#include "platform/actions/menu_actions.hpp"

#include "core/strings.hpp"
#include "db/query.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/base_user.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/views/action_defs.hpp"

namespace vor {

// Drops the marks and what they enclose but keeps inner spaces: "[1] Orders %x% list" gives
// "Orders  list" with two spaces. Brackets nest by count, an unmatched "]" outside percent signs
// is kept, and an unclosed "%" or "[" drops the rest of the name.
std::string CleanViewNameForMenu(const std::string& aName) {
    std::string result;
    bool inPercent = false;
    int bracket = 0;
    for (char c : aName) {
        if (c == '%') {
            inPercent = !inPercent;
            continue;
        }
        if (c == '[') {
            ++bracket;
            continue;
        }
        if (c == ']' && bracket > 0) {
            --bracket;
            continue;
        }
        if (!inPercent && bracket == 0) result += c;
    }
    return Trim(result);
}

bool MenuActionViewAllowed(TcBaseSession& aSession, TcActionDef& aAction) {
    const std::string type = UpperCase(aAction.Type_());
    const char* viewType = type == "FORM"         ? "FORM"
                           : type == "WIZARD"     ? "WIZA"
                           : type == "STATUSVIEW" ? "STAT"
                                                  : nullptr;
    // Action types that open no view pass without a query.
    if (!viewType) return true;
    auto query = aSession.CT().CreateQry(
        "SELECT Name, Orv$Permission FROM Orv$View WHERE Orv$ViewType = :T AND Identifier = :I");
    query->ParamByName("T").SetAsString(viewType);
    query->ParamByName("I").SetAsString(UpperCase(aAction.Identifier()));
    query->Open();
    if (query->Eof()) return true; // no such view: the action stays as it is
    // Fields are read by position, so the order in the SELECT matters: 0 is Name, 1 is the
    // permission.
    const TcQueryField& permission = query->Fields(1);
    // With no permission on the view, an action permission only has to be present here; the user
    // is not tested against it.
    const bool allowed = permission.IsNull()
                             ? !aAction.Permission().empty() || aSession.User().IsSuperUser()
                             : aSession.User().HasPermissionID(permission.AsVariant().AsInteger());
    if (!allowed) return false;
    if (aAction.Caption().empty() && !query->Fields(0).IsNull())
        aAction.SetStringAttribute(TcActionDef::idxCaption,
                                   CleanViewNameForMenu(query->Fields(0).AsString()));
    return true;
}

} // namespace vor
