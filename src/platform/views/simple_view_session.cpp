/*
 * Answers a permission expression by looking up each name the evaluator asks for among the added
 * permissions.
 */
#include "platform/views/simple_view_session.hpp"

#include "platform/session/permission_expression.hpp"

namespace vor {

bool TcSimpleViewSession::UserHasPermission(std::string_view aPermission) {
    return EvaluatePermissionExpression(
        aPermission, [this](std::string_view aName) { return fPermissions.count(std::string(aName)) > 0; });
}

} // namespace vor
