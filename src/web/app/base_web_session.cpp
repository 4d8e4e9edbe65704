/*
 * Runs one browser user's session: it keeps the open screens and dialogs as a tree under a root
 * item, finds them by web identifier and lets the item a request names handle that request.
 * Dispatch takes the request's turn, then a lock that records the connection, the parent and the
 * requesting item. The presenter operations read those fields to build a new screen and leave it
 * as the lock's result, which becomes the next page. Dispatch frees closed screens after the
 * handler has returned. Initialize joins the board of cached queries and loads the menu; Finalize
 * leaves the board and closes the screens.
 */
#include "web/app/base_web_session.hpp"

#include "platform/rules/rules.hpp"

#include <algorithm>
#include <filesystem>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"
#include "platform/actions/default_actions.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/handlers/frame_handler.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/session/session_classes.hpp"
#include "platform/views/action_defs.hpp"
#include "platform/views/menu_defs.hpp"
#include "platform/views/view_loading.hpp"
#include "platform/workflow/workflow_engine.hpp"
#include "web/app/web_cache_refresh.hpp"
#include "web/app/web_dialogs.hpp"
#include "web/app/web_document_frames.hpp"
#include "web/app/web_frame_kinds.hpp"
#include "web/app/web_metadataset.hpp"
#include "web/app/web_screens.hpp"
#include "web/app/web_search.hpp"
#include "web/web_connection.hpp"
#include "web/web_session.hpp"

namespace vor {

namespace fs = std::filesystem;

namespace {

// Bound of fErrorLog: AddErrorLog drops the oldest line once this many are held, so the 1001st
// line pushes out the first.
constexpr size_t kMaxErrorLogLines = 1000;

} // namespace

// Both identifiers are drawn per session: Dispatch compares the form token with the one in a post,
// and the cache ID names the cache folder when the web session's own ID cannot. Without a
// connection fWebSession stays null. The settings are read last, when the root item and
// fWebSession are in place.
TcBaseWebSession::TcBaseWebSession(TcWebConnection* aConnection, const std::string& aConfigFileName)
    : fFormToken(NewRandomIdentifier()), fCacheID(NewRandomIdentifier()) {
    if (!aConfigFileName.empty()) SetIniFileName(aConfigFileName);
    fRootWebItem = std::make_unique<TcWebItem>(aConnection, nullptr, *this, &fRootSpaces);
    fWebSession = aConnection ? aConnection->Session() : nullptr;
    if (!aConfigFileName.empty()) LoadIniSettings();
}

// Nothing thrown by Finalize may leave a destructor, so it is only reported. The steps after it
// matter for a session that was never initialized or whose Finalize broke off. The root item and
// the actions are reset here, in this order, while the session's other members still exist.
TcBaseWebSession::~TcBaseWebSession() {
    if (Initialized()) {
        try {
            Finalize();
        } catch (const std::exception& e) {
            Debug("Finalizing the web session: " + std::string(e.what()), 1);
        }
    }
    TcCachedQueryBoard::Instance().Leave(*this);
    FreeItemsToDestroy();
    fRootWebItem.reset();
    fActions.reset();
}

// ---- the platform session's operations -----------------------------------------

void TcBaseWebSession::AfterInitializeConfig() {
    TcBaseSession::AfterInitializeConfig();
    Config().AllowUnregisteredDeviceLogin = true;
}

void TcBaseWebSession::AddCompilerDefines() {
    TcBaseSession::AddCompilerDefines();
    // The look-up first keeps the define in the list once, however often this runs.
    if (CompilerDefines.IndexOf("WEBVOR") < 0) CompilerDefines.Add("WEBVOR");
}

// The two cache settings come before the base Initialize so that they hold while it runs. The menu
// comes last because it is loaded through the session's actions.
void TcBaseWebSession::Initialize() {
    UseCacheDB = !SameText(Role(), "Development");
    SetLoadPrecompiledCodeScriptsFromCache(false);
    TcBaseSession::Initialize();
    // the cached lookups other sessions change are refreshed here too
    TcCachedQueryBoard::Instance().Join(*this);
    fLoggedIn = true;
    LoadMenu();
}

// Tries the menu named by the application identifier, then "Application", then a built-in one with
// only a logoff. A named menu that loads without items goes straight to the built-in one, since
// the second try is made only when the first gave null.
void TcBaseWebSession::LoadMenu() {
    fMenuDef.reset();
    auto load = [this](const std::string& aIdentifier) -> std::unique_ptr<TcMenuDef> {
        if (aIdentifier.empty()) return nullptr;
        std::unique_ptr<TcViewDef> def;
        try {
            // Only a user error counts as "no such menu" and lets the next try go on; any other
            // exception leaves LoadMenu.
            def = Actions().LoadView("MENU", aIdentifier, nullptr);
        } catch (const EUser&) {
            return nullptr;
        }
        // def gives up ownership only after the cast has succeeded, so a view of another type is
        // still freed by it.
        auto* menu = dynamic_cast<TcMenuDef*>(def.get());
        if (!menu) return nullptr;
        def.release();
        return std::unique_ptr<TcMenuDef>(menu);
    };
    std::unique_ptr<TcMenuDef> menu = load(ApplicationIdentifier());
    if (!menu) menu = load("Application");
    if (!menu || menu->Items().empty()) {
        // a browser user always has a way out
        const std::string script =
            Format("Version = %d\r\nMenu\r\nAction = Action, CloseApplication, Logoff\r\nEnd",
                   {GetViewScriptVersion(MetaVersion())});
        std::unique_ptr<TcViewDef> def = Actions().ParseView(script, "Application");
        // This also frees a loaded menu that had no items. When the cast gives null, def keeps the
        // parsed view and frees it.
        menu.reset(dynamic_cast<TcMenuDef*>(def.get()));
        if (menu) def.release();
    }
    if (!menu) RaiseDeveloperErrorFmt("Application menu %s not found.", {ApplicationIdentifier()});
    // Init runs before the menu is stored: if it raises, fMenuDef stays null instead of holding a
    // half-prepared menu.
    menu->Init();
    fMenuDef = std::move(menu);
}

// The session leaves the board first, frees its screens while the actions still exist, and only
// then drops those and finalizes the base session.
void TcBaseWebSession::Finalize() {
    TcCachedQueryBoard::Instance().Leave(*this);
    fLoggedIn = false;
    fWebVorRules.reset();
    fMenuDef.reset();
    // The screens opened last go first, whatever their kind: a later screen
    // works on an earlier one (a search screen on the datasets and the
    // transaction of the form it was opened from). A form or wizard is closed
    // as cancelled, which frees it with what it made; any other screen is freed.
    FreeItemsToDestroy();
    while (!fRootWebItem->Children().empty()) {
        TcWebItem* last = fRootWebItem->Children().back();
        // The identifier is copied now because closing a form may free it. Afterwards `last` may
        // be a dead pointer: it may be compared with the result of a look-up, but not followed.
        // Each pass has to remove a child, or this loop would not end.
        const std::string id = last->WebIdentifier();
        if (auto* form = dynamic_cast<TcwiBaseForm*>(last)) {
            try {
                form->Handler().CloseForm(true, false);
            } catch (const std::exception& e) {
                Debug("Closing a web form at logoff: " + std::string(e.what()), 1);
            }
            FreeItemsToDestroy();
        }
        // still there (not a form, or its closing left it): freed now
        if (GetWebItemByWebID(id) == last) delete last;
    }
    fMenuWebItem = nullptr;
    // GetCacheFolder creates the folder when it is not there, so this can make one just to remove
    // it. The removal reports file errors through `error`, which is ignored, so that a file still
    // in use does not stop the logoff.
    const std::string folder = GetCacheFolder();
    std::error_code error;
    if (!folder.empty()) fs::remove_all(folder, error);
    fActions.reset();
    TcBaseSession::Finalize();
}

// Messages add up, one below the other, instead of replacing each other.
void TcBaseWebSession::ShowMessage(const std::string& aMessage) {
    if (!fShowMessageText.empty()) fShowMessageText += "\r\n";
    fShowMessageText += aMessage;
    // bounded: a script that loops on messages cannot grow the page without end
    constexpr size_t kMaxMessageText = 64 * 1024;
    // Cuts the end, so the earliest messages survive. With 65,530 characters held, a line break
    // and a message of 10 make 65,542, and the last 6 characters of the new message are dropped.
    if (fShowMessageText.size() > kMaxMessageText) fShowMessageText.resize(kMaxMessageText);
}

// Does not wait for the user: the text joins the collected messages and the caller gets true at
// once.
bool TcBaseWebSession::MessageDialogWarning(const std::string& aMessage) {
    Debug(aMessage, 2);
    ShowMessage(aMessage);
    return true;
}

// Also answers true at once, so code that asks for a confirmation goes on as if the user had
// agreed.
bool TcBaseWebSession::MessageDialogConfirmation(const std::string& aMessage) {
    Debug(aMessage, 2);
    ShowMessage(aMessage);
    return true;
}

// Shows the question as a plain message and returns -1, as no button can be chosen.
// ShowDialogWithResume is the way to get an answer.
int TcBaseWebSession::ShowDialog(const std::string& aTitle, const std::string& aQuestion,
                                 const std::vector<std::string>& aButtons) {
    (void)aTitle;
    (void)aButtons;
    ShowMessage(aQuestion);
    return -1;
}

// Gives the folder of this session under the base folder and creates it when needed; without a
// base folder the result is empty. Callers must check for that before they use or remove the path.
std::string TcBaseWebSession::GetCacheFolder() {
    const std::string base = CacheFolderBase.empty() ? TcBaseSession::GetCacheFolder() : CacheFolderBase;
    if (base.empty()) return {};
    std::string id = fWebSession ? fWebSession->SessionID() : std::string();
    if (!IsWebIdentifier(id)) id = fCacheID; // never a name from outside as a folder
    const fs::path folder = fs::path(base) / id;
    std::error_code error;
    fs::create_directories(folder, error);
    return folder.string();
}

bool TcBaseWebSession::RequestLock(const std::string& aIdentifier, const std::string& aKeyValue,
                                   int64_t& aLockID, std::string& aLockedBy) {
    (void)aIdentifier;
    (void)aKeyValue;
    (void)aLockID;
    // No lock is requested here: the answer is false with an empty holder for any record, and
    // aLockID keeps the value the caller gave it.
    aLockedBy.clear();
    return false;
}

// ---- presenter operations -------------------------------------------------------

bool TcBaseWebSession::DoShowForm(std::unique_ptr<TcViewDef> aViewDef, TcBaseHandler* aParentHandler,
                                  const TResumeEvent& aResumeEvent, TcVariables& aVariables,
                                  TcVorTransaction* aParentCT) {
    TcWebItem* parent = fLockParentWebItem ? fLockParentWebItem : fRootWebItem.get();
    // Dispatch prefers fLockResultWebItem to the item its handler returns, so the new form becomes
    // the next page. Outside a lock the lock fields are null and the form hangs under the root
    // item.
    fLockResultWebItem =
        NewWebItem<TcwiForm>(fLockConnection, aResumeEvent, aVariables, aParentCT, aParentHandler,
                             std::move(aViewDef), fLockRequestingWebItem, parent, *this);
    return true;
}

bool TcBaseWebSession::DoShowWizard(std::unique_ptr<TcViewDef> aViewDef, TcBaseHandler* aParentHandler,
                                    const TResumeEvent& aResumeEvent, TcVariables& aVariables,
                                    TcVorTransaction* aParentCT) {
    TcWebItem* parent = fLockParentWebItem ? fLockParentWebItem : fRootWebItem.get();
    fLockResultWebItem =
        NewWebItem<TcwiWizard>(fLockConnection, aResumeEvent, aVariables, aParentCT, aParentHandler,
                               std::move(aViewDef), fLockRequestingWebItem, parent, *this);
    return true;
}

void TcBaseWebSession::DoShowStatusView(std::unique_ptr<TcViewDef> aViewDef, TcBaseHandler* aParentHandler,
                                        TcVariables& aVariables, TcVorTransaction* aParentCT) {
    TcWebItem* parent = fLockParentWebItem ? fLockParentWebItem : fRootWebItem.get();
    // A status view is an ordinary form with an empty resume event: no caller is resumed when it
    // closes.
    fLockResultWebItem =
        NewWebItem<TcwiForm>(fLockConnection, TResumeEvent{}, aVariables, aParentCT, aParentHandler,
                             std::move(aViewDef), fLockRequestingWebItem, parent, *this);
}

void TcBaseWebSession::DoEditMemo(TcActionDef& aActionDef, TcMetadataset& aMasterDataset,
                                  TcVorTransaction* aCT, TcBaseHandler* aHandler) {
    (void)aCT;
    (void)aHandler;
    // The action's identifier names the field to edit, and the form comes from the item that made
    // the request. The dialog needs both, as it works on that form's web dataset for
    // aMasterDataset.
    TcColumnInfo* column = aMasterDataset.FindColumnByFieldName(aActionDef.Identifier());
    TcwiBaseForm* form = fLockRequestingWebItem ? fLockRequestingWebItem->GetForm() : nullptr;
    if (!column || !form)
        RaiseUserErrorFmt(Language() == lNL ? "Veld %s niet gevonden." : "Field %s not found.",
                          {aActionDef.Identifier()});
    TcWebItem* parent = fLockParentWebItem ? fLockParentWebItem : fRootWebItem.get();
    fLockResultWebItem = NewWebItem<TcwiMemoDialog>(fLockConnection, fLockRequestingWebItem, parent,
                                                    form->WebMDS(aMasterDataset), *column, *this);
}

int TcBaseWebSession::ShowDialogWithResume(const std::string& aTitle, const std::string& aQuestion,
                                           const std::vector<std::string>& aButtons,
                                           const std::function<void(int aSelectedButton)>& aResume) {
    // Without a connection and a requesting item there is no page to put a dialog on. The question
    // then becomes a plain message and aResume is not called.
    if (!fLockConnection && !fLockRequestingWebItem) return ShowDialog(aTitle, aQuestion, aButtons);
    TcWebItem* parent = fLockParentWebItem ? fLockParentWebItem : fRootWebItem.get();
    fLockResultWebItem = NewWebItem<TcwiDialog>(fLockConnection, aResume, aButtons, aQuestion, aTitle,
                                                fLockRequestingWebItem, parent, *this);
    // Means "not answered yet": the dialog holds aResume, so a caller must put the work that
    // depends on the button in there and not after this call.
    return -1;
}

TcSessionActions& TcBaseWebSession::Actions() {
    // Made at first use. After Finalize has reset it, a further call would build a new one, so
    // references from before must not be kept.
    if (!fActions) fActions = std::make_unique<TcSessionActions>(*this, *this);
    return *fActions;
}

// ---- items -----------------------------------------------------------------------

void TcBaseWebSession::RegisterWebItem(TcWebItem& aWebItem) {
    if (fWebItemsByWebID.size() >= kMaxWebItems)
        RaiseUserError("Too many open screens in this session; close some of them first.");
    // emplace leaves an existing entry alone and reports false, so a duplicate identifier cannot
    // take over the entry of the item that has it.
    if (!fWebItemsByWebID.emplace(aWebItem.WebIdentifier(), &aWebItem).second)
        RaiseInternalError("TcBaseWebSession.RegisterWebItem", "Duplicate web identifier.");
    // (bounded: pages that make items without a request's lock cannot grow it)
    if (fMadeSinceLock.size() >= kMaxWebItems) fMadeSinceLock.clear();
    fMadeSinceLock.push_back(&aWebItem);
}

// Clears the places where Dispatch and FreeItemsToDestroy would otherwise find a freed item. The
// map entry goes only if it points to this very item, so that another item with the same
// identifier stays registered.
void TcBaseWebSession::UnregisterWebItem(const TcWebItem& aWebItem) noexcept {
    auto it = fWebItemsByWebID.find(aWebItem.WebIdentifier());
    if (it != fWebItemsByWebID.end() && it->second == &aWebItem) fWebItemsByWebID.erase(it);
    if (fLockResultWebItem == &aWebItem) fLockResultWebItem = nullptr;
    if (fMenuWebItem == &aWebItem) fMenuWebItem = nullptr;
    fItemsToDestroy.erase(std::remove(fItemsToDestroy.begin(), fItemsToDestroy.end(), &aWebItem),
                          fItemsToDestroy.end());
}

TcWebItem* TcBaseWebSession::GetWebItemByWebID(const std::string& aID) const {
    // An identifier of another length is refused without a look-up. The look-up uses lower case,
    // so registered identifiers must be lower case to be found.
    if (aID.size() != 32) return nullptr;
    auto it = fWebItemsByWebID.find(LowerCase(aID));
    return it == fWebItemsByWebID.end() ? nullptr : it->second;
}

namespace {

//! Whether aScreen was opened from aOpener, directly or through screens opened in between.
bool OpenedFrom(TcwiScreen& aScreen, const TcWebItem& aOpener) {
    // Climbs from opener to opener. If a search screen was opened from form B and B from form A,
    // asking for A meets B in the first step and A in the second, which gives true. The limit of
    // 50 steps ends the walk should the openers form a circle.
    TcwiScreen* screen = &aScreen;
    for (int steps = 0; screen && steps < 50; ++steps) {
        TcWebItem* from = screen->SpawnedFrom();
        TcwiScreen* opener = from ? from->GetScreen(false) : nullptr;
        if (!opener || opener == screen) return false;
        if (opener == &aOpener) return true;
        screen = opener;
    }
    return false;
}

} // namespace

void TcBaseWebSession::FreeScreensOpenedFrom(TcWebItem& aScreen) {
    // the top-level screens opened from it (a search screen works on the
    // datasets and the transaction of its form) go first, the last opened first
    for (bool again = true; again;) {
        again = false;
        // Works on a copy because deleting a screen changes the root's children. One deletion can
        // take several screens along, so the copy may then hold dead pointers; the loop therefore
        // stops and starts again with a fresh copy.
        const std::vector<TcWebItem*> children = fRootWebItem->Children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            auto* screen = dynamic_cast<TcwiScreen*>(*it);
            if (!screen || screen == &aScreen || !OpenedFrom(*screen, aScreen)) continue;
            // a screen this request made is its answer (a next page, a question)
            if (std::find(fMadeSinceLock.begin(), fMadeSinceLock.end(), screen) != fMadeSinceLock.end())
                continue;
            // Goes down first, so that whatever was opened from this screen is gone before the
            // screen it works on.
            FreeScreensOpenedFrom(*screen);
            delete screen;
            again = true;
            break;
        }
    }
}

void TcBaseWebSession::FreeItemsToDestroy() {
    while (!fItemsToDestroy.empty()) {
        TcWebItem* item = fItemsToDestroy.front();
        // Taken off the queue before it is freed: freeing may add or remove entries, and an item
        // whose freeing raises must not be tried again forever.
        fItemsToDestroy.erase(fItemsToDestroy.begin());
        try {
            FreeScreensOpenedFrom(*item);
            delete item;
        } catch (const std::exception& e) {
            Debug("Freeing a web screen: " + std::string(e.what()), 1);
        }
    }
}

// ---- lock and dispatch -----------------------------------------------------------

void TcBaseWebSession::Lock(TcWebConnection* aConnection, TcWebItem* aParentWebItem,
                            TcWebItem* aRequestingWebItem) {
    // The fields below belong to whoever holds fLock, so they are set after taking it, and UnLock
    // clears them before giving it back.
    fLock.lock();
    // Emptied here and not in UnLock: Dispatch frees closed screens after the lock has ended, and
    // FreeScreensOpenedFrom must still know then which screens this request made.
    fMadeSinceLock.clear();
    fLockConnection = aConnection;
    fLockParentWebItem = aParentWebItem;
    fLockRequestingWebItem = aRequestingWebItem;
    fLockResultWebItem = nullptr;
}

void TcBaseWebSession::UnLock() {
    fLockConnection = nullptr;
    fLockParentWebItem = nullptr;
    fLockRequestingWebItem = nullptr;
    fLockResultWebItem = nullptr;
    fLock.unlock();
}

// Answers 404 for an unknown identifier, 403 when the token or the right kind of request is
// missing, and otherwise 200 with the item to show. An exception that HandleException does not
// settle is thrown on to the caller.
TcWebDispatchResult TcBaseWebSession::Dispatch(TcWebConnection& aConnection, const std::string& aWebID) {
    // the whole request, the look-up and the freeing after it included, is one user's turn
    std::lock_guard<std::mutex> turn(fRequestLock);
    TcWebItem* item = GetWebItemByWebID(aWebID);
    // an identifier of another session, or of an item that is gone, names nothing here
    if (!item || item == fRootWebItem.get()) return {404, nullptr};
    if (aConnection.fFormSubmitted) {
        const TcVariable* token = aConnection.fParams.FindVariable(kFormTokenField);
        // The comparison takes the same time wherever the first difference is, so its duration
        // does not tell how much of a token was right.
        if (!token || !ConstantTimeEquals(token->AsString(), fFormToken)) return {403, nullptr};
    } else if (!item->AnswersLink()) {
        return {403, nullptr}; // acting on any other item takes a post with the token
    }
    // Kept as an identifier because the item may be freed before the answer is made. It starts as
    // the requested item, so after a settled exception that same screen is shown again.
    std::string nextID = item->WebIdentifier();
    // Holds the exception until the lock has ended and the closed screens are freed; throwing at
    // once would skip that freeing.
    std::exception_ptr failure;
    {
        // The root is passed as parent, so screens opened during the request become top-level
        // ones, where FreeScreensOpenedFrom and Finalize look for them.
        TcWebSessionLock lock(*this, &aConnection, fRootWebItem.get(), item);
        // Takes in what other sessions changed before the handler reads any cached lookup.
        ApplyCachedQueryChanges();
        try {
            TcWebItem* next = item->HandleRequest(&aConnection, item);
            // A screen opened by a presenter operation during the request goes before the item the
            // handler returned.
            if (fLockResultWebItem) next = fLockResultWebItem;
            nextID = next ? next->WebIdentifier() : std::string();
        } catch (const std::exception& e) {
            if (!HandleException(&aConnection, e, nullptr)) failure = std::current_exception();
        }
        // this request's own changes go out to the message server at once
        ApplyCachedQueryChanges();
    }
    FreeItemsToDestroy();
    if (failure) std::rethrow_exception(failure);
    // Looked up again, since the freeing above may have removed it; the menu item then takes its
    // place, and may itself be null.
    TcWebItem* next = GetWebItemByWebID(nextID);
    return {200, next ? next : fMenuWebItem};
}

// Returns true when the exception is settled. Aborts and user errors are not logged, others are. A
// reraiseable one is settled only if there is a frame handler to show it; of the rest, only an
// abort is. Dispatch passes no frame handler, so there a reraiseable exception is thrown on, even
// an abort.
bool TcBaseWebSession::HandleException(TcWebConnection* aConnection, const std::exception& aException,
                                       TcBaseFrameHandler* aFrameHandler) {
    const bool abort =
        dynamic_cast<const EAbort*>(&aException) || dynamic_cast<const EScriptAbort*>(&aException);
    const bool user = dynamic_cast<const EUser*>(&aException) != nullptr;
    if (!abort && !user) {
        AddErrorLog(Format("Exception: %s", {std::string(aException.what())}));
        if (aConnection && aConnection->HasWebManager())
            aConnection->AddErrorLog("Exception: %s", {std::string(aException.what())});
    }
    if (dynamic_cast<const EReraiseable*>(&aException)) {
        if (!aFrameHandler) return false;
        // An abort ends the action without a message on the frame.
        if (!abort) {
            if (user)
                aFrameHandler->AddError(aException);
            else if (InDevelopmentMode())
                aFrameHandler->AddError("Internal error: " + std::string(aException.what()));
            else
                aFrameHandler->AddError(
                    std::string("Internal error. The error message has been logged for the administrator."));
        }
        return true;
    }
    return abort;
}

void TcBaseWebSession::HandleLookupDefinitionChange(const std::string& aIdentifier) {
    TcBaseSession::HandleLookupDefinitionChange(aIdentifier);
    auto* cache = dynamic_cast<TcSessionCacheDB*>(CacheDB());
    // The board passes the change on to other sessions, which take it in through
    // ApplyCachedQueryChanges. The pointer is null when this session has no cache database of the
    // expected class.
    TcCachedQueryBoard::Instance().Announce(cache ? &cache->CacheDatabase() : nullptr, aIdentifier);
}

// A failed refresh is only reported, so it does not break the request around it. Being noexcept,
// it can also run after the handler without hiding the handler's own failure.
void TcBaseWebSession::ApplyCachedQueryChanges() noexcept {
    try {
        TcCachedQueryBoard::Instance().Apply(*this);
    } catch (const std::exception& e) {
        Debug("Refreshing the cached queries other sessions changed: " + std::string(e.what()), 1);
    }
}

void TcBaseWebSession::AddErrorLog(const std::string& aLine) {
    if (fErrorLog.size() >= kMaxErrorLogLines) fErrorLog.erase(fErrorLog.begin());
    fErrorLog.push_back(aLine);
}

// ---- the rest ---------------------------------------------------------------------

std::string TcBaseWebSession::FormTokenInput() const {
    // A form that posts to Dispatch must contain this field, or the post is answered with 403.
    return std::string("<input type=\"hidden\" name=\"") + kFormTokenField + "\" value=\"" + fFormToken +
           "\">";
}

// Joins the two parts and drops one slash if both bring one: "/" and "/images/a.png" give
// "/images/a.png". No slash is added: "/static" and "a.png" give "/statica.png", so one of them
// must bring it.
std::string TcBaseWebSession::StaticURL(const std::string& aURLFileName) const {
    // a root of "/" before "/images/..." would make "//images/...", a link to another host
    if (!StaticRoot.empty() && StaticRoot.back() == '/' && !aURLFileName.empty() &&
        aURLFileName.front() == '/')
        return StaticRoot.substr(0, StaticRoot.size() - 1) + aURLFileName;
    return StaticRoot + aURLFileName;
}

// Uses the session's style guide when it is a web one. Otherwise it makes a web style guide once
// and keeps it, so the reference stays valid for later calls.
TcStyleGuideWeb& TcBaseWebSession::WebSG() {
    if (auto* web = dynamic_cast<TcStyleGuideWeb*>(&SG())) return *web;
    if (!fOwnWebSG) {
        fOwnWebSG = std::make_unique<TcStyleGuideWeb>();
        fOwnWebSG->InitFonts();
    }
    return *fOwnWebSG;
}

// Returns the configured footer unchanged, even when it is empty. The default line is for a
// session that is not initialized, has no such entry or stream, or meets a user error while
// reading it.
std::string TcBaseWebSession::FooterHTML() {
    if (Initialized()) {
        try {
            if (HasConfigData("WEBVOR_FOOTER")) {
                std::string dataType;
                if (std::unique_ptr<TStream> stream = GetConfigData("WEBVOR_FOOTER", dataType)) {
                    std::string text(static_cast<size_t>(stream->Size()), '\0');
                    // The stream may not stand at its start, and the text was sized for the whole
                    // of it.
                    stream->SetPosition(0);
                    if (!text.empty()) stream->Read(text.data(), text.size());
                    return text;
                }
            }
        } catch (const EUser&) {
        }
    }
    return "Powered by " + HTMLEscape(ApplicationName);
}

void TcBaseWebUser::Initialize() {
    TcBaseUser::Initialize();
    // Added after the base class has set up the user, and only when missing, so the list does not
    // hold it twice.
    if (Permissions.IndexOf("WEBVOR") < 0) Permissions.Add("WEBVOR");
}

void RegisterWebApplicationClasses() {
    SessionClasses().RegisterUserClass<TcBaseWebUser>();
    // With this class as the session's style guide, WebSG finds it by its cast and needs no second
    // one.
    SessionClasses().RegisterStyleGuideClass<TcStyleGuideWeb>();
    RegisterWebSearchClasses();
    RegisterWebCacheDB();
    RegisterWebFrameKinds();
    RegisterDocumentWebFrameKinds();
    // each session's workflow engine: a wizard of a workflow action resumes its case
    RegisterWorkflowEngine();
}

} // namespace vor
