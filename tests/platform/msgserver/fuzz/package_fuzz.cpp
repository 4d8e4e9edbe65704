// libFuzzer target: arbitrary bytes from a peer through the package reader
// and the server-package decoder. Built by build.sh with clang's
// -fsanitize=fuzzer,address; not part of the test suite.
#include <cstddef>
#include <cstdint>

#include "read_packages.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vor::test::ReadPackagesFrom(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
