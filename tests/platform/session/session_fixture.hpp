// A session on a platform database of its own: the project ini lists the
// fixture database as the only one, the session's cache folder lies in the
// test's temporary folder, and the presenter records what the session shows
// and the steps of its initialisation.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/text_routines.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/session/base_session.hpp"

namespace vor::test {

class TRecordingPresenter : public TcHeadlessPresenter {
public:
    void ShowMessage(const std::string& aMessage) override { Messages.push_back(aMessage); }
    void InitializeStep(std::string_view aStep) override { Steps.emplace_back(aStep); }
    std::vector<std::string> Messages;
    std::vector<std::string> Steps;
};

//! The base session with its cache folder in the test's folder.
class TTestSession : public TcBaseSession {
public:
    std::string GetCacheFolder() override {
        std::filesystem::create_directories(CacheFolder);
        return CacheFolder;
    }
    std::string CacheFolder;
};

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterFirebirdSession();
        Database = std::make_unique<PlatformDatabase>();
        WriteIni("");
        Session = MakeSession();
    }
    void TearDown() override {
        Session.reset();
        Database.reset();
    }

    //! The project ini: the fixture database as "Main", then aExtra.
    void WriteIni(const std::string& aExtra) {
        IniPath = Database->Folder() + "/project.ini";
        SaveStringAsUTF8("[Common]\nApplicationIdentifier=TESTAPP\n[Database]\nMain=" + Database->Path() +
                             "\n" + aExtra,
                         IniPath, false);
    }

    std::unique_ptr<TTestSession> MakeSession() {
        auto session = std::make_unique<TTestSession>();
        session->CacheFolder = Database->Folder() + "/cache";
        session->SetPresenter(&Presenter);
        session->SetIniFileName(IniPath);
        session->LoadIniSettings();
        return session;
    }

    //! Runs a statement on a connection of its own and commits it.
    void Exec(const std::string& aSQL) {
        auto db = Database->Connect();
        db->ExecSQL(aSQL);
        db->Transaction().Commit();
    }
    std::vector<std::string> Rows(const std::string& aSQL) {
        auto db = Database->Connect();
        std::vector<std::string> rows = QueryRows(*db, aSQL);
        db->Transaction().Commit();
        return rows;
    }

    void LoginFirstUser(const std::string& aRole = "Application") {
        Session->Login(kFirstUserName, "any", aRole);
    }

    std::unique_ptr<PlatformDatabase> Database;
    std::string IniPath;
    TRecordingPresenter Presenter;
    std::unique_ptr<TTestSession> Session;
};

//! The message of what aCall raises; "" when it raises nothing.
template <class F> std::string ErrorOf(F&& aCall) {
    try {
        aCall();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

} // namespace vor::test
