// `TcBaseWinSession`: the application session of the desktop client. Over
// the platform session it reads the command line (AUTOLOGIN, CREATECACHE,
// FASTLOGIN, CONFIGFILE, STARTUPMACRO) and the desktop's ini keys, keeps the
// start-up macro queue, checks the meta-script version after login, runs
// the commit timer, shows the session's messages and questions in dialogs
// and its screens in windows (through its default actions and the desktop
// view presenter). The desktop user, device and transaction wrapper are
// here too.
//
// On a database that checks no passwords (an embedded one) the login also
// needs the user's verifier in the file named by [Common] LoginPasswordFile.
#pragma once

#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "platform/session/base_device.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/base_user.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor {

class TcClientDatabaseMark;
class TcSpellChecker;
class TcDesktopViewPresenter;
class TcSessionActions;

//! The program's arguments (without the program name) the next session reads.
void SetDesktopCommandLine(std::vector<std::string> aArguments);

//! The meta-script versions this client works with.
constexpr int32_t kLowestMetaScriptVersion = 2;
constexpr int32_t kHighestMetaScriptVersion = 17;

class TcBaseWinSession : public TcBaseSession {
public:
    TcBaseWinSession();
    ~TcBaseWinSession() override;
    //! The one desktop session of the process (null when none).
    static TcBaseWinSession* Current() noexcept;

    //! CONFIGFILE named a file that does not exist: the message the user
    //! sees, and the program ends.
    const std::string& ConfigFileError() const noexcept { return fConfigFileError; }

    // ---- start-up macro queue -------------------------------------------
    //! Queues a line unless the same line (ignoring case) is queued.
    void AddStartupMacroScript(const std::string& aLine);
    bool HasStartupMacroScriptLine(const std::string& aLine) const;
    const std::vector<std::string>& StartupMacroScript() const noexcept { return fStartupMacroScript; }
    void ClearStartupMacroScript() noexcept { fStartupMacroScript.clear(); }

    const std::string& AutoLoginLoginName() const noexcept { return fAutoLoginLoginName; }
    const std::string& AutoLoginPassword() const noexcept { return fAutoLoginPassword; }
    int32_t MetaVersionScripts() const noexcept { return fMetaVersion_Scripts; }
    bool CleaningUp = false;
    bool ClosingDown = false;
    std::string MainFormColor;

    //! Connects after the project's password verifier accepted the password
    //! when the database checks none; then the inherited connect.
    void DoConnect(const std::string& aUserName, const std::string& aPassword) override;
    void DoDisconnect() override;
    void SetActiveDatabaseName(const std::string& aName) override;
    void AddCompilerDefines() override;
    void Initialize() override;
    void Finalize() override;
    void HandleException(const std::exception& aException) override;
    void BroadcastDelayedMessage(const void* aSender, int32_t aDispatchEvent, int32_t aMessage,
                                 TcMessageDispatch_EventOptionSet aOptions) override;

    //! The default actions of the desktop, opening windows.
    TcSessionActions& Actions();
    TcDesktopViewPresenter& ViewPresenter();
    //! Starts the upgrade tool beside the program on the active database.
    void RunVorMend();
    //! Backs up the active database with its ten generations
    //! (`vor::CreateDatabaseBackup`); answers the file written, empty when
    //! the user cancelled the save dialog.
    std::string CreateDatabaseBackup(const std::string& aSuffix);
    //! A line of a long operation's output as the progress display's second line.
    void ProgressLogCallback(const std::string& aText);
    //! The spell checker of memo frames, made on first use (null when no
    //! dictionary is found); it lives as long as the session.
    TcSpellChecker* GetSpellCheck();
    //! The commit timer's work: commits when connected, no action runs and
    //! the user has been idle for over 60 seconds.
    void CommitTimerTick();
    //! Asks before an experimental feature is used ("&Ok", "Ok (&remember)", "&Cancel"): the
    //! remembered answer is the user setting "EXPERIMENTAL." + aIdentifier; cancel aborts silently.
    void ExperimentalFeature(const std::string& aIdentifier, const std::string& aCaption,
                             const std::string& aMessage);
    QTimer& CommitTimer() noexcept { return fCommitTimer; }

private:
    void ReadCommandLine(const std::vector<std::string>& aArguments);

    std::string fConfigFileError;
    std::string fAutoLoginLoginName;
    std::string fAutoLoginPassword;
    std::string fAutoLoginRole;
    bool fAutoLoginGiven = false;
    std::string fLoginPasswordFile;
    std::vector<std::string> fStartupMacroScript;
    int32_t fMetaVersion_Scripts = 0;
    bool fCheckMail = false;
    bool fSuppressExperimentalWarning = false;
    QTimer fCommitTimer;
    std::unique_ptr<TcDesktopViewPresenter> fViewPresenter;
    std::unique_ptr<TcSessionActions> fActions;
    //! While connected: the mark of the open database (`ClientHasDatabaseOpen`).
    std::unique_ptr<TcClientDatabaseMark> fDatabaseMark;
    std::unique_ptr<TcSpellChecker> fSpellCheck;
    bool fSpellCheckTried = false;
};

class TcBaseWinUser : public TcBaseUser {
public:
    using TcBaseUser::TcBaseUser;
};

class TcBaseWinDevice : public TcBaseDevice {
public:
    //! A screen less than 500 pixels wide.
    bool IsHandheld() override;
    int MaxScreenWidth() const;
    int MaxScreenHeight() const;
    int MainFormClientWidth() const;
    int MainFormClientHeight() const;
    //! The top left that centres a window of that size in the usable area (at least 0, 0).
    void WindowMainFormCenter(int aWidth, int aHeight, int& aLeft, int& aTop) const;
};

class TcVorTransactionWin : public TcVorTransaction {
public:
    TcVorTransactionWin(TcBaseSession& aSession, bool aAutoRegister)
        : TcVorTransaction(aSession, aAutoRegister) {}
    //! Dispatch event 8 (the wrapper is going) before the inherited destruction.
    ~TcVorTransactionWin() override;
    void Commit(bool aStartNew = false) override;
    void CommitRetaining() override;
    void Rollback(bool aStartNew = false) override;
    void RollbackRetaining() override;
    //! A message-server command sent once the transaction is committed (0: none).
    int32_t CommandToSendToCEAfterCommit = 0;

private:
    void SendPendingCommand();
};

//! Installs the desktop's session, user, device and transaction classes,
//! the desktop metadataset and style guide, the frame kinds, the rule-set
//! classes and the progress window.
void RegisterDesktopSessionClasses();
//! Everything the desktop client installs at start-up: the Firebird
//! database class, the SQL script runner, the cache database, the workflow
//! engine, the script compiler and library rules, the desktop classes and
//! the dataset connections of the message server.
void RegisterDesktopProgram();

} // namespace vor
