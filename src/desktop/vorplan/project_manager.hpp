// The project manager without its window: the list of projects in the
// manager's settings file, the look-ups on the selected project, the
// operations on projects (new, copy, add, rename, remove, delete, reorder),
// backup and restore of their databases, and starting the client, the web
// server and the upgrade tool on them. The window (TfMain) shows the list and
// asks the questions through `IProjectManagerUi`; file choices, logins and
// one-line questions go through the installed dialogs of the core.
//
// Settings file (ini; default "VorPlan.ini" in the user's configuration
// folder, readable by its owner only):
//
//   [Common]    DefaultFolder (root of new projects; default the folder of the
//               settings file followed by "Projects"), AutoLogin ("login
//               password role" for the client), StartupParameters,
//               NewProjectSQL (a script copied into new projects' files; a
//               name without folder lies in "New Project" beside the
//               manager), ServerPasswordFile (a file whose first line is the
//               server administrator's password for backups of projects with
//               an automatic login; ISC_PASSWORD wins over it)
//   [Projects]  one key per project, in display order
//   [<project>] Folder, AutoLogin, StartupParameters (absent or "null": the
//               value of Common applies)
//
// Project files are only ever made, changed or deleted inside the project's
// own folder: names are plain file names, and a database a configuration file
// names outside that folder (through "..", a link or a full path elsewhere) is
// neither copied over, moved nor deleted.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vor {
class TcIniStringList;
struct TProcessInformation;
} // namespace vor

namespace vor::plan {

//! What the project dialog edits.
struct TProjectOptions {
    std::string Name;
    std::string Folder;
    bool EditSettings = false;
};

//! The questions and windows of the operations.
class IProjectManagerUi {
public:
    virtual ~IProjectManagerUi() = default;
    //! The project dialog; false when cancelled.
    virtual bool EditProjectOptions(TProjectOptions& aOptions) = 0;
    //! The text editor on a file (saved when confirmed).
    virtual void EditFile(const std::string& aFileName) = 0;
    //! A Yes/No question; true for Yes.
    virtual bool Ask(const std::string& aText) = 0;
    //! The progress window of a database action: shown, its text, freed.
    virtual void ProgressBegin() = 0;
    virtual void SetAction(const std::string& aText) = 0;
    virtual void ProgressEnd() = 0;
    //! Lets the window paint and answer while the manager waits.
    virtual void ProcessMessages() = 0;
};

//! Shows the progress window for its life (freed also on error); its
//! callback puts each line of a service into the window.
class TProgressScope {
public:
    explicit TProgressScope(IProjectManagerUi& aUi) : fUi(aUi) { fUi.ProgressBegin(); }
    ~TProgressScope() { fUi.ProgressEnd(); }
    TProgressScope(const TProgressScope&) = delete;
    TProgressScope& operator=(const TProgressScope&) = delete;
    std::function<void(const std::string&)> Callback() {
        return [this](const std::string& aLine) { fUi.SetAction(aLine); };
    }

private:
    IProjectManagerUi& fUi;
};

//! The names of the programs the manager starts.
struct TProgramNames {
    std::string Client = "vorlane";
    std::string WebServer = "vorwebserver";
    std::string UpgradeTool = "vormend";
};

class TcProjectManager {
public:
    //! aVorPlanIniFile: the settings file; aProgramFolder: the manager's own
    //! folder (the programs and "New Project" beside it).
    TcProjectManager(std::string aVorPlanIniFile, std::string aProgramFolder, IProjectManagerUi& aUi);
    ~TcProjectManager();
    TcProjectManager(const TcProjectManager&) = delete;
    TcProjectManager& operator=(const TcProjectManager&) = delete;

    //! Loads the list and reads the default projects folder.
    void Startup();

    // ---- the list ----
    const std::vector<std::string>& Projects() const noexcept { return fProjects; }
    //! Selects a project by name; false (selection unchanged) when unknown.
    bool Select(const std::string& aName);
    //! -1 when nothing is selected.
    int SelectedIndex() const noexcept { return fSelected; }
    void SetSelectedIndex(int aIndex) noexcept;
    //! Remembers aName (or the selected one), reloads the settings file
    //! (missing: an empty list) and selects the remembered name, else the first.
    void ReloadProjects(const std::string& aName = {});
    void SaveProjects();
    void AddProject(const std::string& aName, const std::string& aFolder);
    bool ProjectIniChanged() const noexcept { return fProjectIniChanged; }

    // ---- look-ups on the selected project (empty without one) ----
    std::string GetSelectedProject() const;
    std::string GetProjectFolder() const;
    std::string GetAutoLogin() const;
    std::string GetStartupParameters() const;
    //! folder/name.ini; "Project folder unknown." without a folder, and with
    //! aCheck "Project settings file (%s.ini) is missing in folder (%s)."
    std::string GetProjectIniFileName(bool aCheck) const;
    std::string GetActiveDatabase() const;

    // ---- the operations behind the window's actions ----
    void NewProject();
    void CopyProject();
    void AddExistingProject();
    void AddExistingDatabase();
    void RenameProject();
    void RemoveProject();
    void DeleteProject();
    void EditProjectSettings();
    //! Moves the entry at aFrom before the entry at aTo (appends when aTo is
    //! past the end), rewrites `Projects` in that order and saves.
    void MoveProject(int aFrom, int aTo);

    void BackupDatabase();
    void RestoreDatabase();
    void BackupAndRestoreDatabase();

    void RunProject();
    void RunVorWeb();
    void RunVorMend();

    // ---- the programs ----
    //! The program in the manager's folder (or, in a build tree, in the
    //! program's own folder beside it), else in aProjectFolder; empty when
    //! in neither.
    std::string FindProgram(const std::string& aName, const std::string& aProjectFolder) const;
    //! The client's file; "%s is missing." (the client's name) when it is not built.
    std::string GetClientFileName() const;
    //! The client's arguments: "/AutoLogin" with the login's three words when
    //! there is one, the start-up parameters, "/ConfigFile" and the file.
    std::vector<std::string> ClientArguments(const std::string& aConfigFile) const;
    //! The web server's: the start-up parameters, "start", "/ConfigFile" and the file.
    std::vector<std::string> WebServerArguments(const std::string& aConfigFile) const;

    const std::string& VorPlanIniFile() const noexcept { return fVorPlanIniFile; }
    const std::string& DataFolderRoot() const noexcept { return fDataFolderRoot; }
    TcIniStringList& Settings() const noexcept { return *fProjectInifile; }
    //! The folder of the new-project scripts; default "New Project" beside the manager.
    const std::string& NewProjectFolder() const noexcept { return fNewProjectFolder; }
    void SetNewProjectFolder(std::string aFolder) { fNewProjectFolder = std::move(aFolder); }
    TProgramNames& ProgramNames() noexcept { return fProgramNames; }
    //! How long a started program is watched for ending at once (ms).
    void SetStartWatchMs(int aMs) noexcept { fStartWatchMs = aMs; }

private:
    //! Reads a project's key with the "absent or null: Common's" rule.
    std::string ProjectOrCommon(const std::string& aKey) const;
    //! The server administrator's login for backups of a project with an
    //! automatic login (else both empty, and the routines ask).
    void BackupCredentials(std::string& aUserName, std::string& aPassword) const;
    //! The script copied into a new project's file, when it exists.
    std::string NewProjectScript() const;
    //! The first user of a new project's database: the automatic login's
    //! name, else SYSDBA.
    std::string FirstUserName() const;
    //! The automatic login's password when its name is the first user's.
    std::string AutoLoginPassword() const;
    //! Refuses a name the list holds already.
    void CheckNewProjectName(const std::string& aName) const;
    //! "Unable to create folder %s." when the folder cannot be made.
    static void ForceFolder(const std::string& aFolder);
    //! Takes the project out of the settings, saves and reloads.
    void ForgetProject(const std::string& aName);
    //! Asks "Run project %s?" and runs it on Yes.
    void OfferRun(const std::string& aName);
    //! Starts a program on the project; watches it for an early end.
    void StartProgram(const std::string& aProgram, const std::vector<std::string>& aArguments,
                      const std::string& aFolder);

    std::string fVorPlanIniFile;
    std::string fProgramFolder;
    std::string fNewProjectFolder;
    IProjectManagerUi& fUi;
    std::unique_ptr<TcIniStringList> fProjectInifile;
    bool fProjectIniChanged = false;
    std::string fDataFolderRoot;
    std::vector<std::string> fProjects;
    int fSelected = -1;
    TProgramNames fProgramNames;
    int fStartWatchMs = 1000;
};

//! The settings file when none is named: "VorPlan.ini" in the folder
//! "vorlane" of $XDG_CONFIG_HOME (else ~/.config).
std::string DefaultVorPlanIniFile();
//! The settings file of a command line: the file after "CONFIGFILE" (case
//! ignored, one optional "-" or "/"), else the default. aError is set for a
//! CONFIGFILE without a file and for any other argument.
std::string VorPlanIniFileOf(const std::vector<std::string>& aArguments, std::string& aError);

} // namespace vor::plan
