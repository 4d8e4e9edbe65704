// src/platform/cachedb/table_info.hpp
//
// Metadata of the tables a dataset reads and the columns it shows
// (`TcTableInfo`, `TcColumnInfo`, `TcRelationInfo` for foreign keys), and the
// lookup of a column bound to a cached query (`TcCachedQueryLookup`), which
// turns key values into display texts and back and fills the item lists of
// lookup combo boxes.
//
// Design notes:
// - Filtering a lookup by the values of master columns needs the metadata
//   dataset, which stands above this library: the dataset installs itself
//   as the owner of its columns (`IcColumnOwner`), through which a linked
//   lookup reads the values of its link columns, climbing through the
//   masters, and watches them. A column without owner lists the whole
//   result table.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "memdb/datatype_conversion.hpp"
#include "platform/cachedb/cache_db.hpp"

namespace vor {

class TField;
class TcQuery;
class TcColumnInfo;

//! What a column and its lookup ask of the dataset that owns the column.
class IcColumnOwner {
public:
    virtual ~IcColumnOwner() = default;
    //! Focuses the edit of the column.
    virtual void FocusColumn(TcColumnInfo& aColumn) = 0;
    //! The owner's transaction while its data set is active; nullptr otherwise.
    virtual TcTransaction* LookupTransaction() = 0;
    //! The next owner up the master chain; nullptr at the top.
    virtual IcColumnOwner* LookupMaster() = 0;
    //! The value a link column named aName maps to ("CURRENTVALUE" is
    //! aOwnColumn, another name the owner's column of that field name): the
    //! field's text when it is not null; when it is null and the owner has
    //! no rows its filter value, else its default value. False when the
    //! owner has no such column.
    virtual bool LookupLinkValue(const std::string& aName, const TcColumnInfo& aOwnColumn,
                                 std::string& aValue) = 0;
    //! Runs aInvalidate when the field of that link column changes and,
    //! with aWatchDataset, after each scroll and open of the owner.
    virtual void WatchLookupLink(const std::string& aName, const TcColumnInfo& aOwnColumn, bool aWatchDataset,
                                 std::function<void()> aInvalidate) = 0;
    //! The text of the column's field; empty without one.
    virtual std::string ColumnText(const TcColumnInfo& aColumn) = 0;
};

struct TcTableInfo {
    int32_t ID = -1;
    std::string Identifier;
    std::string Alias;
    std::string Name;
    std::string PluralName;
    std::string Description;
    std::string Language;
    bool FullTableScanAllowed = false;
    int32_t FilterID = -1;
};

class TcTables {
public:
    TcTableInfo& Add(TcTableInfo aTable);
    //! Ignoring case; null when none.
    TcTableInfo* FindByIdentifier(const std::string& aIdentifier) const;
    int32_t Count() const noexcept { return static_cast<int32_t>(fItems.size()); }

private:
    std::vector<std::unique_ptr<TcTableInfo>> fItems;
};

class TcColumnInfo;

//! A foreign key; the info objects stay null unless a dataset fills them.
struct TcRelationInfo {
    int32_t BaseTableID = -1;
    std::string BaseTableIdentifier;
    TcTableInfo* BaseTableInfo = nullptr;
    int32_t BaseColumnID = -1;
    std::string BaseColumnIdentifier;
    TcColumnInfo* BaseColumnInfo = nullptr;
    int32_t RefTableID = -1;
    std::string RefTableIdentifier;
    int32_t RefColumnID = -1;
    std::string RefColumnIdentifier;
};

//! The foreign key of that Orv$ForeignKey ID, from the cache database.
TcRelationInfo FetchRelationInfo(const TcCacheDB& aCacheDB, int32_t aForeignKeyID);
//! The foreign key of an Orv$ForeignKey record of the cache database.
TcRelationInfo FetchRelationInfo(const TcCacheDB& aCacheDB, const TcmRecord& aForeignKey);

class TcCachedQueryLookupItem {
public:
    std::string KeyValue;
    std::string DisplayValue;
    bool Enabled = true;
    bool NonUnique = false;
    //! `DisplayValue`, or with " - " and the key when another item shows the same text.
    std::string DisplayText() const { return NonUnique ? DisplayValue + " - " + KeyValue : DisplayValue; }
};

class TcCachedQueryLookupItems {
public:
    void Clear() { fItems.clear(); }
    TcCachedQueryLookupItem& AddItem(const std::string& aKeyValue, const std::string& aDisplayValue,
                                     bool aEnabled);
    //! Key right-trimmed, compared ignoring case.
    const TcCachedQueryLookupItem* FindByKeyValue(const std::string& aKeyValue) const;
    //! The first item whose display text equals aText exactly.
    const TcCachedQueryLookupItem* FindByDisplayValue(const std::string& aText) const;
    void Assign(const TcCachedQueryLookupItems& aSource);
    //! The texts a combo box offers: disabled items only when they are the
    //! current key; equal texts of different keys get their key appended
    //! unless aMergeDuplicates.
    void SetDisplayValues(std::vector<std::string>& aDisplayValues, const std::string& aCurrentKeyValue,
                          bool aMergeDuplicates);
    int32_t Count() const noexcept { return static_cast<int32_t>(fItems.size()); }
    TcCachedQueryLookupItem& GetItem(int32_t aIndex) { return *fItems.at(static_cast<size_t>(aIndex)); }
    bool SortValues = true;

private:
    std::vector<std::unique_ptr<TcCachedQueryLookupItem>> fItems;
};

class TcCachedQueryLookup {
public:
    TcCachedQueryLookup(TcCacheDB& aCacheDB, std::function<void()> aOnInvalidateContent,
                        std::string aColumnIdentifier = {}, TcColumnInfo* aColumnInfo = nullptr);
    ~TcCachedQueryLookup();
    TcCachedQueryLookup(const TcCachedQueryLookup&) = delete;
    TcCachedQueryLookup& operator=(const TcCachedQueryLookup&) = delete;
    TcmCachedQuery* CachedQuery() const noexcept { return fCachedQuery; }
    void SetCachedQuery(TcmCachedQuery* aCachedQuery);
    //! Fills the items unless they are current: the whole result table, or,
    //! for a query linked to its master, the rows that match the values of
    //! the link columns (a 'Z' query runs live with them as parameters).
    void InitializeValues(TcTransaction* aTA = nullptr);
    //! The combo texts: `SetDisplayValues` with the column field's text as
    //! current key, equal texts merged when the column is read-only.
    void AssignValues(std::vector<std::string>& aItems);
    //! The column the lookup belongs to; nullptr when none.
    TcColumnInfo* ColumnInfo() const noexcept { return fColumnInfo; }
    bool LinkInitialized() const noexcept { return fLinkInitialized; }
    //! Clears the items and tells the column (a watched link value changed).
    void InvalidateItems();
    std::string KeyValueToDisplayValue(TcTransaction* aTA, const std::string& aKeyValue);
    std::string DisplayValueToKeyValue(const std::string& aText);
    //! The field's display text: empty for NULL, else as `KeyValueToDisplayValue` with the field's text.
    void FieldToDisplayValue(TcTransaction* aTA, const TField& aField, std::string& aDisplayValue);
    //! Stores the key of aText in the field; an empty key clears it.
    void DisplayValueToField(const std::string& aText, TField& aField);
    int32_t GetDisplayLength();
    int32_t ComboDisplayLength();
    TcCachedQueryLookupItems& Items() noexcept { return fItems; }

    int32_t IdentifierIndex = 0;
    int32_t DisplayIndex = 1;
    int32_t EnabledIndex = -1;
    bool DisableLinkToMaster = false;

private:
    //! Fills the items from the result table; aFilters (column index,
    //! value) keep only the matching rows.
    void Fill(TcTransaction* aTA, const std::vector<std::pair<int32_t, std::string>>& aFilters = {});
    //! Adds an item per row of the result table that matches aFilters, in
    //! the table's custom order when it has one; answers the longest display
    //! text over all rows.
    int32_t AddItems(TcmTable& aTable, const std::vector<std::pair<int32_t, std::string>>& aFilters);
    //! Runs the live query with the mapped values and fills from its rows.
    void FillLive(TcTransaction* aTA, const std::vector<std::pair<std::string, std::string>>& aMapped);
    //! The names the link columns go by: the live query's parameters, or
    //! the result table's columns from the third on.
    std::vector<std::string> LinkNames(TcTransaction* aTA);
    void InitializeLinkedValues(TcTransaction* aTA);

    TcCacheDB& fCacheDB;
    std::function<void()> fOnInvalidateContent;
    std::string fColumnIdentifier;
    TcmCachedQuery* fCachedQuery = nullptr;
    TcCachedQueryLookupItems fItems;
    int32_t fDisplayLength = 0;
    int32_t fComboDisplayLength = 0;
    int32_t fCachedQueryFetchVersion = -1;
    bool fFilled = false;
    TcColumnInfo* fColumnInfo = nullptr;
    bool fLinkInitialized = false;
    std::string fLastMappedValues;
    bool fLastItemCountZero = false;
    //! The live query of a 'Z' lookup, prepared once.
    std::unique_ptr<TcQuery> fLiveQuery;
    //! Points at the lookup while it lives: the watches handed to the
    //! datasets outlive it and must find it gone.
    std::shared_ptr<TcCachedQueryLookup*> fSelf = std::make_shared<TcCachedQueryLookup*>(this);
};

//! A column that a dataset shows. The dataset that owns it is not part of
//! this library: the column is given the cache database its lookup reads.
class TcColumnInfo {
public:
    explicit TcColumnInfo(TcCacheDB* aCacheDB = nullptr) : fCacheDB(aCacheDB) {}
    virtual ~TcColumnInfo() = default;

    std::string QualifiedIdentifier() const {
        return TableAlias.empty() ? Identifier : TableAlias + "." + Identifier;
    }
    bool Readonly() const noexcept { return fReadonly; }
    //! (value or ForcedReadOnly) and not ForcedEditable.
    virtual void SetReadonly(bool aValue);
    bool Required() const noexcept { return fRequired; }
    //! value or (ForcedRequired and not Readonly).
    virtual void SetRequired(bool aValue);
    bool ForcedReadOnly() const noexcept { return fForcedReadOnly; }
    void SetForcedReadOnly(bool aValue);
    bool ForcedEditable() const noexcept { return fForcedEditable; }
    void SetForcedEditable(bool aValue);
    bool ForcedRequired() const noexcept { return fForcedRequired; }
    void SetForcedRequired(bool aValue);
    bool CalculatedInBackground() const noexcept { return fCalculatedInBackground; }
    //! True makes the column read-only, not required and without required warning.
    void SetCalculatedInBackground(bool aValue);
    int32_t DisplayLength() const noexcept { return fDisplayLength; }
    //! Ignored once `OverrideDisplayLength` was called.
    void SetDisplayLength(int32_t aValue);
    void OverrideDisplayLength(int32_t aNewDisplayLength);
    bool DisplayLengthOverridden() const noexcept { return fDisplayLengthOverride; }
    void AssignDisplayProperties(const TcColumnInfo& aSource);
    TcmCachedQuery* CachedQuery() const noexcept { return fCachedQuery; }
    //! A query creates the lookup on first use; null frees it.
    virtual void SetCachedQuery(TcmCachedQuery* aCachedQuery);
    TcCachedQueryLookup* CachedQueryLookup() const noexcept { return fCachedQueryLookup.get(); }
    virtual void OnInvalidateContentCachedQuery() {}
    //! Forgets the controls the column keeps; nothing in the base.
    virtual void DestroyControls() {}

    int32_t ID = -1;
    std::string Identifier;
    std::string Fieldname;
    std::string Alias;
    std::string TableAlias;
    TcTableInfo* Table = nullptr;
    TLogicalDatatype Datatype = ldVarChar;
    int32_t Length = -1;
    int32_t Scale = -1;
    std::string Name;
    std::string ShortName;
    std::string Description;
    std::string DefaultValue;
    std::string FilterValue;
    bool RequiredWarning = false;
    bool TabStop = true;
    bool Visible = true;
    int32_t CachedQueryID = -1;
    std::unique_ptr<TcRelationInfo> ForeignKey;
    //! The dataset the column belongs to; nullptr for a column on its own.
    IcColumnOwner* MetaDataset = nullptr;
    //! Asks the owning dataset to focus the column's edit.
    void FocusEdit() {
        if (MetaDataset) MetaDataset->FocusColumn(*this);
    }
    // Display and editing properties a dataset takes from the metadata.
    //! The column is an expression of the statement, not a table column.
    bool Expression = false;
    int32_t DomainID = -1;
    std::string DomainIdentifier;
    int32_t ForeignKeyID = -1;
    int32_t FilterID = -1;
    int32_t FilterOperator = -1;
    int32_t InternalDisplayLength = 0;
    int32_t DisplayHeight = 0;
    std::string DisplayFormat;
    std::string EditFormat;
    bool SuppressLookup = false;
    //! The column belongs to another table than the dataset's main table.
    bool Joined = false;
    std::string Generator;
    bool UseGenerator = false;
    //! The colour of the column's edit controls (0x00BBGGRR).
    uint32_t EditColor = 0x00FFFFFF;
    virtual void SetEditColor(uint32_t aColor) { EditColor = aColor; }

private:
    TcCacheDB* fCacheDB;
    bool fReadonly = false;
    bool fRequired = false;
    bool fForcedReadOnly = false;
    bool fForcedEditable = false;
    bool fForcedRequired = false;
    bool fCalculatedInBackground = false;
    bool fDisplayLengthOverride = false;
    int32_t fDisplayLength = 0;
    TcmCachedQuery* fCachedQuery = nullptr;
    std::unique_ptr<TcCachedQueryLookup> fCachedQueryLookup;
};

//! A filter control of a column; a lookup combo among them refreshes its
//! items when the column's lookup changes its content.
class IcColumnFilterEdit {
public:
    virtual ~IcColumnFilterEdit() = default;
    //! The control offers the lookup-combo interface.
    virtual bool IsLookupCombo() const { return false; }
    virtual void RefreshLookupItems() {}
};

//! A column that keeps the filter controls showing it (not owned).
class TcColumnInfoBase : public TcColumnInfo {
public:
    using TcColumnInfo::TcColumnInfo;
    std::vector<IcColumnFilterEdit*> FilterEdits;
    void OnInvalidateContentCachedQuery() override;
    void DestroyControls() override { FilterEdits.clear(); }
};

} // namespace vor
