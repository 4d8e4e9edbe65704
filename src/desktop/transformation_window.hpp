// `TfTransformations`: the modal window "Transformation / Synchronization"
// through which developers run every model transformation. Before the first
// run of a session it backs the database up (once per session, the session
// variable "Modeler.BackupCreated"); it runs one `TTransformationType` action
// on an engine of its own or the caller's transformation, shows the log and
// the generated DDL script, and executes the script through the client's SQL
// scripter, marking the line of a statement that fails. Afterwards the cache
// database is rebuilt.
//
// The model rows an engine of the window writes stay uncommitted while its
// script waits: they are committed when the script ran (or was handed to the
// SQL editor), and rolled back when it fails or the window closes without
// it, so the model never records a database that the script did not make.
// While the script runs, the session's other transactions are committed
// (none may hold changes) and started again afterwards.
#pragma once

#include <QTabWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/base_windows.hpp"

class QPushButton;

namespace vor {

class TcBaseTransformation;
class TcSyntaxEditor;
class TcTransformations;

enum TTransformationType : int32_t {
    taForwardEngineering = 0,
    taReverseEngineering = 1,
    taReverseForwardEngineering = 2,
    taPatchOldDatabase = 3,
    taClearCSM_CSM2DB = 4,
    taClearPIMCSMDB = 5,
    taDefault = 6
};

//! What the window asks of its surroundings; tests replace them.
struct TcTransformationWindowServices {
    //! A yes/no question; true for yes (the session's confirmation).
    std::function<bool(const std::string& aText)> Confirm;
    //! The session's backup of its database; answers the file written.
    std::function<std::string()> CreateBackup;
    //! The database login for a script run; false when cancelled.
    std::function<bool(std::string& aUserName, std::string& aPassword)> Login;
    //! Rebuilds the session's cache database.
    std::function<void()> RebuildCache;
    //! Hands the script to the SQL editor and shows it modally.
    std::function<void(const std::string& aScript)> OpenInSQLEditor;
};

class TfTransformations : public TfBaseDB {
public:
    //! aTransformation: the caller's (only released), or null for an engine of the window.
    TfTransformations(QWidget* aOwner, TcBaseTransformation* aTransformation, TcBaseSession& aSession);
    ~TfTransformations() override;
    const char* ClassName() const override { return "TfTransformations"; }

    TTransformationType fAction = taForwardEngineering;
    bool fSketchMode = false, fSystemOnly = false, fSuppressCreateCache = false, fCloseOnFinish = false;

    //! The run of the window's first show (see the top of the file); public for tests.
    void Run();
    void Log(const std::string& aText);
    void UpdateQueryCounter(int32_t aCounter) { (void)aCounter; }
    void LockTransactions();
    void UnlockTransactions();

    void acOpenTeqExecute();
    void acOpenLogExecute();
    void acExecuteScriptExecute();
    void acCloseExecute();
    bool acOpenTeqEnabled() const;
    bool acExecuteScriptEnabled() const;
    //! Whether the line (from 1) is drawn white on red: the failed statement, or
    //! while none failed a line beginning with "**".
    bool IsSpecialLine(int32_t aLineNumber) const;
    int32_t HighlightedSQLLine() const noexcept { return fHighlightedSQLLine; }
    bool ManualInterventionRequired() const noexcept { return fManualInterventionRequired; }
    bool BackupTaken() const noexcept { return !fBackupFile.empty(); }
    const std::string& BackupFile() const noexcept { return fBackupFile; }

    QTabWidget* pc = nullptr;
    QWidget *tsLog = nullptr, *tsSQLDDL = nullptr;
    TcSyntaxEditor *mLog = nullptr, *mSQL = nullptr;
    QPushButton *btnOpenTeq = nullptr, *btnOpenLog = nullptr, *btnExecuteScript = nullptr,
                *btnClose = nullptr, *btnLogClose = nullptr;
    TcTransformationWindowServices Services;

protected:
    void InitAfterShow() override;
    //! Asks before an unexecuted script is dropped; rebuilds a dirty cache.
    bool CloseAllowed() override;

private:
    void BuildWindow();
    //! The backup of the first run of a session; false when the user stops.
    bool BackupOnce();
    void SetScript(const std::string& aText);
    void UpdateActions();
    void MarkLines();
    //! Commits or rolls back the model rows of the window's engine and frees it.
    void EndPendingModel(bool aCommit);

    TcBaseTransformation* fTransformation = nullptr;
    std::unique_ptr<TcTransformations> fOwnEngine;
    bool fManualInterventionRequired = false;
    int32_t fHighlightedSQLLine = -1;
    bool fCacheIsDirty = false;
    std::string fBackupFile;
    std::vector<TcVorTransaction*> fCommittedTAs;
};

//! Shows the window modally with the action and frees it afterwards.
void ShowTransformations(TTransformationType aAction, TcBaseSession& aSession, bool aSketchMode,
                         TcBaseTransformation* aTransformation, bool aCloseOnFinish,
                         bool aSuppressCreateCache, bool aSystemOnly);
void RunForwardEngineering(TcBaseSession& aSession, bool aSketchMode);
void RunReverseEngineering(TcBaseSession& aSession, bool aSystemOnly);
void RunReverseForwardEngineering(TcBaseSession& aSession);
void RunPatchOldDatabase(TcBaseSession& aSession);
void RunClearCSM_CSM2DB(TcBaseSession& aSession);
//! Set before the window shows (tests answer its questions here).
std::function<void(TfTransformations&)>& TransformationWindowSetup();

} // namespace vor
