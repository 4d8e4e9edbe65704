/*
 * Gathers the facts a client reports about itself and converts them to and from a flat binary
 * record. CollectClientInfo fills the record from the session, the operating system, the processor
 * data and SystemPrinters; SaveToStream and LoadFromStream carry it across. The record has no
 * field tags, so the two stream methods must name the same fields in the same order.
 */
#include "platform/msgserver/client_info.hpp"

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/msgserver/cpu_identification.hpp"
#include "platform/session/base_device.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/base_user.hpp"

namespace vor {

namespace {

//! No text of the record is longer than this (a damaged count is refused
//! before anything is allocated for it).
constexpr int32_t kMaxTextBytes = 1 << 20;

} // namespace

void TcClientInfo::SaveToStream(TStream& aStream) const {
    aStream.WriteInt32(ComputerID);
    aStream.WriteInt32(UserID);
    WriteTextToStream(aStream, ComputerName);
    WriteTextToStream(aStream, ApplicationUserName);
    WriteTextToStream(aStream, ComputerUserName);
    WriteTextToStream(aStream, IPNumber);
    WriteTextToStream(aStream, CPU);
    aStream.WriteInt32(Speed);
    WriteTextToStream(aStream, Features);
    WriteStringsToStream(aStream, Printers);
}

void TcClientInfo::LoadFromStream(TStream& aStream) {
    // Everything is read into a local record and moved over at the end, so a read that throws
    // halfway leaves this object unchanged. Each text may have up to 1 << 20 = 1048576 bytes.
    TcClientInfo read;
    read.ComputerID = ReadInt32FromStream(aStream);
    read.UserID = ReadInt32FromStream(aStream);
    read.ComputerName = ReadStringFromStream(aStream, kMaxTextBytes);
    read.ApplicationUserName = ReadStringFromStream(aStream, kMaxTextBytes);
    read.ComputerUserName = ReadStringFromStream(aStream, kMaxTextBytes);
    read.IPNumber = ReadStringFromStream(aStream, kMaxTextBytes);
    read.CPU = ReadStringFromStream(aStream, kMaxTextBytes);
    read.Speed = ReadInt32FromStream(aStream);
    read.Features = ReadStringFromStream(aStream, kMaxTextBytes);
    read.Printers = ReadStringsFromStream(aStream, kMaxTextBytes);
    *this = std::move(read);
}

std::vector<std::string> SystemPrinters() {
    // The print system's library is loaded only when it is installed; its
    // destination list is the printers (an instance shown as "name/instance").
    struct TCupsOption;
    // Declared here because the CUPS headers are not included. Field order and types must match
    // the library's cups_dest_t, since the library allocates the array and the loop below steps
    // through it by this struct's size.
    struct TCupsDest {
        char* name;
        char* instance;
        int is_default;
        int num_options;
        TCupsOption* options;
    };
    std::vector<std::string> printers;
    // loaded once and kept: the library holds state of its own (its
    // settings, the connection to the print server) for the process
    static void* const library = ::dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    // A failed load is remembered too: the static pointer stays null, and the list is empty for
    // the rest of the process.
    if (!library) return printers;
    using TGetDests = int (*)(TCupsDest**);
    using TFreeDests = void (*)(int, TCupsDest*);
    auto getDests = reinterpret_cast<TGetDests>(::dlsym(library, "cupsGetDests"));
    auto freeDests = reinterpret_cast<TFreeDests>(::dlsym(library, "cupsFreeDests"));
    // Both functions are required, because a list that was fetched must be given back to the
    // library that allocated it.
    if (getDests && freeDests) {
        TCupsDest* dests = nullptr;
        const int count = getDests(&dests);
        for (int i = 0; i < count && dests; ++i) {
            std::string name = dests[i].name ? dests[i].name : "";
            // A destination "laser" with instance "draft" is listed as "laser/draft".
            if (dests[i].instance) name += std::string("/") + dests[i].instance;
            printers.push_back(name);
        }
        // The names were copied into std::string above, so the library's array can go.
        if (dests) freeDests(count, dests);
    }
    return printers;
}

TcClientInfo CollectClientInfo(TcBaseSession& aSession, const std::string& aIPNumber, bool aMeasureSpeed) {
    TcClientInfo info;
    info.ComputerID = aSession.Device().ID;
    info.UserID = aSession.User().ID;
    info.ComputerName = aSession.Device().Identifier;
    info.ApplicationUserName = aSession.User().Username;
    // The account is the effective user's; the USER variable serves only when the password
    // database has no entry, and the field stays empty when neither is there.
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name)
        info.ComputerUserName = entry->pw_name;
    else if (const char* user = std::getenv("USER"))
        info.ComputerUserName = user;
    info.IPNumber = aIPNumber;
    const TCPUData cpu = GetCPUData();
    info.CPU = cpu.Name;
    // Zero tells the reader of the record that the speed was not measured.
    info.Speed = aMeasureSpeed ? cpu.Speed() : 0;
    info.Features = CPUFeatureText(cpu);
    info.Printers = SystemPrinters();
    return info;
}

} // namespace vor
