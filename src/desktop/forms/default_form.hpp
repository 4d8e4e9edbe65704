// `TfDefault`: the window of a generated form or status view. It creates the
// form handler, one visual frame per frame handler (the class by the frame's
// type word from the frame registry), lays the frames out in two locations
// split by a splitter (a location with more than one frame shows tabs),
// sizes itself from the frames' requested sizes and the definition's size
// attributes, and follows the focus from frame to frame so that only the
// active frame's navigator answers its keys.
#pragma once

#include <QSize>
#include <memory>
#include <vector>

#include "desktop/base_windows.hpp"

class QLabel;
class QSplitter;
class QTabWidget;

namespace vor {

class TcFormHandler;
class TcViewDef;
class TfrBase;

class TfDefault : public TfBaseDefault {
public:
    TfDefault(QWidget* aOwner, TcBaseSession& aSession, TcBaseDBHandler* aParentHandler,
              TcVorTransaction* aParentCT, std::unique_ptr<TcViewDef> aViewDef, const TcVariables* aVariables,
              TResumeEvent aOnResume);
    ~TfDefault() override;
    const char* ClassName() const override { return "TfDefault"; }

    TcFormHandler& FormHandler();
    //! The frames of location 1 and 2, in the handler's order.
    const std::vector<TfrBase*>& Location1Frames() const noexcept { return fLocation1; }
    const std::vector<TfrBase*>& Location2Frames() const noexcept { return fLocation2; }
    IBaseFrame* FocussedFrame() const noexcept { return fFocussedFrame; }
    //! The largest size the window may take (from the main window's area).
    int MaxWidth() const noexcept { return fMaxWidth; }
    int MaxHeight() const noexcept { return fMaxHeight; }
    //! The size the layout asked for (the window's outer size inside the main window).
    QSize DesiredSize() const noexcept { return fDesiredSize; }
    //! Ends the window as its Close button would (modal: OK; else closed).
    void CloseWith(int aResult) { done(aResult); }

    // IForm
    int GetActiveFrameIndex1() override;
    int GetActiveFrameIndex2() override;
    void SetFocussedFrame(IBaseFrame* aFrame, bool aFocusFirstControl) override;

    void HandleDispatchEvent(const void* aSender, int32_t aDispatchEvent, int32_t aMessage, bool& aHandled,
                             int32_t& aReply) override;
    void Finalize() override;

protected:
    void InitAfterShow() override;
    void FocusEditedFrame() override;
    void keyPressEvent(QKeyEvent* aEvent) override;

private:
    void CreateFrames();
    void LayOut(int aLocation1Width, int aLocation1Height, int aLocation2Width, int aLocation2Height);
    void UpdateCaption();
    //! The frame of the widget that has the focus, when it is in this window.
    void FollowFocus(QWidget* aNow);
    //! A tab was chosen: its frame takes the focus, and its handler opens
    //! the frame's dataset when that is still closed.
    void ShowLocationPage(const std::vector<TfrBase*>& aFrames, int aIndex);
    void FocusLocationPage(QTabWidget* aTabs, const std::vector<TfrBase*>& aFrames, int aIndex);

    QLabel* fDescription = nullptr;
    QSplitter* fSplitter = nullptr;
    QWidget* fPanel1 = nullptr;
    QWidget* fPanel2 = nullptr;
    QTabWidget* fPageControl1 = nullptr;
    QTabWidget* fPageControl2 = nullptr;
    std::vector<TfrBase*> fLocation1;
    std::vector<TfrBase*> fLocation2;
    QSize fDesiredSize;
    int fSplitTop = 0;
    int fMaxWidth = 0;
    int fMaxHeight = 0;
    int fMinimalLocation2Height = 0;
    IBaseFrame* fFocussedFrame = nullptr;
    QWidget* fFirstControl = nullptr;
    bool fFirstShowPending = true;
    QMetaObject::Connection fFocusConnection;
};

} // namespace vor
