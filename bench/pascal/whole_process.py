#!/usr/bin/env python3
"""The script engine against Lua 5.4 as whole processes: vorpas running a
program file against the lua5.4 program on the same program, for recursion,
an integer loop, script calls, string appends, an array fill and a sort.

Each round runs every kind once with each program, in turns (the order
changes every round), and takes the CPU time (user + system) and the wall
time of each process. It prints, per kind, the medians and the ratio of the
medians to Lua's, with the load average before and after. Given more than
one vorpas, it runs them all in the same rounds (a before and an after).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# name: (procedure, Pascal program, Lua program); each prints its result
KINDS = {
    "fib": ("RunFib", """
function Fib(n: Integer): Integer;
begin
  if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2);
end;
function RunFib: Integer; begin Result := Fib(27); end;
""", """
function fib(n) if n < 2 then return n else return fib(n - 1) + fib(n - 2) end end
print(fib(27))
"""),
    "adds": ("Sum", """
function Sum: Int64;
var i: Integer;
begin
  Result := 0;
  for i := 1 to 10000000 do Result := Result + i;
end;
""", """
local s = 0 for i = 1, 10000000 do s = s + i end print(s)
"""),
    "calls": ("ScriptCalls", """
function Add(a, b: Int64): Int64; begin Result := a + b; end;
function ScriptCalls: Int64;
var i: Integer;
begin
  Result := 0;
  for i := 1 to 1000000 do Result := Add(Result, i);
end;
""", """
local function add(a, b) return a + b end
local r = 0 for i = 1, 1000000 do r = add(r, i) end print(r)
"""),
    "chars": ("Chars", """
function Chars: Integer;
var s: String; i: Integer;
begin
  s := '';
  for i := 1 to 1000000 do s := s + 'x';
  Result := Length(s);
end;
""", """
local t = {}
for i = 1, 1000000 do t[#t + 1] = 'x' end
print(#table.concat(t))
"""),
    "fill": ("Fill", """
function Fill: Int64;
var a: array of Integer; i: Integer;
begin
  SetLength(a, 1000000);
  for i := 0 to High(a) do a[i] := i * 2;
  Result := 0;
  for i := 0 to High(a) do Result := Result + a[i];
end;
""", """
local a = {}
for i = 1, 1000000 do a[i] = (i - 1) * 2 end
local s = 0
for i = 1, #a do s = s + a[i] end
print(s)
"""),
    "sort": ("Sort", """
procedure QSort(var a: array of Integer; lo, hi: Integer);
var i, j, p, t: Integer;
begin
  i := lo; j := hi; p := a[(lo + hi) div 2];
  repeat
    while a[i] < p do Inc(i);
    while a[j] > p do Dec(j);
    if i <= j then begin t := a[i]; a[i] := a[j]; a[j] := t; Inc(i); Dec(j); end;
  until i > j;
  if lo < j then QSort(a, lo, j);
  if i < hi then QSort(a, i, hi);
end;
function Sort: Int64;
var a: array of Integer; i, x: Integer;
begin
  SetLength(a, 200000);
  x := 12345;
  for i := 0 to High(a) do begin x := (x * 1103515245 + 12345) mod 2147483648; a[i] := x mod 1000000; end;
  QSort(a, 0, High(a));
  Result := 0;
  for i := 1 to High(a) do if a[i - 1] > a[i] then Result := Result + 1;
  Result := Result * 1000000 + a[100000];
end;
""", """
local function qsort(a, lo, hi)
  local i, j, p = lo, hi, a[(lo + hi) // 2]
  repeat
    while a[i] < p do i = i + 1 end
    while a[j] > p do j = j - 1 end
    if i <= j then a[i], a[j] = a[j], a[i]; i = i + 1; j = j - 1 end
  until i > j
  if lo < j then qsort(a, lo, j) end
  if i < hi then qsort(a, i, hi) end
end
local a, x = {}, 12345
for i = 1, 200000 do x = (x * 1103515245 + 12345) % 2147483648; a[i] = x % 1000000 end
qsort(a, 1, #a)
local bad = 0
for i = 2, #a do if a[i - 1] > a[i] then bad = bad + 1 end end
print(bad * 1000000 + a[100001])
"""),
}


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def run(argv):
    """Runs argv; returns (stdout, CPU seconds, wall seconds)."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out = proc.stdout.read()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise RuntimeError(f"{' '.join(argv)} failed ({proc.returncode}): {out.decode(errors='replace')}")
    return out.decode().strip(), usage.ru_utime + usage.ru_stime, wall


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default_vorpas = os.path.join(here, "..", "..", "build", "release", "tools", "vorpas", "vorpas")
    parser = argparse.ArgumentParser(
        description="Whole-process times of vorpas against lua5.4 on the same programs "
        "(CPU and wall, ratio of the medians per kind, load average).")
    parser.add_argument("--vorpas", action="append",
                        help="a vorpas program (repeat to compare several; default: the release build's)")
    parser.add_argument("--lua", default="lua5.4", help="the Lua 5.4 program (default: lua5.4 on the PATH)")
    parser.add_argument("--rounds", type=int, default=7, help="rounds (default 7)")
    parser.add_argument("--kinds", default=",".join(KINDS),
                        help="comma-separated kinds to run (default: " + ",".join(KINDS) + ")")
    args = parser.parse_args()

    vorpases = [os.path.abspath(v) for v in (args.vorpas or [default_vorpas])]
    lua = shutil.which(args.lua) or (args.lua if os.access(args.lua, os.X_OK) else None)
    missing = [v for v in vorpases if not os.access(v, os.X_OK)] + ([] if lua else [args.lua])
    if missing:
        print("missing program: " + ", ".join(missing), file=sys.stderr)
        return 2
    kinds = [k for k in args.kinds.split(",") if k]
    unknown = [k for k in kinds if k not in KINDS]
    if unknown or args.rounds < 1:
        parser.error("unknown kind: " + ", ".join(unknown) if unknown else "--rounds must be at least 1")

    programs = [("lua", lambda d, k: [lua, os.path.join(d, k + ".lua")])]
    for n, v in enumerate(vorpases):
        label = "vorpas" if len(vorpases) == 1 else f"vorpas{n + 1}"
        programs.append((label, lambda d, k, v=v: [v, os.path.join(d, k + ".pas"), KINDS[k][0]]))

    print(f"load average before: {load_average()}")
    for n, v in enumerate(vorpases):
        if len(vorpases) > 1:
            print(f"vorpas{n + 1} = {v}")
    times = {(k, label): ([], []) for k in kinds for label, _ in programs}
    with tempfile.TemporaryDirectory() as d:
        for k in kinds:
            with open(os.path.join(d, k + ".pas"), "w") as f:
                f.write(KINDS[k][1])
            with open(os.path.join(d, k + ".lua"), "w") as f:
                f.write(KINDS[k][2])
        for r in range(args.rounds):
            order = programs if r % 2 == 0 else programs[::-1]
            for k in kinds:
                results = {}
                for label, argv in order:
                    out, cpu, wall = run(argv(d, k))
                    results[label] = out
                    times[(k, label)][0].append(cpu)
                    times[(k, label)][1].append(wall)
                if len(set(results.values())) != 1:
                    print(f"{k}: the programs disagree: {results}", file=sys.stderr)
                    return 1

    print(f"load average after: {load_average()}")
    print(f"{args.rounds} rounds; CPU = user + system of the process; ms are medians; ratio = median / Lua's;")
    print("per round = the median (and the best) of the ratios taken in each round, which a load that")
    print("changes during the run moves less")
    header = f"{'kind':<7}{'lua CPU':>9}{'wall':>8}"
    for label, _ in programs[1:]:
        header += f"  {label + ' CPU':>12}{'ratio':>7}{'per round':>12}{'wall':>8}{'ratio':>7}"
    print(header)
    for k in kinds:
        lua_cpus, lua_walls = times[(k, "lua")]
        lua_cpu = statistics.median(lua_cpus) * 1000
        lua_wall = statistics.median(lua_walls) * 1000
        line = f"{k:<7}{lua_cpu:>9.1f}{lua_wall:>8.1f}"
        for label, _ in programs[1:]:
            cpus, walls = times[(k, label)]
            cpu = statistics.median(cpus) * 1000
            wall = statistics.median(walls) * 1000
            rounds = [c / l for c, l in zip(cpus, lua_cpus)]
            per_round = f"{statistics.median(rounds):.2f} ({min(rounds):.2f})"
            line += f"  {cpu:>12.1f}{cpu / lua_cpu:>7.2f}{per_round:>12}{wall:>8.1f}{wall / lua_wall:>7.2f}"
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
