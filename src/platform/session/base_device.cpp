/*
 * Works out which workstation a session runs on and fills the device's public fields from that
 * workstation's database row. Initialize picks the name, then takes one of two routes: the
 * session's cache database when it has one, otherwise SQL through ReadDevice. Only the SQL route
 * can insert a missing row, in development mode, with RegisterDevice; the row is then read back.
 * Finalize returns the fields to their unset state for the next login.
 */
#include "platform/session/base_device.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include "core/exceptions.hpp"
#include "core/terminal_service.hpp"
#include "platform/session/base_session.hpp"

namespace vor {

namespace {

//! The first IPv4 address of the host that is not a loopback address; "" when none.
std::string FirstIPv4Address() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    std::string result;
    for (ifaddrs* entry = list; entry != nullptr && result.empty(); entry = entry->ifa_next) {
        // Interfaces without an address have a null ifa_addr, so that test must come before the
        // family is read.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if ((ntohl(address->sin_addr.s_addr) >> 24) == 127) continue;
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text)) != nullptr) result = text;
    }
    // The text was copied into result, so nothing points into the list any more when it is freed.
    freeifaddrs(list);
    return result;
}

} // namespace

std::string TcBaseDevice::ComputerName() {
    // One byte is held back from gethostname, so the zero-filled buffer stays terminated even if
    // the name is cut off.
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0) return {};
    return name;
}

std::string TcBaseDevice::RemoteClientName(bool& aRemote) {
    TcTerminalService terminal;
    // aRemote is set even when the client's name turns out empty, so the caller can tell a
    // nameless remote session from a local one.
    aRemote = terminal.IsRemoteSession();
    return aRemote ? terminal.ClientName() : std::string();
}

// The outer join keeps a device that has no cluster, which separates "not registered" (false) from
// "registered without a cluster" (an error). The members are assigned after both checks, so either
// outcome leaves them as they were.
bool TcBaseDevice::ReadDevice(TcBaseSession& aSession, const std::string& aIdentifier) {
    std::unique_ptr<TcQuery> query = aSession.CT().CreateQry(
        "SELECT D.ID Device, C.ID Cluster, C.Orv$Location Location, D.UseHighContrast FROM    Orv$Device D   "
        " "
        "LEFT OUTER JOIN Orv$Cluster C ON (D.Orv$Cluster = C.ID) WHERE    Upper(D.Identifier) = :Identifier");
    // The query upper-cases the column, so the parameter must be upper-cased too or nothing would
    // match.
    query->ParamByName("Identifier").SetAsString(UpperCase(aIdentifier));
    query->Open();
    if (query->Eof()) return false;
    if (query->Fields(1).IsNull()) {
        RaiseUserErrorFmt("A cluster should be assigned to this workstation. [Workstation %s]", {Identifier});
    }
    ID = query->Fields(0).AsInteger();
    Cluster = query->Fields(1).AsInteger();
    Location = query->Fields(2).AsString();
    UseHighContrast = query->Fields(3).AsString() == "Y";
    return true;
}

void TcBaseDevice::Initialize(TcBaseSession& aSession) {
    bool remote = false;
    const std::string client = RemoteClientName(remote);
    TerminalClient = remote;
    // A remote client "pc7" gives "PC7"; a remote session without a client name falls back to the
    // name of the computer the program runs on.
    Identifier = UpperCase(remote && !client.empty() ? client : ComputerName());
    if (Identifier.empty()) RaiseUserError("This workstation has no identifier.");
    DefaultPrinterAllowed = false;
    const bool allowUnregistered = aSession.Config().AllowUnregisteredDeviceLogin;

    // With a cache database this branch is final: it returns or raises, and never goes on to SQL
    // or registration.
    if (ISessionCacheDB* cache = aSession.UseCacheDB ? aSession.CacheDB() : nullptr) {
        ISessionCacheDB::TDevice row;
        bool found = cache->FindDevice(Identifier, row);
        if (!found && allowUnregistered) {
            found = cache->FindDevice("DEFAULT", row);
            DefaultPrinterAllowed = found;
        }
        if (!found)
            RaiseUserErrorFmt("This workstation is not yet registered. [Workstation %s]", {Identifier});
        // A negative cluster in the cached row is treated as no cluster, the counterpart of the
        // null test in ReadDevice.
        if (row.Cluster < 0) {
            RaiseUserErrorFmt("A cluster should be assigned to this workstation. [Workstation %s]",
                              {UpperCase(ComputerName())});
        }
        ID = row.ID;
        Cluster = row.Cluster;
        Location = row.Location;
        UseHighContrast = row.UseHighContrast;
        return;
    }

    // A workstation with its own row stops here, with DefaultPrinterAllowed still false.
    if (ReadDevice(aSession, Identifier)) return;
    bool found = allowUnregistered && ReadDevice(aSession, "DEFAULT");
    if (!found && aSession.InDevelopmentMode()) {
        // When unregistered devices may log in, one shared "DEFAULT" row is added, which later
        // workstations find by the lookup above. Otherwise the workstation gets a row under its
        // own name. RegisterDevice sets no members, hence the second ReadDevice.
        if (allowUnregistered) {
            RegisterDevice(aSession, "DEFAULT", "Default", "Default");
            found = ReadDevice(aSession, "DEFAULT");
        } else {
            RegisterDevice(aSession, Identifier, Identifier, "");
            found = ReadDevice(aSession, Identifier);
            if (found)
                aSession.ShowMessage("This device has been registered. Please adjust the cluster manually.");
        }
    }
    if (!found) RaiseUserErrorFmt("This workstation is not yet registered. [Workstation %s]", {Identifier});
    DefaultPrinterAllowed = true;
}

// Chooses a cluster, creating one if need be, then inserts the device and commits. An empty
// aClusterName means the cluster is to be picked from the existing ones.
void TcBaseDevice::RegisterDevice(TcBaseSession& aSession, const std::string& aIdentifier,
                                  const std::string& aName, const std::string& aClusterName) {
    TcVorTransaction& ct = aSession.CT();
    int32_t cluster = -1;
    if (aClusterName.empty()) {
        // Sorted on the second column, the count: with five devices in cluster 3 and two in
        // cluster 7, cluster 3 is taken. If the largest group is the devices without a cluster,
        // its key is null and a cluster from the table is used instead.
        std::unique_ptr<TcQuery> most =
            ct.ExecQry("SELECT Orv$Cluster, Count(*) FROM Orv$Device WHERE "
                       "Orv$DeviceType = 'WSN' GROUP BY Orv$Cluster ORDER BY 2 DESC ");
        if (!most->Eof() && !most->Fields(0).IsNull()) {
            cluster = most->Fields(0).AsInteger();
        } else {
            std::unique_ptr<TcQuery> first = ct.ExecQry("SELECT ID FROM Orv$Cluster");
            if (!first->Eof()) cluster = first->Fields(0).AsInteger();
        }
    }
    // Reached when a name was given, or when no cluster exists at all. A cluster of that name is
    // reused before a new one is added.
    if (cluster < 0) {
        const std::string name = aClusterName.empty() ? std::string("Default") : aClusterName;
        std::unique_ptr<TcQuery> find = ct.CreateQry("SELECT ID FROM Orv$Cluster WHERE Upper(Name) = :Name");
        find->ParamByName("Name").SetAsString(UpperCase(name));
        find->Open();
        if (!find->Eof()) {
            cluster = find->Fields(0).AsInteger();
        } else {
            std::unique_ptr<TcQuery> location =
                ct.CreateQry("SELECT Count(*) FROM Orv$Location WHERE Code = :Code");
            location->ParamByName("Code").SetAsString("DEFAULT");
            location->Open();
            // The new cluster row refers to location 'DEFAULT', so that location has to be there
            // first.
            if (location->Fields(0).AsInteger() == 0) {
                ct.ExecSQL("INSERT INTO Orv$Location (Code, Description) VALUES ('DEFAULT', 'DEFAULT')");
            }
            std::unique_ptr<TcQuery> add = ct.CreateQry(
                "INSERT INTO Orv$Cluster (ID, Name, Orv$Location) VALUES (:ID, :Name, 'DEFAULT')");
            add->ParamByName("Name").SetAsString(name);
            cluster = static_cast<int32_t>(add->GetIDAndExecute("gOrv$Cluster"));
        }
    }
    std::string ip = "n/a";
    // The address is looked up only when each workstation registers for itself; otherwise "n/a"
    // stays, as it does when no address is found.
    if (!aSession.Config().AllowUnregisteredDeviceLogin) {
        TcTerminalService terminal;
        const std::string address =
            terminal.IsRemoteSession() ? terminal.ClientIPAddress() : FirstIPv4Address();
        if (!address.empty()) ip = address;
    }
    std::unique_ptr<TcQuery> device = ct.CreateQry(
        "INSERT INTO Orv$Device (Identifier, Name, Orv$DeviceType, IpNumber, Orv$Cluster, Active_) "
        "VALUES (:Identifier, :Name, 'WSN', :IpNumber, :Cluster, 'Y')");
    device->ParamByName("Identifier").SetAsString(UpperCase(aIdentifier));
    device->ParamByName("Name").SetAsString(aName);
    device->ParamByName("IpNumber").SetAsString(ip);
    device->ParamByName("Cluster").SetAsInteger(cluster);
    device->Execute();
    // This commits the session's transaction as a whole, including other work pending on it.
    aSession.Commit();
}

void TcBaseDevice::Finalize() {
    ID = -1;
    Cluster = -1;
    Location.clear();
    UseHighContrast = false;
    Identifier.clear();
    TerminalClient = false;
    DefaultPrinterAllowed = false;
}

} // namespace vor
