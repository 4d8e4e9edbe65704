// src/platform/cachedb/cache_storage.hpp
//
// Keeps a memory database (in practice the cache database) between runs: as
// versioned rows of Orv$MemDB in the application database and as cache files
// on local or shared disks. A cache file is a copy of one row: the whole
// uncompressed memory-database stream, its last-write time (local time) set
// to the row's Version.
//
// Form of the blob, chosen by the caller's flag (the row carries no mark of
// its form, so writer and reader follow the same rule: LZH below meta
// version 30): the LZH form (int32 uncompressed size, then the code) or a
// zlib stream (RFC 1950, default level).
//
// Trust: a file is used only when its time lies within 0.0001 day of the
// newest row's Version and its SHA-256 equals the row's Digest; a row
// without a digest (written before the column existed) is never answered
// from a file. A blob whose stream does not match the row's digest, does not
// unpack or does not load is refused with `ECacheDBDamaged`; a file that
// fails any check is passed over for the database row. Nothing of a
// refused stream is used. A target location that cannot be written (missing
// or read-only folder) is passed over: the copy only saves a download.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/date_time.hpp"
#include "core/exceptions.hpp"
#include "core/streams.hpp"
#include "db/transaction.hpp"
#include "memdb/memory_database.hpp"

namespace vor {

VOR_DECLARE_RERAISEABLE(ECacheDBDamaged, EInternal);

//! The stored cache database's identifier.
inline constexpr const char* cCacheDBIdentifier = "CACHEDB";

//! Writes aDB as a new Orv$MemDB row (committed with the caller's transaction).
void StoreMemDBInDatabase(TcTransaction& aTransaction, const std::string& aIdentifier, TcmDatabase& aDB,
                          bool aLZH, bool aDeleteExisting);

//! The newest stored copy, from a current cache file or from the database;
//! null when the database holds no row. The caller owns the result. The
//! copy for the file at aStoreLocationIndex only saves the next download: a
//! folder that cannot take it leaves the load as it is, and aStoreFailure,
//! when given, says why (empty when the copy is in place or none was asked).
std::unique_ptr<TcmDatabase>
RetrieveMemDBFromDatabaseOrFile(bool aUseFiles, bool aUseDatabase, const std::vector<std::string>& aLocations,
                                const TcmCustomClassDefinitions* aCustomClassDefinitions, bool aLZH,
                                const std::string& aIdentifier, TcTransaction* aTransaction,
                                int32_t aStoreLocationIndex, std::string* aStoreFailure = nullptr);

//! Fetches every C, D and Z query of aCacheDB that is not fetched, then stores it.
void FetchCachedQueriesAndStoreCacheDB(TcTransaction& aTransaction, const std::string& aIdentifier,
                                       TcmDatabase& aCacheDB, bool aLZH, bool aDeleteExisting);

//! Removes all but the three newest rows of the identifier.
void PruneStoredMemDB(TcTransaction& aTransaction, const std::string& aIdentifier);

//! The stream packed as a blob of the given form, and back. Unpacking
//! refuses damaged input with `ECacheDBDamaged`.
std::string PackMemDBStream(const std::string& aStream, bool aLZH);
std::string UnpackMemDBStream(const std::string& aBlob, bool aLZH);
//! Loads a database from a whole stream; a stream that does not load is
//! refused with `ECacheDBDamaged` naming aSource.
std::unique_ptr<TcmDatabase> LoadMemDBStream(const std::string& aStream,
                                             const TcmCustomClassDefinitions* aCustomClassDefinitions,
                                             const std::string& aSource);
//! As `LoadMemDBStream`, from the stream's position; the database takes the
//! stream's bytes (see `TcmDatabase::TakeFromStream`), leaving it empty.
std::unique_ptr<TcmDatabase> TakeMemDBStream(TMemoryStream& aStream,
                                             const TcmCustomClassDefinitions* aCustomClassDefinitions,
                                             const std::string& aSource);
//! A stored blob unpacked (into aStream), checked against its digest (when
//! it has one) and loaded; anything wrong is refused with `ECacheDBDamaged`.
std::unique_ptr<TcmDatabase> LoadStoredMemDB(const std::string& aBlob, bool aLZH, const std::string& aDigest,
                                             const TcmCustomClassDefinitions* aCustomClassDefinitions,
                                             std::string& aStream);
//! SHA-256 of aBytes in lower-case hex.
std::string MemDBDigest(std::string_view aBytes);

//! The last-write time of a file as local date-time (0 when it does not exist),
//! and setting it.
TDateTime CacheFileTime(const std::string& aFileName);
void SetCacheFileTime(const std::string& aFileName, TDateTime aTime);

} // namespace vor
