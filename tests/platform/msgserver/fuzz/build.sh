#!/usr/bin/env bash
# Builds the package-reader fuzzer with Debian's clang (libFuzzer +
# AddressSanitizer) and runs it: tests/platform/msgserver/fuzz/build.sh [seconds]
# A crashing input it saves belongs in crashes/, where the msgserver tests replay it.
set -euo pipefail
root="$(cd "$(dirname "$0")/../../../.." && pwd)"
here="$root/tests/platform/msgserver/fuzz"
out="$root/build/fuzz-package"
mkdir -p "$out/corpus"
cp -n "$here"/seeds/* "$out/corpus/" 2>/dev/null || true
clang++ -std=c++20 -O1 -g -DVOR_PROJECT_VERSION=\"fuzz\" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/src" -I"$here" "$here/package_fuzz.cpp" "$root/src/platform/msgserver/package.cpp" \
  "$root"/src/core/*.cpp -lz -lexpat -lpthread -o "$out/package_fuzz"
secs="${1:-600}"
cd "$out"
./package_fuzz -max_total_time="$secs" -max_len=8192 -timeout=10 -rss_limit_mb=2048 corpus
