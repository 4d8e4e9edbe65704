// The script debugger's costs: the symbol table of a 10,000-line script
// (made from the compiler's symbols), the compile with and without the
// symbols captured, and a run with the debugger attached and no breakpoint
// against the same run without debug information and with a breakpoint on
// a line the run never reaches.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/scripts/script.hpp"
#include "platform/scripts/script_debugger.hpp"

namespace {

//! 1,000 routines of 10 lines each, with records, locals and calls.
std::string LongScript() {
    std::string s = "type TLine = record Code: String; Qty: Integer; Price: Currency; end;\n"
                    "var gTotal: Integer; gList: TStringList;\n";
    for (int i = 0; i < 1000; ++i) {
        const std::string n = std::to_string(i);
        s += "function Step" + n +
             "(aValue: Integer; const aName: String): Integer;\n"
             "var lLine: TLine; lCount" +
             n +
             ": Integer;\n"
             "begin\n"
             "  lLine.Code := aName;\n"
             "  lLine.Qty := aValue + " +
             n +
             ";\n"
             "  lCount" +
             n +
             " := lLine.Qty * 2;\n"
             "  if lCount" +
             n +
             " > 10 then gTotal := gTotal + 1;\n"
             "  Result := lCount" +
             n +
             " + Length(lLine.Code);\n"
             "end;\n"
             "\n";
    }
    return s;
}

const char* const kLoop = "var gSum: Integer;\n"
                          "procedure Run(aCount: Integer);\n"
                          "var i, j: Integer;\n"
                          "begin\n"
                          "  for i := 1 to aCount do\n"
                          "  begin\n"
                          "    j := i mod 7;\n"
                          "    gSum := gSum + j;\n"
                          "    if j > 7 then\n"
                          "      gSum := 0;\n"
                          "  end;\n"
                          "end;\n"
                          "procedure Never;\n"
                          "begin\n"
                          "  gSum := 0;\n"
                          "end;\n";

void BM_SymbolTableOfA10000LineScript(benchmark::State& state) {
    const std::string text = LongScript();
    vor::TcScriptDebugInfo info;
    for (auto _ : state) {
        state.PauseTiming();
        vor::pascal::Compiler compiler;
        vor::pascal::Module module;
        vor::pascal::Symbols symbols;
        vor::pascal::CompileOptions options;
        options.symbols = &symbols;
        compiler.Compile(text, options, module);
        state.ResumeTiming();
        info.LoadFromCompiler(symbols);
        benchmark::DoNotOptimize(info.Count());
    }
    state.counters["items"] = info.Count();
}
BENCHMARK(BM_SymbolTableOfA10000LineScript)->Unit(benchmark::kMillisecond);

void BM_CompileA10000LineScript(benchmark::State& state) {
    const std::string text = LongScript();
    for (auto _ : state) {
        vor::pascal::Compiler compiler;
        vor::pascal::Module module;
        vor::pascal::Symbols symbols;
        vor::pascal::CompileOptions options;
        if (state.range(0)) options.symbols = &symbols;
        benchmark::DoNotOptimize(compiler.Compile(text, options, module));
    }
}
BENCHMARK(BM_CompileA10000LineScript)->Arg(0)->Arg(1)->ArgName("symbols")->Unit(benchmark::kMillisecond);

//! 0: compiled without debug information; 1: with the debugger attached and
//! no breakpoint; 2: and a breakpoint on a line of another routine, which
//! the run never reaches; 3: a breakpoint on a line of the loop that its
//! condition always skips.
void BM_RunUnderTheDebugger(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    vor::gScriptDebugInfo = mode > 0;
    vor::TcScript script;
    script.SetIdentifier("LOOP");
    script.Compile(kLoop, "LIBR");
    vor::gScriptDebugInfo = false;
    if (mode > 0) {
        vor::TcScriptDebugger& debugger = *script.GetScriptDebugger();
        debugger.OnLineInfo = [](const std::string&, uint32_t, uint16_t, bool) {};
        if (mode == 2) debugger.SetBreakPoint("LOOP", 15);
        if (mode == 3) debugger.SetBreakPoint("LOOP", 10);
    }
    std::vector<vor::pascal::Arg> args{vor::pascal::Arg(vor::Variant(int32_t(100000)))};
    for (auto _ : state)
        script.RunProcedure("Run", &args);
}
BENCHMARK(BM_RunUnderTheDebugger)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->ArgName("mode")
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
