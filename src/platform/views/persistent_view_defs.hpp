// Views that describe metadata rather than screens. A DATASET view belongs
// to one table (its identifier is the table's) and overrides table
// settings, column settings and dataset events for every screen showing
// that table; a DOMAIN view belongs to one domain and overrides the display
// and edit settings and field events of every column of that domain. Both
// are persistent: `MakePersistent` writes them into the customisation rows
// (Orv$CustomTable, Orv$CustomColumn, Orv$CustomDomain) and the same rows
// of the cache database, then derives the affected metadata again. A row is
// written only when one of its values changed; every value is a parameter.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ini_string_list.hpp"
#include "platform/views/column_defs.hpp"
#include "platform/views/def.hpp"

namespace vor {

class TcCacheDB;

class TcPersistentViewDef : public TcViewDef {
public:
    using TcViewDef::TcViewDef;
    //! Writes the definition into the customisation rows and the cache;
    //! aDesignMode also drops what the definition no longer says.
    virtual void MakePersistent(bool aDesignMode) = 0;

    bool ParseToken(IViewParser& aParser, TViewTokenKind aToken, const std::string& aValue,
                    const std::string& aIdentifier) override;

protected:
    //! The cache database the definition writes into: the one its catalog
    //! reads, else the session's; nullptr when there is none.
    TcCacheDB* PersistCacheDB() const;
    //! 0-based line of the last property line of that (upper-cased) name at
    //! this level; -1 (the current line) when it was not written.
    int PropertyLine(std::string_view aIdentifier) const;

private:
    std::map<std::string, int, std::less<>> fPropertyLines;
};

class TcDatasetViewDef : public TcPersistentViewDef {
public:
    enum : int {
        idxPluralName = 11,
        idxFullTableScanAllowed,
        idxIsLookup,
        idxLookup,
        idxHelpText,
        idxSearchDefinition,
        idxFilter,
        idxSearchOperator,
        idxFilterOperator,
        idxAction,
        idxBeforeCancel = 35,
        idxAfterScroll = 62,
        idxColumn = 63,
        idxField,
        idxFieldLookup,
        idxFieldDefaultValueSQL = 85,
    };
    static const TcViewAttributesDef& AttributesDefOf();
    TcDatasetViewDef(IViewSession* aCT, IViewCatalog* aCacheDB);

    void Parse(IViewParser& aParser) override;
    void Check(IViewParser& aParser) override;
    void GetViewCodeScriptLines(TStringList& aHandlerLines, TStringList& aDatasetHandlerLines,
                                TStringList& aDeclarations) override;
    void MakePersistent(bool aDesignMode) override;

    std::string PluralName() const { return GetStringAttribute(idxPluralName); }
    std::string FullTableScanAllowed() const { return GetStringAttribute(idxFullTableScanAllowed); }
    std::string IsLookup() const { return GetStringAttribute(idxIsLookup); }
    std::string CachedQuery() const { return GetStringAttribute(idxLookup); }
    std::string Description() const { return GetStringAttribute(idxHelpText); }
    std::string SearchDefinition() const { return GetStringAttribute(idxSearchDefinition); }
    std::string SearchOperator() const { return GetStringAttribute(idxSearchOperator); }
    TStringList& Actions() { return GetStringListAttribute(idxAction); }
    //! The value of a dataset event attribute by its name ("AfterPost").
    std::string Event(std::string_view aName) const { return AttributeAsString(aName); }
    const std::vector<std::unique_ptr<TcColumnDef>>& ColumnDefs() const noexcept { return fColumnDefs; }
    TcIniStringList& FieldProperties() noexcept { return fFieldProperties; }
    int TableID() const noexcept { return fTableID; }
    int CachedQueryID() const noexcept { return fCachedQueryID; }
    int FilterID() const noexcept { return fFilterID; }
    int FilterOperatorID() const noexcept { return fFilterOperatorID; }

private:
    //! The column definition of that identifier, made (derive and check
    //! off) and added when there is none.
    TcColumnDef& ColumnDefOf(const std::string& aIdentifier);
    void AddDomainCode(TcTransaction& aTA, TStringList& aHandlerLines, TStringList& aDeclarations);
    void AddConstraintCode(TcTransaction& aTA, TStringList& aHandlerLines, TStringList& aDeclarations);

    TcIniStringList fFieldProperties;
    std::vector<std::unique_ptr<TcColumnDef>> fColumnDefs;
    //! The 0-based line each column definition started at (-1: made from field properties).
    std::vector<int> fColumnLines;
    int fTableID = 0;
    int fCachedQueryID = 0;
    int fFilterID = 0;
    int fFilterOperatorID = 0;
};

class TcDomainViewDef : public TcPersistentViewDef {
public:
    enum : int {
        idxDefaultValue = 10,
        idxDisplayFormat,
        idxDisplayHeight,
        idxDisplayLength,
        idxEditFormat,
        idxCachedQuery,
        idxLookup,
        idxFilterOperator,
        idxSearchOperator,
        idxTabStop,
        idxVisible,
        idxOnChange,
        idxOnValidate,
        idxOnDialogShow,
        idxOnLookupAdd,
        idxOnForeignKeyAdd,
        idxOnForeignKeySearch,
    };
    static const TcViewAttributesDef& AttributesDefOf();
    TcDomainViewDef(IViewSession* aCT, IViewCatalog* aCacheDB);

    void Parse(IViewParser& aParser) override;
    void Check(IViewParser& aParser) override;
    void GetViewCodeScriptLines(TStringList& aHandlerLines, TStringList& aDatasetHandlerLines,
                                TStringList& aDeclarations) override;
    void MakePersistent(bool aDesignMode) override;
    //! Tells every DATA view whose table has a column of this domain that
    //! its definitions changed (through `OnDatasetViewChanged`).
    void UpdateDependantDatasetViews();

    std::string DefaultValue() const { return GetStringAttribute(idxDefaultValue); }
    std::string DisplayFormat() const { return GetStringAttribute(idxDisplayFormat); }
    int DisplayHeight() const { return GetIntegerAttribute(idxDisplayHeight); }
    int DisplayLength() const { return GetIntegerAttribute(idxDisplayLength); }
    std::string EditFormat() const { return GetStringAttribute(idxEditFormat); }
    std::string Lookup() const { return GetStringAttribute(idxCachedQuery); }
    std::string SearchOperator() const { return GetStringAttribute(idxFilterOperator); }
    std::string TabStop() const { return GetStringAttribute(idxTabStop); }
    std::string Visible() const { return GetStringAttribute(idxVisible); }
    int DomainID() const noexcept { return fDomainID; }
    int CachedQueryID() const noexcept { return fCachedQueryID; }
    int FilterOperatorID() const noexcept { return fFilterOperatorID; }

    //! The session's delayed message "dataset definitions changed after a
    //! domain change", sent with the DATA view's ID; the session installs it.
    std::function<void(TcDomainViewDef& aSender, int aViewID)> OnDatasetViewChanged;

private:
    int fCachedQueryID = 0;
    int fFilterOperatorID = 0;
    int fDomainID = 0;
    //! There was a cache database or a transaction to look the domain up in.
    bool fDomainLookedUp = false;
};

//! The root definition of a DATASET or DOMAIN view; nullptr for other tokens.
std::unique_ptr<TcViewDef> CreatePersistentViewDef(TViewTokenKind aToken, IViewSession* aCT,
                                                   IViewCatalog* aCacheDB, TViewType& aViewType);

} // namespace vor
