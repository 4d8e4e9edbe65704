// The binding of the page engine to the application: a visitor logs in from
// a page script (Vorlane_Login), gets an application web session that
// renders the application's forms and wizards as web items, and the pages
// of the site show them through the template tag "VORLANE". Posts and links
// name a web item; the binding hands the request to it under the locks of
// the visitor: the web session's lock for the whole page run, then the
// application session's lock.
//
// A database that checks no passwords (an embedded one) cannot prove who
// logs in, so there the login also needs the user's password verifier from
// the file named by [WebServer] LoginPasswordFile of the project's
// configuration; without such a file a login on an embedded database is
// refused.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/debug_log.hpp"
#include "web/web_script_engine.hpp"
#include "web/web_session.hpp"
// the login password verifiers, used with the binding
#include "platform/session/login_passwords.hpp"

namespace vor {

class TcBaseWebSession;
class TcWebConnection;
class TcWebItem;

class TcWebVorSession : public TcWebSession {
public:
    TcWebVorSession(TcWebManager* aWebManager, std::string_view aClientIP, std::string_view aSessionID);
    //! Finalizes a logged-in application session, then frees it.
    ~TcWebVorSession() override;

    //! The application session ends with the web session's time-out.
    void Flush() override;
    std::string GetSessionInfo() override;

    TcBaseWebSession* AppSession() const noexcept { return fSession.get(); }
    bool LoggedIn() const;
    //! Logs in anew (a previous application session is freed first); false when refused.
    bool Login(TcWebConnection& aConnection, const std::string& aConfigFileName,
               const std::string& aDatabaseName, const std::string& aUserName, const std::string& aPassword,
               const std::string& aRole);
    //! Finalizes a logged-in application session; the object stays until the next login.
    void Logoff();
    //! Commits, finalizes and frees the application session.
    void EndApplication();

    const std::string& StaticRoot() const noexcept { return fStaticRoot; }
    void SetStaticRoot(const std::string& aRoot);
    //! Remembers the parameters "Item" and "keyvalue" of a request before login.
    void StoreAutoOpenFormURL(TcWebConnection& aConnection);
    bool HasStoredAutoOpenForm() const noexcept { return !fStoredAutoOpenFormItem.empty(); }
    //! The link of the remembered menu item (empty when the menu has none); forgets it.
    std::string OpenStoredAutoOpenFormURL();

    //! The identifier a login of a page script gives the session once its page
    //! has run (under the web session's lock; empty once it is the session's).
    void SetPendingLoginID(std::string aID) { fPendingLoginID = std::move(aID); }
    //! Whether the request brought the session's identifier (its cookie or its
    //! link), the one its login gives it while that is pending. Only such a
    //! request is served as logged in: one that reached the session otherwise
    //! (a shared first request, the identifier from before the login) is not.
    bool LoginIsFor(const TcWebConnection& aConnection) const;

private:
    void FinalizeApplication() noexcept;

    std::unique_ptr<TcBaseWebSession> fSession;
    std::string fStaticRoot = "/";
    std::string fStoredAutoOpenFormItem;
    std::string fStoredAutoOpenFormKeyValue;
    std::string fPendingLoginID;
};

class TcWebVorScripter : public TcWebServerScripter {
public:
    using TcWebServerScripter::TcWebServerScripter;

    TcWebVorSession* VorSession() const;
    TcWebItem* ActiveWebItem() const noexcept { return fActiveWebItem; }
    void SetActiveWebItem(TcWebItem* aItem) noexcept { fActiveWebItem = aItem; }
    //! The replacement of the tag "VORLANE" (aParameter: the item's tag).
    std::string VorlaneTag(const std::string& aParameter);
    //! Commits the application session's main transaction.
    void CommitTransaction() override;

protected:
    //! The page run holds the visitor's web session lock throughout.
    void InternalExecute() override;
    void DeclareWebScripterFunctions(pascal::Registry& aRegistry) override;
    //! A post names the item it is for: that item answers first.
    void RunOnSubmit() override;
    void RunInitialization() override;
    //! Also `Session`: the visitor's application session (nil without one).
    void SetScriptVariables(TcScript& aScript) override;
    TcTransaction* GetTransaction() override;

private:
    //! The page run under the web session's lock; false when the request may
    //! not use the session's login (nothing ran).
    bool RunLocked();
    //! After a login of this page, its session's new identifier (and cookie).
    void RenewSessionAfterLogin();
    bool ScriptLogin(const std::string& aConfigFileName, const std::string& aDatabaseName);
    void ScriptShowForm(const std::string& aIdentifier, const TcVariables* aVariables);

    TcWebItem* fActiveWebItem = nullptr;
    std::string fNewSessionID; //!< given by a login of this page, applied after its run
};

//! The web-session value that tells the login page why a login was refused
//! without a look at the password (a lock-out after failed logins); empty otherwise.
inline constexpr const char* kLoginMessageValue = "VorlaneLoginMessage";

//! The template processor of the binding: "VORLANE" and "StaticRoot" here,
//! nothing while the response redirects.
class TcWebVorPageProducer : public TcWebPageProducer {
public:
    using TcWebPageProducer::TcWebPageProducer;

protected:
    std::string HandleTag(const std::string& aTagName,
                          const std::vector<std::pair<std::string, std::string>>& aParams) override;
};

//! Lines of the application's debug log go to the connection's notification
//! log: its own connection, else the one of the page running on the thread.
class TcWebDebugLogWriter : public TcDebugLogWriter {
public:
    explicit TcWebDebugLogWriter(TcWebConnection* aConnection = nullptr) : fConnection(aConnection) {}
    void SetConnection(TcWebConnection* aConnection) noexcept { fConnection = aConnection; }

protected:
    void WriteLine(std::string_view aStr, int32_t aLevel) override;

private:
    TcWebConnection* fConnection;
};

//! The documents the application server answers itself.
inline constexpr const char* kWebVorDocuments[] = {"VorStyles.css", "VorImage.bmp", "webvorhandler.dat"};
//! Answers "VorStyles.css", "VorImage.bmp" and "webvorhandler.dat" (aName, any
//! case) for a logged-in visitor; false when the document is not handled
//! here (no logged-in application session, or another name).
bool SendWebVorDocument(TcWebConnection& aConnection, const std::string& aName);

//! Page runs of the binding and the time they held (and waited for) their
//! visitor's web session lock, since the program started.
struct TcWebVorLockStatistics {
    int64_t Runs = 0;
    int64_t HeldNanoseconds = 0;
    int64_t WaitedNanoseconds = 0;
};
TcWebVorLockStatistics WebVorLockStatistics();

//! Whether the request's visitor has a logged-in application session.
bool WebVorLoggedIn(TcWebConnection& aConnection);

//! Installs the web session, scripter and page producer classes of the
//! binding in the manager and the page engine.
void RegisterWebVorClasses(TcWebManager& aWebManager);

} // namespace vor
