#!/usr/bin/env bash
# The long mixed run of the web server program (not part of ctest or `make
# bench`: it takes minutes). The debug build (ASan + UBSan) serves the demo
# site while wrk keeps 1,000 connections busy with a mix: pages for clients
# without cookies, crawlers, static files, byte ranges, form posts and 404s.
# Afterwards it checks that the server still answers at once, that it stops
# on request, that the sanitizers reported nothing, and that its memory came
# back to within 10 % of what it held after a warm-up.
#
#   usage: bench/web/long_mixed_run.sh [SECONDS]     (default 300)
#   VOR_BUILD_DIR  the build to run (build/debug)
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ "${1:-}" = "-h" ] || [ "${1:-}" = "--help" ]; then
  echo "usage: bench/web/long_mixed_run.sh [SECONDS]  (a mixed load of 1,000 connections on the debug server)"
  exit 0
fi
seconds=${1:-300}
case "$seconds" in ''|*[!0-9]*) echo "long_mixed_run: SECONDS must be a number, not '$seconds'" >&2; exit 2;; esac
build=${VOR_BUILD_DIR:-build/debug}
command -v wrk > /dev/null || { echo "long_mixed_run: wrk is missing" >&2; exit 1; }
work=$(mktemp -d /tmp/vor-longrun-XXXXXX)
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
log="$work/server.log"
export ASAN_OPTIONS="detect_leaks=0:halt_on_error=0:log_path=$work/asan"
export UBSAN_OPTIONS="print_stacktrace=1:log_path=$work/ubsan"
VOR_BUILD_DIR=$build VOR_DEMO_DIR=$work/demo VOR_DEMO_PORT=$port scripts/run-main > "$log" 2>&1 &
runner=$!
cleanup() { kill "$runner" 2> /dev/null || true; wait "$runner" 2> /dev/null || true; }
trap cleanup EXIT
for _ in $(seq 1 600); do
  curl -s -o /dev/null "http://127.0.0.1:$port/" && break
  sleep 0.5
done
curl -s -o /dev/null "http://127.0.0.1:$port/" || { echo "long_mixed_run: the server did not start"; cat "$log"; exit 1; }
pid=$(head -1 "$work/demo/vorwebserver.pid" | tr -dc 0-9)
rss() { awk '/VmRSS/ {print $2}' "/proc/$pid/status"; }
# What the program's own objects hold (the sanitizer allocator's live bytes),
# read with gdb when it is there: RSS also counts the allocator's caches and
# the quarantine of freed blocks, which this tells apart.
live() {
  command -v gdb > /dev/null || { echo "?"; return; }
  local out
  out=$(timeout 60 gdb -p "$pid" -batch -ex 'call (unsigned long)__sanitizer_get_current_allocated_bytes()' 2> /dev/null || true)
  echo "$out" | awk '/^\$1 = / {printf "%d", $3 / 1024; found=1} END {if (!found) printf "?"}'
}

cat > "$work/post.lua" <<'LUA'
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
local fields = {}
for i = 1, 2000 do fields[#fields + 1] = "f" .. i .. "=" .. i end
wrk.body = "name=poster&" .. table.concat(fields, "&")
LUA
cat > "$work/missing.lua" <<'LUA'
local n = 0
request = function() n = n + 1; return wrk.format("GET", "/missing/" .. n .. "/x.html") end
LUA
base="http://127.0.0.1:$port"
load() { # seconds
  local d=$1
  wrk -t2 -c250 -d"${d}s" "$base/hello.html" > "$work/pages.txt" 2>&1 &
  wrk -t1 -c100 -d"${d}s" -H "User-Agent: Googlebot/2.1 (+http://www.google.com/bot.html)" "$base/index.html" > "$work/crawlers.txt" 2>&1 &
  wrk -t2 -c250 -d"${d}s" "$base/style.css" > "$work/static.txt" 2>&1 &
  wrk -t1 -c100 -d"${d}s" -H "Range: bytes=0-99,50-199,-10" "$base/style.css" > "$work/ranges.txt" 2>&1 &
  wrk -t1 -c100 -d"${d}s" -s "$work/post.lua" "$base/hello.html" > "$work/posts.txt" 2>&1 &
  wrk -t1 -c200 -d"${d}s" -s "$work/missing.lua" "$base/" > "$work/missing.txt" 2>&1 &
  wait $(jobs -p | grep -v "^$runner$") 2> /dev/null || true
}
echo "warm-up (30 s) ..."
load 30
sleep 5
before=$(rss)
live_before=$(live)
echo "mixed run of ${seconds} s on 1,000 connections (RSS after the warm-up: ${before} kB) ..."
load "$seconds"
sleep 5
after=$(rss)
live_after=$(live)
for kind in pages crawlers static ranges posts missing; do
  printf '%-9s %s\n' "$kind" "$(grep -E 'requests in|Non-2xx|Socket errors' "$work/$kind.txt" | tr -s ' ' | tr '\n' ';')"
done
failed=0
start=$(date +%s%N)
curl -s -m 5 -o /dev/null -w '%{http_code}' "$base/index.html" | grep -q 200 || { echo "the server does not answer after the run"; failed=1; }
echo "answer after the run: $(( ($(date +%s%N) - start) / 1000000 )) ms"
echo "RSS: ${before} kB after the warm-up, ${after} kB after the run"
echo "live heap: ${live_before} kB after the warm-up, ${live_after} kB after the run"
if [ "$after" -gt $(( before * 110 / 100 )) ]; then echo "memory grew by more than 10 %"; failed=1; fi
"$build/apps/vorwebserver/vorwebserver" stop CONFIGFILE "$work/demo/Vorlane.ini" > /dev/null 2>&1 || kill "$runner"
for _ in $(seq 1 60); do kill -0 "$pid" 2> /dev/null || break; sleep 0.5; done
if kill -0 "$pid" 2> /dev/null; then echo "the server did not stop"; failed=1; fi
if ls "$work"/asan* "$work"/ubsan* > /dev/null 2>&1 || grep -q "runtime error\|AddressSanitizer" "$log"; then
  echo "sanitizer reports:"; cat "$work"/asan* "$work"/ubsan* 2> /dev/null | head -50; grep -A20 "runtime error\|AddressSanitizer" "$log" | head -50
  failed=1
fi
if [ "$failed" = 0 ]; then echo "long mixed run: passed"; rm -rf "$work"; else echo "long mixed run: FAILED (kept $work)"; fi
exit "$failed"
