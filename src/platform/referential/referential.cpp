/*
 * Finds the rows that refer to a key value, to count or rewrite them, and queues mail. For
 * references the path runs from the session's cache database to the table's record, its primary
 * key column and the foreign keys pointing at that column, then to statements for those keys on
 * the caller's transaction. The cache supplies only the structure; the rows themselves are counted
 * and changed in the database. The structure is read before Guarded starts, and Guarded turns
 * errors of the statements into internal errors. Mail shares only the transaction with this and
 * lets its errors through unchanged.
 */
#include "platform/referential/referential.hpp"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "db/query.hpp"
#include "memdb/memory_table.hpp"
#include "platform/cachedb/cache_db.hpp"
#include "platform/cachedb/cache_db_mapping.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor {

namespace {

constexpr const char* kCascadingUpdate = "Cascading update";
constexpr const char* kRecordIsReferenced = "Record is referenced";

//! The foreign keys that point at a key column: base table and column.
struct TReference {
    // Kept beside the names so that an excluded column can be recognised by its ID.
    int32_t BaseColumnID = 0;
    std::string BaseTable;
    std::string BaseColumn;
};

TcmTable& CacheTable(TcCacheDB& aCacheDB, int32_t aTableNr, const char* aLocation) {
    // A negative number is not passed on to Tables; it ends in the same error as a table that is
    // not found.
    TcmTable* table = aTableNr < 0 ? nullptr : aCacheDB.Tables(aTableNr);
    if (!table) RaiseInternalError(aLocation, "Cache database table not found.");
    return *table;
}

//! The Orv$Table record of that identifier (case ignored), null when none.
TcmRecord* FindTable(TcCacheDB& aCacheDB, const std::string& aIdentifier, const char* aLocation) {
    TcmTable& tables = CacheTable(aCacheDB, tblTable, aLocation);
    TcmRecord* table = tables.Find(idxTable_Identifier, aIdentifier);
    // For an identifier given as orders, this second search asks for ORDERS.
    if (!table) table = tables.Find(idxTable_Identifier, UpperCase(aIdentifier));
    return table;
}

//! The identifier of a record of aTableNr by ID; an internal error when absent.
std::string IdentifierOf(TcCacheDB& aCacheDB, int32_t aTableNr, int32_t aIdentifierField, int32_t aID,
                         const char* aLocation) {
    TcmRecord* record = CacheTable(aCacheDB, aTableNr, aLocation).Find(aID);
    if (!record) RaiseInternalError(aLocation, "Unexpected condition.");
    return record->Nvl(aIdentifierField, "");
}

//! The ID of the first column of the table whose index is the primary key.
int32_t PrimaryKeyColumn(TcCacheDB& aCacheDB, const std::string& aTable, const char* aLocation) {
    TcmRecord* table = FindTable(aCacheDB, aTable, aLocation);
    if (!table) RaiseInternalError(aLocation, "Unknown table.");
    TcmTable& columns = CacheTable(aCacheDB, tblColumn, aLocation);
    TcmTable& indexes = CacheTable(aCacheDB, tblIndex, aLocation);
    int32_t key = -1;
    std::unique_ptr<TcmSearchResult> cursor;
    // The loop ends at the first match, so of a primary key over several columns only the first in
    // the cursor's order is used.
    for (TcmRecord* column = columns.FindFirst(idxColumn_Orv_Table, cursor, table->GetAsNumeric(fldTable_ID));
         column && key < 0; column = columns.FindNext(cursor.get())) {
        if (column->IsNull(fldColumn_Orv_Index)) continue;
        TcmRecord* index = indexes.Find(column->GetAsNumeric(fldColumn_Orv_Index));
        if (index && index->Nvl(fldIndex_Primary_, "") == "Y") key = column->GetAsNumeric(fldColumn_ID);
    }
    // Closed before the check below, so that the cursor is also released when no key was found.
    columns.FindClose(cursor);
    if (key < 0) RaiseInternalError(aLocation, "Unexpected condition.");
    return key;
}

//! The foreign keys whose referenced column is aKeyColumnID, in cache order.
std::vector<TReference> ReferencesTo(TcCacheDB& aCacheDB, int32_t aKeyColumnID, const char* aLocation) {
    TcmTable& keys = CacheTable(aCacheDB, tblForeignKey, aLocation);
    std::vector<TReference> references;
    for (int32_t i = 0; i < keys.GetNrRecords(); ++i) {
        const TcmRecord& key = *keys.GetRecord(i);
        // A foreign key without a referenced column reads as -1 and cannot match, since
        // PrimaryKeyColumn raises an error rather than return a negative ID.
        if (key.Nvl(fldForeignKey_Orv_RefColumn, -1) != aKeyColumnID) continue;
        TReference reference;
        reference.BaseColumnID = key.GetAsNumeric(fldForeignKey_Orv_BaseColumn);
        // A base table or column absent from the cache raises an error here instead of being
        // skipped; a skipped one would make a referenced record look unreferenced.
        reference.BaseTable = IdentifierOf(aCacheDB, tblTable, fldTable_Identifier,
                                           key.GetAsNumeric(fldForeignKey_Orv_BaseTable), aLocation);
        reference.BaseColumn =
            IdentifierOf(aCacheDB, tblColumn, fldColumn_Identifier, reference.BaseColumnID, aLocation);
        references.push_back(std::move(reference));
    }
    return references;
}

//! An identifier from the cache as it may stand in a statement.
const std::string& CheckedName(const std::string& aName, const char* aLocation) {
    if (!IsValidObjectName(aName)) RaiseInternalErrorFmt(aLocation, "Invalid object name %s.", {aName});
    return aName;
}

int32_t CountRows(TcVorTransaction& aCT, const TReference& aReference, const char* aParam,
                  const std::string& aValue, const char* aLocation) {
    // Names cannot be bound as parameters, so they are checked and written into the text. Table
    // ORDERS, column CUSTOMER and aParam KeyValue give SELECT COUNT(*) FROM ORDERS WHERE
    // CUSTOMER=:KeyValue.
    auto query = aCT.CreateQry(Format("SELECT COUNT(*) FROM %s WHERE %s=:%s",
                                      {CheckedName(aReference.BaseTable, aLocation),
                                       CheckedName(aReference.BaseColumn, aLocation), std::string(aParam)}));
    query->ParamByName(aParam).SetAsString(aValue);
    query->Open();
    return query->Fields(0).AsInteger();
}

//! Runs aWork; an error other than the routine's own becomes an internal
//! error at aLocation with the error's message.
template <class Work> auto Guarded(const char* aLocation, Work aWork) {
    // The handler for EInternal has to stay first: the general one would wrap an internal error a
    // second time.
    try {
        return aWork();
    } catch (const EInternal&) {
        throw;
    } catch (const std::exception& e) {
        RaiseInternalError(aLocation, e.what());
    }
}

//! The first aCount characters (UTF-8 code points) of aText.
std::string FirstCharacters(const std::string& aText, size_t aCount) {
    size_t pos = 0;
    // Each round takes one lead byte and the continuation bytes after it, which have the form
    // 10xxxxxx and so give 0x80 under the mask 0xC0. For the bytes 61 C3 A9 62 and aCount 2, the
    // first round ends at position 1 and the second at 3, so the two-byte character stays whole. A
    // shorter text is returned complete.
    for (size_t n = 0; pos < aText.size() && n < aCount; ++n) {
        ++pos;
        while (pos < aText.size() && (static_cast<unsigned char>(aText[pos]) & 0xC0) == 0x80)
            ++pos;
    }
    return aText.substr(0, pos);
}

std::string ReadFileBytes(const std::string& aPath) {
    // Binary mode keeps line ends untranslated, so the content is stored byte for byte.
    std::ifstream in(aPath, std::ios::binary);
    if (!in) RaiseUserErrorFmt("File %s not found.", {aPath});
    std::ostringstream data;
    // An empty file sets only the fail bit of data here, and the result is an empty string.
    data << in.rdbuf();
    return data.str();
}

} // namespace

TcCacheDB& SessionCacheDatabase(TcVorTransaction& aCT, const char* aLocation) {
    // The cast also gives null for a null pointer, so a session without a cache and one with
    // another kind of cache end in the same error.
    auto* cache = dynamic_cast<TcSessionCacheDB*>(aCT.Session().CacheDB());
    if (!cache) RaiseInternalError(aLocation, "No cache database.");
    return cache->CacheDatabase();
}

void CascadingUpdate(TcVorTransaction& aCT, const std::string& aTable, const std::string& aOldKeyValue,
                     const std::string& aNewKeyValue) {
    TcCacheDB& cache = SessionCacheDatabase(aCT, kCascadingUpdate);
    const int32_t key = PrimaryKeyColumn(cache, aTable, kCascadingUpdate);
    // The references hold copies of the names, so the loop below no longer reads the cache.
    const std::vector<TReference> references = ReferencesTo(cache, key, kCascadingUpdate);
    Guarded(kCascadingUpdate, [&] {
        for (const TReference& reference : references) {
            // Besides sparing an update that would change nothing, the count checks both names as
            // object names. The UPDATE below writes them unchecked and relies on this call coming
            // first.
            if (CountRows(aCT, reference, "OldValue", aOldKeyValue, kCascadingUpdate) <= 0) continue;
            const std::string& column = reference.BaseColumn;
            auto update = aCT.CreateQry(Format("UPDATE %s SET %s=:NewValue WHERE %s=:OldValue",
                                               {reference.BaseTable, column, column}));
            update->ParamByName("NewValue").SetAsString(aNewKeyValue);
            update->ParamByName("OldValue").SetAsString(aOldKeyValue);
            // When a later reference fails, the updates already made are not undone here; that is
            // left to the caller's transaction.
            update->Execute();
        }
    });
}

bool RecordIsReferenced(TcVorTransaction& aCT, const std::string& aTable, const std::string& aKeyValue) {
    return RecordIsReferencedWithExclusion(aCT, aTable, aKeyValue, {}, {});
}

bool RecordIsReferencedWithExclusion(TcVorTransaction& aCT, const std::string& aTable,
                                     const std::string& aKeyValue, const std::string& aExcludedTable,
                                     const std::string& aExcludedColumn) {
    TcCacheDB& cache = SessionCacheDatabase(aCT, kRecordIsReferenced);
    // Remains -1 when nothing is excluded; PrimaryKeyColumn likewise treats a negative ID as no
    // column.
    int32_t excludedColumn = -1;
    if (!aExcludedTable.empty()) {
        TcmRecord* table = FindTable(cache, aExcludedTable, kRecordIsReferenced);
        if (!table) RaiseInternalError(kRecordIsReferenced, "Unknown exclusion table.");
        TcmTable& columns = CacheTable(cache, tblColumn, kRecordIsReferenced);
        const std::string tableID = table->GetAsString(fldTable_ID);
        // The index combines table ID and identifier, so a column of the same name in another
        // table is not taken.
        TcmRecord* column =
            columns.Find(idxColumn_Orv_Table_Identifier, std::vector<std::string>{tableID, aExcludedColumn});
        if (!column)
            column = columns.Find(idxColumn_Orv_Table_Identifier,
                                  std::vector<std::string>{tableID, UpperCase(aExcludedColumn)});
        if (!column) RaiseInternalError(kRecordIsReferenced, "Unknown exclusion column.");
        excludedColumn = column->GetAsNumeric(fldColumn_ID);
    }
    const int32_t key = PrimaryKeyColumn(cache, aTable, kRecordIsReferenced);
    const std::vector<TReference> references = ReferencesTo(cache, key, kRecordIsReferenced);
    return Guarded(kRecordIsReferenced, [&] {
        for (const TReference& reference : references) {
            // If ORDERS.CUSTOMER and INVOICES.CUSTOMER both refer to the key and the first is
            // excluded, only INVOICES is counted: 0 rows there give false, however many orders
            // hold the value.
            if (reference.BaseColumnID == excludedColumn) continue;
            // The first hit settles the answer, and the remaining tables are not queried.
            if (CountRows(aCT, reference, "KeyValue", aKeyValue, kRecordIsReferenced) >= 1) return true;
        }
        // nothing counted (no other foreign key) or every count was 0
        return false;
    });
}

int32_t PostwickMessage(TcVorTransaction& aCT, const std::string& aSender, const std::string& aRecipient,
                        const std::string& aSubject, const std::string& aBody, const TStringList* aFiles) {
    auto message = aCT.CreateQry(
        "INSERT INTO Orv$Mailoutgoing (ID, Subject, Sender, Body) VALUES (:ID, :Subject, :Sender, :Body)");
    message->ParamByName("Subject").SetAsString(FirstCharacters(aSubject, 100));
    message->ParamByName("Sender").SetAsString(FirstCharacters(aSender, 100));
    message->ParamByName("Body").SetAsString(aBody);
    // The message row has to come first, because the recipient and attachment rows carry its ID.
    const auto id = static_cast<int32_t>(message->GetIDAndExecute("gOrv$Mailoutgoing"));

    auto recipient = aCT.CreateQry(
        "INSERT INTO Orv$Mailrecipient (Mailoutgoing, Recipient) VALUES (:Mailoutgoing, :Recipient)");
    // One query serves all lines, with both parameters set again for each; a line of 150
    // characters is stored as its first 100.
    for (const std::string& line : SplitLines(aRecipient)) {
        recipient->ParamByName("Mailoutgoing").SetAsInteger(id);
        recipient->ParamByName("Recipient").SetAsString(FirstCharacters(line, 100));
        recipient->Execute();
    }
    if (aFiles) {
        auto attachment = aCT.CreateQry("INSERT INTO Orv$Mailattachment (Mailoutgoing, Filename, Data_) "
                                        "VALUES (:Mailoutgoing, :Filename, "
                                        ":Data_)");
        for (int i = 0; i < aFiles->Count(); ++i) {
            const std::string& path = (*aFiles)[i];
            attachment->ParamByName("Mailoutgoing").SetAsInteger(id);
            // Only the last part of the path is stored: /tmp/report.pdf becomes report.pdf.
            attachment->ParamByName("Filename")
                .SetAsString(FirstCharacters(std::filesystem::path(path).filename().string(), 255));
            // A file that cannot be opened raises a user error when the message and recipient rows
            // are already inserted, so the caller has to roll back to drop the message.
            attachment->ParamByName("Data_").SetAsString(ReadFileBytes(path));
            attachment->Execute();
        }
    }
    return id;
}

} // namespace vor
