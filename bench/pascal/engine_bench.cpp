// The script engine against Lua 5.4 on the same programs, in one run:
// recursive fib(27), 10 million integer additions, one million calls of a
// script function and of a host function, a 1 MB string built by appending
// 1 KB chunks and one built by appending one million single characters (Lua
// through its table buffer), an array of one million integers filled and
// summed, a quicksort of 200,000 integers; and compile speed. Every Pascal run
// has a time limit set, as a page's run has, so the stop check is measured too.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <lua.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "pascal/compiler.hpp"
#include "pascal/executer.hpp"

using namespace vor::pascal;

namespace {

// The programs, one kind to a file in bench/pascal/programs: the engine gets
// all the .pas files as one program, Lua all the .lua files as one chunk
// (whole_process.py runs the same files as whole processes).
const char* const kKinds[] = {"fib",   "adds",     "appends", "hostcalls", "calls",  "chars",   "fill",
                              "sort",  "tak",      "heapsort", "sieve",    "collatz", "mutual",  "records",
                              "strings"};

std::string Programs(const char* aExtension) {
    std::string all;
    for (const char* kind : kKinds) {
        const std::string path = std::string(VOR_BENCH_PROGRAMS) + "/" + kind + aExtension;
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            fprintf(stderr, "cannot read %s\n", path.c_str());
            abort();
        }
        std::stringstream text;
        text << in.rdbuf();
        all += text.str();
    }
    return all;
}

const Registry& Host() {
    static Registry* r = [] {
        auto* reg = new Registry;
        reg->AddRoutine("function HostAdd(a, b: Int64): Int64",
                        [](HostCall& c) { c.Return(c.Int(0) + c.Int(1)); });
        return reg;
    }();
    return *r;
}

Executer& Pascal() {
    static Executer* ex = [] {
        Compiler comp;
        CompileOptions o;
        o.registries = {&Host()};
        Module m;
        if (!comp.Compile(Programs(".pas"), o, m)) {
            fprintf(stderr, "%s", comp.MessagesText().c_str());
            abort();
        }
        auto* e = new Executer({&Host()});
        if (!e->Load(std::move(m))) abort();
        return e;
    }();
    return *ex;
}

int LuaHostAdd(lua_State* L) {
    lua_Integer a = luaL_checkinteger(L, 1), b = luaL_checkinteger(L, 2);
    lua_pushinteger(L, a + b);
    return 1;
}

lua_State* Lua() {
    static lua_State* L = [] {
        lua_State* s = luaL_newstate();
        luaL_openlibs(s);
        lua_register(s, "hostadd", LuaHostAdd);
        if (luaL_dostring(s, Programs(".lua").c_str()) != LUA_OK) abort();
        return s;
    }();
    return L;
}

// The sort's check value, from the same numbers sorted in C++: no element
// out of order, then the middle element.
int64_t SortExpect() {
    std::vector<int64_t> a(200000);
    int64_t x = 12345;
    for (auto& v : a) {
        x = (x * 1103515245 + 12345) % 2147483648;
        v = x % 1000000;
    }
    std::sort(a.begin(), a.end());
    return a[100000];
}

void RunPascal(benchmark::State& st, const char* proc, int64_t expect) {
    Executer& ex = Pascal();
    std::vector<Arg> none;
    for (auto _ : st) {
        Arg r;
        ex.InterruptAt(std::chrono::steady_clock::now() + std::chrono::hours(1)); // a page's time limit
        if (!ex.Run(proc, none, &r)) st.SkipWithError(ex.LastErrorMessage().c_str());
        if (r.value.AsInt64() != expect) st.SkipWithError("wrong result");
    }
}

void RunLua(benchmark::State& st, const char* fn, int64_t expect) {
    lua_State* L = Lua();
    for (auto _ : st) {
        lua_getglobal(L, fn);
        if (lua_pcall(L, 0, 1, 0) != LUA_OK) st.SkipWithError(lua_tostring(L, -1));
        if (lua_tointeger(L, -1) != expect) st.SkipWithError("wrong result");
        lua_pop(L, 1);
    }
}

void Pascal_Fib27(benchmark::State& s) {
    RunPascal(s, "RunFib", 196418);
}
void Lua_Fib27(benchmark::State& s) {
    RunLua(s, "runfib", 196418);
}
void Pascal_Add10M(benchmark::State& s) {
    RunPascal(s, "Sum", 50000005000000);
}
void Lua_Add10M(benchmark::State& s) {
    RunLua(s, "sum", 50000005000000);
}
void Pascal_Append1MB(benchmark::State& s) {
    RunPascal(s, "Build", 1 << 20);
}
void Lua_Append1MB(benchmark::State& s) {
    RunLua(s, "build", 1 << 20);
}
void Pascal_ScriptCall1M(benchmark::State& s) {
    RunPascal(s, "ScriptCalls", 500000500000);
}
void Lua_ScriptCall1M(benchmark::State& s) {
    RunLua(s, "scriptcalls", 500000500000);
}
void Pascal_AppendChar1M(benchmark::State& s) {
    RunPascal(s, "Chars", 1000000);
}
void Lua_AppendChar1M(benchmark::State& s) {
    RunLua(s, "chars", 1000000);
}
void Pascal_Fill1M(benchmark::State& s) {
    RunPascal(s, "Fill", 999999000000);
}
void Lua_Fill1M(benchmark::State& s) {
    RunLua(s, "fill", 999999000000);
}
void Pascal_Sort200K(benchmark::State& s) {
    RunPascal(s, "Sort", SortExpect());
}
void Lua_Sort200K(benchmark::State& s) {
    RunLua(s, "sort", SortExpect());
}
void Pascal_HostCall1M(benchmark::State& s) {
    RunPascal(s, "Calls", 500000500000);
}
void Lua_HostCall1M(benchmark::State& s) {
    RunLua(s, "calls", 500000500000);
}

// Programs of other shapes than the ones above, written as such programs are
// usually written: recursion with three arguments, a heap sort through a var
// parameter, a sieve over a Boolean array, and a loop of divisions.
void Pascal_Tak(benchmark::State& s) {
    RunPascal(s, "RunTak", 28);
}
void Lua_Tak(benchmark::State& s) {
    RunLua(s, "runtak", 28);
}
void Pascal_HeapSort100K(benchmark::State& s) {
    RunPascal(s, "RunHeapSort", 49991);
}
void Lua_HeapSort100K(benchmark::State& s) {
    RunLua(s, "runheapsort", 49991);
}
void Pascal_Sieve(benchmark::State& s) {
    RunPascal(s, "Sieve", 17984);
}
void Lua_Sieve(benchmark::State& s) {
    RunLua(s, "sieve", 17984);
}
// Mutual recursion (Hofstadter's female and male sequences), an array of
// records updated field by field, and a string built from numbers and parsed
// back (the Lua side builds it through a table, as Lua programs do).
void Pascal_Mutual(benchmark::State& s) {
    RunPascal(s, "Hofstadter", 2203);
}
void Lua_Mutual(benchmark::State& s) {
    RunLua(s, "hofstadter", 2203);
}
void Pascal_Records(benchmark::State& s) {
    RunPascal(s, "Particles", 500893980);
}
void Lua_Records(benchmark::State& s) {
    RunLua(s, "particles", 500893980);
}
void Pascal_Strings(benchmark::State& s) {
    RunPascal(s, "Numbers", 50634130);
}
void Lua_Strings(benchmark::State& s) {
    RunLua(s, "numbers", 50634130);
}
void Pascal_Collatz100K(benchmark::State& s) {
    RunPascal(s, "Collatz", 77031);
}
void Lua_Collatz100K(benchmark::State& s) {
    RunLua(s, "collatz", 77031);
}

BENCHMARK(Pascal_Fib27)->Unit(benchmark::kMillisecond);
BENCHMARK(Lua_Fib27)->Unit(benchmark::kMillisecond);
BENCHMARK(Pascal_Add10M)->Unit(benchmark::kMillisecond);
BENCHMARK(Lua_Add10M)->Unit(benchmark::kMillisecond);
BENCHMARK(Pascal_Append1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(Lua_Append1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(Pascal_HostCall1M)->Unit(benchmark::kMillisecond);
BENCHMARK(Lua_HostCall1M)->Unit(benchmark::kMillisecond);
BENCHMARK(Pascal_ScriptCall1M)->Unit(benchmark::kMillisecond);
BENCHMARK(Lua_ScriptCall1M)->Unit(benchmark::kMillisecond);
BENCHMARK(Pascal_AppendChar1M)->Unit(benchmark::kMillisecond);
BENCHMARK(Lua_AppendChar1M)->Unit(benchmark::kMillisecond);
BENCHMARK(Pascal_Fill1M)->Unit(benchmark::kMillisecond);
BENCHMARK(Lua_Fill1M)->Unit(benchmark::kMillisecond);
BENCHMARK(Pascal_Sort200K)->Unit(benchmark::kMillisecond);
BENCHMARK(Lua_Sort200K)->Unit(benchmark::kMillisecond);
BENCHMARK(Pascal_Tak)->Unit(benchmark::kMillisecond);
BENCHMARK(Lua_Tak)->Unit(benchmark::kMillisecond);
BENCHMARK(Pascal_HeapSort100K)->Unit(benchmark::kMillisecond);
BENCHMARK(Lua_HeapSort100K)->Unit(benchmark::kMillisecond);
BENCHMARK(Pascal_Sieve)->Unit(benchmark::kMillisecond);
BENCHMARK(Lua_Sieve)->Unit(benchmark::kMillisecond);
BENCHMARK(Pascal_Collatz100K)->Unit(benchmark::kMillisecond);
BENCHMARK(Lua_Collatz100K)->Unit(benchmark::kMillisecond);
BENCHMARK(Pascal_Mutual)->Unit(benchmark::kMillisecond);
BENCHMARK(Lua_Mutual)->Unit(benchmark::kMillisecond);
BENCHMARK(Pascal_Records)->Unit(benchmark::kMillisecond);
BENCHMARK(Lua_Records)->Unit(benchmark::kMillisecond);
BENCHMARK(Pascal_Strings)->Unit(benchmark::kMillisecond);
BENCHMARK(Lua_Strings)->Unit(benchmark::kMillisecond);

// Compile speed: a generated program of many small procedures.
void Pascal_CompileLines(benchmark::State& st) {
    std::string src = "var gTotal: Integer;\n";
    int lines = 1;
    for (int i = 0; i < 2000; ++i) {
        src += "function P" + std::to_string(i) + "(a, b: Integer; const s: String): String;\n";
        src += "var i, k: Integer;\nbegin\n";
        src += "  k := 0;\n  for i := a to b do\n    if i mod 3 = 0 then k := k + i else k := k - 1;\n";
        src += "  if k > 10 then Result := s + IntToStr(k) else Result := Copy(s, 1, 2);\n";
        src += "  gTotal := gTotal + k;\nend;\n";
        lines += 10;
    }
    Compiler comp;
    CompileOptions o;
    for (auto _ : st) {
        Module m;
        if (!comp.Compile(src, o, m)) st.SkipWithError(comp.MessagesText().c_str());
    }
    st.counters["lines_per_s"] = benchmark::Counter(
        static_cast<double>(lines) * static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(Pascal_CompileLines)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
