/*
 * Gives a column bound to a cached query its display texts: keys become texts and back, and combo
 * boxes get their item lists. The column owns its lookup, and the lookup's SetCachedQuery must run
 * first because it drops old state and picks the key and display columns. InitializeValues then
 * fills the items on demand, from the whole result table or filtered by values found up the master
 * chain; fetch version and last link values tell whether a refill is due. A change in a master
 * only empties the items, and the next use refills them. Beside this, foreign keys are resolved to
 * names, and column flags are combined with their forced counterparts.
 */
#include "platform/cachedb/table_info.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "db/dataset/fields.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "platform/cachedb/interbase_to_memdb.hpp"

namespace vor {

TcTableInfo& TcTables::Add(TcTableInfo aTable) {
    // Each table sits in its own heap object, so the returned reference and the pointers from
    // FindByIdentifier stay valid while the vector grows.
    fItems.push_back(std::make_unique<TcTableInfo>(std::move(aTable)));
    return *fItems.back();
}

TcTableInfo* TcTables::FindByIdentifier(const std::string& aIdentifier) const {
    // A linear scan in insertion order: with two tables of the same identifier, the one added
    // first is found.
    for (const auto& table : fItems)
        if (SameText(table->Identifier, aIdentifier)) return table.get();
    return nullptr;
}

namespace {

// Reads an ID column as a number, with -1 standing for both a missing column and a null. Text that
// does not start with a number makes std::stol throw.
int32_t IDIn(const TcmRecord& aRecord, const char* aColumn) {
    const int column = aRecord.ColumnNrByIdentifier(aColumn);
    return column < 0 || aRecord.IsNull(column)
               ? -1
               : static_cast<int32_t>(std::stol(aRecord.GetAsString(column)));
}

// Resolves an ID to the IDENTIFIER of its metadata record. A missing table, a negative ID (the -1
// from IDIn) or an unknown record gives an empty string rather than an error, so a partly filled
// foreign key still yields a result.
std::string IdentifierOf(const TcCacheDB& aCacheDB, const char* aTable, int32_t aID) {
    TcmTable* table = aCacheDB.TableByIdentifier(aTable);
    TcmRecord* record = table && aID >= 0 ? table->Find(aID) : nullptr;
    if (!record) return {};
    return record->Nvl(record->ColumnNrByIdentifier("IDENTIFIER"), "");
}

} // namespace

TcRelationInfo FetchRelationInfo(const TcCacheDB& aCacheDB, int32_t aForeignKeyID) {
    TcmTable* keys = aCacheDB.TableByIdentifier("ORV$FOREIGNKEY");
    TcmRecord* key = keys ? keys->Find(aForeignKeyID) : nullptr;
    // An unknown key ID is an error of the caller, unlike an unresolved table or column inside the
    // key, which only leaves its identifier empty.
    if (!key) RaiseInternalError("TcBaseSession.FetchRelationInfo", "Invalid foreign key ID.");
    return FetchRelationInfo(aCacheDB, *key);
}

TcRelationInfo FetchRelationInfo(const TcCacheDB& aCacheDB, const TcmRecord& aForeignKey) {
    TcRelationInfo relation;
    // The four IDs come first because the identifiers below are looked up by them. BaseTableInfo
    // and BaseColumnInfo are left null here.
    relation.BaseTableID = IDIn(aForeignKey, "ORV$BASETABLE");
    relation.BaseColumnID = IDIn(aForeignKey, "ORV$BASECOLUMN");
    relation.RefTableID = IDIn(aForeignKey, "ORV$REFTABLE");
    relation.RefColumnID = IDIn(aForeignKey, "ORV$REFCOLUMN");
    relation.BaseTableIdentifier = IdentifierOf(aCacheDB, "ORV$TABLE", relation.BaseTableID);
    relation.BaseColumnIdentifier = IdentifierOf(aCacheDB, "ORV$COLUMN", relation.BaseColumnID);
    relation.RefTableIdentifier = IdentifierOf(aCacheDB, "ORV$TABLE", relation.RefTableID);
    relation.RefColumnIdentifier = IdentifierOf(aCacheDB, "ORV$COLUMN", relation.RefColumnID);
    return relation;
}

// ------------------------------------------------------------------ items

TcCachedQueryLookupItem& TcCachedQueryLookupItems::AddItem(const std::string& aKeyValue,
                                                           const std::string& aDisplayValue, bool aEnabled) {
    auto item = std::make_unique<TcCachedQueryLookupItem>();
    item->KeyValue = aKeyValue;
    item->DisplayValue = aDisplayValue;
    item->Enabled = aEnabled;
    // Items are held by pointer, so the returned reference survives later additions; Clear and
    // Assign end its life.
    fItems.push_back(std::move(item));
    return *fItems.back();
}

const TcCachedQueryLookupItem* TcCachedQueryLookupItems::FindByKeyValue(const std::string& aKeyValue) const {
    // Trailing blanks of a padded key must not prevent a match: "DE  " finds the item with key
    // "DE". Only the searched key is trimmed here.
    const std::string key = TrimRight(aKeyValue);
    for (const auto& item : fItems)
        if (SameText(item->KeyValue, key)) return item.get();
    return nullptr;
}

// Compares with DisplayText, so the result depends on the NonUnique flags that SetDisplayValues
// left behind: once two items share "Berlin", the text "Berlin - 7" finds key 7 while plain
// "Berlin" no longer matches either of them.
const TcCachedQueryLookupItem* TcCachedQueryLookupItems::FindByDisplayValue(const std::string& aText) const {
    for (const auto& item : fItems)
        if (item->DisplayText() == aText) return item.get();
    return nullptr;
}

// Makes deep copies, so flags later set on one list do not reach the other. SortValues travels
// along because it belongs to the order of the items.
void TcCachedQueryLookupItems::Assign(const TcCachedQueryLookupItems& aSource) {
    fItems.clear();
    for (const auto& item : aSource.fItems)
        fItems.push_back(std::make_unique<TcCachedQueryLookupItem>(*item));
    SortValues = aSource.SortValues;
}

// Works in three steps: collect the items to offer, flag those whose text is shared by different
// keys, then sort and write the texts. The flags are stored in the items themselves, which lets
// FindByDisplayValue resolve a chosen text afterwards.
void TcCachedQueryLookupItems::SetDisplayValues(std::vector<std::string>& aDisplayValues,
                                                const std::string& aCurrentKeyValue, bool aMergeDuplicates) {
    // One pass over the items and two sorts on upper-cased texts made once:
    // the items of one text are found through a map, not by a scan of
    // what was collected before.
    struct TEntry {
        std::string Order; // the upper-cased display text
        TcCachedQueryLookupItem* Item;
    };
    struct TTextGroup {
        std::unordered_set<std::string> Keys;
        std::vector<TcCachedQueryLookupItem*> Items;
    };
    std::vector<TEntry> collected;
    collected.reserve(fItems.size());
    std::unordered_map<std::string, TTextGroup> groups;
    for (const auto& item : fItems) {
        // A disabled item is still offered when it is the current key; otherwise the combo could
        // not show the value already stored in the field.
        if (!item->Enabled && !SameText(item->KeyValue, aCurrentKeyValue)) continue;
        // Flags from an earlier call are dropped first, since the items that clashed then may not
        // clash now. When merging, they stay false and no text gets its key appended.
        item->NonUnique = false;
        // Grouping ignores case: keys 1 "Berlin" and 7 "BERLIN" both fall into group "BERLIN" and
        // are shown as "Berlin - 1" and "BERLIN - 7".
        std::string order = UpperCase(item->DisplayValue);
        if (!aMergeDuplicates) {
            // The same text with the same key appears once; with another key
            // every item of the text shows its key.
            TTextGroup& group = groups[order];
            // Keys is a set, so a repeated row with the same text and key is skipped and does not
            // count as a second key of the group.
            if (!group.Keys.insert(item->KeyValue).second) continue;
            group.Items.push_back(item.get());
        }
        collected.push_back({std::move(order), item.get()});
    }
    // Can only run after the whole pass, since a later item may be the one that makes an earlier
    // text ambiguous. It must also precede every DisplayText call below.
    for (auto& [text, group] : groups)
        if (group.Keys.size() > 1)
            for (TcCachedQueryLookupItem* item : group.Items)
                item->NonUnique = true;
    auto byOrder = [](const TEntry& a, const TEntry& b) { return a.Order < b.Order; };
    std::stable_sort(collected.begin(), collected.end(), byOrder);
    aDisplayValues.clear();
    aDisplayValues.reserve(collected.size());
    if (!SortValues) {
        for (const TEntry& entry : collected)
            aDisplayValues.push_back(entry.Item->DisplayText());
        return;
    }
    // The sort is repeated on the texts as shown, because the appended key is now part of them.
    // Keys compare as text, so "Berlin - 10" comes before "Berlin - 7".
    std::vector<std::pair<std::string, std::string>> texts; // upper-cased, as shown
    texts.reserve(collected.size());
    for (const TEntry& entry : collected) {
        std::string text = entry.Item->DisplayText();
        // std::move is only a cast until the pair is built, so UpperCase still reads the full text
        // whichever argument is evaluated first.
        texts.emplace_back(UpperCase(text), std::move(text));
    }
    std::stable_sort(texts.begin(), texts.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Drops a text equal to its predecessor. The comparison is exact, so "Bonn" and "BONN" both
    // stay.
    for (auto& [order, text] : texts)
        if (aDisplayValues.empty() || aDisplayValues.back() != text)
            aDisplayValues.push_back(std::move(text));
}

// ----------------------------------------------------------------- lookup

TcCachedQueryLookup::TcCachedQueryLookup(TcCacheDB& aCacheDB, std::function<void()> aOnInvalidateContent,
                                         std::string aColumnIdentifier, TcColumnInfo* aColumnInfo)
    : fCacheDB(aCacheDB), fOnInvalidateContent(std::move(aOnInvalidateContent)),
      fColumnIdentifier(std::move(aColumnIdentifier)), fColumnInfo(aColumnInfo) {}

// Watches handed to datasets share fSelf and may fire after the lookup is gone; the null tells
// them to do nothing.
TcCachedQueryLookup::~TcCachedQueryLookup() {
    *fSelf = nullptr;
}

// Binds the lookup to another query, or to none with null. Everything derived from the former
// query is reset, including the live query and the link state, so that the next InitializeValues
// starts afresh and registers watches for the new link names.
void TcCachedQueryLookup::SetCachedQuery(TcmCachedQuery* aCachedQuery) {
    fDisplayLength = 0;
    fComboDisplayLength = 0;
    EnabledIndex = -1;
    fFilled = false;
    fCachedQueryFetchVersion = -1;
    fLastMappedValues.clear();
    fLastItemCountZero = false;
    fLinkInitialized = false;
    fLiveQuery.reset();
    fCachedQuery = aCachedQuery;
    TcmTable* table = fCachedQuery ? fCacheDB.TableByIdentifier(fCachedQuery->Identifier()) : nullptr;
    if (table) {
        IdentifierIndex = 0;
        DisplayIndex = 1;
        const int32_t columns = table->NrColumns();
        if (columns < 3) {
            // Narrow tables have no separate display text: with one column, or with a custom order
            // as the second, the key itself is shown.
            if (columns == 1 || SameText(table->Columns(1)->Identifier, "ORV$CUSTOMORDER")) DisplayIndex = 0;
        } else if (!fCachedQuery->LinkToMaster() && !fColumnIdentifier.empty()) {
            // A wide, unlinked table may hold several key and text pairs; the one starting at the
            // column's own identifier is used. With columns ID, NAME, COUNTRY, COUNTRYNAME and the
            // identifier COUNTRY, own is 2, so the key is column 2 and the text column 3. Without
            // such a column the pair 0 and 1 stays.
            if (const int32_t own = table->ColumnByIdentifier(fColumnIdentifier); own >= 0) {
                if (own + 1 >= columns)
                    RaiseInternalErrorFmt(
                        "TmiLookupCombo.SetCachedQuery ",
                        "Invalid IdentifierIndex, column %d is the identifer and column %d should "
                        "be the displayname.",
                        {own, own + 1});
                IdentifierIndex = own;
                DisplayIndex = own + 1;
            }
        }
        EnabledIndex = table->ColumnByIdentifier("ENABLED");
    }
    // The items are emptied before the callback, so whoever refreshes in it does not see those of
    // the former query.
    fItems.Clear();
    if (fOnInvalidateContent) fOnInvalidateContent();
}

void TcCachedQueryLookup::InitializeValues(TcTransaction* aTA) {
    if (!fCachedQuery) return;
    // The owning dataset's transaction while it is open.
    IcColumnOwner* owner = fColumnInfo ? fColumnInfo->MetaDataset : nullptr;
    if (TcTransaction* own = owner ? owner->LookupTransaction() : nullptr) aTA = own;
    const bool live = fCachedQuery->Type() == 'Z';
    // Link values can only be read through an owner, so a column without one lists the whole
    // table. A 'Z' query needs no result table yet to count as linked, as its names come from the
    // parameters.
    const bool linked = fCachedQuery->LinkToMaster() && !DisableLinkToMaster && owner &&
                        (live || fCacheDB.TableByIdentifier(fCachedQuery->Identifier()));
    if (!linked) {
        // Both tests matter: the query may have been fetched again through another user of it,
        // which changes its version while fFilled is still true here.
        if (fFilled && fCachedQuery->Fetched() && fCachedQuery->FetchVersion() == fCachedQueryFetchVersion)
            return;
        Fill(aTA);
        return;
    }
    InitializeLinkedValues(aTA);
}

// For a 'Z' query this also creates the live query that FillLive relies on, so it has to run
// before it. The transaction matters only on that first call; later calls reuse the query until
// SetCachedQuery drops it.
std::vector<std::string> TcCachedQueryLookup::LinkNames(TcTransaction* aTA) {
    std::vector<std::string> names;
    if (fCachedQuery->Type() == 'Z') {
        if (!fLiveQuery) {
            TcTransaction* ta = aTA ? aTA : fCacheDB.FetchTransaction();
            if (!ta)
                RaiseDeveloperErrorFmt("No transaction to fetch the cached query %s.",
                                       {fCachedQuery->Identifier()});
            fLiveQuery = ta->CreateQry(fCachedQuery->SQL());
        }
        for (int i = 0; i < fLiveQuery->ParamCount(); ++i)
            names.push_back(fLiveQuery->Params(i).ParamName());
    } else if (TcmTable* table = fCacheDB.TableByIdentifier(fCachedQuery->Identifier())) {
        // Columns 0 and 1 are the key and the display text, so the link columns start at index 2.
        for (int32_t i = 2; i < table->NrColumns(); ++i)
            names.push_back(table->Columns(i)->Identifier);
    }
    return names;
}

// Nothing is fetched here. InitializeLinkedValues sees the empty list at the next use and refills
// it, so several changes in a master cost one refill.
void TcCachedQueryLookup::InvalidateItems() {
    fItems.Clear();
    if (fOnInvalidateContent) fOnInvalidateContent();
}

// Collects the values of the link columns, skips the refill when nothing changed, and otherwise
// fills through the live query or by filtering the result table. It needs an owning dataset, which
// InitializeValues checks before the call.
void TcCachedQueryLookup::InitializeLinkedValues(TcTransaction* aTA) {
    const bool live = fCachedQuery->Type() == 'Z';
    const std::vector<std::string> names = LinkNames(aTA);
    std::vector<std::optional<std::string>> values(names.size());
    size_t unmapped = names.size();
    // From the column's own dataset up through its masters, each name once.
    for (IcColumnOwner* owner = fColumnInfo->MetaDataset; owner && unmapped > 0;
         owner = owner->LookupMaster()) {
        bool watched = false;
        for (size_t i = 0; i < names.size(); ++i) {
            if (values[i]) continue;
            std::string value;
            // The nearest owner that has the column wins; masters further up are asked only for
            // names still open.
            if (!owner->LookupLinkValue(names[i], *fColumnInfo, value)) continue;
            values[i] = value;
            --unmapped;
            // Watches are registered only until the first successful mapping; otherwise each
            // refill would add another set. The dataset itself is watched once per owner: with two
            // links in one owner, the first call passes true and the second false.
            if (!fLinkInitialized) {
                owner->WatchLookupLink(names[i], *fColumnInfo, !watched, [self = fSelf] {
                    if (*self) (*self)->InvalidateItems();
                });
                watched = true;
            }
        }
    }
    std::vector<std::pair<std::string, std::string>> mapped;
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        if (values[i]) {
            mapped.emplace_back(names[i], *values[i]);
            text += names[i] + "=" + *values[i] + "\n";
        }
    // Stays false while no name could be mapped, so a later call tries again and registers the
    // watches then.
    if (!mapped.empty()) fLinkInitialized = true;
    // A live query has no fetch version to compare, so its link values alone decide.
    const bool current =
        live || (fCachedQuery->Fetched() && fCachedQuery->FetchVersion() == fCachedQueryFetchVersion);
    // An empty list has two meanings: InvalidateItems cleared it, or the last fill found no rows.
    // fLastItemCountZero marks the second case, which needs no refill while the link text, such as
    // "COUNTRY=DE" and a line end, is the same.
    if (fFilled && text == fLastMappedValues && (fItems.Count() > 0 || fLastItemCountZero) && current) return;
    fLastMappedValues = text;
    if (live) {
        // With no mapped value the live query is not run and the list stays empty.
        fItems.Clear();
        fFilled = true;
        if (!mapped.empty()) FillLive(aTA, mapped);
    } else {
        std::vector<std::pair<int32_t, std::string>> filters;
        if (TcmTable* table = fCacheDB.TableByIdentifier(fCachedQuery->Identifier()))
            for (const auto& [name, value] : mapped)
                filters.emplace_back(table->ColumnByIdentifier(name), value);
        Fill(aTA, filters);
    }
    fLastItemCountZero = fItems.Count() == 0;
}

// Parameters without a mapped value are left untouched. An empty value clears its parameter
// instead of being passed as an empty string.
void TcCachedQueryLookup::FillLive(TcTransaction* aTA,
                                   const std::vector<std::pair<std::string, std::string>>& aMapped) {
    (void)aTA;
    for (const auto& [name, value] : aMapped)
        if (TcQueryParam* param = fLiveQuery->FindParam(name)) {
            if (value.empty())
                param->Clear();
            else
                param->SetAsString(value);
        }
    TcmTable* table = fCacheDB.TableByIdentifier(fCachedQuery->Identifier());
    if (!table) return;
    // The table still holds the rows of the previous link values, which would otherwise mix with
    // the new ones.
    table->KillAll();
    fLiveQuery->Close();
    fLiveQuery->Open();
    TcInterBaseToMemDB::FillMemDBTableFromQuery(fCacheDB, fCachedQuery->Identifier(), *fLiveQuery,
                                                {"ORV$SYNC"});
    fLiveQuery->Close();
    fComboDisplayLength = AddItems(*table, {}) + 4;
}

int32_t TcCachedQueryLookup::AddItems(TcmTable& aTable,
                                      const std::vector<std::pair<int32_t, std::string>>& aFilters) {
    bool custom = false;
    std::unique_ptr<TcmTableView> view = CreateCachedQueryTableView(aTable, custom);
    fItems.SortValues = !custom;
    // Clamps to the last column: with DisplayIndex 1 and a one-column table, min(1, 0) gives 0 and
    // the key is shown.
    const int32_t display = std::min(DisplayIndex, aTable.NrColumns() - 1);
    int32_t longest = 0;
    for (TcmRecord* record = view->First(); record; record = view->Next()) {
        const std::string text = record->Nvl(display, "");
        // Measured before the filter, so the combo width does not jump from one master row to the
        // next.
        longest = std::max(longest, static_cast<int32_t>(text.size()));
        bool matches = true;
        // All filters must match. A link name the table does not have arrives as column -1 and
        // rejects every row; a null cell matches an empty link value.
        for (const auto& [column, value] : aFilters)
            if (column < 0 || record->Nvl(column, "") != value) matches = false;
        if (!matches) continue;
        // Without an ENABLED column each item is enabled; with one, anything but "Y", null
        // included, disables it.
        fItems.AddItem(TrimLeft(record->Nvl(IdentifierIndex, "")), text,
                       EnabledIndex < 0 || record->Nvl(EnabledIndex, "") == "Y");
    }
    return longest;
}

void TcCachedQueryLookup::Fill(TcTransaction* aTA,
                               const std::vector<std::pair<int32_t, std::string>>& aFilters) {
    fItems.Clear();
    fFilled = true;
    fCachedQuery->Fetch(aTA);
    // Taken after the fetch, which may have changed it; InitializeValues compares against this
    // number.
    fCachedQueryFetchVersion = fCachedQuery->FetchVersion();
    TcmTable* table = fCacheDB.TableByIdentifier(fCachedQuery->Identifier());
    if (!table) return;
    const int32_t longest = AddItems(*table, aFilters);
    // Without any text to measure, the length falls back to the one the query states.
    fComboDisplayLength = longest > 0 ? longest : fCachedQuery->DisplayLength();
}

void TcCachedQueryLookup::AssignValues(std::vector<std::string>& aItems) {
    InitializeValues();
    IcColumnOwner* owner = fColumnInfo ? fColumnInfo->MetaDataset : nullptr;
    // The field's own text serves as current key, which keeps a disabled but stored value in the
    // list.
    const std::string current = owner ? owner->ColumnText(*fColumnInfo) : std::string();
    fItems.SetDisplayValues(aItems, current, fColumnInfo && fColumnInfo->Readonly());
}

std::string TcCachedQueryLookup::KeyValueToDisplayValue(TcTransaction* aTA, const std::string& aKeyValue) {
    if (aKeyValue.empty() || !fCachedQuery) return {};
    // An 'L' query is asked for the single key, so the item list is not filled for it.
    if (fCachedQuery->Type() == 'L') return fCachedQuery->GetValue(aKeyValue, aTA);
    InitializeValues(aTA);
    if (const TcCachedQueryLookupItem* item = fItems.FindByKeyValue(aKeyValue)) return item->DisplayText();
    return fCachedQuery->Restricted() ? "???" : aKeyValue;
}

std::string TcCachedQueryLookup::DisplayValueToKeyValue(const std::string& aText) {
    if (aText.empty() || !fCachedQuery) return {};
    InitializeValues();
    if (const TcCachedQueryLookupItem* item = fItems.FindByDisplayValue(aText)) return item->KeyValue;
    // An unknown text is refused as empty when the query is restricted, which makes
    // DisplayValueToField clear the field; otherwise the typed text itself becomes the key.
    return fCachedQuery->Restricted() ? std::string() : aText;
}

void TcCachedQueryLookup::FieldToDisplayValue(TcTransaction* aTA, const TField& aField,
                                              std::string& aDisplayValue) {
    aDisplayValue = aField.IsNull() ? std::string() : KeyValueToDisplayValue(aTA, aField.AsString());
}

void TcCachedQueryLookup::DisplayValueToField(const std::string& aText, TField& aField) {
    const std::string key = DisplayValueToKeyValue(aText);
    if (key.empty())
        aField.Clear();
    else
        aField.SetAsString(key);
}

int32_t TcCachedQueryLookup::ComboDisplayLength() {
    // Zero means not measured yet. The default of 20 is not stored, so a later fill can still
    // supply a real length.
    if (fComboDisplayLength == 0) InitializeValues();
    return fComboDisplayLength == 0 ? 20 : fComboDisplayLength;
}

// Unlike ComboDisplayLength, the result is kept until SetCachedQuery, so later refills do not
// change it.
int32_t TcCachedQueryLookup::GetDisplayLength() {
    if (fDisplayLength == 0) {
        fDisplayLength = fCachedQuery && fCachedQuery->DisplayLengthForced() ? fCachedQuery->DisplayLength()
                                                                             : ComboDisplayLength();
        if (fDisplayLength == 0) fDisplayLength = 20;
    }
    return fDisplayLength;
}

// ----------------------------------------------------------------- column

void TcColumnInfo::SetReadonly(bool aValue) {
    // ForcedEditable has the last word: with both forces set, the column is editable.
    fReadonly = (aValue || fForcedReadOnly) && !fForcedEditable;
}

void TcColumnInfo::SetRequired(bool aValue) {
    // The read-only state is read at this moment only, so set it before calling this.
    fRequired = aValue || (fForcedRequired && !fReadonly);
}

void TcColumnInfo::SetForcedReadOnly(bool aValue) {
    fForcedReadOnly = aValue;
    // The effective flag is fed back, as the requested value is not kept. Lifting the force
    // therefore leaves a read-only column read-only until SetReadonly(false) is called.
    SetReadonly(fReadonly);
}

void TcColumnInfo::SetForcedEditable(bool aValue) {
    fForcedEditable = aValue;
    SetReadonly(fReadonly);
}

void TcColumnInfo::SetForcedRequired(bool aValue) {
    fForcedRequired = aValue;
    SetRequired(fRequired);
}

void TcColumnInfo::SetCalculatedInBackground(bool aValue) {
    fCalculatedInBackground = aValue;
    if (!aValue) return;
    // Goes through SetReadonly, so a ForcedEditable column stays editable.
    SetReadonly(true);
    // Set directly, because SetRequired(false) would give true again for a ForcedRequired column
    // that is still editable. Passing false to this method restores none of these settings.
    fRequired = false;
    RequiredWarning = false;
}

void TcColumnInfo::SetDisplayLength(int32_t aValue) {
    if (!fDisplayLengthOverride) fDisplayLength = aValue;
}

void TcColumnInfo::OverrideDisplayLength(int32_t aNewDisplayLength) {
    fDisplayLength = aNewDisplayLength;
    fDisplayLengthOverride = true;
}

void TcColumnInfo::AssignDisplayProperties(const TcColumnInfo& aSource) {
    Name = aSource.Name;
    ShortName = aSource.ShortName;
    CachedQueryID = aSource.CachedQueryID;
    // Only the query is shared; this column builds or resets its own lookup.
    SetCachedQuery(aSource.fCachedQuery);
    // Must precede SetRequired, which reads the read-only state. The forces of this column still
    // apply, so the result may differ from the source.
    SetReadonly(aSource.fReadonly);
    SetRequired(aSource.fRequired);
    Description = aSource.Description;
    DefaultValue = aSource.DefaultValue;
    FilterValue = aSource.FilterValue;
    // A length overridden in this column survives the copy.
    SetDisplayLength(aSource.fDisplayLength);
    TabStop = aSource.TabStop;
}

void TcColumnInfo::SetCachedQuery(TcmCachedQuery* aCachedQuery) {
    fCachedQuery = aCachedQuery;
    if (!aCachedQuery) {
        fCachedQueryLookup.reset();
        return;
    }
    // A column made without a cache database takes that of the query's table. If that is not a
    // TcCacheDB, the query is stored but no lookup is created.
    TcCacheDB* cacheDB = fCacheDB ? fCacheDB : dynamic_cast<TcCacheDB*>(aCachedQuery->Table()->DataBase());
    if (!cacheDB) return;
    // An existing lookup is reused, so pointers to it stay valid when the query changes. It copies
    // Identifier on creation, so the identifier has to be set before the first query.
    if (!fCachedQueryLookup)
        fCachedQueryLookup = std::make_unique<TcCachedQueryLookup>(
            *cacheDB, [this] { OnInvalidateContentCachedQuery(); }, Identifier, this);
    fCachedQueryLookup->SetCachedQuery(aCachedQuery);
}

void TcColumnInfoBase::OnInvalidateContentCachedQuery() {
    // Null entries and controls that are not lookup combos are skipped.
    for (IcColumnFilterEdit* edit : FilterEdits)
        if (edit && edit->IsLookupCombo()) edit->RefreshLookupItems();
}

} // namespace vor
