// Web frames: the web item that shows one frame of a form or one page of a
// wizard. It stands between the platform's frame handler, which owns the
// frame's dataset, rules and state, and the HTML: it is the frame the
// handler calls on, and it keeps two table generators, one for the main
// content (frame bar, grid or record view) and one for the buttons
// (navigator, action buttons, action groups). A form's frame container
// writes both; a wizard writes the main content and the page's buttons
// apart, beside its own navigation.
//
// A rebuild clears both generators and makes new items for the controls;
// items of earlier builds stay children of the frame (a stale page still
// addresses them) until the frame goes with its form.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/handlers/window_interfaces.hpp"
#include "platform/views/frame_defs.hpp"
#include "web/app/web_item.hpp"

namespace vor {

class TcColumnInfo;
class TcBaseFrameHandler;
class TcDefaultFrameHandler;
class TcBaseFrameDef;
class TcVorTransaction;
class TcwiBaseForm;
class TcwiAction;
class TcWebGridDataLink;
class TcWebMetaDataset;

class TcwiBaseFrame : private TcOwnSpaces, public TcWebItemTableObject, public virtual IBaseFrame {
public:
    //! Frame kinds build themselves (`RebuildFrame`) once they are made.
    TcwiBaseFrame(TcWebConnection* aConnection, TcBaseFrameHandler& aHandler, TcVorTransaction* aCT,
                  TcwiBaseForm& aForm, TcBaseWebSession& aSession);
    ~TcwiBaseFrame() override;

    TcBaseFrameHandler& Handler() const noexcept { return *fHandler; }
    TcBaseFrameDef& FrameDef() const;
    TcwiBaseForm& Form() const noexcept { return *fForm; }
    TcTableGenerator& TGMain() noexcept { return *fTGMain; }
    TcTableGenerator& TGButtons() noexcept { return *fTGButtons; }
    TcwiAction* GridAction() const noexcept { return fGridAction; }
    //! The frame as its handler knows it.
    IBaseFrame* AsFrame() noexcept { return this; }
    //! The handler's dataset is being edited.
    bool IsEditable() const;
    //! The web side of the handler's dataset; null without dataset.
    TcWebMetaDataset* WebMDS() const;
    //! The style attribute a form's container gives the frame ("" for none).
    std::string FrameStyleAttribute();

    virtual void InitControls(TcWebConnection* aConnection);
    virtual void RebuildFrame(TcWebConnection* aConnection);
    //! The posted values into the dataset while it is being edited.
    virtual void StoreData(TcWebConnection* aConnection);
    virtual void GetHeaderHTML(std::string& aResult) { (void)aResult; }
    virtual void GetFrameStyle(std::string& aResult) { (void)aResult; }
    virtual void TGMainHTML(std::string& aHTML);
    virtual void CreateFrame() {}

    // IBaseFrame
    void FocusFirstControl() override {}
    void MakeSureFrameIsVisible() override {}
    void SetShowModalIndicator(bool) override {}
    void DescriptionUpdated() override {}
    void ActivateFrame() override {}
    //! Refused (silently) while the handler lists errors: they are shown first.
    void DeactivateFrame(TcBaseFrameHandler* aNewFrameHandler) override;
    void MetaDatasetRefresh() override {}
    void UpdateIndicatorImages() override {}

private:
    TcVorTransaction* fCT;
    TcBaseFrameHandler* fHandler;
    TcwiBaseForm* fForm;
    std::unique_ptr<TcTableGenerator> fTGMain;
    std::unique_ptr<TcTableGenerator> fTGButtons;
    TcwiAction* fGridAction = nullptr;
};

class TcwiDefaultFrame : public TcwiBaseFrame, public IDefaultFrame {
public:
    TcwiDefaultFrame(TcWebConnection* aConnection, TcBaseFrameHandler& aHandler, TcVorTransaction* aCT,
                     TcwiBaseForm& aForm, TcBaseWebSession& aSession);
    ~TcwiDefaultFrame() override;

    TcDefaultFrameHandler& GetHandler() const;
    TcWebGridDataLink* Grid() const noexcept { return fGrid.get(); }
    bool IsGrid() const;
    void CreateFrame() override;
    void InitControls(TcWebConnection* aConnection) override;
    void RebuildFrame(TcWebConnection* aConnection) override;

    // IDefaultFrame
    void EnableShortCuts(bool aEnable) override { fShortCutsEnabled = aEnable; }
    void UpdateNavigatorViewType() override;
    void MetaDatasetRefresh() override;

private:
    std::unique_ptr<TcWebGridDataLink> fGrid;
    //! The columns this frame made controls for when it was built last.
    std::vector<TcColumnInfo*> fBuiltColumns;
    bool fShortCutsEnabled = false;
};

//! Makes the web frame of one frame kind for its handler (it builds itself).
using TcWebFrameFactory = std::function<TcwiBaseFrame*(TcBaseFrameHandler& aHandler, TcVorTransaction* aCT,
                                                       TcwiBaseForm& aForm, TcBaseWebSession& aSession)>;
//! The web frame of a frame type; DEFAULT is there from the start, the
//! other kinds register at program start.
void RegisterWebFrameKind(TFrameType aType, TcWebFrameFactory aFactory);
//! Null for a frame type without a web frame.
const TcWebFrameFactory* WebFrameKind(TFrameType aType);

} // namespace vor
