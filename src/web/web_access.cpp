// How a request is judged against the access rules of its folder.
#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "core/date_time.hpp"
#include "core/strings.hpp"
#include "web/local_clock.hpp"
#include "web/web_connection.hpp"
#include "web/web_manager.hpp"
#include "web/web_session.hpp"
#include "web/web_site.hpp"

namespace vor {

namespace {

// The rules of one access list, read out once: a cached list does not change
// (a changed file takes effect as a new list after a flush), and reading it
// per request took its lock five times, for every request of the folder.
struct TAccessRules {
    using TLines = std::vector<std::pair<std::string, std::string>>;
    TLines Expire, Users, Addresses, Files, Redirects;
    std::vector<int32_t> ExpireMinutes; //!< the number of each Expire line (1440 when it is none)
    std::string Realm, BrowseDirectory, RedirectTo;
};

TAccessRules::TLines ReadLines(TcIniStringList& aList, const char* aSection) {
    TStringList values;
    aList.ReadSectionValues(aSection, values);
    TAccessRules::TLines lines;
    lines.reserve(static_cast<size_t>(values.Count()));
    for (int i = 0; i < values.Count(); ++i)
        lines.emplace_back(values.Names(i), values.ValueFromIndex(i));
    return lines;
}

// The rules of a list, kept per thread for the lists it met last; an entry
// holds its list weakly, so a flushed list is never taken for a new one.
const TAccessRules& RulesOf(const std::shared_ptr<TcLockIniStringList>& aList) {
    struct TEntry {
        std::weak_ptr<TcLockIniStringList> List;
        std::shared_ptr<const TAccessRules> Rules;
    };
    thread_local std::array<TEntry, 8> cache;
    thread_local size_t next = 0;
    for (const TEntry& entry : cache) {
        if (entry.Rules && !entry.List.owner_before(aList) && !aList.owner_before(entry.List))
            return *entry.Rules;
    }
    auto rules = std::make_shared<TAccessRules>();
    rules->Expire = ReadLines(*aList, "Expire");
    for (const auto& [mask, value] : rules->Expire)
        rules->ExpireMinutes.push_back(StrToIntDef(Trim(value), 1440));
    rules->Users = ReadLines(*aList, "HTTP Authentication");
    rules->Addresses = ReadLines(*aList, "AllowedIPs");
    rules->Files = ReadLines(*aList, "AllowedFiles");
    rules->Redirects = ReadLines(*aList, "Redirect");
    rules->Realm = aList->ReadString("Settings", "Realm", "");
    rules->BrowseDirectory = aList->ReadString("Settings", "BrowseDirectory", "N");
    rules->RedirectTo = aList->ReadString("Settings", "RedirectTo", "");
    TEntry& entry = cache[next];
    next = (next + 1) % cache.size();
    entry.List = aList;
    entry.Rules = std::move(rules);
    return *entry.Rules;
}

} // namespace

bool TcWebConnection::CheckAccess(const std::string& aFileName, bool aIsDirectory) {
    TcWebManager& manager = WebManager();
    if (manager.IsAddressBlocked(fClientIP)) return false;
    TcWebSite* site = WebSite();
    if (!site) return false;
    // (parts of aFileName: every request is judged, and copies of them would be made for each)
    const size_t slash = aFileName.find_last_of('/');
    const std::string_view file = aFileName;
    const std::string_view folder = slash == std::string::npos ? std::string_view() : file.substr(0, slash);
    const std::string_view name = slash == std::string::npos ? file : file.substr(slash + 1);
    const TAccessRules* found = nullptr;
    {
        // (held for this thread until its next request for a list: the rules are read out first)
        const std::shared_ptr<TcLockIniStringList>& list = site->RequestAccessList(manager, folder);
        if (!list) return true;
        found = &RulesOf(list);
    }
    const TAccessRules& rules = *found;
    for (size_t k = 0; k < rules.Expire.size(); ++k) {
        if (!MatchesFileMask(rules.Expire[k].first, name)) continue;
        const int32_t minutes = rules.ExpireMinutes[k];
        fExpires = minutes == 0 ? 1.0 : LocalNowToTheSecond() + minutes / 1440.0;
        break;
    }
    if (!rules.Users.empty()) {
        bool known = false;
        for (const auto& [user, password] : rules.Users) {
            if (!fAuthUserName.empty() && SameText(user, fAuthUserName) && password == fAuthPassword) {
                known = true;
                break;
            }
        }
        if (!known) {
            fAuthRealm = rules.Realm.empty() ? "Access to: " + std::string(name) : rules.Realm;
            return false;
        }
    }
    bool allowed = true;
    if (!rules.Addresses.empty()) {
        allowed = false;
        for (const auto& [mask, text] : rules.Addresses) {
            if (!MatchesAddressMask(mask, fClientIP)) continue;
            std::string value = Trim(text);
            if (SameText(value, "Y")) {
                allowed = true;
                break;
            }
            if (SameText(value, "N")) break;
        }
    }
    // a refusal because the session lacks a value is no abuse: a member who
    // may not have a file is not to be blocked after a few tries
    bool penalise = true;
    if (allowed && !rules.Files.empty()) {
        allowed = false;
        bool sessionCondition = false;
        bool refusedOutright = false;
        for (const auto& [mask, text] : rules.Files) {
            if (!MatchesFileMask(mask, name)) continue;
            std::string value = Trim(text);
            if (SameText(value, "Y")) {
                allowed = true;
                break;
            }
            if (SameText(value, "N")) {
                refusedOutright = true;
                break;
            }
            size_t eq = value.find('=');
            if (eq == std::string::npos || eq + 1 >= value.size()) continue;
            sessionCondition = true;
            // a static file is sent without a session: the condition binds one
            if (!Session()) InitSession(nullptr);
            if (Session() && !Session()->IsBlockedAccessSession() &&
                Session()->GetData(value.substr(0, eq)) == value.substr(eq + 1)) {
                allowed = true;
                break;
            }
        }
        if (!allowed && sessionCondition && !refusedOutright) penalise = false;
    }
    if (!allowed && penalise) manager.AddInvalidAccess(fClientIP);
    if (allowed) {
        for (const auto& [mask, url] : rules.Redirects) {
            if (MatchesFileMask(mask, name)) {
                fRedirect = url;
                allowed = false;
                break;
            }
        }
    }
    if (allowed && aIsDirectory && rules.BrowseDirectory != "Y") allowed = false;
    if (!allowed && fRedirect.empty()) fRedirect = rules.RedirectTo;
    return allowed;
}

} // namespace vor
