// libFuzzer target: the compiler on arbitrary source text, then the byte
// stream of what it produced (saved, loaded back, and a mutated copy loaded),
// then a run of its first procedure without parameters, stopped through the
// debugger's line event after a budget of lines, and a run of it compiled
// without debug information, stopped by a time limit.
// Built by build.sh with clang's -fsanitize=fuzzer,address; not part of the
// test suite.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "pascal/compiler.hpp"
#include "pascal/executer.hpp"

using namespace vor::pascal;

static const Registry& Host() {
    static Registry* r = [] {
        auto* reg = new Registry;
        reg->AddRoutine("PROCEDURE EUsr(CONST aMessage: String);", [](HostCall&) {});
        reg->AddRoutine("PROCEDURE EUsrF(CONST aMessage: String; CONST aArgs: ARRAY OF CONST);",
                        [](HostCall&) {});
        reg->AddType("TMsgDlgBtn = (mbYes, mbNo, mbOK)");
        reg->AddType("TMsgDlgButtons = set of TMsgDlgBtn");
        reg->AddType("TResumeEvent = PROCEDURE (aFormCancelled: Boolean) OF OBJECT");
        reg->AddConstant("MAXINT: Integer = 2147483647");
        reg->AddClass("TStringList", "TObject")
            .AddMethod("CONSTRUCTOR Create")
            .AddMethod("FUNCTION Add(const S: String): Integer")
            .AddProperty("Count: Integer", false, {})
            .AddProperty("Strings[Index: Integer]: String", true, {}, {}, true);
        reg->AddVariable("Rules: TStringList");
        return reg;
    }();
    return *r;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    Compiler comp;
    CompileOptions o;
    o.registries = {&Host()};
    o.defines = {"VORLANE"};
    o.include = [](const std::string& name, std::string&, std::string& t) {
        if (name != "inc") return false;
        t = "procedure Included; begin end;";
        return true;
    };
    o.unitSource = [](const std::string& name, std::string& t) {
        if (name != "U") return false;
        t = "unit U; interface procedure P; implementation procedure P; begin end; end.";
        return true;
    };
    o.debugInfo = true;
    Module m;
    if (!comp.Compile(text, o, m)) return 0;
    {
        std::string bytes = m.Save();
        Module back = Module::Load(bytes);
        if (back.Save() != bytes) __builtin_trap();
        if (!bytes.empty()) {
            bytes[size % bytes.size()] ^= static_cast<char>(1 + size % 255);
            try {
                Module::Load(bytes);
            } catch (const std::exception&) {
            }
        }
    }
    Executer ex({&Host()});
    if (!ex.Load(m)) return 0;
    int lines = 0;
    DebugHooks h;
    h.onLine = [&](const std::string&, uint32_t, uint16_t) {
        if (++lines > 20000) ex.Stop();
    };
    ex.SetDebugHooks(h);
    std::string first;
    for (size_t i = 2; i < m.procs.size(); ++i)
        if (m.procs[i].params.empty()) {
            first = m.procs[i].name;
            std::vector<Arg> none;
            Arg r;
            ex.Run(first, none, &r);
            break;
        }
    // Without debug information (no line events) the last pass combines
    // more of the code: run it again so, stopped by a time limit.
    o.debugInfo = false;
    Module plain;
    if (first.empty() || !comp.Compile(text, o, plain)) return 0;
    Executer fast({&Host()});
    if (!fast.Load(plain)) return 0;
    fast.InterruptAt(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
    std::vector<Arg> none;
    Arg r;
    fast.Run(first, none, &r);
    return 0;
}
