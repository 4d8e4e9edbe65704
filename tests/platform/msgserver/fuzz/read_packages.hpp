// What the package fuzzer does with one input, shared with the test that
// replays its seeds and finds: the bytes, as arriving from a peer, are taken
// apart into packages (at most 1 MiB each) and every package is decoded as a
// server package. A refused package is a clean error; anything else
// (a crash, a hang, a sanitizer report) is a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/streams.hpp"
#include "platform/msgserver/package.hpp"

namespace vor::test {

//! The number of packages decoded; refused input ends the reading.
inline int ReadPackagesFrom(std::string_view aBytes) {
    constexpr int64_t kLimit = 1 << 20;
    TMemoryStream input(aBytes);
    input.SetPosition(0);
    int decoded = 0;
    try {
        TMemoryStream package;
        int32_t version = 0;
        while (ReadPackage(input, package, version, kLimit)) {
            TcServerPackage server = DecodeServerPackage(package, version, kLimit);
            if (server.Data) (void)server.Data->Remaining();
            ++decoded;
            package.Clear();
        }
    } catch (const Exception&) {
        // refused cleanly
    }
    return decoded;
}

} // namespace vor::test
