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

#include "memdb/memory_database.hpp"

namespace vor {

class TStream;

//! The version of the compiled-code stream `TcScript::GetCompiledData`
//! writes; the cache stamp records it.
inline constexpr int32_t kCompiledStreamVersion = 2;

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

//! The text the view's compiled code came from (CODESCRIPT); empty when none.
std::string CompiledViewText(TcmDatabase& aCacheDB, int32_t aViewID);
//! The view's compiled code (BINARYCODE) into aCode; false when it has none.
bool ReadCompiledViewCode(TcmDatabase& aCacheDB, int32_t aViewID, TStream& aCode);

} // namespace vor
