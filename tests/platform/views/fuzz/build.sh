#!/usr/bin/env bash
# Builds the view-parser fuzzer with Debian's clang (libFuzzer + AddressSanitizer)
# and runs it: tests/platform/views/fuzz/build.sh [seconds]
# Crashing inputs it finds go into crashes/, which the view tests replay.
set -euo pipefail
root="$(cd "$(dirname "$0")/../../../.." && pwd)"
here="$root/tests/platform/views/fuzz"
out="$root/build/fuzz-views"
mkdir -p "$out/corpus" "$out/obj"
cp -n "$here"/seeds/* "$out/corpus/" 2>/dev/null || true
flags="-std=c++20 -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -I$root/src"
# What the parser reaches: the view sources with the metadata look-ups, the
# data-access and core routines, and the memory tables the cache catalog
# reads (the metadataset, what opens views on a session and the workbook are left out: the parser
# never builds one).
sources=$(ls "$root"/src/platform/views/*.cpp "$root"/src/platform/metadata/*.cpp "$root"/src/db/*.cpp \
  "$root"/src/db/dataset/*.cpp "$root"/src/core/*.cpp "$root"/src/memdb/*.cpp \
  "$root"/src/platform/cachedb/cache_db_mapping.cpp | grep -v -E '/(metadataset|metadataset_fields|view_init|workbook)\.cpp$')
printf '%s\n' "$here/view_parser_fuzz.cpp" $sources |
  xargs -P 4 -I{} sh -c 'o="$1/obj/$(echo "$2" | tr / _).o"; clang++ $3 -c "$2" -o "$o"' _ "$out" {} "$flags"
clang++ -fsanitize=fuzzer,address,undefined "$out"/obj/*.o -lz -lexpat -lpcre2-8 -o "$out/view_parser_fuzz"
secs="${1:-300}"
cd "$out"
./view_parser_fuzz -max_total_time="$secs" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -dict="$here/views.dict" -artifact_prefix="$here/crashes/" corpus
