// src/platform/cachedb/cache_compiled_code.hpp
//
// Compiled view code kept with the cache database. The build compiles every
// view's code and keeps the compiled stream in BINARYCODE of the cache's
// ORV$VIEW (and, from meta version 30, the text it came from in CODESCRIPT
// and the script version in VERSION_). Compiled code is run only where the
// cache it came with was built for what runs now: the stamp table records
// the database's meta version, the compiled-stream version and the script
// engine's code format of the build, and a cache whose stamp differs (or
// that has none) is not used. Compiled code that does not load (damaged, of
// another stream or engine version) is refused and the stored text is
// compiled in its place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "memdb/memory_database.hpp"

namespace vor {

class TcScript;

//! The table of the cache that holds its stamp (one row).
inline constexpr const char* cCacheStampTable = "VOR$CACHESTAMP";

struct TcCacheStamp {
    int32_t MetaVersion = 0;
    int32_t CodeStreamVersion = 0;
    int32_t EngineFormatVersion = 0;
    bool operator==(const TcCacheStamp&) const = default;
};

//! The stamp of a cache built now for a database of aMetaVersion.
TcCacheStamp CurrentCacheStamp(int32_t aMetaVersion);
//! Adds the stamp table (replacing one there is) with aStamp as its row.
void WriteCacheStamp(TcmDatabase& aCacheDB, const TcCacheStamp& aStamp);
//! The cache's stamp; nothing when it has none or it does not read.
std::optional<TcCacheStamp> ReadCacheStamp(const TcmDatabase& aCacheDB);
//! Empty when aCacheDB was built for aMetaVersion by this program's code
//! formats; otherwise the reason, as a sentence.
std::string CacheStampMismatch(const TcmDatabase& aCacheDB, int32_t aMetaVersion);

//! How `PrepareViewCode` got the view's code into the script; with none the
//! cache holds no code of the view to run (the view has none, or its code
//! is not to be cached and is compiled from its row by the caller).
enum class TViewCodeSource : uint8_t { vcsNone, vcsCompiledCode, vcsCompiledFromText };

//! Loads the compiled code of view aViewID into aScript. False when the
//! view has none or it is refused (the reason in aRefusal); a refused
//! stream leaves nothing of itself in aScript.
bool LoadCompiledViewCode(TcmDatabase& aCacheDB, int32_t aViewID, TcScript& aScript,
                          std::string* aRefusal = nullptr);
//! The text the view's compiled code came from (CODESCRIPT); empty when none.
std::string CompiledViewText(TcmDatabase& aCacheDB, int32_t aViewID);
//! The view's compiled code in aScript, or, when that does not load, its
//! stored text compiled as aViewType. aScript is initialised by the caller
//! (session, version, definition) before. From meta version 30 the stored
//! text is the whole compiled text; a cache of an older meta version keeps
//! only the author's code, and aViewCode (the view's generated code) is
//! compiled after it.
TViewCodeSource PrepareViewCode(TcmDatabase& aCacheDB, int32_t aViewID, TcScript& aScript,
                                std::string_view aViewType, std::string_view aViewCode = {});

} // namespace vor
