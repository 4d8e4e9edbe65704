/*
 * Routes each prompt to the installed dialogs or, with none installed, to the headless object. The
 * prompt functions hand over a working copy of the caller's string. They write it back only after
 * a true result, whatever the implementation did to the copy.
 */
#include "core/dialogs.hpp"

#include <atomic>
#include <sys/stat.h>

#include "core/files.hpp"

namespace vor {

namespace {

THeadlessDialogs gHeadless;
std::atomic<IDialogs*> gDialogs{nullptr};

} // namespace

IDialogs& Dialogs() {
    // Loaded once, so the null test and the dereference use the same pointer even if SetDialogs
    // runs in between.
    IDialogs* dialogs = gDialogs.load();
    return dialogs ? *dialogs : gHeadless;
}

void SetDialogs(IDialogs* aDialogs) {
    gDialogs = aDialogs;
}

bool PromptForSaveFileName(std::string_view aTitle, std::string_view aDefaultExt,
                           std::string_view aInitialDir, std::string_view aFilter, std::string& aFileName) {
    std::string fileName = aFileName;
    if (!Dialogs().PromptForSaveFileName(aTitle, aDefaultExt, aInitialDir, aFilter, fileName)) return false;
    aFileName = fileName;
    return true;
}

bool PromptForOpenFileName(std::string_view aTitle, std::string_view aDefaultExt,
                           std::string_view aInitialDir, std::string_view aFilter, std::string& aFileName) {
    std::string fileName = aFileName;
    if (!Dialogs().PromptForOpenFileName(aTitle, aDefaultExt, aInitialDir, aFilter, fileName)) return false;
    aFileName = fileName;
    return true;
}

bool PromptForFolder(std::string_view aCaption, std::string& aFolder) {
    std::string folder = RemoveTrailingBackslash(aFolder);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) folder.clear();
    // 1 + 2 + 4 + 8 + 32 = 47; sfdShowFiles (16) is left out.
    const int options = sfdNewFolderButton | sfdEditBox | sfdSharedFolders | sfdNewDialogStyle | sfdValidate;
    if (!Dialogs().SelectFolderDialog(aCaption, "", folder, options)) return false;
    aFolder = folder;
    return true;
}

} // namespace vor
