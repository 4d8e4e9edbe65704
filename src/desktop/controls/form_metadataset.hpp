// `TcFormMetaDataset`: the metadataset of desktop screens. Besides the
// dataset it is the one factory that turns a column into its edit control
// and caption label, lays out record views of many columns, prepares the
// grid of a frame, moves the focus to a column and keeps the controls'
// read-only state and colours in line with the columns. Installed as the
// metadataset class by `RegisterDesktopClasses`, so that every dataset a
// desktop handler opens is one, with `TcColumnInfoWin` columns.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/metadata/metadataset.hpp"

class QWidget;

namespace vor {

class TcBaseFrameDef;
class TcColumnInfoWin;
class TcDBGrid;
class TcVariables;
class TmiForeignKey;
class TmiForeignKeyAdd;
class TmiGenericEdit;
class TmiLabel;
class TmiLookupComboAdd;
struct TcRelationInfo;

//! Opens the FORM view aFormIdentifier as a modal link form for aRelation
//! on aParentCT, owned by aOwner, with aVariables (may be nullptr); true
//! when it was accepted, with the key of its master row in aKeyValue (empty
//! when it has none). The showing of views installs it.
using TShowLinkForm =
    std::function<bool(const std::string& aFormIdentifier, QWidget* aOwner, TcVariables* aVariables,
                       std::string& aKeyValue, const TcRelationInfo& aRelation, TcVorTransaction& aParentCT)>;

enum TCreateEditControlOption : uint8_t {
    //! Not entered in the column's lists; ignores its read-only state and tab stop.
    ceUnbound = 1,
    //! Bound to the column's field (the data source comes with the rules).
    ceDataAware = 2,
    //! An in-place editor of a grid column.
    ceGridEdit = 4,
    //! Serves a search condition: a memo column gets a one-line edit.
    ceSearch = 8,
};
using TCreateEditControlOptions = uint8_t;

enum TFieldViewType : uint8_t { fvVertical, fvHorizontal };

class TcFormMetaDataset : public TcMetadataset {
public:
    explicit TcFormMetaDataset(TcVorTransaction& aCT);
    //! The controls go before the dataset.
    ~TcFormMetaDataset() override;
    //! Makes this the class the metadataset factories create.
    static void Register();
    //! The link-form operation the add buttons open their forms with.
    static void SetShowLinkForm(TShowLinkForm aShowLinkForm);

    //! The window that holds the controls (taken from the first container).
    QWidget* Form() const noexcept { return fForm; }
    TcDBGrid* Grid() const noexcept { return fGrid; }

    //! Creates, places and configures the control of one column; nullptr
    //! for a data type outside the known ones. aDX/aDY return its size.
    TmiGenericEdit* CreateEditControl(QWidget& aContainer, TcColumnInfo& aColumnInfo,
                                      TCreateEditControlOptions aOptions, int aX, int aY, int& aDX, int& aDY);
    //! "Name:" at (aX, aY) aMaxDX wide in the vertical label font.
    TmiLabel* CreateFixedSizeLabel(QWidget& aContainer, TcColumnInfo& aColumnInfo, bool aIsSearchLabel,
                                   int aX, int aY, int aMaxDX, int& aDY);
    //! "Name:" at (aX, aY) as wide as its text in the horizontal label font.
    TmiLabel* CreateAutoSizeLabel(QWidget& aContainer, TcColumnInfo& aColumnInfo, bool aIsSearchLabel, int aX,
                                  int aY, int& aDX, int& aDY);

    //! A vertical record view of all columns without margins.
    void CreateFieldView(QWidget& aContainer, int& aDx, int& aDy);
    //! The columns of the names: "-" is a line break (horizontal view), an
    //! unknown name is skipped; one empty name means all columns.
    void CreateFieldView(QWidget& aContainer, TFieldViewType aType, int aLeftMargin, int aTopMargin,
                         const std::vector<std::string>& aFieldlist, int& aDx, int& aDy);
    //! The columns given (nullptr entries are line breaks).
    void CreateFieldView(QWidget& aContainer, TFieldViewType aType, int aLeftMargin, int aTopMargin,
                         const std::vector<TcColumnInfo*>& aColumns, int& aDx, int& aDy);

    //! Prepares the grid over all columns: in-place editors owned by
    //! aComboOwner, titles, widths; aDx/aDy return the size the grid wants.
    void SetGridProperties(QWidget& aComboOwner, TcDBGrid& aGrid, const TcBaseFrameDef* aFrameDef, int& aDx,
                           int& aDy);
    //! Over the named columns ("-" skipped); an unknown name is an internal error.
    void SetGridProperties(QWidget& aComboOwner, TcDBGrid& aGrid, const std::vector<std::string>& aFieldList,
                           const TcBaseFrameDef* aFrameDef, int& aDx, int& aDy);
    void SetGridProperties(QWidget& aComboOwner, TcDBGrid& aGrid, const std::vector<TcColumnInfo*>& aColumns,
                           const TcBaseFrameDef* aFrameDef, int& aDx, int& aDy);
    void SetActiveGrid(TcDBGrid* aGrid) noexcept { fGrid = aGrid; }

    //! Every control in the `Edits` of a column with a field gets the data source.
    void SetEditDatasources();
    //! The grid forgets its editors, then every column frees its controls.
    void DestroyControls();

    void ActivateRules() override;
    void Open(bool aRelocate = true) override;
    //! Inherited; the grid's current row is repainted when asked for.
    void ApplyFieldColor(TcColumnInfo& aColumn) override;
    void ApplyCustomFieldColor(TcColumnInfo& aColumn, uint32_t aColor) override;
    //! The column's first control that can take the focus, else its grid
    //! column, takes the focus (its page shown first).
    void FocusColumn(TcColumnInfo& aColumn) override;

    //! The search button of a foreign-key control: the column's search rule,
    //! else the search dialog on the referenced table; the chosen key goes
    //! into the field (or, unbound, into the control).
    void Handle_ForeignKeySearch(TmiForeignKey& aControl);
    //! The add buttons: the column's add rule, else the add form of its
    //! lookup (or the referenced table's form); the key of the row added
    //! goes into the field.
    void Handle_ForeignKeyAdd(TmiForeignKeyAdd& aControl);
    void Handle_LookupAdd(TmiLookupComboAdd& aControl);
    //! The companion text of the column's foreign key (FK_ + field name)
    //! again from its lookup, while the row is being edited.
    void RefreshForeignKeyDisplay(TcColumnInfo& aColumn);

protected:
    void RegisterDatasetRules() override;
    std::unique_ptr<TcColumnInfo> NewColumnInfo() override;

private:
    //! The columns of the names; "-" and unknown names give nullptr.
    std::vector<TcColumnInfo*> ColumnsOf(const std::vector<std::string>& aFieldlist) const;
    std::vector<TcColumnInfo*> AllColumns() const;
    void AskDeleteConfirmation();
    void RefreshForeignKeyDisplays();
    //! Both add buttons: aLookup passes the form as owner and the lookup's variables.
    void HandleAdd(TmiGenericEdit& aControl, TRuleType aRuleType, bool aLookup);
    //! The installed search on the referenced table (a temporary search
    //! definition when it has none); false when nothing was chosen.
    bool SearchReferencedRow(TcColumnInfoWin& aColumn, std::string& aKey);
    //! One row of the referenced table picked from a quick-find list of its
    //! rows, each shown by its other columns and its key; false when cancelled.
    bool PickReferencedRow(TcColumnInfoWin& aColumn, QWidget& aOwner, std::string& aKey);
    //! The most rows the quick-find list of a referenced table reads.
    static constexpr int cMaxQuickFindRows = 10000;

    TcDBGrid* fGrid = nullptr;
    bool fUpdateGridOnColorChange = true;
    QWidget* fForm = nullptr;
};

} // namespace vor
