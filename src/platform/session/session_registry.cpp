// The database registry and the user settings of `TcBaseSession`. Names of
// sections, keys and settings are compared upper-cased and always passed to
// the database as parameters.
#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "platform/session/base_session.hpp"

namespace vor {

// An empty or non-numeric value gives meta version 0.
void TcBaseSession::InitializeMetaVersion() {
    fMetaVersion = StrToIntDef(Trim(GetRegistryValue("VORLANE", "MetaVersion")), 0);
}

// Whatever does not read "Live", an empty value included, counts as not live.
bool TcBaseSession::IsLiveDatabase() {
    return SameText(GetRegistryValue("Common", "DatabaseType"), "Live");
}

// aFound tells a key stored with an empty value from a key that does not exist; both return an
// empty string. Only the first row is read.
std::string TcBaseSession::ReadRegistryFromDatabase(const std::string& aSection, const std::string& aKeyName,
                                                    bool aUseLocation, bool& aFound) {
    std::string sql = "SELECT Value2 FROM    Orv$RegistryKey RK    JOIN Orv$RegistrySection RS ON "
                      "(RK.Orv$RegistrySection = RS.ID) WHERE    Upper(RS.Name) = :Section AND    "
                      "Upper(RK.Name) = :KeyName";
    // Value1 "-" stands for every location. The parameter exists only when this condition is
    // added, so it is bound under the same test below.
    if (aUseLocation) sql += " AND (RK.Value1=:Value1 OR RK.Value1='-') ";
    std::unique_ptr<TcQuery> query = CT().CreateQry(sql);
    query->ParamByName("Section").SetAsString(UpperCase(aSection));
    query->ParamByName("KeyName").SetAsString(UpperCase(aKeyName));
    if (aUseLocation) query->ParamByName("Value1").SetAsString(Device().Location);
    query->Open();
    aFound = !query->Eof();
    return aFound ? query->Fields(0).AsString() : std::string();
}

// Picks one source for the value. Without a cache database, or for a section flagged live, it is
// the database; for any other cached section it is the cache alone, even when the key is missing
// there. The first key that fits wins, and without aUseLocation that is the first key of the name,
// whatever its location.
std::string TcBaseSession::GetRegistryValue(const std::string& aSection, const std::string& aKeyName,
                                            bool aUseLocation, bool aRaiseOnNonExistence) {
    std::string result;
    bool found = false;
    bool askDatabase = true;
    if (UseCacheDB && fCacheDB) {
        int32_t sectionID = 0;
        bool isLive = false;
        if (!fCacheDB->FindRegistrySection(aSection, sectionID, isLive)) {
            askDatabase = false; // a section the cache does not hold is not asked for
        } else if (!isLive) {
            askDatabase = false;
            for (const ISessionCacheDB::TRegistryKey& key : fCacheDB->RegistryKeys(sectionID, aKeyName)) {
                if (!aUseLocation || SameText(key.Value1, Device().Location) || key.Value1 == "-") {
                    result = key.Value2;
                    found = true;
                    break;
                }
            }
        }
    }
    if (askDatabase) result = ReadRegistryFromDatabase(aSection, aKeyName, aUseLocation, found);
    // Tests found and not the text, so a key stored empty does not raise. Without
    // aRaiseOnNonExistence a missing key looks just like an empty one to the caller.
    if (!found && aRaiseOnNonExistence) {
        RaiseInternalError("TcBaseSession.GetRegistryValue",
                           Format("Registry value [%s] %s not found.", {aSection, aKeyName}));
    }
    return result;
}

// Updates the key and inserts it only if no row was hit. Without aUseLocation the update changes
// every row of that name in the section, whatever its location.
void TcBaseSession::SetRegistryValue(const std::string& aSection, const std::string& aKeyName,
                                     const std::string& aValue, bool aUseLocation, bool aSuppressSync) {
    bool writeSync = false;
    if (aSuppressSync) {
        // The Orv$Sync column is looked up in the system tables first, because naming it in a
        // database that lacks it would make the statements fail. System tables hold unquoted names
        // in upper case.
        writeSync = CT().GetDBInt("SELECT Count(*) FROM RDB$Relation_Fields WHERE RDB$Relation_Name = "
                                  "'ORV$REGISTRYKEY' AND       RDB$Field_Name = 'ORV$SYNC' ") > 0;
    }
    std::string update = "UPDATE Orv$RegistryKey SET Value2 = :Value2";
    if (writeSync) update += ", Orv$Sync = 'S'";
    update += " WHERE Upper(Name) = :KeyName AND Orv$RegistrySection IN (SELECT ID FROM Orv$RegistrySection "
              "WHERE Upper(Name) = :Section)";
    // The "-" row matches too, so a value shared by all locations is overwritten and no separate
    // row is added for this device's location.
    if (aUseLocation) update += " AND (Value1 = :Value1 OR Value1 = '-')";
    std::unique_ptr<TcQuery> query = CT().CreateQry(update);
    query->ParamByName("Value2").SetAsString(aValue);
    query->ParamByName("KeyName").SetAsString(UpperCase(aKeyName));
    query->ParamByName("Section").SetAsString(UpperCase(aSection));
    if (aUseLocation) query->ParamByName("Value1").SetAsString(Device().Location);
    query->Execute();
    if (query->RowsAffected() == 0) {
        std::unique_ptr<TcQuery> section =
            CT().CreateQry("SELECT ID FROM Orv$RegistrySection WHERE Upper(Name) = :Section");
        section->ParamByName("Section").SetAsString(UpperCase(aSection));
        section->Open();
        // Sections are not created on the fly: an unknown one raises before anything is inserted
        // or committed.
        if (section->Eof()) RaiseDeveloperErrorFmt("Registry section %s does not exist.", {aSection});
        const int64_t sectionID = section->Fields(0).AsInt64();
        std::string insert = writeSync
                                 ? "INSERT INTO Orv$RegistryKey (Orv$RegistrySection, Name, Value1, Value2, "
                                   "Orv$Sync) VALUES (:Section, :Name, :Value1, :Value2, 'S')"
                                 : "INSERT INTO Orv$RegistryKey (Orv$RegistrySection, Name, Value1, Value2) "
                                   "VALUES (:Section, :Name, :Value1, :Value2)";
        std::unique_ptr<TcQuery> add = CT().CreateQry(insert);
        add->ParamByName("Section").SetAsInt64(sectionID);
        add->ParamByName("Name").SetAsString(UpperCase(aKeyName));
        // A key written without a location is stored as valid for every location, which is how the
        // reading side takes "-".
        add->ParamByName("Value1").SetAsString(aUseLocation ? Device().Location : std::string("-"));
        add->ParamByName("Value2").SetAsString(aValue);
        add->Execute();
    }
    Commit();
}

// Reads the logged-in user's row from the database each time. The default stands in only for a
// missing row; a setting stored as empty comes back empty.
std::string TcBaseSession::GetUserSetting(const std::string& aName, const std::string& aDefaultValue) {
    std::unique_ptr<TcQuery> query = CT().CreateQry(
        "SELECT Value_ FROM    Orv$UserSetting WHERE    Orv$User = :OrvUser AND    Upper(Name) = :Name ");
    query->ParamByName("OrvUser").SetAsInteger(User().ID);
    query->ParamByName("Name").SetAsString(UpperCase(aName));
    query->Open();
    return query->Eof() ? aDefaultValue : query->Fields(0).AsString();
}

// Writes through the session's own transaction, which the other overload then commits.
void TcBaseSession::SetUserSetting(const std::string& aName, const std::string& aValue) {
    SetUserSetting(aName, aValue, CT());
}

// Updates the user's row and inserts one when none was hit. The name is stored upper-cased, while
// the update also finds rows stored in mixed case.
void TcBaseSession::SetUserSetting(const std::string& aName, const std::string& aValue,
                                   TcVorTransaction& aCT) {
    std::unique_ptr<TcQuery> query = aCT.CreateQry(
        "UPDATE Orv$UserSetting SET Value_ = :Value WHERE Orv$User = :OrvUser AND Upper(Name) = :Name");
    query->ParamByName("Value").SetAsString(aValue);
    query->ParamByName("OrvUser").SetAsInteger(User().ID);
    query->ParamByName("Name").SetAsString(UpperCase(aName));
    query->Execute();
    if (query->RowsAffected() == 0) {
        std::unique_ptr<TcQuery> add = aCT.CreateQry(
            "INSERT INTO Orv$UserSetting (Orv$User, Name, Value_) VALUES (:OrvUser, :Name, :Value)");
        add->ParamByName("OrvUser").SetAsInteger(User().ID);
        add->ParamByName("Name").SetAsString(UpperCase(aName));
        add->ParamByName("Value").SetAsString(aValue);
        add->Execute();
    }
    // Commits the transaction passed in, so other work the caller has pending in aCT is committed
    // along with it.
    aCT.Commit(true);
}

} // namespace vor
