// The screen handlers: the run-time controllers of screens, independent of
// how a screen is drawn. `TcBaseDBHandler` owns or shares a database
// transaction, knows the handler that opened it and closes its window
// through `IView`; `TcBaseHandler` runs a generated view: its definition,
// variables, rules, frame handlers and metadatasets, and the generic life
// cycle (close query, close events, finalisation, the resume callback, the
// view history).
//
// Transactions: a handler opened without a parent and without a given
// transaction works on a clone of the session's wrapper on a new database
// transaction, started at once, committed when the screen closes normally
// and rolled back when it is cancelled. A handler on a shared transaction
// (its parent's or a given one) never commits or rolls back its parent's
// work: cancelled after its own changes it rolls back retaining only when
// the parent had none when it opened; otherwise it marks itself silently
// cancelled and, when it is destroyed, cancels the parent too.
//
// Closing runs close query, close events, finalisation, destruction, in
// that order; a commit that fails in the finalisation leaves the screen's
// transaction open with its changes and raises the database's error.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/variables.hpp"
#include "platform/handlers/window_interfaces.hpp"
#include "platform/help/help.hpp"
#include "platform/search/filter_definitions.hpp"
#include "platform/views/rule_types.hpp"
#include "platform/views/view_handler.hpp"

namespace vor {

class TcBaseFrameHandler;
class TcDBFormViewDef;
class TcFormViewRules;
class TcViewDef;

//! The root type of all view handlers (other subsystems take handlers as this).
class TcAbstractBaseHandler {
public:
    virtual ~TcAbstractBaseHandler() = default;
};

class TcBaseDBHandler : public TcAbstractBaseHandler, public TcViewHandler {
public:
    //! With a parent handler the parent's transaction is shared (aParentCT,
    //! when given, must be the same wrapper: "ParentHandler.CT is not the
    //! ParentCT."); without one aParentCT is shared; with neither the
    //! handler clones the session's transaction. aView is null without a window.
    TcBaseDBHandler(TcBaseSession& aSession, TcBaseDBHandler* aParentHandler, TcVorTransaction* aParentCT,
                    IView* aView);
    //! Frees an owned transaction (never a shared one); a silently
    //! cancelled child on a transaction its parent had changed cancels the
    //! parent silently as well.
    ~TcBaseDBHandler() override;
    TcBaseDBHandler(const TcBaseDBHandler&) = delete;
    TcBaseDBHandler& operator=(const TcBaseDBHandler&) = delete;

    TcVorTransaction& CT() const override { return *fCT; }
    bool ExternalCT() const noexcept { return fExternalCT; }
    TcBaseDBHandler* ParentHandler() const noexcept { return fParentHandler; }
    TFormParent FormParent() const noexcept { return fFormParent; }
    IView* View() const noexcept { return fView; }
    int SubHandlerCount() const noexcept { return fSubHandlerCount; }
    int ParentTAModificationCount() const noexcept { return fParentTAModificationCount; }
    bool FormCancelled() const noexcept { return fFormCancelled; }
    void CancelFormCancelled() noexcept { fFormCancelled = false; }
    bool SilentCancel() const noexcept { return fSilentCancel; }
    //! The close events ran.
    bool Closed() const noexcept { return fClosed; }
    bool Finalized() const noexcept { return fFinalized; }

    void Commit();
    void CommitRetaining();
    void Rollback();
    void RollbackRetaining();
    bool IsDirtyTransaction() const;
    bool IsDirtyTransactionComparedToParent(bool aAllowParentZeroModifications) const;

    //! With aCanAbort the window's close query is asked first (windowless:
    //! the handler's close-query events); a refusal clears `FormCancelled`
    //! and aborts silently. Then the window closes and the close events run.
    void CloseForm(bool aFormCancelled, bool aCanAbort);
    //! Once per handler: closes as cancelled, silently, without asking.
    void ForceSilentCancel();
    void BringFormToFront();
    void SetFormEnabled(bool aEnabled);
    TRect GetFormRect();
    void SetFormRect(const TRect& aRect);

    //! The window's `ForceClose`.
    virtual void ForceClose();
    //! A child handler on this one closed: the last child closed normally
    //! commits (retaining) an owned, auto-committing transaction.
    virtual void SubHandlerClosed(bool aCancelled);
    //! The base text (empty); binds the handler's `Help` to this handler so
    //! that its frames' help pages can be reached.
    virtual std::string GetHelpText();
    //! The help page builder, made on first use and freed with the handler.
    TcHelp& Help();
    //! An owned transaction is rolled back and a new one started.
    virtual void CancelEditting();
    //! Cancels a pending edit; the handler's own close events follow.
    virtual void CallCloseEvents();
    virtual bool InEditMode() const { return false; }
    //! Records the cancelled flag; true: the screen may close.
    virtual bool CallCloseQueryEvents(bool aFormCancelled);
    //! Ends the transaction (see the file comment); runs once.
    virtual void Finalize();

protected:
    bool fFormCancelled = false;
    bool fClosed = false;

private:
    TcBaseDBHandler* fParentHandler;
    IView* fView;
    std::unique_ptr<TcHelp> fHelp;
    std::unique_ptr<TcVorTransaction> fOwnedCT;
    TcVorTransaction* fCT = nullptr;
    TFormParent fFormParent = TFormParent::fpNone;
    int fParentTAModificationCount = 0;
    int fSubHandlerCount = 0;
    bool fExternalCT = false;
    bool fSilentCancel = false;
    bool fSilentCancelDone = false;
    bool fFinalized = false;
};

class TcBaseHandler : public TcBaseDBHandler, public IcSearchFieldSource, public IcFrameHelpSource {
public:
    //! Takes the definition (null for a plain view handler). The variables
    //! are the definition's declared ones, overridden and extended by
    //! aVariables (copied as text).
    TcBaseHandler(TcBaseSession& aSession, TcBaseDBHandler* aParentHandler, TcVorTransaction* aParentCT,
                  IView* aView, std::unique_ptr<TcViewDef> aViewDef, const TcVariables* aVariables,
                  TResumeEvent aOnResume);
    //! The rules go first: their scripts' DONE still sees the view.
    ~TcBaseHandler() override;

    TcBaseHandler* RuleSetHandler() noexcept override { return this; }
    TcViewDef& ViewDefinition() const noexcept { return *fViewDefinition; }
    bool HasViewDefinition() const noexcept { return fViewDefinition != nullptr; }
    //! The definition as a form, status view or wizard; null for other views.
    TcDBFormViewDef* DBFormViewDef() const noexcept;
    int ViewInstanceID() const noexcept;
    //! The view's rules container; internal error before the handler made it.
    TcFormViewRules& Rules() const;
    bool HasRules() const noexcept { return fRules != nullptr; }
    TcVariables& Variables() noexcept { return fVariables; }
    bool HasResumeEvent() const noexcept { return static_cast<bool>(fOnResume); }
    //! Variable Readonly is "Y" (any case) or the form says ReadOnly.
    bool IsReadOnly() const;

    //! The frame handlers (or wizard pages) in definition order.
    const std::vector<std::unique_ptr<TcBaseFrameHandler>>& Frames() const noexcept { return fFrames; }
    //! The frame whose identifier equals aIdentifier (any case); developer
    //! error "Could not find frame %s".
    TcBaseFrameHandler& FrameByIdentifier(std::string_view aIdentifier) const;
    TcBaseFrameHandler* FindFrame(std::string_view aIdentifier) const;
    virtual bool FrameIsActive(const TcBaseFrameHandler& aFrameHandler) const;
    //! A wizard's current page; null for other views.
    virtual TcBaseFrameHandler* CurrentFrameHandler() const noexcept { return nullptr; }
    //! A wizard whose Close failed offers Cancel only.
    virtual bool CloseSuppressed() const noexcept { return false; }
    virtual void ActivateFrame(TcBaseFrameHandler& aNewFrameHandler) = 0;
    //! The frame last activated by code (windowless: the focussed frame).
    TcBaseFrameHandler* ActiveFrame() const noexcept { return fActiveFrame; }

    //! `AutoCommit` from the definition (default "Y"), unless read already.
    virtual void Init();
    virtual void CreateFrames() = 0;
    //! Every frame's `Init`, then the frames named by "<frame>_focus"
    //! variables that say "Y" (or a permission the user has) are activated.
    void InitFrames();
    //! The windowless life up to an open screen: frames, `Init`, `InitFrames`.
    virtual void Open();

    void AddToHistory();
    //! Posts, last definition first, every editing dataset whose definition says AutoPost.
    void AutoPostDatasets();

    //! Runs the close-query rules after auto-posting; with an owned, dirty
    //! transaction and not cancelled it commits retaining.
    bool CallCloseQueryEvents(bool aFormCancelled) override;
    //! frOnClose, then the resume callback (its errors go to the session).
    void CallCloseEvents() override;
    //! frOnFinalize, the transaction's end, then the close-time variables
    //! NotifyViewOnClose, ReleaseLockOnClose and OpenViewOnClose.
    void Finalize() override;
    std::string GetHelpText() override;
    //! The frames' help pages, from their definitions.
    int FrameHelpCount() const override { return static_cast<int>(Frames().size()); }
    std::string GetPageHelpCaption(int aIndex) const override;
    std::string GetPageHelp(int aIndex) const override;

protected:
    //! `AutoCommit` := the definition's, off on a shared transaction; once,
    //! so that a rule set's Init may change it before the first show.
    void ReadAutoCommit();
    void SetRules(std::unique_ptr<TcFormViewRules> aRules);
    //! Frees the rules while the view they work on still exists.
    void ReleaseRules() noexcept;
    //! Each dataset definition's `Init` makes its metadataset, in order.
    void CreateMetadatasets();
    //! Gives every dataset without a master its search definition.
    void InitFilters();
    std::vector<std::vector<TcColumnInfo*>> FrameColumns(const TcMetadataset& aDataset) const override;
    void FireEvent(TRuleType aRuleType);

    TcVariables fVariables;
    std::vector<std::unique_ptr<TcBaseFrameHandler>> fFrames;
    TcBaseFrameHandler* fActiveFrame = nullptr;

private:
    std::unique_ptr<TcViewDef> fViewDefinition;
    std::unique_ptr<TcFormViewRules> fRules;
    TResumeEvent fOnResume;
    bool fAutoCommitRead = false;
};

//! The parts of aText between the separators, untrimmed; empty text: none.
std::vector<std::string> SplitText(const std::string& aText, char aSeparator);

} // namespace vor
