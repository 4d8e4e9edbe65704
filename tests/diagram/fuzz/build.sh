#!/usr/bin/env bash
# Builds the diagram-loader fuzzer with Debian's clang (libFuzzer +
# AddressSanitizer) and runs it: tests/diagram/fuzz/build.sh [seconds]
# A crashing input it saves belongs in crashes/, where the diagram tests replay it.
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
here="$root/tests/diagram/fuzz"
out="$root/build/fuzz-diagram"
mkdir -p "$out/corpus"
cp -n "$here"/seeds/* "$out/corpus/" 2>/dev/null || true
# shellcheck disable=SC2046
clang++ -std=c++20 -O1 -g -fPIC -DVOR_PROJECT_VERSION=\"fuzz\" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/src" -I"$root/tests/diagram" $(pkg-config --cflags Qt6Widgets) \
  "$here/diagram_fuzz.cpp" "$root/tests/diagram/sample_diagram.cpp" "$root"/src/diagram/*.cpp \
  "$root"/src/core/*.cpp $(pkg-config --libs Qt6Widgets) -lz -lexpat -lpthread -o "$out/diagram_fuzz"
secs="${1:-600}"
cd "$out"
./diagram_fuzz -max_total_time="$secs" -max_len=4096 -timeout=10 -rss_limit_mb=2048 corpus
