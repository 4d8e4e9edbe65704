// `TcBaseWebSession`: the application session of one browser user logged in
// to the web server. It is the platform session with what a browser front
// end adds: the tree of web items with the table from web identifier to
// item, the application menu, a lock that serialises all work on the items,
// and the presenter operations, which make web screens instead of windows.
// Messages and questions are never shown at once: they become the alert of
// the next page written.
//
// A request to an item goes through `Dispatch`, which refuses (and changes
// nothing for) an identifier the session does not know (an item of another
// session or one that is gone) and a data-changing post without the
// session's form token.
//
// Lock order, outermost first: the page engine's web session admission and
// lock, the session's request lock (`Dispatch`), then its `Lock`. Nothing
// under them takes a lock of the page engine.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/variables.hpp"
#include "platform/actions/view_presenter.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/base_user.hpp"
#include "web/app/web_item.hpp"

namespace vor {

class TcWebConnection;
class TcWebSession;
class TcMenuDef;
class TcSessionActions;
class TcBaseFrameHandler;
class TcStyleGuideWeb;
class TcRules;

//! The outcome of one dispatch: the HTTP status (200, 403 without the form
//! token, 404 for an unknown item) and the item whose screen comes next.
struct TcWebDispatchResult {
    int Status = 200;
    TcWebItem* Next = nullptr;
};

class TcBaseWebSession : public TcBaseSession, public IViewPresenter {
public:
    //! The name of the posted field that carries the form token.
    static constexpr const char* kFormTokenField = "FT";
    //! The most web items one session keeps; a presenter operation beyond it fails.
    static constexpr size_t kMaxWebItems = 20000;

    //! aConfigFileName (when given) is the project ini.
    explicit TcBaseWebSession(TcWebConnection* aConnection, const std::string& aConfigFileName = {});
    ~TcBaseWebSession() override;

    // ---- the platform session's operations ------------------------------------
    void AfterInitializeConfig() override;
    void AddCompilerDefines() override;
    //! Without the cache database for the role Development; then the base;
    //! then logged in and the menu loaded.
    void Initialize() override;
    void Finalize() override;
    //! Joined to the text the next page shows, by CR LF.
    void ShowMessage(const std::string& aMessage) override;
    //! Never asks: the text goes to the log and the next page; the answer is yes.
    bool MessageDialogWarning(const std::string& aMessage) override;
    bool MessageDialogConfirmation(const std::string& aMessage) override;
    //! No answer yet (-1): the question is shown as a message.
    int ShowDialog(const std::string& aTitle, const std::string& aQuestion,
                   const std::vector<std::string>& aButtons) override;
    //! A question screen whose buttons call aResume with their index, in the
    //! request of the press; -1 now.
    int ShowDialogWithResume(const std::string& aTitle, const std::string& aQuestion,
                             const std::vector<std::string>& aButtons,
                             const std::function<void(int aSelectedButton)>& aResume) override;
    bool DialogsAnswerLater() const override { return true; }
    //! The base folder with the web session's identifier below it.
    std::string GetCacheFolder() override;
    //! A lookup's content changed in this session: the other sessions refresh it too.
    void HandleLookupDefinitionChange(const std::string& aIdentifier) override;
    //! Key locks are refused in the web server.
    bool RequestLock(const std::string& aIdentifier, const std::string& aKeyValue, int64_t& aLockID,
                     std::string& aLockedBy) override;
    void ReleaseLock(int64_t aLockID) override { (void)aLockID; }

    // ---- presenter operations (under `Lock`) ----------------------------------
    bool DoShowForm(std::unique_ptr<TcViewDef> aViewDef, TcBaseHandler* aParentHandler,
                    const TResumeEvent& aResumeEvent, TcVariables& aVariables,
                    TcVorTransaction* aParentCT) override;
    bool DoShowWizard(std::unique_ptr<TcViewDef> aViewDef, TcBaseHandler* aParentHandler,
                      const TResumeEvent& aResumeEvent, TcVariables& aVariables,
                      TcVorTransaction* aParentCT) override;
    void DoShowStatusView(std::unique_ptr<TcViewDef> aViewDef, TcBaseHandler* aParentHandler,
                          TcVariables& aVariables, TcVorTransaction* aParentCT) override;
    //! A memo screen for the column named by the action's identifier.
    void DoEditMemo(TcActionDef& aActionDef, TcMetadataset& aMasterDataset, TcVorTransaction* aCT,
                    TcBaseHandler* aHandler) override;
    void DoExecuteReport(TcActionDef&, TcVorTransaction*) override {}
    void DoExecuteLinkedReport(TcActionDef&, TcVorTransaction*) override {}

    //! The session's actions (opening views by identifier), made on first use.
    TcSessionActions& Actions();

    // ---- items -------------------------------------------------------------
    //! Raises when the identifier is taken or the table is full.
    void RegisterWebItem(TcWebItem& aWebItem);
    void UnregisterWebItem(const TcWebItem& aWebItem) noexcept;
    //! Null for an unknown identifier (any letter case).
    TcWebItem* GetWebItemByWebID(const std::string& aID) const;
    size_t WebItemCount() const noexcept { return fWebItemsByWebID.size(); }
    TcWebItem& RootWebItem() const noexcept { return *fRootWebItem; }
    TcWebItem* MenuWebItem() const noexcept { return fMenuWebItem; }
    void SetMenuWebItem(TcWebItem* aItem) noexcept { fMenuWebItem = aItem; }
    TcMenuDef* MenuDef() const noexcept { return fMenuDef.get(); }
    std::vector<TcWebItem*>& ItemsToDestroy() noexcept { return fItemsToDestroy; }
    //! Frees the deferred screens, each taken off the list even when freeing it raises;
    //! the screens opened from one go before it.
    void FreeItemsToDestroy();
    //! Frees the top-level screens opened from aScreen (directly or through
    //! others) in earlier requests, the last opened first: they work on its
    //! datasets and transaction.
    void FreeScreensOpenedFrom(TcWebItem& aScreen);

    // ---- lock -------------------------------------------------------------
    void Lock(TcWebConnection* aConnection, TcWebItem* aParentWebItem, TcWebItem* aRequestingWebItem);
    void UnLock();
    TcWebConnection* LockConnection() const noexcept { return fLockConnection; }
    TcWebItem* LockResultWebItem() const noexcept { return fLockResultWebItem; }
    //! The item the request addressed (a new screen is spawned from it).
    TcWebItem* LockRequestingWebItem() const noexcept { return fLockRequestingWebItem; }
    void SetLockResultWebItem(TcWebItem* aItem) noexcept { fLockResultWebItem = aItem; }

    //! Hands the request of the connection (its `fParams`; a post when
    //! `fFormSubmitted`) to the item of that identifier under `Lock`. A post
    //! to an item that changes data must carry the form token. The deferred
    //! screens are freed afterwards.
    TcWebDispatchResult Dispatch(TcWebConnection& aConnection, const std::string& aWebID);

    //! True when the exception must not travel further; adds it to the
    //! frame's errors (see the source).
    bool HandleException(TcWebConnection* aConnection, const std::exception& aException,
                         TcBaseFrameHandler* aFrameHandler);

    // ---- the rest ---------------------------------------------------------
    bool LoggedIn() const noexcept { return fLoggedIn; }
    void SetLoggedIn(bool aValue) noexcept { fLoggedIn = aValue; }
    const std::string& RootURL() const noexcept { return fRootURL; }
    void SetRootURL(const std::string& aValue) { fRootURL = aValue; }
    std::string& ShowMessageText() noexcept { return fShowMessageText; }
    //! The token every data-changing post carries (32 hexadecimal digits).
    const std::string& FormToken() const noexcept { return fFormToken; }
    //! The hidden input of the form token, for the forms of the pages.
    std::string FormTokenInput() const;
    TcWebSession* WebSession() const noexcept { return fWebSession; }
    //! The static root of the user's web session followed by aURLFileName.
    std::string StaticURL(const std::string& aURLFileName) const;
    std::string StaticRoot = "/";
    //! Set by an item when the request must end with a redirect to the active
    //! screen (a changed view); the binding clears it before each request.
    bool ForceRedirect = false;
    //! The web server's own library rules (`WebVorRules`); freed before the session ends.
    std::unique_ptr<TcRules> fWebVorRules;
    //! The folder below which the per-user cache folders lie; empty: the platform's.
    std::string CacheFolderBase;
    //! The web style guide (the session's own when it is one).
    TcStyleGuideWeb& WebSG();
    //! The configuration item "WEBVOR_FOOTER" (the application's own HTML), else the default line.
    std::string FooterHTML();
    //! Lines of the error log ("Exception: %s"), newest last, bounded.
    const std::vector<std::string>& ErrorLog() const noexcept { return fErrorLog; }

private:
    void LoadMenu();
    void AddErrorLog(const std::string& aLine);

    bool fLoggedIn = false;
    std::string fRootURL;
    std::map<std::string, TcWebItem*> fWebItemsByWebID;
    //! The cached queries other sessions changed are invalidated here.
    void ApplyCachedQueryChanges() noexcept;

    TcSpaces fRootSpaces;
    std::unique_ptr<TcWebItem> fRootWebItem;
    TcWebItem* fMenuWebItem = nullptr;
    std::unique_ptr<TcMenuDef> fMenuDef;
    std::vector<TcWebItem*> fItemsToDestroy;
    //! The items made since the last `Lock` (the answer of the request being
    //! handled): a screen freed now does not take them along.
    std::vector<const TcWebItem*> fMadeSinceLock;
    //! Held by `Dispatch` around all of a request; taken before `fLock`.
    std::mutex fRequestLock;
    std::mutex fLock;
    TcWebConnection* fLockConnection = nullptr;
    TcWebItem* fLockParentWebItem = nullptr;
    TcWebItem* fLockRequestingWebItem = nullptr;
    TcWebItem* fLockResultWebItem = nullptr;
    TcWebSession* fWebSession = nullptr;
    std::string fShowMessageText;
    std::string fFormToken;
    std::string fCacheID;
    std::unique_ptr<TcSessionActions> fActions;
    std::unique_ptr<TcStyleGuideWeb> fOwnWebSG;
    std::vector<std::string> fErrorLog;
};

//! Holds a session's `Lock` for a scope.
class TcWebSessionLock {
public:
    TcWebSessionLock(TcBaseWebSession& aSession, TcWebConnection* aConnection, TcWebItem* aParent,
                     TcWebItem* aRequesting)
        : fSession(aSession) {
        fSession.Lock(aConnection, aParent, aRequesting);
    }
    ~TcWebSessionLock() { fSession.UnLock(); }
    TcWebSessionLock(const TcWebSessionLock&) = delete;
    TcWebSessionLock& operator=(const TcWebSessionLock&) = delete;

private:
    TcBaseWebSession& fSession;
};

//! The web user: the platform's user with the permission "WEBVOR".
class TcBaseWebUser : public TcBaseUser {
public:
    using TcBaseUser::TcBaseUser;
    void Initialize() override;
};

//! Registers the web user and the web style guide as the session's classes.
void RegisterWebApplicationClasses();

} // namespace vor
