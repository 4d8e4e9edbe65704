/*
 * Serves a session's look-ups from in-memory tables and obtains the cache that holds them. A
 * look-up finds its table by name, then an index or an ID, then the record; a missing table, index
 * or record ends as false or an empty list, not as an error. The loader wraps a stored cache in
 * TcSessionCacheDB once its stamp agrees, and otherwise goes through BuiltAgain and
 * BuildSessionCacheDB. InitSession links the object to its session; until then the calls the cache
 * makes back to the session do nothing or answer false.
 */
#include "platform/cachedb/session_cache_db.hpp"

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "platform/cachedb/cache_compiled_code.hpp"
#include "platform/cachedb/cache_db_mapping.hpp"
#include "platform/cachedb/cache_storage.hpp"
#include "platform/cachedb/cached_views.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor {

namespace {

// Returns -1 both for an unknown column and for a null field, so Linked and FindDevice test for a
// negative ID before they search with it. Other text must begin with a number, since std::stol
// throws when it finds none.
int32_t IntOf(const TcmRecord& aRecord, int aColumn) {
    return aColumn < 0 || aRecord.IsNull(aColumn)
               ? -1
               : static_cast<int32_t>(std::stol(aRecord.GetAsString(aColumn)));
}

//! Every record of aTable whose index aIndex starts with aValue, in index order.
template <class Visit>
void ForEachMatch(TcmTable* aTable, const char* aIndex, const std::string& aValue, Visit aVisit) {
    // A missing table or index means no visits, so callers can pass the result of
    // TableByIdentifier unchecked.
    if (!aTable) return;
    const int32_t index = aTable->IndexByIdentifier(aIndex);
    if (index < 0) return;
    std::unique_ptr<TcmSearchResult> cursor;
    // FindFirst sets up the cursor that FindNext then moves on, and the cursor stays open while
    // aVisit runs.
    for (TcmRecord* record = aTable->FindFirst(index, cursor, aValue); record;
         record = aTable->FindNext(cursor.get()))
        aVisit(*record);
    aTable->FindClose(cursor);
}

// Index names are built from the table name: "UC1" and "ORV$USERROLE" give "UC1_ORV$USERROLE". A
// table read through Linked or AutoOpenViews needs an index named this way, or it yields nothing.
std::string IndexName(const char* aPrefix, const char* aTable) {
    return std::string(aPrefix) + "_" + aTable;
}

} // namespace

// Takes over the cache database, which must not be null: the methods use fCacheDB without testing
// it.
TcSessionCacheDB::TcSessionCacheDB(std::unique_ptr<TcCacheDB> aCacheDB) : fCacheDB(std::move(aCacheDB)) {}

TcSessionCacheDB::~TcSessionCacheDB() = default;

void TcSessionCacheDB::CreateMapping(int32_t aMetaVersion) {
    CreateCacheDBMapping(aMetaVersion, *fCacheDB);
}

// Keeps only a pointer, so aSession must stay alive as long as this object calls it. fSession is
// set first, so that a call back from the cache database already finds the session.
void TcSessionCacheDB::InitSession(TcBaseSession& aSession, TcTransaction& aTransaction) {
    fSession = &aSession;
    fCacheDB->InitSession(this, &aTransaction);
}

bool TcSessionCacheDB::CacheDBChanged() const {
    return fSession && fSession->CacheDBChanged;
}

// Before InitSession there is no session to hold the flag, and the value is dropped.
void TcSessionCacheDB::SetCacheDBChanged(bool aValue) {
    if (fSession) fSession->CacheDBChanged = aValue;
}

void TcSessionCacheDB::HandleLookupDefinitionChange(const std::string& aIdentifier) {
    if (fSession) fSession->HandleLookupDefinitionChange(aIdentifier);
}

// On false both output arguments keep the values the caller gave them. Only the exact text "Y"
// counts as live.
bool TcSessionCacheDB::FindRegistrySection(const std::string& aName, int32_t& aSectionID, bool& aIsLive) {
    TcmTable* sections = fCacheDB->TableByIdentifier("ORV$REGISTRYSECTION");
    const int32_t index = sections ? sections->IndexByIdentifier("UC1_ORV$REGISTRYSECTION") : -1;
    TcmRecord* section = index < 0 ? nullptr : sections->Find(index, aName);
    if (!section) return false;
    aSectionID = IntOf(*section, sections->ColumnByIdentifier("ID"));
    aIsLive = TextOf(section, "ISLIVE") == "Y";
    return true;
}

std::vector<ISessionCacheDB::TRegistryKey> TcSessionCacheDB::RegistryKeys(int32_t aSectionID,
                                                                          const std::string& aKeyName) {
    std::vector<TRegistryKey> keys;
    TcmTable* table = fCacheDB->TableByIdentifier("ORV$REGISTRYKEY");
    if (!table) return keys;
    const int32_t index = table->IndexByIdentifier("IX1_ORV$REGISTRYKEY");
    if (index < 0) return keys;
    // The search value has two parts, section ID and key name, in the column order of the index.
    // Several rows may match, and each adds its own pair of values.
    std::unique_ptr<TcmSearchResult> cursor;
    for (TcmRecord* key =
             table->FindFirst(index, cursor, std::vector<std::string>{std::to_string(aSectionID), aKeyName});
         key; key = table->FindNext(cursor.get()))
        keys.push_back({TextOf(key, "VALUE1"), TextOf(key, "VALUE2")});
    table->FindClose(cursor);
    return keys;
}

bool TcSessionCacheDB::FindUser(int32_t aUserID, std::string& aName) {
    TcmTable* users = fCacheDB->TableByIdentifier("ORV$USER");
    TcmRecord* user = users ? users->Find(aUserID) : nullptr;
    if (!user) return false;
    aName = TextOf(user, "NAME");
    return true;
}

// Follows link rows to their targets. UserRoles(7) searches UC1_ORV$USERROLE for "7", takes the
// role ID from the ORV$ROLE column of each link and finds that ID in the table ORV$ROLE. A link
// with a null target, or one whose target row is not in the cache, is left out.
std::vector<std::pair<std::string, int32_t>>
TcSessionCacheDB::Linked(const char* aLinkTable, const char* aOwnerColumn, int32_t aOwnerID,
                         const char* aTargetColumn, const char* aTargetTable) {
    std::vector<std::pair<std::string, int32_t>> result;
    TcmTable* links = fCacheDB->TableByIdentifier(aLinkTable);
    TcmTable* targets = fCacheDB->TableByIdentifier(aTargetTable);
    if (!links || !targets) return result;
    const int targetColumn = links->ColumnByIdentifier(aTargetColumn);
    // the unique index (owner, target) lists an owner's links
    (void)aOwnerColumn;
    ForEachMatch(links, IndexName("UC1", aLinkTable).c_str(), std::to_string(aOwnerID),
                 [&](TcmRecord& aLink) {
                     const int32_t id = IntOf(aLink, targetColumn);
                     if (TcmRecord* target = id < 0 ? nullptr : targets->Find(id))
                         result.emplace_back(TextOf(target, "IDENTIFIER"), id);
                 });
    return result;
}

std::vector<std::pair<std::string, int32_t>> TcSessionCacheDB::UserRoles(int32_t aUserID) {
    // ORV$ROLE is passed twice because the link column bears the name of the table it points at;
    // the other callers of Linked do the same.
    return Linked("ORV$USERROLE", "ORV$USER", aUserID, "ORV$ROLE", "ORV$ROLE");
}

std::vector<std::pair<std::string, int32_t>> TcSessionCacheDB::UserPermissions(int32_t aUserID) {
    return Linked("ORV$USERPERMISSION", "ORV$USER", aUserID, "ORV$PERMISSION", "ORV$PERMISSION");
}

std::vector<std::pair<std::string, int32_t>> TcSessionCacheDB::DevicePermissions(int32_t aDeviceID) {
    return Linked("ORV$DEVICEPERMISSION", "ORV$DEVICE", aDeviceID, "ORV$PERMISSION", "ORV$PERMISSION");
}

std::vector<std::pair<std::string, int32_t>> TcSessionCacheDB::RolePermissions(int32_t aRoleID) {
    return Linked("ORV$ROLEPERMISSION", "ORV$ROLE", aRoleID, "ORV$PERMISSION", "ORV$PERMISSION");
}

// Returns the view IDs as they stand in the rows, without looking the views up; a null view comes
// out as -1.
std::vector<int32_t> TcSessionCacheDB::AutoOpenViews(const char* aTable, const char* aOwnerColumn,
                                                     int32_t aOwnerID) {
    (void)aOwnerColumn;
    std::vector<int32_t> views;
    TcmTable* table = fCacheDB->TableByIdentifier(aTable);
    if (!table) return views;
    const int view = table->ColumnByIdentifier("ORV$VIEW");
    // the plain index (owner, sequence number) gives the order
    ForEachMatch(table, IndexName("IX1", aTable).c_str(), std::to_string(aOwnerID),
                 [&](TcmRecord& aRow) { views.push_back(IntOf(aRow, view)); });
    return views;
}

std::vector<int32_t> TcSessionCacheDB::UserAutoOpenViews(int32_t aUserID) {
    return AutoOpenViews("ORV$USERAUTOOPENVIEW", "ORV$USER", aUserID);
}

std::vector<int32_t> TcSessionCacheDB::RoleAutoOpenViews(int32_t aRoleID) {
    return AutoOpenViews("ORV$ROLEAUTOOPENVIEW", "ORV$ROLE", aRoleID);
}

// Finds the device by its identifier, then its cluster by ID to get the location. Cluster is -1
// when the device has none; on false aDevice is unchanged.
bool TcSessionCacheDB::FindDevice(const std::string& aIdentifier, TDevice& aDevice) {
    TcmTable* devices = fCacheDB->TableByIdentifier("ORV$DEVICE");
    const int32_t index = devices ? devices->IndexByIdentifier("UC1_ORV$DEVICE") : -1;
    TcmRecord* device = index < 0 ? nullptr : devices->Find(index, aIdentifier);
    if (!device) return false;
    aDevice.ID = IntOf(*device, devices->ColumnByIdentifier("ID"));
    aDevice.Cluster = IntOf(*device, devices->ColumnByIdentifier("ORV$CLUSTER"));
    aDevice.UseHighContrast = TextOf(device, "USEHIGHCONTRAST") == "Y";
    // Cleared first because aDevice belongs to the caller: without a cluster row, a location from
    // an earlier call would otherwise remain.
    aDevice.Location.clear();
    if (TcmTable* clusters = fCacheDB->TableByIdentifier("ORV$CLUSTER"))
        if (TcmRecord* cluster = aDevice.Cluster < 0 ? nullptr : clusters->Find(aDevice.Cluster))
            aDevice.Location = TextOf(cluster, "ORV$LOCATION");
    return true;
}

// ------------------------------------------------------------------ build

void TcSessionBuildContext::CreateAppCache_AfterStructureCreation(TcTransaction& aTA, TcCacheDB& aCacheDB) {
    // The session's hook takes a TcVorTransaction, so the build's transaction is given to a
    // wrapper, and Init has to come before the hook is called.
    TcVorTransaction wrapper(fSession, false);
    wrapper.Init(aTA);
    fSession.CreateAppCache_AfterStructureCreation(wrapper, aCacheDB);
}

void TcSessionBuildContext::CreateAppCache_ExecuteChecks(TcTransaction& aTA,
                                                         std::vector<std::string>& aMessages, bool& aFatal) {
    TcVorTransaction wrapper(fSession, false);
    wrapper.Init(aTA);
    // The session reports into a string list of its own. Its lines are then added behind those
    // already in aMessages, while aFatal goes straight through to the session.
    TStringList report;
    fSession.CreateAppCache_ExecuteChecks(wrapper, report, aFatal);
    for (int i = 0; i < report.Count(); ++i)
        aMessages.push_back(report[i]);
}

// The algorithm works on references to the transaction and the context, so both are declared
// before the algorithm list and outlive it. The finished cache arrives in the context through
// SetCacheDB; if none was set, the result is null.
std::unique_ptr<TcCacheDB> BuildSessionCacheDB(TcBaseSession& aSession) {
    TcSessionBuildContext context(aSession);
    std::unique_ptr<TcTransaction> transaction = aSession.DB().CreateTransaction();
    TcAlgorithms algorithms(aSession.Language());
    algorithms.AddAlgorithm(std::make_unique<TcCreateCacheDB>(*transaction, context));
    algorithms.Run();
    return context.TakeCacheDB();
}

namespace {

//! Nothing of a refused stored copy is used: the cache is built again.
std::unique_ptr<ISessionCacheDB> BuiltAgain(TcBaseSession& aSession, const std::string& aReason) {
    aSession.ShowMessage(aReason + " The cache is built again from the database.");
    std::unique_ptr<TcCacheDB> rebuilt = BuildSessionCacheDB(aSession);
    // A build that leaves no cache gives null here, which RetrieveCacheDB passes on to its caller.
    return rebuilt ? std::make_unique<TcSessionCacheDB>(std::move(rebuilt)) : nullptr;
}

} // namespace

// Tries the stored copy and ends in one of four ways: the wrapped cache, a rebuilt one, null when
// nothing was loaded, or an error when the loaded database is of another class.
std::unique_ptr<ISessionCacheDB> TcCacheDBLoader::RetrieveCacheDB(TcBaseSession& aSession,
                                                                  TcTransaction& aTransaction,
                                                                  const TcCacheDBLoadRequest& aRequest) {
    TcmCustomClassDefinitions definitions = TcCacheDB::ClassDefinitions();
    std::unique_ptr<TcmDatabase> loaded;
    try {
        loaded = RetrieveMemDBFromDatabaseOrFile(
            aRequest.CacheInFile, aRequest.CacheInDatabase, aRequest.Candidates, &definitions, aRequest.LZH,
            aRequest.BlobName, &aTransaction, aRequest.Candidates.empty() ? -1 : 0);
    } catch (const ECacheDBDamaged& error) {
        return BuiltAgain(aSession, error.Message());
    }
    // Null is returned without a build, so the caller decides what to do when no stored cache was
    // loaded.
    if (!loaded) return nullptr;
    auto* cacheDB = dynamic_cast<TcCacheDB*>(loaded.get());
    if (!cacheDB)
        RaiseInternalError("TcCacheDBLoader.RetrieveCacheDB", "The stored cache is not a cache database.");
    // compiled code runs only with the database and program it was built for
    if (const std::string mismatch = CacheStampMismatch(*cacheDB, aSession.MetaVersion());
        !mismatch.empty()) {
        // Frees the refused copy before the build, so the two are not in memory together. cacheDB
        // points into it and must not be used after this.
        loaded.reset();
        return BuiltAgain(aSession, mismatch);
    }
    // loaded and cacheDB point at the same object. Ownership has to leave loaded before the new
    // unique_ptr takes it, or the object would be deleted twice.
    loaded.release();
    return std::make_unique<TcSessionCacheDB>(std::unique_ptr<TcCacheDB>(cacheDB));
}

void RegisterCacheDB() {
    // Static because the registry is given a bare pointer: the loader has to outlive this call,
    // and a second call registers the same object.
    static TcCacheDBLoader loader;
    SessionClasses().RegisterCacheDBLoader(&loader);
}

} // namespace vor
