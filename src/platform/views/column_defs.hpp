// VIRTUALCOLUMN (VIRTUALFIELD) blocks, which define a field a dataset does
// not read from the database, and COLUMN (FIELD) blocks, which override the
// metadata of a real column of the dataset's table.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/views/def.hpp"

namespace vor {

class TcViewVirtualColumnDef : public TcDef {
public:
    enum : int {
        idxIdentifier = 0,
        idxBaseColumn,
        idxCloneField,
        idxDataType,
        idxLength,
        idxScale,
        idxName,
        idxDisplayName,
        idxShortName,
        idxShortDisplayName,
        idxReadOnly,
        idxRequired,
        idxRequiredWarning,
        idxLookup,
        idxCachedQuery,
        idxDisplayHeight,
        idxDisplayLength,
        idxDefaultValue,
        idxDefaultValueSQL,
        idxDisplayFormat,
        idxEditFormat,
        idxTabStop,
        idxHelpText,
        idxOnChange,
        idxOnDialogShow,
        idxOnLookupAdd,
    };
    static const TcViewAttributesDef& AttributesDefOf();
    explicit TcViewVirtualColumnDef(IViewSession* aCT);

    void Derive(IViewCatalog* aCacheDB) override;
    void Check(IViewParser& aParser) override;

    std::string Identifier() const { return GetStringAttribute(idxIdentifier); }
    std::string BaseColumn() const { return GetStringAttribute(idxBaseColumn); }
    int BaseColumnID() const noexcept { return fColumnID; }
    std::string DataType() const { return GetStringAttribute(idxDataType); }
    int Length_() const { return GetIntegerAttribute(idxLength); }
    int Scale_() const { return GetIntegerAttribute(idxScale); }
    std::string Name() const { return GetStringAttribute(idxName); }
    std::string ShortName() const { return GetStringAttribute(idxShortName); }
    std::string Lookup() const { return GetStringAttribute(idxLookup); }

private:
    int fColumnID = 0;
};

class TcColumnDef : public TcDef {
public:
    enum : int {
        idxIdentifier = 0,
        idxName,
        idxShortName,
        idxReadOnly,
        idxRequired,
        idxRequiredWarning,
        idxVisible,
        idxLookup,
        idxCachedQuery,
        idxSuppressLookup,
        idxDisplayHeight,
        idxDisplayLength,
        idxDefaultValue,
        idxDefaultValueSQL,
        idxDisplayFormat,
        idxEditFormat,
        idxTabStop,
        idxHelpText,
        idxFilterValue,
        idxSearchDefinition,
        idxFilter,
        idxSearchOperator,
        idxFilterOperator,
        idxGenerator,
        idxUseGenerator,
        idxCalculatedInBackground,
        idxForcedEditable,
        idxOnChange = 30,
        idxOnValidate,
        idxOnDialogShow,
        idxOnLookupAdd,
        idxOnForeignKeyAdd,
        idxOnForeignKeySearch,
        idxOnGetText,
        idxOnSetText,
    };
    static const TcViewAttributesDef& AttributesDefOf();
    //! aTableID: the `Orv$Table` ID of the owning dataset view, 0 for a
    //! virtual or unknown table, -1 for the columns of dataset definitions.
    //! A column without a table (0 or less) refuses FilterValue and
    //! ForcedEditable lines.
    TcColumnDef(IViewSession* aCT, bool aDisableDeriveAndCheck, int aTableID, IViewCatalog* aCacheDB);

    bool ParseToken(IViewParser& aParser, TViewTokenKind aToken, const std::string& aValue,
                    const std::string& aIdentifier) override;
    void Derive(IViewCatalog* aCacheDB) override;
    void Check(IViewParser& aParser) override;

    std::string Identifier() const { return GetStringAttribute(idxIdentifier); }
    std::string Name() const { return GetStringAttribute(idxName); }
    std::string ShortName() const { return GetStringAttribute(idxShortName); }
    std::string Lookup() const { return GetStringAttribute(idxLookup); }
    std::string Generator() const { return GetStringAttribute(idxGenerator); }
    std::string UseGenerator() const { return GetStringAttribute(idxUseGenerator); }
    std::string CalculatedInBackgroundStr() const { return GetStringAttribute(idxCalculatedInBackground); }
    bool CalculatedInBackground() const { return GetYNAttribute(idxCalculatedInBackground); }
    //! The IDs found by the check: lookup, search definition and operator (0 when none).
    int CachedQueryID() const noexcept { return fCachedQueryID; }
    int FilterID() const noexcept { return fFilterID; }
    int FilterOperatorID() const noexcept { return fFilterOperatorID; }
    int TableID() const noexcept { return fTableID; }
    IViewCatalog* CacheDB() const noexcept { return fCacheDB; }
    void SetDisableDeriveAndCheck(bool aValue) noexcept { fDisableDeriveAndCheck = aValue; }

private:
    int fCachedQueryID = 0;
    int fFilterID = 0;
    int fFilterOperatorID = 0;
    int fTableID;
    IViewCatalog* fCacheDB;
    bool fDisableDeriveAndCheck;
};

//! Runs a DefaultValueSQL statement (a multi-line value, SQL comments
//! removed) through the session's transaction: the first column of its
//! first row as text.
std::string RunDefaultValueSQL(IViewSession* aCT, IViewParser& aParser, std::string_view aOwner);

} // namespace vor
