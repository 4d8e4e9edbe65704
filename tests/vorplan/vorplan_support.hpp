// What the project manager's tests share: a sandbox folder with the
// manager's settings file, the window's questions answered from a script, and
// the core's dialogs answered the same way.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/dialogs.hpp"
#include "desktop/vorplan/project_manager.hpp"

namespace vor::test {

namespace fs = std::filesystem;

//! A fresh folder, removed at the end.
class TSandbox {
public:
    TSandbox() {
        std::string pattern = (fs::temp_directory_path() / "vorplan_XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        Root = pattern;
        // the Firebird server (in the server runs) writes backups here
        fs::permissions(Root, fs::perms::all);
    }
    ~TSandbox() {
        std::error_code ignored;
        fs::remove_all(Root, ignored);
    }
    std::string operator/(const std::string& aName) const { return (Root / aName).string(); }
    fs::path Root;
};

inline std::string ReadFile(const std::string& aFileName) {
    std::ifstream in(aFileName, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::string& aFileName, const std::string& aText) {
    fs::create_directories(fs::path(aFileName).parent_path());
    std::ofstream(aFileName, std::ios::binary) << aText;
}

//! The window's side of the operations, answered from queues.
class TScriptedUi : public plan::IProjectManagerUi {
public:
    bool EditProjectOptions(plan::TProjectOptions& aOptions) override {
        OfferedOptions.push_back(aOptions);
        if (Options.empty()) return false;
        aOptions = Options.front();
        Options.pop_front();
        return true;
    }
    void EditFile(const std::string& aFileName) override { Edited.push_back(aFileName); }
    bool Ask(const std::string& aText) override {
        Asked.push_back(aText);
        return Answer;
    }
    void ProgressBegin() override { ++ProgressShown; }
    void SetAction(const std::string& aText) override { ProgressLines.push_back(aText); }
    void ProgressEnd() override { ++ProgressFreed; }
    void ProcessMessages() override {}

    std::deque<plan::TProjectOptions> Options;
    std::vector<plan::TProjectOptions> OfferedOptions;
    bool Answer = false;
    std::vector<std::string> Asked;
    std::vector<std::string> Edited;
    std::vector<std::string> ProgressLines;
    int ProgressShown = 0;
    int ProgressFreed = 0;
};

//! File choices, logins and one-line answers from queues (an empty queue cancels).
class TScriptedDialogs : public THeadlessDialogs {
public:
    TScriptedDialogs() { SetDialogs(this); }
    ~TScriptedDialogs() override { SetDialogs(nullptr); }
    bool PromptForSaveFileName(std::string_view aTitle, std::string_view, std::string_view, std::string_view,
                               std::string& aFileName) override {
        return Take(aTitle, aFileName);
    }
    bool PromptForOpenFileName(std::string_view aTitle, std::string_view, std::string_view, std::string_view,
                               std::string& aFileName) override {
        return Take(aTitle, aFileName);
    }
    bool InputQuery(std::string_view aCaption, std::string_view, std::string& aValue) override {
        return Take(aCaption, aValue);
    }
    bool LoginDialog(std::string_view aCaption, std::string& aUserName, std::string& aPassword) override {
        Logins.push_back(std::string(aCaption));
        if (!ConfirmLogin) return false;
        aUserName = UserName;
        aPassword = Password;
        return true;
    }

    //! Each entry answers one file dialog or question; "" keeps the proposal.
    std::deque<std::string> Answers;
    //! The titles asked and the proposals they came with.
    std::vector<std::string> Titles;
    std::vector<std::string> Proposals;
    bool ConfirmLogin = true;
    std::string UserName = "SYSDBA";
    std::string Password = "masterkey";
    std::vector<std::string> Logins;

private:
    bool Take(std::string_view aTitle, std::string& aValue) {
        Titles.emplace_back(aTitle);
        Proposals.push_back(aValue);
        if (Answers.empty()) return false;
        if (!Answers.front().empty()) aValue = Answers.front();
        Answers.pop_front();
        return true;
    }
};

//! The folder of the new-project scripts in the source tree.
inline std::string NewProjectScripts() {
    return std::string(VOR_SOURCE_DIR) + "/apps/vormend/New Project";
}

} // namespace vor::test
