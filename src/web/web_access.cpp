// How a request is judged against the access rules of its folder.
#include <ctime>

#include "core/date_time.hpp"
#include "core/strings.hpp"
#include "web/web_connection.hpp"
#include "web/web_manager.hpp"
#include "web/web_session.hpp"
#include "web/web_site.hpp"

namespace vor {

namespace {

// The local time now, to the second: an expiry needs no more, and the local
// time costs the C library's time-zone lock, taken once a second per thread
// here rather than on every request for a static file.
TDateTime LocalNowToTheSecond() {
    thread_local std::time_t cachedSecond = -1;
    thread_local TDateTime cachedNow = 0;
    const std::time_t second = std::time(nullptr);
    if (second != cachedSecond) {
        cachedNow = Now();
        cachedSecond = second;
    }
    return cachedNow;
}

} // namespace

bool TcWebConnection::CheckAccess(const std::string& aFileName, bool aIsDirectory) {
    TcWebManager& manager = WebManager();
    if (manager.IsAddressBlocked(fClientIP)) return false;
    TcWebSite* site = WebSite();
    if (!site) return false;
    size_t slash = aFileName.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : aFileName.substr(0, slash);
    std::string name = slash == std::string::npos ? aFileName : aFileName.substr(slash + 1);
    auto list = site->GetAccessList(manager, folder);
    if (!list) return true;
    auto lines = [&](const char* aSection) {
        TStringList result;
        list->ReadSectionValues(aSection, result);
        return result;
    };
    TStringList expire = lines("Expire");
    for (int i = 0; i < expire.Count(); ++i) {
        if (!MatchesFileMask(expire.Names(i), name)) continue;
        int32_t minutes = StrToIntDef(Trim(expire.ValueFromIndex(i)), 1440);
        fExpires = minutes == 0 ? 1.0 : LocalNowToTheSecond() + minutes / 1440.0;
        break;
    }
    TStringList users = lines("HTTP Authentication");
    if (users.Count() > 0) {
        bool known = false;
        for (int i = 0; i < users.Count() && !known; ++i)
            known = SameText(users.Names(i), fAuthUserName) && users.ValueFromIndex(i) == fAuthPassword &&
                    !fAuthUserName.empty();
        if (!known) {
            fAuthRealm = list->ReadString("Settings", "Realm", "");
            if (fAuthRealm.empty()) fAuthRealm = "Access to: " + name;
            return false;
        }
    }
    bool allowed = true;
    TStringList addresses = lines("AllowedIPs");
    if (addresses.Count() > 0) {
        allowed = false;
        for (int i = 0; i < addresses.Count(); ++i) {
            if (!MatchesAddressMask(addresses.Names(i), fClientIP)) continue;
            std::string value = Trim(addresses.ValueFromIndex(i));
            if (SameText(value, "Y")) {
                allowed = true;
                break;
            }
            if (SameText(value, "N")) break;
        }
    }
    TStringList files = lines("AllowedFiles");
    if (allowed && files.Count() > 0) {
        allowed = false;
        for (int i = 0; i < files.Count(); ++i) {
            if (!MatchesFileMask(files.Names(i), name)) continue;
            std::string value = Trim(files.ValueFromIndex(i));
            if (SameText(value, "Y")) {
                allowed = true;
                break;
            }
            if (SameText(value, "N")) break;
            size_t eq = value.find('=');
            if (eq != std::string::npos && eq + 1 < value.size() && Session()) {
                if (Session()->GetData(value.substr(0, eq)) == value.substr(eq + 1)) {
                    allowed = true;
                    break;
                }
            }
        }
    }
    if (!allowed) manager.AddInvalidAccess(fClientIP);
    if (allowed) {
        TStringList redirects = lines("Redirect");
        for (int i = 0; i < redirects.Count(); ++i)
            if (MatchesFileMask(redirects.Names(i), name)) {
                fRedirect = redirects.ValueFromIndex(i);
                allowed = false;
                break;
            }
    }
    if (allowed && aIsDirectory && list->ReadString("Settings", "BrowseDirectory", "N") != "Y")
        allowed = false;
    if (!allowed && fRedirect.empty()) fRedirect = list->ReadString("Settings", "RedirectTo", "");
    return allowed;
}

} // namespace vor
