// The frames where the user picks rather than edits, the window side of the
// search, choice and selection frame handlers:
// `TfrDefaultSearch` ("SEARCH"): the conditions of the frame's search on a
// wizard page; leaving the page forward searches (the embedded search, or
// the full dialog after "Advanced search") and the rows found become the
// page's data. Nothing found asks what next: the full search, search again
// on the page, or (when the dataset allows inserts) add a row.
// `TfrDefaultChoice` ("CHOICE"): the options as check boxes (several may be
// chosen) or radio buttons (one), each with its description below.
// `TfrDefaultSelection` ("SELECTION"): the frame's dataset in the grid, whose
// marks mirror the handler's list of selected keys.
#pragma once

#include <QAction>
#include <memory>
#include <vector>

#include "desktop/frames/base_default_frame.hpp"
#include "platform/search/search.hpp"

class QAbstractButton;

namespace vor {

class TcChoiceFrameHandler;
class TcDBGrid;
class TcSearchFrameHandler;
class TcSearchWin;
class TcSelectionFrameHandler;
class TmiGenericEdit;

class TfrDefaultSearch : public TfrBaseDefault, public virtual ISearchFrame, public IcSearchFrame {
public:
    explicit TfrDefaultSearch(const TcFrameCreateArgs& aArgs);
    ~TfrDefaultSearch() override;
    const char* ClassName() const override { return "TfrDefaultSearch"; }

    TcSearchFrameHandler& SearchHandler() const;
    TcSearchWin* EmbeddedSearchObj() const noexcept { return fEmbedded.get(); }
    TcSearchWin* AdvancedSearchObj() const noexcept { return fAdvanced.get(); }
    QPushButton* AdvancedSearchButton() const noexcept { return fAdvancedButton; }
    QAction& OpenActiveFormAction() noexcept { return fAcOpenActiveForm; }

    void InitControls(int& aLeft) override;
    QWidget* GetFirstControl() override;
    void FocusFirstControl() override;
    void Finalize() override;
    //! The button: marks the handler for the full search and goes on.
    void Handle_AdvancedSearch();
    //! Ctrl+F11: the current row of an open window of the same table.
    void OpenActiveForm();

    // ISearchFrame
    void AdvancedSearch(TcBaseFrameHandler*& aNewHandler) override;
    void EmbeddedSearch(TcBaseFrameHandler*& aNewHandler) override;
    // IcSearchFrame
    std::vector<TcColumnInfo*>& SearchFieldList() override { return fSearchFieldList; }
    std::string DefinitionFieldList() const override;

private:
    //! The common part of both searches after the search ran.
    void SearchDone(TSearchDialogResult aResult, TcSearchWin& aSearch, TcBaseFrameHandler* aTarget,
                    TcBaseFrameHandler*& aNewHandler);
    std::unique_ptr<TcSearchWin> MakeSearch();

    std::unique_ptr<TcSearchWin> fEmbedded;
    std::unique_ptr<TcSearchWin> fAdvanced;
    std::vector<TcColumnInfo*> fSearchFieldList;
    TmiGenericEdit* fFirstSearchControl = nullptr;
    QPushButton* fAdvancedButton = nullptr;
    QAction fAcOpenActiveForm;
    bool fManualOpen = false;
};

class TfrDefaultChoice : public TfrBaseDefault, public virtual IChoiceFrame {
public:
    explicit TfrDefaultChoice(const TcFrameCreateArgs& aArgs);
    const char* ClassName() const override { return "TfrDefaultChoice"; }
    TcChoiceFrameHandler& ChoiceHandler() const;
    //! The check boxes or radio buttons, in option order.
    const std::vector<QAbstractButton*>& Boxes() const noexcept { return fBoxes; }

    void ActivateFrame() override;
    QWidget* GetFirstControl() override;
    void UpdateInterface() override;

private:
    void BoxClick(QAbstractButton& aBox);

    std::vector<QAbstractButton*> fBoxes;
    bool fUpdatingInterface = false;
};

class TfrDefaultSelection : public TfrBaseDefault, public virtual ISelectionFrame {
public:
    explicit TfrDefaultSelection(const TcFrameCreateArgs& aArgs);
    const char* ClassName() const override { return "TfrDefaultSelection"; }
    TcSelectionFrameHandler& SelectionHandler() const;
    TcDBGrid& Grid() const noexcept { return *fGrid; }
    QAction& SelectionToggleAction() noexcept { return fAcSelectionToggle; }

    void ActivateFrame() override;
    void DeactivateFrame(TcBaseFrameHandler* aNewFrameHandler) override;
    void Finalize() override;
    void FocusFirstControl() override;
    QWidget* GetFirstControl() override;
    void UpdateInterface() override;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void SelectionToggle();

    TcDBGrid* fGrid = nullptr;
    QAction fAcSelectionToggle;
    bool fUpdatingInterface = false;
    bool fSuppressSelectionUpdate = false;
};

//! Marks the grid's rows of the keys (with the data set's controls
//! disabled; the current row stays). Shared by the selection frames.
void MarkSelectedKeys(TcDBGrid& aGrid, TcMetadataset& aMDS, const TStringList& aKeys);

} // namespace vor
