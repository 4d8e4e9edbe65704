#!/usr/bin/env bash
# Builds the view-parser fuzzer with Debian's clang (libFuzzer + AddressSanitizer)
# and runs it: tests/platform/views/fuzz/build.sh [seconds]
# Crashing inputs it finds go into crashes/, which the view tests replay.
set -euo pipefail
root="$(cd "$(dirname "$0")/../../../.." && pwd)"
here="$root/tests/platform/views/fuzz"
out="$root/build/fuzz-views"
mkdir -p "$out/corpus"
cp -n "$here"/seeds/* "$out/corpus/" 2>/dev/null || true
# Only what the parser reaches is linked: the view sources also hold the
# catalogs of the cache and the metadataset, whose libraries are not built here.
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -ffunction-sections -fdata-sections -Wl,--gc-sections \
  -I"$root/src" "$here/view_parser_fuzz.cpp" "$root"/src/platform/views/*.cpp "$root"/src/platform/metadata/*.cpp \
  "$root"/src/db/*.cpp "$root"/src/db/dataset/*.cpp "$root"/src/core/*.cpp -lz -lexpat -lpcre2-8 \
  -o "$out/view_parser_fuzz"
secs="${1:-300}"
cd "$out"
./view_parser_fuzz -max_total_time="$secs" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -dict="$here/views.dict" -artifact_prefix="$here/crashes/" corpus
