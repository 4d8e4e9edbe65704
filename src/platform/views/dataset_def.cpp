/*
 * Builds the attribute tables of a dataset block and turns a parsed block into defaults, messages
 * and method registrations. The constructor hooks callbacks to the attributes, and during parsing
 * these fill the field lists, the field properties and the column definitions. Derive then
 * completes what was left out, such as the table, the SQL and the rulesets, and Check tests the
 * result against the metadata. Check reads the table and SQL that Derive fills in, so Derive has
 * to run first.
 */
#include "platform/views/dataset_def.hpp"

#include <set>

#include "core/exceptions.hpp"
#include "core/text_routines.hpp"
#include "db/transaction.hpp"
#include "platform/cachedb/cache_db_mapping.hpp"
#include "platform/views/form_defs.hpp"

namespace vor {

namespace {

using A = TcSimpleAttributeDef;

// Each name becomes a method attribute, in this order, from the padding to 60 on. It also needs a
// rule type with the same name after "dr", or building the table raises an internal error.
constexpr const char* kEvents[] = {
    "BeforeCancel",   "BeforeClose",   "BeforeDelete",  "BeforeEdit",   "BeforeInsert", "BeforeOpen",
    "BeforePost",     "BeforeRefresh", "BeforeScroll",  "CustomDelete", "CustomEdit",   "CustomInsert",
    "OverrideDelete", "OnCalcFields",  "OnDeleteError", "OnEditError",  "OnPostError",  "OnFilterRecord",
    "OnNewRecord",    "AfterCancel",   "AfterClose",    "AfterDelete",  "AfterEdit",    "AfterInsert",
    "AfterOpen",      "AfterPost",     "AfterRefresh",  "AfterScroll"};

// Finds the rule type by comparing names: "BeforeOpen" matches the type named "drBeforeOpen". The
// search ends at frOnSubmitEvent, so a rule type declared after that value is not found.
TRuleType DatasetRuleType(std::string_view aEvent) {
    for (int t = 0; t <= frOnSubmitEvent; ++t)
        if (RuleTypeName(static_cast<TRuleType>(t)) == "dr" + std::string(aEvent))
            return static_cast<TRuleType>(t);
    RaiseInternalErrorFmt("TcDatasetDef", "Unknown dataset event %s.", {aEvent});
}

// The five field flags written field.Flag = Y and the field list each feeds.
struct TFieldFlag {
    const char* Name;
    int List;
};
// Read in two places: AddSubProperties makes one sub-property for each entry, and the constructor
// attaches a callback to it. An entry added here is picked up by both.
constexpr TFieldFlag kFieldFlags[] = {
    {"Required", TcDatasetDef::idxRequiredFields},
    {"CalculatedInBackground", TcDatasetDef::idxCalculatedInBackgroundFields},
    {"RequiredWarning", TcDatasetDef::idxRequiredWarningFields},
    {"ReadOnly", TcDatasetDef::idxReadOnlyFields},
    {"ForcedEditable", TcDatasetDef::idxForcedEditableFields},
};

// Builds the table for normal and wizard datasets alike. Attributes are addressed by position
// through the idx constants, and the padding keeps each group at a fixed start. One inserted
// within a group moves those after it, up to the next padding, so the constants must move too.
std::unique_ptr<TcViewAttributesDef> BuildTable(bool aWizard) {
    auto t = std::make_unique<TcViewAttributesDef>(std::vector<TViewTokenKind>{tkOpenDataset},
                                                   std::vector<TViewTokenKind>{tkClose});
    // The ruleset attributes come first, so that the positions TcRulesetDef uses, such as
    // idxRulesets, also hold for a dataset.
    t->Assign(TcRulesetDef::AttributesDefOf());
    t->PadAttributesDef(5);
    t->Add<TcUppercasedAttributeDef>("Identifier").SetRequired().SetHidden();
    t->Add<TcListAttributeDef>("Handler",
                               std::vector<std::string>{"DEFAULT", "VIRTUAL", "CE SQL", "CE IDENTIFIER"})
        .SetDefault("DEFAULT")
        .SetAdvancedFeature();
    t->Add<A>("Name");
    t->Add<A>("PluralName");
    t->Add<TcMultiLine_EnterSeparatedAttributeDef>("HelpText", ctAll);
    t->Add<TcUppercasedAttributeDef>("Table");
    t->Add<TcYNAttributeDef>("FullTableScan");
    t->Add<TcMultiLine_EnterSeparatedAttributeDef>("SQL", ctAll);
    t->Add<A>("OrderBy");
    t->Add<TcMultiLine_EnterSeparatedAttributeDef>("GroupBy", ctSQL);
    t->Add<TcMultiLine_EnterSeparatedAttributeDef>("Having", ctSQL);
    t->Add<TcMultiLine_EnterSeparatedAttributeDef>("Plan", ctSQL);
    t->Add<TcUppercasedAttributeDef>("Relation");
    t->Add<TcUppercasedAttributeDef>("LinkField");
    t->Add<TcUppercasedAttributeDef>("LinkDataset");
    t->AddAlias("LinkMaster", "LinkDataset");
    t->PadAttributesDef(25);
    t->Add<TcYNPermissionAttributeDef>("ReadOnly").SetDefault("N");
    t->Add<TcUppercasedAttributeDef>("SearchDefinition");
    t->AddAlias("Filter", "SearchDefinition");
    t->Add<TcStringListAttributeDef>("FilterValue").SetAllowSubProperty();
    t->Add<TcStringListAttributeDef>("Lookup").SetAllowSubProperty();
    t->AddAlias("CachedQuery", "Lookup");
    for (const char* n : {"RequiredFields", "RequiredWarningFields", "ReadOnlyFields",
                          "CalculatedInBackgroundFields", "ForcedEditableFields", "SearchFields"})
        t->Add<TcMultiLine_StringListAttributeDef>(n, ',');
    t->AddAlias("SearchFilterFields", "SearchFields");
    t->Add<TcMultiLine_StringListAttributeDef>("SearchResultFields", ',');
    t->PadAttributesDef(40);
    t->Add<TcYNPermissionAttributeDef>("AllowInsert").SetDefault("Y");
    t->Add<TcYNPermissionAttributeDef>("AllowDelete").SetDefault("Y");
    t->Add<TcYNPermissionAttributeDef>("AllowEdit").SetDefault("Y");
    t->Add<TcYNPermissionAttributeDef>("AllowSearch")
        .SetDefault("Y")
        .SetDeprecated("%s is deprecated, use Frame.ShowSearch instead.");
    t->Add<TcYNPermissionAttributeDef>("AllowScroll")
        .SetDefault("Y")
        .SetDeprecated("%s is deprecated, use Frame.ShowScroll instead.");
    auto& autoOpen =
        t->Add<TcYNAttributeDef>("AutoOpen").SetDescription("Opens the dataset when the wizard starts.");
    // The attribute is disabled rather than left out, so that AutoInsert and those after it have
    // the same positions in both tables. The constructor depends on that, because it computes its
    // indexes once for both.
    if (!aWizard) autoOpen.SetDisabled();
    t->Add<TcYNAttributeDef>("AutoInsert").SetDefault("N");
    t->Add<TcYNAttributeDef>("AutoEdit").SetDefault("N");
    t->Add<TcYNAttributeDef>("AutoPost").SetDefault("N");
    t->Add<TcYNAttributeDef>("LogChanges").SetDefault("N");
    t->PadAttributesDef(60);
    for (const char* e : kEvents)
        t->Add<TcMethodAttributeDef>(e, DatasetRuleType(e));
    // The constructor attaches its create callbacks to idxVirtualColumn and idxColumn, so the two
    // sub-definitions must land exactly there, however many events precede them.
    t->PadAttributesDef(TcDatasetDef::idxVirtualColumn);
    t->Add<TcSubDefAttributeDef>("VirtualColumn", &TcViewVirtualColumnDef::AttributesDefOf(),
                                 TcSubDefAttributeDef::sdaSubDef);
    t->AddAlias("VirtualField", "VirtualColumn");
    t->Add<TcSubDefAttributeDef>("Column", &TcColumnDef::AttributesDefOf(), TcSubDefAttributeDef::sdaSubDef);
    t->AddAlias("Field", "Column");
    return t;
}

} // namespace

// Sub-property attributes must carry their "SUB_" identifier when they enter
// the table's dictionary, so they are made here rather than through Add.
namespace {
void AddSubProperties(TcViewAttributesDef& t) {
    // Adds a sub-property whose lines are kept per field. With aCheck the value must also pass
    // that definition, for example as an integer or as Y or N; without it no checking definition
    // is set.
    auto add = [&](const char* aName, TcFieldPropertiesAttributeDef::TValueType aType,
                   std::unique_ptr<TcSimpleAttributeDef> aCheck = nullptr) {
        auto& d = t.AddSubProperty<TcFieldPropertiesAttributeDef>(aName, aType);
        if (aCheck) d.SetValueCheckingDef(std::move(aCheck));
    };
    using F = TcFieldPropertiesAttributeDef;
    add("Name", F::vtSingleValue);
    t.AddAlias("DisplayName", "Name", true);
    add("ShortName", F::vtSingleValue);
    t.AddAlias("ShortDisplayName", "ShortName", true);
    add("DisplayLength", F::vtSingleValue, std::make_unique<TcIntegerAttributeDef>("DisplayLength"));
    add("DisplayHeight", F::vtSingleValue, std::make_unique<TcIntegerAttributeDef>("DisplayHeight"));
    add("TabStop", F::vtSingleValue, std::make_unique<TcYNAttributeDef>("TabStop"));
    add("DefaultValue", F::vtSingleValue);
    // This is a callback attribute because the statement itself is not kept: the constructor's
    // callback runs it and stores the outcome as DefaultValue.
    t.AddSubProperty<TcCallbackAttributeDef>("DefaultValueSQL");
    add("DisplayFormat", F::vtSingleValue);
    add("EditFormat", F::vtSingleValue);
    add("Generator", F::vtSingleValue);
    add("SearchDefinition", F::vtSingleValue);
    t.AddAlias("Filter", "SearchDefinition", true);
    add("SearchOperator", F::vtSingleValue);
    t.AddAlias("FilterOperator", "SearchOperator", true);
    add("HelpText", F::vtMultiLine_EnterSeparated);
    t.AddAlias("FieldDescription", "HelpText", true);
    // The flags are not kept as field properties either. Their callbacks add the field to the
    // matching list, so "field.Required = Y" and an entry in RequiredFields end up in the same
    // place.
    for (const TFieldFlag& f : kFieldFlags)
        t.AddSubProperty<TcCallbackAttributeDef>(f.Name);
    add("UseGenerator", F::vtSingleValue, std::make_unique<TcYNAttributeDef>("UseGenerator"));
    add("SuppressLookup", F::vtSingleValue, std::make_unique<TcYNAttributeDef>("SuppressLookup"));
    add("Visible", F::vtSingleValue, std::make_unique<TcYNAttributeDef>("Visible"));
}
} // namespace

const TcViewAttributesDef& TcDatasetDef::AttributesDefOf() {
    // Built on the first call and then shared by all datasets outside wizards. The initialization
    // of a local static is thread-safe and happens once.
    static const std::unique_ptr<TcViewAttributesDef> table = [] {
        auto t = BuildTable(false);
        AddSubProperties(*t);
        return t;
    }();
    return *table;
}

const TcViewAttributesDef& TcDatasetDef::WizardAttributesDefOf() {
    // A table of its own is needed because AutoOpen is enabled only for wizards; otherwise it is
    // built by the same steps.
    static const std::unique_ptr<TcViewAttributesDef> table = [] {
        auto t = BuildTable(true);
        AddSubProperties(*t);
        return t;
    }();
    return *table;
}

TcDatasetDef::TcDatasetDef(TcDBFormViewDef& aViewDef, bool aInWizard)
    : TcRulesetDef(aViewDef.CT(), aInWizard ? WizardAttributesDefOf() : AttributesDefOf()),
      fViewDef(aViewDef), fInWizard(aInWizard) {
    const TcViewAttributesDef& table = AttributesDef();
    // Field-property holders, made when their first line arrives, write into fFieldProperties.
    fAttributes.SetFieldProperties(&fFieldProperties);
    static const TcListAttributeDef yes("Y", {"Y"}, {"YES"});
    // The holders of the sub-properties with callbacks; the same indexes in both tables.
    static const std::vector<int> flagIndexes = [&table] {
        std::vector<int> v;
        for (const TFieldFlag& f : kFieldFlags)
            v.push_back(table.RawIndexOf("SUB_" + UpperCase(f.Name)));
        return v;
    }();
    // Static like flagIndexes, so whichever table belongs to the first dataset constructed
    // supplies the indexes for later ones, wizard or not.
    static const int defaultValueSQLIndex = table.RawIndexOf("SUB_DEFAULTVALUESQL");
    for (size_t k = 0; k < std::size(kFieldFlags); ++k) {
        // The callback keeps this pointer beyond the loop, which works because kFieldFlags has
        // static storage.
        const TFieldFlag* flagDef = &kFieldFlags[k];
        // The value arrives as field and flag in one string. For the ReadOnly callback, "CITY=Y"
        // splits into CITY and Y and adds CITY to ReadOnlyFields; a flag that doesn't check out as
        // "Y" adds nothing. The joined "CITY.ReadOnly" tells the check which property it deals
        // with.
        AddSetValueCallback(flagIndexes[k], [this, flagDef](IViewParser& aParser, std::string& aValue) {
            std::string field, flag;
            SplitString(aValue, "=", field, flag);
            if (yes.CheckListValue(flag, &aParser, field + "." + flagDef->Name) == "Y")
                GetStringListAttribute(flagDef->List).Add(field);
        });
    }
    SetCreateDefCallback(idxVirtualColumn, [this](IViewParser&) -> IViewDef* {
        // The definition is stored before its lines are read. The vector holds unique_ptrs, so the
        // returned pointer stays valid when later columns make the vector grow.
        fVirtualColumnDefs.push_back(std::make_unique<TcViewVirtualColumnDef>(fCT));
        return fVirtualColumnDefs.back().get();
    });
    SetCreateDefCallback(idxColumn, [this](IViewParser& aParser) -> IViewDef* {
        // The -1 marks a column of a dataset definition. Unlike a virtual column, this one is
        // parsed right here and joins fColumnDefs only after that, so a Parse that throws leaves
        // no half-read column behind.
        auto column = std::make_unique<TcColumnDef>(fCT, false, -1, aParser.CacheDB());
        column->Parse(aParser);
        fColumnDefs.push_back(std::move(column));
        return fColumnDefs.back().get();
    });
    // Runs the statement while the view is being parsed and writes its result as the field's
    // DefaultValue, the same section a plain DefaultValue line uses. Later steps therefore see an
    // ordinary constant.
    AddSetValueCallback(defaultValueSQLIndex, [this](IViewParser&, std::string& aValue) {
        std::string field, statement;
        SplitString(aValue, "=", field, statement);
        // A missing session and a session without a transaction are treated alike: there is
        // nothing to run the statement on, so parsing stops with a developer error.
        TcTransaction* ta = fCT ? fCT->Transaction() : nullptr;
        if (!ta) RaiseDeveloperErrorFmt("DefaultValueSQL of %s needs a database.", {field});
        fFieldProperties.WriteString("DefaultValue", field, ta->GetDBStr(statement));
    });
}

// Gives an empty string when there is no catalog, the table is unknown or the catalog can't list
// columns. Derive takes that as "no default" and leaves the SQL empty.
std::string DefaultTableSelect(IViewCatalog* aCatalog, std::string_view aTableIdentifier) {
    if (!aCatalog) return {};
    auto table = aCatalog->FindTable(aTableIdentifier);
    if (!table) return {};
    auto columns = aCatalog->TableColumns(table->ID);
    return columns ? BuildTableSelect(*columns, aTableIdentifier) : std::string();
}

void TcDatasetDef::Derive(IViewCatalog* aCacheDB) {
    TcRulesetDef::Derive(aCacheDB);
    // This default must come first: the generated SQL, the default ruleset and the FullTableScan
    // look-up below all use the table name.
    if (GetStringAttribute(idxTable).empty()) SetStringAttribute(idxTable, GetStringAttribute(idxIdentifier));
    const std::string& table = GetStringAttribute(idxTable);
    // Only a missing SQL is filled in; a statement written in the block is kept as it is.
    if (GetStringAttribute(idxSQL).empty())
        if (std::string select = DefaultTableSelect(aCacheDB, table); !select.empty())
            SetStringAttribute(idxSQL, select);
    // ReadOnly wins over the single permissions: even an explicit AllowEdit = Y becomes "N" here.
    if (GetYNAttribute(idxReadOnly))
        for (int i : {idxAllowInsert, idxAllowEdit, idxAllowDelete})
            SetStringAttribute(i, "N");
    // Without rulesets of its own, a dataset uses the one named after its table.
    if (GetStringListAttribute(idxRulesets).Empty()) GetStringListAttribute(idxRulesets).Add(table);
    fCustomFilter = !GetStringAttribute(idxSearchDefinition).empty();
    // AutoOpen has no default in the attribute table, so an empty value means it was not written.
    // A wizard dataset with a Relation or a LinkField then gets "Y", one with neither gets "N".
    if (fInWizard && GetStringAttribute(idxAutoOpen).empty())
        SetStringAttribute(
            idxAutoOpen,
            GetStringAttribute(idxRelation).empty() && GetStringAttribute(idxLinkField).empty() ? "N" : "Y");
    // An explicit value is kept. Otherwise the table's setting is copied, with anything but "Y",
    // null included, becoming "N". If the table or its row is not found, the attribute stays
    // empty.
    if (GetStringAttribute(idxFullTableScan).empty() && aCacheDB) {
        if (auto row = aCacheDB->FindTable(table))
            if (auto scan = aCacheDB->DerivedTableFullTableScan(row->ID))
                SetStringAttribute(idxFullTableScan, *scan == "Y" ? "Y" : "N");
    }
}

void TcDatasetDef::Check(IViewParser& aParser) {
    TcRulesetDef::Check(aParser);
    const std::string identifier = Identifier();
    const std::string name = GetStringAttribute(idxName);
    const std::string plural = GetStringAttribute(idxPluralName);
    // These are only warnings, but the test after them still applies: a virtual dataset with a
    // Name and no PluralName gets the warning and the error, one with neither gets two warnings.
    if (GetStringAttribute(idxHandler) == "VIRTUAL") {
        if (name.empty())
            aParser.AddMessage("Name is required for virtual handlers.",
                               aParser.GetLineOfIdentifier(identifier, "Name"), vpmWarning);
        if (plural.empty())
            aParser.AddMessage("Pluralname is required for virtual handlers.",
                               aParser.GetLineOfIdentifier(identifier, "PluralName"), vpmWarning);
    }
    // True when exactly one of the two is empty. Leaving out both is accepted.
    if (name.empty() != plural.empty())
        aParser.AddMessage("Specify both the name and pluralname for dataset %s.", {identifier},
                           aParser.GetLineOfIdentifier(identifier, "Identifier"), vpmError);
    // The checks against metadata run only when the parser asks for warnings, so the duplicate
    // field error raised there also depends on this setting.
    if (aParser.CheckForWarnings()) CheckAgainstMetadata(aParser);
}

void TcDatasetDef::CheckAgainstMetadata(IViewParser& aParser) {
    // Needs a parser whose CacheDB() is not null, since the reference is used throughout the
    // method.
    IViewCatalog& catalog = *aParser.CacheDB();
    TcQueryAnalysis analysis;
    // Stays false for a virtual handler, an unusable table or an empty SQL. The analysis then has
    // no columns, so only virtual columns count as known fields below.
    bool analysed = false;
    if (GetStringAttribute(idxHandler) != "VIRTUAL") {
        auto table = catalog.FindTable(Table());
        // With a session whose MetaVersion is above 5, a table flagged as virtual counts as
        // unknown. Without a session, finding the table is enough.
        const bool usable =
            table && !(aParser.Session() && aParser.Session()->MetaVersion() > 5 && table->IsVirtual == "Y");
        if (!usable) {
            aParser.AddMessage("Table %s unknown.", {Table()}, -1, vpmWarning);
        } else if (!SQL().empty()) {
            try {
                TcQueryAnalyzer analyzer(analysis, catalog, SQL());
                analyzer.Analyze();
                analysed = true;
            } catch (const Exception& e) {
                // The message is recorded first and the exception then passed on, so the remaining
                // checks are skipped rather than run on an incomplete analysis.
                aParser.AddMessage(e.Message(), -1, vpmWarning);
                throw;
            }
        }
    }
    std::set<std::string> fields;
    for (const TcQueryColumnInfo& c : analysis.Columns) {
        // Names are compared in upper case, so result columns "Name" and "NAME" are duplicates.
        // The insert does the test and collects the set that known() uses.
        if (!fields.insert(UpperCase(c.FieldName)).second)
            aParser.AddMessage("Duplicate field %s.", {c.FieldName}, -1, vpmError);
    }
    // A field is known when the SQL returns it or a VirtualColumn block defines it, in any case.
    auto known = [&](const std::string& aField) {
        return fields.count(UpperCase(aField)) > 0 || IsVirtualColumn(aField);
    };
    // Reports each unknown or repeated name. Unknown names are not remembered, so they are never
    // reported as duplicates: if only CITY is known, "City, CITY, Foo, Foo" gives one duplicate
    // and two unknown messages.
    auto checkItems = [&](const TStringList& aItems, std::string_view aUnknown, std::string_view aDuplicate) {
        std::set<std::string> seen;
        for (const auto& item : aItems) {
            const std::string f = UpperCase(Trim(item.Str));
            if (!known(f))
                aParser.AddMessage(aUnknown, {item.Str}, -1, vpmWarning);
            else if (!seen.insert(f).second)
                aParser.AddMessage(aDuplicate, {item.Str}, -1, vpmWarning);
        }
    };
    const struct {
        int List;
        const char* Unknown;
        const char* Duplicate;
    } lists[] = {
        {idxRequiredFields, "RequiredFields: Field %s unknown.", "RequiredFields: Duplicate field %s."},
        {idxReadOnlyFields, "ReadonlyFields: Field %s unknown.", "ReadOnlyFields: Duplicate field %s."},
        {idxForcedEditableFields, "ForcedEditableFields: Field %s unknown.",
         "ForcedEditableFields: Duplicate field %s."},
        {idxRequiredWarningFields, "RequiredWarningFields: Field %s unknown.",
         "RequiredWarningFields: Duplucate field %s."},
        {idxCalculatedInBackgroundFields, "CalculatedInBackgroundFields: Field %s unknown.",
         "CalculatedInBackgroundFields: Duplicate field %s."},
    };
    for (const auto& l : lists)
        checkItems(GetStringListAttribute(l.List), l.Unknown, l.Duplicate);
    const struct {
        const char* Section;
        const char* Duplicate;
    } sections[] = {
        {"HelpText", "Duplicate field %s."},
        {"DefaultValue", "Duplicate field %s."},
        {"Name", "Duplicate field %s"},
        {"ShortName", "Duplicate field %s."},
        {"DisplayLength", "Duplicate field %s."},
        {"DisplayHeight", "Duplicate field %s."},
        {"TabStop", "Duplicate field %s."},
        {"Generator", "Duplicate field %s."},
        {"UseGenerator", "Duplicate field %s."},
        {"SuppressLookup", "Duplicate field %s."},
        {"SearchDefinition", "Duplicate field %s."},
        {"SearchOperator", "Duplicate field %s."},
    };
    // The keys of a section are the fields that have this property, so a property set for a field
    // that does not exist shows up here.
    for (const auto& s : sections) {
        TStringList keys;
        fFieldProperties.ReadSection(s.Section, keys);
        // checkItems takes string views. The joined messages are temporaries, but they live until
        // the call has returned.
        checkItems(keys, std::string(s.Section) + ": Field %s unknown.",
                   std::string(s.Section) + ": " + s.Duplicate);
    }
    // Entries of FilterValue and Lookup have the form field=value. This keeps just the field part,
    // so that checkItems can compare names.
    auto names = [](const TStringList& aItems) {
        TStringList out;
        for (const auto& item : aItems) {
            std::string field, value;
            SplitString(item.Str, "=", field, value);
            out.Add(field);
        }
        return out;
    };
    checkItems(names(GetStringListAttribute(idxFilterValue)), "FilterValue: Field %s unknown.",
               "FilterValue: Duplicate field %s.");
    checkItems(names(GetStringListAttribute(idxLookup)), "Lookup: Field %s unknown.",
               "Lookup: Duplicate field %s.");
    // The other half of each entry is tested here: the value must name an existing cached query.
    for (const auto& item : GetStringListAttribute(idxLookup)) {
        std::string field, lookup;
        SplitString(item.Str, "=", field, lookup);
        if (!known(field)) aParser.AddMessage("Lookup field %s unknown.", {field}, -1, vpmWarning);
        if (!catalog.CachedQueryExists(UpperCase(lookup)))
            aParser.AddMessage("Lookup %s unknown.", {lookup}, -1, vpmWarning);
    }
    const std::string linkField = GetStringAttribute(idxLinkField);
    if (!linkField.empty() && !known(linkField))
        aParser.AddMessage("LinkField %s unknown.", {linkField}, -1, vpmWarning);
    // The check needs a statement that was analysed without error, and it is skipped when OrderBy
    // is filled in.
    if (analysed && GetStringAttribute(idxOrderBy).empty()) {
        TcSQLTokenizer tokens(SQL());
        tokens.Tokenize(TcSQLTokenizer::IdentifierStartChars(), TcSQLTokenizer::IdentifierChars());
        // Any ORDER token counts, wherever it stands in the statement, and the first one ends the
        // loop, so the warning appears once.
        for (const auto& t : tokens.Tokens())
            if (t.Kind == tkOrder) {
                aParser.AddMessage(
                    "The SQL statement of this dataset contains an ORDER BY clause. Specify this "
                    "clause using the OrderBy property",
                    -1, vpmWarning);
                break;
            }
    }
    const struct {
        const char* Section;
        int (*Lookup)(std::string_view, IViewCatalog&, IViewParser*);
    } searches[] = {{"SearchDefinition", SearchDefinitionID}, {"SearchOperator", SearchOperatorID}};
    // Both functions are called for the messages they can add through the parser; the IDs they
    // return are not used here.
    for (const auto& search : searches) {
        TStringList values;
        fFieldProperties.ReadSectionValues(search.Section, values);
        for (const auto& v : values) {
            // Splits at the first "=": "CITY= LIKE" passes "LIKE". An entry without "=" passes an
            // empty string.
            const size_t equals = v.Str.find('=');
            search.Lookup(equals == std::string::npos ? std::string() : Trim(v.Str.substr(equals + 1)),
                          catalog, &aParser);
        }
    }
    const std::string relation = GetStringAttribute(idxRelation);
    if (!relation.empty() && !catalog.ForeignKeyExists(relation))
        aParser.AddMessage("Relation %s unknown.", {relation}, -1, vpmWarning);
    const std::string search = GetStringAttribute(idxSearchDefinition);
    // A search definition with the same name as the table is accepted without a look-up; any other
    // name must have a filter ID.
    if (!search.empty() && search != Table() && catalog.FilterID(search) == 0)
        aParser.AddMessage("Searchdefinition %s unknown.", {search}, -1, vpmWarning);
    // A Column block overrides the metadata of a field, so that field has to come from the SQL or
    // from a virtual column.
    for (const auto& c : fColumnDefs)
        if (!known(c->Identifier()))
            aParser.AddMessage("Unknown field %s in dataset %s", {c->Identifier(), Identifier()}, -1,
                               vpmWarning);
    // Derive sets AllowEdit to "N" for a read-only dataset, so ReadOnly = Y together with AutoEdit
    // = Y is reported here too.
    if (GetStringAttribute(idxAutoEdit) == "Y" && GetStringAttribute(idxAllowEdit) == "N")
        aParser.AddMessage("Settings of AutoEdit and AllowEdit conflict.", -1, vpmWarning);
}

// Only the handler lines are filled; the other two lists are left alone. The dataset's own methods
// come first, with an empty last argument, while those of its columns and virtual columns pass the
// dataset's identifier there.
void TcDatasetDef::GetViewCodeScriptLines(TStringList&, TStringList& aDatasetHandlerLines, TStringList&) {
    AddMethodRegistrations(aDatasetHandlerLines, Identifier(), rpNormal, fViewDef.Version(), rtcForm, "");
    for (const auto& c : fColumnDefs)
        c->AddMethodRegistrations(aDatasetHandlerLines, c->Identifier(), rpNormal, fViewDef.Version(),
                                  rtcForm, Identifier());
    for (const auto& c : fVirtualColumnDefs)
        c->AddMethodRegistrations(aDatasetHandlerLines, c->Identifier(), rpNormal, fViewDef.Version(),
                                  rtcForm, Identifier());
}

// The comparison ignores case, which lets known() pass names as they were written.
bool TcDatasetDef::IsVirtualColumn(std::string_view aField) const {
    for (const auto& c : fVirtualColumnDefs)
        if (SameText(c->Identifier(), aField)) return true;
    return false;
}

// Analyses the SQL anew on each call and lists its columns in the order of the analysis. Virtual
// columns are not included. An exception from the analyzer reaches the caller, with no message
// added to a parser as in CheckAgainstMetadata.
TStringList TcDatasetDef::GetFieldList(IViewCatalog& aCatalog) const {
    TcQueryAnalysis analysis;
    TcQueryAnalyzer analyzer(analysis, aCatalog, SQL());
    analyzer.Analyze();
    TStringList result;
    for (const TcQueryColumnInfo& c : analysis.Columns)
        result.Add(c.FieldName);
    return result;
}

} // namespace vor
