// What the package fuzzer does with one input, shared with the test that
// replays its seeds and finds: the bytes, as arriving from a peer in pieces of
// the given size, go through the connection's package reader (at most 1 MiB a
// package), and every package it takes is decoded as a server package. A
// package refused is a clean error and the reading goes on; anything else
// (a crash, a hang, a sanitizer report) is a fault.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/streams.hpp"
#include "platform/msgserver/package.hpp"

namespace vor::test {

//! The number of packages decoded.
inline int ReadPackagesFrom(std::string_view aBytes, size_t aPiece = SIZE_MAX) {
    constexpr int64_t kLimit = 1 << 20;
    TcPackageReader reader(kLimit);
    TMemoryStream package;
    int decoded = 0;
    for (size_t at = 0; at < aBytes.size();) {
        const size_t count = std::min(aPiece, aBytes.size() - at);
        reader.Append(aBytes.data() + at, count);
        at += count;
        for (;;) {
            int32_t version = 0;
            std::string error;
            const TcPackageReader::TResult result = reader.Next(package, version, error);
            if (result == TcPackageReader::TResult::prNone) break;
            if (result == TcPackageReader::TResult::prBad) continue;
            try {
                TcServerPackage server = DecodeServerPackage(package, version, kLimit);
                if (server.Data) (void)server.Data->Remaining();
                ++decoded;
            } catch (const Exception&) {
                // refused cleanly
            }
        }
    }
    return decoded;
}

} // namespace vor::test
