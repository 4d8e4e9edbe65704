// libFuzzer target: arbitrary bytes from a peer through the package reader
// and the server-package decoder, whole and in pieces of three bytes. Built by build.sh with clang's
// -fsanitize=fuzzer,address; not part of the test suite.
#include <cstddef>
#include <cstdint>

#include "read_packages.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // how the bytes arrive must not change what is read
    if (vor::test::ReadPackagesFrom(bytes) != vor::test::ReadPackagesFrom(bytes, 3)) __builtin_trap();
    return 0;
}
