// The upgrade tool's window: a database name, a button that checks the
// database and then updates it, the output list, and a Tasks menu that runs a
// converter script file or turns a plain Firebird database into a platform
// database. The check, the update and the script run are the upgrade run of
// the command line (TcUpgradeRun); the window only asks for the login, keeps
// the check state, and shows the run's lines as they are printed.
#pragma once

#include <QDialog>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "upgrade/plugin_library.hpp"
#include "upgrade/upgrade_run.hpp"

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;

namespace vor {

class TmVirtualListbox;

//! The database name of a command line: the value after the last "DATABASE"
//! switch (case ignored, one optional leading "-" or "/"); empty when none.
std::string DatabaseArgument(const std::vector<std::string>& aArguments);

//! The database login: the database's name, a user name and a hidden
//! password, both editable.
class TfDatabaseLogin : public QDialog {
public:
    TfDatabaseLogin(const std::string& aDatabaseName, QWidget* aParent = nullptr);
    std::string UserName() const;
    std::string Password() const;
    void SetUserName(const std::string& aValue);

private:
    QLineEdit* fUserName;
    QLineEdit* fPassword;
};

class TfMain : public QWidget {
public:
    //! aSettings: the database and login to start with and the program folder
    //! (with "New Project"); the plug-ins are loaded from aPluginFolder. A
    //! database name given here is checked as soon as the window's event
    //! loop runs.
    TfMain(TcUpgradeSettings aSettings, const std::string& aPluginFolder, QWidget* aParent = nullptr);
    ~TfMain() override;

    //! The check: reads the versions the database has reached.
    void ExecuteCheckDatabase(bool aClearOutput);
    //! The update: the pending steps, the meta scripts and the start-up flags,
    //! then the check again.
    void ExecuteUpdate();
    //! Runs one converter XML file on the database.
    void ExecuteScriptFile(const std::string& aFileName);
    void UpgradeToVorlaneDatabase();

    //! Sets the state to "check pending" and updates the actions.
    void SetCheckState();
    //! Enables the actions from the check state and the database name.
    void UpdateActions();

    bool CheckDatabase() const noexcept { return fCheckDatabase; }
    bool AnythingToUpdate() const noexcept { return fAnythingtoUpdate; }
    TmVirtualListbox& Output() const noexcept { return *fOutput; }
    QLineEdit& DatabaseEdit() const noexcept { return *fDatabase; }
    QPushButton& ActionButton() const noexcept { return *fActionButton; }
    QMenu& TasksMenu() const noexcept { return *fTasksMenu; }
    const std::string& UserName() const noexcept { return fRun->Settings().UserName; }
    const std::string& Password() const noexcept { return fRun->Settings().Password; }
    TcUpgradeRun& Run() const noexcept { return *fRun; }

private:
    void Print(const std::string& aLine);
    //! Asks for the login when the user name or the password is empty; false
    //! when the user cancelled.
    bool Login();
    //! Runs one action of the window: the hour-glass cursor while it runs,
    //! and its error (a silent abort excepted) in a message box.
    template <class F> void RunAction(F&& aAction);
    //! Takes the check result from the run.
    void TakeCheckResult();
    void BrowseDatabase();
    void ChooseScript();
    void ShowAbout();

    bool fCheckDatabase = true;
    bool fAnythingtoUpdate = false;
    bool fBusy = false;
    std::unique_ptr<TcPluginLibraries> fPlugins;
    std::unique_ptr<TcUpgradeRun> fRun;
    QLineEdit* fDatabase = nullptr;
    QPushButton* fActionButton = nullptr;
    TmVirtualListbox* fOutput = nullptr;
    QMenu* fTasksMenu = nullptr;
    QAction* fExecuteScript = nullptr;
    QAction* fUpgradeToVorlane = nullptr;
};

} // namespace vor
