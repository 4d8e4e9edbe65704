// The DATASET block of a form, status view or wizard: which table or SQL a
// data source of the window reads, how it links to its master, which
// fields are required, read-only, looked up, filtered or named otherwise,
// and which handlers react to its events. Per-field settings written
// field.property = value are collected in one ini list (section = the
// attribute's name, key = the field).
#pragma once

#include "platform/cachedb/query_analyzer.hpp"
#include "platform/views/column_defs.hpp"
#include "platform/views/def.hpp"

namespace vor {

class TcCacheDB;
class TcDBFormViewDef;
class TcMetadataset;
class TcViewHandler;

//! "SELECT " + the table's columns in order + " FROM " + the table; empty
//! without a catalog or when the table is unknown.
std::string DefaultTableSelect(IViewCatalog* aCatalog, std::string_view aTableIdentifier);

class TcDatasetDef : public TcRulesetDef {
public:
    enum : int {
        idxIdentifier = 5,
        idxHandler,
        idxName,
        idxPluralName,
        idxHelpText,
        idxTable,
        idxFullTableScan,
        idxSQL,
        idxOrderBy,
        idxGroupBy,
        idxHaving,
        idxPlan,
        idxRelation,
        idxLinkField,
        idxLinkDataset,
        idxReadOnly = 25,
        idxSearchDefinition,
        idxFilterValue = 28,
        idxLookup,
        idxRequiredFields = 31,
        idxRequiredWarningFields,
        idxReadOnlyFields,
        idxCalculatedInBackgroundFields,
        idxForcedEditableFields,
        idxSearchFields,
        idxSearchResultFields = 38,
        idxAllowInsert = 40,
        idxAllowDelete,
        idxAllowEdit,
        idxAllowSearch,
        idxAllowScroll,
        idxAutoOpen,
        idxAutoInsert,
        idxAutoEdit,
        idxAutoPost,
        idxLogChanges,
        idxFirstEvent = 60,
        idxVirtualColumn = 88,
        idxColumn = 90,
    };
    //! The table of datasets in forms and status views (AutoOpen refused).
    static const TcViewAttributesDef& AttributesDefOf();
    //! The table of datasets in wizards.
    static const TcViewAttributesDef& WizardAttributesDefOf();

    TcDatasetDef(TcDBFormViewDef& aViewDef, bool aInWizard);

    // Opening a view on a session. These are not virtual: a definition that
    // is only parsed (the checker, the fuzzer) needs none of their code.
    using TcRulesetDef::Activate;
    using TcRulesetDef::Init;
    //! Makes the metadataset of this definition for the view and applies
    //! every setting to it and its columns; links it to its master. Errors
    //! are developer errors.
    void Init(TcViewHandler& aHandler);
    //! Opens the metadataset when this dataset opens with the view: a
    //! master (details follow their master's row) in a form or status
    //! view, or with AutoOpen in a wizard.
    void Activate(TcViewHandler& aHandler);
    //! The metadataset made by `Init` (owned); nullptr before.
    TcMetadataset* Dataset() const noexcept { return fDataset.get(); }
    //! Whether the window's data source of this dataset edits on typing.
    bool DataSourceAutoEdit() const noexcept { return fDataSourceAutoEdit; }
    void SetDataSourceAutoEdit(bool aValue) noexcept { fDataSourceAutoEdit = aValue; }

    void Check(IViewParser& aParser) override;
    void Derive(IViewCatalog* aCacheDB) override;
    void GetViewCodeScriptLines(TStringList& aHandlerLines, TStringList& aDatasetHandlerLines,
                                TStringList& aDeclarations) override;
    //! The field names of the SQL as the analyzer resolves them.
    TStringList GetFieldList(IViewCatalog& aCatalog) const;

    std::string Identifier() const { return GetStringAttribute(idxIdentifier); }
    std::string Table() const { return GetStringAttribute(idxTable); }
    std::string SQL() const { return GetStringAttribute(idxSQL); }
    TcIniStringList& FieldProperties() noexcept { return fFieldProperties; }
    TStringList& FieldList(int aIndex) { return GetStringListAttribute(aIndex); }
    bool CustomFilter() const noexcept { return fCustomFilter; }
    bool InWizardView() const noexcept { return fInWizard; }
    TcDBFormViewDef& ViewDef() const noexcept { return fViewDef; }
    //! The dataset has a virtual column of that identifier (case ignored).
    bool IsVirtualColumn(std::string_view aField) const;
    const std::vector<std::unique_ptr<TcViewVirtualColumnDef>>& VirtualColumnDefs() const noexcept {
        return fVirtualColumnDefs;
    }
    //! The column definitions in script order.
    const std::vector<std::unique_ptr<TcColumnDef>>& ColumnDefs() const noexcept { return fColumnDefs; }

private:
    bool InWizard() const noexcept { return fInWizard; }
    void CheckAgainstMetadata(IViewParser& aParser);
    void ApplyFieldSettings();
    //! The settings of the COLUMN blocks, after the field settings.
    void ApplyColumnDefs(TcCacheDB* aCacheDB);
    void LinkToMaster();

    TcDBFormViewDef& fViewDef;
    bool fInWizard;
    TcIniStringList fFieldProperties;
    bool fCustomFilter = false;
    std::vector<std::unique_ptr<TcViewVirtualColumnDef>> fVirtualColumnDefs;
    std::vector<std::unique_ptr<TcColumnDef>> fColumnDefs;
    // Deleted through the function `Init` gives it, so that a definition
    // that was only parsed needs nothing of the metadataset's code.
    std::unique_ptr<TcMetadataset, void (*)(TcMetadataset*)> fDataset{nullptr, nullptr};
    bool fDataSourceAutoEdit = false;
};

} // namespace vor
