// The script engine against Lua 5.4 on the same programs, in one run:
// recursive fib(27), 10 million integer additions, a 1 MB string built by
// appending, one million calls of a host function; and compile speed.
#include <benchmark/benchmark.h>

#include <lua.hpp>
#include <string>

#include "pascal/compiler.hpp"
#include "pascal/executer.hpp"

using namespace vor::pascal;

namespace {

const char* kPascal = R"(
function Fib(n: Integer): Integer;
begin
  if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2);
end;
function RunFib: Integer; begin Result := Fib(27); end;
function Sum: Int64;
var i: Integer;
begin
  Result := 0;
  for i := 1 to 10000000 do Result := Result + i;
end;
function Build: Integer;
var s, chunk: String; i: Integer;
begin
  chunk := '';
  for i := 1 to 1024 do chunk := chunk + 'x';
  s := '';
  for i := 1 to 1024 do s := s + chunk;
  Result := Length(s);
end;
function Calls: Int64;
var i: Integer;
begin
  Result := 0;
  for i := 1 to 1000000 do Result := HostAdd(Result, i);
end;
)";

const char* kLua = R"(
function fib(n) if n < 2 then return n else return fib(n - 1) + fib(n - 2) end end
function runfib() return fib(27) end
function sum() local s = 0 for i = 1, 10000000 do s = s + i end return s end
function build()
  local chunk = ''
  for i = 1, 1024 do chunk = chunk .. 'x' end
  local s = ''
  for i = 1, 1024 do s = s .. chunk end
  return #s
end
function calls() local r = 0 for i = 1, 1000000 do r = hostadd(r, i) end return r end
)";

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
        if (!comp.Compile(kPascal, o, m)) {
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
        if (luaL_dostring(s, kLua) != LUA_OK) abort();
        return s;
    }();
    return L;
}

void RunPascal(benchmark::State& st, const char* proc, int64_t expect) {
    Executer& ex = Pascal();
    std::vector<Arg> none;
    for (auto _ : st) {
        Arg r;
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
void Pascal_HostCall1M(benchmark::State& s) {
    RunPascal(s, "Calls", 500000500000);
}
void Lua_HostCall1M(benchmark::State& s) {
    RunLua(s, "calls", 500000500000);
}

BENCHMARK(Pascal_Fib27)->Unit(benchmark::kMillisecond);
BENCHMARK(Lua_Fib27)->Unit(benchmark::kMillisecond);
BENCHMARK(Pascal_Add10M)->Unit(benchmark::kMillisecond);
BENCHMARK(Lua_Add10M)->Unit(benchmark::kMillisecond);
BENCHMARK(Pascal_Append1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(Lua_Append1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(Pascal_HostCall1M)->Unit(benchmark::kMillisecond);
BENCHMARK(Lua_HostCall1M)->Unit(benchmark::kMillisecond);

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
