// The operations on projects: new, copy, add, rename, remove, delete, edit
// and reorder. The settings are saved right after every change; an operation
// that raises leaves what it had done (a folder made, a project added).
#include <filesystem>

#include "core/dialogs.hpp"
#include "core/exceptions.hpp"
#include "core/files.hpp"
#include "core/format.hpp"
#include "core/ini_string_list.hpp"
#include "core/processes.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"
#include "core/text_routines.hpp"
#include "desktop/vorplan/project_files.hpp"
#include "desktop/vorplan/project_manager.hpp"
#include "platform/session/login_passwords.hpp"
#include "sqlscript/new_project.hpp"

namespace fs = std::filesystem;

namespace vor::plan {

namespace {

// The extension is appended as text rather than through replace_extension, which would cut a name
// with a dot: "v1.2" gives "v1.2.fdb", not "v1.fdb".
std::string FileIn(const std::string& aFolder, const std::string& aName, const char* aExtension) {
    return (fs::path(aFolder) / (aName + aExtension)).string();
}

//! Copies a file to a destination that nothing stands at yet (not even a
//! dangling link, which a plain copy would write through).
void CopyToNewFile(const std::string& aSource, const std::string& aDestination) {
    if (PathTaken(aDestination)) RaiseUserErrorFmt("%s already exists.", {aDestination});
    CopyFile(aSource, aDestination, false);
}

//! The folder as typed, as a full path without a trailing separator (the
//! configuration file holds full paths).
std::string ProjectFolderOf(const std::string& aTyped) {
    // A relative entry is taken from the current folder and dots are resolved: "/data/a/../b/"
    // becomes "/data/b". If no full path can be formed, the text goes on as typed.
    std::error_code error;
    const fs::path absolute = fs::absolute(Trim(aTyped), error);
    return RemoveTrailingBackslash(error ? aTyped : absolute.lexically_normal().string());
}

} // namespace

// A folder that exists already is accepted, since create_directories reports no error for it. The
// second test makes sure that a folder really stands there afterwards.
void TcProjectManager::ForceFolder(const std::string& aFolder) {
    std::error_code error;
    fs::create_directories(aFolder, error);
    if (error || !fs::is_directory(aFolder, error))
        RaiseUserErrorFmt("Unable to create folder %s.", {aFolder});
}

// The comparison ignores case, as Select does: with both "Demo" and "demo" in the list, Select
// would reach only the first.
void TcProjectManager::CheckNewProjectName(const std::string& aName) const {
    CheckProjectName(aName);
    // a second entry of a name would re-point the project that has it
    for (const std::string& project : fProjects)
        if (SameText(project, aName)) RaiseUserErrorFmt("A project named %s exists already.", {aName});
}

std::string TcProjectManager::NewProjectScript() const {
    std::string script = fProjectInifile->ReadString("Common", "NewProjectSQL", "");
    if (script.empty()) return {};
    // A bare name is looked up in the new-project folder, while one with a slash is used as it
    // stands. When no such file exists the result is empty, the same as for no script at all.
    if (script.find('/') == std::string::npos) script = (fs::path(fNewProjectFolder) / script).string();
    std::error_code error;
    return fs::is_regular_file(script, error) ? script : std::string();
}

// Reads Common directly instead of going through GetAutoLogin, which would answer for the project
// selected at the moment and not for the one being made. "clerk pw reader" gives CLERK.
std::string TcProjectManager::FirstUserName() const {
    const auto words = SplitCommandLine(fProjectInifile->ReadString("Common", "AutoLogin", ""));
    return words.empty() || !IsPlainIdentifier(words[0]) ? std::string("SYSDBA") : UpperCase(words[0]);
}

// Asks for the same plain first word as FirstUserName, so that a password is not paired with the
// SYSDBA fallback. An empty result makes NewProject ask for the login.
std::string TcProjectManager::AutoLoginPassword() const {
    const auto words = SplitCommandLine(fProjectInifile->ReadString("Common", "AutoLogin", ""));
    return words.size() >= 2 && IsPlainIdentifier(words[0]) ? words[1] : std::string();
}

// RunProject starts the selected project, not aName; callers must have selected aName through
// ReloadProjects first.
void TcProjectManager::OfferRun(const std::string& aName) {
    if (fUi.Ask(Format("Run project %s?", {aName}))) RunProject();
}

void TcProjectManager::NewProject() {
    TProjectOptions options;
    options.Name = fProjects.empty() ? "Default" : "";
    options.Folder = fDataFolderRoot;
    // Up to the folder being made, each cancel or refusal returns or raises with nothing changed
    // on disk or in the settings.
    if (!fUi.EditProjectOptions(options)) return;
    const std::string name = ConvertToFilename(options.Name);
    CheckNewProjectName(name);
    // The new database is opened by the embedded engine, which checks no
    // password: the client takes the first user's password from the
    // project's file of verifiers. The automatic login's password serves;
    // without one the user gives it, and without it no project is made.
    std::string userName = FirstUserName();
    std::string password = AutoLoginPassword();
    if (password.empty() &&
        !Dialogs().LoginDialog(Format("First login of project %s", {name}), userName, password))
        return;
    // The dialog receives the name by reference and may have changed it, so it is put in upper
    // case and checked again here, whichever way it came.
    userName = UpperCase(Trim(userName));
    if (!IsPlainIdentifier(userName) || password.empty())
        RaiseUserError("The first login of a project needs a plain name and a password.");
    const std::string folder = ProjectFolderOf(options.Folder);
    ForceFolder(folder);
    const std::string database = FileIn(folder, name, ".fdb");
    // Must come before the creation below: its error path removes this file, and only this test
    // ensures that it is not a database which stood there before.
    if (PathTaken(database)) RaiseUserErrorFmt("%s already exists.", {database});
    AddProject(name, folder);
    // Brings the new entry from the saved settings into the list and selects it, which OfferRun at
    // the end relies on.
    ReloadProjects(name);
    try {
        // The scope ends with the try block, so on an error the progress window is gone before the
        // handler cleans up.
        TProgressScope progress(fUi);
        fUi.SetAction(Format("Creating the database %s ...", {database}));
        CreateNewProjectDatabase(database, fNewProjectFolder, userName);
    } catch (...) {
        // Removes a half-made database. A failure to remove it is ignored so that the error which
        // stopped the creation is the one passed on; the project stays listed.
        std::error_code ignored;
        fs::remove(database, ignored);
        throw;
    }
    const std::string iniFile = FileIn(folder, name, ".ini");
    // Only the bare file name goes into the configuration file. CopyProject recognises by this
    // form that the verifiers lie in the project's folder and belong to the project.
    const std::string passwordFile = name + ".passwords";
    // Written before the configuration file that refers to it, so that file does not name
    // verifiers which are still to be saved.
    SaveIniText(FileIn(folder, name, ".passwords"), MakeLoginPasswordVerifier(userName, password) + "\n",
                true);
    SaveIniText(iniFile, NewProjectIniText(name, folder, NewProjectScript(), passwordFile));
    if (options.EditSettings) fUi.EditFile(iniFile);
    OfferRun(name);
}

void TcProjectManager::CopyProject() {
    const std::string oldName = GetSelectedProject();
    if (oldName.empty()) return;
    TProjectOptions options;
    options.Name = "Copy of " + oldName;
    options.Folder = GetProjectFolder();
    if (!fUi.EditProjectOptions(options)) return;
    // Folder and file of the source are fetched now, because ReloadProjects below selects the copy
    // and the same look-ups would then answer for it.
    const std::string oldFolder = GetProjectFolder();
    const std::string oldIni = GetProjectIniFileName(true);
    const std::string name = ConvertToIdentifier(options.Name);
    CheckNewProjectName(name);
    const std::string folder = ProjectFolderOf(options.Folder);
    ForceFolder(folder);
    AddProject(name, folder);
    // listed from here on, also when a later step fails
    ReloadProjects(name);
    // the configuration file is written anew (over a link standing there, never through it)
    const std::string iniFile = FileIn(folder, name, ".ini");
    TcIniStringList ini;
    ini.LoadFromFile(oldIni);
    // This first version still has the source's entries; the file is saved again at the end, when
    // the database is copied and the entries are changed.
    SaveIniFile(ini, iniFile);
    const std::string database = FileIn(folder, name, ".fdb");
    if (PathTaken(database)) RaiseUserErrorFmt("%s already exists.", {database});
    // The source's database is found under the key that bears its project's name, so this has to
    // be read before the section is erased.
    const std::string source = DatabaseFileInFolder(ini.ReadString("Database", oldName, ""), oldFolder);
    std::error_code error;
    if (source.empty() || !fs::is_regular_file(source, error))
        RaiseUserErrorFmt("%s does not exist.", {source});
    CopyToNewFile(source, database);
    // The whole section goes, so that no entry of the copy still leads to the source's database.
    // Copying Demo as Demo2 leaves the key Demo2 with the new file and Active set to Demo2.
    ini.EraseSection("Database");
    ini.WriteString("Database", name, database);
    ini.WriteString("Database", "Active", name);
    ini.WriteString("Common", "ApplicationIdentifier", name);
    // the logins' verifiers go along when they lie in the project's folder
    const std::string passwords = ini.ReadString("Common", "LoginPasswordFile", "");
    // Comparing the path with its own file name lets only a bare name through: "Demo.passwords" is
    // copied, while "/srv/logins" or "sub/logins" has a folder part and the entry stays as it was.
    if (!passwords.empty() && fs::path(passwords).filename() == passwords &&
        fs::is_regular_file(fs::path(oldFolder) / passwords, error)) {
        const std::string copied = name + ".passwords";
        // (readable by its owner only, as the original)
        SaveIniText(FileIn(folder, name, ".passwords"),
                    LoadFileToString((fs::path(oldFolder) / passwords).string()), true);
        ini.WriteString("Common", "LoginPasswordFile", copied);
    }
    SaveIniFile(ini, iniFile);
    ReloadProjects(name);
    if (options.EditSettings) fUi.EditFile(iniFile);
    OfferRun(name);
}

void TcProjectManager::AddExistingProject() {
    std::string file;
    if (!PromptForOpenFileName("Add project", ".ini", "", "Project files|*.ini|All files|*.*", file)) return;
    // The settings need a full folder path. Choosing /data/demo/Demo.ini lists the project Demo
    // with the folder /data/demo, from which GetProjectIniFileName builds the same path again.
    const fs::path path = fs::absolute(file);
    const std::string name = path.stem().string();
    CheckNewProjectName(name);
    AddProject(name, path.parent_path().string());
    ReloadProjects(name);
}

void TcProjectManager::AddExistingDatabase() {
    std::string file;
    if (!PromptForOpenFileName("Add project database", ".fdb", GetProjectFolder(),
                               "Firebird database files|*.fdb|All files|*.*", file))
        return;
    const fs::path path = fs::absolute(file);
    const std::string name = path.stem().string();
    CheckNewProjectName(name);
    const std::string folder = RemoveTrailingBackslash(path.parent_path().string());
    AddProject(name, folder);
    // The configuration file goes beside the database under the same stem, where the look-ups
    // expect it: /data/Shop.fdb leads to /data/Shop.ini.
    SaveIniText(ChangeFileExt(path.string(), ".ini"), DatabaseProjectIniText(name, path.string()));
    ReloadProjects(name);
}

void TcProjectManager::RenameProject() {
    const std::string oldName = GetSelectedProject();
    if (oldName.empty()) return;
    std::string answer = oldName;
    if (!Dialogs().InputQuery("Project name", "Enter new project name", answer)) return;
    const std::string name = ConvertToIdentifier(answer);
    // A change of case alone counts as the same name and ends here; otherwise CheckNewProjectName
    // would refuse it as taken by the project itself.
    if (SameText(name, oldName)) return;
    CheckNewProjectName(name);
    const std::string folder = GetProjectFolder();
    const std::string oldIni = GetProjectIniFileName(true);
    TcIniStringList ini;
    ini.LoadFromFile(oldIni);
    const std::string oldDatabase = DatabaseFileInFolder(ini.ReadString("Database", oldName, ""), folder);
    // Checked before the user is asked for a file name and before anything moves, since the old
    // database is about to leave its place.
    CheckInsideProjectFolder(oldDatabase, folder);
    // Only a proposal beside the old database; the dialog may replace it, and cancelling there
    // leaves the project unchanged.
    std::string database = (fs::path(oldDatabase).parent_path() / (name + ".fdb")).string();
    if (!PromptForSaveFileName("Database name", ".fdb", folder, "Firebird databases|*.fdb|All files|*.*",
                               database))
        return;
    if (PathTaken(database)) RaiseUserErrorFmt("%s already exists.", {database});
    try {
        // The database moves first. If that fails, neither the configuration file nor the
        // manager's settings have been touched and the project still works under its old name.
        MoveFileChecked(oldDatabase, database, false);
    } catch (const Exception&) {
        RaiseUserError("Unable to rename the database.");
    }
    ini.WriteString("Common", "ApplicationIdentifier", name);
    ini.DeleteItem("Database", oldName);
    ini.WriteString("Database", name, database);
    ini.WriteString("Database", "Active", name);
    // The new entries are saved under the old file name first; the file itself is moved to its new
    // name further down.
    SaveIniFile(ini, oldIni);
    // Renaming the section carries the project's Folder, AutoLogin and StartupParameters over to
    // the new name.
    fProjectInifile->RenameSection(oldName, name);
    fProjectInifile->DeleteItem("Projects", oldName);
    fProjectInifile->WriteString("Projects", name, "");
    const std::string iniFile = FileIn(folder, name, ".ini");
    // The project's folder stays the same and only the file name follows the project, because
    // GetProjectIniFileName builds it from the name.
    MoveFileChecked(oldIni, iniFile, true);
    fProjectIniChanged = true;
    SaveProjects();
    ReloadProjects(name);
}

void TcProjectManager::ForgetProject(const std::string& aName) {
    fProjectInifile->EraseSection(aName);
    fProjectInifile->DeleteItem("Projects", aName);
    fProjectIniChanged = true;
    SaveProjects();
    // The name still remembered as selected is no longer in the file, so the selection falls to
    // the first project, or to none when the list is empty.
    ReloadProjects();
}

void TcProjectManager::RemoveProject() {
    const std::string name = GetSelectedProject();
    if (name.empty()) return;
    if (!fUi.Ask(
            Format("Are you sure you want to delete the project %s?\r\nThis will only remove the project "
                   "from the Vorlane Manager, no files will be deleted.",
                   {name})))
        return;
    ForgetProject(name);
}

void TcProjectManager::DeleteProject() {
    const std::string name = GetSelectedProject();
    if (name.empty()) return;
    if (!fUi.Ask(
            Format("Are you sure you want to delete the project %s?\r\nThis will remove the database file.",
                   {name})))
        return;
    const std::string folder = GetProjectFolder();
    // Needs the configuration file to exist, as it is what tells where the database lies; without
    // it nothing is deleted.
    const std::string iniFile = GetProjectIniFileName(true);
    TcIniStringList ini;
    ini.LoadFromFile(iniFile);
    const std::string database = DatabaseFileInFolder(ini.ReadString("Database", name, ""), folder);
    // only the project's own files go: nothing a link or a path leads to outside its folder
    CheckInsideProjectFolder(database, folder);
    // Both paths are checked before the first removal, so a refused configuration file does not
    // leave the project without its database.
    CheckInsideProjectFolder(iniFile, folder);
    std::error_code error;
    // remove returns false without an error when there is no such file, hence the two tests: a
    // missing database stops the operation too. The configuration file and the list entry are then
    // still there.
    if (!fs::remove(database, error) || error) RaiseUserErrorFmt("Cannot delete %s.", {database});
    fs::remove(iniFile, error);
    ForgetProject(name);
}

void TcProjectManager::EditProjectSettings() {
    if (GetSelectedProject().empty()) return;
    fUi.EditFile(GetProjectIniFileName(true));
}

// Both indexes refer to the list before the move. In A B C D, moving 0 to 2 gives B A C D, and
// moving 3 to 1 gives A D B C. A negative aTo appends, as one past the end does.
void TcProjectManager::MoveProject(int aFrom, int aTo) {
    const int count = static_cast<int>(fProjects.size());
    if (aFrom < 0 || aFrom >= count || aFrom == aTo) return;
    const std::string moved = fProjects[static_cast<size_t>(aFrom)];
    fProjects.erase(fProjects.begin() + aFrom);
    // the entry under the mouse moved up by one when the dragged one was above it
    int to = aTo < 0 || aTo >= count ? static_cast<int>(fProjects.size()) : aTo;
    // Not for appending, where the position was already taken from the shortened list. For 0 to 2
    // the target C now stands at 1, so the entry is inserted there.
    if (aTo > aFrom && aTo < count) --to;
    fProjects.insert(fProjects.begin() + to, moved);
    // The order of the keys is the display order, so the section is emptied and written again from
    // the list instead of changing single keys.
    fProjectInifile->EraseSection("Projects");
    for (const std::string& project : fProjects)
        fProjectInifile->WriteString("Projects", project, "");
    fProjectIniChanged = true;
    SaveProjects();
    // Selects by name, since the moved entry now has another index.
    ReloadProjects(moved);
}

} // namespace vor::plan
