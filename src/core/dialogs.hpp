// The file and folder dialogs the core routines and scripts ask for. The
// desktop installs an implementation that shows the real dialogs; until then
// (command-line programs, servers, tests) the headless one answers: no user
// can confirm a dialog, so every prompt returns false and leaves its argument
// unchanged.
#pragma once

#include <string>
#include <string_view>

namespace vor {

//! Option bits of `SelectFolderDialog`.
constexpr int sfdNewFolderButton = 1;
constexpr int sfdEditBox = 2;
constexpr int sfdSharedFolders = 4;
constexpr int sfdNewDialogStyle = 8;
constexpr int sfdShowFiles = 16;
constexpr int sfdValidate = 32;

class IDialogs {
public:
    virtual ~IDialogs() = default;
    //! Save dialog asking before overwriting an existing file.
    virtual bool PromptForSaveFileName(std::string_view aTitle, std::string_view aDefaultExt,
                                       std::string_view aInitialDir, std::string_view aFilter,
                                       std::string& aFileName) = 0;
    //! Open dialog requiring an existing folder and file.
    virtual bool PromptForOpenFileName(std::string_view aTitle, std::string_view aDefaultExt,
                                       std::string_view aInitialDir, std::string_view aFilter,
                                       std::string& aFileName) = 0;
    //! The folder browser (file-system folders only) with the option bits above;
    //! a typed path that fails validation shows "\"%s\" is an invalid path".
    virtual bool SelectFolderDialog(std::string_view aCaption, std::string_view aRoot, std::string& aFolder,
                                    int aOptions) = 0;
    //! Asks for a user name and a password under aCaption, starting from the
    //! values given; true when confirmed (both then hold what was entered).
    //! Without windows no one can log in: the default answers false.
    virtual bool LoginDialog(std::string_view aCaption, std::string& aUserName, std::string& aPassword) {
        (void)aCaption;
        (void)aUserName;
        (void)aPassword;
        return false;
    }
    //! Asks for one line of text under aCaption with aPrompt, starting from
    //! aValue; true when confirmed (aValue then holds what was entered).
    //! Without windows no one answers: the default answers false.
    virtual bool InputQuery(std::string_view aCaption, std::string_view aPrompt, std::string& aValue) {
        (void)aCaption;
        (void)aPrompt;
        (void)aValue;
        return false;
    }
};

//! The answers of a program without windows: nothing is ever confirmed.
class THeadlessDialogs : public IDialogs {
public:
    bool PromptForSaveFileName(std::string_view, std::string_view, std::string_view, std::string_view,
                               std::string&) override {
        return false;
    }
    bool PromptForOpenFileName(std::string_view, std::string_view, std::string_view, std::string_view,
                               std::string&) override {
        return false;
    }
    bool SelectFolderDialog(std::string_view, std::string_view, std::string&, int) override { return false; }
};

//! The installed dialogs; the headless ones until a program installs its own.
IDialogs& Dialogs();
//! Installs dialogs (not owned); nullptr restores the headless ones.
void SetDialogs(IDialogs* aDialogs);

bool PromptForSaveFileName(std::string_view aTitle, std::string_view aDefaultExt,
                           std::string_view aInitialDir, std::string_view aFilter, std::string& aFileName);
bool PromptForOpenFileName(std::string_view aTitle, std::string_view aDefaultExt,
                           std::string_view aInitialDir, std::string_view aFilter, std::string& aFileName);
//! The folder dialog with a new-folder button, an edit box, the new style and
//! path validation, starting at aFolder without its trailing delimiter (at no
//! folder when aFolder does not exist). True when a folder was chosen.
bool PromptForFolder(std::string_view aCaption, std::string& aFolder);

} // namespace vor
