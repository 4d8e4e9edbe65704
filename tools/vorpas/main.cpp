// vorpas: compiles a script file and runs one of its procedures.
//   vorpas [-D NAME]... [-c] [-S] file.pas [Procedure [arg...]]
// Prints the compiler messages, the result and the run-time error (with its
// position). -c only compiles. Exit status 0 on success.
#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>

#include "core/exceptions.hpp"
#include "core/program_usage.hpp"
#include "core/streams.hpp"
#include "pascal/compiler.hpp"
#include "pascal/executer.hpp"

using namespace vor::pascal;

namespace {

// Compiles one script file in memory and, unless told to stop there, loads the module into an
// Executer and runs the named procedure. Includes and units are looked up by callbacks in the
// script's own folder. The module passes from Compiler to Executer by move, so whatever needs it,
// such as the listing, comes before the load. An unreadable script returns 2, a failed compile,
// load or run returns 1.
const vor::TcProgramUsage kUsage{"vorpas", "compiles a script file and runs one of its procedures.",
                                 "usage: vorpas [-D NAME]... [-c] [-S] file.pas [Procedure [arg...]]\n"
                                 "  -c only compiles, -S prints the compiled code\n"};

} // namespace

int main(int argc, char** argv) {
    if (const auto answer = kUsage.AnswerSelfQuery(argc, argv)) return *answer;
    CompileOptions opt;
    bool compileOnly = false;
    bool listing = false;
    int i = 1;
    // Options end at the first argument without a dash, so later ones, such as a procedure
    // argument of -5, are not taken as options. A -D with nothing after it is rejected.
    for (; i < argc && argv[i][0] == '-'; ++i) {
        std::string a = argv[i];
        if (a == "-D" && i + 1 < argc)
            opt.defines.insert(argv[++i]);
        else if (a == "-c")
            compileOnly = true;
        else if (a == "-S")
            listing = true;
        else
            return kUsage.Reject(a);
    }
    if (i >= argc) return kUsage.Refuse("no script file given");
    std::string path = argv[i++];
    std::string source;
    try {
        source = vor::LoadFileToString(path);
    } catch (const vor::Exception& e) {
        std::cerr << "vorpas: " << e.Message() << "\n";
        return 2;
    }
    // Without a slash find_last_of gives npos, and adding 1 wraps to 0: "a.pas" yields an empty
    // folder, "lib/a.pas" yields "lib/".
    std::string dir = path.substr(0, path.find_last_of('/') + 1);
    // A name without a dot gets .pas, so "utils" opens utils.pas while "defs.inc" is opened as
    // written. On false the text is left untouched.
    opt.include = [&](const std::string& name, std::string&, std::string& text) {
        std::ifstream f(dir + name + (name.find('.') == std::string::npos ? ".pas" : ""), std::ios::binary);
        if (!f) return false;
        std::stringstream s;
        s << f.rdbuf();
        text = s.str();
        return true;
    };
    // Captures opt by reference and calls its include callback, so opt must stay alive as long as
    // this callback is in use.
    opt.unitSource = [&](const std::string& name, std::string& text) {
        std::string unit;
        return opt.include(name, unit, text);
    };
    opt.mainUnit = path.substr(path.find_last_of('/') + 1);
    Compiler comp;
    Module m;
    auto t0 = std::chrono::steady_clock::now();
    bool ok = comp.Compile(source, opt, m);
    auto t1 = std::chrono::steady_clock::now();
    // the messages of a failed compile are its errors
    (ok ? std::cout : std::cerr) << comp.MessagesText();
    if (!ok) return 1;
    if (listing)
        for (size_t p = 0; p < m.procs.size(); ++p)
            std::cout << m.procs[p].name << ":\n" << Disassemble(m, static_cast<int>(p));
    if (compileOnly) {
        double s = std::chrono::duration<double>(t1 - t0).count();
        std::cout << "compiled " << comp.LinesCompiled() << " lines in " << s * 1000 << " ms\n";
        return 0;
    }
    Executer ex;
    // The module is moved from here on, so m must not be read below.
    if (!ex.Load(std::move(m))) {
        std::cerr << ex.LastErrorMessage() << "\n";
        return 1;
    }
    if (i >= argc) { // no procedure named: the ones the file offers
        for (auto& p : ex.Procedures())
            std::cout << p << "\n";
        return 0;
    }
    std::string proc = argv[i++];
    std::vector<Arg> args;
    // Arguments are handed over as string variants, whatever types the procedure declares.
    for (; i < argc; ++i)
        args.emplace_back(vor::Variant(std::string(argv[i])));
    Arg result;
    if (!ex.Run(proc, args, &result)) {
        const ErrorPosition& p = ex.LastErrorPosition();
        std::cerr << "Runtime error: " << ex.LastErrorMessage() << " at " << p.row << ":" << p.col << " in "
                  << p.unit << " (" << p.proc << ")\n";
        return 1;
    }
    if (!result.value.IsEmpty()) std::cout << result.value.AsString() << "\n";
    // Prints the arguments as they stand after the run, changed or not.
    for (auto& a : args)
        std::cout << "var: " << a.value.AsString() << "\n";
    return 0;
}
