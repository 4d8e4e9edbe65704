// The platform classes as scripts see them: cache records and tables, the
// cache database, table and column metadata, the device, the user, the
// style guide, the transaction wrapper, the configuration, the session, the
// metadataset with its old field values, and the progress display. Each
// member calls the like-named member of the system class; what a script gets
// from a property is borrowed (the program owns it), what it gets from a
// Create… routine is its own.
#include <map>
#include <mutex>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "core/text_routines.hpp"
#include "core/variables.hpp"
#include "db/database.hpp"
#include "db/dataset/data_set.hpp"
#include "db/dataset/fields.hpp"
#include "db/dataset/params.hpp"
#include "memdb/memory_database.hpp"
#include "memdb/memory_table.hpp"
#include "platform/cachedb/cache_db.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/cachedb/table_info.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/scripts/script_bindings.hpp"
#include "platform/session/base_session.hpp"
#include "platform/views/view_handler.hpp"

namespace vor {

// These stand outside the unnamed namespace below on purpose: declared inside it, they would name
// different functions, local to this unit, and the calls in DeclarePlatformClasses would find no
// definition.
void DeclareVorlaneTypes(pascal::Registry& r);
void DeclareViewClasses(pascal::Registry& r, bool aYNAsBoolean);
void DeclareRuleClasses(pascal::Registry& r);
void DeclareMetadatasetStates(pascal::HostClass& aClass);
void DeclareHandlerClasses(pascal::Registry& r);

using pascal::HostCall;
using namespace script_binding;

namespace {

using TColumnInfos = std::vector<std::unique_ptr<TcColumnInfo>>;
using TTableInfos = std::vector<std::unique_ptr<TcTableInfo>>;

// ---- cache records, tables and the cache database ---------------------------

//! The number of a record's column by identifier; `EUser` "Column %s not found." when none.
int ColumnOf(const TcmRecord& aRecord, const std::string& aColumnName) {
    // A negative number means the identifier is unknown. Raising here means that the record
    // readers below are called with a column number that is not negative.
    int nr = aRecord.ColumnNrByIdentifier(aColumnName);
    if (nr < 0) RaiseUserErrorFmt("Column %s not found.", {aColumnName});
    return nr;
}

// Adds the typed readers to a script class whose objects are TcmRecord pointers. Each reader turns
// the column name in argument 0 into a number through ColumnOf, so an unknown name gives the same
// user error from all of them. The functions are registered on the parent class alone;
// TcmCachedQuery gets them by inheritance.
void DeclareRecordFunctions(pascal::HostClass& aClass) {
    aClass.AddMethod("FUNCTION AsString(aColumnName: String): String;", [](HostCall& c) {
        const auto& record = Self<TcmRecord>(c);
        int nr = ColumnOf(record, c.Str(0));
        // Only the text reader refuses a logical column; the check comes before the value is read,
        // so it also raises when the field is null. IsNull and the numeric readers accept such a
        // column.
        if (record.Table()->Columns(nr)->Datatype == mdtLogical)
            RaiseDeveloperErrorFmt("Error: Should not reference boolean field %s as string.", {c.Str(0)});
        c.ReturnStr(record.GetAsString(nr));
    });
    aClass.AddMethod("FUNCTION AsNumeric(aColumnName: String): Integer;", [](HostCall& c) {
        const auto& record = Self<TcmRecord>(c);
        c.Return(record.GetAsNumeric(ColumnOf(record, c.Str(0))));
    });
    aClass.AddMethod("FUNCTION AsDecimal(aColumnName: String): Extended;", [](HostCall& c) {
        const auto& record = Self<TcmRecord>(c);
        c.ReturnFloat(record.GetAsDecimal(ColumnOf(record, c.Str(0))));
    });
    aClass.AddMethod("FUNCTION AsDateTime(aColumnName: String): TDateTime;", [](HostCall& c) {
        const auto& record = Self<TcmRecord>(c);
        c.ReturnFloat(record.GetAsDateTime(ColumnOf(record, c.Str(0))));
    });
    aClass.AddMethod("FUNCTION IsNull(aColumnName: String): Boolean;", [](HostCall& c) {
        const auto& record = Self<TcmRecord>(c);
        c.ReturnBool(record.IsNull(ColumnOf(record, c.Str(0))));
    });
}

//! A record as the class it is: a cached query keeps its own members.
void ReturnRecord(HostCall& c, TcmRecord* aRecord) {
    // Both branches pass the address as TcmRecord*, because the members of both script classes
    // read it back with Self<TcmRecord>. Passing the TcmCachedQuery* as it is would break that if
    // the two addresses ever differed, as they can with several base classes.
    if (auto* query = RecordAs<TcmCachedQuery>(aRecord))
        c.ReturnObj(static_cast<TcmRecord*>(query), "TcmCachedQuery");
    else
        c.ReturnObj(aRecord, "TcmRecord");
}

//! The fetch transaction of a cache database's cached queries: its own, else the session's.
TcTransaction* FetchTransactionOf(const TcCacheDB* aCacheDB) {
    // The cache's own transaction wins. Otherwise the running script is asked for its transaction
    // wrapper, which only a platform script has. The dynamic_cast gives null for another kind of
    // script and also when no script is running, so the result is null rather than a failure in
    // both cases.
    if (aCacheDB && aCacheDB->FetchTransaction()) return aCacheDB->FetchTransaction();
    if (auto* script = dynamic_cast<TVorlaneScriptCompiler*>(TcScript::Running()))
        if (TcVorTransaction* ct = script->GetCT()) return &ct->TA();
    return nullptr;
}

// Each lambda gets its object back from the call with Self and its arguments by position. Records
// leave through ReturnRecord instead of a plain ReturnObj, so that a table holding cached queries
// shows them to the script with their extra members.
void DeclareCacheClasses(pascal::Registry& r) {
    auto& record = r.AddClass("TcmRecord", "TObject");
    DeclareRecordFunctions(record);

    auto& table = r.AddClass("TcmTable", "TObject");
    table.AddMethod("FUNCTION Find (aFieldValue: String): TcmRecord;",
                    [](HostCall& c) { ReturnRecord(c, Self<TcmTable>(c).Find(c.Str(0))); });
    table.AddProperty("Count: Integer", false,
                      [](HostCall& c) { c.Return(Self<TcmTable>(c).GetNrRecords()); });
    table.AddProperty(
        "Records[aIndex: Integer]: TcmRecord", false,
        [](HostCall& c) {
            auto& t = Self<TcmTable>(c);
            // The script's index is checked against the current record count before it is narrowed
            // to 32 bits for Records. The count is read on each access, so an index that was good
            // earlier can be refused after the table has shrunk.
            size_t index = CheckedIndex(c.Int(0), static_cast<size_t>(t.GetNrRecords()));
            ReturnRecord(c, t.Records(static_cast<int32_t>(index)));
        },
        {}, true);

    auto& cache = r.AddClass("TcCacheDB", "TObject");
    cache.AddMethod(
        "FUNCTION GetValue(CONST aTableIdentifier, aKeyValue, aColumnName: String): String;",
        [](HostCall& c) { c.ReturnStr(Self<TcCacheDB>(c).GetValue(c.Str(0), c.Str(1), c.Str(2))); });
    cache.AddMethod(
        "FUNCTION GetCachedQueryForColumn(CONST aTableIdentifier, aColumnIdentifier: String): "
        "TcmCachedQuery;",
        [](HostCall& c) { ReturnRecord(c, Self<TcCacheDB>(c).GetCachedQueryForColumn(c.Str(0), c.Str(1))); });
    cache.AddMethod("PROCEDURE TableChanged(aIdentifier: String);",
                    [](HostCall& c) { Self<TcCacheDB>(c).TableChanged(c.Str(0)); });
    cache.AddMethod("FUNCTION TableByIdentifier(CONST aTableIdentifier: String): TcmTable;", [](HostCall& c) {
        c.ReturnObj(Self<TcCacheDB>(c).TableByIdentifier(c.Str(0)), "TcmTable");
    });

    // Declared after its parent so that it has the record functions too.
    auto& query = r.AddClass("TcmCachedQuery", "TcmRecord");
    query.AddMethod("FUNCTION GetValue(CONST aKeyValue: String; aColumnIdentifier: String): String;",
                    [](HostCall& c) {
                        // The object was handed out as a TcmRecord address, so it is first read as
                        // one and then cast down. The cast is unchecked and relies on ReturnRecord
                        // giving this class name only to records that RecordAs recognised as
                        // cached queries.
                        auto& q = static_cast<TcmCachedQuery&>(Self<TcmRecord>(c));
                        // Null when the table belongs to another kind of database;
                        // FetchTransactionOf accepts that and goes on to the running script's
                        // transaction.
                        auto* owner = dynamic_cast<TcCacheDB*>(q.Table()->DataBase());
                        // The order differs from the script declaration: the transaction goes
                        // between the key value and the column identifier, and the script does not
                        // supply it.
                        c.ReturnStr(q.GetValue(c.Str(0), FetchTransactionOf(owner), c.Str(1)));
                    });
    query.AddProperty("Identifier: String", false, [](HostCall& c) {
        c.ReturnStr(static_cast<TcmCachedQuery&>(Self<TcmRecord>(c)).Identifier());
    });

    r.AddClass("TcCachedQueryLookup", "TObject")
        .AddProperty("CachedQuery: TcmCachedQuery", false,
                     [](HostCall& c) { ReturnRecord(c, Self<TcCachedQueryLookup>(c).CachedQuery()); });
}

// ---- table and column metadata ----------------------------------------------

template <class T, class F> void ReadOnlyString(pascal::HostClass& aClass, const char* aDecl, F aGet) {
    // Registers a property without a setter whose value comes from aGet. T cannot be deduced and
    // must be written at the call, while F is deduced from the lambda. The getter is captured by
    // value because the registered property outlives this call; a reference would dangle as soon
    // as the declaring function returned.
    aClass.AddProperty(aDecl, false, [aGet](HostCall& c) { c.ReturnStr(aGet(Self<T>(c))); });
}
// The cast to int64_t lets one helper serve both plain integers and enumerations, which reach the
// script as their ordinal number.
template <class T, class F> void ReadOnlyInt(pascal::HostClass& aClass, const char* aDecl, F aGet) {
    aClass.AddProperty(aDecl, false,
                       [aGet](HostCall& c) { c.Return(static_cast<int64_t>(aGet(Self<T>(c)))); });
}
template <class T, class F> void ReadOnlyBool(pascal::HostClass& aClass, const char* aDecl, F aGet) {
    aClass.AddProperty(aDecl, false, [aGet](HostCall& c) { c.ReturnBool(aGet(Self<T>(c))); });
}

// The getters read the live metadata object on each access, so a script sees the current values
// and not a copy made at declaration. The table and lookup properties return pointers to objects
// that the metadata keeps; the script must not free them.
void DeclareMetadataClasses(pascal::Registry& r) {
    r.AddType("TcColumnKind = (ckData, ckVirtualColumn, ckExpression)");
    using T = TcTableInfo;
    auto& table = r.AddClass("TcTableInfo", "TObject");
    ReadOnlyString<T>(table, "Name: String", [](const T& t) { return t.Name; });
    ReadOnlyString<T>(table, "PluralName: String", [](const T& t) { return t.PluralName; });
    ReadOnlyString<T>(table, "Identifier: String", [](const T& t) { return t.Identifier; });
    ReadOnlyString<T>(table, "Alias: String", [](const T& t) { return t.Alias; });
    ReadOnlyString<T>(table, "Description: String", [](const T& t) { return t.Description; });
    ReadOnlyBool<T>(table, "FullTableScanAllowed: Boolean",
                    [](const T& t) { return t.FullTableScanAllowed; });

    using C = TcColumnInfo;
    auto& column = r.AddClass("TcColumnInfo", "TObject");
    ReadOnlyString<C>(column, "Name: String", [](const C& x) { return x.Name; });
    ReadOnlyString<C>(column, "Alias: String", [](const C& x) { return x.Alias; });
    column.AddProperty("Table: TcTableInfo", false,
                       [](HostCall& c) { c.ReturnObj(Self<C>(c).Table, "TcTableInfo"); });
    // The platform's columns are all data columns so far.
    ReadOnlyInt<C>(column, "Kind: TcColumnKind", [](const C&) { return 0; });
    ReadOnlyString<C>(column, "Identifier: String", [](const C& x) { return x.Identifier; });
    ReadOnlyString<C>(column, "Fieldname: String", [](const C& x) { return x.Fieldname; });
    ReadOnlyString<C>(column, "Description: String", [](const C& x) { return x.Description; });
    ReadOnlyInt<C>(column, "Length_: Integer", [](const C& x) { return x.Length; });
    ReadOnlyInt<C>(column, "Scale_: Integer", [](const C& x) { return x.Scale; });
    ReadOnlyInt<C>(column, "DisplayLength: Integer", [](const C& x) { return x.DisplayLength(); });
    ReadOnlyString<C>(column, "DefaultValue: String", [](const C& x) { return x.DefaultValue; });
    ReadOnlyString<C>(column, "FilterValue: String", [](const C& x) { return x.FilterValue; });
    ReadOnlyBool<C>(column, "Visible: Boolean", [](const C& x) { return x.Visible; });
    ReadOnlyBool<C>(column, "TabStop: Boolean", [](const C& x) { return x.TabStop; });
    ReadOnlyBool<C>(column, "CalculatedInBackground: Boolean",
                    [](const C& x) { return x.CalculatedInBackground(); });
    ReadOnlyBool<C>(column, "Readonly: Boolean", [](const C& x) { return x.Readonly(); });
    ReadOnlyBool<C>(column, "ForcedReadOnly: Boolean", [](const C& x) { return x.ForcedReadOnly(); });
    ReadOnlyBool<C>(column, "ForcedEditable: Boolean", [](const C& x) { return x.ForcedEditable(); });
    ReadOnlyBool<C>(column, "ForcedRequired: Boolean", [](const C& x) { return x.ForcedRequired(); });
    ReadOnlyBool<C>(column, "Required: Boolean", [](const C& x) { return x.Required(); });
    ReadOnlyBool<C>(column, "RequiredWarning: Boolean", [](const C& x) { return x.RequiredWarning; });
    ReadOnlyString<C>(column, "ShortName: String", [](const C& x) { return x.ShortName; });
    ReadOnlyString<C>(column, "QualifiedIdentifier: String",
                      [](const C& x) { return x.QualifiedIdentifier(); });
    column.AddProperty("CachedQueryLookup: TcCachedQueryLookup", false, [](HostCall& c) {
        c.ReturnObj(Self<C>(c).CachedQueryLookup(), "TcCachedQueryLookup");
    });

    // The metadataset's lists of tables and columns, read-only.
    DeclareOwnedList<TcColumnInfo>(r, "TcColumns", "TcColumnInfo")
        .AddMethod("FUNCTION FindByFieldname(aFieldname: String): TcColumnInfo", [](HostCall& c) {
            // Scans in list order and ignores case, so 'name' finds a column with field name
            // "NAME", and the first of several matches wins. No match gives nil instead of an
            // error, so a script has to test the result. The vector keeps ownership of the column
            // returned.
            for (const auto& column : Self<TColumnInfos>(c))
                if (SameText(column->Fieldname, c.Str(0))) return c.ReturnObj(column.get(), "TcColumnInfo");
            c.ReturnObj(nullptr, "TcColumnInfo");
        });
    DeclareOwnedList<TcTableInfo>(r, "TcTables", "TcTableInfo");
}

// ---- device, user, style guide, transaction wrapper, configuration ---------

void DeclareSessionParts(pascal::Registry& r) {
    auto& device = r.AddClass("TcBaseDevice", "TObject");
    device.AddMethod("FUNCTION IsHandHeld: Boolean",
                     [](HostCall& c) { c.ReturnBool(Self<TcBaseDevice>(c).IsHandheld()); });
    ReadOnlyInt<TcBaseDevice>(device, "ID: Integer", [](const TcBaseDevice& d) { return d.ID; });
    ReadOnlyString<TcBaseDevice>(device, "Identifier: String",
                                 [](const TcBaseDevice& d) { return d.Identifier; });
    ReadOnlyInt<TcBaseDevice>(device, "Cluster: Integer", [](const TcBaseDevice& d) { return d.Cluster; });

    auto& user = r.AddClass("TcBaseUser", "TObject");
    user.AddMethod("FUNCTION HasPermission(CONST aPermission: String): Boolean;",
                   [](HostCall& c) { c.ReturnBool(Self<TcBaseUser>(c).HasPermission(c.Str(0))); });
    user.AddMethod("FUNCTION HasPermissionID(CONST aID: Integer): Boolean;", [](HostCall& c) {
        c.ReturnBool(Self<TcBaseUser>(c).HasPermissionID(static_cast<int32_t>(c.Int(0))));
    });
    user.AddMethod("FUNCTION HasRole(CONST aRole: String): Boolean;",
                   [](HostCall& c) { c.ReturnBool(Self<TcBaseUser>(c).HasRole(c.Str(0))); });
    user.AddMethod("FUNCTION HasRoleID(CONST aID: Integer): Boolean;", [](HostCall& c) {
        c.ReturnBool(Self<TcBaseUser>(c).HasRoleID(static_cast<int32_t>(c.Int(0))));
    });
    user.AddMethod("PROCEDURE ChangePassword(aCurrentPassword, aNewPassword: String);",
                   [](HostCall& c) { Self<TcBaseUser>(c).ChangePassword(c.Str(0), c.Str(1)); });
    user.AddMethod("FUNCTION GetProperty(aName: String): String;",
                   [](HostCall& c) { c.ReturnStr(Self<TcBaseUser>(c).GetProperty(c.Str(0))); });
    user.AddMethod("PROCEDURE SetProperty(aName, aValue: String);",
                   [](HostCall& c) { Self<TcBaseUser>(c).SetProperty(c.Str(0), c.Str(1)); });
    ReadOnlyInt<TcBaseUser>(user, "ID: Integer", [](const TcBaseUser& u) { return u.ID; });
    ReadOnlyString<TcBaseUser>(user, "UserName: String", [](const TcBaseUser& u) { return u.Username; });
    ReadOnlyString<TcBaseUser>(user, "Name: String", [](const TcBaseUser& u) { return u.Name; });

    r.AddClass("TcStyleGuide", "TObject").AddProperty("FieldErrorColor: TColor", false, [](HostCall& c) {
        c.Return(static_cast<int64_t>(Self<TcStyleGuide>(c).FieldErrorColor()));
    });

    auto& ct = r.AddClass("TcVorTransaction", "TObject");
    ct.AddMethod("PROCEDURE CommitRetaining",
                 [](HostCall& c) { Self<TcVorTransaction>(c).CommitRetaining(); });
    ct.AddMethod("PROCEDURE RollbackRetaining",
                 [](HostCall& c) { Self<TcVorTransaction>(c).RollbackRetaining(); });
    ct.AddMethod("PROCEDURE AddAction(aOwner: TObject; CONST aAction: String);",
                 [](HostCall& c) { Self<TcVorTransaction>(c).AddAction(c.Obj(0), c.Str(1)); });
    // TA returns a reference, so the script never gets nil here. It is the wrapped transaction
    // itself, the same one FetchTransactionOf falls back to, and it stays the wrapper's.
    ct.AddProperty("TA: TcTransaction", false,
                   [](HostCall& c) { c.ReturnObj(&Self<TcVorTransaction>(c).TA(), "TcTransaction"); });

    auto& config = r.AddClass("TcVorConfig", "TObject");
    config.AddProperty(
        "ModelerSketchmode: Boolean", true,
        [](HostCall& c) { c.ReturnBool(Self<TcVorConfig>(c).ModelerSketchmode()); },
        [](HostCall& c) { Self<TcVorConfig>(c).SetModelerSketchmode(c.Bool(0)); });
    config.AddProperty("ShowSystem: Boolean", false,
                       [](HostCall& c) { c.ReturnBool(Self<TcVorConfig>(c).ShowSystem()); });

    // The base workflow engine knows no workflow: the class is the type of
    // the session's property.
    r.AddClass("TcWorkflowEngine", "TObject");

    // The script class stands for the IProgress interface and not for one implementation. Whoever
    // hands such an object to a script must pass its IProgress address, because that is the type
    // every method here reads it back as.
    auto& progress = r.AddClass("TcProgress", "TObject");
    progress.AddMethod("PROCEDURE Show;", [](HostCall& c) { Self<IProgress>(c).Show(); });
    progress.AddMethod("FUNCTION Hide: Boolean;",
                       [](HostCall& c) { c.ReturnBool(Self<IProgress>(c).Hide()); });
    progress.AddMethod("PROCEDURE SetState(aCaption1: String; aCaption2: String);",
                       [](HostCall& c) { Self<IProgress>(c).SetState(c.Str(0), c.Str(1)); });
    progress.AddMethod("PROCEDURE SetSubState(aCaption2: String);",
                       [](HostCall& c) { Self<IProgress>(c).SetSubState(c.Str(0)); });
}

// ---- the session -----------------------------------------------------------

TcCacheDB* CacheDatabaseOf(const TcBaseSession& aSession) {
    auto* cache = dynamic_cast<TcSessionCacheDB*>(aSession.CacheDB());
    return cache ? &cache->CacheDatabase() : nullptr;
}

void DeclareSession(pascal::Registry& r) {
    using S = TcBaseSession;
    auto& session = r.AddClass("TcBaseSession", "TObject");
    session.AddMethod("PROCEDURE AssignStringsFromConfig(CONST aName: String; aStrings: TStrings)",
                      [](HostCall& c) {
                          // Argument 1 is the script's own string list. It is filled in place, and
                          // the script keeps it.
                          auto& strings = Ref<TStringList>(c, 1);
                          std::string dataType;
                          // GetConfigData also reports the data's type, which is not used: the
                          // bytes are taken as text whatever they are.
                          std::unique_ptr<TStream> data = Self<S>(c).GetConfigData(c.Str(0), dataType);
                          std::string text;
                          // Without data the text stays empty, so the list is emptied and does not
                          // keep what it held before the call.
                          if (data) {
                              // The stream may arrive positioned anywhere. Going back to the start
                              // first makes Remaining the full length, which sizes the buffer for
                              // a single read. A stream of 0 bytes skips the read.
                              data->SetPosition(0);
                              text.resize(static_cast<size_t>(data->Remaining()));
                              if (!text.empty()) data->ReadBuffer(text.data(), text.size());
                          }
                          strings.SetText(text);
                      });
    session.AddMethod("FUNCTION GetRegistryValue(aSection, aKeyName: string; aUseLocation: Boolean; "
                      "aRaiseOnNonExistence: Boolean): String;",
                      [](HostCall& c) {
                          c.ReturnStr(Self<S>(c).GetRegistryValue(c.Str(0), c.Str(1), c.Bool(2), c.Bool(3)));
                      });
    // The connection lives for the run that made it.
    session.AddMethod("FUNCTION CreateDatabase(CONST aName: String): TcDatabase;", [](HostCall& c) {
        auto* script = dynamic_cast<TVorlaneScriptCompiler*>(TcScript::Running());
        // Checked before the connection is made, so a call from another kind of script, or with no
        // script running, does not open a connection that nobody would keep.
        if (!script) RaiseDeveloperError("CreateDatabase is for platform scripts only.");
        // KeepForRun receives the new connection and yields the pointer for the script. The script
        // therefore borrows the object, although the routine's name begins with Create.
        c.ReturnObj(script->KeepForRun(Self<S>(c).CreateDatabase(c.Str(0))), "TcDatabase");
    });
    session.AddMethod("PROCEDURE ShowMessage(aMessage: String);",
                      [](HostCall& c) { Self<S>(c).ShowMessage(c.Str(0)); });
    session.AddMethod("FUNCTION MessageDialogWarning(aMessage: String): Boolean;",
                      [](HostCall& c) { c.ReturnBool(Self<S>(c).MessageDialogWarning(c.Str(0))); });
    session.AddMethod("FUNCTION MessageDialogConfirmation(aMessage: String): Boolean;",
                      [](HostCall& c) { c.ReturnBool(Self<S>(c).MessageDialogConfirmation(c.Str(0))); });
    session.AddMethod(
        "PROCEDURE Debug(CONST aStr: String; CONST aParams: ARRAY OF CONST; CONST aLevel: Integer);",
        [](HostCall& c) { Self<S>(c).Debug(Format(c.Str(0), c.Array(1)), static_cast<int32_t>(c.Int(2))); });
    session.AddMethod("FUNCTION GetUserSetting(CONST aName: String; CONST aDefaultValue: String): String;",
                      [](HostCall& c) { c.ReturnStr(Self<S>(c).GetUserSetting(c.Str(0), c.Str(1))); });
    session.AddMethod("PROCEDURE SetUserSetting(CONST aName, aValue: String);",
                      [](HostCall& c) { Self<S>(c).SetUserSetting(c.Str(0), c.Str(1)); });
    session.AddMethod(
        "PROCEDURE AddRestrictedTable(aTableIdentifier, aColumnIdentifier_Read, "
        "aColumnIdentifier_Write, aUserProperty: String);",
        [](HostCall& c) { Self<S>(c).AddRestrictedTable(c.Str(0), c.Str(1), c.Str(2), c.Str(3)); });
    // Goes through CacheDatabaseOf, so a script can get nil here and should test for it before
    // calling a method.
    session.AddProperty("CacheDB: TcCacheDB", false,
                        [](HostCall& c) { c.ReturnObj(CacheDatabaseOf(Self<S>(c)), "TcCacheDB"); });
    session.AddProperty("User: TcBaseUser", false,
                        [](HostCall& c) { c.ReturnObj(&Self<S>(c).User(), "TcBaseUser"); });
    session.AddProperty("SG: TcStyleGuide", false,
                        [](HostCall& c) { c.ReturnObj(&Self<S>(c).SG(), "TcStyleGuide"); });
    session.AddProperty("Device: TcBaseDevice", false,
                        [](HostCall& c) { c.ReturnObj(&Self<S>(c).Device(), "TcBaseDevice"); });
    session.AddProperty(
        "Language: TLanguage", true,
        [](HostCall& c) { c.Return(static_cast<int64_t>(Self<S>(c).Language())); },
        [](HostCall& c) {
            int64_t value = c.Int(0);
            // The number is compared with the named constants before the cast, so a script that
            // passes a number such as 7 gets a range error and the session never holds a language
            // outside the enumeration. A new language must be added here as well as to the
            // TLanguage declaration in DeclarePlatformClasses.
            if (value != lNL && value != lEN)
                throw pascal::EScriptError(pascal::ErrorCode::RangeError, "Invalid language");
            Self<S>(c).SetLanguage(static_cast<TLanguage>(value));
        });
    // Without a setter the script cannot put another list in its place, but the pointer leads to
    // the session's own list, so strings added to it change the session.
    session.AddProperty("CompilerDefines: TStringList", false,
                        [](HostCall& c) { c.ReturnObj(&Self<S>(c).CompilerDefines, "TStringList"); });
    session.AddProperty("Config: TcVorConfig", false,
                        [](HostCall& c) { c.ReturnObj(&Self<S>(c).Config(), "TcVorConfig"); });
    session.AddProperty("Cache: TcCache", false,
                        [](HostCall& c) { c.ReturnObj(&Self<S>(c).Cache(), "TcCache"); });
    // Variables and WorkflowEngine come back from the session as pointers and are passed on as
    // they are, so these two can be nil if the session has none. User, SG, Device, Config and
    // Cache are references and cannot be.
    session.AddProperty("Variables: TcVariables", false,
                        [](HostCall& c) { c.ReturnObj(Self<S>(c).Variables(), "TcVariables"); });
    session.AddProperty("WorkflowEngine: TcWorkflowEngine", false,
                        [](HostCall& c) { c.ReturnObj(Self<S>(c).WorkflowEngine(), "TcWorkflowEngine"); });
    ReadOnlyString<S>(session, "ApplicationIdentifier: String",
                      [](const S& s) { return s.ApplicationIdentifier(); });
    ReadOnlyString<S>(session, "ApplicationName: String", [](const S& s) { return s.ApplicationName; });
    ReadOnlyString<S>(session, "ApplicationTitle: String",
                      [](const S& s) { return s.GetApplicationTitle(); });
    ReadOnlyString<S>(session, "Role: String", [](const S& s) { return s.Role(); });
}

// ---- the metadataset -------------------------------------------------------

//! A TcVariable holding an old field value, kept by the running compiler
//! per snapshot and name so that reading it again reuses it.
TcVariable& OldValueVariable(const TcFieldValues& aValues, const std::string& aName) {
    // There are two levels of absence. A null pointer means that the snapshot has no such field,
    // which is an error, while an empty optional means that the field was there and held null,
    // which gives a cleared variable.
    const std::optional<std::string>* value = aValues.FieldByName(aName);
    if (!value) RaiseDeveloperErrorFmt("Field %s not found.", {aName});
    auto* script = dynamic_cast<TVorlaneScriptCompiler*>(TcScript::Running());
    if (!script) RaiseDeveloperError("Old field values are read by platform scripts only.");
    // The variable is found by the snapshot's address and the upper-case name, so 'name' and
    // 'Name' share one. The running compiler owns it.
    TcVariable& variable = script->OldValue(&aValues, UpperCase(aName));
    // The value is written again on each read. Anything a script assigned to the variable is lost
    // at the next read, and the snapshot itself is not changed by it.
    if (*value)
        variable.SetAsString(**value);
    else
        variable.Clear();
    return variable;
}

// Tells the executer that the parts of a metadataset are about to go, so that script references to
// them turn stale. It walks the live dataset and therefore has to run before the delete. A part
// that scripts can newly reach through a metadataset needs its own line here.
void ForgetPartsOf(pascal::Executer& aExecuter, const TcMetadataset& aDataset) {
    // The dataset may have no inner data set, and then there are no fields to forget.
    if (TDataSet* ds = aDataset.Dataset())
        for (int i = 0; i < ds->FieldCount(); ++i)
            aExecuter.ForgetObject(&ds->Fields(i));
    // The list and its elements are separate script objects: a script may hold the TcColumns list,
    // a single column, or both. The const_cast changes no data; it gives the same address that the
    // Columns property handed out, which is what the executer must recognise.
    aExecuter.ForgetObject(const_cast<TColumnInfos*>(&aDataset.Columns()));
    for (const auto& column : aDataset.Columns())
        aExecuter.ForgetObject(column.get());
    aExecuter.ForgetObject(const_cast<TTableInfos*>(&aDataset.Tables()));
    for (const auto& table : aDataset.Tables())
        aExecuter.ForgetObject(table.get());
    aExecuter.ForgetObject(const_cast<TcFieldValues*>(&aDataset.OldFieldValues()));
    // The cast picks the TcRules address of the object, since a derived object can have another
    // address than its base part. The rules' variables are an object of their own and are
    // forgotten separately.
    aExecuter.ForgetObject(static_cast<TcRules*>(&aDataset.Rules()));
    aExecuter.ForgetObject(&aDataset.Rules().Variables());
}

// Declares the metadataset together with the two classes its members return, TParam and
// TcFieldValues. Most members forward to one C++ member; the exceptions are the destroy hook, the
// constructor, and the field access, which goes through the inner data set and has to cope with
// its absence.
void DeclareMetadataset(pascal::Registry& r) {
    using M = TcMetadataset;
    auto& param = r.AddClass("TParam", "TObject");
    param.AddProperty(
        "AsString: String", true, [](HostCall& c) { c.ReturnStr(Self<TParam>(c).AsString()); },
        [](HostCall& c) { Self<TParam>(c).SetAsString(c.Str(0)); });
    param.AddProperty(
        "AsInteger: Integer", true, [](HostCall& c) { c.Return(Self<TParam>(c).AsInteger()); },
        [](HostCall& c) { Self<TParam>(c).SetAsInteger(static_cast<int32_t>(c.Int(0))); });
    param.AddProperty(
        "Value: Variant", true, [](HostCall& c) { c.ReturnVar(Self<TParam>(c).AsVariant()); },
        [](HostCall& c) { Self<TParam>(c).SetAsVariant(c.Var(0)); });
    param.AddProperty("IsNull: Boolean", false, [](HostCall& c) { c.ReturnBool(Self<TParam>(c).IsNull()); });
    param.AddMethod("PROCEDURE Clear;", [](HostCall& c) { Self<TParam>(c).Clear(); });

    r.AddClass("TcFieldValues", "TObject")
        .AddProperty(
            "ByName[aName: String]: TcVariable", false,
            [](HostCall& c) {
                // Yields a variable kept by the running compiler and not part of the snapshot, so
                // the script must not free it. A name the snapshot does not know raises an error
                // and does not give nil.
                c.ReturnObj(&OldValueVariable(Self<TcFieldValues>(c), c.Str(0)), "TcVariable");
            },
            {}, true);

    auto& mds = r.AddClass("TcMetaDataset", "TObject");
    // A metadataset the script made and frees takes its fields, columns,
    // tables and old values with it: references the script still holds to
    // them become stale instead of pointing into freed memory.
    mds.SetDestroy([](void* p) {
        auto* dataset = static_cast<M*>(p);
        // With no script running, or a script without an executer, there are no references to mark
        // and only the delete is left to do. The order matters: ForgetPartsOf reads the dataset's
        // lists, so it cannot follow the delete.
        if (TcScript* script = TcScript::Running())
            if (pascal::Executer* executer = script->GetScriptExecuter()) ForgetPartsOf(*executer, *dataset);
        delete dataset;
    });
    // The handler may be nil; a dataset made on one commits after each
    // post and delete as the handler's datasets do.
    mds.AddMethod(
        "CONSTRUCTOR CreateIn(aSession: TcBaseSession; aHandler: TcBaseDBHandler; aCT: TcVorTransaction; "
        "aConnectionClassName, aSQL, aMainTableIdentifier: String)",
        [](HostCall& c) {
            (void)Ref<TcBaseSession>(c, 0);
            // An unchecked cast: an object passed as TcBaseDBHandler has to be a TcViewHandler.
            // Nil stays null, and both uses below test for it.
            auto* handler = static_cast<TcViewHandler*>(c.Obj(1));
            TcMetadatasetParts parts;
            parts.ConnectionClass = c.Str(3);
            parts.SQL = c.Str(4);
            parts.MainTableIdentifier = c.Str(5);
            // The unique_ptr keeps the dataset during the set-up steps below, so an error in any
            // of them frees it. Only the release at the end passes it to the script, whose later
            // free runs the destroy hook above.
            std::unique_ptr<M> dataset = M::CreateIn(Ref<TcVorTransaction>(c, 2), parts);
            // Without a handler the dataset keeps the AutoCommit value it was created with.
            if (handler) dataset->AutoCommit = handler->AutoCommit();
            // As a form's dataset: the main table's rule set, when there is one.
            if (dataset->MainTable()) {
                dataset->UseRuleSet(dataset->MainTable()->Identifier,
                                    handler ? handler->RuleSetHandler() : nullptr);
                dataset->InitRules();
                dataset->ActivateRules();
            }
            // The statement made before the columns were known lacks the
            // user's row restrictions, which need them.
            dataset->DefaultSQL();
            c.ReturnObj(dataset.release(), "TcMetaDataset");
        });
    // Registers a method that only calls a member without arguments or result. The member pointer
    // is copied into the lambda because that outlives this function, whereas the outer lambda may
    // use mds by reference as it is called only here. A member with parameters, even defaulted
    // ones, or with a result does not fit this pointer type and needs a lambda of its own.
    auto op = [&](const char* aDecl, void (M::*aOp)()) {
        mds.AddMethod(aDecl, [aOp](HostCall& c) { (Self<M>(c).*aOp)(); });
    };
    op("PROCEDURE Edit;", &M::Edit);
    op("PROCEDURE Insert;", &M::Insert);
    op("PROCEDURE Append;", &M::Append);
    op("PROCEDURE Post;", &M::Post);
    op("PROCEDURE Cancel;", &M::Cancel);
    op("PROCEDURE Delete;", &M::Delete);
    op("PROCEDURE First;", &M::First);
    op("PROCEDURE Last;", &M::Last);
    op("PROCEDURE Next;", &M::Next);
    op("PROCEDURE Prior;", &M::Prior);
    op("PROCEDURE OpenEmpty;", &M::OpenEmpty);
    op("PROCEDURE Close;", &M::Close);
    // The script name differs from the C++ one here: Refresh calls RefreshContent.
    op("PROCEDURE Refresh;", &M::RefreshContent);
    mds.AddMethod("PROCEDURE Open;", [](HostCall& c) { Self<M>(c).Open(); });
    mds.AddMethod("FUNCTION EOF: Boolean;", [](HostCall& c) { c.ReturnBool(Self<M>(c).Eof()); });
    mds.AddMethod("FUNCTION BOF: Boolean;", [](HostCall& c) { c.ReturnBool(Self<M>(c).Bof()); });
    // More rows to come while the dataset is not at its end, and the other way round.
    mds.AddMethod("FUNCTION HasNext: Boolean;", [](HostCall& c) { c.ReturnBool(Self<M>(c).HasNext()); });
    mds.AddMethod("FUNCTION HasPrevious: Boolean;",
                  [](HostCall& c) { c.ReturnBool(Self<M>(c).HasPrevious()); });
    // FindField returns a pointer and passes it on unchanged, so a script may receive nil.
    // FieldByName below returns a reference, so its result is never nil and a missing field has to
    // be reported inside the call.
    mds.AddMethod("FUNCTION FindField(FieldName: String): TField;",
                  [](HostCall& c) { c.ReturnObj(Self<M>(c).FindField(c.Str(0)), "TField"); });
    mds.AddMethod("FUNCTION FieldByName(aFieldName: String): TField;",
                  [](HostCall& c) { c.ReturnObj(&Self<M>(c).FieldByName(c.Str(0)), "TField"); });
    mds.AddMethod("FUNCTION AsString(aFieldName: String): String;",
                  [](HostCall& c) { c.ReturnStr(Self<M>(c).FieldByNameAsString(c.Str(0))); });
    mds.AddMethod("FUNCTION IsEmpty(aFieldName: String): Boolean;",
                  [](HostCall& c) { c.ReturnBool(Self<M>(c).FieldByNameIsEmpty(c.Str(0))); });
    // The details' controls with the dataset's own.
    mds.AddMethod("PROCEDURE DisableControls;", [](HostCall& c) { Self<M>(c).DisableControls(); });
    mds.AddMethod("PROCEDURE EnableControls;", [](HostCall& c) { Self<M>(c).EnableControls(); });
    mds.AddMethod("FUNCTION InEditMode: Boolean;",
                  [](HostCall& c) { c.ReturnBool(Self<M>(c).InEditMode()); });
    mds.AddMethod("FUNCTION NewRecord: Boolean;", [](HostCall& c) { c.ReturnBool(Self<M>(c).NewRecord()); });
    // The state crosses as a plain number, so the names of TDatasetState must be declared for
    // scripts in the order of the C++ enumeration.
    mds.AddMethod("FUNCTION LastState: TDatasetState;",
                  [](HostCall& c) { c.Return(static_cast<int64_t>(Self<M>(c).LastState())); });
    mds.AddMethod("FUNCTION Locate(KeyFields: String; KeyValue: String): Boolean;",
                  [](HostCall& c) { c.ReturnBool(Self<M>(c).Locate(c.Str(0), c.Str(1))); });
    mds.AddMethod("FUNCTION LocateKey(KeyValue: String): Boolean;",
                  [](HostCall& c) { c.ReturnBool(Self<M>(c).LocateKey(c.Str(0))); });
    mds.AddMethod("PROCEDURE OpenKey(aValue: String)", [](HostCall& c) { Self<M>(c).OpenKey(c.Str(0)); });
    mds.AddMethod("PROCEDURE CreateSQL(aAddKeyValueParam: Boolean; aWhereClause: String)",
                  [](HostCall& c) { Self<M>(c).CreateSQL(c.Bool(0), c.Str(1)); });
    mds.AddMethod("FUNCTION RecordCount: Integer;", [](HostCall& c) { c.Return(Self<M>(c).RecordCount()); });
    mds.AddMethod("FUNCTION ParamByName(aName: String): TParam",
                  [](HostCall& c) { c.ReturnObj(&Self<M>(c).ParamByName(c.Str(0)), "TParam"); });
    // Adds more members to this same class. It takes the class by reference, so it can only run
    // after AddClass above.
    DeclareMetadatasetStates(mds);
    mds.AddMethod("FUNCTION OldFieldValues: TcFieldValues;", [](HostCall& c) {
        // The const_cast only fits the pointer to ReturnObj; the script class offers reading
        // through ByName and nothing that writes. The address also matters elsewhere:
        // OldValueVariable keeps its variables under it, and ForgetPartsOf marks it stale.
        c.ReturnObj(const_cast<TcFieldValues*>(&Self<M>(c).OldFieldValues()), "TcFieldValues");
    });
    mds.AddProperty("KeyValue: String", false, [](HostCall& c) { c.ReturnStr(Self<M>(c).KeyValue()); });
    mds.AddProperty("MainTable: TcTableInfo", false,
                    [](HostCall& c) { c.ReturnObj(Self<M>(c).MainTable(), "TcTableInfo"); });
    mds.AddProperty("MasterDataset: TcMetaDataset", false,
                    [](HostCall& c) { c.ReturnObj(Self<M>(c).MasterDataset(), "TcMetaDataset"); });
    mds.AddProperty("Active: Boolean", false, [](HostCall& c) { c.ReturnBool(Self<M>(c).Active()); });
    mds.AddProperty("Fields[aIndex: Integer]: TField", false, [](HostCall& c) {
        TDataSet* ds = Self<M>(c).Dataset();
        // Indexing fields without an inner data set becomes a script error that the script can
        // handle, where following the null pointer would end the program. FieldCount answers 0 in
        // the same situation, so a loop from 0 to FieldCount - 1 does not get here.
        if (!ds) throw pascal::EScriptError(pascal::ErrorCode::NilObject, "Access to a nil object");
        // With 4 fields the bound passed is 4, so 3 is the last index to ask for.
        size_t index = CheckedIndex(c.Int(0), static_cast<size_t>(ds->FieldCount()));
        c.ReturnObj(&ds->Fields(static_cast<int>(index)), "TField");
    });
    mds.AddProperty("FieldCount: Integer", false, [](HostCall& c) {
        TDataSet* ds = Self<M>(c).Dataset();
        c.Return(ds ? ds->FieldCount() : 0);
    });
    mds.AddProperty("Tables: TcTables", false, [](HostCall& c) {
        // Hands out the dataset's own vector, so the list a script holds follows later changes to
        // the dataset's tables. The same goes for Columns below.
        c.ReturnObj(const_cast<TTableInfos*>(&Self<M>(c).Tables()), "TcTables");
    });
    mds.AddProperty("Columns: TcColumns", false, [](HostCall& c) {
        c.ReturnObj(const_cast<TColumnInfos*>(&Self<M>(c).Columns()), "TcColumns");
    });
    mds.AddProperty(
        "ReadOnly: Boolean", true, [](HostCall& c) { c.ReturnBool(Self<M>(c).Readonly()); },
        [](HostCall& c) { Self<M>(c).SetReadonly(c.Bool(0)); });
    mds.AddProperty(
        "FieldsByName[aFieldName: String]: TField", false,
        [](HostCall& c) { c.ReturnObj(&Self<M>(c).FieldByName(c.Str(0)), "TField"); }, {}, true);
}

} // namespace

// Fills one registry with everything declared in this unit and by the five functions declared at
// its top. The flag aYNAsBoolean affects only DeclareViewClasses; the other groups are the same in
// both variants.
void DeclarePlatformClasses(pascal::Registry& r, bool aYNAsBoolean) {
    // The ordinals are 0 for lNL and 1 for lEN. The session's Language property passes the C++
    // value as a number, so the order here must match the C++ enumeration.
    r.AddType("TLanguage = (lNL, lEN)");
    DeclareVorlaneTypes(r);
    DeclareCacheClasses(r);
    DeclareMetadataClasses(r);
    DeclareSessionParts(r);
    DeclareSession(r);
    DeclareViewClasses(r, aYNAsBoolean);
    DeclareRuleClasses(r);
    DeclareMetadataset(r);
    DeclareHandlerClasses(r);
    // Declared so that scripts can catch database errors by class.
    r.AddClass("EDatabaseError", "Exception");
}

// Returns the shared declarations for one of the two variants. The reference stays valid until the
// program ends because the registry is never deleted, and it is const because callers share the
// same object.
const pascal::Registry& PlatformClassDeclarations(bool aYNAsBoolean) {
    // Made once each, on first use, and kept for the life of the program.
    static const pascal::Registry* registries[2] = {};
    static std::once_flag once[2];
    // The flag serves as the index: false is 0 and true is 1, so each variant has its own
    // once_flag and is built only when first asked for. Threads that ask at the same time wait
    // until the registry is complete. If a declaration throws, the once_flag stays unset and the
    // next call tries again.
    std::call_once(once[aYNAsBoolean], [aYNAsBoolean] {
        auto* r = new pascal::Registry();
        DeclarePlatformClasses(*r, aYNAsBoolean);
        // Stored only after all declarations have succeeded, so the array never points to a
        // half-filled registry.
        registries[aYNAsBoolean] = r;
    });
    return *registries[aYNAsBoolean];
}

} // namespace vor
