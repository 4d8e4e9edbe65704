// What the rule sets and scripts of a form, status view or wizard rely on in
// the handler that runs the view: its definition, variables and rules
// container, the handlers of its frames (or wizard pages), and closing the
// view, with the cancelled and silent-cancel flags. A window-less handler
// (`TcFormHandler`, `TcWizardHandler`) implements it; so would a window's.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/variables.hpp"
#include "platform/search/filter_definitions.hpp"
#include "platform/views/view_handler.hpp"

namespace vor {

class TcBaseFrameDef;
class TcBaseHandler;
class TcFormViewRules;

//! The run-time side of one frame (or wizard page) of a view.
class TcFrameHandler {
public:
    TcFrameHandler(TcBaseHandler& aOwner, TcBaseFrameDef& aBaseFrameDef)
        : fOwner(&aOwner), fBaseFrameDef(&aBaseFrameDef) {}
    virtual ~TcFrameHandler() = default;

    TcBaseHandler& Owner() const noexcept { return *fOwner; }
    //! The frame or page definition the handler was made for.
    TcBaseFrameDef& BaseFrameDef() const noexcept { return *fBaseFrameDef; }
    std::string Identifier() const;
    //! Stores the description and marks it changed, so a window shows it again.
    void SetDescription(const std::string& aText);
    const std::string& GetDescription() const noexcept { return fDescription; }
    bool DescriptionChanged() const noexcept { return fDescriptionChanged; }
    //! Asks the owning handler.
    bool IsVisible() const;
    //! Runs once the view is open (a window: when it is first shown).
    virtual void Init() {}

private:
    TcBaseHandler* fOwner;
    TcBaseFrameDef* fBaseFrameDef;
    std::string fDescription;
    bool fDescriptionChanged = false;
};

class TcBaseHandler : public TcViewHandler, public IcSearchFieldSource {
public:
    TcBaseHandler(TcBaseSession& aSession, const TcVariables* aVariables);

    //! The view definition (a form, status view or wizard); null for other views.
    virtual TcDBFormViewDef* DBFormViewDef() const noexcept = 0;
    //! The view's rules container; internal error before the handler made it.
    TcFormViewRules& Rules() const;
    bool HasRules() const noexcept { return fRules != nullptr; }
    TcVariables& Variables() noexcept { return fVariables; }

    //! The frame handlers in frame-definition (or page) order.
    const std::vector<std::unique_ptr<TcFrameHandler>>& Frames() const noexcept { return fFrames; }
    //! The frame handler whose frame identifier equals aIdentifier without
    //! regard to case; developer error "Could not find frame %s".
    TcFrameHandler& FrameByIdentifier(std::string_view aIdentifier) const;
    //! Null when there is none.
    TcFrameHandler* FindFrame(std::string_view aIdentifier) const;
    virtual bool FrameIsVisible(const TcFrameHandler& aFrame) const;
    //! A wizard's current page; null for other views.
    virtual TcFrameHandler* CurrentFrameHandler() const noexcept { return nullptr; }
    //! Makes aFrame the active frame (a wizard: its current page).
    virtual void ActivateFrame(TcFrameHandler& aFrame);
    TcFrameHandler* ActiveFrame() const noexcept { return fActiveFrame; }

    //! Records whether the form was cancelled; with aCanAbort the close
    //! query is asked first and a refusal clears the cancelled flag and
    //! aborts silently. Then the view closes and its close events run.
    void CloseForm(bool aFormCancelled, bool aCanAbort);
    //! Once per handler: closes the view as cancelled, silently and without
    //! close query; later calls do nothing.
    void ForceSilentCancel();
    bool FormCancelled() const noexcept { return fFormCancelled; }
    bool SilentCancel() const noexcept { return fSilentCancel; }
    bool Closed() const noexcept { return fClosed; }

protected:
    //! One handler per frame of a form, or per page of a wizard.
    //! Makes the frame handlers, then gives every dataset without a master
    //! its search definition (`InitFilter`) from the frames showing it.
    void CreateFrameHandlers();
    //! The columns of the field list of every frame showing aDataset.
    std::vector<std::vector<TcColumnInfo*>> FrameColumns(const TcMetadataset& aDataset) const override;
    //! Every frame handler's `Init`, in order.
    void InitFrameHandlers();
    void SetRules(std::unique_ptr<TcFormViewRules> aRules);
    //! Frees the rules (their script rule sets run DONE) while the view
    //! they work on still exists; an owner of the view calls it first.
    void ReleaseRules() noexcept;
    //! Asks the view's close query; true when closing may go on.
    virtual bool CloseQuery(bool aFormCancelled);

    TcVariables fVariables;
    std::vector<std::unique_ptr<TcFrameHandler>> fFrames;
    TcFrameHandler* fActiveFrame = nullptr;

private:
    void Close();

    std::unique_ptr<TcFormViewRules> fRules;
    bool fFormCancelled = false;
    bool fSilentCancel = false;
    bool fSilentCancelForced = false;
    bool fClosed = false;
};

} // namespace vor
