// The list of projects and the look-ups on the selected one.
#include "desktop/vorplan/project_manager.hpp"

#include <cstdlib>
#include <filesystem>

#include "core/exceptions.hpp"
#include "core/files.hpp"
#include "core/ini_string_list.hpp"
#include "core/strings.hpp"
#include "core/text_routines.hpp"
#include "desktop/vorplan/project_files.hpp"

namespace fs = std::filesystem;

namespace vor::plan {

// Only stores the paths and an empty settings object. The list stays empty and the selection at -1
// until Startup or ReloadProjects loads the file.
TcProjectManager::TcProjectManager(std::string aVorPlanIniFile, std::string aProgramFolder,
                                   IProjectManagerUi& aUi)
    : fVorPlanIniFile(std::move(aVorPlanIniFile)), fProgramFolder(std::move(aProgramFolder)), fUi(aUi),
      fProjectInifile(std::make_unique<TcIniStringList>()) {
    fNewProjectFolder = (fs::path(fProgramFolder) / "New Project").string();
}

// Defined here because the header only forward-declares TcIniStringList, and the unique_ptr needs
// the complete type to delete it.
TcProjectManager::~TcProjectManager() = default;

void TcProjectManager::Startup() {
    ReloadProjects();
    // Read after ReloadProjects has loaded the file; before that the key would look absent and the
    // fallback would win.
    fDataFolderRoot = fProjectInifile->ReadString("Common", "DefaultFolder", "");
    if (fDataFolderRoot.empty())
        fDataFolderRoot = (fs::path(fVorPlanIniFile).parent_path() / "Projects").string();
    // The fallback above keeps the string from being empty, so back() is valid. A settings file
    // /home/u/VorPlan.ini without a DefaultFolder gives "/home/u/Projects/".
    if (fDataFolderRoot.back() != '/') fDataFolderRoot += '/';
}

// Compares with SameText, so case does not matter, and the first match wins.
bool TcProjectManager::Select(const std::string& aName) {
    for (size_t k = 0; k < fProjects.size(); ++k)
        if (SameText(fProjects[k], aName)) {
            fSelected = static_cast<int>(k);
            return true;
        }
    return false;
}

void TcProjectManager::SetSelectedIndex(int aIndex) noexcept {
    // An index outside the list becomes -1, which the look-ups treat as no selection.
    fSelected = aIndex >= 0 && aIndex < static_cast<int>(fProjects.size()) ? aIndex : -1;
}

void TcProjectManager::ReloadProjects(const std::string& aName) {
    // Taken before the list is cleared below, because GetSelectedProject indexes the old list with
    // the old selection.
    const std::string remembered = aName.empty() ? GetSelectedProject() : aName;
    fProjectInifile->LoadFromFile(fVorPlanIniFile);
    TStringList keys;
    fProjectInifile->ReadSection("Projects", keys);
    fProjects.clear();
    for (int k = 0; k < keys.Count(); ++k)
        fProjects.push_back(keys[k]);
    fProjectIniChanged = false;
    // The first entry is set beforehand as the fallback: Select leaves it in place when the
    // remembered name is no longer listed.
    fSelected = fProjects.empty() ? -1 : 0;
    Select(remembered);
}

void TcProjectManager::SaveProjects() {
    fs::path folder = fs::path(fVorPlanIniFile).parent_path();
    std::error_code error;
    if (!folder.empty()) fs::create_directories(folder, error);
    // a settings file kept as a link (to a folder of dotfiles) is written where it points
    std::string target = fVorPlanIniFile;
    // For a link whose target does not exist canonical fails and yields an empty path; the next
    // line then falls back to the settings path itself.
    if (fs::is_symlink(target, error)) target = fs::canonical(target, error).string();
    if (target.empty()) target = fVorPlanIniFile;
    // the automatic logins hold passwords: the file is the user's alone
    SaveIniFile(*fProjectInifile, target, true);
    fProjectIniChanged = false;
}

void TcProjectManager::AddProject(const std::string& aName, const std::string& aFolder) {
    CheckProjectName(aName);
    fProjectInifile->WriteString("Projects", aName, "");
    fProjectInifile->WriteString(aName, "Folder", aFolder);
    // Only the settings change here; fProjects does not hold the new name until the caller runs
    // ReloadProjects.
    fProjectIniChanged = true;
    SaveProjects();
}

std::string TcProjectManager::GetSelectedProject() const {
    return fSelected >= 0 ? fProjects[static_cast<size_t>(fSelected)] : std::string();
}

std::string TcProjectManager::GetProjectFolder() const {
    const std::string name = GetSelectedProject();
    if (name.empty()) return {};
    const std::string folder = fProjectInifile->ReadString(name, "Folder", "");
    // A project without a Folder key lies directly in the default root, returned without its
    // trailing separator: "/home/u/Projects/" becomes "/home/u/Projects".
    return folder.empty() ? RemoveTrailingBackslash(fDataFolderRoot) : folder;
}

std::string TcProjectManager::ProjectOrCommon(const std::string& aKey) const {
    const std::string name = GetSelectedProject();
    if (name.empty()) return {};
    // A marker as the default tells an absent key from an empty one. With AutoLogin= in the
    // project's section the empty value is returned and Common is not asked, so a project can
    // switch a common value off; "null" in whatever case leads to Common.
    const std::string absent = "\x01";
    const std::string own = fProjectInifile->ReadString(name, aKey, absent);
    if (own != absent && !SameText(own, "null")) return own;
    return fProjectInifile->ReadString("Common", aKey, "");
}

std::string TcProjectManager::GetAutoLogin() const {
    return ProjectOrCommon("AutoLogin");
}

std::string TcProjectManager::GetStartupParameters() const {
    return ProjectOrCommon("StartupParameters");
}

std::string TcProjectManager::GetProjectIniFileName(bool aCheck) const {
    const std::string name = GetSelectedProject();
    if (name.empty()) return {};
    const std::string folder = GetProjectFolder();
    if (folder.empty()) RaiseUserError("Project folder unknown.");
    // The name comes from the settings file, which can be edited by hand, so it is checked again
    // before it becomes part of a path.
    CheckProjectName(name);
    const std::string file = (fs::path(folder) / (name + ".ini")).string();
    std::error_code error;
    if (aCheck && !fs::is_regular_file(file, error))
        RaiseUserErrorFmt("Project settings file (%s.ini) is missing in folder (%s).", {name, folder});
    return file;
}

std::string TcProjectManager::GetActiveDatabase() const {
    if (GetSelectedProject().empty()) return {};
    TcIniStringList ini;
    // The check raises when the file is missing, so loading starts only once a regular file was
    // found there.
    ini.LoadFromFile(GetProjectIniFileName(true));
    return ActiveDatabaseOf(ini);
}

std::string DefaultVorPlanIniFile() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    fs::path folder;
    // Only an absolute path counts; a relative one is ignored like an unset variable and HOME is
    // used.
    if (config != nullptr && config[0] == '/') {
        folder = config;
    } else {
        const char* home = std::getenv("HOME");
        folder = fs::path(home != nullptr && home[0] != '\0' ? home : "/tmp") / ".config";
    }
    return (folder / "vorlane" / "VorPlan.ini").string();
}

std::string VorPlanIniFileOf(const std::vector<std::string>& aArguments, std::string& aError) {
    std::string file;
    aError.clear();
    for (size_t k = 0; k < aArguments.size(); ++k) {
        if (MatchesSwitch("CONFIGFILE", aArguments[k])) {
            if (k + 1 >= aArguments.size()) {
                aError = "CONFIGFILE needs a file name";
                return {};
            }
            // Steps over the switch's value so that the loop does not take it for an argument.
            // When the switch is repeated, the last file wins.
            file = aArguments[++k];
        } else {
            aError = "unknown argument " + aArguments[k];
            return {};
        }
    }
    if (file.empty()) return DefaultVorPlanIniFile();
    std::error_code error;
    const fs::path absolute = fs::absolute(file, error);
    // A relative name is resolved against the current folder now, so a later change of that folder
    // does not move the settings file.
    return error ? file : absolute.string();
}

} // namespace vor::plan
