// `TfrDefault`: the frame of a DEFAULT frame definition: one dataset as a
// grid, as a record view (a labelled control per column) or both with a
// switch, below a navigator. `TcDBNavigator` is the button bar of up to ten
// buttons (search, grid/record view, edit, post, cancel, add, delete, prior,
// next) with their short-cut keys; its short-cuts answer only while its
// frame is the active one.
#pragma once

#include <QAction>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <array>
#include <functional>

#include "desktop/frames/base_default_frame.hpp"
#include "platform/handlers/default_frame_handlers.hpp"

namespace vor {

class TcDBGrid;
class TcMetadataset;

enum TcDBNavigatorButton : uint8_t {
    nbSearch,
    nbGrid,
    nbRecordView,
    nbEdit,
    nbPost,
    nbCancel,
    nbAdd,
    nbDelete,
    nbPrior,
    nbNext
};
constexpr int cNavigatorButtonCount = 10;
using TcDBNavigatorButtons = uint16_t;
enum class TcDBNavigatorView { nvRecordview, nvGrid };

class TcDBNavigator : public QWidget {
public:
    //! aButtons 0 means all ten; the short-cuts act in aShortCutScope.
    TcDBNavigator(QWidget* aParent, QWidget* aShortCutScope, int aLeft, int aTop,
                  TcDBNavigatorButtons aButtons, TcMetadataset* aDataset, bool aEnableShortCuts);

    TcDBNavigatorButtons Buttons() const noexcept { return fButtonOptions; }
    void SetButtons(TcDBNavigatorButtons aButtons);
    TcMetadataset* Dataset() const noexcept { return fDataset; }
    void SetDataset(TcMetadataset* aDataset) noexcept { fDataset = aDataset; }
    TcMetadataset* DatasetMaster() const noexcept { return fDatasetMaster; }
    void SetDatasetMaster(TcMetadataset* aMaster);
    bool EnableShortCuts() const noexcept { return fEnableShortCuts; }
    void SetEnableShortCuts(bool aValue);
    void SetUseMasterShortCutsForDetail(bool aValue);
    void SetUseDetailShortCuts(bool aValue);
    TcDBNavigatorView View() const noexcept { return fView; }
    void SetView(TcDBNavigatorView aValue);
    //! The button's action (null when the button is absent).
    QAction* Action(TcDBNavigatorButton aButton) const { return fActions[aButton]; }
    QToolButton* Button(TcDBNavigatorButton aButton) const { return fButtons[aButton]; }
    //! Replaces the action of a button (the navigator's own is dropped).
    void SetAction(TcDBNavigatorButton aButton, QAction* aAction);
    //! Enables every button (the enabling handler, else the default rule).
    void UpdateActions();
    //! The button's default work on the dataset.
    void DefaultActionExecute(TcDBNavigatorButton aButton);
    bool DefaultActionUpdate(TcDBNavigatorButton aButton) const;

    std::function<void()> OnViewChange;
    //! The search button (the frame runs its handler's search).
    std::function<void()> fOnSearch;
    std::function<bool(TcDBNavigatorButton aButton)> OnDefaultActionUpdate;

private:
    void Rebuild();
    void ApplyShortCuts();

    QWidget* fShortCutScope;
    TcDBNavigatorButtons fButtonOptions = 0;
    TcMetadataset* fDataset = nullptr;
    TcMetadataset* fDatasetMaster = nullptr;
    bool fEnableShortCuts = false;
    bool fUseMasterShortCutsForDetail = false;
    bool fUseDetailShortCuts = false;
    TcDBNavigatorView fView = TcDBNavigatorView::nvRecordview;
    std::array<QToolButton*, cNavigatorButtonCount> fButtons{};
    std::array<QAction*, cNavigatorButtonCount> fActions{};
    std::array<bool, cNavigatorButtonCount> fOwnAction{};
    QTimer fUpdateTimer;
};

class TfrDefault : public TfrBaseDefault, public virtual IDefaultFrame {
public:
    explicit TfrDefault(const TcFrameCreateArgs& aArgs);
    const char* ClassName() const override { return "TfrDefault"; }

    TcDefaultFrameHandler& DefaultHandler() const;
    TcDBNavigator* Nav() const noexcept { return fNav; }
    TcDBGrid* Grid() const noexcept { return fGrid; }
    QWidget* RecordView() const noexcept { return fRecordView; }

    void InitControls(int& aLeft) override;
    void Finalize() override;
    QWidget* GetFirstControl() override;
    void FocusFirstControl() override;
    void MetaDatasetRefresh() override;
    void ActivateFrame() override;
    void DeactivateFrame(TcBaseFrameHandler* aNewFrameHandler) override;
    // IDefaultFrame
    void EnableShortCuts(bool aEnable) override;
    void UpdateNavigatorViewType() override;

protected:
    //! aShowDataset false: the frame kind shows the dataset in a control of
    //! its own in `MainArea`; grid and record view stay empty and hidden.
    TfrDefault(const TcFrameCreateArgs& aArgs, bool aShowDataset);
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;
    //! The requested size of the content, before the base adds its parts.
    int fContentWidth = 0;
    int fContentHeight = 0;

private:
    void BuildLayout();
    void OnNavViewChange();
    void RunGridAction();

    bool fShowDataset = true;
    QWidget* fGridPanel = nullptr;
    QScrollArea* fScrollBox = nullptr;
    QWidget* fRecordView = nullptr;
    TcDBGrid* fGrid = nullptr;
    TcDBNavigator* fNav = nullptr;
};

} // namespace vor
