// Account maintenance of the Firebird scripter through the server's security
// service.
#include <functional>

#include "core/exceptions.hpp"
#include "firebird/services/fb_services.hpp"
#include "sqlscript/db_scripter_ib.hpp"

namespace vor {

namespace {

//! Logs in to the security service as the engine's user and runs aAction;
//! a failure is raised, or left in `LastOutput` when the engine suppresses
//! errors. Passwords never reach a message.
void WithSecurityService(TcDBScripter_IB& aEngine, const std::function<void(TcFbServiceManager&)>& aAction) {
    try {
        std::string server = aEngine.ServerName();
        if (!server.empty() && aEngine.Port() != 0 && aEngine.Port() != 3050)
            server += "/" + std::to_string(aEngine.Port());
        TcFbServiceManager service(server, aEngine.UserName(), aEngine.Password());
        aAction(service);
    } catch (Exception& e) {
        if (!aEngine.SuppressExceptions()) throw;
        std::string message = e.Message();
        TcDBBaseScripter::StripErrorPrefixes(message);
        aEngine.SetLastOutput(message);
    }
}

} // namespace

void TcDBScripter_IB::AddUserToSecurityDatabase(const std::string& aUserName, const std::string& aPassword) {
    WithSecurityService(*this, [&](TcFbServiceManager& aService) {
        TcFbUser user;
        user.UserName = aUserName;
        aService.AddUser(user, aPassword);
    });
}

void TcDBScripter_IB::DeleteUserFromSecurityDatabase(const std::string& aUserName) {
    WithSecurityService(*this, [&](TcFbServiceManager& aService) { aService.DeleteUser(aUserName); });
}

void TcDBScripter_IB::ModifyUserInSecurityDatabase(const std::string& aUserName,
                                                   const std::string& aPassword) {
    WithSecurityService(*this, [&](TcFbServiceManager& aService) {
        TcFbUser user;
        // Keep the names the account has; only the password changes.
        if (!aService.FindUser(aUserName, user)) user.UserName = aUserName;
        aService.ModifyUser(user, aPassword);
    });
}

} // namespace vor
