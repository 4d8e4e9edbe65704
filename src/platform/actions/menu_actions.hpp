// What every front end's menu asks of an action of a MENU view: whether the
// user may open the view it names, and the caption a view name gives it.
#pragma once

#include <string>

namespace vor {

class TcActionDef;
class TcBaseSession;

//! The name of a view as a menu shows it: the parts between "%" signs and
//! between "[" and "]" removed, trimmed.
std::string CleanViewNameForMenu(const std::string& aName);

//! For a FORM, WIZARD or STATUSVIEW action: may the user open its view? A
//! view without a required permission is open only to a super user or
//! through an action that carries a permission of its own; an action
//! without a caption takes the view's cleaned name. Other actions, and
//! views that are not in the database, are allowed as they are.
bool MenuActionViewAllowed(TcBaseSession& aSession, TcActionDef& aAction);

} // namespace vor
