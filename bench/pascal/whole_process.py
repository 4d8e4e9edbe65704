#!/usr/bin/env python3
"""The script engine against Lua 5.4 as whole processes: vorpas running a
program file against the lua5.4 program on the same program (the files in
programs/, which bench_pascal runs in process), for recursion, an integer
loop, script calls, string appends, an array fill and a sort, and programs
of other shapes: recursion of three arguments, a heap sort through a var
parameter, a sieve, a loop of divisions, mutual recursion, an array of
records updated field by field and a string built from numbers and parsed
back.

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

# kind: the Pascal procedure and the Lua function that run it, from
# programs/<kind>.pas and programs/<kind>.lua (bench_pascal runs the same
# files in process; the host calls need a host routine vorpas does not have)
KINDS = {
    "fib": ("RunFib", "runfib"),
    "adds": ("Sum", "sum"),
    "calls": ("ScriptCalls", "scriptcalls"),
    "chars": ("Chars", "chars"),
    "fill": ("Fill", "fill"),
    "sort": ("Sort", "sort"),
    "tak": ("RunTak", "runtak"),
    "heapsort": ("RunHeapSort", "runheapsort"),
    "sieve": ("Sieve", "sieve"),
    "collatz": ("Collatz", "collatz"),
    "mutual": ("Hofstadter", "hofstadter"),
    "records": ("Particles", "particles"),
    "strings": ("Numbers", "numbers"),
}
OTHER_KINDS = {"appends": ("Build", "build")}

# runs the function named by its second argument of the file named by its first, and prints the result
LUA_RUNNER = "dofile(arg[1]) print(_G[arg[2]]())\n"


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
                        help="comma-separated kinds to run (default: " + ",".join(KINDS) + "; also: " +
                        ",".join(OTHER_KINDS) + ")")
    args = parser.parse_args()

    vorpases = [os.path.abspath(v) for v in (args.vorpas or [default_vorpas])]
    lua = shutil.which(args.lua) or (args.lua if os.access(args.lua, os.X_OK) else None)
    missing = [v for v in vorpases if not os.access(v, os.X_OK)] + ([] if lua else [args.lua])
    if missing:
        print("missing program: " + ", ".join(missing), file=sys.stderr)
        return 2
    kinds = [k for k in args.kinds.split(",") if k]
    known = {**KINDS, **OTHER_KINDS}
    unknown = [k for k in kinds if k not in known]
    if unknown or args.rounds < 1:
        parser.error("unknown kind: " + ", ".join(unknown) if unknown else "--rounds must be at least 1")

    sources = os.path.join(here, "programs")
    programs = [("lua", lambda d, k: [lua, os.path.join(d, "run.lua"), os.path.join(sources, k + ".lua"),
                                      known[k][1]])]
    for n, v in enumerate(vorpases):
        label = "vorpas" if len(vorpases) == 1 else f"vorpas{n + 1}"
        programs.append((label, lambda d, k, v=v: [v, os.path.join(sources, k + ".pas"), known[k][0]]))

    print(f"load average before: {load_average()}")
    for n, v in enumerate(vorpases):
        if len(vorpases) > 1:
            print(f"vorpas{n + 1} = {v}")
    times = {(k, label): ([], []) for k in kinds for label, _ in programs}
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "run.lua"), "w") as f:
            f.write(LUA_RUNNER)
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
    header = f"{'kind':<9}{'lua CPU':>9}{'wall':>8}"
    for label, _ in programs[1:]:
        header += f"  {label + ' CPU':>12}{'ratio':>7}{'per round':>15}{'wall':>8}{'ratio':>7}"
    print(header)
    for k in kinds:
        lua_cpus, lua_walls = times[(k, "lua")]
        lua_cpu = statistics.median(lua_cpus) * 1000
        lua_wall = statistics.median(lua_walls) * 1000
        line = f"{k:<9}{lua_cpu:>9.1f}{lua_wall:>8.1f}"
        for label, _ in programs[1:]:
            cpus, walls = times[(k, label)]
            cpu = statistics.median(cpus) * 1000
            wall = statistics.median(walls) * 1000
            rounds = [c / l for c, l in zip(cpus, lua_cpus)]
            per_round = f"{statistics.median(rounds):.2f} ({min(rounds):.2f})"
            line += f"  {cpu:>12.1f}{cpu / lua_cpu:>7.2f}{per_round:>15}{wall:>8.1f}{wall / lua_wall:>7.2f}"
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
