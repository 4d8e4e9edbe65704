// Initialising and activating the definitions of a view that a window or
// page shows: each dataset definition makes its metadataset and applies
// its settings to it and its columns, links it to its master, and the view
// takes its master dataset and default caption; activating switches the
// datasets' rules on and opens the datasets that open with the view.
// Metadata is read through the session's transaction, every value bound.
// These members of the view definitions live with the metadatasets they
// make: the definitions themselves sit below the metadatasets.
#include <algorithm>
#include <memory>
#include <optional>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "core/text_routines.hpp"
#include "db/dataset/fields.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "platform/cachedb/cache_db.hpp"
#include "platform/cachedb/cached_views.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/views/cache_db_view_catalog.hpp"
#include "platform/views/column_defs.hpp"
#include "platform/views/database_view_catalog.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/view_handler.hpp"

namespace vor {

namespace {

//! One `Orv$ForeignKey` row with the identifiers of its tables and columns.
struct TForeignKey {
    // The key's own identifier, which LinkToMaster writes back into the definition when it found
    // the key through a link field.
    std::string Identifier;
    TcRelationInfo Relation;
};

// Finds one key by a condition the caller supplies. aWhere becomes part of the statement text, so
// it has to be a fixed condition naming the parameter aParam; the value itself is bound. If
// several keys match, the one with the lowest ID is taken. The LEFT JOINs keep a key in the result
// even when one of its table or column rows is missing.
std::optional<TForeignKey> ReadForeignKey(TcTransaction& aTA, const char* aWhere, const char* aParam,
                                          const std::string& aValue, bool aInteger) {
    std::unique_ptr<TcQuery> q = aTA.CreateQry(
        std::string("SELECT FIRST 1 K.Identifier, K.Orv$BaseTable, BT.Identifier, K.Orv$BaseColumn, "
                    "BC.Identifier, K.Orv$RefTable, RT.Identifier, K.Orv$RefColumn, RC.Identifier "
                    "FROM Orv$ForeignKey K "
                    "LEFT JOIN Orv$Table BT ON BT.ID = K.Orv$BaseTable "
                    "LEFT JOIN Orv$Column BC ON BC.ID = K.Orv$BaseColumn "
                    "LEFT JOIN Orv$Table RT ON RT.ID = K.Orv$RefTable "
                    "LEFT JOIN Orv$Column RC ON RC.ID = K.Orv$RefColumn WHERE ") +
        aWhere + " ORDER BY K.ID");
    // The value arrives as text in both cases; an ID is converted so that it is bound as a number.
    if (aInteger)
        q->ParamByName(aParam).SetAsInteger(StrToInt(aValue));
    else
        q->ParamByName(aParam).SetAsString(aValue);
    q->Open();
    // No match is left to the caller, which raises an error naming the link field or relation it
    // was working on.
    if (q->Eof()) return std::nullopt;
    TForeignKey key;
    // Trailing blanks are cut from the identifiers because they are later compared with the table
    // names written in dataset definitions.
    key.Identifier = TrimRight(q->Fields(0).AsString());
    TcRelationInfo& r = key.Relation;
    r.BaseTableID = q->Fields(1).AsInteger();
    r.BaseTableIdentifier = TrimRight(q->Fields(2).AsString());
    r.BaseColumnID = q->Fields(3).AsInteger();
    r.BaseColumnIdentifier = TrimRight(q->Fields(4).AsString());
    r.RefTableID = q->Fields(5).AsInteger();
    r.RefTableIdentifier = TrimRight(q->Fields(6).AsString());
    r.RefColumnID = q->Fields(7).AsInteger();
    r.RefColumnIdentifier = TrimRight(q->Fields(8).AsString());
    return key;
}

// Nothing is returned when the row is missing, which lets the caller tell that apart from a filter
// whose identifier is empty.
std::optional<std::string> FilterIdentifierOf(TcTransaction& aTA, int aFilterID) {
    std::unique_ptr<TcQuery> q = aTA.CreateQry("SELECT Identifier FROM Orv$Filter WHERE ID = :ID");
    q->ParamByName("ID").SetAsInteger(aFilterID);
    q->Open();
    if (q->Eof()) return std::nullopt;
    return TrimRight(q->Fields(0).AsString());
}

bool FilterExists(TcTransaction& aTA, const std::string& aIdentifier) {
    std::unique_ptr<TcQuery> q =
        aTA.CreateQry("SELECT FIRST 1 ID FROM Orv$Filter WHERE Identifier = :Identifier");
    // The sought identifier alone is upper-cased, so a match depends on the identifiers being
    // stored in upper case.
    q->ParamByName("Identifier").SetAsString(UpperCase(aIdentifier));
    q->Open();
    return !q->Eof();
}

//! "field=value" split at the first "=", both trimmed.
std::pair<std::string, std::string> FieldAndValue(const std::string& aItem) {
    std::string field, value;
    SplitString(aItem, "=", field, value);
    return {Trim(field), Trim(value)};
}

// Anything but Y or YES in either case counts as no, an empty value included: a TabStop entry
// "Code=" switches the tab stop off.
bool IsY(const std::string& aValue) {
    return SameText(aValue, "Y") || SameText(aValue, "YES");
}

} // namespace

// ------------------------------------------------------------------ handler

TcVorTransaction& TcViewHandler::CT() const {
    return fSession->CT();
}

// Works through the definitions in their order, and each one links to its master while it
// initialises. A master must therefore stand before its details in the view, since a definition
// that has not been initialised has no dataset to link to.
void TcViewHandler::Init(TcDBFormViewDef& aViewDef) {
    fViewDef = &aViewDef;
    for (const auto& d : aViewDef.DatasetDefs()) {
        d->Init(*this);
        fMetadatasets.push_back(d->Dataset());
        // SetAutoCommit called before Init finds no datasets to reach, so the remembered value is
        // applied here as each one is made.
        if (d->Dataset() && fAutoCommit) d->Dataset()->AutoCommit = true;
    }
    // The view comes last because its default caption, frames and pages are derived from the
    // datasets made in the loop.
    aViewDef.Init(*this);
}

// Gives null for an unknown identifier, and also for a known definition whose Init has not run
// yet.
TcMetadataset* TcViewHandler::DatasetByIdentifier(std::string_view aIdentifier) const {
    TcDatasetDef* def = fViewDef ? fViewDef->FindDatasetDef(aIdentifier) : nullptr;
    return def ? def->Dataset() : nullptr;
}

TcMetadataset* TcViewHandler::MasterDataset() const {
    TcDatasetDef* master = fViewDef ? fViewDef->MasterDatasetDef() : nullptr;
    return master ? master->Dataset() : nullptr;
}

// Replaces %field% with a field of the primary dataset and %dataset.field% with a field of the
// named one. In "Order %Nr% of %Customer.Name%" the token Nr is looked up in aPrimaryDataset and
// Name in the dataset Customer. aLinkedDataset, when given, receives the first dataset that
// supplied a value, or null if none did.
std::string TcViewHandler::ResolveStringWithFieldVariables(const std::string& aText,
                                                           TcMetadataset* aPrimaryDataset,
                                                           TcMetadataset** aLinkedDataset) const {
    std::string result = aText;
    TcMetadataset* linked = nullptr;
    // The scan runs over aText while the replacing is done in result, so the positions stay valid
    // when a value is longer or shorter than its token.
    for (size_t open = aText.find('%'); open != std::string::npos;) {
        const size_t close = aText.find('%', open + 1);
        // A percent sign without a partner ends the scan and stays in the text.
        if (close == std::string::npos) break;
        const std::string token = aText.substr(open + 1, close - open - 1);
        const size_t dot = token.find('.');
        TcMetadataset* dataset =
            dot == std::string::npos ? aPrimaryDataset : DatasetByIdentifier(token.substr(0, dot));
        const std::string fieldName = dot == std::string::npos ? token : token.substr(dot + 1);
        // An unknown dataset or field, or the empty token of "%%", leaves the text as written
        // instead of raising an error.
        if (TField* field = dataset && !token.empty() ? dataset->FindField(fieldName) : nullptr) {
            result = StringReplace(result, "%" + token + "%", field->AsString(), true, true);
            if (!linked) linked = dataset;
        }
        // Continues behind the closing sign, so that it is not taken as the opening sign of the
        // next token.
        open = aText.find('%', close + 1);
    }
    if (aLinkedDataset) *aLinkedDataset = linked;
    return result;
}

// The variables are resolved again on each call, so the caption follows the current field values.
std::string TcViewHandler::Caption() const {
    return fViewDef ? ResolveStringWithFieldVariables(fViewDef->Caption()) : std::string();
}

// Reaches the datasets that exist now and keeps the value for those a later Init makes.
void TcViewHandler::SetAutoCommit(bool aValue) {
    fAutoCommit = aValue;
    for (TcMetadataset* mds : fMetadatasets)
        if (mds) mds->AutoCommit = aValue;
}

void TcViewHandler::Activate(TcDBFormViewDef& aViewDef) {
    aViewDef.Activate(*this);
}

// ------------------------------------------------------------------ datasets

void TcDatasetDef::Init(TcViewHandler& aHandler) {
    // The dataset is built from the definition's SQL parts first, then gets its names, search
    // definition, rule sets, field settings and master link. The later steps all work on fDataset,
    // so nothing here can move ahead of its creation.
    TcMetadatasetParts parts;
    parts.SQL = SQL();
    parts.OrderBy = GetStringAttribute(idxOrderBy);
    parts.GroupBy = GetStringAttribute(idxGroupBy);
    parts.Having = GetStringAttribute(idxHaving);
    parts.Plan = GetStringAttribute(idxPlan);
    parts.ReadOnly = GetYNAttribute(idxReadOnly);
    parts.MainTableIdentifier = Table();
    parts.ConnectionClass = GetStringAttribute(idxHandler);
    // Ownership passes from the pointer CreateIn returns to fDataset, which deletes the
    // metadataset through the deleter given here.
    fDataset = {TcMetadataset::CreateIn(aHandler.CT(), parts, this).release(),
                [](TcMetadataset* aDataset) { delete aDataset; }};
    TcMetadataset& mds = *fDataset;
    // Both settings must be yes. With AutoEdit no and AllowEdit yes this gives false; in a wizard
    // InitDataSources later replaces it by AllowEdit alone, which gives true.
    fDataSourceAutoEdit = GetYNAttribute(idxAutoEdit) && GetYNAttribute(idxAllowEdit);

    TcTransaction& ta = aHandler.CT().TA();
    // The definition's names replace those of the table in this metadataset. The view's Init later
    // takes its default caption from this plural name, so an override set here shows up there as
    // well.
    if (TcTableInfo* table = mds.MainTable()) {
        const std::string& name = GetStringAttribute(idxName);
        const std::string& plural = GetStringAttribute(idxPluralName);
        if (!name.empty()) table->Name = name;
        if (!plural.empty()) table->PluralName = plural;
    }
    // Without a written search definition, the table's own filter is used if its ID leads to a
    // row. Otherwise the table's identifier serves as the name, and fCustomFilter records whether
    // a filter of that name exists. A table with FilterID 0 and identifier ORDERS thus gets
    // ORDERS, with fCustomFilter true only if such a filter is stored. A search definition that
    // was written leaves fCustomFilter untouched here.
    if (GetStringAttribute(idxSearchDefinition).empty()) {
        TcTableInfo* table = mds.MainTable();
        std::optional<std::string> filter;
        if (table && table->FilterID > 0) filter = FilterIdentifierOf(ta, table->FilterID);
        if (filter) {
            SetStringAttribute(idxSearchDefinition, *filter);
            fCustomFilter = true;
        } else {
            const std::string identifier = table ? table->Identifier : Table();
            SetStringAttribute(idxSearchDefinition, identifier);
            fCustomFilter = FilterExists(ta, identifier);
        }
    }
    // the rule sets the definition names ("none" binds nothing), registered
    // and initialised before the settings and the master link; a form's or
    // wizard's handler is theirs to reach
    TcBaseHandler* handler = aHandler.RuleSetHandler();
    for (int i = 0; i < Rulesets().Count(); ++i) {
        const std::string ruleSet = Trim(Rulesets()[i]);
        if (!ruleSet.empty() && !SameText(ruleSet, "none")) mds.UseRuleSet(ruleSet, handler);
    }
    mds.InitRules();
    ApplyFieldSettings();
    LinkToMaster();
    mds.DefaultSQL();
    // Logging on the view covers all its datasets; a dataset can add itself but cannot opt out.
    mds.LogChanges = GetYNAttribute(idxLogChanges) || fViewDef.GetYNAttribute(TcFormViewDef::idxLogChanges);
    if (TcDatasetConnection* connection = mds.DatasetConnection()) {
        connection->DeriveRefreshMode();
        connection->ApplyFieldProperties();
    }
    // Without a key column the dataset becomes read-only, whatever its ReadOnly setting says.
    if (!mds.KeyColumn()) mds.SetReadonly(true);
}

// Applies the settings section by section, and the order counts: where two settings touch the same
// property, the later one wins. The column definitions are applied at the very end and so override
// the sections.
void TcDatasetDef::ApplyFieldSettings() {
    TcMetadataset& mds = *fDataset;
    auto column = [&](std::string_view aSetting, const std::string& aField) -> TcColumnInfo& {
        // A field name that matches no column raises an error naming the setting, so a misspelt
        // definition fails during Init and is not silently skipped.
        TcColumnInfo* c = mds.FindColumnByFieldName(Trim(aField));
        if (!c) RaiseDeveloperErrorFmt("Invalid column in %s. (%s).", {aSetting, aField});
        return *c;
    };
    // Settings written field.property = value, by section.
    auto section = [&](const char* aSection, auto aApply) {
        TStringList values;
        fFieldProperties.ReadSectionValues(aSection, values);
        for (const auto& item : values) {
            auto [field, value] = FieldAndValue(item.Str);
            aApply(column(aSection, field), value);
        }
    };
    // Settings that are lists of field names.
    auto fields = [&](int aIndex, const char* aSetting, auto aApply) {
        // Taken by reference because the search field lists get column pointers stored in them
        // below; a copy would lose these.
        TStringList& list = GetStringListAttribute(aIndex);
        for (int i = 0; i < list.Count(); ++i)
            aApply(column(aSetting, list[i]), list, i);
    };

    section("DefaultValue", [](TcColumnInfo& c, const std::string& v) { c.DefaultValue = v; });
    // Runs after DefaultValue on purpose of order: with DefaultValue "Status=O" and FilterValue
    // "Status=A" the column ends with A for both, so a new record matches the filter.
    for (const auto& item : GetStringListAttribute(idxFilterValue)) {
        auto [field, value] = FieldAndValue(item.Str);
        TcColumnInfo& c = column("FilterValue", field);
        c.FilterValue = value;
        c.DefaultValue = value;
    }
    // Stays null when the session's cache is of another kind; lookups are then skipped and the
    // search definitions are resolved through the database.
    TcCacheDB* cacheDB = nullptr;
    if (auto* session = dynamic_cast<TcSessionCacheDB*>(mds.Session().CacheDB()))
        cacheDB = &session->CacheDatabase();
    for (const auto& item : GetStringListAttribute(idxLookup)) {
        auto [field, lookup] = FieldAndValue(item.Str);
        // The column is looked up before the cache is tested, so a wrong field name raises an
        // error with or without a cache.
        TcColumnInfo& c = column("Lookup", field);
        // Cached queries live in the cache database only.
        if (!cacheDB) continue;
        TcmCachedQuery* query = cacheDB->GetCachedQueryByIdentifier(UpperCase(lookup));
        if (!query) RaiseDeveloperErrorFmt("Lookup %s unknown.", {lookup});
        c.SetCachedQuery(query);
    }
    // Sets the short name too, which is why the ShortName section has to follow: it replaces the
    // copy where a separate short name is given.
    section("Name", [](TcColumnInfo& c, const std::string& v) {
        c.Name = v;
        c.ShortName = v;
    });
    section("ShortName", [](TcColumnInfo& c, const std::string& v) { c.ShortName = v; });
    section("DisplayLength", [](TcColumnInfo& c, const std::string& v) {
        c.OverrideDisplayLength(v.empty() ? 0 : StrToInt(v));
    });
    section("TabStop", [](TcColumnInfo& c, const std::string& v) { c.TabStop = IsY(v); });
    // The requirement is set on the column and also on the dataset's field of that name;
    // ApplyColumnDefs keeps the same pair together.
    fields(idxRequiredFields, "RequiredFields", [&](TcColumnInfo& c, TStringList&, int) {
        c.SetForcedRequired(true);
        mds.SetFieldRequired(c.Fieldname, true);
    });
    fields(idxRequiredWarningFields, "RequiredWarningFields",
           [](TcColumnInfo& c, TStringList&, int) { c.RequiredWarning = true; });
    fields(idxReadOnlyFields, "ReadOnlyFields", [](TcColumnInfo& c, TStringList&, int) {
        c.SetForcedReadOnly(true);
        c.SetReadonly(true);
    });
    fields(idxForcedEditableFields, "ForcedEditableFields",
           [](TcColumnInfo& c, TStringList&, int) { c.SetForcedEditable(true); });
    section("HelpText", [](TcColumnInfo& c, const std::string& v) { c.Description = v; });
    // Each list entry is given a pointer to its column. The lists belong to the definition and the
    // columns to the metadataset, so the pointers are valid no longer than those columns.
    for (int list : {int(idxSearchFields), int(idxSearchResultFields)})
        fields(list, list == idxSearchFields ? "SearchFields" : "SearchResultFields",
               [](TcColumnInfo& c, TStringList& aList, int aIndex) { aList.SetObject(aIndex, &c); });
    fields(idxCalculatedInBackgroundFields, "CalculatedInBackgroundFields",
           [](TcColumnInfo& c, TStringList&, int) { c.SetCalculatedInBackground(true); });
    section("Visible", [](TcColumnInfo& c, const std::string& v) { c.Visible = IsY(v); });
    section("DisplayHeight",
            [](TcColumnInfo& c, const std::string& v) { c.DisplayHeight = v.empty() ? 0 : StrToInt(v); });
    section("DisplayFormat", [](TcColumnInfo& c, const std::string& v) { c.DisplayFormat = v; });
    section("EditFormat", [](TcColumnInfo& c, const std::string& v) { c.EditFormat = v; });
    section("Generator", [](TcColumnInfo& c, const std::string& v) { c.Generator = v; });
    section("UseGenerator", [](TcColumnInfo& c, const std::string& v) { c.UseGenerator = IsY(v); });
    section("SuppressLookup", [](TcColumnInfo& c, const std::string& v) { c.SuppressLookup = IsY(v); });
    // Whichever catalog is made lives in one of these optionals, and the pointer refers into it.
    // They must outlast both search sections below.
    std::optional<TcCacheDBViewCatalog> cacheCatalog;
    std::optional<TcDatabaseViewCatalog> databaseCatalog;
    IViewCatalog* catalog = nullptr;
    if (cacheDB)
        catalog = &cacheCatalog.emplace(*cacheDB, &mds.CT().TA());
    else
        catalog = &databaseCatalog.emplace(mds.CT().TA());
    section("SearchDefinition", [&](TcColumnInfo& c, const std::string& v) {
        c.FilterID = SearchDefinitionID(Trim(v), *catalog, nullptr);
    });
    section("SearchOperator", [&](TcColumnInfo& c, const std::string& v) {
        c.FilterOperator = SearchOperatorID(Trim(v), *catalog, nullptr);
    });
    // Must stay last, so that a column definition overrides the sections above.
    ApplyColumnDefs(cacheDB);
}

// An empty setting leaves the column as it was. Most settings that are written can switch a
// property on or off, but ReadOnly and ForcedEditable act on yes alone: a "N" there does not take
// back what a ReadOnlyFields or ForcedEditableFields entry has set.
void TcDatasetDef::ApplyColumnDefs(TcCacheDB* aCacheDB) {
    TcMetadataset& mds = *fDataset;
    for (const auto& def : fColumnDefs) {
        const TcColumnDef& d = *def;
        TcColumnInfo* found = mds.FindColumnByFieldName(d.Identifier());
        if (!found) RaiseDeveloperErrorFmt("Invalid column definition (%s).", {d.Identifier()});
        TcColumnInfo& c = *found;
        auto text = [&](int aIndex) -> const std::string& { return d.GetStringAttribute(aIndex); };
        auto set = [&](int aIndex) { return !text(aIndex).empty(); };
        auto yes = [&](int aIndex) { return d.GetYNAttribute(aIndex); };
        if (set(TcColumnDef::idxCalculatedInBackground))
            c.SetCalculatedInBackground(yes(TcColumnDef::idxCalculatedInBackground));
        if (yes(TcColumnDef::idxReadOnly)) {
            c.SetForcedReadOnly(true);
            c.SetReadonly(true);
        }
        if (set(TcColumnDef::idxDefaultValue)) c.DefaultValue = text(TcColumnDef::idxDefaultValue);
        if (set(TcColumnDef::idxHelpText)) c.Description = text(TcColumnDef::idxHelpText);
        if (set(TcColumnDef::idxDisplayFormat)) c.DisplayFormat = text(TcColumnDef::idxDisplayFormat);
        if (set(TcColumnDef::idxEditFormat)) c.EditFormat = text(TcColumnDef::idxEditFormat);
        if (set(TcColumnDef::idxGenerator)) c.Generator = text(TcColumnDef::idxGenerator);
        // Unlike the Lookup section, an ID with no cached query behind it raises no error here;
        // the column keeps the lookup it had.
        if (d.CachedQueryID() > 0 && aCacheDB)
            if (TcmCachedQuery* query = aCacheDB->GetCachedQueryByID(d.CachedQueryID()))
                c.SetCachedQuery(query);
        if (d.FilterID() > 0) c.FilterID = d.FilterID();
        if (d.FilterOperatorID() > 0) c.FilterOperator = d.FilterOperatorID();
        // Sets the name alone. In contrast to the Name section, the short name stays as it was
        // unless the definition gives one.
        if (set(TcColumnDef::idxName)) c.Name = text(TcColumnDef::idxName);
        if (set(TcColumnDef::idxShortName)) c.ShortName = text(TcColumnDef::idxShortName);
        // A written "N" passes false to both calls, so it also lifts a requirement that
        // RequiredFields set earlier.
        if (set(TcColumnDef::idxRequired)) {
            c.SetForcedRequired(yes(TcColumnDef::idxRequired));
            mds.SetFieldRequired(c.Fieldname, yes(TcColumnDef::idxRequired));
        }
        if (set(TcColumnDef::idxRequiredWarning)) c.RequiredWarning = yes(TcColumnDef::idxRequiredWarning);
        if (set(TcColumnDef::idxSuppressLookup)) c.SuppressLookup = yes(TcColumnDef::idxSuppressLookup);
        if (set(TcColumnDef::idxTabStop)) c.TabStop = yes(TcColumnDef::idxTabStop);
        if (set(TcColumnDef::idxUseGenerator)) c.UseGenerator = yes(TcColumnDef::idxUseGenerator);
        if (set(TcColumnDef::idxVisible)) c.Visible = yes(TcColumnDef::idxVisible);
        // Zero or less counts as not set, for the height and for the length below, so neither can
        // be reset to 0 from here.
        const int height = d.GetIntegerAttribute(TcColumnDef::idxDisplayHeight);
        if (height > 0) c.DisplayHeight = height;
        const int length = d.GetIntegerAttribute(TcColumnDef::idxDisplayLength);
        if (length > 0) c.OverrideDisplayLength(length);
        // ApplyFieldSettings has already gone through the FilterValue list, so the values are set
        // on the column directly. The entry added to the list, such as "Status=A", lets later
        // readers of the definition find this filter as well.
        if (set(TcColumnDef::idxFilterValue)) {
            c.FilterValue = text(TcColumnDef::idxFilterValue);
            c.DefaultValue = c.FilterValue;
            GetStringListAttribute(idxFilterValue).Add(c.Fieldname + "=" + c.FilterValue);
        }
        if (yes(TcColumnDef::idxForcedEditable)) c.SetForcedEditable(true);
    }
}

// Finds the master in one of three ways: by a named relation, by a link field together with a
// named dataset, or by a link field whose foreign key is looked up. A relation takes precedence
// over a link field. With neither, the dataset stays without a master and Activate may open it.
void TcDatasetDef::LinkToMaster() {
    TcMetadataset& mds = *fDataset;
    TcTransaction& ta = mds.CT().TA();
    // The first other dataset definition of the view on the referenced table.
    auto masterOn = [&](const std::string& aTable) -> TcDatasetDef* {
        // Definitions without a dataset are passed over, so a master listed after its detail is
        // not found. Leaving out the definition itself keeps a table that refers to itself from
        // becoming its own master.
        for (const auto& d : fViewDef.DatasetDefs())
            if (d.get() != this && d->Dataset() && SameText(d->Table(), aTable)) return d.get();
        return nullptr;
    };
    auto link = [&](TcDatasetDef& aMaster, const TcRelationInfo& aRelation) {
        // Both directions are set together: the master lists the detail, and the detail knows its
        // master and relation. Neither pointer owns anything; the definitions own the datasets.
        aMaster.Dataset()->DetailDatasets().push_back(&mds);
        mds.SetMasterDataset(*aMaster.Dataset(), aRelation);
    };
    std::string relation = GetStringAttribute(idxRelation);
    const std::string& linkField = GetStringAttribute(idxLinkField);
    if (relation.empty() && !linkField.empty()) {
        TcColumnInfo* column = mds.FindColumnByFieldName(linkField);
        if (!column) RaiseDeveloperErrorFmt("Invalid linkfield %s.", {linkField});
        const std::string& linkDataset = GetStringAttribute(idxLinkDataset);
        // A named dataset needs no foreign key in the metadata. The relation is put together from
        // the link field on this side and the master's key column on the other.
        if (!linkDataset.empty()) {
            TcDatasetDef* master = fViewDef.FindDatasetDef(linkDataset);
            // A definition that is not initialised yet is treated like an unknown one, so the
            // named dataset has to come earlier in the view.
            if (!master || master == this || !master->Dataset())
                RaiseDeveloperErrorFmt("Unable to find LinkDataset %s.", {linkDataset});
            TcMetadataset& masterSet = *master->Dataset();
            TcRelationInfo r;
            if (TcTableInfo* t = mds.MainTable()) {
                r.BaseTableID = t->ID;
                r.BaseTableIdentifier = t->Identifier;
            }
            r.BaseColumnID = column->ID;
            r.BaseColumnIdentifier = column->Identifier;
            if (TcTableInfo* t = masterSet.MainTable()) {
                r.RefTableID = t->ID;
                r.RefTableIdentifier = t->Identifier;
            }
            if (TcColumnInfo* key = masterSet.KeyColumn()) {
                r.RefColumnID = key->ID;
                r.RefColumnIdentifier = key->Fieldname;
            }
            link(*master, r);
            return;
        }
        auto key = ReadForeignKey(ta, "K.Orv$BaseColumn = :ColumnID", "ColumnID", IntToStr(column->ID), true);
        if (!key) RaiseDeveloperErrorFmt("Could not find relation for linkfield %s.", {linkField});
        // The key found is kept in the definition, so its Relation setting names the relation in
        // use even though only a link field was written.
        SetStringAttribute(idxRelation, key->Identifier);
        TcDatasetDef* master = masterOn(key->Relation.RefTableIdentifier);
        if (!master)
            RaiseDeveloperErrorFmt("Unable to link linkfield %s: masterdataset %s not found.",
                                   {linkField, key->Relation.RefTableIdentifier});
        link(*master, key->Relation);
        return;
    }
    if (relation.empty()) return;
    // The base column is not checked here: the key's identifier alone decides, and its referenced
    // table picks the master among the view's definitions.
    auto key = ReadForeignKey(ta, "K.Identifier = :Identifier", "Identifier", relation, false);
    if (!key) RaiseDeveloperErrorFmt("Could not find relation %s.", {relation});
    TcDatasetDef* master = masterOn(key->Relation.RefTableIdentifier);
    if (!master)
        RaiseDeveloperErrorFmt("Unable to link relation %s: masterdataset %s not found.",
                               {relation, key->Relation.RefTableIdentifier});
    link(*master, key->Relation);
}

void TcDatasetDef::Activate(TcViewHandler&) {
    TcRulesetDef::Activate();
    // Datasets with a master are not opened here, and one that is already open is left alone, so a
    // repeated call does not open it twice.
    if (!fDataset || fDataset->MasterDataset() || fDataset->Active()) return;
    // Outside a wizard a masterless dataset opens with the view; in a wizard it does so only if
    // AutoOpen asks for it.
    if (fInWizard ? GetYNAttribute(idxAutoOpen) : true) fDataset->Open();
}

// ------------------------------------------------------------------- views

void TcDBFormViewDef::Init(TcViewHandler& aHandler) {
    TcFormViewDef::Init();
    if (GetYNAttribute(idxLogShow)) aHandler.CT().Log(fID);
    // The first definition is the master of the view, so the order of the definitions decides
    // which dataset gives the caption and the automatic details.
    fMasterDatasetDef = fDatasetDefs.empty() ? nullptr : fDatasetDefs.front().get();
    // A written caption is kept. Otherwise the main table's plural name is used, which already
    // includes an override from the dataset definition; without a main table the definition's own
    // PluralName is all there is to take.
    if (Caption().empty() && fMasterDatasetDef) {
        TcMetadataset* mds = fMasterDatasetDef->Dataset();
        if (mds && mds->MainTable())
            SetStringAttribute(idxCaption, mds->MainTable()->PluralName);
        else
            SetStringAttribute(idxCaption,
                               fMasterDatasetDef->GetStringAttribute(TcDatasetDef::idxPluralName));
    }
    // The frames (or pages) find their dataset definitions once the datasets exist.
    if (auto* form = dynamic_cast<TcFormDef*>(this)) {
        // This may add frames, so it comes before the loop that initialises them. The naming
        // afterwards needs each frame's dataset definition, and details that are already linked to
        // their masters.
        form->CreateDetailDefs(aHandler);
        for (const auto& frame : form->FrameDefs())
            frame->Init();
        form->NameDetailsOfOneTable();
    }
    if (auto* wizard = dynamic_cast<TcWizardDef*>(this)) {
        // Sets the data sources' auto-edit before the pages are initialised.
        wizard->InitDataSources();
        for (const auto& page : wizard->PageDefs())
            page->Init();
    }
}

std::string TcDBFormViewDef::GetFilterIdentifier() const {
    // A negative ID marks a search definition that has not been created, so asking for its
    // identifier is a programming error and not an empty result.
    if (fFilterID < 0)
        RaiseInternalError("TcDBFormViewDef.GetFilterIdentifier", "Search definition not yet created.");
    // The cache is asked first; without a cache, or without the filter table in it, the database
    // is read.
    if (TcCacheDB* cache = fCT ? fCT->CacheDB() : nullptr)
        if (TcmTable* filters = cache->TableByIdentifier("ORV$FILTER"))
            return TrimRight(TextOf(filters->Find(fFilterID), "IDENTIFIER"));
    TcTransaction* ta = fCT ? fCT->Transaction() : nullptr;
    // With neither a cached table nor a transaction there is nothing to read, and the result is
    // empty, just as for an ID without a row in the database.
    if (!ta) return {};
    return FilterIdentifierOf(*ta, fFilterID).value_or(std::string());
}

void TcDBFormViewDef::Activate(TcViewHandler& aHandler) {
    TcFormViewDef::Activate();
    // rules are switched on before any dataset opens, so open rules fire
    for (const auto& d : fDatasetDefs)
        if (TcMetadataset* mds = d->Dataset(); mds && !mds->RulesActive()) mds->ActivateRules();
    // A separate pass: opening inside the first loop would open one dataset while the rules of
    // those after it were still off.
    for (const auto& d : fDatasetDefs)
        d->Activate(aHandler);
}

// Gives frames a caption that tells them apart when their master has several details of one table.
// Frames with a caption of their own, and those without a linked dataset, are passed over.
void TcFormDef::NameDetailsOfOneTable() {
    for (const auto& frame : fFrameDefs) {
        if (!frame->HasDefaultCaption() || !frame->DatasetDef()) continue;
        TcMetadataset* mds = frame->DatasetDef()->Dataset();
        if (!mds || !mds->MainTable() || !mds->Relation() || !mds->MasterDataset()) continue;
        const int32_t table = mds->MainTable()->ID;
        const auto& details = mds->MasterDataset()->DetailDatasets();
        // The frame's own dataset is in this list too, so a count of 1 means it stands alone and
        // keeps its default caption.
        const auto sameTable = std::count_if(details.begin(), details.end(), [&](TcMetadataset* aDetail) {
            return aDetail->MainTable() && aDetail->MainTable()->ID == table;
        });
        if (sameTable < 2) continue;
        // Two details of one table: the column they are linked by tells them apart.
        std::string link = mds->Relation()->BaseColumnIdentifier;
        // The column's display name is preferred; the identifier from the relation remains if the
        // dataset does not contain the link column.
        for (const auto& column : mds->Columns())
            if (column->ID == mds->Relation()->BaseColumnID) link = column->Name;
        // Two details Orders, linked by the columns Customer and Payer, become "Orders (Customer)"
        // and "Orders (Payer)".
        frame->SetStringAttribute(TcFrameDef::idxCaption,
                                  Format("%s (%s)", {mds->MainTable()->PluralName, link}));
    }
}

// Adds a dataset and a frame for each foreign key that refers to the master's table. A table with
// two such keys gets two of each. It needs the master's dataset and main table, so it cannot run
// before the handler has initialised the written definitions.
void TcFormDef::CreateDetailDefs(TcViewHandler& aHandler) {
    if (!GetYNAttribute(idxAutoCreateDetails) || !fMasterDatasetDef) return;
    TcMetadataset* master = fMasterDatasetDef->Dataset();
    if (!master || !master->MainTable()) return;
    TcTransaction& ta = aHandler.CT().TA();
    std::unique_ptr<TcQuery> keys = ta.CreateQry(
        "SELECT K.Identifier, T.Identifier FROM Orv$ForeignKey K JOIN Orv$Table T ON T.ID = K.Orv$BaseTable "
        "WHERE K.Orv$RefTable = :TableID ORDER BY K.ID");
    keys->ParamByName("TableID").SetAsInteger(master->MainTable()->ID);
    keys->Open();
    // The rows are collected and the query closed first, because initialising each detail below
    // runs further queries on the same transaction.
    std::vector<std::pair<std::string, std::string>> details;
    for (; !keys->Eof(); keys->Next())
        details.emplace_back(TrimRight(keys->Fields(0).AsString()), TrimRight(keys->Fields(1).AsString()));
    keys->Close();
    for (const auto& [key, table] : details) {
        // The key's name is part of the identifier since the table alone would repeat: ORDERS with
        // the keys FK_CUSTOMER and FK_PAYER gives ORDERS_FK_CUSTOMER and ORDERS_FK_PAYER.
        const std::string identifier = table + "_" + key;
        auto dataset = std::make_unique<TcDatasetDef>(*this, false);
        dataset->SetStringAttribute(TcDatasetDef::idxIdentifier, identifier);
        dataset->SetStringAttribute(TcDatasetDef::idxTable, table);
        dataset->SetStringAttribute(TcDatasetDef::idxRelation, key);
        dataset->Derive(fCacheDB);
        // Has to be set before Init, which reads ReadOnly when it creates the metadataset. Details
        // of a read-only master thereby become read-only too.
        if (master->Readonly()) dataset->SetStringAttribute(TcDatasetDef::idxReadOnly, "Y");
        // The handler's own loop over the definitions is over by now, so the new one is
        // initialised here and its dataset added to the handler's list. The Relation setting leads
        // LinkToMaster to the master.
        dataset->Init(aHandler);
        aHandler.Metadatasets().push_back(dataset->Dataset());
        fDatasetIdentifiers.insert(UpperCase(identifier));
        // The definition moves into the view, so dataset is empty from here on; whatever needs it
        // must come before this line.
        fDatasetDefs.push_back(std::move(dataset));

        auto frame = std::make_unique<TcFrameDef>(*this);
        // Resolves the attribute names used below to the indexes SetStringAttribute expects.
        const TcViewAttributesDef& table_ = frame->AttributesDef();
        for (const auto& [name, value] :
             std::initializer_list<std::pair<const char*, const char*>>{{"Identifier", identifier.c_str()},
                                                                        {"Dataset", identifier.c_str()},
                                                                        {"Location", "2"},
                                                                        {"InitialLayout", "G"},
                                                                        {"EnableGridLayout", "Y"},
                                                                        {"EnableFormLayout", "Y"},
                                                                        {"LayoutStyle", "H"}})
            frame->SetStringAttribute(table_.IndexOf(name), value);
        frame->Derive(fCacheDB);
        // The frame is not initialised here: the view's Init does that for all frames once this
        // method returns.
        fFrameDefs.push_back(std::move(frame));
    }
}

// In a wizard AllowEdit alone decides, replacing the value from TcDatasetDef::Init that also asked
// for AutoEdit. It must therefore run after the datasets are initialised, or that Init would
// overwrite it.
void TcWizardDef::InitDataSources() {
    for (const auto& d : fDatasetDefs)
        d->SetDataSourceAutoEdit(d->GetYNAttribute(TcDatasetDef::idxAllowEdit));
}

} // namespace vor
