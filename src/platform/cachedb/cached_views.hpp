// The session's cached view rows and the code of library units.
//
// Scripts name library units (LIBR views) by identifier; every compiler of
// the platform gets their code through `GetLibraryUnitCode`, from the
// session's cache database when it mirrors the code, otherwise from
// Orv$View on the given transaction. A unit that does not exist is an
// error at compile time, wherever the script is compiled.
#pragma once

#include <string>
#include <string_view>

namespace vor {

class TcBaseSession;
class TcmRecord;
class TcmTable;
class TcTransaction;
class TStringList;

//! The session's cached Orv$View table; nullptr when the session does not
//! use its cache or the table lacks aColumn (when one is named).
TcmTable* CachedViews(TcBaseSession& aSession, std::string_view aColumn = {});
//! The text of a column of a record of aTable; empty for null or for a
//! column the table does not have. aMemo reads a memo column in full.
std::string RecordText(TcmRecord& aRecord, const TcmTable& aTable, std::string_view aColumn,
                       bool aMemo = false);
//! The text of a column of a record; empty without record, for null or
//! for a column the record does not have.
std::string TextOf(const TcmRecord* aRecord, std::string_view aColumn);

//! The code of the library unit aUnitName (a leading "@" or "\" is not part
//! of the identifier; aUnitName becomes the upper-cased identifier) in
//! aScript, its view type in aScriptType. aCacheOwner: the session whose
//! cache may answer (nullptr: only aTransaction is read, as the cache build
//! does). Raises "Library unit %s not found." when there is none.
void GetLibraryUnitCode(TcTransaction& aTransaction, TcBaseSession* aCacheOwner, std::string& aUnitName,
                        TStringList& aScript, std::string& aScriptType);

} // namespace vor
