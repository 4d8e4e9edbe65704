// The bases of the visual frames inside a window. `TfrBase` is the frame a
// frame handler reaches through `IBaseFrame`; it belongs to the window it
// sits in (whose frame list it joins and leaves as it moves between
// windows) and is finalised by it. `TfrBaseDB` works on a transaction.
#pragma once

#include <QFrame>

#include "platform/handlers/window_interfaces.hpp"

namespace vor {

class TcBaseSession;
class TcBaseFrameHandler;
class TcVorTransaction;
class TfBase;

class TfrBase : public QFrame, public virtual IBaseFrame {
public:
    TfrBase(QWidget* aOwner, TcBaseSession* aSession, TcBaseFrameHandler* aHandler, int aLeftMargin,
            int aTopMargin);
    ~TfrBase() override;

    virtual const char* ClassName() const { return "TfrBase"; }
    TcBaseSession* Session() const noexcept { return fSession; }
    TcBaseFrameHandler* Handler() const noexcept { return fHandler; }
    //! The window whose frame list holds this frame; null outside one.
    TfBase* Window() const noexcept { return fWindow; }
    int RequestedWidth() const noexcept { return fRequestedWidth; }
    int RequestedHeight() const noexcept { return fRequestedHeight; }
    int MinimalWidth() const noexcept { return fMinimalWidth; }
    int MinimalHeight() const noexcept { return fMinimalHeight; }
    int LeftMargin() const noexcept { return fLeftMargin; }
    int TopMargin() const noexcept { return fTopMargin; }

    //! Run once by the window's finalisation, last frame first.
    virtual void Finalize();
    //! The control that takes the focus first; null here.
    virtual QWidget* GetFirstControl() { return nullptr; }

    // IBaseFrame
    //! The first control takes the focus when the window can take it;
    //! otherwise the frame is at least made visible.
    void FocusFirstControl() override;
    //! The nearest tab among the frame's parents becomes the current one.
    void MakeSureFrameIsVisible() override;
    void SetShowModalIndicator(bool) override {}
    void DescriptionUpdated() override {}
    void ActivateFrame() override {}
    void DeactivateFrame(TcBaseFrameHandler*) override {}
    void MetaDatasetRefresh() override {}
    void UpdateIndicatorImages() override {}

protected:
    bool event(QEvent* aEvent) override;
    int fRequestedWidth = 0;
    int fRequestedHeight = 0;
    int fMinimalWidth = 0;
    int fMinimalHeight = 0;

private:
    friend class TfBase;
    //! Joins the frame list of the window it now sits in.
    void FollowWindow();

    TcBaseSession* fSession;
    TcBaseFrameHandler* fHandler;
    int fLeftMargin;
    int fTopMargin;
    TfBase* fWindow = nullptr;
};

class TfrBaseDB : public TfrBase {
public:
    TfrBaseDB(QWidget* aOwner, TcBaseSession* aSession, TcBaseFrameHandler* aHandler, int aLeftMargin,
              int aTopMargin, TcVorTransaction& aCT);
    const char* ClassName() const override { return "TfrBaseDB"; }
    TcVorTransaction& CT() const noexcept { return fVorTransaction; }

private:
    TcVorTransaction& fVorTransaction;
};

} // namespace vor
