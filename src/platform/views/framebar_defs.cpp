/*
 * Turns the text of a frame bar block into sort orders, named field lists and filters, then
 * completes them. Each class describes its attributes in a static table whose entries follow the
 * order of its idx enum. During parsing, callbacks installed by the constructors append
 * definitions to vectors owned by the frame bar. Deriving the bar pairs field lists of the same
 * name; deriving a filter settles its type, which its Check reads, so a filter has to be derived
 * before it is checked.
 */
#include "platform/views/framebar_defs.hpp"

#include "core/exceptions.hpp"
#include "core/text_routines.hpp"

namespace vor {

namespace {

using A = TcSimpleAttributeDef;

//! The items of a comma-separated list (quotes allowed), trimmed.
TStringList TrimmedItems(std::string_view aText) {
    TStringList items = DelimitedTextToStringList(aText, ',');
    // Trims in place after the split, so an item that is blank becomes empty but is not removed
    // and still counts.
    for (int i = 0; i < items.Count(); ++i)
        items.Put(i, Trim(items[i]));
    return items;
}

// Joins without spaces, starting at aFrom: A, B, C from 1 gives "B,C". A start at or past the end
// gives an empty string.
std::string JoinItems(const TStringList& aItems, int aFrom) {
    std::string out;
    for (int i = aFrom; i < aItems.Count(); ++i)
        out += (i > aFrom ? "," : "") + aItems[i];
    return out;
}

} // namespace

const TcViewAttributesDef& TcOrderByDef::AttributesDefOf() {
    // Built on the first call and then shared by all objects of the class; the language makes this
    // initialization thread-safe. The two empty token lists fit a definition that is made from a
    // single text and has no block of its own.
    static const std::unique_ptr<TcViewAttributesDef> table = [] {
        auto t = std::make_unique<TcViewAttributesDef>(std::vector<TViewTokenKind>{},
                                                       std::vector<TViewTokenKind>{});
        t->Add<A>("Name").SetRequired().SetDescription("Shown as the order's name.");
        t->Add<TcUppercasedAttributeDef>("Clause").SetRequired().SetDescription(
            "The order: field names or field numbers separated by commas.");
        return t;
    }();
    return *table;
}

TcOrderByDef::TcOrderByDef(IViewSession* aCT, const std::string& aParams) : TcDef(aCT, AttributesDefOf()) {
    std::string name, clause;
    SplitString(aParams, "=", name, clause);
    // No clause after "=" means the comma form is tried on the whole text. "By name, NAME, ID"
    // becomes the name "By name" and the clause "NAME,ID"; a lone "By name" has one item and
    // raises. In the "=" form the clause is stored as split, without trimming its items.
    if (clause.empty()) {
        const TStringList items = TrimmedItems(aParams);
        if (items.Count() < 2) RaiseDeveloperErrorFmt("Invalid number of params for orderby %s.", {aParams});
        name = items[0];
        clause = JoinItems(items, 1);
    }
    SetStringAttribute(idxName, name);
    SetStringAttribute(idxClause, clause);
}

const TcViewAttributesDef& TcFieldListDef::AttributesDefOf() {
    static const std::unique_ptr<TcViewAttributesDef> table = [] {
        auto t = std::make_unique<TcViewAttributesDef>(std::vector<TViewTokenKind>{},
                                                       std::vector<TViewTokenKind>{});
        t->Add<A>("Name").SetRequired().SetDescription("Shown as the caption.");
        t->Add<TcUppercasedAttributeDef>("Field").SetDescription("The record-view fields, comma-separated.");
        t->Add<TcUppercasedAttributeDef>("Grid").SetDescription("The grid fields, comma-separated.");
        return t;
    }();
    return *table;
}

TcFieldListDef::TcFieldListDef(IViewSession* aCT, const std::string& aParams, std::string_view aType)
    : TcDef(aCT, AttributesDefOf()) {
    std::string name, fields;
    SplitString(aParams, "=", name, fields);
    TStringList items;
    // Both forms end with only the fields in items, so they can be joined from 0 below. "Short =
    // ID, NAME" and "Short, ID, NAME" both give the name "Short" and the list "ID,NAME".
    if (!fields.empty()) {
        items = TrimmedItems(fields);
    } else {
        items = TrimmedItems(aParams);
        if (items.Empty()) RaiseDeveloperErrorFmt("Invalid number of params for fieldlist %s.", {aParams});
        name = items[0];
        // The name has to leave the list, or it would be stored as the first field. Unlike an
        // order, a name without fields is accepted here and leaves the list empty.
        items.Delete(0);
    }
    SetStringAttribute(idxName, name);
    // Fills just one of the two lists; the other stays empty, which is how TcFrameBarDef::Derive
    // sees what is still to be completed. The type is compared without regard to case, and another
    // type raises, so no object results.
    if (SameText(aType, "Field"))
        SetStringAttribute(idxField, JoinItems(items, 0));
    else if (SameText(aType, "Grid"))
        SetStringAttribute(idxGrid, JoinItems(items, 0));
    else
        RaiseDeveloperErrorFmt("Invalid type for fieldlist %s.", {aType});
}

// Stores the three texts as given, with no splitting or trimming, so the caller supplies lists
// that are already comma-separated.
TcFieldListDef::TcFieldListDef(IViewSession* aCT, std::string_view aName, std::string_view aFields,
                               std::string_view aGrid)
    : TcDef(aCT, AttributesDefOf()) {
    SetStringAttribute(idxName, std::string(aName));
    SetStringAttribute(idxField, std::string(aFields));
    SetStringAttribute(idxGrid, std::string(aGrid));
}

const TcViewAttributesDef& TcFilterFieldDef::AttributesDefOf() {
    static const std::unique_ptr<TcViewAttributesDef> table = [] {
        auto t = std::make_unique<TcViewAttributesDef>(std::vector<TViewTokenKind>{tkOpenFilterField},
                                                       std::vector<TViewTokenKind>{tkClose});
        t->Add<TcUppercasedAttributeDef>("FieldName")
            .SetRequired()
            .SetDescription("Identifies the field filtered on.\r\nDefault: Name");
        // An alias takes up a position of its own, as idxIdentifier does in the enum. Moving or
        // dropping this line would shift the indexes after it.
        t->AddAlias("Identifier", "FieldName");
        t->Add<A>("Name").SetDescription("Caption of the filter.");
        t->Add<A>("InitialValue").SetDescription("Value when the view opens.");
        t->AddAlias("DefaultValue", "InitialValue");
        t->Add<TcUppercasedAttributeDef>("Operator").SetDescription("Filter operator.");
        t->Add<TcCallbackAttributeDef>("Option").SetDescription("One option per line: name, where clause.");
        return t;
    }();
    return *table;
}

TcFilterFieldDef::TcFilterFieldDef(IViewSession* aCT) : TcDef(aCT, AttributesDefOf()) {
    // Runs for each option value and appends to fOptions, so the lines add up in the order read.
    // The lambda keeps this, which ties it to the object's address; the frame bar holds filters by
    // unique_ptr, so growth of its vector does not move them.
    AddSetValueCallback(idxOption, [this](IViewParser& aParser, std::string& aValue) {
        aParser.GetMultiLine_SpaceSeparated(ctAll, aValue);
        std::string name, where;
        SplitString(aValue, ",", name, where);
        fOptions.push_back({name, where});
        aValue.clear(); // the options hold the lines
    });
}

void TcFilterFieldDef::Derive(IViewCatalog* aCacheDB) {
    TcDef::Derive(aCacheDB);
    // Can be decided only after the block has been read, since it depends on whether option lines
    // were collected.
    fType = fOptions.empty() ? TFilterFieldDefType::ffdDefault : TFilterFieldDefType::ffdCustomOptions;
    // A filter with only the name "Status" gets the field name "STATUS". An explicit field name is
    // kept.
    if (FieldName().empty()) SetStringAttribute(idxFieldName, UpperCase(Name()));
}

void TcFilterFieldDef::Check(IViewParser& aParser) {
    TcDef::Check(aParser);
    const std::string initial = InitialValue();
    // An initial value is compared only when there are options to compare it with. The match is
    // exact, so "open" does not match the option "Open" and leads to the warning.
    if (fType != TFilterFieldDefType::ffdCustomOptions || initial.empty()) return;
    for (const TcFilterFieldDefOption& o : fOptions)
        if (o.Name == initial) return;
    aParser.AddMessage("InitialValue %s is not an option.", {initial}, -1, vpmWarning);
}

const TcViewAttributesDef& TcFrameBarDef::AttributesDefOf() {
    static const std::unique_ptr<TcViewAttributesDef> table = [] {
        auto t = std::make_unique<TcViewAttributesDef>(std::vector<TViewTokenKind>{tkOpenFrameBar},
                                                       std::vector<TViewTokenKind>{tkClose});
        // The two word lists run in parallel: T belongs to TOP and B to BOTTOM, so a new position
        // needs an entry in both at the same place.
        t->Add<TcListAttributeDef>("Location", std::vector<std::string>{"TOP", "BOTTOM"},
                                   std::vector<std::string>{"T", "B"})
            .SetDefault("TOP")
            .SetDescription("Where the bar sits.");
        t->AddAlias("Position", "Location");
        t->Add<TcSubDefAttributeDef>("OrderBy", &TcOrderByDef::AttributesDefOf(),
                                     TcSubDefAttributeDef::sdaProperty);
        t->Add<TcSubDefAttributeDef>("Fields", &TcFieldListDef::AttributesDefOf(),
                                     TcSubDefAttributeDef::sdaProperty);
        t->AddAlias("FieldList", "Fields");
        t->Add<TcSubDefAttributeDef>("GridFields", &TcFieldListDef::AttributesDefOf(),
                                     TcSubDefAttributeDef::sdaProperty);
        t->AddAlias("GridFieldList", "GridFields");
        t->Add<TcSubDefAttributeDef>("FilterFields", &TcFilterFieldDef::AttributesDefOf(),
                                     TcSubDefAttributeDef::sdaProperty);
        t->Add<TcSubDefAttributeDef>("FilterField", &TcFilterFieldDef::AttributesDefOf(),
                                     TcSubDefAttributeDef::sdaSubDef);
        return t;
    }();
    return *table;
}

TcFrameBarDef::TcFrameBarDef(IViewSession* aCT) : TcDef(aCT, AttributesDefOf()) {
    AddSetValueCallback(idxOrderBy, [this](IViewParser&, std::string& aValue) {
        fOrderByDefs.push_back(std::make_unique<TcOrderByDef>(fCT, aValue));
    });
    // Field and grid lines go into the same vector, in the order read. Derive relies on this to
    // find the two halves of one name.
    AddSetValueCallback(idxFields, [this](IViewParser&, std::string& aValue) {
        fFieldListDefs.push_back(std::make_unique<TcFieldListDef>(fCT, aValue, "Field"));
    });
    AddSetValueCallback(idxGridFields, [this](IViewParser&, std::string& aValue) {
        fFieldListDefs.push_back(std::make_unique<TcFieldListDef>(fCT, aValue, "Grid"));
    });
    // A line names several filters at once, and each gets its own definition. They have no block,
    // so Derive and Check are called here, after the field name is set. A filter is added only
    // once both have returned.
    AddSetValueCallback(idxFilterFields, [this](IViewParser& aParser, std::string&) {
        TStringList names;
        aParser.GetMultiLine_Stringlist(names, ',', ctAll);
        for (const auto& n : names) {
            auto filter = std::make_unique<TcFilterFieldDef>(fCT);
            filter->SetStringAttribute(TcFilterFieldDef::idxFieldName, UpperCase(Trim(n.Str)));
            filter->Derive(aParser.CacheDB());
            filter->Check(aParser);
            fFilterFieldDefs.push_back(std::move(filter));
        }
    });
    // The bar owns the new filter and hands out a plain pointer to it. Later additions may move
    // the unique_ptr within the vector but not the filter itself.
    SetCreateDefCallback(idxFilterField, [this](IViewParser&) -> IViewDef* {
        fFilterFieldDefs.push_back(std::make_unique<TcFilterFieldDef>(fCT));
        return fFilterFieldDefs.back().get();
    });
}

void TcFrameBarDef::Derive(IViewCatalog* aCacheDB) {
    TcDef::Derive(aCacheDB);
    for (size_t i = 0; i < fFieldListDefs.size(); ++i) {
        TcFieldListDef& entry = *fFieldListDefs[i];
        size_t j = i + 1;
        // Searches only behind the entry, ignoring case, so the earlier entry survives with its
        // spelling. "Short" with the fields "ID,NAME" and a later "SHORT" with the grid "ID"
        // become one "Short" holding both lists.
        while (j < fFieldListDefs.size() && !SameText(fFieldListDefs[j]->Name(), entry.Name()))
            ++j;
        if (j < fFieldListDefs.size()) {
            const TcFieldListDef& later = *fFieldListDefs[j];
            if (!entry.GridFieldList().empty())
                entry.SetStringAttribute(TcFieldListDef::idxField, later.FieldList());
            else
                entry.SetStringAttribute(TcFieldListDef::idxGrid, later.GridFieldList());
            // Has to come after the copy above, because it destroys the entry that later refers
            // to. The current entry stays valid, as it lies before j and is held by pointer.
            fFieldListDefs.erase(fFieldListDefs.begin() + static_cast<std::ptrdiff_t>(j));
            continue;
        }
        // An entry without a partner uses its one list for both views: a grid list "ID" alone also
        // becomes the field list, and the reverse. An entry that already has both lists is left as
        // it is.
        if (!entry.GridFieldList().empty() && entry.FieldList().empty())
            entry.SetStringAttribute(TcFieldListDef::idxField, entry.GridFieldList());
        else if (entry.GridFieldList().empty())
            entry.SetStringAttribute(TcFieldListDef::idxGrid, entry.FieldList());
    }
}

} // namespace vor
