/*
 * Manages the life of a view's handler: its transaction, its frames, its rules and the way it
 * closes. TcBaseDBHandler works either in a transaction of its own or in one shared with a parent,
 * and the modification count noted at the start later tells whether the handler changed anything.
 * Closing has two stages: CloseForm asks, closes the view and calls the close events; Finalize
 * then commits or rolls back. TcBaseHandler adds view definition, variables, rules and frames,
 * where Open has to come before work with the frames.
 */
#include "platform/handlers/base_handler.hpp"

#include "platform/help/frame_page_help.hpp"

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "core/text_routines.hpp"
#include "db/transaction.hpp"
#include "platform/handlers/frame_handler.hpp"
#include "platform/help/frame_page_help.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/rules/rules.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/base_user.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/views/dataset_def.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/frame_defs.hpp"
#include "platform/views/statusview_defs.hpp"

namespace vor {

namespace {

// Dispatch events the close-time variables post.
constexpr int32_t kRefreshViewInstanceEvent = 9;
constexpr int32_t kOpenViewByIDEvent = 13;

} // namespace

// ------------------------------------------------------------------ text routines

std::string HTMLEscapeText(const std::string& aText) {
    std::string result;
    result.reserve(aText.size());
    // Goes character by character, so the "&" of an entity just added is not escaped again.
    for (char c : aText) {
        switch (c) {
        case '&':
            result += "&amp;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        case '"':
            result += "&quot;";
            break;
        default:
            result += c;
        }
    }
    return result;
}

std::string HTMLUnescapeText(const std::string& aText) {
    std::string result = StringReplace(aText, "&quot;", "\"", true, false);
    result = StringReplace(result, "&gt;", ">", true, false);
    result = StringReplace(result, "&lt;", "<", true, false);
    // The ampersand comes last: "&amp;lt;" becomes "&lt;" here and stays so. Replaced first, it
    // would go on to become "<".
    return StringReplace(result, "&amp;", "&", true, false);
}

std::string XMLEscapeText(const std::string& aText) {
    // Apostrophes are replaced after the HTML step, which would otherwise escape the "&" of
    // "&apos;". HTMLUnescapeText does not turn this entity back.
    return StringReplace(HTMLEscapeText(aText), "'", "&apos;", true, false);
}

void SplitAtSubString(const std::string& aText, const std::string& aSeparator, std::string& aBefore,
                      std::string& aAfter) {
    // Splits at the first occurrence; an empty or absent separator leaves the whole text in
    // aBefore. aBefore must not be the same string as aText, which is read again after aBefore is
    // set.
    const size_t at = aSeparator.empty() ? std::string::npos : aText.find(aSeparator);
    if (at == std::string::npos) {
        aBefore = aText;
        aAfter.clear();
        return;
    }
    aBefore = aText.substr(0, at);
    aAfter = aText.substr(at + aSeparator.size());
}

std::vector<std::string> SplitText(const std::string& aText, char aSeparator) {
    std::vector<std::string> parts;
    // An empty text has no parts, but empty parts between separators are kept: "a,,b" gives "a",
    // "" and "b", and "a," gives "a" and "".
    if (aText.empty()) return parts;
    size_t start = 0;
    for (;;) {
        const size_t end = aText.find(aSeparator, start);
        parts.push_back(aText.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// ------------------------------------------------------------------ TcBaseDBHandler

TcBaseDBHandler::TcBaseDBHandler(TcBaseSession& aSession, TcBaseDBHandler* aParentHandler,
                                 TcVorTransaction* aParentCT, IView* aView)
    : TcViewHandler(aSession), fParentHandler(aParentHandler), fView(aView) {
    // A parent handler's transaction takes precedence; a transaction passed along with it must be
    // the same one. With neither, the handler makes its own below.
    TcVorTransaction* shared = aParentCT;
    if (aParentHandler) {
        if (aParentCT && aParentCT != &aParentHandler->CT())
            RaiseDeveloperError("ParentHandler.CT is not the ParentCT.");
        shared = &aParentHandler->CT();
    }
    // The reference point for IsDirtyTransactionComparedToParent and Finalize: a different count
    // later means that something changed since this handler began.
    fParentTAModificationCount = shared && shared->HasTA() ? shared->TA().ModificationCount() : 0;
    if (aParentHandler) {
        const auto* parentBase = dynamic_cast<const TcBaseHandler*>(aParentHandler);
        const TcDBFormViewDef* parentDef = parentBase ? parentBase->DBFormViewDef() : nullptr;
        // The wizard is tested first, so a definition that is both wizard and form counts as a
        // wizard.
        if (dynamic_cast<const TcWizardDef*>(parentDef))
            fFormParent = TFormParent::fpWizard;
        else if (dynamic_cast<const TcFormDef*>(parentDef))
            fFormParent = TFormParent::fpForm;
        // Balanced once, by SubHandlerClosed from Finalize or else by the destructor.
        ++aParentHandler->fSubHandlerCount;
    }
    fExternalCT = shared != nullptr;
    if (shared) {
        fCT = shared;
    } else {
        // Without a shared transaction the handler works on a clone of the session's and starts it
        // if need be, so its commit or rollback is its own.
        fOwnedCT = aSession.CT().Clone(true);
        fCT = fOwnedCT.get();
        if (!fCT->TA().InTransaction()) fCT->TA().StartTransaction();
    }
    SetAutoCommit(!fExternalCT);
}

TcBaseDBHandler::~TcBaseDBHandler() {
    // Freeing the own transaction first does no harm to the dirty check below: that check looks at
    // fCT only when the transaction is external.
    fOwnedCT.reset();
    if (fParentHandler && !fFinalized) {
        // a handler freed without its finalisation still lets go of its parent
        if (fParentHandler->fSubHandlerCount > 0) --fParentHandler->fSubHandlerCount;
    }
    // A cancelled handler whose changes are mixed with the parent's earlier ones takes the parent
    // down with it. The parent sets the same flag, so the cancel can travel on to its own parent.
    if (fSilentCancel && fParentHandler && IsDirtyTransactionComparedToParent(true)) {
        // An exception must not leave a destructor, so it is handed to the session.
        try {
            fParentHandler->ForceSilentCancel();
        } catch (const std::exception& e) {
            Session().HandleException(e);
        }
    }
}

void TcBaseDBHandler::Commit() {
    fCT->Commit(true);
}

void TcBaseDBHandler::CommitRetaining() {
    fCT->CommitRetaining();
}

void TcBaseDBHandler::Rollback() {
    fCT->Rollback(true);
}

void TcBaseDBHandler::RollbackRetaining() {
    fCT->RollbackRetaining();
}

bool TcBaseDBHandler::IsDirtyTransaction() const {
    return fCT->HasTA() && fCT->TA().ModificationCount() > 0;
}

bool TcBaseDBHandler::IsDirtyTransactionComparedToParent(bool aAllowParentZeroModifications) const {
    const bool dirty =
        fExternalCT && fCT->HasTA() && fCT->TA().ModificationCount() != fParentTAModificationCount;
    // With the flag set, changes count only if the parent already had some at the start. From 3 to
    // 5 is true either way; from 0 to 2 is true without the flag and false with it, since Finalize
    // can roll that case back by itself.
    if (aAllowParentZeroModifications && dirty) return fParentTAModificationCount > 0;
    return dirty;
}

void TcBaseDBHandler::CloseForm(bool aFormCancelled, bool aCanAbort) {
    if (fClosed) return;
    // Set before the question is asked, so that code run by it can see how the form is closing.
    fFormCancelled = aFormCancelled;
    if (aCanAbort) {
        const bool mayClose = fView ? fView->CloseQuery() : CallCloseQueryEvents(aFormCancelled);
        // A refusal resets the flag and leaves by EAbort before anything has been closed, so the
        // form can go on.
        if (!mayClose) {
            fFormCancelled = false;
            throw EAbort();
        }
    }
    if (fView) fView->ForceSilentFormClose();
    CallCloseEvents();
}

void TcBaseDBHandler::ForceSilentCancel() {
    // Marked as done before CloseForm runs, so a call that comes back here during the closing
    // returns at once.
    if (fSilentCancelDone) return;
    fSilentCancelDone = true;
    fSilentCancel = true;
    CloseForm(true, false);
}

void TcBaseDBHandler::BringFormToFront() {
    if (fView) fView->BringToFront();
}

void TcBaseDBHandler::SetFormEnabled(bool aEnabled) {
    if (fView) fView->SetFormEnabled(aEnabled);
}

// Without a view the rectangle is an empty one.
TRect TcBaseDBHandler::GetFormRect() {
    return fView ? fView->GetFormRect() : TRect{};
}

void TcBaseDBHandler::SetFormRect(const TRect& aRect) {
    if (fView) fView->SetFormRect(aRect);
}

void TcBaseDBHandler::ForceClose() {
    if (fView) fView->ForceClose();
}

void TcBaseDBHandler::SubHandlerClosed(bool aCancelled) {
    if (fSubHandlerCount > 0) --fSubHandlerCount;
    // When the last sub handler closes uncancelled, an owner of its transaction saves the work and
    // keeps the transaction in use. If the last one was cancelled, nothing is committed here, and
    // what earlier ones changed waits for a later commit or rollback.
    if (fSubHandlerCount == 0 && !aCancelled && !fExternalCT && AutoCommit()) CommitRetaining();
}

std::string TcBaseDBHandler::GetHelpText() {
    Help().SetHandler(dynamic_cast<IcFrameHelpSource*>(this));
    return {};
}

// Created at first use and kept for the life of the handler.
TcHelp& TcBaseDBHandler::Help() {
    if (!fHelp) fHelp = std::make_unique<TcHelp>(Session());
    return *fHelp;
}

void TcBaseDBHandler::CancelEditting() {
    // A shared transaction also holds the parent's work, so it is left alone here; Finalize
    // decides about it.
    if (!fExternalCT) Rollback();
}

void TcBaseDBHandler::CallCloseEvents() {
    // Set first, so that a further CloseForm returns at once and no frame counts as active any
    // more.
    fClosed = true;
    if (InEditMode()) CancelEditting();
}

bool TcBaseDBHandler::CallCloseQueryEvents(bool aFormCancelled) {
    fFormCancelled = aFormCancelled;
    return true;
}

void TcBaseDBHandler::Finalize() {
    if (fFinalized) return;
    if (fExternalCT) {
        // Set before the parent is told, so the destructor does not lower the parent's count a
        // second time.
        fFinalized = true;
        if (fParentHandler) fParentHandler->SubHandlerClosed(fFormCancelled);
        const int count = fCT->HasTA() ? fCT->TA().ModificationCount() : 0;
        // Started at 0 and now at 3, all changes came after the start and are rolled back. Started
        // at 2 and now at 5, a rollback would take the parent's 2 as well, so the destructor
        // cancels the parent instead.
        if (fFormCancelled && count != fParentTAModificationCount) {
            // the parent's own changes are not this handler's to undo
            if (fParentTAModificationCount != 0)
                fSilentCancel = true;
            else
                fCT->RollbackRetaining();
        }
        return;
    }
    // An own transaction means that there is no parent handler, so nobody has to be told here.
    if (fFormCancelled)
        fCT->Rollback(false);
    else
        fCT->Commit(false); // a failed commit leaves the handler unfinalised, its changes kept
    fFinalized = true;
}

// ------------------------------------------------------------------ TcBaseHandler

TcBaseHandler::TcBaseHandler(TcBaseSession& aSession, TcBaseDBHandler* aParentHandler,
                             TcVorTransaction* aParentCT, IView* aView, std::unique_ptr<TcViewDef> aViewDef,
                             const TcVariables* aVariables, TResumeEvent aOnResume)
    : TcBaseDBHandler(aSession, aParentHandler, aParentCT, aView), fViewDefinition(std::move(aViewDef)),
      fOnResume(std::move(aOnResume)) {
    // The variables declared in the view definition go in first as defaults; the caller's follow
    // and replace those of the same name.
    if (auto* view = dynamic_cast<TcFormViewDef*>(fViewDefinition.get())) {
        const TcVariables& declared = view->GetVariablesAttribute(TcFormViewDef::idxVariable);
        for (int32_t i = 0; i < declared.Count(); ++i)
            fVariables.AddOrUpdate(declared.Variable(i).Name(), declared.Variable(i).AsString());
    }
    if (aVariables)
        for (int32_t i = 0; i < aVariables->Count(); ++i)
            fVariables.AddOrUpdate(aVariables->Variable(i).Name(), aVariables->Variable(i).AsString());
}

TcBaseHandler::~TcBaseHandler() {
    // The rules go before the frames their scripts can see, and both before the base destructor
    // frees an own transaction.
    ReleaseRules();
    fFrames.clear();
}

TcDBFormViewDef* TcBaseHandler::DBFormViewDef() const noexcept {
    return dynamic_cast<TcDBFormViewDef*>(fViewDefinition.get());
}

int TcBaseHandler::ViewInstanceID() const noexcept {
    return fViewDefinition ? fViewDefinition->InstanceID() : 0;
}

TcFormViewRules& TcBaseHandler::Rules() const {
    // A handler may well have no rules: code that can do without them tests fRules itself, as
    // FireEvent does.
    if (!fRules) RaiseInternalError("TcBaseHandler.Rules", "The handler has no rules yet.");
    return *fRules;
}

void TcBaseHandler::SetRules(std::unique_ptr<TcFormViewRules> aRules) {
    fRules = std::move(aRules);
}

void TcBaseHandler::ReleaseRules() noexcept {
    fRules.reset();
}

bool TcBaseHandler::IsReadOnly() const {
    auto* form = dynamic_cast<TcFormDef*>(fViewDefinition.get());
    // Views that are no forms, and status views, are not read-only by this test, whatever their
    // variables say.
    if (!form || dynamic_cast<TcStatusviewDef*>(form)) return false;
    // The variable can only add the restriction: a value other than "Y" does not lift the one in
    // the definition.
    if (const TcVariable* readOnly = fVariables.FindVariable("Readonly"))
        if (SameText(readOnly->AsString(), "Y")) return true;
    return form->GetYNAttribute(TcFormDef::idxReadOnly);
}

TcBaseFrameHandler* TcBaseHandler::FindFrame(std::string_view aIdentifier) const {
    for (const auto& frame : fFrames)
        if (SameText(frame->BaseFrameDef().Identifier(), aIdentifier)) return frame.get();
    return nullptr;
}

TcBaseFrameHandler& TcBaseHandler::FrameByIdentifier(std::string_view aIdentifier) const {
    TcBaseFrameHandler* frame = FindFrame(aIdentifier);
    if (!frame) RaiseDeveloperErrorFmt("Could not find frame %s", {std::string(aIdentifier)});
    return *frame;
}

bool TcBaseHandler::FrameIsActive(const TcBaseFrameHandler& aFrameHandler) const {
    // After closing, no frame is active, even though fActiveFrame may still point to one.
    return !Closed() && fActiveFrame == &aFrameHandler;
}

void TcBaseHandler::ReadAutoCommit() {
    // Read once, so a value set later is not overwritten by another Init. Without a database form
    // view the constructor's setting stays; a shared transaction switches automatic commit off.
    if (fAutoCommitRead) return;
    fAutoCommitRead = true;
    if (TcDBFormViewDef* view = DBFormViewDef())
        SetAutoCommit(view->GetYNAttribute(TcDBFormViewDef::idxAutoCommit) && !ExternalCT());
}

void TcBaseHandler::Init() {
    ReadAutoCommit();
}

void TcBaseHandler::CreateMetadatasets() {
    if (TcDBFormViewDef* view = DBFormViewDef()) TcViewHandler::Init(*view);
}

void TcBaseHandler::InitFilters() {
    // search definitions live in the cache database: a session running
    // without one (a developer's tool on the bare database) searches nothing
    if (!Session().CacheDB()) return;
    for (TcMetadataset* mds : Metadatasets())
        if (mds && !mds->MasterDataset()) mds->InitFilter(this);
}

// Gives one list per frame that shows the dataset, in frame order. Frames of other datasets are
// skipped, so a position in the result is not a frame index; a frame without columns gives an
// empty list.
std::vector<std::vector<TcColumnInfo*>> TcBaseHandler::FrameColumns(const TcMetadataset& aDataset) const {
    std::vector<std::vector<TcColumnInfo*>> frames;
    for (const auto& frame : fFrames) {
        if (frame->MDS() != &aDataset) continue;
        std::vector<TcColumnInfo*>& columns = frames.emplace_back();
        for (TcColumnInfo* column : frame->FieldList())
            if (column) columns.push_back(column);
    }
    return frames;
}

void TcBaseHandler::InitFrames() {
    for (const auto& frame : fFrames)
        frame->Init();
    // A second loop, so that all frames are initialised before one is activated. A frame "Lines"
    // looks for the variable "LINES_FOCUS", whose value may also name a permission to check.
    for (const auto& frame : fFrames) {
        const std::string name = UpperCase(frame->BaseFrameDef().Identifier() + "_focus");
        const TcVariable* focus = fVariables.FindVariable(name);
        if (!focus) continue;
        const std::string value = Session().User().YesNoValueOrCheckPermission(focus->AsString());
        if (value != "Y") continue;
        // Removed once used, so the focus is not set again from the same variable.
        fVariables.Delete(name);
        ActivateFrame(*frame);
    }
}

void TcBaseHandler::Open() {
    // The frames have to exist before the scripts are given their variables and before InitFrames
    // goes through them.
    CreateFrames();
    // the scripts see the frames that exist now
    if (fRules) fRules->ReinitializeScripterVariables();
    Init();
    InitFrames();
}

void TcBaseHandler::FireEvent(TRuleType aRuleType) {
    if (fRules) fRules->CallEventHandler(aRuleType);
}

void TcBaseHandler::AddToHistory() {
    TcDBFormViewDef* view = DBFormViewDef();
    if (!view) return;
    const std::string historyDataset = view->GetStringAttribute(TcDBFormViewDef::idxHistoryDataset);
    // Without a history dataset in the definition the master dataset supplies the key; without
    // either there is no entry.
    TcMetadataset* primary = historyDataset.empty() ? MasterDataset() : DatasetByIdentifier(historyDataset);
    if (!primary) return;
    const std::string historyCaption = view->GetStringAttribute(TcDBFormViewDef::idxHistoryCaption);
    const std::string caption = view->Caption();
    std::string text;
    // The first source that is set wins: the history caption, the history dataset's table name,
    // then the view's caption. A caption "Customer" without "%" and the key 1042 give "Customer -
    // 1042".
    if (!historyCaption.empty())
        text = ResolveStringWithFieldVariables(historyCaption, primary);
    else if (!historyDataset.empty())
        text =
            (primary->MainTable() ? primary->MainTable()->Name : std::string()) + " - " + primary->KeyValue();
    else if (caption.find('%') != std::string::npos)
        text = ResolveStringWithFieldVariables(caption);
    else
        text = caption + " - " + primary->KeyValue();
    std::string identifier = view->GetStringAttribute(TcDBFormViewDef::idxHistoryViewIdentifier);
    if (identifier.empty()) identifier = view->GetStringAttribute(TcDBFormViewDef::idxHistoryForm);
    if (identifier.empty()) identifier = view->Identifier();
    // A local set, so the parameters below override variables for the history entry without
    // changing the handler's own.
    TcVariables variables;
    variables.AddVariables(fVariables);
    const std::string parameters = view->GetStringAttribute(TcDBFormViewDef::idxHistoryParameters);
    // "Mode=edit, Tab=2" sets Mode to "edit" and Tab to "2". Names are trimmed, values are not; a
    // value may contain "=", as the split is at the first one, but no comma.
    for (const auto& pair : SplitText(parameters, ',')) {
        if (Trim(pair).empty()) continue;
        std::string name, value;
        SplitAtSubString(pair, "=", name, value);
        variables.AddOrUpdate(Trim(name), value);
    }
    Session().AddToHistory(primary->KeyValue(), identifier, text, &variables);
}

void TcBaseHandler::AutoPostDatasets() {
    TcDBFormViewDef* view = DBFormViewDef();
    if (!view) return;
    const auto& defs = view->DatasetDefs();
    // Goes from the last definition to the first, so a dataset defined after another is posted
    // before it.
    for (auto it = defs.rbegin(); it != defs.rend(); ++it) {
        TcMetadataset* mds = (*it)->Dataset();
        if (mds && mds->Active() && mds->InEditMode() && (*it)->GetYNAttribute(TcDatasetDef::idxAutoPost))
            mds->Post();
    }
}

bool TcBaseHandler::CallCloseQueryEvents(bool aFormCancelled) {
    bool result = TcBaseDBHandler::CallCloseQueryEvents(aFormCancelled);
    // Posting comes before the rule is asked, so the rule sees the posted data, and before the
    // dirty test below.
    AutoPostDatasets();
    if (auto* formRules = dynamic_cast<TcFormRules*>(fRules.get()))
        result = formRules->CloseQuery(FormCancelled());
    // Saves while the form is still open, and only for a handler that owns its transaction. A
    // shared one is left to its owner.
    if (result && !FormCancelled() && !ExternalCT() && IsDirtyTransaction()) CommitRetaining();
    return result;
}

void TcBaseHandler::CallCloseEvents() {
    // The base goes first, so the rule and the resume callback already find the handler closed and
    // its open edits cancelled.
    TcBaseDBHandler::CallCloseEvents();
    FireEvent(frOnClose);
    if (fOnResume) {
        // An error in the callback is reported to the session and does not stop the closing.
        try {
            fOnResume(FormCancelled(), fVariables);
        } catch (const std::exception& e) {
            Session().HandleException(e);
        }
    }
}

void TcBaseHandler::Finalize() {
    if (Finalized()) return;
    // Runs before the commit or rollback, so changes made by the rule share the transaction's
    // fate.
    FireEvent(frOnFinalize);
    TcBaseDBHandler::Finalize();
    // These follow-ups come after the base call: if its commit raises, no message is sent and the
    // lock is kept. They run for a cancelled form as well. A text that is no number counts as 0.
    if (const TcVariable* notify = fVariables.FindVariable("NotifyViewOnClose"))
        Session().BroadcastDelayedMessage(nullptr, kRefreshViewInstanceEvent,
                                          StrToIntDef(notify->AsString(), 0), {});
    if (const TcVariable* lock = fVariables.FindVariable("ReleaseLockOnClose"))
        Session().ReleaseLock(StrToInt64Def(lock->AsString(), 0));
    // a desktop front end skips the follow-up view while Ctrl is held
    if (const TcVariable* open = fVariables.FindVariable("OpenViewOnClose"))
        Session().BroadcastDelayedMessage(nullptr, kOpenViewByIDEvent, StrToIntDef(open->AsString(), 0), {});
}

std::string TcBaseHandler::GetHelpText() {
    return TcBaseDBHandler::GetHelpText();
}

std::string TcBaseHandler::GetPageHelpCaption(int aIndex) const {
    // The index is checked by at(): one out of range raises, and so does a negative one, which the
    // cast turns into a very large number.
    return PageHelpCaption(Frames().at(static_cast<size_t>(aIndex))->BaseFrameDef(), Session().Language());
}

std::string TcBaseHandler::GetPageHelp(int aIndex) const {
    const TcBaseFrameDef& def = Frames().at(static_cast<size_t>(aIndex))->BaseFrameDef();
    return PageHelp(def, PageHelpContextOf(def, Session()));
}

} // namespace vor
