// The project manager's window on the offscreen platform: the first start
// leads to the project dialog, the project is made, the real web server is
// started on it from the window and answers over HTTP, and is stopped again.
// Screenshots of the windows go to the build folder.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/ini_string_list.hpp"
#include "core/processes.hpp"
#include "desktop/desktop_test_support.hpp"
#include "desktop/upgrade_window.hpp"
#include "desktop/vorplan/project_files.hpp"
#include "desktop/vorplan/vorplan_window.hpp"
#include "firebird/fb_database.hpp"
#include "platform/session/login_passwords.hpp"
#include "vorplan_support.hpp"

namespace vor::test {
namespace {

//! A port nobody listens on now.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

//! The whole answer to a GET of aPath, or "" when nobody answers.
std::string HttpGet(int aPort, const std::string& aPath) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(aPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request =
            "GET " + aPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        if (::send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            ssize_t n;
            while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                answer.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return answer;
}

//! Pumps the event loop until aDone or the time is up.
bool WaitFor(const std::function<bool()>& aDone, int aSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(aSeconds);
    while (!aDone()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

//! Writes the window's picture to the build folder ("<name>.png"; under a
//! real display server "<name>-<platform>.png").
void Screenshot(QWidget& aWindow, const char* aName) {
    const std::string platform = QGuiApplication::platformName().toStdString();
    const std::string file =
        std::string(VOR_BUILD_DIR) + "/" + aName + (platform == "offscreen" ? "" : "-" + platform) + ".png";
    EXPECT_TRUE(aWindow.grab().save(QString::fromStdString(file))) << file;
}

//! Presses the message box button of the given role.
void Press(QWidget& aModal, QMessageBox::StandardButton aButton) {
    auto& box = dynamic_cast<QMessageBox&>(aModal);
    box.button(aButton)->click();
}

TEST(VorPlanWindow, MakesAProjectAndRunsTheWebServerOnIt) {
#ifndef VORWEBSERVER_PROGRAM
    GTEST_SKIP() << "the web server is not built";
#else
    TSandbox box;
    // the server started under the sanitizers ends without the leak checker's report of the client library
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    const std::string serverFolder = fs::path(VORWEBSERVER_PROGRAM).parent_path().string();
    std::string question;
    std::string loginCaption;
    // the first start opens the project dialog at once; the name is filtered
    // when the edit is left, OK waits for both edits
    WhenModal([&](QWidget& aModal) {
        auto& dialog = dynamic_cast<plan::TfProjectOptions&>(aModal);
        Screenshot(dialog, "vorplan-project-options");
        EXPECT_EQ(dialog.NameEdit().text(), "Default");
        dialog.NameEdit().clear();
        dialog.FolderEdit().clear();
        EXPECT_FALSE(dialog.OkButton().isEnabled());
        QApplication::setActiveWindow(&dialog);
        dialog.NameEdit().setFocus();
        QTest::keyClicks(&dialog.NameEdit(), "Web/Shop");
        QTest::keyClick(&dialog.NameEdit(), Qt::Key_Tab); // leaves the name edit
        QTest::keyClicks(&dialog.FolderEdit(), QString::fromStdString(box / "projects"));
        EXPECT_EQ(dialog.NameEdit().text(), "WebShop");
        ASSERT_TRUE(dialog.OkButton().isEnabled());
        // the first user's password is asked for (the embedded database checks
        // none: the client checks it against the project's verifier), then the
        // database is made from the scripts, then the question comes
        WhenModal([&](QWidget& aLogin) {
            auto& login = dynamic_cast<TfDatabaseLogin&>(aLogin);
            loginCaption = Child<QLabel>(login, "Database").text().toStdString();
            EXPECT_EQ(login.UserName(), "SYSDBA");
            Child<QLineEdit>(login, "Password").setText("Shop-owner1");
            WhenModal([&](QWidget& aQuestion) {
                question = dynamic_cast<QMessageBox&>(aQuestion).text().toStdString();
                Press(aQuestion, QMessageBox::No);
            });
            login.accept();
        });
        dialog.OkButton().click();
    });
    plan::TfMain window(box / "VorPlan.ini", serverFolder);
    window.Manager().SetNewProjectFolder(NewProjectScripts());
    window.show();
    ASSERT_TRUE(WaitFor([&] { return !question.empty(); }, 120));
    EXPECT_EQ(question, "Run project WebShop?");
    EXPECT_EQ(loginCaption, "First login of project WebShop");
    EXPECT_TRUE(CheckLoginPassword(box / "projects/WebShop.passwords", "SYSDBA", "Shop-owner1"));
    ASSERT_EQ(window.ProjectList().count(), 1);
    EXPECT_EQ(window.ProjectList().item(0)->text(), "WebShop");
    EXPECT_EQ(window.ProjectList().currentRow(), 0);
    EXPECT_TRUE(window.Action("Run WebVor")->isEnabled());
    // the window names the programs it cannot find: the client only when it
    // is not built beside the web server
    const bool clientBuilt = fs::exists(fs::path(serverFolder).parent_path() / "vorlane" / "vorlane");
    EXPECT_EQ(window.ProgramsNote().text().contains("vorlane"), !clientBuilt)
        << window.ProgramsNote().text().toStdString();
    Screenshot(window, "vorplan-main");

    // the web server's own settings go into the project's file beside the manager's keys
    const std::string ini = box / "projects/WebShop.ini";
    ASSERT_TRUE(fs::exists(box / "projects/WebShop.fdb"));
    const int port = FreePort();
    WriteFile(box / "site/index.html", "<html><body>VorPlan project site</body></html>");
    TcIniStringList config;
    config.LoadFromFile(ini);
    EXPECT_EQ(config.ReadString("Common", "LoginPasswordFile", ""), "WebShop.passwords");
    config.WriteInteger("WebServer", "Port", port);
    config.WriteString("WebServer", "SiteRoot", box / "site");
    config.WriteString("WebServer", "UserName", "SYSDBA");
    config.WriteString("WebServer", "LogFile", box / "webserver.log");
    plan::SaveIniFile(config, ini);

    auto* runWeb = window.findChild<QPushButton*>("RunWebVor");
    ASSERT_NE(runWeb, nullptr);
    QTest::mouseClick(runWeb, Qt::LeftButton);
    EXPECT_EQ(window.findChild<QMessageBox*>("ErrorMessage"), nullptr);
    std::string page;
    WaitFor(
        [&] {
            page = HttpGet(port, "/index.html");
            return !page.empty();
        },
        60);
    EXPECT_EQ(page.rfind("HTTP/1.1 200", 0), 0u) << page << ReadFile(box / "webserver.log");
    EXPECT_NE(page.find("VorPlan project site"), std::string::npos) << page;

    int exitCode = -1;
    ASSERT_TRUE(
        ExecuteApplicationAndWait(VORWEBSERVER_PROGRAM, "stop CONFIGFILE \"" + ini + "\"", 0, "", exitCode));
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(HttpGet(port, "/index.html"), "");
    window.close();
#endif
}

TEST(VorPlanWindow, ActionsFollowTheSelectionAndTheAdvancedMenuListsThemAll) {
    TSandbox box;
    WriteFile(box / "VorPlan.ini", "[Projects]\nAlpha=\nBeta=\n[Alpha]\nFolder=" + box / "a" +
                                       "\n[Beta]\nFolder=" + box / "b" + "\n");
    plan::TfMain window(box / "VorPlan.ini", box / "bin");
    window.show();
    ASSERT_EQ(window.ProjectList().count(), 2);
    QStringList entries;
    for (QAction* action : window.AdvancedMenu().actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(entries.join(QLatin1Char('|')).toStdString(),
              "Edit Project S&ettings|&Remove Project|Delete Project|Rename Project|-|Copy Project|"
              "&Add Existing Project|Add Existing Database|-|Backup Database|Restore Database|"
              "Backup and Restore Database|-|Run &WebVor|&Run VorMend");
    Screenshot(window, "vorplan-two-projects");
    window.ProjectList().setCurrentRow(-1);
    for (const char* needsProject :
         {"Run", "Edit Project Settings", "Remove Project", "Run VorMend", "Restore Database", "Run WebVor",
          "Copy Project", "Delete Project", "Backup and Restore Database", "Rename Project"})
        EXPECT_FALSE(window.Action(needsProject)->isEnabled()) << needsProject;
    for (const char* always : {"New", "Add Existing Project", "Add Existing Database", "Backup Database"})
        EXPECT_TRUE(window.Action(always)->isEnabled()) << always;
    window.ProjectList().setCurrentRow(1);
    EXPECT_EQ(window.Manager().GetSelectedProject(), "Beta");
    EXPECT_TRUE(window.Action("Run")->isEnabled());
    // running a project without its file shows the error in the window
    WhenModal([&](QWidget& aModal) {
        EXPECT_EQ(aModal.objectName(), "ErrorMessage");
        EXPECT_EQ(dynamic_cast<QMessageBox&>(aModal).text().toStdString(),
                  "Cannot start project. [Error: Project settings file (Beta.ini) is missing in folder (" +
                      box / "b" + ").]");
        Press(aModal, QMessageBox::Ok);
    });
    window.Action("Run")->trigger();
    // the editor opens on a project's file and writes it back on OK
    WriteFile(box / "b/Beta.ini", "[Common]\r\nRole=Development\r\n");
    WhenModal([&](QWidget& aModal) {
        auto& editor = dynamic_cast<plan::TfEditor&>(aModal);
        EXPECT_EQ(editor.Editor().toPlainText().toStdString(), "[Common]\nRole=Development\n");
        editor.Editor().appendPlainText("Language=NL");
        Screenshot(editor, "vorplan-editor");
        Child<QPushButton>(editor, "OK").click();
    });
    window.Action("Edit Project Settings")->trigger();
    TcIniStringList ini;
    ini.LoadFromFile(box / "b/Beta.ini");
    EXPECT_EQ(ini.ReadString("Common", "Language", ""), "NL");
}

TEST(VorPlanWindow, RunningVorMendBlocksTheActionsUntilItEnds) {
    TSandbox box;
    fs::create_directories(box.Root / "p");
    plan::SaveIniText(box / "p/P.ini", plan::DatabaseProjectIniText("P", box / "p/P.fdb"));
    WriteFile(box / "VorPlan.ini", "[Projects]\nP=\n[P]\nFolder=" + box / "p" + "\n");
    WriteFile(box / "bin/vormend", "#!/bin/sh\nsleep 0.6\n");
    fs::permissions(box.Root / "bin/vormend", fs::perms::owner_all);
    plan::TfMain window(box / "VorPlan.ini", box / "bin");
    window.show();
    bool blockedMeanwhile = false;
    QTimer::singleShot(200, &window, [&] {
        blockedMeanwhile = !window.Action("New")->isEnabled() && !window.Action("Run")->isEnabled();
    });
    window.Action("Run VorMend")->trigger();
    EXPECT_TRUE(blockedMeanwhile);
    EXPECT_TRUE(window.Action("New")->isEnabled());
}

TEST(VorPlanWindow, BacksUpWithTheLoginDialogAndTheProgressWindow) {
    TSandbox box;
    const std::string database = box / "p/P.fdb";
    {
        fs::create_directories(box.Root / "p");
        auto db = TcDatabase::CreateInstance<TcDatabase_IBX>();
        db->CreateDatabase(database, "SYSDBA", {}, "UTF8");
        db->Disconnect();
    }
    plan::SaveIniText(box / "p/P.ini", plan::DatabaseProjectIniText("P", database));
    WriteFile(box / "VorPlan.ini", "[Projects]\nP=\n[P]\nFolder=" + box / "p" + "\n");
    plan::TfMain window(box / "VorPlan.ini", box / "bin");
    window.show();
    std::string caption;
    int progressLines = 0;
    // the login asks for the administrator; the progress window shows the service's lines meanwhile
    WhenModal([&](QWidget& aModal) {
        auto& login = dynamic_cast<TfDatabaseLogin&>(aModal);
        caption = Child<QLabel>(login, "Database").text().toStdString();
        // it stands on the progress window, which would cover it otherwise
        auto* progress = dynamic_cast<plan::TfDatabaseAction*>(login.parentWidget());
        EXPECT_TRUE(progress && progress->isVisible());
        EXPECT_EQ(login.UserName(), "SYSDBA");
        Child<QLineEdit>(login, "Password").setText("unchecked");
        login.accept();
    });
    auto* timer = new QTimer(&window);
    QObject::connect(timer, &QTimer::timeout, [&] {
        if (auto* progress = window.findChild<plan::TfDatabaseAction*>("DatabaseAction");
            progress && progress->isVisible() && progress->Label().text() != "Waiting...") {
            if (progressLines++ == 0) Screenshot(*progress, "vorplan-database-action");
        }
    });
    timer->start(1);
    window.Action("Backup Database")->trigger();
    timer->stop();
    EXPECT_EQ(caption, "SYSDBA login for backup");
    EXPECT_GT(progressLines, 0);
    EXPECT_TRUE(fs::is_regular_file(box / "p/P.01.fbk"));
    EXPECT_EQ(window.findChild<plan::TfDatabaseAction*>("DatabaseAction"), nullptr); // freed
    EXPECT_EQ(window.findChild<QMessageBox*>("ErrorMessage"), nullptr);
}

} // namespace
} // namespace vor::test
