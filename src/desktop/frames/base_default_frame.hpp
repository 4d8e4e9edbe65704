// `TfrBaseDefault`: the common frame of generated screens. From top to
// bottom: the title (the frame's caption, when it is shown), the main area a
// frame kind fills (`MainArea`), the HTML description of the handler, and
// the button row: the frame's actions and action-group menus from the left,
// the Close and Cancel buttons of the window on the right. The description is
// HTML of the frame's definition, with the record's values put in: it shows in
// the desktop's HTML view, where nothing of it runs, loads or navigates.
//
// The frame handler drives it through `IBaseFrame`.
#pragma once

#include <QPushButton>
#include <string>
#include <vector>

#include "desktop/base_frames.hpp"
#include "desktop/frames/frame_registry.hpp"

class QLabel;
class QMenu;
class QWidget;

namespace vor {

class TcActionDef;
class TcHTMLView;
class TfBaseDefault;

class TfrBaseDefault : public TfrBaseDB {
public:
    explicit TfrBaseDefault(const TcFrameCreateArgs& aArgs);
    ~TfrBaseDefault() override;
    const char* ClassName() const override { return "TfrBaseDefault"; }

    TfBaseDefault* Form() const noexcept { return fForm; }
    QWidget* MainArea() const noexcept { return fMain; }
    QWidget* ButtonRow() const noexcept { return fControlsPanel; }
    QPushButton* CloseButton() const noexcept { return fCloseButton; }
    QPushButton* CancelButton() const noexcept { return fCancelButton; }
    bool TitleShown() const;

    //! Runs the action through the handler; when the data must be read
    //! again, every window of this view instance refreshes (event 9).
    virtual void ExecuteAction(TcActionDef& aActionDef);
    //! Lays out the button row from aLeft; kinds add their controls first.
    virtual void InitControls(int& aLeft);

    // IBaseFrame
    QWidget* GetFirstControl() override;
    void SetShowModalIndicator(bool aValue) override;
    void DescriptionUpdated() override;
    void ActivateFrame() override;
    void DeactivateFrame(TcBaseFrameHandler* aNewFrameHandler) override;

    void CloseClick();
    void CancelClick();

protected:
    //! The sizes from the parts, after `InitControls`; kinds call it at the
    //! end of their construction.
    void FinishConstruction();
    bool OnTabSheet() const noexcept { return fOnTabSheet; }
    //! The description under the main area (kinds that show the
    //! description themselves hide it).
    TcHTMLView* DescriptionView() const noexcept { return fDescription; }
    void resizeEvent(QResizeEvent* aEvent) override;

private:
    //! A button of the row at aLeft (4 further once a button stands there).
    void PlaceButton(QPushButton& aButton, int& aLeft, int aStart);
    void SetTitleColour(bool aFocussed);
    //! The description's height follows its content at the frame's width.
    void FitDescription();

    TfBaseDefault* fForm;
    bool fCloseButtonRequired;
    bool fOnTabSheet;
    QLabel* fTitle = nullptr;
    QWidget* fMain = nullptr;
    TcHTMLView* fDescription = nullptr;
    QWidget* fControlsPanel = nullptr;
    QWidget* fBottomRight = nullptr;
    QPushButton* fCloseButton = nullptr;
    QPushButton* fCancelButton = nullptr;
    QWidget* fModalIndicatorClose = nullptr;
    QWidget* fModalIndicatorCancel = nullptr;
    std::vector<QPushButton*> fButtonControls;
};

} // namespace vor
