// src/platform/scripts/cached_view_code.hpp
//
// Running a view's code from the cache it came with: the compiled stream
// the cache build stored, or, when that is refused (damaged, of another
// stream or engine version), the stored text compiled in its place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "memdb/memory_database.hpp"

namespace vor {

class TcScript;

//! How `PrepareViewCode` got the view's code into the script; with none the
//! cache holds no code of the view to run (the view has none, or its code
//! is not to be cached and is compiled from its row by the caller).
enum class TViewCodeSource : uint8_t { vcsNone, vcsCompiledCode, vcsCompiledFromText };

//! Loads the compiled code of view aViewID into aScript. False when the
//! view has none or it is refused (the reason in aRefusal); a refused
//! stream leaves nothing of itself in aScript.
bool LoadCompiledViewCode(TcmDatabase& aCacheDB, int32_t aViewID, TcScript& aScript,
                          std::string* aRefusal = nullptr);
//! The view's compiled code in aScript, or, when that does not load, its
//! stored text compiled as aViewType. aScript is initialised by the caller
//! (session, version, definition) before. From meta version 30 the stored
//! text is the whole compiled text; a cache of an older meta version keeps
//! only the author's code, and aViewCode (the view's generated code) is
//! compiled after it.
TViewCodeSource PrepareViewCode(TcmDatabase& aCacheDB, int32_t aViewID, TcScript& aScript,
                                std::string_view aViewType, std::string_view aViewCode = {});

} // namespace vor
