// A small external script library, built as a shared object beside the
// script tests: one routine whose answer counts the calls of the script
// that holds the instance, and one that tells whether the run-time step ran.
#include "platform/scripts/script_libraries.hpp"

#ifndef TEST_LIBRARY_API_VERSION
#define TEST_LIBRARY_API_VERSION 2
#endif

namespace {

class TGreetingLibrary : public vor::TcExternalScriptLibrary {
public:
    void OnCompileImport(vor::TcScript&, vor::pascal::Registry& aCompiler) override {
        aCompiler.AddRoutine("FUNCTION ExtGreeting(aName: String): String;",
                             [this](vor::pascal::HostCall& c) {
                                 c.ReturnStr("hello " + c.Str(0) + " #" + std::to_string(++fCalls));
                             });
        aCompiler.AddRoutine("FUNCTION ExtExecuted: Boolean;",
                             [this](vor::pascal::HostCall& c) { c.ReturnBool(fExecuted); });
    }
    void OnExecuteImport(vor::pascal::Executer&) override { fExecuted = true; }

private:
    int fCalls = 0;
    bool fExecuted = false;
};

} // namespace

extern "C" {

// A plain C function of the script library, for an external routine declaration.
__attribute__((visibility("default"))) int32_t TestExtTwice(int32_t a) {
    return 2 * a;
}

__attribute__((visibility("default"))) int32_t VersionLibraryAPI() {
    return TEST_LIBRARY_API_VERSION;
}

__attribute__((visibility("default"))) vor::TcScriptLibrary*
RegisterLibrary(vor::TcScriptLibraries* aLibraries) {
    return aLibraries->RegisterLibrary(LIBRARY_NAME, 30, [] { return std::make_unique<TGreetingLibrary>(); });
}
}
