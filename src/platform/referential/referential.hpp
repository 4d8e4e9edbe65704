// Helpers that scripts call by name to keep references consistent and to
// queue outgoing mail: `CascadingUpdate` and `RecordIsReferenced` follow the
// foreign keys that the session's cache database describes, and
// `PostwickMessage` writes a message into the database's mail outbox
// (`Orv$Mailoutgoing` with its recipients and attachments), from which a mail
// process sends it. Every routine runs in the transaction of the wrapper it
// is given and commits nothing.
//
// Table and column identifiers come from the cache database; each is checked
// as an object name before it is written into a statement, and every value
// is bound as a parameter.
#pragma once

#include <cstdint>
#include <string>

#include "core/strings.hpp"

namespace vor {

class TcCacheDB;
class TcVorTransaction;

//! Sets every reference to aOldKeyValue of aTable's primary key to aNewKeyValue.
void CascadingUpdate(TcVorTransaction& aCT, const std::string& aTable, const std::string& aOldKeyValue,
                     const std::string& aNewKeyValue);
//! True when a row of a referencing table holds aKeyValue.
bool RecordIsReferenced(TcVorTransaction& aCT, const std::string& aTable, const std::string& aKeyValue);
//! As `RecordIsReferenced`, skipping the foreign key of aExcludedTable's
//! column aExcludedColumn (no exclusion when aExcludedTable is empty).
bool RecordIsReferencedWithExclusion(TcVorTransaction& aCT, const std::string& aTable,
                                     const std::string& aKeyValue, const std::string& aExcludedTable,
                                     const std::string& aExcludedColumn);
//! Queues a message: one recipient row per line of aRecipient, one attachment
//! per file of aFiles (null: none). Returns the new message ID.
int32_t PostwickMessage(TcVorTransaction& aCT, const std::string& aSender, const std::string& aRecipient,
                        const std::string& aSubject, const std::string& aBody, const TStringList* aFiles);

//! The cache database of the wrapper's session; raises an internal error at
//! aLocation when the session has none.
TcCacheDB& SessionCacheDatabase(TcVorTransaction& aCT, const char* aLocation);

} // namespace vor
