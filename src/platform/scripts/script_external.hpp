// The scripts' external routines: `function F(...): T; external 'lib'
// [name 'symbol'];` declares a C function of a shared object. The library is
// an external script library already loaded (USES), or a plain shared
// object "lib<name>.so" (a trailing ".dll" is dropped; a name ending in ".so"
// stays as it is) opened from the allowed folders of the script libraries:
// the program's folder and the absolute LibraryPaths folders, never through
// the loader's search path. An absolute path counts only inside one of them.
//
// Values cross as C types: Integer and enumerations int32_t, Int64 int64_t,
// Cardinal/LongWord uint32_t, Word uint16_t, SmallInt int16_t, Byte, Char and
// Boolean uint8_t, ShortInt int8_t, Double (and its aliases, TDateTime)
// double, String const char* (UTF-8, read-only); var and out parameters of
// the number types as pointers. A String result is copied; the library keeps
// ownership of the text it returns.
#pragma once

#include "pascal/host.hpp"
#include "pascal/module.hpp"

namespace vor {

class TcScriptLibraries;

//! The binding of one external routine; raises an Exception when the library
//! is not allowed or lacks the symbol.
pascal::HostFn BindExternalRoutine(TcScriptLibraries& aLibraries, const pascal::ImportRef& aImport);

//! The file an external routine's library name stands for.
std::string SharedObjectFileName(std::string_view aLibraryName);

} // namespace vor
