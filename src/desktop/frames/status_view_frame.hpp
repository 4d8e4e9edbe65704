// `TfrStatusView` ("STATUSVIEW"): the body of a status view, a read-mostly
// grid of work items whose cells the status-view frame handler colours by
// their deadlines. The title counts the rows ("n / c", "n / (c)" until the
// last row was read, "s - ..." with s rows selected); a title click sorts
// by that column (Ctrl adds to the order, Shift descends); multi-select
// frames toggle a row's selection by Space, double click or the Select
// button; F5 searches the sorted column through `TfStatusViewSearch`. An
// action on a row that another user removed meanwhile is refused.
#pragma once

#include <QAction>
#include <QMenu>
#include <string>

#include "desktop/base_windows.hpp"
#include "desktop/frames/base_default_frame.hpp"

class QLineEdit;

namespace vor {

class TcColumnInfo;
class TcDBGrid;
class TcFormMetaDataset;
class TcStatusViewFrameHandler;
class TmPanel;
class TmiGenericEdit;

class TfStatusViewSearch : public TfBase {
public:
    TfStatusViewSearch(QWidget* aOwner, TcBaseSession* aSession);
    const char* ClassName() const override { return "TfStatusViewSearch"; }
    //! The column's label and an unbound control; true when confirmed.
    //! The text typed is kept in `SearchText` either way.
    bool Execute(TcFormMetaDataset& aMDS, TcColumnInfo& aColumn);
    const std::string& SearchText() const noexcept { return fSearchText; }
    TmiGenericEdit* Edit() const noexcept { return fEdit; }
    QPushButton& ExecButton() const noexcept { return *fBtnExec; }

private:
    std::string fSearchText;
    TmPanel* fPnlMain = nullptr;
    QWidget* fPnlControls = nullptr;
    QPushButton* fBtnExec = nullptr;
    TmiGenericEdit* fEdit = nullptr;
};

class TfrStatusView : public TfrBaseDefault, public virtual ISelectionFrame, public virtual IStatusViewFrame {
public:
    explicit TfrStatusView(const TcFrameCreateArgs& aArgs);
    ~TfrStatusView() override;
    const char* ClassName() const override { return "TfrStatusView"; }

    TcStatusViewFrameHandler& StatusHandler() const;
    TcDBGrid& Grid() const noexcept { return *fGrid; }
    TmPanel& TitlePanel() const noexcept { return *fPanel; }
    QString CounterText() const;
    QAction& SelectionToggleAction() noexcept { return fAcSelectionToggle; }
    QAction& SearchAction() noexcept { return fAcSearch; }
    QPushButton* TasksButton() const noexcept { return fBtnTasks; }

    void InitControls(int& aLeft) override;
    void ActivateFrame() override;
    void Finalize() override;
    QWidget* GetFirstControl() override;
    void MetaDatasetRefresh() override;
    //! Refuses an action on a row that no longer exists in the database.
    void ExecuteAction(TcActionDef& aActionDef) override;
    // ISelectionFrame
    void UpdateInterface() override;
    // IStatusViewFrame
    void ClearSelected() override;

    void UpdateCounter();
    //! F5: the sorted column located to a typed value.
    void Search();
    void SelectionToggle();

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void SetGridColumns();

    TcDBGrid* fGrid = nullptr;
    TmPanel* fPanel = nullptr;
    QPushButton* fBtnTasks = nullptr;
    QPushButton* fBtnSelectionToggle = nullptr;
    QMenu fPmTasks;
    QAction fAcSelectionToggle;
    QAction fAcSearch;
    QAction fAcPrint;
    bool fUpdatingInterface = false;
    bool fDestroying = false;
    std::unique_ptr<TfStatusViewSearch> fSearchDialog;
};

} // namespace vor
