/*
 * Writes the settings made in dataset and domain scripts to customisation tables and to the cache
 * database, and registers the script code that belongs to them. Parse finds the ID of the table or
 * domain, Check turns the identifiers of lookups, filters and operators into IDs, and
 * MakePersistent stores the result, so the three must run in that order. A table or domain ID of 0
 * means not found and makes MakePersistent return at once. Writes go through one row helper that
 * compares first, and metadata is derived again for the rows written, plus dependent columns in
 * design mode.
 */
#include "platform/views/persistent_view_defs.hpp"

#include <cstdlib>
#include <set>

#include "core/exceptions.hpp"
#include "core/text_routines.hpp"
#include "db/query.hpp"
#include "db/query_field.hpp"
#include "db/transaction.hpp"
#include "platform/cachedb/cache_db.hpp"
#include "platform/cachedb/cache_db_mapping.hpp"
#include "platform/cachedb/create_cache_db.hpp"
#include "platform/cachedb/derived_metadata.hpp"
#include "platform/cachedb/metadata_catalog.hpp"
#include "platform/views/cache_db_view_catalog.hpp"
#include "platform/views/view_parser.hpp"

namespace vor {

namespace {

using A = TcSimpleAttributeDef;

// The names are added as attributes in this order, starting at idxBeforeCancel, so the position of
// a name fixes its attribute index. Each one must also give a rule type name once dr is put before
// it, or DatasetEventRuleType raises.
constexpr const char* kDatasetEvents[] = {
    "BeforeCancel",   "BeforeClose",   "BeforeDelete",  "BeforeEdit",   "BeforeInsert",   "BeforeOpen",
    "BeforePost",     "BeforeRefresh", "BeforeScroll",  "CustomDelete", "CustomInsert",   "CustomEdit",
    "OverrideDelete", "OnCalcFields",  "OnDeleteError", "OnEditError",  "OnFilterRecord", "OnNewRecord",
    "OnPostError",    "AfterCancel",   "AfterClose",    "AfterDelete",  "AfterEdit",      "AfterInsert",
    "AfterOpen",      "AfterPost",     "AfterRefresh",  "AfterScroll"};

//! The dataset rule type of an event ("AfterPost" -> drAfterPost).
TRuleType DatasetEventRuleType(std::string_view aEvent) {
    const std::string name = "dr" + std::string(aEvent);
    for (int t = 0; t <= frOnSubmitEvent; ++t)
        if (RuleTypeName(static_cast<TRuleType>(t)) == name) return static_cast<TRuleType>(t);
    RaiseInternalErrorFmt("TcDatasetViewDef", "Unknown dataset event %s.", {aEvent});
}

//! What deriving metadata asks of a session, answered by the view's
//! session and the cache database's own session.
class TPersistBuildSession : public IcCacheDBBuildSession {
public:
    // Both arguments are kept by reference, so the view session and the cache database have to
    // outlive this object. The cache's own session may be absent: then the cache counts as
    // unchanged and notifications are dropped.
    TPersistBuildSession(IViewSession& aView, TcCacheDB& aCacheDB) : fView(aView), fCacheDB(aCacheDB) {}
    bool CacheDBChanged() const override {
        IcCacheDBSession* s = fCacheDB.Session();
        return s && s->CacheDBChanged();
    }
    void SetCacheDBChanged(bool aValue) override {
        if (IcCacheDBSession* s = fCacheDB.Session()) s->SetCacheDBChanged(aValue);
    }
    void HandleLookupDefinitionChange(const std::string& aIdentifier) override {
        if (IcCacheDBSession* s = fCacheDB.Session()) s->HandleLookupDefinitionChange(aIdentifier);
    }
    TcCacheDB* CacheDB() override { return &fCacheDB; }
    bool DevelopmentMode() const override { return fView.DevelopmentMode(); }
    int32_t MetaVersion() const override { return fView.MetaVersion(); }
    TLanguage Language() const override { return fView.Language(); }
    // Deriving must not swap the cache, because callers keep references to records and tables of
    // the one they passed in.
    void SetCacheDB(std::unique_ptr<TcCacheDB>) override {
        RaiseInternalError("TcPersistentViewDef", "A definition derives in the cache database it was given.");
    }

private:
    IViewSession& fView;
    TcCacheDB& fCacheDB;
};

//! One customisation row: read by its ID, then written by UPDATE (it
//! exists) or INSERT, only when a value differs from both the stored row and
//! the cache record. The cache record is edited alongside and posted by
//! `Finish`; an error before that cancels its edit.
class TCustomRow {
public:
    // The three statements are shared by successive rows, so the select is closed before it gets a
    // new ID. Whether it finds a row decides once which write statement receives the parameters.
    TCustomRow(TcQuery& aSelect, TcQuery& aUpdate, TcQuery& aInsert, TcmRecord& aCache, int aID)
        : fSelect(aSelect), fCache(aCache) {
        fSelect.Close();
        fSelect.ParamByName("ID").SetAsInteger(aID);
        fSelect.Open();
        fExists = !fSelect.Eof();
        fWrite = fExists ? &aUpdate : &aInsert;
        fWrite->ParamByName("ID").SetAsInteger(aID);
        // A row that does not exist counts as changed from the start, so it is inserted even when
        // every value is empty.
        fChanged = !fExists;
        // Comes last because a destructor does not run when its constructor throws: if the select
        // failed after Edit, nothing would cancel the edit.
        fCache.Edit();
    }
    ~TCustomRow() {
        if (!fPosted) fCache.CancelEdit();
    }
    TCustomRow(const TCustomRow&) = delete;
    TCustomRow& operator=(const TCustomRow&) = delete;

    //! aName is both the column and the parameter; empty text is NULL.
    void Text(const char* aName, const std::string& aValue) { Store(aName, aValue, false); }
    //! 0 is NULL.
    void Integer(const char* aName, int aValue) { Store(aName, aValue ? std::to_string(aValue) : "", true); }

    //! Executes the write statement when a value changed and posts the
    //! cache record; true when the row was written.
    bool Finish() {
        fSelect.Close();
        // The statement runs before the post. If it throws, fPosted is still false and the
        // destructor cancels the edit, so the cache does not get values the table lacks. An
        // unchanged row is posted too, which ends the edit.
        if (fChanged) fWrite->Execute();
        fCache.Post();
        fPosted = true;
        return fChanged;
    }

private:
    static bool Same(const std::string& aLeft, const std::string& aRight, bool aInteger) {
        // Numbers are compared by value, so 12 equals 12.00. An empty side is compared as text: a
        // stored 0 against the empty text that Integer passes for 0 is a difference, and the
        // column is then written as NULL.
        if (!aInteger || aLeft.empty() || aRight.empty()) return aLeft == aRight;
        // an ID may come back as a decimal without a fraction
        return std::strtod(aLeft.c_str(), nullptr) == std::strtod(aRight.c_str(), nullptr);
    }
    // Binds the value to the write statement and puts it in the cache record, whether or not it
    // differs, because the statement writes all its columns as soon as one of them has changed.
    // Each parameter but ID therefore needs a call before Finish.
    void Store(const char* aName, const std::string& aValue, bool aInteger) {
        const int column = fCache.ColumnNrByIdentifier(aName);
        // The comparison stops after the first difference. It is also skipped for a missing row,
        // which starts as changed, so no field is read from an empty result.
        if (!fChanged) {
            const TcQueryField& stored = fSelect.FieldByName(aName);
            const std::string storedValue = stored.IsNull() ? std::string() : stored.AsString();
            // A column the cache table does not have is compared with the value itself, so the
            // stored row alone decides.
            const std::string cached = column < 0 ? aValue : fCache.Nvl(column, "");
            if (!Same(aValue, storedValue, aInteger) || !Same(aValue, cached, aInteger)) fChanged = true;
        }
        TcQueryParam& param = fWrite->ParamByName(aName);
        // Clearing matters as much as setting: the statement may still hold the value bound for
        // the row before.
        if (aValue.empty())
            param.Clear();
        else if (aInteger)
            param.SetAsInteger(std::atoi(aValue.c_str()));
        else
            param.SetAsString(aValue);
        if (column < 0) return;
        if (aValue.empty())
            fCache.ClearField(column);
        else
            fCache.SetAsString(column, aValue);
    }

    TcQuery& fSelect;
    TcmRecord& fCache;
    TcQuery* fWrite = nullptr;
    bool fExists = false;
    bool fChanged = false;
    bool fPosted = false;
};

//! The three statements of one customisation table, prepared once.
struct TCustomStatements {
    TCustomStatements(TcTransaction& aTA, const std::string& aSelect, const std::string& aUpdate,
                      const std::string& aInsert)
        : Select(aTA.CreateQry(aSelect)), Update(aTA.CreateQry(aUpdate)), Insert(aTA.CreateQry(aInsert)) {}
    std::unique_ptr<TcQuery> Select, Update, Insert;
};

TcmTable& CacheTable(TcCacheDB& aCacheDB, const char* aIdentifier) {
    TcmTable* table = aCacheDB.TableByIdentifier(aIdentifier);
    if (!table) RaiseInternalErrorFmt("TcPersistentViewDef", "Table %s not found.", {aIdentifier});
    return *table;
}

//! Every cache record of aTable whose column aColumn (indexed by aIndex) is aValue.
std::vector<TcmRecord*> RecordsBy(TcmTable& aTable, const char* aIndex, const char* aColumn, int aValue) {
    // The matches are gathered and the search is closed before the caller gets them, so changing
    // the records afterwards cannot disturb a running search. A missing index raises, while a
    // value without matches gives an empty list.
    std::vector<TcmRecord*> records;
    const int32_t index = IndexByIdentifierOrKey(aTable, aIndex, aColumn);
    if (index < 0) RaiseInternalErrorFmt("TcPersistentViewDef", "Index %s not found.", {aIndex});
    std::unique_ptr<TcmSearchResult> cursor;
    for (TcmRecord* r = aTable.FindFirst(index, cursor, aValue); r; r = aTable.FindNext(cursor.get()))
        records.push_back(r);
    aTable.FindClose(cursor);
    return records;
}

//! The text an attribute was given, without the table's default: a setting
//! never written stays unset in the customisation rows.
std::string Written(const TcDef& aDef, int aIndex) {
    return aDef.Attributes().HasData(aIndex) ? aDef.Attributes().GetData(aIndex).fValue : std::string();
}

// Unset text gives 0, which TCustomRow::Integer stores as NULL; a written 0 ends up as NULL as
// well.
int WrittenInteger(const TcDef& aDef, int aIndex) {
    const std::string value = Written(aDef, aIndex);
    return value.empty() ? 0 : StrToInt(value);
}

// Raises when the session or its transaction is missing. Once it has returned, aCT is known not to
// be null, and MakePersistent relies on that when it uses fCT without a test.
TcTransaction& RequireTransaction(IViewSession* aCT) {
    TcTransaction* ta = aCT ? aCT->Transaction() : nullptr;
    if (!ta) RaiseDeveloperError("A persistent definition needs the session's transaction.");
    return *ta;
}

// Adds one property that is written per field. Ownership of aCheck passes to the new definition,
// which checks values with it. The name has to match a column attribute, since the dataset's Check
// finds the target by that name.
void AddFieldProperty(TcViewAttributesDef& t, const char* aName, std::unique_ptr<A> aCheck = nullptr,
                      bool aMultiLine = false) {
    auto& d = t.AddSubProperty<TcFieldPropertiesAttributeDef>(
        aName, aMultiLine ? TcFieldPropertiesAttributeDef::vtMultiLine_EnterSeparated
                          : TcFieldPropertiesAttributeDef::vtSingleValue);
    if (aCheck) d.SetValueCheckingDef(std::move(aCheck));
}

} // namespace

// The common base.

bool TcPersistentViewDef::ParseToken(IViewParser& aParser, TViewTokenKind aToken, const std::string& aValue,
                                     const std::string& aIdentifier) {
    // Remembers the line of a property for later messages. Lines of the form FIELD.Lookup are left
    // out, as they would replace the line of the view's own Lookup; when a property is repeated,
    // the last line stays.
    if (aToken == tkProperty && !aParser.LastValueIsSubProperty())
        fPropertyLines[aIdentifier] = aParser.LineNr();
    return TcViewDef::ParseToken(aParser, aToken, aValue, aIdentifier);
}

// The result is -1 for a property that was not written, the same value that messages without a
// line are given.
int TcPersistentViewDef::PropertyLine(std::string_view aIdentifier) const {
    auto it = fPropertyLines.find(aIdentifier);
    return it == fPropertyLines.end() ? -1 : it->second;
}

TcCacheDB* TcPersistentViewDef::PersistCacheDB() const {
    // The cache behind the definition's own catalog comes first, then the session's. The result
    // may be null: MakePersistent raises in that case, and the domain's Parse turns to the
    // database.
    if (auto* catalog = dynamic_cast<TcCacheDBViewCatalog*>(fCacheDB)) return &catalog->CacheDB();
    return fCT ? fCT->CacheDB() : nullptr;
}

// DATASET views.

const TcViewAttributesDef& TcDatasetViewDef::AttributesDefOf() {
    static const std::unique_ptr<TcViewAttributesDef> table = [] {
        auto t = std::make_unique<TcViewAttributesDef>(std::vector<TViewTokenKind>{tkOpenDataset},
                                                       std::vector<TViewTokenKind>{tkClose});
        t->Assign(TcViewDef::AttributesDefOf());
        // Fixes the index of PluralName; the attributes after it count on from there, so their
        // order must agree with the index constants.
        t->PadAttributesDef(idxPluralName);
        t->Add<A>("PluralName").SetDescription("Plural name of the table.");
        t->Add<TcYNAttributeDef>("FullTableScanAllowed");
        t->Add<TcYNAttributeDef>("IsLookup").SetDescription("The table is a lookup table.");
        t->Add<TcUppercasedAttributeDef>("Lookup").SetDescription("Identifier of the table's lookup.");
        t->Add<TcMultiLine_EnterSeparatedAttributeDef>("HelpText", ctAll)
            .SetDescription("Description of the table.");
        t->Add<TcUppercasedAttributeDef>("SearchDefinition")
            .SetDescription("Identifier of the table's search definition.");
        t->AddAlias("Filter", "SearchDefinition");
        t->Add<TcUppercasedAttributeDef>("SearchOperator");
        t->AddAlias("FilterOperator", "SearchOperator");
        t->Add<TcStringListAttributeDef>("Action").SetDescription(
            "One script procedure per line, registered as an action handler.");
        t->PadAttributesDef(idxBeforeCancel);
        for (const char* e : kDatasetEvents)
            t->Add<TcMethodAttributeDef>(e, DatasetEventRuleType(e));
        t->Add<TcSubDefAttributeDef>("Column", &TcColumnDef::AttributesDefOf(),
                                     TcSubDefAttributeDef::sdaSubDef);
        t->AddAlias("Field", "Column");
        // Values of these properties are collected in fFieldProperties by property name and field,
        // not as attributes of the dataset; Check moves them into the column definitions.
        AddFieldProperty(*t, "Lookup", std::make_unique<TcUppercasedAttributeDef>("Lookup"));
        AddFieldProperty(*t, "DefaultValue");
        AddFieldProperty(*t, "DisplayFormat");
        AddFieldProperty(*t, "DisplayLength", std::make_unique<TcIntegerAttributeDef>("DisplayLength"));
        AddFieldProperty(*t, "DisplayHeight", std::make_unique<TcIntegerAttributeDef>("DisplayHeight"));
        AddFieldProperty(*t, "EditFormat");
        AddFieldProperty(*t, "Generator");
        AddFieldProperty(*t, "HelpText", nullptr, true);
        AddFieldProperty(*t, "Name");
        AddFieldProperty(*t, "ShortName");
        AddFieldProperty(*t, "SearchDefinition");
        AddFieldProperty(*t, "SearchOperator");
        for (const char* flag : {"ReadOnly", "UseGenerator", "CalculatedInBackground", "Required",
                                 "RequiredWarning", "Visible", "Tabstop", "SuppressLookup"})
            AddFieldProperty(*t, flag, std::make_unique<TcYNAttributeDef>(flag));
        t->AddSubProperty<TcCallbackAttributeDef>("DefaultValueSQL")
            .SetDescription(
                "FIELD.DefaultValueSQL = statement: its first column gives the field's DefaultValue.");
        return t;
    }();
    return *table;
}

TcDatasetViewDef::TcDatasetViewDef(IViewSession* aCT, IViewCatalog* aCacheDB)
    : TcPersistentViewDef(aCT, aCacheDB, AttributesDefOf()) {
    // Field-property holders, made when their first line arrives, write into fFieldProperties.
    fAttributes.SetFieldProperties(&fFieldProperties);
    SetCreateDefCallback(idxColumn, [this](IViewParser& aParser) -> IViewDef* {
        // Taken before the column is parsed, because the parser moves on through the block; a
        // duplicate is then reported at the line where the column opened. fColumnLines runs
        // parallel to fColumnDefs, so both must grow together.
        const int line = aParser.LineNr();
        auto column =
            std::make_unique<TcColumnDef>(fCT, true, fTableID, fCacheDB ? fCacheDB : aParser.CacheDB());
        column->Parse(aParser);
        fColumnDefs.push_back(std::move(column));
        fColumnLines.push_back(line);
        return fColumnDefs.back().get();
    });
    // The value has the form field = statement. The statement runs while the script is parsed, and
    // its result is stored under DefaultValue for that field, where Check picks it up like a
    // default written in the script. If the statement for STATUS returns 5, the effect is that of
    // STATUS.DefaultValue = 5.
    AddSetValueCallback(idxFieldDefaultValueSQL, [this](IViewParser&, std::string& aValue) {
        std::string field, statement;
        SplitString(aValue, "=", field, statement);
        TcTransaction* ta = fCT ? fCT->Transaction() : nullptr;
        if (!ta) RaiseDeveloperErrorFmt("DefaultValueSQL of %s needs a database.", {field});
        fFieldProperties.WriteString("DefaultValue", Trim(field), ta->GetDBStr(statement));
    });
}

void TcDatasetViewDef::Parse(IViewParser& aParser) {
    // The ID has to be known before the base class parses, as each column definition made on the
    // way receives fTableID. It stays 0 when there is no catalog or no such table, and also for a
    // virtual table when the session's meta version is above 5.
    fTableID = 0;
    IViewCatalog* catalog = fCacheDB ? fCacheDB : aParser.CacheDB();
    if (catalog)
        if (auto table = catalog->FindTable(Identifier()))
            if (!(fCT && fCT->MetaVersion() > 5 && table->IsVirtual == "Y")) fTableID = table->ID;
    TcPersistentViewDef::Parse(aParser);
}

// Finds the column without regard to case or adds one with an upper-case identifier and line -1.
// The reference stays valid when more columns are added, because the vector holds pointers and not
// the columns themselves.
TcColumnDef& TcDatasetViewDef::ColumnDefOf(const std::string& aIdentifier) {
    for (const auto& c : fColumnDefs)
        if (SameText(c->Identifier(), aIdentifier)) return *c;
    auto column = std::make_unique<TcColumnDef>(fCT, true, fTableID, fCacheDB);
    column->SetStringAttribute(TcColumnDef::idxIdentifier, UpperCase(aIdentifier));
    fColumnDefs.push_back(std::move(column));
    fColumnLines.push_back(-1);
    return *fColumnDefs.back();
}

void TcDatasetViewDef::Check(IViewParser& aParser) {
    TcPersistentViewDef::Check(aParser);
    IViewCatalog* catalog = fCacheDB ? fCacheDB : aParser.CacheDB();
    // Without metadata (a script checked on its own) the table cannot be looked up.
    if (fTableID == 0 && catalog) aParser.AddMessage("Dataset %s unknown.", {Identifier()}, -1, vpmError);
    // Field properties become column definitions.
    const TcViewAttributesDef& columnTable = TcColumnDef::AttributesDefOf();
    // These values are set after the column blocks were parsed, so a FIELD.Name line wins over a
    // Name inside the block of the same column. Columns named only in such lines are created here.
    for (const auto& section : fFieldProperties.Sections()) {
        const int index = columnTable.IndexOf(UpperCase(section.Str));
        if (index < 0) continue;
        TStringList fields;
        fFieldProperties.ReadSection(section.Str, fields);
        for (const auto& field : fields)
            ColumnDefOf(field.Str).SetStringAttribute(
                index, fFieldProperties.ReadString(section.Str, field.Str, ""));
    }
    if (!catalog) return;
    std::set<std::string> seen;
    // Columns are derived and checked only now that the field properties are in them. A duplicate
    // just gets a warning and stays in the list: MakePersistent then handles the same row twice,
    // and the values of the later definition remain.
    for (size_t i = 0; i < fColumnDefs.size(); ++i) {
        TcColumnDef& column = *fColumnDefs[i];
        column.SetDisableDeriveAndCheck(false);
        column.Derive(catalog);
        column.Check(aParser);
        if (!seen.insert(UpperCase(column.Identifier())).second)
            aParser.AddMessage("Duplicate column %s.", {column.Identifier()}, fColumnLines[i], vpmWarning);
    }
    // An unknown lookup is only a warning: its ID stays 0, and MakePersistent stores NULL for it.
    const std::string lookup = CachedQuery();
    fCachedQueryID = lookup.empty() ? 0 : catalog->CachedQueryID(lookup);
    if (!lookup.empty() && fCachedQueryID == 0)
        aParser.AddMessage("Lookup %s unknown.", {lookup}, PropertyLine("LOOKUP"), vpmWarning);
    fFilterID = SearchDefinitionID(SearchDefinition(), *catalog, &aParser);
    fFilterOperatorID = SearchOperatorID(SearchOperator(), *catalog, &aParser);
}

// Registers the handlers named in the script first: those of the dataset, of its columns and of
// its actions. The code of domains and constraints comes from the database and is added after
// them, so it is left out without a transaction or a known table.
void TcDatasetViewDef::GetViewCodeScriptLines(TStringList& aHandlerLines, TStringList& aDatasetHandlerLines,
                                              TStringList& aDeclarations) {
    TcPersistentViewDef::GetViewCodeScriptLines(aHandlerLines, aDatasetHandlerLines, aDeclarations);
    AddMethodRegistrations(aHandlerLines, "", rpNormal, fVersion, rtcDataset, "");
    for (const auto& c : fColumnDefs)
        c->AddMethodRegistrations(aHandlerLines, c->Identifier(), rpNormal, fVersion, rtcDataset, "");
    if (Attributes().HasData(idxAction))
        for (const auto& line : Actions()) {
            std::string method = Trim(line.Str);
            // The trimmed line serves both as the name of the procedure and as the name it is
            // registered under; lines without a plain value are skipped.
            if (!HasPlainValue(method)) continue;
            aHandlerLines.Add(
                RuleTypeRegistrationLine(rAction, method, method, rpNormal, fVersion, rtcDataset, ""));
        }
    TcTransaction* ta = fCT ? fCT->Transaction() : nullptr;
    if (!ta || fTableID == 0) return;
    AddDomainCode(*ta, aHandlerLines, aDeclarations);
    if (fCT->MetaVersion() >= 18) AddConstraintCode(*ta, aHandlerLines, aDeclarations);
}

// Brings in the code of the domains that the table's columns use. The query gives one row per
// column, so a domain used by two columns appears twice; its view script is parsed for each row to
// learn which events have a method.
void TcDatasetViewDef::AddDomainCode(TcTransaction& aTA, TStringList& aHandlerLines,
                                     TStringList& aDeclarations) {
    auto q =
        aTA.CreateQry("SELECT    V.ID, V.CodeScript, V.ViewScript, D.Identifier DomainIdentifier,    D.Name "
                      "DomainName, C.Identifier ColumnIdentifier FROM    Orv$Column C    JOIN Orv$Domain D "
                      "ON C.Orv$Domain = D.ID    JOIN Orv$View V ON V.Orv$ViewType= 'DOMA' AND "
                      "V.Identifier = D.Identifier WHERE    C.Orv$Table = :Table AND    V.CodeScript IS NOT "
                      "NULL");
    q->ParamByName("Table").SetAsInteger(fTableID);
    static constexpr int kDomainEvents[] = {
        TcDomainViewDef::idxOnChange,        TcDomainViewDef::idxOnValidate,
        TcDomainViewDef::idxOnDialogShow,    TcDomainViewDef::idxOnLookupAdd,
        TcDomainViewDef::idxOnForeignKeyAdd, TcDomainViewDef::idxOnForeignKeySearch};
    // Holds the view IDs whose code has been added. With columns CITY and TOWN on one domain that
    // has an OnChange method, the code goes into the declarations once, but each column gets its
    // own registration line.
    std::set<int> codeAdded;
    for (q->Open(); !q->Eof(); q->Next()) {
        const int viewID = q->FieldByName("ID").AsInteger();
        const std::string column = q->FieldByName("COLUMNIDENTIFIER").AsString();
        std::unique_ptr<TcViewDef> parsed;
        TViewType type = vtDomain;
        ParseViewScript(fCT, fCacheDB, q->FieldByName("VIEWSCRIPT").AsString(), parsed, false, false, type,
                        true, q->FieldByName("DOMAINNAME").AsString(),
                        q->FieldByName("DOMAINIDENTIFIER").AsString(), viewID);
        auto* domain = dynamic_cast<TcDomainViewDef*>(parsed.get());
        if (!domain) continue;
        const TcViewAttributesDef& table = domain->AttributesDef();
        for (int index : kDomainEvents) {
            if (!domain->Attributes().HasData(index)) continue;
            // The cast holds because the indexes in kDomainEvents are all added as method
            // attributes in TcDomainViewDef::AttributesDefOf; an index of another kind must not be
            // put in that list.
            const auto& m = static_cast<const TcMethodAttributeData&>(domain->Attributes().GetData(index));
            if (!m.fIsCodeScriptMethod || m.fValue.empty()) continue;
            if (codeAdded.insert(viewID).second) aDeclarations.Add(q->FieldByName("CODESCRIPT").AsString());
            const auto& def = static_cast<const TcMethodAttributeDef&>(table.GetDef(index));
            aHandlerLines.Add(
                RuleTypeRegistrationLine(def.RuleType(), m.fValue, column, rpMeta, fVersion, rtcDataset, ""));
        }
    }
}

// The first half of the query gives code kept with the attribute itself, the second code kept with
// the class it refers to. The prefix keeps the two apart: attribute 12 with both kinds gives
// ConstraintHandler_A12 and ConstraintHandler_C12.
void TcDatasetViewDef::AddConstraintCode(TcTransaction& aTA, TStringList& aHandlerLines,
                                         TStringList& aDeclarations) {
    auto q = aTA.CreateQry("SELECT C.Identifier, 'A'||A.ID ID, A.ConstraintCode, A.ConstraintMessage FROM    "
                           "Orv$Column C    JOIN "
                           "Orv$Attribute A ON C.SyncID = A.SyncID WHERE    C.Orv$Table = :Table AND    "
                           "A.ConstraintCode IS NOT NULL "
                           "UNION SELECT C.Identifier, 'C'||A.ID, D.ConstraintCode, D.ConstraintMessage FROM "
                           "   Orv$Column C    JOIN "
                           "Orv$Attribute A ON C.SyncID = A.SyncID    JOIN Orv$Class D ON A.RefersTo = D.ID "
                           "AND A.RefersToType = "
                           "'S' WHERE    C.Orv$Table = :Table AND    D.ConstraintCode IS NOT NULL  ");
    q->ParamByName("Table").SetAsInteger(fTableID);
    for (q->Open(); !q->Eof(); q->Next()) {
        const std::string code = q->Fields(2).IsNull() ? std::string() : q->Fields(2).AsString();
        if (code.empty()) continue;
        const std::string procedure = "ConstraintHandler_" + q->Fields(1).AsString();
        std::string text;
        bool testable = false;
        // fCT can be used without a test, because the caller gets here only with a transaction
        // obtained from it.
        BuildConstraintCode(fCT->Language(), procedure, code, text, testable, false,
                            q->Fields(3).IsNull() ? std::string() : q->Fields(3).AsString());
        aDeclarations.Add(text);
        aHandlerLines.Add(RuleTypeRegistrationLine(crOnValidate, procedure, q->Fields(0).AsString(), rpMeta,
                                                   fVersion, rtcDataset, ""));
    }
}

// Stores the table row, then the column rows, and derives the metadata of each one written. Design
// mode adds two steps: custom columns are reset in between, and columns referring to this table
// are derived at the end. Relies on Parse for fTableID and on Check for the lookup and filter IDs.
// An unknown table is left alone.
void TcDatasetViewDef::MakePersistent(bool aDesignMode) {
    if (fTableID == 0) return;
    TcCacheDB* cache = PersistCacheDB();
    if (!cache) RaiseDeveloperError("A persistent definition needs a cache database.");
    TcTransaction& ta = RequireTransaction(fCT);
    const int metaVersion = fCT->MetaVersion();
    TPersistBuildSession session(*fCT, *cache);
    TcCreateCacheDB steps(ta, session);
    steps.SetCacheDB(cache);

    // The table row.
    std::string columns, sets, values;
    // The columns depend on the meta version, and the three texts must name the same ones: at
    // version 10 the lookup columns are there but not Orv$Filter, at 14 all are. The tests around
    // the calls on row below repeat these limits, since each parameter must exist in the
    // statement.
    if (metaVersion >= 6) {
        columns = ", IsLookup, Orv$CachedQuery";
        sets = ", IsLookup = :IsLookup, Orv$CachedQuery = :Orv$CachedQuery ";
        values = ", :IsLookup,  :Orv$CachedQuery";
        if (metaVersion >= 14) {
            columns += ", Orv$Filter";
            sets += ", Orv$Filter = :Orv$Filter ";
            values += ", :Orv$Filter";
        }
    }
    {
        TCustomStatements table(
            ta,
            Format("SELECT ID, Name, PluralName, Fulltablescanallowed, Description %s FROM Orv$CustomTable "
                   "WHERE "
                   "ID = :ID",
                   {columns}),
            Format("UPDATE Orv$Customtable SET    Name = :Name, Pluralname = :Pluralname, "
                   "Fulltablescanallowed = "
                   ":Fulltablescanallowed, Description = :Description %sWHERE ID = :ID",
                   {sets}),
            Format("INSERT INTO Orv$Customtable (ID, Name, Pluralname, Fulltablescanallowed, Description %s) "
                   "VALUES(:ID, :Name, :Pluralname, :Fulltablescanallowed, :Description %s)",
                   {columns, values}));
        TCustomRow row(*table.Select, *table.Update, *table.Insert,
                       GetOrCreateCustomTableRecord(*cache, fTableID), fTableID);
        row.Text("Name", Written(*this, idxName));
        row.Text("PluralName", Written(*this, idxPluralName));
        row.Text("Description", Written(*this, idxHelpText));
        row.Text("FulltableScanAllowed", Written(*this, idxFullTableScanAllowed));
        if (metaVersion >= 6) {
            row.Integer("Orv$CachedQuery", fCachedQueryID);
            row.Text("IsLookup", Written(*this, idxIsLookup));
        }
        if (metaVersion >= 14) row.Integer("Orv$Filter", fFilterID);
        // Finish has posted the custom record by now, so the table record is derived with the new
        // values in place. With an unchanged row nothing is derived.
        if (row.Finish())
            if (TcmRecord* record = CacheTable(*cache, "ORV$TABLE").Find(fTableID))
                steps.DeriveMetaDataTable(*record);
    }

    if (aDesignMode) {
        std::vector<std::string> identifiers;
        for (const auto& c : fColumnDefs)
            identifiers.push_back(UpperCase(c->Identifier()));
        // Runs before the column rows are written, so that whatever it resets cannot undo them; it
        // is given the names of the columns in the script.
        TcCreateCacheDB::ResetCustomColumns(*cache, ta, session, fTableID, &steps, &identifiers);
    }

    // The column rows, with statements prepared once for every column.
    const bool readOnly = metaVersion >= 11;
    TCustomStatements statements(
        ta,
        std::string(
            "SELECT ID, Name, Required, Calculatedinbackground, Ibgenerator, Usegenerator, Requiredwarning, "
            "Shortname, Suppresslookup, Orv$Cachedquery, Orv$Filter,    Displaylength, Displayheight, "
            "Displayformat, Editformat, Defaultvalue, Visible, Orv$Filteroperator, Tabstop, Description") +
            (readOnly ? ", ReadOnly " : " ") + "FROM Orv$CustomColumn " + "WHERE ID = :ID ",
        std::string(
            "UPDATE Orv$Customcolumn SET    Name = :Name, Required = :Required, Calculatedinbackground = "
            ":Calculatedinbackground,    Ibgenerator = :Ibgenerator, Usegenerator = :Usegenerator, "
            "Requiredwarning = :Requiredwarning,    Shortname = :Shortname, Suppresslookup = "
            ":Suppresslookup, Orv$Cachedquery = :Orv$Cachedquery,    Orv$Filter = :Orv$Filter, "
            "Displaylength = :Displaylength, Displayheight = :Displayheight,    Displayformat = "
            ":Displayformat, Editformat = :Editformat, Defaultvalue = :Defaultvalue,    Visible = "
            ":Visible, Orv$Filteroperator = :Orv$Filteroperator, Tabstop = :Tabstop, Description = "
            ":Description ") +
            (readOnly ? ", ReadOnly = :ReadOnly " : "") + "WHERE ID = :ID ",
        std::string(
            "INSERT INTO Orv$Customcolumn (ID, Name, Required, Calculatedinbackground, Ibgenerator, "
            "Usegenerator, Requiredwarning, Shortname, Suppresslookup,    Orv$Cachedquery, Orv$Filter, "
            "Displaylength, Displayheight, Displayformat, Editformat, Defaultvalue, Visible, "
            "Orv$Filteroperator, Tabstop, Description") +
            (readOnly ? ", ReadOnly " : "") + ") " +
            "VALUES(:ID, :Name, :Required, :Calculatedinbackground, :Ibgenerator, :Usegenerator, "
            ":Requiredwarning, "
            ":Shortname, :Suppresslookup, " +
            "   :Orv$Cachedquery, :Orv$Filter, :Displaylength, :Displayheight, :Displayformat, :Editformat, "
            ":Defaultvalue, :Visible, :Orv$Filteroperator, :Tabstop, :Description" +
            (readOnly ? ", :ReadOnly" : "") + ")");
    TcmTable& cacheColumns = CacheTable(*cache, "ORV$COLUMN");
    for (const auto& c : fColumnDefs) {
        const int id = fCacheDB ? fCacheDB->ColumnID(fTableID, c->Identifier()) : 0;
        TcmRecord* record = id ? cacheColumns.Find(id) : nullptr;
        // Without a catalog, or for a column the cache does not hold, there is no record to
        // customise and the definition is skipped without a message.
        if (!record) continue;
        using C = TcColumnDef;
        // Each pass makes its own row, so if an exception leaves the loop only the edit of the
        // current column is cancelled; the cache records of earlier columns are already posted.
        TCustomRow row(*statements.Select, *statements.Update, *statements.Insert,
                       GetOrCreateCustomColumnRecord(*cache, id), id);
        row.Text("Name", Written(*c, C::idxName));
        row.Text("Required", Written(*c, C::idxRequired));
        row.Text("Calculatedinbackground", Written(*c, C::idxCalculatedInBackground));
        row.Text("Ibgenerator", Written(*c, C::idxGenerator));
        row.Text("Usegenerator", Written(*c, C::idxUseGenerator));
        row.Text("Requiredwarning", Written(*c, C::idxRequiredWarning));
        row.Text("Shortname", Written(*c, C::idxShortName));
        row.Text("Suppresslookup", Written(*c, C::idxSuppressLookup));
        row.Integer("Orv$Cachedquery", c->CachedQueryID());
        row.Integer("Orv$Filter", c->FilterID());
        row.Integer("Displaylength", WrittenInteger(*c, C::idxDisplayLength));
        row.Integer("Displayheight", WrittenInteger(*c, C::idxDisplayHeight));
        row.Text("Displayformat", Written(*c, C::idxDisplayFormat));
        row.Text("Editformat", Written(*c, C::idxEditFormat));
        row.Text("Defaultvalue", Written(*c, C::idxDefaultValue));
        row.Text("Visible", Written(*c, C::idxVisible));
        row.Integer("Orv$Filteroperator", c->FilterOperatorID());
        row.Text("Tabstop", Written(*c, C::idxTabStop));
        row.Text("Description", Written(*c, C::idxHelpText));
        if (readOnly) row.Text("ReadOnly", Written(*c, C::idxReadOnly));
        if (row.Finish()) steps.DeriveMetaDataColumn(*record);
    }

    if (aDesignMode) {
        // Columns that refer to this table take their lookup and filter from it.
        auto q = ta.CreateQry(
            "SELECT FK.Orv$BaseColumn FROM    Orv$ForeignKey FK WHERE    FK.Orv$RefTable = :ID ");
        q->ParamByName("ID").SetAsInteger(fTableID);
        // The IDs are read in full and the query closed before deriving starts, so the derivation
        // can use the same transaction without an open cursor beside it.
        std::vector<int> referring;
        for (q->Open(); !q->Eof(); q->Next())
            if (!q->Fields(0).IsNull()) referring.push_back(q->Fields(0).AsInteger());
        q->Close();
        for (int id : referring)
            if (TcmRecord* record = cacheColumns.Find(id)) steps.DeriveMetaDataColumn(*record);
    }
}

// DOMAIN views.

const TcViewAttributesDef& TcDomainViewDef::AttributesDefOf() {
    static const std::unique_ptr<TcViewAttributesDef> table = [] {
        auto t = std::make_unique<TcViewAttributesDef>(std::vector<TViewTokenKind>{tkOpenDomain},
                                                       std::vector<TViewTokenKind>{tkClose});
        t->Assign(TcViewDef::AttributesDefOf());
        t->PadAttributesDef(idxDefaultValue);
        t->Add<A>("DefaultValue");
        t->Add<A>("DisplayFormat");
        t->Add<TcIntegerAttributeDef>("DisplayHeight");
        t->Add<TcIntegerAttributeDef>("DisplayLength");
        t->Add<A>("EditFormat");
        t->Add<TcUppercasedAttributeDef>("CachedQuery")
            .SetDescription("Identifier of the lookup (cached query).");
        // The setting can be written under either name, which is why Check looks for the line of
        // both.
        t->AddAlias("Lookup", "CachedQuery");
        t->Add<TcUppercasedAttributeDef>("FilterOperator");
        t->AddAlias("SearchOperator", "FilterOperator");
        t->Add<TcYNAttributeDef>("TabStop");
        t->Add<TcYNAttributeDef>("Visible");
        // The six events must stay next to one another and in this order: Check walks the range
        // from idxOnChange to idxOnForeignKeySearch, and AddDomainCode reads them as method
        // attributes.
        t->Add<TcMethodAttributeDef>("OnChange", crOnChange);
        t->Add<TcMethodAttributeDef>("OnValidate", crOnValidate);
        t->Add<TcMethodAttributeDef>("OnDialogShow", crOnDialogShow);
        t->Add<TcMethodAttributeDef>("OnLookupAdd", crOnLookupAdd);
        t->Add<TcMethodAttributeDef>("OnForeignKeyAdd", crOnForeignKeyAdd);
        t->Add<TcMethodAttributeDef>("OnForeignKeySearch", crOnForeignKeySearch);
        return t;
    }();
    return *table;
}

TcDomainViewDef::TcDomainViewDef(IViewSession* aCT, IViewCatalog* aCacheDB)
    : TcPersistentViewDef(aCT, aCacheDB, AttributesDefOf()) {}

// Looks for the domain in the cache, or in the database when there is no cache at all. A cache
// that lacks the domain is not followed by a query: the ID stays 0 and Check reports an error.
void TcDomainViewDef::Parse(IViewParser& aParser) {
    fDomainID = 0;
    fDomainLookedUp = true;
    const std::string identifier = UpperCase(Identifier());
    if (TcCacheDB* cache = PersistCacheDB()) {
        if (TcmTable* domains = cache->TableByIdentifier("ORV$DOMAIN")) {
            const int32_t index = IndexByIdentifierOrKey(*domains, "UC1_ORV$DOMAIN", "IDENTIFIER");
            if (TcmRecord* r =
                    index < 0 ? nullptr : domains->Find(index, std::vector<std::string>{identifier}))
                fDomainID = r->Nvl(domains->ColumnByIdentifier("ID"), int32_t(0));
        }
    } else if (TcTransaction* ta = fCT ? fCT->Transaction() : nullptr) {
        fDomainID = QueryIntWithParam(
            *ta, "SELECT ID FROM Orv$Domain WHERE Identifier = CAST(:Value AS VARCHAR(8191))", identifier);
    } else {
        // With neither source the domain could not be looked up, so Check must not call it
        // unknown.
        fDomainLookedUp = false;
    }
    TcPersistentViewDef::Parse(aParser);
}

void TcDomainViewDef::Check(IViewParser& aParser) {
    TcPersistentViewDef::Check(aParser);
    if (fDomainID == 0 && fDomainLookedUp)
        aParser.AddMessage("Domain %s unknown.", {Identifier()}, -1, vpmError);
    IViewCatalog* catalog = fCacheDB ? fCacheDB : aParser.CacheDB();
    if (!catalog) return;
    const std::string lookup = Lookup();
    fCachedQueryID = lookup.empty() ? 0 : catalog->CachedQueryID(lookup);
    if (!lookup.empty() && fCachedQueryID == 0) {
        const int line = PropertyLine("CACHEDQUERY");
        aParser.AddMessage("Lookup %s unknown.", {lookup}, line >= 0 ? line : PropertyLine("LOOKUP"),
                           vpmWarning);
    }
    fFilterOperatorID = SearchOperatorID(SearchOperator(), *catalog, &aParser);
    if (!aParser.CheckForWarnings() || fDomainID == 0) return;
    bool hasCode = false;
    for (int index = idxOnChange; index <= idxOnForeignKeySearch; ++index)
        hasCode = hasCode || IsCodeScriptMethod(AttributesDef().GetDef(index).Identifier());
    TcTransaction* ta = fCT ? fCT->Transaction() : nullptr;
    if (!hasCode || !ta) return;
    // The code of a domain is added to a dataset's script by TcDatasetViewDef, so a table without
    // a dataset view does not run it. The outer join with V.ID IS NULL picks just the columns of
    // those tables, and each gets a warning.
    auto q = ta->CreateQry("SELECT T.Identifier TableIdentifier, D.Identifier DomainIdentifier, C.Identifier "
                           "ColumnIdentifier FROM    "
                           "Orv$Domain D    JOIN Orv$Column C ON C.Orv$Domain = D.ID    JOIN Orv$Table T ON "
                           "C.Orv$Table = T.ID    "
                           "LEFT OUTER JOIN Orv$View V ON V.Identifier = T.Identifier AND V.Orv$ViewType = "
                           "'DATA' WHERE    D.ID = "
                           ":Domain AND    V.ID IS NULL ORDER BY 1, 2, 3 ");
    q->ParamByName("Domain").SetAsInteger(fDomainID);
    for (q->Open(); !q->Eof(); q->Next())
        aParser.AddMessage(
            "Dataset %s has no script. The code of domain %s will not be executed for column %s.",
            {q->Fields(0).AsString(), q->Fields(1).AsString(), q->Fields(2).AsString()}, -1, vpmWarning);
}

void TcDomainViewDef::GetViewCodeScriptLines(TStringList& aHandlerLines, TStringList& aDatasetHandlerLines,
                                             TStringList& aDeclarations) {
    TcPersistentViewDef::GetViewCodeScriptLines(aHandlerLines, aDatasetHandlerLines, aDeclarations);
    // Registered under a made-up column name, DOMAIN_CITY for domain CITY; the real columns get
    // their lines from AddDomainCode when the script of their dataset is built.
    AddMethodRegistrations(aHandlerLines, "DOMAIN_" + Identifier(), rpMeta, fVersion, rtcDataset, "");
}

// Stores the domain row and, if it was written, derives the domain; in design mode its columns
// follow. Relies on the IDs that Parse and Check have set, and does nothing for an unknown domain.
void TcDomainViewDef::MakePersistent(bool aDesignMode) {
    if (fDomainID == 0) return;
    TcCacheDB* cache = PersistCacheDB();
    if (!cache) RaiseDeveloperError("A persistent definition needs a cache database.");
    TcTransaction& ta = RequireTransaction(fCT);
    TCustomStatements statements(
        ta,
        "SELECT ID, Orv$Cachedquery, Orv$FilterOperator, Displaylength, Displayheight, Displayformat, "
        "Editformat, "
        "Defaultvalue, Visible, Tabstop FROM Orv$Customdomain WHERE ID = :ID",
        "UPDATE Orv$Customdomain SET    Orv$Cachedquery = :Orv$Cachedquery, Orv$FilterOperator = "
        ":Orv$FilterOperator, Displaylength = :Displaylength, Displayheight = :Displayheight,    "
        "Displayformat = "
        ":Displayformat, Editformat = :Editformat, Defaultvalue = :Defaultvalue, Visible = :Visible,    "
        "Tabstop = "
        ":Tabstop WHERE ID = :ID ",
        "INSERT INTO Orv$Customdomain (ID, Orv$Cachedquery, Orv$FilterOperator, Displaylength, "
        "Displayheight, "
        "Displayformat, Editformat, Defaultvalue, Visible, Tabstop)    VALUES(:ID, :Orv$Cachedquery, "
        ":Orv$FilterOperator, :Displaylength, :Displayheight, :Displayformat, :Editformat, :Defaultvalue, "
        ":Visible, :Tabstop) ");
    bool changed = false;
    {
        // The block ends the row's life before the derivation starts; changed is kept outside to
        // carry the result over.
        TCustomRow row(*statements.Select, *statements.Update, *statements.Insert,
                       GetOrCreateCustomDomainRecord(*cache, fDomainID), fDomainID);
        row.Integer("Orv$Cachedquery", fCachedQueryID);
        row.Integer("Orv$FilterOperator", fFilterOperatorID);
        row.Integer("Displaylength", WrittenInteger(*this, idxDisplayLength));
        row.Integer("Displayheight", WrittenInteger(*this, idxDisplayHeight));
        row.Text("Displayformat", Written(*this, idxDisplayFormat));
        row.Text("Editformat", Written(*this, idxEditFormat));
        row.Text("Defaultvalue", Written(*this, idxDefaultValue));
        row.Text("Visible", Written(*this, idxVisible));
        row.Text("Tabstop", Written(*this, idxTabStop));
        changed = row.Finish();
    }
    if (changed) {
        TPersistBuildSession session(*fCT, *cache);
        TcCreateCacheDB steps(ta, session);
        steps.SetCacheDB(cache);
        if (TcmRecord* domain = CacheTable(*cache, "ORV$DOMAIN").Find(fDomainID))
            steps.DeriveMetaDataDomain(*domain);
        if (aDesignMode)
            for (TcmRecord* column :
                 RecordsBy(CacheTable(*cache, "ORV$COLUMN"), "FK2_ORV$COLUMN", "ORV$DOMAIN", fDomainID))
                steps.DeriveMetaDataColumn(*column);
    }
    // Runs even when the row is unchanged: the code of the domain is built into the scripts of the
    // datasets and is not part of this row, so comparing the row says nothing about it.
    if (aDesignMode) UpdateDependantDatasetViews();
}

// DISTINCT is needed because a table may use the domain in several columns and its view should be
// announced once. The IDs are collected and the query closed before the handler is called, so no
// cursor is open while it runs; without a handler nothing is announced.
void TcDomainViewDef::UpdateDependantDatasetViews() {
    TcTransaction& ta = RequireTransaction(fCT);
    auto q = ta.CreateQry(
        "SELECT DISTINCT V.ID FROM    Orv$Domain D    JOIN Orv$Column C ON C.Orv$Domain = D.ID    "
        "JOIN Orv$Table T ON T.ID = C.Orv$Table    JOIN Orv$View V ON V.Identifier = T.Identifier "
        "AND V.Orv$ViewType = 'DATA' WHERE    D.ID = :ID ");
    q->ParamByName("ID").SetAsInteger(fDomainID);
    std::vector<int> views;
    for (q->Open(); !q->Eof(); q->Next())
        views.push_back(q->Fields(0).AsInteger());
    q->Close();
    if (OnDatasetViewChanged)
        for (int id : views)
            OnDatasetViewChanged(*this, id);
}

// For any other token the result is null and aViewType keeps the value it had, so the caller has
// to test the pointer first.
std::unique_ptr<TcViewDef> CreatePersistentViewDef(TViewTokenKind aToken, IViewSession* aCT,
                                                   IViewCatalog* aCacheDB, TViewType& aViewType) {
    switch (aToken) {
    case tkOpenDataset:
        aViewType = vtDataset;
        return std::make_unique<TcDatasetViewDef>(aCT, aCacheDB);
    case tkOpenDomain:
        aViewType = vtDomain;
        return std::make_unique<TcDomainViewDef>(aCT, aCacheDB);
    default:
        return nullptr;
    }
}

} // namespace vor
