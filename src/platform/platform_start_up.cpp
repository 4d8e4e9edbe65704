// Compiled into every program that links the platform (the library gives it
// to them as a source of their own, see CMakeLists.txt): before main, it
// installs what the higher areas of the platform offer the lower ones, the
// script compiler with the cache build's script steps and the rule-set
// loader, so that no program, test or benchmark runs without them.
#include "platform/scripts/platform_compiler.hpp"

namespace {

const bool gPlatformInstalled = [] {
    vor::RegisterPlatformScriptCompiler();
    return true;
}();

} // namespace
