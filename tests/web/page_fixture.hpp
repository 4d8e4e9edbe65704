// A site in a temporary folder and a runner of one page (template and page
// script) through the scripter, shared by the page tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <unistd.h>

#include "core/streams.hpp"
#include "web/web_connection.hpp"
#include "web/web_manager.hpp"
#include "web/web_scripter.hpp"
#include "web/web_site.hpp"

namespace vor {

namespace fs = std::filesystem;

class PageFixture : public ::testing::Test {
protected:
    void SetUp() override {
        fRoot = fs::temp_directory_path() / ("vorpage-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(fRoot);
        fs::create_directories(fRoot / "site" / "news");
        fs::create_directories(fRoot / "site" / "lib");
        fManager = std::make_unique<TcWebManager>(nullptr, false);
        fManager->AddSite(std::make_unique<TcWebSite>("demo", (fRoot / "site").string()));
    }
    void TearDown() override { fs::remove_all(fRoot); }

    void Write(const std::string& aName, const std::string& aText) {
        std::ofstream(fRoot / "site" / aName, std::ios::binary) << aText;
    }
    std::string SitePath(const std::string& aName) const { return (fRoot / "site" / aName).string(); }

    //! Runs template aHtml with page script file aScript (relative to the site; "" for none).
    std::unique_ptr<TcWebConnection> Run(const std::string& aHtml, const std::string& aScript,
                                         std::function<void(TcWebConnection&)> aPrepare = {}) {
        std::unique_ptr<TcWebConnection> connection =
            fConnectionFactory ? fConnectionFactory(*fManager, fManager->Site(0))
                               : std::make_unique<TcWebConnectionScriptable>(*fManager, fManager->Site(0));
        connection->fDocument = "/page.html";
        connection->fPath = "/page.html";
        if (aPrepare) aPrepare(*connection);
        auto scripter = CreateWebScripter("page", *connection, nullptr);
        std::string file = aScript.empty() ? std::string() : SitePath(aScript);
        scripter->Init(file);
        if (fWholeTexts) {
            scripter->SetHTMLText(aHtml);
            if (!file.empty()) scripter->SetScriptText(LoadFileToString(file));
        } else {
            scripter->HTML().SetText(aHtml);
            if (!file.empty()) scripter->Script().SetText(LoadFileToString(file));
        }
        scripter->Execute();
        return connection;
    }

    //! Runs hand the template and the script over as whole texts (as the server does), not as lists.
    bool fWholeTexts = false;
    //! Makes the connection of each run when set.
    std::function<std::unique_ptr<TcWebConnection>(TcWebManager&, TcWebSite*)> fConnectionFactory;
    fs::path fRoot;
    std::unique_ptr<TcWebManager> fManager;
};

} // namespace vor
