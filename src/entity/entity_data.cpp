#include "entity/entity_data.hpp"

#include <algorithm>
#include <utility>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "memdb/memory_database.hpp"
#include "memdb/memory_record.hpp"
#include "memdb/memory_table.hpp"
#include "platform/cachedb/cache_db.hpp"
#include "platform/cachedb/cache_db_mapping.hpp"
#include "platform/search/search_cache.hpp"

namespace vor::cdentity {

namespace {

constexpr const char* kLocation = "TcdEntity.LoadFromData";

using search_cache::RowsOfFilter;

TcmTable& Table(TcCacheDB& aCacheDB, int32_t aTableNr) {
    return search_cache::CacheTable(aCacheDB, aTableNr, kLocation);
}

std::string NameOf(TcmTable& aDerived, int32_t aNameColumn, int32_t aID) {
    const TcmRecord* record = aDerived.Find(aID);
    return record ? record->Nvl(aNameColumn, "") : std::string();
}

} // namespace

TcCacheDB& SessionCacheDB(TcVorTransaction& aVorTransaction) {
    return search_cache::CacheOf(aVorTransaction, "TcdEntityDiagram.Init");
}

bool TableInCache(TcCacheDB& aCacheDB, int32_t aTableID) {
    return Table(aCacheDB, tblTable).Find(aTableID) != nullptr;
}

TEntityData ReadEntityData(TcCacheDB& aCacheDB, int32_t aTableID) {
    TEntityData entity;
    entity.ID = aTableID;
    const TcmRecord* table = Table(aCacheDB, tblTable).Find(aTableID);
    if (!table) return entity;
    entity.Found = true;
    entity.Identifier = table->Nvl(fldTable_Identifier, "");
    entity.Title = NameOf(Table(aCacheDB, tblDerivedTable), fldDerivedTable_Name, aTableID);

    TcmTable& columns = Table(aCacheDB, tblColumn);
    TcmTable& derivedColumns = Table(aCacheDB, tblDerivedColumn);
    TcmTable& foreignKeys = Table(aCacheDB, tblForeignKey);
    for (const TcmRecord* column : RowsOfFilter(columns, idxColumn_Orv_Table_SeqNr, aTableID)) {
        TcdAttribute attribute;
        attribute.ID = column->Nvl(fldColumn_ID, 0);
        attribute.Identifier = column->Nvl(fldColumn_Identifier, "");
        attribute.Required = column->Nvl(fldColumn_Required, "") == "Y";
        attribute.Title = NameOf(derivedColumns, fldDerivedColumn_Name, attribute.ID);
        if (!column->IsNull(fldColumn_Orv_ForeignKey)) {
            const TcmRecord* key = foreignKeys.Find(column->Nvl(fldColumn_Orv_ForeignKey, 0));
            if (key) attribute.RefEntity = key->Nvl(fldForeignKey_Orv_RefTable, -1);
        }
        entity.Attributes.push_back(std::move(attribute));
    }

    TcmTable& indexColumns = Table(aCacheDB, tblIndexColumn);
    std::vector<std::pair<std::string, TcdIndex>> keyed;
    for (const TcmRecord* index : RowsOfFilter(Table(aCacheDB, tblIndex), idxIndex_Orv_Table, aTableID)) {
        const std::string identifier = index->Nvl(fldIndex_Identifier, "");
        if (StartsText("FK", identifier)) continue; // the key's own index: internal, never shown
        TcdIndex shown;
        shown.Type = index->Nvl(fldIndex_Primary_, "") == "Y"  ? itPrimary
                     : index->Nvl(fldIndex_Unique_, "") == "Y" ? itUnique
                                                               : itOther;
        for (const TcmRecord* part :
             RowsOfFilter(indexColumns, idxIndexColumn_Orv_Index, index->Nvl(fldIndex_ID, 0))) {
            const int32_t columnID = part->Nvl(fldIndexColumn_Orv_Column, 0);
            for (size_t i = 0; i < entity.Attributes.size(); ++i)
                if (entity.Attributes[i].ID == columnID) shown.Columns.push_back(static_cast<int32_t>(i));
        }
        keyed.emplace_back(std::string(1, static_cast<char>('A' + shown.Type)) + identifier,
                           std::move(shown));
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return CompareText(a.first, b.first) < 0; });
    for (auto& [key, index] : keyed)
        entity.Indexes.push_back(std::move(index));
    return entity;
}

std::vector<int32_t> ReferencingTables(TcCacheDB& aCacheDB, int32_t aTableID) {
    std::vector<int32_t> tables;
    for (const TcmRecord* key :
         RowsOfFilter(Table(aCacheDB, tblForeignKey), idxForeignKey_Orv_RefTable, aTableID))
        tables.push_back(key->Nvl(fldForeignKey_Orv_BaseTable, -1));
    return tables;
}

} // namespace vor::cdentity
