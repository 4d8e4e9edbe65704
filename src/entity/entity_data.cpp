/*
 * Copies rows of the cache database's memory tables into plain structs, so that the diagram code
 * holds values and no record pointers. The tables are reached through one lookup helper, and the
 * rows that belong to a parent come from an index filtered by the parent's ID. Columns are read
 * before indexes, because an index keeps its columns as positions in the attribute list already
 * built. Stored diagrams are the exception: they come by SQL through the transaction, not from the
 * cache.
 */
#include "entity/entity_data.hpp"

#include <algorithm>
#include <utility>

#include "core/exceptions.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"
#include "db/dataset/data_set.hpp"
#include "db/dataset/field_helpers.hpp"
#include "db/dataset/fields.hpp"
#include "memdb/memory_database.hpp"
#include "memdb/memory_index.hpp"
#include "memdb/memory_record.hpp"
#include "memdb/memory_table.hpp"
#include "platform/cachedb/cache_db.hpp"
#include "platform/cachedb/cache_db_mapping.hpp"
#include "platform/search/search_cache.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor::cdentity {

namespace {

constexpr const char* kLocation = "TcdEntity.LoadFromData";

using search_cache::RowsOfFilter;

TcmTable& Table(TcCacheDB& aCacheDB, int32_t aTableNr) {
    return search_cache::CacheTable(aCacheDB, aTableNr, kLocation);
}

// A derived row is looked up with the ID of the row it describes. A missing row and an empty name
// both give an empty string, so callers cannot tell the two apart.
std::string NameOf(TcmTable& aDerived, int32_t aNameColumn, int32_t aID) {
    const TcmRecord* record = aDerived.Find(aID);
    return record ? record->Nvl(aNameColumn, "") : std::string();
}

} // namespace

TcCacheDB& SessionCacheDB(TcVorTransaction& aVorTransaction) {
    return search_cache::CacheOf(aVorTransaction, "TcdEntityDiagram.Init");
}

// Lets a caller check first, since reading a table that is gone yields an entity with empty texts.
bool TableInCache(TcCacheDB& aCacheDB, int32_t aTableID) {
    return Table(aCacheDB, tblTable).Find(aTableID) != nullptr;
}

TEntityData ReadEntityData(TcCacheDB& aCacheDB, int32_t aTableID) {
    TEntityData entity;
    entity.ID = aTableID;
    const TcmRecord* table = Table(aCacheDB, tblTable).Find(aTableID);
    // A table that is not there still comes back with its ID set, but with Found false and no
    // texts, columns or indexes.
    if (!table) return entity;
    entity.Found = true;
    entity.Identifier = table->Nvl(fldTable_Identifier, "");
    entity.Title = NameOf(Table(aCacheDB, tblDerivedTable), fldDerivedTable_Name, aTableID);

    TcmTable& columns = Table(aCacheDB, tblColumn);
    TcmTable& derivedColumns = Table(aCacheDB, tblDerivedColumn);
    TcmTable& foreignKeys = Table(aCacheDB, tblForeignKey);
    // The index gives the rows by sequence number. That order fixes each attribute's position,
    // which the index columns below and the painted rows both refer to.
    for (const TcmRecord* column : RowsOfFilter(columns, idxColumn_Orv_Table_SeqNr, aTableID)) {
        TcdAttribute attribute;
        attribute.ID = column->Nvl(fldColumn_ID, 0);
        attribute.Identifier = column->Nvl(fldColumn_Identifier, "");
        attribute.Required = column->Nvl(fldColumn_Required, "") == "Y";
        attribute.Title = NameOf(derivedColumns, fldDerivedColumn_Name, attribute.ID);
        if (!column->IsNull(fldColumn_Orv_ForeignKey)) {
            const TcmRecord* key = foreignKeys.Find(column->Nvl(fldColumn_Orv_ForeignKey, 0));
            // RefEntity stays −1 when the column has no foreign key, when the key's row is not
            // found, or when the key names no table.
            if (key) attribute.RefEntity = key->Nvl(fldForeignKey_Orv_RefTable, -1);
        }
        entity.Attributes.push_back(std::move(attribute));
    }

    TcmTable& indexColumns = Table(aCacheDB, tblIndexColumn);
    // TcdIndex does not carry its identifier, so the sort key travels beside it until the order is
    // settled.
    std::vector<std::pair<std::string, TcdIndex>> keyed;
    for (const TcmRecord* index : RowsOfFilter(Table(aCacheDB, tblIndex), idxIndex_Orv_Table, aTableID)) {
        const std::string identifier = index->Nvl(fldIndex_Identifier, "");
        if (StartsText("FK", identifier)) continue; // the key's own index: internal, never shown
        TcdIndex shown;
        // Primary is tested first, so an index flagged both primary and unique counts as primary.
        shown.Type = index->Nvl(fldIndex_Primary_, "") == "Y"  ? itPrimary
                     : index->Nvl(fldIndex_Unique_, "") == "Y" ? itUnique
                                                               : itOther;
        for (const TcmRecord* part :
             RowsOfFilter(indexColumns, idxIndexColumn_Orv_Index, index->Nvl(fldIndex_ID, 0))) {
            const int32_t columnID = part->Nvl(fldIndexColumn_Orv_Column, 0);
            // Turns the column's ID into its position in the attribute list. A column that is not
            // in the list adds nothing, so the positions stored here are valid rows.
            for (size_t i = 0; i < entity.Attributes.size(); ++i)
                if (entity.Attributes[i].ID == columnID) shown.Columns.push_back(static_cast<int32_t>(i));
        }
        // The leading letter lets one text comparison sort by kind and then by identifier: type 0
        // gives "A", 1 gives "B", 2 gives "C", so a unique "X1" becomes "BX1" and comes before any
        // other index, such as "CA1".
        keyed.emplace_back(std::string(1, static_cast<char>('A' + shown.Type)) + identifier,
                           std::move(shown));
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return CompareText(a.first, b.first) < 0; });
    for (auto& [key, index] : keyed)
        entity.Indexes.push_back(std::move(index));
    return entity;
}

// A table with two foreign keys to this one appears twice; a key without a base table gives −1.
std::vector<int32_t> ReferencingTables(TcCacheDB& aCacheDB, int32_t aTableID) {
    std::vector<int32_t> tables;
    for (const TcmRecord* key :
         RowsOfFilter(Table(aCacheDB, tblForeignKey), idxForeignKey_Orv_RefTable, aTableID))
        tables.push_back(key->Nvl(fldForeignKey_Orv_BaseTable, -1));
    return tables;
}

std::vector<TEntityListEntry> StructureDiagramObjects(TcCacheDB& aCacheDB, bool aShowTitles,
                                                      bool aShowMetadata) {
    TcmTable& tables = Table(aCacheDB, tblTable);
    TcmTable& derived = Table(aCacheDB, tblDerivedTable);
    // The list is not sorted afterwards: its order is that of the chosen index, so index and shown
    // text must be picked by the same flag.
    TcmIndex* order = tables.Indexes(aShowTitles ? idxTable_Name : idxTable_Identifier);
    if (!order) RaiseInternalError(kLocation, "Cache database index not found.");
    std::vector<TEntityListEntry> entries;
    for (int32_t i = 0; i < order->Count(); ++i) {
        const TcmRecord* table = order->Records(i);
        const int32_t id = table->Nvl(fldTable_ID, 0);
        const std::string identifier = table->Nvl(fldTable_Identifier, "");
        // An identifier shorter than four characters yields itself here, so it matches neither
        // prefix and is kept.
        const std::string prefix = identifier.substr(0, 4);
        if (!aShowMetadata && (SameText(prefix, "ORV$") || SameText(prefix, "ODB$"))) continue;
        entries.push_back({id, aShowTitles ? NameOf(derived, fldDerivedTable_Name, id) : identifier});
    }
    return entries;
}

std::vector<TEntityListEntry> TableIdentifiers(TcCacheDB& aCacheDB) {
    TcmTable& tables = Table(aCacheDB, tblTable);
    // This index serves just to reach all the rows; the order of the result comes from the sort
    // below.
    TcmIndex* all = tables.Indexes(idxTable_ID);
    if (!all) RaiseInternalError(kLocation, "Cache database index not found.");
    std::vector<TEntityListEntry> entries;
    for (int32_t i = 0; i < all->Count(); ++i)
        entries.push_back(
            {all->Records(i)->Nvl(fldTable_ID, 0), all->Records(i)->Nvl(fldTable_Identifier, "")});
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const TEntityListEntry& a, const TEntityListEntry& b) { return CompareText(a.Text, b.Text) < 0; });
    return entries;
}

std::vector<std::string> StoredEntityDiagramStreams(TcVorTransaction& aVorTransaction) {
    std::vector<std::string> streams;
    TDataSetPtr rows = aVorTransaction.OpenDS("SELECT ID, Data FROM Orv$Diagram WHERE Orv$DiagramType='ERD'");
    for (; !rows->Eof(); rows->Next()) {
        const TField& data = rows->FieldByName("Data");
        if (data.IsNull()) continue;
        // A new stream for each row keeps the bytes of one diagram from running into the next.
        TMemoryStream stream;
        LoadCompressedBlobField(data, stream);
        streams.push_back(stream.ToString());
    }
    return streams;
}

} // namespace vor::cdentity
