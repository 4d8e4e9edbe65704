/*
 * Keeps scan processes in a vector sorted by key and finds them by binary search. Registering and
 * finding must build the key and compare it alike, or lookups would miss. Pointers handed out
 * survive later registrations, since the vector moves just the owning pointers.
 */
#include "platform/session/scan_processes.hpp"

#include <algorithm>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"

namespace vor {

void TcScanProcesses::RegisterProcess(std::unique_ptr<TcScanProcess> aProcess) {
    const std::string key = UpperCase(aProcess->Method);
    auto at =
        std::lower_bound(fItems.begin(), fItems.end(), key,
                         [](const auto& aEntry, const std::string& aKey) { return aEntry.first < aKey; });
    // lower_bound gives the first entry not below the key, so a duplicate can stand only here.
    if (at != fItems.end() && at->first == key) {
        RaiseInternalError("TcScanProcesses.RegisterProcess",
                           Format("Process %s already registered.", {aProcess->Method}));
    }
    // Must precede the move below, which empties aProcess.
    aProcess->ID = static_cast<int32_t>(at - fItems.begin());
    fItems.emplace(at, key, std::move(aProcess));
}

TcScanProcess* TcScanProcesses::FindProcess(const std::string& aMethodName) const {
    const std::string key = UpperCase(aMethodName);
    auto at =
        std::lower_bound(fItems.begin(), fItems.end(), key,
                         [](const auto& aEntry, const std::string& aKey) { return aEntry.first < aKey; });
    return at != fItems.end() && at->first == key ? at->second.get() : nullptr;
}

} // namespace vor
