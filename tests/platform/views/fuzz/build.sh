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
# The parser's own sources: what opens views on a session (the metadataset,
# the cache and view loading) is left out.
sources=()
for f in "$root"/src/platform/views/*.cpp "$root"/src/platform/metadata/*.cpp; do
  case "$(basename "$f")" in
    metadataset.cpp|view_init.cpp|view_loading.cpp|cache_db_view_catalog.cpp) ;;
    *) sources+=("$f") ;;
  esac
done
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/src" "$here/view_parser_fuzz.cpp" "${sources[@]}" \
  "$root"/src/db/*.cpp "$root"/src/db/dataset/*.cpp "$root"/src/core/*.cpp -lz -lexpat -lpcre2-8 \
  -o "$out/view_parser_fuzz"
secs="${1:-300}"
cd "$out"
./view_parser_fuzz -max_total_time="$secs" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -dict="$here/views.dict" -artifact_prefix="$here/crashes/" corpus
