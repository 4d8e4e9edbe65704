/*
 * Stamps a stored cache database with the versions it was built for and reads compiled code and
 * script text of single views back from it. WriteCacheStamp keeps one record in a table of its
 * own, and CacheStampMismatch compares that record with the versions of the running program. The
 * two view readers share ViewRecord and do not look at the stamp themselves, so checking it first
 * is up to the caller.
 */
#include "platform/cachedb/cache_compiled_code.hpp"

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"
#include "memdb/memory_table.hpp"
#include "pascal/module.hpp"

namespace vor {

namespace {

// The order is shared: WriteCacheStamp adds its values and ReadCacheStamp fills TcCacheStamp in
// this sequence, so a change here must be made in both.
constexpr const char* cColumns[] = {"METAVERSION", "CODESTREAMVERSION", "ENGINEFORMATVERSION"};

// Sets aViews even when no record is found, and to null when the table is missing. The index is
// searched by the ID as text, so view 42 is looked up as "42".
TcmRecord* ViewRecord(TcmDatabase& aCacheDB, int32_t aViewID, TcmTable*& aViews) {
    aViews = aCacheDB.TableByIdentifier("ORV$VIEW");
    if (!aViews) return nullptr;
    const int32_t index = aViews->IndexByIdentifier("PK_ORV$VIEW");
    return index < 0 ? nullptr : aViews->Find(index, std::to_string(aViewID));
}

} // namespace

TcCacheStamp CurrentCacheStamp(int32_t aMetaVersion) {
    return {aMetaVersion, kCompiledStreamVersion, static_cast<int32_t>(pascal::Module::kFormatVersion)};
}

void WriteCacheStamp(TcmDatabase& aCacheDB, const TcCacheStamp& aStamp) {
    TcmTable* table = aCacheDB.TableByIdentifier(cCacheStampTable);
    if (!table) {
        auto made = std::make_unique<TcmTable>(aCacheDB.NrTables(), cCacheStampTable, &aCacheDB);
        for (const char* column : cColumns)
            made->AddColumn(mdtNumeric, column, 0, true);
        made->AddIndex("Key", true, {0}, true);
        // The plain pointer is taken before ownership moves to the database, as the table is still
        // filled below.
        table = made.get();
        aCacheDB.AddTable(std::move(made));
    }
    // Old stamps go first, because ReadCacheStamp accepts a table with exactly one record.
    table->KillAll();
    table->Add(std::vector<std::string>{std::to_string(aStamp.MetaVersion),
                                        std::to_string(aStamp.CodeStreamVersion),
                                        std::to_string(aStamp.EngineFormatVersion)});
}

// A missing table, a record count other than one, a missing column or a null value all give no
// stamp. Columns are found by name, so their position in the stored table does not matter.
std::optional<TcCacheStamp> ReadCacheStamp(const TcmDatabase& aCacheDB) {
    TcmTable* table = aCacheDB.TableByIdentifier(cCacheStampTable);
    if (!table || table->Count() != 1) return std::nullopt;
    int32_t values[3];
    for (int i = 0; i < 3; ++i) {
        const int32_t column = table->ColumnByIdentifier(cColumns[i]);
        if (column < 0 || table->Records(0)->IsNull(column)) return std::nullopt;
        values[i] = table->Records(0)->GetAsNumeric(column);
    }
    return TcCacheStamp{values[0], values[1], values[2]};
}

// An empty result means the cache matches. The meta version is compared first, so a cache stamped
// 7 against a database at 8 reports only that, even if the code versions differ too.
std::string CacheStampMismatch(const TcmDatabase& aCacheDB, int32_t aMetaVersion) {
    const std::optional<TcCacheStamp> stamp = ReadCacheStamp(aCacheDB);
    if (!stamp) return "The stored cache carries no version stamp.";
    const TcCacheStamp current = CurrentCacheStamp(aMetaVersion);
    if (stamp->MetaVersion != current.MetaVersion)
        return Format("The stored cache was built for meta version %d, the database is at %d.",
                      {stamp->MetaVersion, current.MetaVersion});
    if (stamp->CodeStreamVersion != current.CodeStreamVersion ||
        stamp->EngineFormatVersion != current.EngineFormatVersion)
        return Format("The stored cache holds compiled code of version %d.%d, this program runs %d.%d.",
                      {stamp->CodeStreamVersion, stamp->EngineFormatVersion, current.CodeStreamVersion,
                       current.EngineFormatVersion});
    return {};
}

// Without the table, view is null and column is -1, so one test covers a missing table, record,
// column or value. An empty blob also counts as no code.
bool ReadCompiledViewCode(TcmDatabase& aCacheDB, int32_t aViewID, TStream& aCode) {
    TcmTable* views = nullptr;
    TcmRecord* view = ViewRecord(aCacheDB, aViewID, views);
    const int32_t column = views ? views->ColumnByIdentifier("BINARYCODE") : -1;
    if (!view || column < 0 || view->IsNull(column)) return false;
    view->GetAsBlob(column, aCode);
    return aCode.Size() > 0;
}

// Empty text can mean a missing view, a missing column, a null value or an empty script; the
// caller cannot tell them apart.
std::string CompiledViewText(TcmDatabase& aCacheDB, int32_t aViewID) {
    TcmTable* views = nullptr;
    TcmRecord* view = ViewRecord(aCacheDB, aViewID, views);
    const int32_t column = views ? views->ColumnByIdentifier("CODESCRIPT") : -1;
    if (!view || column < 0 || view->IsNull(column)) return {};
    return view->GetAsMemo(column);
}

} // namespace vor
