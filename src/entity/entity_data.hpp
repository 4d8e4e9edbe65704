// The entity diagram's picture of one application table, read from the
// cache database's mirrored system tables (ORV$TABLE, ODB$DERIVEDTABLE,
// ORV$COLUMN, ODB$DERIVEDCOLUMN, ORV$FOREIGNKEY, ORV$INDEX, ORV$INDEXCOLUMN).
// `TcdAttribute` and `TcdIndex` here are plain records of the entity
// diagram, distinct from the class diagram elements of the same names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vor {
class TcCacheDB;
class TcVorTransaction;
} // namespace vor

namespace vor::cdentity {

//! A column of a table.
struct TcdAttribute {
    int32_t ID = 0;
    std::string Identifier;
    std::string Title; //!< the derived column's name
    bool Required = false;
    int32_t RefEntity = -1; //!< the table its foreign key references, −1 when none
};

//! Index kinds, in the order they are shown.
enum TcdIndexType : int32_t { itPrimary = 0, itUnique = 1, itOther = 2 };

//! A shown index of a table.
struct TcdIndex {
    int32_t Type = itOther;
    bool IsInternal = false;
    std::vector<int32_t> Columns; //!< positions in the entity's attribute list
};

//! One table as the entity diagram shows it.
struct TEntityData {
    bool Found = false; //!< false when the table is not in the cache database
    int32_t ID = 0;
    std::string Identifier;
    std::string Title;                    //!< the derived table's name
    std::vector<TcdAttribute> Attributes; //!< in column order
    std::vector<TcdIndex> Indexes;        //!< primary, then unique, then others, each by identifier
};

//! The cache database of the transaction's session; an internal error when
//! the session has none.
TcCacheDB& SessionCacheDB(TcVorTransaction& aVorTransaction);

//! The table with that ID: its columns in column order and its indexes.
//! Foreign-key indexes (identifiers beginning "FK") are internal and not shown.
TEntityData ReadEntityData(TcCacheDB& aCacheDB, int32_t aTableID);
//! True while the cache database holds the table.
bool TableInCache(TcCacheDB& aCacheDB, int32_t aTableID);
//! The referencing (base) table of every foreign key that references the
//! table, one entry per foreign key.
std::vector<int32_t> ReferencingTables(TcCacheDB& aCacheDB, int32_t aTableID);

//! An entry of the structure diagram's objects list: a table's ID and text.
struct TEntityListEntry {
    int32_t ID = 0;
    std::string Text;
};
//! The tables of the cache database as the structure diagram lists them: by
//! derived name (shown as text) with aShowTitles, else by identifier; the
//! platform's own tables (identifiers beginning "ORV$" or "ODB$", case
//! ignored) only with aShowMetadata.
std::vector<TEntityListEntry> StructureDiagramObjects(TcCacheDB& aCacheDB, bool aShowTitles,
                                                      bool aShowMetadata);
//! Every table's identifier and ID, sorted by identifier ignoring case.
std::vector<TEntityListEntry> TableIdentifiers(TcCacheDB& aCacheDB);
//! The unpacked streams of the stored entity diagrams (`Orv$Diagram` rows of
//! type "ERD"); rows without data are left out.
std::vector<std::string> StoredEntityDiagramStreams(TcVorTransaction& aVorTransaction);

} // namespace vor::cdentity
