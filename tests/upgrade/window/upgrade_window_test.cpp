// The upgrade tool's window on real embedded databases, under the offscreen
// platform: the login, the check at start-up, an update with its lines shown
// while the steps run, a failing step, and the databases it cannot update.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>

#include "core/named_mutex.hpp"
#include "desktop/upgrade_window.hpp"
#include "desktop/virtual_listbox.hpp"
#include "platform/session/client_database_mark.hpp"
#include "sqlscript/scripter_language.hpp"
#include "upgrade_support.hpp"

namespace vor::test {
namespace {

using Lines = std::vector<std::string>;

//! Runs aAction on the modal dialog once it is shown; the action ends it.
void WhenModal(std::function<void(QWidget&)> aAction) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, aAction] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        aAction(*modal);
    });
    timer->start();
}

Lines OutputOf(const TfMain& aWindow) {
    Lines lines;
    for (int32_t i = 0; i < aWindow.Output().OutputLineCount(); ++i)
        lines.push_back(aWindow.Output().OutputLine(i));
    return lines;
}

bool Has(const Lines& aLines, const std::string& aLine) {
    return std::find(aLines.begin(), aLines.end(), aLine) != aLines.end();
}

std::string MetaVersion(const std::string& aPath) {
    auto db = ConnectDatabase(aPath);
    const std::string value = GetRegistryValue(*db, "VORLANE", "METAVERSION", true);
    db->Transaction().Commit(false);
    return value;
}

TcUpgradeSettings Login(const std::string& aPath, bool aWithPassword) {
    TcUpgradeSettings settings = SettingsFor(aPath);
    if (!aWithPassword) settings.Password.clear();
    return settings;
}

//! The text of the error box the action raises, which is closed.
std::string ErrorOf(std::function<void()> aAction) {
    std::string text;
    WhenModal([&text](QWidget& aModal) {
        EXPECT_EQ(aModal.objectName(), "ErrorMessage");
        if (auto* box = qobject_cast<QMessageBox*>(&aModal)) text = box->text().toStdString();
        aModal.close();
    });
    aAction();
    return text;
}

TEST(UpgradeWindow, BringsAVersion1DatabaseTo34WithItsProgressShown) {
    TempFolder folder;
    const std::string path = folder.File("window.fdb");
    CreateVersion1Database(path);

    // a database named at the start is checked once the window runs, after
    // the login is asked for
    std::string askedFor;
    WhenModal([&askedFor](QWidget& aLogin) {
        askedFor = aLogin.objectName().toStdString();
        aLogin.findChild<QLineEdit*>("Password")->setText(kFixturePassword);
        static_cast<QDialog&>(aLogin).accept();
    });
    TfMain window(Login(path, false), VOR_VORMEND_DIR);
    // what the window found when it was made; the check clears it
    EXPECT_TRUE(Has(OutputOf(window), "Orvelle Vorlane upgrade script, version 34."));
    window.show();
    EXPECT_EQ(window.ActionButton().text(), "&Check");
    QTRY_VERIFY_WITH_TIMEOUT(!window.CheckDatabase(), 20000);
    EXPECT_EQ(askedFor, "DatabaseLogin");
    EXPECT_EQ(window.Password(), kFixturePassword);
    Lines checked = OutputOf(window);
    EXPECT_FALSE(Has(checked, "Orvelle Vorlane upgrade script, version 34."));
    EXPECT_TRUE(Has(checked, "Current Orvelle Vorlane meta version: 1 (version 34 available)."));
    EXPECT_EQ(window.ActionButton().text(), "&Update");
    ASSERT_TRUE(window.ActionButton().isEnabled());

    // the lines of the steps appear while the steps run, one after the other
    std::set<std::string> seenRunning;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const int32_t count = window.Output().OutputLineCount();
        if (count > 0) seenRunning.insert(window.Output().OutputLine(count - 1));
    });
    sampler.start(1);
    QTest::mouseClick(&window.ActionButton(), Qt::LeftButton);
    sampler.stop();

    EXPECT_EQ(MetaVersion(path), "34");
    const Lines done = OutputOf(window);
    auto executing = std::find(done.begin(), done.end(), "Executing update version 2.");
    for (int version = 2; version <= 34; ++version, ++executing) {
        executing =
            std::find(executing, done.end(), "Executing update version " + std::to_string(version) + ".");
        ASSERT_NE(executing, done.end()) << "no line for step " << version;
    }
    int stepsSeenRunning = 0;
    for (const std::string& line : seenRunning)
        if (line.rfind("Executing update version ", 0) == 0) ++stepsSeenRunning;
    EXPECT_GT(stepsSeenRunning, 5) << "the output was not shown while the steps ran";
    // the update ends with "Done." and the check it runs again
    auto doneLine = std::find(done.begin(), done.end(), "Done.");
    ASSERT_NE(doneLine, done.end());
    EXPECT_TRUE(std::find(doneLine, done.end(),
                          "Current Orvelle Vorlane meta version: 34 (version 34 available).") != done.end());
    EXPECT_EQ(done.back(), "No update available.");
    EXPECT_FALSE(window.CheckDatabase());
    EXPECT_FALSE(window.ActionButton().isEnabled());

    const QString shot = QStringLiteral(VOR_SCREENSHOT_DIR "/vormend_window.png");
    EXPECT_TRUE(window.grab().save(shot)) << shot.toStdString();
}

TEST(UpgradeWindow, StopsAtAFailingStepAndResumesThere) {
    TempFolder folder;
    const std::string path = folder.File("failing.fdb");
    CreateVersion1Database(path);
    {
        // an object in the way of step 21
        auto engine = ConnectScriptEngine(path, false);
        RunScript(*engine, "CREATE TABLE Orv$Module (X INTEGER);", "conflict");
        engine->Disconnect();
    }
    TfMain window(Login(path, true), VOR_VORMEND_DIR);
    QTRY_VERIFY_WITH_TIMEOUT(!window.CheckDatabase(), 20000);
    {
        // while a desktop client has the database open nothing is updated
        TcClientDatabaseMark client(path);
        EXPECT_EQ(ErrorOf([&] { QTest::mouseClick(&window.ActionButton(), Qt::LeftButton); }),
                  "Please close Vorlane before updating.");
        EXPECT_EQ(MetaVersion(path), "1");
        EXPECT_TRUE(window.ActionButton().isEnabled());
    }
    const std::string error = ErrorOf([&] { QTest::mouseClick(&window.ActionButton(), Qt::LeftButton); });
    EXPECT_NE(error.find("ORV$MODULE"), std::string::npos) << error;

    const Lines output = OutputOf(window);
    auto failed = std::find_if(output.begin(), output.end(), [](const std::string& aLine) {
        return aLine.rfind("Error updating to version 21: ", 0) == 0;
    });
    ASSERT_NE(failed, output.end());
    EXPECT_TRUE(Has(output, "Executing update version 20."));
    EXPECT_FALSE(Has(output, "Executing update version 22."));
    EXPECT_TRUE(
        std::find(failed, output.end(), "Current Orvelle Vorlane meta version: 20 (version 34 available).") !=
        output.end());
    EXPECT_EQ(MetaVersion(path), "20");
    // the check after the failure offers the update again
    EXPECT_EQ(window.ActionButton().text(), "&Update");
    EXPECT_TRUE(window.ActionButton().isEnabled());

    {
        auto engine = ConnectScriptEngine(path, false);
        RunScript(*engine, "DROP TABLE Orv$Module;", "clear");
        engine->Disconnect();
    }
    QTest::mouseClick(&window.ActionButton(), Qt::LeftButton);
    EXPECT_EQ(MetaVersion(path), "34");
    const Lines resumed = OutputOf(window);
    EXPECT_EQ(std::count(resumed.begin(), resumed.end(), "Executing update version 20."), 1);
    EXPECT_TRUE(Has(resumed, "Executing update version 21."));
}

// A plain Firebird database is no platform database: the check reports it and
// raises the registry's error; only the script run and the plain-database
// upgrade are offered, and the upgrade makes it one at the newest version.
TEST(UpgradeWindow, TurnsAPlainDatabaseIntoAVorlaneDatabase) {
    TempFolder folder;
    const std::string plain = folder.File("plain.fdb");
    CreateEmptyDatabase(plain);
    TfMain window(Login(plain, true), VOR_VORMEND_DIR);
    std::string error;
    WhenModal([&error](QWidget& aModal) {
        if (auto* box = qobject_cast<QMessageBox*>(&aModal)) error = box->text().toStdString();
        aModal.close();
    });
    QTRY_VERIFY_WITH_TIMEOUT(!error.empty(), 20000);
    const Lines output = OutputOf(window);
    EXPECT_TRUE(std::any_of(output.begin(), output.end(), [](const std::string& aLine) {
        return aLine.find("Not a Vorlane database.") != std::string::npos;
    })) << output.back();
    EXPECT_FALSE(window.CheckDatabase());
    EXPECT_FALSE(window.ActionButton().isEnabled());
    QAction* executeScript = window.TasksMenu().actions().at(0);
    QAction* upgradeToVorlane = window.TasksMenu().actions().at(2);
    EXPECT_TRUE(executeScript->isEnabled());
    ASSERT_TRUE(upgradeToVorlane->isEnabled());

    // the failed read forgot the password: the upgrade asks for it again
    EXPECT_TRUE(window.Password().empty());
    std::string asked;
    WhenModal([&asked](QWidget& aModal) {
        asked = aModal.objectName().toStdString();
        if (auto* password = aModal.findChild<QLineEdit*>("Password")) password->setText(kFixturePassword);
        if (auto* dialog = qobject_cast<QDialog*>(&aModal)) dialog->accept();
    });
    upgradeToVorlane->trigger();
    EXPECT_EQ(asked, "DatabaseLogin");
    EXPECT_EQ(MetaVersion(plain), "34");
    const Lines upgraded = OutputOf(window);
    EXPECT_TRUE(Has(upgraded, "Inserting Meta tables."));
    EXPECT_EQ(upgraded.back(), "No update available.");
    EXPECT_FALSE(upgradeToVorlane->isEnabled());
}

// A database that cannot be reached leaves the check pending without an error
// box and forgets the password, so the next action asks again.
TEST(UpgradeWindow, AFailedConnectionLeavesTheCheckPending) {
    TempFolder folder;
    TfMain window(Login("", true), VOR_VORMEND_DIR);
    window.show();
    // the start-up finds no database to check
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.ActionButton().isEnabled());
    window.DatabaseEdit().setText(QString::fromStdString(folder.File("missing.fdb")));
    EXPECT_TRUE(window.CheckDatabase());
    EXPECT_TRUE(window.Password().empty());
    EXPECT_TRUE(window.ActionButton().isEnabled());
    EXPECT_FALSE(window.TasksMenu().actions().at(0)->isEnabled());
    WhenModal([](QWidget& aLogin) {
        aLogin.findChild<QLineEdit*>("Password")->setText(kFixturePassword);
        static_cast<QDialog&>(aLogin).accept();
    });
    window.ExecuteCheckDatabase(true);
    const Lines missing = OutputOf(window);
    // the error text may take several lines
    EXPECT_TRUE(std::any_of(missing.begin(), missing.end(), [](const std::string& aLine) {
        return aLine.rfind("Error connecting to database (", 0) == 0;
    }));
    EXPECT_TRUE(window.CheckDatabase());
    EXPECT_EQ(window.ActionButton().text(), "&Check");
    EXPECT_TRUE(window.Password().empty());
}

// "Execute script" runs the converter file chosen in the open dialog.
TEST(UpgradeWindow, RunsAScriptFileChosenFromTheTasksMenu) {
    TempFolder folder;
    PlatformDatabase db;
    const std::string script = folder.File("script.xml");
    std::ofstream(script) << "<Data><SQL>INSERT INTO Orv$Keyword (Keyword) VALUES ('ZZWINDOW')</SQL></Data>";
    TfMain window(Login(db.Path(), true), VOR_VORMEND_DIR);
    QTRY_VERIFY_WITH_TIMEOUT(!window.CheckDatabase(), 20000);
    std::string title;
    WhenModal([&](QWidget& aModal) {
        auto& dialog = static_cast<QFileDialog&>(aModal);
        title = dialog.windowTitle().toStdString();
        dialog.selectFile(QString::fromStdString(script));
        static_cast<QDialog&>(dialog).accept();
    });
    window.TasksMenu().actions().at(0)->trigger();
    EXPECT_EQ(title, "Open script");
    const Lines output = OutputOf(window);
    EXPECT_TRUE(Has(output, "Executing script script.xml."));
    EXPECT_EQ(output.back(), "Done.");
    auto connection = ConnectDatabase(db.Path());
    EXPECT_EQ(
        connection->Transaction().GetDBInt("SELECT COUNT(*) FROM Orv$Keyword WHERE Keyword = 'ZZWINDOW'"), 1);
    connection->Transaction().Commit(false);
}

} // namespace
} // namespace vor::test

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    vor::ScripterLanguage = vor::TScripterLanguage::slEnglish;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
