/*
 * Saves a memory database as a packed row of Orv$MemDB and brings it back from that row or from a
 * file copy of it. Retrieval reads the newest row's Version and Digest, looks for a file with that
 * time and content, and downloads the blob when none fits. An unpacked blob and a cache file hold
 * the same stream, so one digest serves both. The loader takes over the memory of its input
 * stream, so whatever else needs those bytes must run before it; TTargetCopy therefore writes its
 * temporary file ahead of the load and renames it afterwards.
 */
#include "platform/cachedb/cache_storage.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include <fcntl.h>
#include <openssl/evp.h>
#include <zlib.h>

#include "core/compress.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "core/zlib_pack.hpp"
#include "db/query.hpp"
#include "platform/cachedb/cache_db.hpp"

namespace vor {

namespace {

// The tolerance for matching a file's time with a row's Version; file times are kept here in whole
// milliseconds, so the two can differ slightly.
constexpr TDateTime cSameVersion = 0.0001; // 8.64 seconds
// a cache stream above this size is refused rather than unpacked
constexpr uLong cMaxStreamSize = 1u << 30;

// A statement that names a missing column would fail, so callers build their SQL from this answer.
// Firebird stores unquoted names in upper case, hence the spelling.
bool HasDigestColumn(TcTransaction& aTA) {
    return aTA.GetDBInt("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'ORV$MEMDB' AND "
                        "RDB$FIELD_NAME = 'DIGEST'") > 0;
}

//! The whole file in a memory stream, whose bytes a loading database can take.
TMemoryStream ReadWholeFile(const std::string& aFileName) {
    std::ifstream file(aFileName, std::ios::binary | std::ios::ate);
    if (!file) throw EFOpenError(Format("Cannot open file \"%s\".", {aFileName}));
    const std::streamoff size = file.tellg();
    TMemoryStream content;
    if (size > 0) {
        file.seekg(0);
        uint8_t* bytes = content.GrowUnfilled(static_cast<size_t>(size));
        file.read(reinterpret_cast<char*>(bytes), size);
        // The file may have been shortened since its size was taken; cutting to the bytes really
        // read keeps the unfilled tail out of the digest and the loader.
        content.SetSize(file.gcount());
    }
    if (file.bad()) throw EFOpenError(Format("Cannot read file \"%s\".", {aFileName}));
    return content;
}

//! The copy of a stream for the target location, written through a
//! temporary file, so that a reader never sees half a file. The temporary
//! file is written first, so that a loading database can take the stream's
//! bytes next; once the load succeeded, `PutInPlace` moves it to the target
//! and sets its time, else it goes.
class TTargetCopy {
public:
    TTargetCopy(const std::vector<std::string>& aLocations, int32_t aTarget, const void* aStream,
                size_t aSize) {
        if (aTarget < 0) return;
        if (static_cast<size_t>(aTarget) >= aLocations.size())
            RaiseDeveloperError("Store location index exceeds Store locations");
        fTarget = aLocations[static_cast<size_t>(aTarget)];
        // The temporary file lies in the target's own folder, so the later rename stays within one
        // file system and replaces the target in one step.
        fTemporary = fTarget + ".tmp";
        // the copy only saves the next download: a folder that cannot take it
        // (missing, read-only, full) leaves the loaded cache as it is
        errno = 0;
        std::ofstream file(fTemporary, std::ios::binary | std::ios::trunc);
        file.write(static_cast<const char*>(aStream), static_cast<std::streamsize>(aSize));
        fWritten = static_cast<bool>(file.flush());
        // errno was cleared before the open; if it is still 0, CannotWrite says "write error". The
        // failure is only noted, and PutInPlace reports it.
        if (!fWritten) fFailure = CannotWrite(errno);
    }
    TTargetCopy(const std::vector<std::string>& aLocations, int32_t aTarget, const std::string& aStream)
        : TTargetCopy(aLocations, aTarget, aStream.data(), aStream.size()) {}
    ~TTargetCopy() {
        if (!fTemporary.empty()) std::remove(fTemporary.c_str());
    }
    TTargetCopy(const TTargetCopy&) = delete;
    TTargetCopy& operator=(const TTargetCopy&) = delete;

    //! Empty when the copy is in place (or none was asked), else why not.
    std::string PutInPlace(TDateTime aTime) {
        if (fTemporary.empty()) return fFailure;
        const std::string temporary = std::move(fTemporary);
        // A moved-from string has no guaranteed content; clearing it tells the destructor and a
        // second call that there is nothing left to remove.
        fTemporary.clear();
        if (!fWritten || std::rename(temporary.c_str(), fTarget.c_str()) != 0) {
            // errno belongs to the rename only when the write had succeeded; otherwise the
            // constructor's message stays. It is read before std::remove can change it.
            if (fWritten) fFailure = CannotWrite(errno);
            std::remove(temporary.c_str());
            return fFailure;
        }
        try {
            SetCacheFileTime(fTarget, aTime);
        } catch (const EWriteError& e) {
            std::remove(fTarget.c_str()); // a copy without its row's time would never be used
            fFailure = e.what();
        }
        return fFailure;
    }

private:
    std::string CannotWrite(int aError) const {
        return Format("Cannot write the cache file %s: %s",
                      {fTarget, std::string(aError != 0 ? std::strerror(aError) : "write error")});
    }

    std::string fFailure;
    std::string fTarget;
    std::string fTemporary; // empty: nothing written, or put in place
    bool fWritten = false;
};

// What a file must match to stand in for the newest row. Found stays false without a row or a
// database, and then no file matches.
struct TStoredRow {
    bool Found = false;
    TDateTime Version = 0;
    std::string Digest; // empty: none stored
};

// aWithDigest must come from HasDigestColumn, since the SELECT names the column. Both sides are
// upper-cased, so "CacheDB" finds a row stored as "CACHEDB".
TStoredRow NewestRow(TcTransaction& aTA, const std::string& aIdentifier, bool aWithDigest) {
    std::unique_ptr<TcQuery> query =
        aTA.CreateQry(std::string("SELECT Version") + (aWithDigest ? ", Digest" : "") +
                      " FROM Orv$MemDB WHERE Upper(Identifier)=:Identifier ORDER BY Version DESC");
    query->ParamByName("Identifier").SetAsString(UpperCase(aIdentifier));
    query->Open();
    TStoredRow row;
    if (!query->Eof()) {
        row.Found = true;
        row.Version = query->Fields(0).AsDateTime();
        // Trailing blanks, as a fixed-length column adds them, would make the exact comparison
        // with MemDBDigest fail.
        if (aWithDigest && !query->Fields(1).IsNull()) row.Digest = TrimRight(query->Fields(1).AsString());
    }
    return row;
}

} // namespace

// Each byte gives two digits, high half first: 0xAF becomes "af", and the 32 bytes of SHA-256
// become 64 characters.
std::string MemDBDigest(std::string_view aBytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(aBytes.data(), aBytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        RaiseInternalError("MemDBDigest", "SHA-256 failed.");
    static constexpr char cHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += cHex[digest[i] >> 4];
        text += cHex[digest[i] & 15];
    }
    return text;
}

std::string PackMemDBStream(const std::string& aStream, bool aLZH) {
    if (aLZH) return LZHPack(aStream);
    std::string packed;
    if (!ZlibPack(aStream.data(), aStream.size(), kZlibDefault, packed))
        RaiseInternalError("PackMemDBStream", "zlib compression failed.");
    return packed;
}

std::string UnpackMemDBStream(const std::string& aBlob, bool aLZH) {
    if (aLZH) {
        // the LZH form starts with the uncompressed size
        int32_t size = -1;
        // The size starts at -1, so a blob of fewer than 4 bytes fails the range test below. That
        // test must precede LZHUnpack, to refuse sizes above 1 GiB.
        if (aBlob.size() >= 4) std::memcpy(&size, aBlob.data(), 4);
        if (size < 0 || static_cast<uLong>(size) > cMaxStreamSize)
            throw ECacheDBDamaged("The stored cache is damaged: its LZH size field is invalid.");
        try {
            return LZHUnpack(aBlob);
        } catch (const std::exception& error) {
            throw ECacheDBDamaged(std::string("The stored cache is damaged: ") + error.what());
        }
    }
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) RaiseInternalError("UnpackMemDBStream", "zlib initialisation failed.");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(aBlob.data()));
    stream.avail_in = static_cast<uInt>(aBlob.size());
    std::string result;
    char buffer[65536];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        result.append(buffer, sizeof buffer - stream.avail_out);
        // Tested after each append, so the result passes the limit by at most one buffer. The
        // forced error replaces even Z_STREAM_END, which makes `complete` false.
        if (result.size() > cMaxStreamSize) status = Z_MEM_ERROR;
        if (status == Z_BUF_ERROR && stream.avail_in == 0) break; // input ended early
    }
    // Success needs the end of the zlib stream and no input left over, so a cut blob, an empty one
    // and one with extra bytes behind the stream are all refused.
    const bool complete = status == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    if (!complete) throw ECacheDBDamaged("The stored cache is damaged: its zlib stream does not unpack.");
    return result;
}

std::unique_ptr<TcmDatabase> TakeMemDBStream(TMemoryStream& aStream,
                                             const TcmCustomClassDefinitions* aCustomClassDefinitions,
                                             const std::string& aSource) {
    // Whatever standard exception the loader throws becomes one type, which lets the file loop of
    // RetrieveMemDBFromDatabaseOrFile pass over a bad file by catching ECacheDBDamaged alone.
    try {
        return TcmDatabase::TakeFromStream(aStream, aCustomClassDefinitions, false);
    } catch (const std::exception& error) {
        throw ECacheDBDamaged(
            Format("The cache in %s is damaged and was not loaded: %s", {aSource, error.what()}));
    }
}

std::unique_ptr<TcmDatabase> LoadMemDBStream(const std::string& aStream,
                                             const TcmCustomClassDefinitions* aCustomClassDefinitions,
                                             const std::string& aSource) {
    // one copy, whose bytes the database takes: records saved as pages stay in it
    TMemoryStream stream(aStream);
    return TakeMemDBStream(stream, aCustomClassDefinitions, aSource);
}

std::unique_ptr<TcmDatabase> LoadStoredMemDB(const std::string& aBlob, bool aLZH, const std::string& aDigest,
                                             const TcmCustomClassDefinitions* aCustomClassDefinitions,
                                             std::string& aStream) {
    // aStream receives the unpacked bytes before any check, so a caller may use them only after
    // this function has returned normally.
    aStream = UnpackMemDBStream(aBlob, aLZH);
    // The digest covers the uncompressed stream, the same bytes that a cache file holds. An empty
    // aDigest means the row has none, and the comparison is left out.
    if (!aDigest.empty() && MemDBDigest(aStream) != aDigest)
        throw ECacheDBDamaged("The stored cache is damaged: its content does not match its digest.");
    return LoadMemDBStream(aStream, aCustomClassDefinitions, "the database");
}

TDateTime CacheFileTime(const std::string& aFileName) {
    struct stat info {};
    if (stat(aFileName.c_str(), &info) != 0) return 0;
    std::tm local{};
    const std::time_t seconds = info.st_mtim.tv_sec;
    localtime_r(&seconds, &local);
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec, static_cast<int>(info.st_mtim.tv_nsec / 1000000));
}

void SetCacheFileTime(const std::string& aFileName, TDateTime aTime) {
    // the local date-time taken apart, then the operating system's clock value
    const double milliseconds = std::round(aTime * 86400000.0);
    const auto whole = static_cast<int64_t>(milliseconds);
    const int64_t days = whole / 86400000;
    int64_t rest = whole % 86400000;
    int year, month, day;
    DecodeDate(static_cast<TDateTime>(days), year, month, day);
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = static_cast<int>(rest / 3600000);
    rest %= 3600000;
    local.tm_min = static_cast<int>(rest / 60000);
    rest %= 60000;
    local.tm_sec = static_cast<int>(rest / 1000);
    // -1 leaves it to mktime to find out whether summer time applies on that date; a fixed 0 would
    // shift summer times by an hour.
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = seconds;
    // A rest of 7250 at this point gives 7 seconds and 250000000 nanoseconds. Access and write
    // time are both set; CacheFileTime reads the latter.
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(rest % 1000) * 1000000;
    if (utimensat(AT_FDCWD, aFileName.c_str(), times, 0) != 0)
        throw EWriteError(Format("Cannot set the time of file \"%s\".", {aFileName}));
}

void StoreMemDBInDatabase(TcTransaction& aTransaction, const std::string& aIdentifier, TcmDatabase& aDB,
                          bool aLZH, bool aDeleteExisting) {
    if (aDeleteExisting) {
        std::unique_ptr<TcQuery> remove =
            aTransaction.CreateQry("DELETE FROM Orv$MemDB WHERE Identifier=:Identifier");
        remove->ParamByName("Identifier").SetAsString(aIdentifier);
        remove->Execute();
    }
    TMemoryStream stream;
    aDB.SaveToStream(stream, false);
    // The digest must be taken from these uncompressed bytes, not from `packed`, because retrieval
    // checks it after unpacking and also against cache files.
    const std::string bytes = stream.ToString();
    const std::string packed = PackMemDBStream(bytes, aLZH);
    const bool withDigest = HasDigestColumn(aTransaction);
    std::unique_ptr<TcQuery> insert = aTransaction.CreateQry(
        withDigest
            ? "INSERT INTO Orv$MemDB (Version, Identifier, Data, Digest) VALUES (:Version, :Identifier, "
              ":Data, :Digest)"
            : "INSERT INTO Orv$MemDB (Version, Identifier, Data) VALUES (:Version, :Identifier, :Data)");
    insert->ParamByName("Version").SetAsDateTime(Now());
    insert->ParamByName("Identifier").SetAsString(aIdentifier);
    TBytesStream data(packed);
    insert->ParamByName("Data").LoadFromStream(data);
    if (withDigest) insert->ParamByName("Digest").SetAsString(MemDBDigest(bytes));
    insert->Execute();
}

std::unique_ptr<TcmDatabase>
RetrieveMemDBFromDatabaseOrFile(bool aUseFiles, bool aUseDatabase, const std::vector<std::string>& aLocations,
                                const TcmCustomClassDefinitions* aCustomClassDefinitions, bool aLZH,
                                const std::string& aIdentifier, TcTransaction* aTransaction,
                                int32_t aStoreLocationIndex, std::string* aStoreFailure) {
    const auto told = [aStoreFailure](const std::string& aFailure) {
        if (aStoreFailure != nullptr) *aStoreFailure = aFailure;
    };
    if (aUseDatabase && !aTransaction) RaiseDeveloperError("No transaction to read the stored cache.");
    const bool withDigest = aUseDatabase && HasDigestColumn(*aTransaction);
    if (aUseFiles) {
        // Without a database `wanted` is empty and the loop only notes the newest file. With one,
        // this small query can save downloading the blob.
        const TStoredRow wanted =
            aUseDatabase ? NewestRow(*aTransaction, aIdentifier, withDigest) : TStoredRow{};
        TDateTime newestTime = 0;
        int32_t newest = -1;
        for (size_t i = 0; i < aLocations.size(); ++i) {
            const TDateTime time = CacheFileTime(aLocations[i]);
            if (time <= 0) continue;
            if (time > newestTime) newestTime = time, newest = static_cast<int32_t>(i);
            // For Version 45000.5 a file time of 45000.50005 is 4.32 seconds off and matches;
            // 45000.5002 is 17.28 seconds off and is passed over.
            if (!wanted.Found || std::fabs(wanted.Version - time) >= cSameVersion) continue;
            // the time names the row; the digest proves the content
            if (wanted.Digest.empty()) continue;
            TMemoryStream content;
            try {
                content = ReadWholeFile(aLocations[i]);
            } catch (const std::exception&) {
                // A file that vanished or cannot be read does not end the search; the next
                // location and finally the database remain.
                continue;
            }
            // `bytes` only views the memory of `content`, which TakeMemDBStream takes away; it
            // must not be used after that call.
            const std::string_view bytes(reinterpret_cast<const char*>(content.Data()),
                                         static_cast<size_t>(content.Size()));
            if (MemDBDigest(bytes) != wanted.Digest) continue;
            // the copy is written before the database takes the bytes
            TTargetCopy copy(aLocations,
                             static_cast<int32_t>(i) != aStoreLocationIndex ? aStoreLocationIndex : -1,
                             bytes.data(), bytes.size());
            std::unique_ptr<TcmDatabase> db;
            try {
                db = TakeMemDBStream(content, aCustomClassDefinitions, aLocations[i]);
            } catch (const ECacheDBDamaged&) {
                // `copy` leaves scope here and its destructor removes the temporary file, so
                // content that does not load never reaches the target.
                continue;
            }
            told(copy.PutInPlace(wanted.Version));
            return db;
        }
        if (!aUseDatabase && newest >= 0) {
            // no database to compare with: the newest file is all there is
            TMemoryStream content = ReadWholeFile(aLocations[static_cast<size_t>(newest)]);
            TTargetCopy copy(aLocations, newest != aStoreLocationIndex ? aStoreLocationIndex : -1,
                             content.Data(), static_cast<size_t>(content.Size()));
            std::unique_ptr<TcmDatabase> db =
                TakeMemDBStream(content, aCustomClassDefinitions, aLocations[static_cast<size_t>(newest)]);
            told(copy.PutInPlace(newestTime));
            return db;
        }
    }
    if (!aUseDatabase)
        RaiseInternalError("_lDBIB.RetrieveMemDBFromDatabaseOrFile",
                           "No database access allowed but no MemDB in file found.");
    // Digest is selected last, so Version and Data keep positions 0 and 1 whether or not the
    // column exists.
    std::unique_ptr<TcQuery> query =
        aTransaction->CreateQry(std::string("SELECT Version, Data") + (withDigest ? ", Digest" : "") +
                                " FROM Orv$MemDB WHERE Upper(Identifier)=:Identifier ORDER BY Version DESC");
    query->ParamByName("Identifier").SetAsString(UpperCase(aIdentifier));
    query->Open();
    if (query->Eof()) return nullptr;
    const TDateTime version = query->Fields(0).AsDateTime();
    TMemoryStream blob;
    query->Fields(1).SaveToStream(blob);
    const std::string digest =
        withDigest && !query->Fields(2).IsNull() ? TrimRight(query->Fields(2).AsString()) : "";
    query->Close();
    std::string stream;
    std::unique_ptr<TcmDatabase> db =
        LoadStoredMemDB(blob.ToString(), aLZH, digest, aCustomClassDefinitions, stream);
    // LoadMemDBStream gave the database its own copy, so `stream` is still whole and the file can
    // be written after the load, unlike in the file branches above.
    if (aUseFiles) told(TTargetCopy(aLocations, aStoreLocationIndex, stream).PutInPlace(version));
    return db;
}

void FetchCachedQueriesAndStoreCacheDB(TcTransaction& aTransaction, const std::string& aIdentifier,
                                       TcmDatabase& aCacheDB, bool aLZH, bool aDeleteExisting) {
    if (TcmTable* queries = aCacheDB.TableByIdentifier("ORV$CACHEDQUERY")) {
        std::vector<TcmCachedQuery*> list;
        for (int32_t i = 0; i < queries->Count(); ++i)
            if (auto* query = RecordAs<TcmCachedQuery>(queries->Records(i)))
                if (query->Type() != 'F' && query->Type() != 'L') list.push_back(query);
        // The list was completed first, so the walk over the table's records is over before Fetch
        // runs. Fetching precedes the store so that the saved stream includes its results.
        for (TcmCachedQuery* query : list)
            query->Fetch(&aTransaction);
    }
    StoreMemDBInDatabase(aTransaction, aIdentifier, aCacheDB, aLZH, aDeleteExisting);
}

void PruneStoredMemDB(TcTransaction& aTransaction, const std::string& aIdentifier) {
    std::unique_ptr<TcQuery> query = aTransaction.CreateQry(
        "SELECT ID FROM Orv$MemDB WHERE Upper(Identifier) = :Identifier ORDER BY ID DESC ");
    query->ParamByName("Identifier").SetAsString(UpperCase(aIdentifier));
    query->Open();
    std::vector<int32_t> old;
    // Rows come highest ID first and n counts from 0: of the IDs 9, 7, 5, 4 and 2, the last two
    // are noted for deletion. Three rows or fewer leave nothing to delete.
    for (int32_t n = 0; !query->Eof(); query->Next(), ++n)
        if (n >= 3) old.push_back(query->Fields(0).AsInteger());
    query->Close();
    for (int32_t id : old)
        aTransaction.ExecSQL(Format("DELETE FROM Orv$MemDB WHERE ID = %d", {id}));
}

} // namespace vor
