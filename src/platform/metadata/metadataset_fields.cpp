// The metadataset's field side: table and column properties from the
// session's cache database, the field states rules switch (enabled,
// read-only, required, required warning, colour), the required checks and
// their messages, values set or proposed by rules, and lookups bound to
// fields.
#include <cmath>
#include <map>
#include <memory>

#include "core/date_time.hpp"
#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/text_routines.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "memdb/datatype_conversion.hpp"
#include "memdb/memdb_types.hpp"
#include "platform/cachedb/cache_db.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/presenter.hpp"
#include "platform/session/style_guide.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/views/column_defs.hpp"

namespace vor {

namespace {

//! The filter operator of a column with a lookup: "in the list".
constexpr int32_t kLookupFilterOperator = 13;

//! One row of a metadata table, from the cache database or the database.
class TMetadataRow {
public:
    // Rows are handed out as unique_ptr to this base, so the virtual destructor is what lets
    // TQueryRow close its query when a row goes out of scope.
    virtual ~TMetadataRow() = default;
    // A column the row doesn't have must answer true here. Both implementations do so, and the
    // helpers below rely on it to read tables that lack a column.
    virtual bool IsNull(std::string_view aColumn) const = 0;
    virtual std::string Text(std::string_view aColumn) const = 0;
};

// A view on a record inside the cache database. It holds a reference and copies nothing, so it may
// not outlive the record.
class TCachedRow : public TMetadataRow {
public:
    explicit TCachedRow(const TcmRecord& aRecord) : fRecord(aRecord) {}
    bool IsNull(std::string_view aColumn) const override {
        const int index = fRecord.Table()->ColumnByIdentifier(aColumn);
        // A negative index means the table has no such column, which reads as null.
        return index < 0 || fRecord.IsNull(index);
    }
    std::string Text(std::string_view aColumn) const override {
        return IsNull(aColumn) ? std::string()
                               : fRecord.GetAsString(fRecord.Table()->ColumnByIdentifier(aColumn));
    }

private:
    const TcmRecord& fRecord;
};

// A view on the current row of an open query. The query belongs to TMetadataRows and is shared by
// successive rows of the same table, so a row must be gone before the next Find on that table.
class TQueryRow : public TMetadataRow {
public:
    explicit TQueryRow(TcQuery& aQuery) : fQuery(aQuery) {}
    // Closing here frees the shared query for its next execution; the query object itself stays in
    // the map.
    ~TQueryRow() override { fQuery.Close(); }
    bool IsNull(std::string_view aColumn) const override {
        // FindField gives null for a column outside the result set, and that counts as a null
        // value. Text asks IsNull first, so FieldByName runs just for columns that exist.
        const TcQueryField* field = fQuery.FindField(aColumn);
        return !field || field->IsNull();
    }
    std::string Text(std::string_view aColumn) const override {
        return IsNull(aColumn) ? std::string() : fQuery.FieldByName(aColumn).AsString();
    }

private:
    TcQuery& fQuery;
};

//! The metadata rows by table and ID: from the cache database when the
//! session has one; otherwise from the database, where the model rows
//! (Orv$Table, Orv$Column) stand for the derived ones the cache holds.
class TMetadataRows {
public:
    TMetadataRows(const TcCacheDB* aCacheDB, TcTransaction& aTA) : fCacheDB(aCacheDB), fTA(aTA) {}
    // Gives null for a negative ID, an unknown table or a missing row. Callers can therefore pass
    // on the -1 that Number returns for an empty reference and simply get no row.
    std::unique_ptr<TMetadataRow> Find(const std::string& aTable, int32_t aID) {
        if (aID < 0) return nullptr;
        if (fCacheDB) {
            TcmTable* table = fCacheDB->TableByIdentifier(aTable);
            TcmRecord* record = table ? table->Find(aID) : nullptr;
            return record ? std::make_unique<TCachedRow>(*record) : nullptr;
        }
        // Without a cache, ODB$DERIVEDCOLUMN and ORV$COLUMN end up at the same source and so at
        // the same query. FetchDefaultProperties reads both for one column, which works because
        // the first row is destroyed before the second is looked up.
        const std::string source = aTable == "ODB$DERIVEDTABLE"    ? "ORV$TABLE"
                                   : aTable == "ODB$DERIVEDCOLUMN" ? "ORV$COLUMN"
                                                                   : aTable;
        // One query per source table, created on first use and then executed again with another
        // ID. A dataset of 50 columns thus needs a single ORV$COLUMN query, not 50.
        std::unique_ptr<TcQuery>& query = fQueries[source];
        if (!query) query = fTA.CreateQry("SELECT * FROM " + source + " WHERE ID = :ID");
        query->ParamByName("ID").SetAsInteger(aID);
        query->Execute();
        if (query->Eof()) {
            // No TQueryRow is made in this case, so nothing else would close the query.
            query->Close();
            return nullptr;
        }
        return std::make_unique<TQueryRow>(*query);
    }

private:
    // Null means that the session has no cache database and the rows come from queries on fTA.
    const TcCacheDB* fCacheDB;
    TcTransaction& fTA;
    std::map<std::string, std::unique_ptr<TcQuery>> fQueries;
};

// A missing row reads as a row of nulls. With the helpers below, that gives empty texts, -1 for
// numbers, false for Yes and true for NotNo, so callers need no separate test for a missing row.
bool IsNull(const TMetadataRow* aRow, std::string_view aColumn) {
    return !aRow || aRow->IsNull(aColumn);
}

std::string Text(const TMetadataRow* aRow, std::string_view aColumn) {
    return aRow ? aRow->Text(aColumn) : std::string();
}

//! The number in the column; -1 for a null one.
int32_t Number(const TMetadataRow* aRow, std::string_view aColumn) {
    // The null test has to come first, because std::stod throws on an empty text. A value such as
    // "12.0" becomes 12.
    if (IsNull(aRow, aColumn)) return -1;
    // key columns come over as integers or as decimals without a fraction
    return static_cast<int32_t>(std::lround(std::stod(Text(aRow, aColumn))));
}

bool Yes(const TMetadataRow* aRow, std::string_view aColumn) {
    return Text(aRow, aColumn) == "Y";
}

//! A flag that holds unless it says "N".
bool NotNo(const TMetadataRow* aRow, std::string_view aColumn) {
    // Null, an empty text and a missing column all count as yes, the opposite of Yes above. It
    // suits flags such as VISIBLE and TABSTOP, which hold by default.
    return Text(aRow, aColumn) != "N";
}

//! The datatype of an expression column's field; a large integer counts as
//! an integer here.
TLogicalDatatype DatatypeOfField(const TField& aField) {
    return aField.DataType() == ftLargeint ? ldInteger
                                           : ConvertTFieldDataTypeToLogicalDataType(aField.DataType());
}

bool IsDateTimeColumn(const TcColumnInfo& aColumn) {
    return aColumn.Datatype == ldDate || aColumn.Datatype == ldTime || aColumn.Datatype == ldTimeStamp;
}

} // namespace

// ------------------------------------------------------------- properties

TcCacheDB& TcMetadataset::CacheDatabase() const {
    // The cast fails for a null cache as well as for a cache of another type, and both raise the
    // internal error. FetchDefaultProperties makes the same cast itself because it can go on
    // without a cache.
    auto* cache = dynamic_cast<TcSessionCacheDB*>(fSession->CacheDB());
    if (!cache) RaiseInternalError("TcMetaDataset.FetchDefaultProperties", "No cachedb assigned.");
    return cache->CacheDatabase();
}

// Fills the tables first and then the columns. For a column the order is domain, derived
// properties, read-only rules, foreign key, lookup; later steps overwrite what earlier ones set,
// so the order matters. With aReFetch the foreign keys of the previous run are dropped and built
// again.
void TcMetadataset::FetchDefaultProperties(bool aReFetch) {
    // A session without a cache database reads the model rows themselves.
    auto* cache = dynamic_cast<TcSessionCacheDB*>(fSession->CacheDB());
    const TcCacheDB* cacheDB = cache ? &cache->CacheDatabase() : nullptr;
    TMetadataRows rows(cacheDB, fCT->TA());
    const int32_t metaVersion = fSession->MetaVersion();
    for (const auto& table : fTables) {
        const std::unique_ptr<TMetadataRow> derived = rows.Find("ODB$DERIVEDTABLE", table->ID);
        // The question mark shows that the table has no metadata row at all. A row with a null
        // NAME gives an empty name instead.
        table->Name = derived ? Text(derived.get(), "NAME") : "?";
        table->PluralName = derived ? Text(derived.get(), "PLURALNAME") : "?";
        table->Description = Text(derived.get(), "DESCRIPTION");
        table->Language = IsNull(derived.get(), "ORV$LANGUAGE") ? "EN" : Text(derived.get(), "ORV$LANGUAGE");
        table->FullTableScanAllowed = Yes(derived.get(), "FULLTABLESCANALLOWED");
        // Below version 14 the filter isn't read and -1 stands for no filter.
        table->FilterID = metaVersion >= 14 ? Number(derived.get(), "ORV$FILTER") : -1;
    }
    // The loop below appends to this list, so without clearing it a second run would enter the
    // foreign key columns twice.
    if (aReFetch) fForeignKeyColumns.clear();
    for (const auto& owned : fColumns) {
        TcColumnInfo& column = *owned;
        if (column.Expression) {
            // Expression columns have no metadata row; their properties come from the field of the
            // open data set. None of the steps below apply to them.
            DeriveDefaultPropertiesForExpressionColumn(column);
            continue;
        }
        // A virtual column takes what its base column has, when it has one.
        const TcViewVirtualColumnDef* virtualDef = VirtualColumnDef(column);
        const int32_t columnID = virtualDef ? virtualDef->BaseColumnID() : column.ID;
        // A virtual column without a base column has nothing to look up here and keeps the
        // properties it already has.
        if (virtualDef && columnID <= 0) continue;
        int32_t domainID = -1;
        // This row supplies just the two references. When it is missing, domainID stays -1, the
        // domain lookup below finds nothing, and the column keeps its datatype, length and scale.
        if (const std::unique_ptr<TMetadataRow> row = rows.Find("ORV$COLUMN", columnID)) {
            domainID = Number(row.get(), "ORV$DOMAIN");
            column.ForeignKeyID = Number(row.get(), "ORV$FOREIGNKEY");
        }
        if (const std::unique_ptr<TMetadataRow> domain = rows.Find("ORV$DOMAIN", domainID)) {
            column.DomainID = domainID;
            column.DomainIdentifier = Text(domain.get(), "IDENTIFIER");
            // A domain without a datatype leaves the column's own datatype standing, while length
            // and scale are taken over even when null, as -1.
            if (!IsNull(domain.get(), "DATATYPE"))
                column.Datatype = StrToLogicalDatatype(Trim(Text(domain.get(), "DATATYPE")));
            column.Length = Number(domain.get(), "LENGTH_");
            column.Scale = Number(domain.get(), "SCALE_");
        }
        // When there is no derived row, all these properties keep their earlier values. With a
        // row, null columns do overwrite: texts become empty and numbers -1.
        if (const std::unique_ptr<TMetadataRow> derived = rows.Find("ODB$DERIVEDCOLUMN", columnID)) {
            const TMetadataRow* d = derived.get();
            column.Name = Text(d, "NAME");
            column.Description = Text(d, "DESCRIPTION");
            column.SetRequired(Yes(d, "REQUIRED"));
            column.RequiredWarning = Yes(d, "REQUIREDWARNING");
            column.ShortName = Text(d, "SHORTNAME");
            column.SuppressLookup = Yes(d, "SUPPRESSLOOKUP");
            column.CachedQueryID = Number(d, "ORV$CACHEDQUERY");
            column.FilterID = Number(d, "ORV$FILTER");
            column.SetDisplayLength(Number(d, "DISPLAYLENGTH"));
            column.DisplayHeight = Number(d, "DISPLAYHEIGHT");
            column.DisplayFormat = Text(d, "DISPLAYFORMAT");
            column.EditFormat = Text(d, "EDITFORMAT");
            column.DefaultValue = Text(d, "DEFAULTVALUE");
            column.Visible = NotNo(d, "VISIBLE");
            column.FilterOperator = Number(d, "ORV$FILTEROPERATOR");
            column.TabStop = NotNo(d, "TABSTOP");
            column.SetCalculatedInBackground(Yes(d, "CALCULATEDINBACKGROUND"));
            column.Generator = Text(d, "IBGENERATOR");
            column.UseGenerator = Yes(d, "USEGENERATOR");
            // This can switch read-only on but not off, so a column that was read-only before the
            // fetch stays so.
            if (metaVersion > 10 && Yes(d, "READONLY")) column.SetReadonly(true);
        }
        if (column.Name.empty()) column.Name = column.Identifier;
        // Remembers the column's own length before a lookup replaces it below. SetCachedQuery goes
        // back to this value when the lookup is taken away.
        column.InternalDisplayLength = column.DisplayLength();
        // Long texts are treated as memos from 256 characters on: a length of 255 stays ldVarChar,
        // 256 becomes ldMemo.
        if (column.Datatype == ldVarChar && column.Length >= 256) column.Datatype = ldMemo;
        if (aReFetch) column.ForeignKey.reset();
        // Has to follow the derived properties, so that a read-only dataset wins over what the
        // metadata says about a single column.
        if (fReadonly) column.SetReadonly(true);
        // Virtual columns don't count as joined, whatever table they carry, so the block below
        // leaves them alone.
        column.Joined = !virtualDef && column.Table != fMainTable;
        // A column of another table than the main table is shown, never written.
        if (column.Table && column.Joined && !column.Readonly()) {
            column.SetReadonly(true);
            column.SetRequired(false);
            column.RequiredWarning = false;
        }
        // Foreign keys and lookups are the cache database's objects.
        if (!cacheDB) continue;
        if (column.ForeignKeyID != -1) {
            column.ForeignKey = std::make_unique<TcRelationInfo>(FetchRelationInfo(column.ForeignKeyID));
            // The list holds plain pointers into fColumns, which owns the columns. They stay valid
            // as long as the column objects themselves do.
            fForeignKeyColumns.push_back(&column);
        }
        // SuppressLookup leaves CachedQueryID filled in. Such a column gets no lookup here, and it
        // doesn't get the Yes/No list below either, as that one asks for an ID of -1.
        if (column.CachedQueryID != -1 && !column.SuppressLookup) {
            TcmCachedQuery* query = cacheDB->GetCachedQueryByID(column.CachedQueryID);
            if (query) {
                // A generated lookup of a foreign key gives way to the lookup
                // of the referenced table, when there is one.
                if (metaVersion >= 6 && column.ForeignKey && TCachedRow(*query).Text("ISGENERATED") == "Y")
                    if (TcmCachedQuery* own =
                            cacheDB->GetCachedQueryByIdentifier(column.ForeignKey->RefTableIdentifier)) {
                        query = own;
                        // The ID has to follow the query that was chosen, because later code tells
                        // by the ID whether the column has a lookup.
                        column.CachedQueryID = own->ID();
                    }
                // A live lookup, type 'L', is kept just for foreign key columns. For any other
                // column the ID goes back to -1, which lets the Yes/No test below have its turn.
                if (query->Type() == 'L' && !column.ForeignKey) {
                    column.CachedQueryID = -1;
                } else {
                    column.SetCachedQuery(query);
                    // The user sees the lookup's text and not the key, so the width comes from the
                    // lookup.
                    if (TcCachedQueryLookup* lookup = column.CachedQueryLookup())
                        column.SetDisplayLength(lookup->GetDisplayLength());
                }
            } else {
                // A missing lookup is reported but doesn't stop the fetch; the column goes on
                // without one.
                fSession->ShowMessage(Format("Lookup %d not found.", {column.CachedQueryID}));
                column.CachedQueryID = -1;
            }
            column.FilterOperator = kLookupFilterOperator;
        }
        // Reached by columns that never had a lookup and by those that lost it just above. The
        // domain names that count depend on the metadata version: from 3 on just Orv$YesNo, before
        // that also YesNo and JaNee.
        if (column.CachedQueryID == -1) {
            // Yes/No domains show as a list of their two values.
            std::string lookup;
            std::string missing;
            if (metaVersion >= 3 && SameText(column.DomainIdentifier, "Orv$YesNo")) {
                lookup = "Orv$YesNo";
                missing = "CachedQuery Orv$YesNo not found.";
            } else if (metaVersion < 3 && (SameText(column.DomainIdentifier, "YesNo") ||
                                           SameText(column.DomainIdentifier, "Orv$YesNo"))) {
                lookup = "YesNo";
                missing = "CachedQuery YesNo not found.";
            } else if (metaVersion < 3 && SameText(column.DomainIdentifier, "JaNee")) {
                lookup = "JaNee";
                missing = "CachedQuery JaNee niet gevonden.";
            }
            if (!lookup.empty()) {
                // Identifiers are passed in upper case, so "Orv$YesNo" is searched as "ORV$YESNO".
                TcmCachedQuery* query = cacheDB->GetCachedQueryByIdentifier(UpperCase(lookup));
                // Unlike a missing lookup of a single column, a missing Yes/No list ends the fetch
                // with a developer error.
                if (!query) RaiseDeveloperError(missing);
                column.CachedQueryID = query->ID();
                column.SetCachedQuery(query);
                if (TcCachedQueryLookup* cached = column.CachedQueryLookup())
                    column.SetDisplayLength(cached->GetDisplayLength());
            }
        }
    }
}

// Takes the properties from the view's definition instead of the metadata tables. Datatype, length
// and scale are set early because the defaults for display length, height and formats are worked
// out from them.
void TcMetadataset::DeriveDefaultPropertiesForVirtualColumn(TcColumnInfo& aColumn,
                                                            const TcViewVirtualColumnDef& aDef) {
    // Without a data set the column is left exactly as it was.
    if (!Dataset()) return;
    using D = TcViewVirtualColumnDef;
    aColumn.Identifier = aDef.Identifier();
    aColumn.Fieldname = UpperCase(aDef.Identifier());
    aColumn.Name = aDef.Name();
    aColumn.Expression = false;
    aColumn.Datatype = StrToLogicalDatatype(Trim(aDef.DataType()));
    aColumn.Length = aDef.Length_();
    aColumn.Scale = aDef.Scale_();
    aColumn.SetRequired(aDef.GetYNAttribute(D::idxRequired));
    aColumn.RequiredWarning = aDef.GetYNAttribute(D::idxRequiredWarning);
    aColumn.SetReadonly(aDef.GetYNAttribute(D::idxReadOnly));
    aColumn.ShortName = aDef.ShortName();
    aColumn.Description.clear();
    const int32_t displayLength = aDef.GetIntegerAttribute(D::idxDisplayLength);
    // Zero means that the definition gives no length. A definition with 20 yields 20; one with 0
    // yields the default for the datatype, length and scale set above. The display height works
    // the same way.
    aColumn.SetDisplayLength(displayLength != 0
                                 ? displayLength
                                 : DefaultDisplayLength(aColumn.Datatype, aColumn.Length, aColumn.Scale));
    aColumn.InternalDisplayLength = aColumn.DisplayLength();
    const int32_t displayHeight = aDef.GetIntegerAttribute(D::idxDisplayHeight);
    aColumn.DisplayHeight = displayHeight != 0 ? displayHeight : DefaultDisplayHeight(aColumn.Datatype);
    const std::string& displayFormat = aDef.GetStringAttribute(D::idxDisplayFormat);
    aColumn.DisplayFormat = !displayFormat.empty()
                                ? displayFormat
                                : DefaultDisplayFormat(aColumn.Datatype, aColumn.Length, aColumn.Scale);
    const std::string& editFormat = aDef.GetStringAttribute(D::idxEditFormat);
    aColumn.EditFormat =
        !editFormat.empty() ? editFormat : DefaultEditFormat(aColumn.Datatype, aColumn.Length, aColumn.Scale);
    aColumn.DefaultValue = aDef.GetStringAttribute(D::idxDefaultValue);
    aColumn.Visible = true;
    aColumn.FilterOperator = -1;
    aColumn.TabStop = aDef.GetYNAttribute(D::idxTabStop);
    aColumn.Joined = false;
    aColumn.SetCalculatedInBackground(false);
    aColumn.Generator.clear();
    aColumn.UseGenerator = false;
    aColumn.SuppressLookup = false;
    // Clears the references before the lookup is bound below; done afterwards, it would wipe the
    // new CachedQueryID.
    aColumn.ForeignKeyID = aColumn.CachedQueryID = aColumn.FilterID = -1;
    // Must stay the last step, since SetCachedQuery replaces the display length and filter
    // operator set above. It raises an error when the lookup doesn't exist.
    if (!aDef.Lookup().empty()) SetCachedQuery(aColumn, aDef.Lookup());
}

// Builds the properties of a calculated column from its field in the data set, because no metadata
// describes it. Such a column is always read-only and not required, and has no lookup, foreign key
// or generator.
void TcMetadataset::DeriveDefaultPropertiesForExpressionColumn(TcColumnInfo& aColumn) {
    TDataSet* ds = Dataset();
    if (!ds) return;
    // Makes a readable caption from the identifier: "TOTAL_AMOUNT" becomes "Total amount". The
    // test for an empty name protects the access to its first character.
    std::string name = LowerCase(aColumn.Identifier);
    if (!name.empty()) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    for (char& c : name)
        if (c == '_') c = ' ';
    aColumn.Name = name;
    aColumn.Description.clear();
    // If the field isn't there, datatype, length and scale keep their old values and the defaults
    // below are worked out from those.
    if (const TField* field = ds->FindField(aColumn.Fieldname)) {
        aColumn.Datatype = DatatypeOfField(*field);
        // For a BCD field, Size is the number of decimals and not the length. A BCD field with
        // Size 2 gets length 12 and scale 2; other types get their Size as length and scale 0.
        aColumn.Length = field->DataType() == ftBCD ? 12 : field->Size;
        aColumn.Scale = field->DataType() == ftBCD ? field->Size : 0;
    }
    aColumn.SetDisplayLength(DefaultDisplayLength(aColumn.Datatype, aColumn.Length, aColumn.Scale));
    aColumn.DisplayHeight = DefaultDisplayHeight(aColumn.Datatype);
    aColumn.DisplayFormat = DefaultDisplayFormat(aColumn.Datatype, aColumn.Length, aColumn.Scale);
    aColumn.EditFormat = DefaultEditFormat(aColumn.Datatype, aColumn.Length, aColumn.Scale);
    aColumn.InternalDisplayLength = aColumn.DisplayLength();
    aColumn.DomainID = -1;
    aColumn.DomainIdentifier.clear();
    aColumn.DefaultValue.clear();
    aColumn.Visible = true;
    aColumn.FilterOperator = -1;
    aColumn.TabStop = true;
    aColumn.SetRequired(false);
    aColumn.SetReadonly(true);
    aColumn.Joined = false;
    aColumn.SetCalculatedInBackground(true);
    aColumn.Generator.clear();
    aColumn.UseGenerator = false;
    aColumn.RequiredWarning = false;
    aColumn.ShortName = aColumn.Name;
    aColumn.SuppressLookup = false;
    aColumn.ForeignKeyID = aColumn.CachedQueryID = aColumn.FilterID = -1;
    aColumn.Alias = aColumn.Fieldname;
    // Comes after the caption has been made from the old identifier. A repeated fetch therefore
    // makes the caption from the field name.
    aColumn.Identifier = aColumn.Fieldname;
}

void TcMetadataset::SetDatasetConnectionProperties() {
    fDatasetConnection->DeriveRefreshMode();
    fDatasetConnection->ApplyFieldProperties();
    // Without a key column, or with an expression as the key, the whole dataset becomes read-only.
    // SetReadonly also passes this on to the columns and their fields.
    if (!fKeyColumn || fKeyColumn->Expression) SetReadonly(true);
}

// ------------------------------------------------------------ field states

void TcMetadataset::ApplyFieldColor(TcColumnInfo& aColumn) {
    // Read-only goes before required, so a required field that can't be edited doesn't get the
    // required colour. When the whole dataset is read-only the fields keep the normal colour, and
    // the read-only colour marks just the exceptions in an editable one.
    const TcStyleGuide& sg = fSession->SG();
    if (aColumn.Readonly())
        aColumn.SetEditColor(fReadonly ? sg.FieldNormalColor() : sg.FieldReadOnlyColor());
    else if (aColumn.Required() || aColumn.RequiredWarning)
        aColumn.SetEditColor(sg.FieldRequiredColor());
    else
        aColumn.SetEditColor(sg.FieldNormalColor());
}

// Carries the column's state over to the data set's field and the edit colour. Call it after a
// change to the read-only flag; without a field, just the colour is updated.
void TcMetadataset::ApplyFieldState(TcColumnInfo& aColumn) {
    if (TField* field = ColumnField(aColumn)) field->ReadOnly = aColumn.Readonly();
    ApplyFieldColor(aColumn);
}

void TcMetadataset::SetReadonly(bool aValue) {
    // Set before the loop, because ApplyFieldColor looks at fReadonly to choose the colour.
    fReadonly = aValue;
    for (const auto& column : fColumns) {
        if (aValue)
            column->SetReadonly(true);
        else if (!column->ForcedReadOnly())
            column->SetReadonly(false);
        ApplyFieldState(*column);
    }
}

void TcMetadataset::SetFieldEnabled(const std::string& aFieldName, bool aEnabled) {
    TcColumnInfo* column = FindColumnByFieldName(aFieldName);
    // An unknown field name is ignored here and in the other state setters, whereas FocusField,
    // SetFields and SetCachedQuery raise an error for it.
    if (!column) return;
    const bool enabled = aEnabled && !column->ForcedReadOnly();
    // Enabling can't overrule the dataset or a forced column: with fReadonly set, a call with
    // aEnabled true still leaves the field read-only.
    column->SetReadonly(!enabled || fReadonly);
    ApplyFieldState(*column);
}

void TcMetadataset::SetFieldReadonly(const std::string& aFieldName, bool aValue) {
    TcColumnInfo* column = FindColumnByFieldName(aFieldName);
    if (!column) return;
    // Passing false lifts just the field's own state; the dataset's read-only flag and a forced
    // column still win.
    column->SetReadonly(aValue || fReadonly || column->ForcedReadOnly());
    ApplyFieldState(*column);
}

void TcMetadataset::SetFieldRequired(const std::string& aFieldName, bool aValue) {
    TcColumnInfo* column = FindColumnByFieldName(aFieldName);
    if (!column) return;
    column->SetRequired(aValue);
    // Required affects the colour and the later checks, not the field itself, so ApplyFieldColor
    // is enough here.
    if (Dataset()) ApplyFieldColor(*column);
}

void TcMetadataset::SetFieldRequiredWarning(const std::string& aFieldName, bool aValue) {
    TcColumnInfo* column = FindColumnByFieldName(aFieldName);
    if (!column) return;
    column->RequiredWarning = aValue;
    if (Dataset()) ApplyFieldColor(*column);
}

void TcMetadataset::SetFieldState(const std::string& aFieldName, bool aEnabled,
                                  TRequiredState aRequiredState) {
    TcColumnInfo* column = FindColumnByFieldName(aFieldName);
    if (!column) return;
    // Comes first, so the field is already read-only when the default is written further down.
    // That is why that write needs TFieldOwnWrite.
    SetFieldEnabled(aFieldName, aEnabled);
    if (aEnabled) {
        column->SetRequired(aRequiredState == frsRequired);
        column->RequiredWarning = aRequiredState == frsWarning;
    } else {
        // A field switched off holds its default (or nothing) again.
        if (InEditMode())
            if (TField* field = ColumnField(*column)) {
                // The platform's own write: a disabled field is read-only.
                const TFieldOwnWrite own(*field);
                if (!column->DefaultValue.empty()) {
                    // Compared first, so that a field which already holds its default isn't
                    // written again.
                    if (field->AsString() != column->DefaultValue) field->SetAsString(column->DefaultValue);
                } else if (!field->IsNull()) {
                    field->Clear();
                }
            }
        column->SetRequired(false);
        column->RequiredWarning = false;
    }
    // SetFieldEnabled has already applied the state, but with the old required flags. This second
    // call brings the colour in line with the new ones.
    ApplyFieldState(*column);
}

void TcMetadataset::SetFieldColor(const std::string& aFieldName, uint32_t aColor) {
    if (TcColumnInfo* column = FindColumnByFieldName(aFieldName)) ApplyCustomFieldColor(*column, aColor);
}

void TcMetadataset::SetDefaultFieldColor(const std::string& aFieldName) {
    // The colour is worked out again from the column's present state; no earlier colour is
    // remembered.
    if (TcColumnInfo* column = FindColumnByFieldName(aFieldName)) ApplyFieldColor(*column);
}

void TcMetadataset::FocusField(const std::string& aFieldName) {
    TcColumnInfo* column = FindColumnByFieldName(aFieldName);
    if (!column) RaiseDeveloperErrorFmt("Field %s not found in FocusField", {aFieldName});
    FocusColumn(*column);
}

// ---------------------------------------------------------- required checks

void TcMetadataset::CheckFieldRequired(TcColumnInfo& aColumn) {
    TField* field = ColumnField(aColumn);
    // An empty text counts as missing, just like null. A column without a field in the data set
    // passes the check.
    if (!field || (!field->IsNull() && !field->AsString().empty())) return;
    const bool dutch = fSession->Language() == lNL;
    if (aColumn.Required()) {
        FieldError(&aColumn, Format(dutch ? "Er dient een waarde voor veld %s ingevuld te worden."
                                          : "A value has to be entered for field %s.",
                                    {aColumn.Name}));
    } else if (aColumn.RequiredWarning) {
        // Answering yes means that the user wants to fill in the value: FieldError with an empty
        // message puts the focus on the field and aborts silently. After no, the check passes and
        // the field stays empty.
        if (fSession->MessageDialogWarning(
                Format(dutch ? "Er dient een waarde voor veld %s ingevuld te worden. Waarde alsnog invullen?"
                             : "A value has to be entered for field %s. Enter a value?",
                       {aColumn.Name})))
            FieldError(&aColumn, {});
    }
}

void TcMetadataset::CheckRequiredFieldsInRecord(const std::vector<TcColumnInfo*>& aColumns) {
    // An empty list stands for all columns of the dataset.
    if (aColumns.empty()) {
        for (const auto& column : fColumns)
            CheckFieldRequired(*column);
        return;
    }
    for (TcColumnInfo* column : aColumns)
        if (column) CheckFieldRequired(*column);
}

// Checks the given columns in all rows, moving through the data set itself. Here an empty list
// isn't widened to all columns, so the caller has to name them.
void TcMetadataset::CheckRequiredFieldsInDataset(const std::vector<TcColumnInfo*>& aColumns) {
    TDataSet* ds = Dataset();
    if (!ds || ds->IsEmpty()) return;
    // Keeps the controls from following the scan row by row. Both ways out below must enable them
    // again and free the bookmark.
    ds->DisableControls();
    const TBookmark bookmark = ds->GetBookmark();
    try {
        for (ds->First(); !ds->Eof(); ds->Next())
            for (TcColumnInfo* column : aColumns)
                if (column) CheckFieldRequired(*column);
    } catch (...) {
        // The failing row stays current so that it can be corrected.
        ds->FreeBookmark(bookmark);
        ds->EnableControls();
        throw;
    }
    // All rows passed, so the user gets back the row that was current before the scan.
    ds->GotoBookmark(bookmark);
    ds->FreeBookmark(bookmark);
    ds->EnableControls();
}

namespace {

//! The end of every field error: the message as a user error, or a silent abort.
[[noreturn]] void EndFieldError(const std::string& aMessage) {
    if (aMessage.empty()) throw EAbort();
    RaiseUserError(aMessage);
}

} // namespace

// Focus moves before the exception is thrown, as nothing after the throw would run. Without a
// column, just the message is raised; with an empty message, it is a silent abort.
void TcMetadataset::FieldError(TcColumnInfo* aColumn, const std::string& aMessage) {
    if (aColumn) FocusColumn(*aColumn);
    EndFieldError(aMessage);
}

void TcMetadataset::FieldError(const std::string& aFieldName, const std::string& aMessage) {
    FieldError(FindColumnByFieldName(aFieldName), aMessage);
    EndFieldError(aMessage); // also when an override came back
}

void TcMetadataset::FieldError(const std::string& aFieldName, const std::string& aMessage, FormatArgs aArgs) {
    // Formatted once, so the focusing call and the final one raise the same text.
    const std::string message = Format(aMessage, aArgs);
    FieldError(FindColumnByFieldName(aFieldName), message);
    EndFieldError(message);
}

void TcMetadataset::FieldWarning(TcColumnInfo* aColumn, bool aAbortOnYes, const std::string& aMessage) {
    if (aColumn) FocusColumn(*aColumn);
    // The flag names the answer that aborts: with true, yes aborts and no goes on; with false, it
    // is the other way round.
    if (fSession->MessageDialogWarning(aMessage) == aAbortOnYes) throw EAbort();
}

void TcMetadataset::FieldWarning(const std::string& aFieldName, bool aAbortOnYes,
                                 const std::string& aMessage) {
    // An unknown field name gives a null column; the warning is still shown, but no field gets the
    // focus.
    FieldWarning(FindColumnByFieldName(aFieldName), aAbortOnYes, aMessage);
}

void TcMetadataset::FieldWarning(const std::string& aFieldName, bool aAbortOnYes, const std::string& aMessage,
                                 FormatArgs aArgs) {
    FieldWarning(FindColumnByFieldName(aFieldName), aAbortOnYes, Format(aMessage, aArgs));
}

// The first column with the ID counts. When there is none, aName and aVisible are left untouched,
// so look at the result before using them.
bool TcMetadataset::FindColumn(int64_t aColumnID, std::string& aName, bool& aVisible) const {
    for (const auto& column : fColumns)
        if (column->ID == aColumnID) {
            aName = column->Name;
            aVisible = column->Visible;
            return true;
        }
    return false;
}

void TcMetadataset::FieldError(int64_t aColumnID, const std::string& aMessage) {
    // FieldError throws, so the loop ends at the first match. The line after it is reached for an
    // unknown ID and raises the message without moving the focus.
    for (const auto& column : fColumns)
        if (column->ID == aColumnID) FieldError(column.get(), aMessage);
    RaiseUserError(aMessage);
}

// ------------------------------------------------------------------ values

void TcMetadataset::SetFields(const std::vector<std::string>& aFieldNames,
                              const std::vector<std::string>& aValues) {
    // Names and values belong together by position. If one list is longer, its surplus entries are
    // ignored.
    for (size_t i = 0; i < aFieldNames.size() && i < aValues.size(); ++i) {
        TcColumnInfo* column = FindColumnByFieldName(aFieldNames[i]);
        TField* field = column ? ColumnField(*column) : nullptr;
        // Pairs before the failing one have already been written by then; this method doesn't undo
        // them.
        if (!field) RaiseDeveloperErrorFmt("Column %s not found in SetFields", {aFieldNames[i]});
        // Equal values are skipped before Edit is called, so a record in which nothing changes
        // isn't put into edit mode and its fields aren't highlighted.
        if (field->AsString() == aValues[i]) continue;
        if (!InEditMode()) Edit();
        field->SetAsString(aValues[i]);
        ApplyCustomFieldColor(*column, fSession->SG().FieldEmphasizeColor());
    }
}

void TcMetadataset::AskFields(const std::string& aMessage, const std::vector<std::string>& aFieldNames,
                              const std::vector<std::string>& aValues) {
    // Date and time columns compare as moments: another spelling of the same
    // moment is no change; an unreadable text counts as 0.
    auto moment = [](const std::string& aText) {
        TDateTime value = 0;
        return TryStrToDateTime(aText, value) ? value : 0.0;
    };
    // Collects one line per changed field, so that the user gets a single question for all changes
    // together.
    std::string lines;
    for (size_t i = 0; i < aFieldNames.size() && i < aValues.size(); ++i) {
        TcColumnInfo* column = FindColumnByFieldName(aFieldNames[i]);
        TField* field = column ? ColumnField(*column) : nullptr;
        if (!field) RaiseDeveloperErrorFmt("Column %s not found in SetFields", {aFieldNames[i]});
        const std::string current = field->AsString();
        const bool differs =
            IsDateTimeColumn(*column) ? moment(current) != moment(aValues[i]) : current != aValues[i];
        if (!differs) continue;
        if (!lines.empty()) lines += "\r\n";
        lines += Format(fSession->Language() == lNL ? "   Veld \"%s\" is gewijzigd van \"%s\" in \"%s\""
                                                    : "   Field \"%s\" was changed from \"%s\" to \"%s\"",
                        {column->Name, current, aValues[i]});
    }
    // Nothing differs, so there is nothing to ask and nothing to set.
    if (lines.empty()) return;
    // The collected lines are filled into aMessage, which needs a placeholder for them. After a
    // yes, SetFields receives the full lists and compares again, by plain text.
    if (fSession->MessageDialogConfirmation(Format(aMessage, {lines}))) SetFields(aFieldNames, aValues);
}

// ----------------------------------------------------------------- lookups

void TcMetadataset::SetCachedQuery(TcColumnInfo& aColumn, const std::string& aIdentifier) {
    // An empty identifier takes the lookup away and restores the width the column had before it.
    if (aIdentifier.empty()) {
        aColumn.SetCachedQuery(nullptr);
        aColumn.CachedQueryID = -1;
        aColumn.SetDisplayLength(aColumn.InternalDisplayLength);
        return;
    }
    // CacheDatabase raises an error in a session without a cache database, so a lookup can be
    // bound only where there is one.
    TcmCachedQuery* query = CacheDatabase().GetCachedQueryByIdentifier(UpperCase(aIdentifier));
    if (!query) RaiseDeveloperErrorFmt("Cannot find lookup %s.", {aIdentifier});
    aColumn.CachedQueryID = query->ID();
    aColumn.SetCachedQuery(query);
    if (TcCachedQueryLookup* lookup = aColumn.CachedQueryLookup())
        aColumn.SetDisplayLength(lookup->GetDisplayLength());
    aColumn.FilterOperator = kLookupFilterOperator;
    // Comes last because it reads the datatype and the type of the query that was just set.
    LinkCachedQueryToField(aColumn);
}

void TcMetadataset::SetCachedQuery(const std::string& aFieldName, const std::string& aIdentifier) {
    TcColumnInfo* column = FindColumnByFieldName(aFieldName);
    if (!column) RaiseDeveloperErrorFmt("Cannot find field %s for SetCachedQuery.", {aFieldName});
    SetCachedQuery(*column, aIdentifier);
}

void TcMetadataset::LinkCachedQueryToField(TcColumnInfo& aColumn) {
    TField* field = ColumnField(aColumn);
    // Without a field there is nothing to hook up; the column itself keeps its lookup.
    if (!field) return;
    // The column's address travels with the field so that ColumnOfField can find it back in the
    // handlers without searching by name.
    field->Tag = reinterpret_cast<intptr_t>(&aColumn);
    // Both handlers capture this, so they must not be called once the metadataset is gone.
    field->OnGetText = [this](TField& aField, std::string& aText, bool aDisplayText) {
        LookupFieldGetText(aField, aText, aDisplayText);
    };
    field->OnSetText = [this](TField& aField, const std::string& aText) {
        LookupFieldSetText(aField, aText);
    };
    // Texts from a lookup are shown instead of the key, so a numeric field is aligned as text too.
    field->Alignment = taLeftJustify;
    // The display text of a key is typed into an integer field: every
    // character goes, unless the lookup is a live one (keys are typed).
    if ((aColumn.Datatype == ldSmallInt || aColumn.Datatype == ldInteger) && aColumn.CachedQuery() &&
        aColumn.CachedQuery()->Type() != 'L') {
        // The list is rebuilt from empty with all 256 character values, so linking the same field
        // again doesn't make it grow.
        field->ValidChars.clear();
        for (int c = 0; c < 256; ++c)
            field->ValidChars.push_back(static_cast<char>(c));
    }
}

// ------------------------------------------------------ fields of the columns

void TcMetadataset::BindFields() {
    // Looks up the fields of all columns anew. The bindings hold plain pointers into the data set,
    // so this has to run again whenever its fields are made anew.
    TDataSet* ds = Dataset();
    const int count = ds ? ds->FieldCount() : 0;
    for (const auto& column : fColumns) {
        TColumnBinding& binding = fBindings[column.get()];
        // Cleared before anything else, so that no pointer to an old field survives when there is
        // no data set or the field isn't found.
        binding.Field = nullptr;
        binding.ForeignKeyField = nullptr;
        if (!ds || binding.DataSetIndex >= count) continue;
        // The stored index is trusted only while the field at that place still has the column's
        // name; otherwise the field is searched by name.
        if (binding.DataSetIndex >= 0 &&
            SameText(ds->Fields(binding.DataSetIndex).FieldName, column->Fieldname))
            binding.Field = &ds->Fields(binding.DataSetIndex);
        else
            binding.Field = ds->FindField(column->Fieldname);
        // A foreign key column may have a companion field with the display text: for CUSTOMER it
        // is FK_CUSTOMER. LookupFieldGetText prefers it to the lookup.
        if (binding.Field && column->ForeignKey)
            binding.ForeignKeyField = ds->FindField("FK_" + column->Fieldname);
    }
}

TField* TcMetadataset::ColumnField(const TcColumnInfo& aColumn) const {
    const auto binding = fBindings.find(&aColumn);
    if (binding != fBindings.end() && binding->second.Field) return binding->second.Field;
    // Without a binding the field is searched by name, so this also works before BindFields has
    // run.
    return FindField(aColumn.Fieldname);
}

int TcMetadataset::EditDisplayLength(const TcColumnInfo& aColumn) const {
    const int length = aColumn.DisplayLength();
    // A null DISPLAYLENGTH in the metadata reads as -1, so zero and below mean not set. Then the
    // column's length decides, after that the field's size, and the default for the datatype is
    // derived from it.
    if (length > 0) return length;
    int size = aColumn.Length;
    if (size <= 0)
        if (const TField* field = ColumnField(aColumn)) size = field->Size;
    return DefaultDisplayLength(aColumn.Datatype, size, aColumn.Scale);
}

TField* TcMetadataset::ForeignKeyField(const TcColumnInfo& aColumn) const {
    const auto binding = fBindings.find(&aColumn);
    // Unlike ColumnField, this doesn't search by name: before BindFields has run there is no
    // companion field.
    return binding == fBindings.end() ? nullptr : binding->second.ForeignKeyField;
}

TcColumnInfo* TcMetadataset::ColumnOfField(const TField& aField) const {
    // A tag counts only while it names one of this dataset's columns.
    auto* tagged = reinterpret_cast<TcColumnInfo*>(aField.Tag);
    // The tag is compared as an address with the known columns before it is used as a pointer, so
    // a tag with some other meaning is never followed. In that case the field's name decides.
    if (tagged && aField.DataSet() == Dataset() && fBindings.count(tagged)) return tagged;
    return FindColumnByFieldName(aField.FieldName);
}

// ----------------------------------------------------------------- lookups

void TcMetadataset::LookupFieldGetText(TField& aField, std::string& aText, bool aDisplayText) {
    (void)aDisplayText;
    // Gives the text shown for a key. The companion field comes first, as it already holds the
    // text; then the lookup translates the key; without either, the field's own value is shown.
    // The same text serves for display and for editing.
    aText.clear();
    TcColumnInfo* column = ColumnOfField(aField);
    if (!column || State() == dsInactive) return;
    if (TField* companion = ForeignKeyField(*column)) {
        aText = companion->AsString();
        return;
    }
    if (TcCachedQueryLookup* lookup = column->CachedQueryLookup())
        lookup->FieldToDisplayValue(TransactionWrapper(), aField, aText);
    else
        aText = aField.AsString();
}

void TcMetadataset::LookupFieldSetText(TField& aField, const std::string& aText) {
    TcColumnInfo* column = ColumnOfField(aField);
    TcCachedQueryLookup* lookup = column ? column->CachedQueryLookup() : nullptr;
    // The way back from LookupFieldGetText: the lookup turns the display text into the key. With a
    // live lookup, or none, the text typed is itself the value and goes straight into the field.
    if (lookup && lookup->CachedQuery() && lookup->CachedQuery()->Type() != 'L')
        lookup->DisplayValueToField(aText, aField);
    else
        aField.SetAsString(aText);
}

// ------------------------------------------------- lookups linked to a master

bool TcMetadataset::LookupLinkValue(const std::string& aName, const TcColumnInfo& aOwnColumn,
                                    std::string& aValue) {
    // CURRENTVALUE stands for the column that owns the lookup; other names are searched among the
    // dataset's fields.
    const TcColumnInfo* column = SameText(aName, "CURRENTVALUE") ? &aOwnColumn : FindColumnByFieldName(aName);
    // False means just that the name is unknown. A known column without an open data set or field
    // gives true with an empty value.
    if (!column) return false;
    aValue.clear();
    TField* field = Dataset() && Active() ? ColumnField(*column) : nullptr;
    if (!field) return true;
    if (!field->IsNull())
        aValue = field->AsString();
    else
        aValue = RecordCount() == 0 ? column->FilterValue : column->DefaultValue;
    return true;
}

void TcMetadataset::WatchLookupLink(const std::string& aName, const TcColumnInfo& aOwnColumn,
                                    bool aWatchDataset, std::function<void()> aInvalidate) {
    // Resolves CURRENTVALUE as LookupLinkValue does, so the field being watched is the one whose
    // value is read.
    const std::string fieldName = SameText(aName, "CURRENTVALUE") ? aOwnColumn.Fieldname : aName;
    fRules->Add(crOnChange, fieldName, rpHighest,
                TcFieldNotifyMethod([aInvalidate](TField&) { aInvalidate(); }));
    // Moving to another row or opening the data set changes the linked value without a change to
    // the field, so the on-change rule alone would miss it.
    if (aWatchDataset) {
        fRules->Add(drAfterScroll, rpNormal, TcEmptyMethod([aInvalidate] { aInvalidate(); }));
        fRules->Add(drAfterOpen, rpNormal, TcEmptyMethod([aInvalidate] { aInvalidate(); }));
    }
    // The data set runs the lists it is hooked to, which now hold the new
    // entries; a field list made just now is hooked here.
    if (fRulesActive) fRules->HookFieldList(crOnChange, fieldName);
}

std::string TcMetadataset::ColumnText(const TcColumnInfo& aColumn) {
    // A closed data set or a column without a field gives an empty text, not an error.
    TField* field = Dataset() && Active() ? ColumnField(aColumn) : nullptr;
    return field ? field->AsString() : std::string();
}

} // namespace vor
