#!/usr/bin/env bash
# Builds the compiler fuzzer with Debian's clang (libFuzzer + AddressSanitizer)
# and runs it: tests/pascal/fuzz/build.sh [seconds]
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
out="$root/build/fuzz"
mkdir -p "$out/corpus"
cp -n "$root"/tests/pascal/fuzz/seeds/* "$out/corpus/" 2>/dev/null || true
# the engine's benchmark programs (scans, swaps, calls, loops) seed it too
cp -n "$root"/bench/pascal/programs/*.pas "$out/corpus/" 2>/dev/null || true
clang++ -std=c++20 -O1 -g -DVOR_PROJECT_VERSION=\"fuzz\" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/src" "$root"/tests/pascal/fuzz/compile_fuzz.cpp "$root"/src/pascal/*.cpp "$root"/src/core/*.cpp \
  -lexpat -lz -lpthread -o "$out/compile_fuzz"
secs="${1:-600}"
cd "$out"
./compile_fuzz -max_total_time="$secs" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -dict="$root/tests/pascal/fuzz/pascal.dict" corpus
