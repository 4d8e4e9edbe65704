/*
 * Defines the attributes a view may write for virtual and ordinary columns, and completes and
 * checks them after parsing. Each class builds one attribute table on first use and shares it
 * among its objects. While a definition is parsed, a DefaultValueSQL statement is run at once and
 * its result becomes DefaultValue. Derive then fills in values that can be worked out, for a
 * virtual column from its base column in the catalog, and Check reports what does not fit. Check
 * in an ordinary column also resolves its lookup, search definition and search operator to IDs.
 */
#include "platform/views/column_defs.hpp"

#include <optional>

#include "core/exceptions.hpp"
#include "core/text_routines.hpp"
#include "db/transaction.hpp"
#include "memdb/memdb_types.hpp"

namespace vor {

namespace {
using A = TcSimpleAttributeDef;

//! The display settings both column kinds have, in their table order.
void AddDisplayAttributes(TcViewAttributesDef& t) {
    // Both column tables call this in the middle of their own entries, so an attribute added here
    // shifts what follows in both. Keep the order in step with the idx constants used to read the
    // values.
    t.Add<TcIntegerAttributeDef>("DisplayHeight");
    t.Add<TcIntegerAttributeDef>("DisplayLength");
    t.Add<A>("DefaultValue");
    t.Add<TcCallbackAttributeDef>("DefaultValueSQL")
        .SetDescription("Statement whose first column gives DefaultValue.");
    t.Add<A>("DisplayFormat");
    t.Add<A>("EditFormat");
    t.Add<TcYNAttributeDef>("TabStop").SetDefault("Y");
    t.Add<TcMultiLine_EnterSeparatedAttributeDef>("HelpText", ctAll);
}
} // namespace

namespace {
//! The data type of a three-letter code (case ignored); nothing when unknown.
std::optional<TLogicalDatatype> LogicalDatatypeOf(std::string_view aCode) {
    // Compares with the text of each type in turn, which relies on the enum values running without
    // gaps from 0 to cLogicalDatatypeCount - 1.
    for (int i = 0; i < cLogicalDatatypeCount; ++i)
        if (SameText(LogicalDatatypeToStr(static_cast<TLogicalDatatype>(i)), aCode))
            return static_cast<TLogicalDatatype>(i);
    return std::nullopt;
}
} // namespace

// Turns the statement written in the view into the value it selects. It needs a session with a
// transaction, and aOwner serves only to name the column in the error.
std::string RunDefaultValueSQL(IViewSession* aCT, IViewParser& aParser, std::string_view aOwner) {
    std::string statement;
    // The statement is read from the parser before the database is checked, so its text has been
    // consumed even when the error below is raised.
    aParser.GetMultiLine_EnterSeparated(ctSQL, statement);
    // A missing session and a session without a transaction are treated alike.
    TcTransaction* ta = aCT ? aCT->Transaction() : nullptr;
    if (!ta) RaiseDeveloperErrorFmt("DefaultValueSQL of %s needs a database.", {aOwner});
    return ta->GetDBStr(statement);
}

// Static because the constructor hands the table to the TcDef base before the object itself
// exists. The table is shared by all virtual columns and must not depend on one of them.
const TcViewAttributesDef& TcViewVirtualColumnDef::AttributesDefOf() {
    static const std::unique_ptr<TcViewAttributesDef> table = [] {
        // Either of two opening tokens starts a virtual column, and both end with the same closing
        // token.
        auto t = std::make_unique<TcViewAttributesDef>(
            std::vector<TViewTokenKind>{tkOpenVirtualColumn, tkOpenVirtualField},
            std::vector<TViewTokenKind>{tkClose});
        t->Add<TcUppercasedAttributeDef>("Identifier").SetRequired().SetDescription("Field name.");
        t->Add<TcUppercasedAttributeDef>("BaseColumn")
            .SetDescription("Table column to copy, written TABLE.COLUMN.");
        // A second spelling for the same attribute; the code reads the value through BaseColumn
        // whichever one the view uses.
        t->AddAlias("CloneField", "BaseColumn");
        t->Add<TcUppercasedAttributeDef>("DataType")
            .SetRequired()
            .SetDescription("SIN, INT, FLT, DBL, DEC, CHR, STR, MEM, BLB, LOG, DAT, TIM or STA.");
        t->Add<TcIntegerAttributeDef>("Length").SetDescription("Length (DEC, CHR, STR only).");
        t->Add<TcIntegerAttributeDef>("Scale").SetDescription("Scale (DEC only).");
        t->Add<A>("Name").SetRequired().SetDescription("Display name.");
        t->AddAlias("DisplayName", "Name");
        t->Add<A>("ShortName").SetDescription("Short display name.");
        t->AddAlias("ShortDisplayName", "ShortName");
        t->Add<TcYNAttributeDef>("ReadOnly").SetDefault("N");
        t->Add<TcYNAttributeDef>("Required").SetDefault("N");
        t->Add<TcYNAttributeDef>("RequiredWarning")
            .SetDefault("N")
            .SetDescription("Warn instead of refusing an empty value.");
        t->Add<TcUppercasedAttributeDef>("Lookup").SetDescription("Identifier of the lookup (cached query).");
        t->AddAlias("CachedQuery", "Lookup");
        AddDisplayAttributes(*t);
        t->Add<TcMethodAttributeDef>("OnChange", crOnChange);
        t->Add<TcMethodAttributeDef>("OnDialogShow", crOnDialogShow);
        t->Add<TcMethodAttributeDef>("OnLookupAdd", crOnLookupAdd);
        return t;
    }();
    return *table;
}

TcViewVirtualColumnDef::TcViewVirtualColumnDef(IViewSession* aCT) : TcDef(aCT, AttributesDefOf()) {
    // The callback replaces the statement by its result, through aValue, and stores the same text
    // as DefaultValue. It captures this, so the object has to stay at its address for as long as
    // the callback can run.
    AddSetValueCallback(idxDefaultValueSQL, [this](IViewParser& aParser, std::string& aValue) {
        aValue = RunDefaultValueSQL(fCT, aParser, Identifier());
        SetStringAttribute(idxDefaultValue, aValue);
    });
}

void TcViewVirtualColumnDef::Derive(IViewCatalog* aCacheDB) {
    TcDef::Derive(aCacheDB);
    const std::string base = BaseColumn();
    if (!base.empty() && aCacheDB) {
        std::string table, column;
        SplitString(base, ".", table, column);
        // When the row is not found nothing is filled in and no error is raised here; Check
        // reports the unknown column later.
        if (auto row = aCacheDB->FindBaseColumn(table, column)) {
            fColumnID = row->ID;
            // The data type is taken from the base column even if the view wrote another, unlike
            // the settings below, where a written value wins.
            SetStringAttribute(idxDataType, row->DataType);
            // Copies a value only if the row has one and the attribute is still empty. With Name
            // written as Town and CITY in the row, Town stays.
            auto fill = [&](int aIndex, const std::optional<std::string>& aValue) {
                if (aValue && GetStringAttribute(aIndex).empty()) SetStringAttribute(aIndex, *aValue);
            };
            // Required and TabStop read their defaults when not written, so
            // only a value written empty is replaced.
            auto fillWritten = [&](int aIndex, const std::optional<std::string>& aValue) {
                if (aValue && Attributes().HasData(aIndex) && Attributes().GetData(aIndex).fValue.empty())
                    SetStringAttribute(aIndex, *aValue);
            };
            fill(idxName, row->Name);
            fill(idxShortName, row->ShortName);
            fill(idxLookup, row->Lookup);
            fill(idxLength, row->Length);
            fillWritten(idxRequired, row->Required);
            fill(idxScale, row->Scale);
            fill(idxDisplayFormat, row->DisplayFormat);
            fill(idxDisplayLength, row->DisplayLength);
            fill(idxDisplayHeight, row->DisplayHeight);
            fill(idxEditFormat, row->EditFormat);
            fillWritten(idxTabStop, row->TabStop);
        }
    } else if (!base.empty()) {
        std::string table, column;
        SplitString(base, ".", table, column);
        // Without a catalog the real type is not known, so the column becomes a string of length
        // 30 named after the part behind the dot. CUSTOMER.CITY gives the name CITY, replacing any
        // name that was written.
        SetStringAttribute(idxDataType, "STR");
        SetStringAttribute(idxName, column);
        SetIntegerAttribute(idxLength, 30);
    }
    // Comes last because Name may have been filled in just above; done earlier, ShortName could
    // miss the name taken from the base column.
    if (ShortName().empty()) SetStringAttribute(idxShortName, Name());
}

// Adds messages to the parser and carries on, so one pass can report several problems of the same
// column.
void TcViewVirtualColumnDef::Check(IViewParser& aParser) {
    TcDef::Check(aParser);
    const std::string base = BaseColumn();
    if (!base.empty() && aParser.CacheDB()) {
        std::string table, column;
        SplitString(base, ".", table, column);
        // An ID of 0 means not found. The column is looked up only if the table is known, and both
        // failures lead to the same message.
        const int tableID = aParser.CacheDB()->TableID(table);
        if (tableID == 0 || aParser.CacheDB()->ColumnID(tableID, column) == 0)
            aParser.AddMessage("Table.Column %s unknown.", {base}, -1, vpmError);
    }
    std::optional<TLogicalDatatype> type = LogicalDatatypeOf(DataType());
    if (!type) {
        aParser.AddMessage("Invalid VirtualField.DataType %s.", {DataType()}, -1, vpmError);
        // Lets the remaining checks run after an invalid code. The type counts as one without a
        // length, so XYZ with a Length of 10 gives two messages, one for the type and one for the
        // length.
        type = ldSmallInt; // the first code
    }
    const bool sized = *type == ldDecimal || *type == ldChar || *type == ldVarChar;
    // The written text is needed next to the number, to tell a missing length from a zero. For a
    // sized type both count as missing; for the others even a written 0 is refused.
    const std::string length = GetStringAttribute(idxLength);
    if (sized && (length.empty() || Length_() == 0))
        aParser.AddMessage("VirtualField.Length required for datatype.", -1, vpmError);
    else if (!sized && !length.empty())
        aParser.AddMessage("VirtualField.Length invalid for datatype.", -1, vpmError);
    if (!GetStringAttribute(idxScale).empty() && *type != ldDecimal)
        aParser.AddMessage("VirtualField.Length invalid for datatype.", -1, vpmError);
}

// Unlike the virtual column, Name is not required here and there is no data type, length or scale.
// SuppressLookup, UseGenerator and some others get no default, so the table itself does not turn
// an unwritten one into N.
const TcViewAttributesDef& TcColumnDef::AttributesDefOf() {
    static const std::unique_ptr<TcViewAttributesDef> table = [] {
        auto t = std::make_unique<TcViewAttributesDef>(std::vector<TViewTokenKind>{tkOpenColumn, tkOpenField},
                                                       std::vector<TViewTokenKind>{tkClose});
        t->Add<TcUppercasedAttributeDef>("Identifier").SetRequired().SetDescription("Column (field) name.");
        t->Add<A>("Name").SetDescription("Display name.");
        t->Add<A>("ShortName").SetDescription("Short display name.\r\nDefault: Name");
        t->Add<TcYNAttributeDef>("ReadOnly").SetDefault("N");
        t->Add<TcYNAttributeDef>("Required").SetDefault("N");
        t->Add<TcYNAttributeDef>("RequiredWarning").SetDefault("N");
        t->Add<TcYNAttributeDef>("Visible").SetDefault("Y");
        t->Add<TcUppercasedAttributeDef>("Lookup").SetDescription("Identifier of the lookup (cached query).");
        t->AddAlias("CachedQuery", "Lookup");
        t->Add<TcYNAttributeDef>("SuppressLookup");
        AddDisplayAttributes(*t);
        t->Add<A>("FilterValue").SetDescription("Not in columns without a table.");
        t->Add<TcUppercasedAttributeDef>("SearchDefinition")
            .SetDescription("Identifier of the search definition.");
        t->AddAlias("Filter", "SearchDefinition");
        t->Add<TcUppercasedAttributeDef>("SearchOperator")
            .SetDescription("Identifier of the search operator.");
        t->AddAlias("FilterOperator", "SearchOperator");
        t->Add<A>("Generator").SetDescription("Generator name.");
        t->Add<TcYNAttributeDef>("UseGenerator");
        t->Add<TcYNAttributeDef>("CalculatedInBackground");
        t->Add<TcYNAttributeDef>("ForcedEditable").SetDescription("Not in columns without a table.");
        // Brings the table up to idxOnChange before the events are added, so that OnChange and
        // those after it sit at their idx constants. Keep the events in this order.
        t->PadAttributesDef(idxOnChange);
        t->Add<TcMethodAttributeDef>("OnChange", crOnChange);
        t->Add<TcMethodAttributeDef>("OnValidate", crOnValidate);
        t->Add<TcMethodAttributeDef>("OnDialogShow", crOnDialogShow);
        t->Add<TcMethodAttributeDef>("OnLookupAdd", crOnLookupAdd);
        t->Add<TcMethodAttributeDef>("OnForeignKeyAdd", crOnForeignKeyAdd);
        t->Add<TcMethodAttributeDef>("OnForeignKeySearch", crOnForeignKeySearch);
        t->Add<TcMethodAttributeDef>("OnGetText", crOnGetText);
        t->Add<TcMethodAttributeDef>("OnSetText", crOnSetText);
        return t;
    }();
    return *table;
}

// aTableID is 0 or less for a column without a table. aCacheDB may be null, and otherwise has to
// exist until Check has run, because only the pointer is kept.
TcColumnDef::TcColumnDef(IViewSession* aCT, bool aDisableDeriveAndCheck, int aTableID, IViewCatalog* aCacheDB)
    : TcDef(aCT, AttributesDefOf()), fTableID(aTableID), fCacheDB(aCacheDB),
      fDisableDeriveAndCheck(aDisableDeriveAndCheck) {
    // Works as in the virtual column: the result of the statement, not the statement, ends up in
    // both attributes.
    AddSetValueCallback(idxDefaultValueSQL, [this](IViewParser& aParser, std::string& aValue) {
        aValue = RunDefaultValueSQL(fCT, aParser, Identifier());
        SetStringAttribute(idxDefaultValue, aValue);
    });
}

// Filters the property lines before the base class sees them. The names are compared in capitals,
// so aIdentifier has to arrive in upper case.
bool TcColumnDef::ParseToken(IViewParser& aParser, TViewTokenKind aToken, const std::string& aValue,
                             const std::string& aIdentifier) {
    // Without a table these two lines are unknown tokens.
    if (aToken == tkProperty && fTableID <= 0 &&
        (aIdentifier == "FILTERVALUE" || aIdentifier == "FORCEDEDITABLE")) {
        aParser.AddMessage("Unknown token: %s. (Value: %s).", {aIdentifier, aValue}, -1, vpmError);
        // Reports the token as handled. TcDef does not get to see it, so the value is not stored
        // and no second message comes from there.
        return true;
    }
    return TcDef::ParseToken(aParser, aToken, aValue, aIdentifier);
}

void TcColumnDef::Derive(IViewCatalog* aCacheDB) {
    // Leaves before the base class is called, so with the flag set not even the general steps of
    // TcDef take place.
    if (fDisableDeriveAndCheck) return;
    TcDef::Derive(aCacheDB);
    // Nothing is copied from the catalog here; ShortName follows Name, and stays unset if there is
    // no Name either.
    if (ShortName().empty() && !Name().empty()) SetStringAttribute(idxShortName, Name());
}

void TcColumnDef::Check(IViewParser& aParser) {
    if (fDisableDeriveAndCheck) return;
    TcDef::Check(aParser);
    // The catalog given to the constructor goes before the one of the parser. With neither, the
    // method ends here: the IDs are not resolved and the generator is not checked.
    IViewCatalog* catalog = fCacheDB ? fCacheDB : aParser.CacheDB();
    if (!catalog) return;
    // An unknown column raises an error and ends the check, while an unknown lookup below only
    // adds a warning. Columns without a table skip this test.
    if (fTableID > 0 && catalog->ColumnID(fTableID, Identifier()) == 0)
        RaiseUserErrorFmt("Column %s unknown.", {Identifier()});
    const std::string lookup = Lookup();
    // 0 stands for no lookup as well as for one that was not found, which is why the warning also
    // tests the name.
    fCachedQueryID = lookup.empty() ? 0 : catalog->CachedQueryID(lookup);
    if (!lookup.empty() && fCachedQueryID == 0)
        aParser.AddMessage("Lookup %s unknown.", {lookup}, -1, vpmWarning);
    fFilterID = SearchDefinitionID(GetStringAttribute(idxSearchDefinition), *catalog, &aParser);
    fFilterOperatorID = SearchOperatorID(GetStringAttribute(idxSearchOperator), *catalog, &aParser);
    // Compares with Y, so an unwritten UseGenerator gives no warning.
    if (UseGenerator() == "Y" && Generator().empty())
        aParser.AddMessage("Generator is not specified.", -1, vpmWarning);
}

} // namespace vor
