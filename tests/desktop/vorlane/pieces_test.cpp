// The desktop client's pieces on their own: the command line and ini keys
// of the session, the frame registry, the navigator's buttons and keys, the
// progress window's layout text and the system information.
#include <QApplication>
#include <fstream>
#include <gtest/gtest.h>

#include "core/ini_string_list.hpp"
#include "desktop/frames/default_frame.hpp"
#include "desktop/frames/frame_registry.hpp"
#include "desktop/session/progress_window.hpp"
#include "desktop/session/system_info.hpp"
#include "desktop/session/win_session.hpp"
#include "vorlane_fixture.hpp"

namespace vor::test {
namespace {

// Each test builds one piece directly, without logging in, and compares its state with fixed
// values. The command line is shared by the whole process and read when a session is constructed,
// so it has to be set first; this helper keeps the two steps in that order. It stays set
// afterwards, which is why a test that needs a session sets its own. The ini and macro files are
// written to the demo project's folder before the session that reads them is made.
std::unique_ptr<TcBaseWinSession> SessionWith(const std::vector<std::string>& aArguments) {
    SetDesktopCommandLine(aArguments);
    return std::make_unique<TcBaseWinSession>();
}

// Runs a table of command lines through fresh sessions. Together the cases show that a switch is
// recognised in upper, lower or mixed case, and bare or with a leading dash or slash.
TEST(WinSessionTest, TheCommandLineSwitches) {
    const std::string lIni = DemoProject::Instance().Ini();
    const std::string lMacro = DemoProject::Instance().Folder() + "/macro.txt";
    // Mixes both line endings and a blank line: the last case expects two queued entries, so the
    // blank is dropped and no carriage return is left on the text. The temporary stream closes at
    // the end of the statement, so the file is complete before it is read.
    std::ofstream(lMacro) << "SILENTMODE\r\n\r\nVORLANE CLOSE\n";
    // Arguments is the input; the other members are the expected state of the session, with Queue
    // holding the startup macro lines in order.
    struct TCase {
        std::vector<std::string> Arguments;
        bool AutoLogin;
        std::string Role;
        bool Silent;
        bool Fast;
        std::vector<std::string> Queue;
    };
    // The first case gives the defaults: no automatic login, role Application, nothing queued.
    // With three values after AutoLogin, the third becomes the preferred role. CREATECACHE appears
    // twice in different spellings, yet queues CACHEDB CREATE once, and it also turns silent mode
    // on.
    const TCase cCases[] = {
        {{"CONFIGFILE", lIni}, false, "Application", false, false, {}},
        {{"/configfile", lIni, "-AutoLogin", "ann", "secret", "Development"},
         true,
         "Development",
         false,
         false,
         {}},
        // two values after AUTOLOGIN: no switch, each value skipped on its own
        {{"CONFIGFILE", lIni, "AUTOLOGIN", "ann", "secret"}, false, "Application", false, false, {}},
        {{"CONFIGFILE", lIni, "-CREATECACHE", "createcache"},
         false,
         "Application",
         true,
         false,
         {"CACHEDB CREATE"}},
        {{"CONFIGFILE", lIni, "fastlogin", "STARTUPMACRO", lMacro},
         false,
         "Application",
         false,
         true,
         {"SILENTMODE", "VORLANE CLOSE"}},
    };
    for (const TCase& c : cCases) {
        std::unique_ptr<TcBaseWinSession> lSession = SessionWith(c.Arguments);
        // Names the failing case by its last argument, since all cases share the same checks.
        SCOPED_TRACE(c.Arguments.back());
        EXPECT_TRUE(lSession->ConfigFileError().empty());
        EXPECT_EQ(lSession->AutoLogin, c.AutoLogin);
        EXPECT_EQ(lSession->PreferredRole, c.Role);
        EXPECT_EQ(lSession->SilentMode, c.Silent);
        EXPECT_EQ(lSession->FastLogin, c.Fast);
        EXPECT_EQ(lSession->StartupMacroScript(), c.Queue);
        EXPECT_EQ(lSession->ActiveDatabaseName(), "Demo") << "the entry Active names it and leaves the list";
        EXPECT_EQ(lSession->AvailableDatabases.Count(), 1);
    }
}

TEST(WinSessionTest, AMissingConfigFileIsNamedAndTheOnlyDatabaseIsActive) {
    // The temporary session lives until the end of the full expression, so its error text can be
    // compared here.
    EXPECT_EQ(SessionWith({"CONFIGFILE", "/nowhere/x.ini"})->ConfigFileError(),
              "Config file /nowhere/x.ini not found.");
    const std::string lIni = DemoProject::Instance().Folder() + "/one.ini";
    // This file has no Active entry, so the only database listed has to become the active one.
    std::ofstream(lIni) << "[Database]\nOnly=" << DemoProject::Instance().Folder() << "/demo.fdb\n";
    std::unique_ptr<TcBaseWinSession> lSession = SessionWith({"CONFIGFILE", lIni});
    EXPECT_EQ(lSession->ActiveDatabaseName(), "Only");
    lSession->AddStartupMacroScript("CACHEDB CREATE");
    // Differs from the queued line only in case and must count as the same line.
    lSession->AddStartupMacroScript("cachedb create");
    EXPECT_EQ(lSession->StartupMacroScript().size(), 1u) << "a line is queued once";
    EXPECT_TRUE(lSession->HasStartupMacroScriptLine("CacheDB Create"));
}

// Registers one word twice in different case and looks it up in a third spelling. lMade records
// which factory ran: 1 for the first, 2 if the later registration had replaced it.
TEST(FrameRegistryTest, TheFirstRegistrationOfAWordWinsInAnyCase) {
    int lMade = 0;
    // Returning null is enough, because the test only asks which factory is called and uses no
    // frame.
    RegisterFrameClass("Gauge", [&](const TcFrameCreateArgs&) -> TfrBase* {
        lMade = 1;
        return nullptr;
    });
    RegisterFrameClass("GAUGE", [&](const TcFrameCreateArgs&) -> TfrBase* {
        lMade = 2;
        return nullptr;
    });
    const TcFrameClass* lClass = FrameManager().Find("gAuGe");
    ASSERT_NE(lClass, nullptr);
    (*lClass)(TcFrameCreateArgs{});
    EXPECT_EQ(lMade, 1);
    // From here on the words are ones the test has not registered itself, so they must already be
    // in the registry.
    EXPECT_NE(FrameManager().Find("up/down"), nullptr);
    EXPECT_NE(FrameManager().Find("Default"), nullptr);
    for (const char* lKind : {"MEMO", "TEXT", "IMAGE", "DOCUMENT", "LOG", "HTMLEDIT", "GRAPH"})
        EXPECT_NE(FrameManager().Find(lKind), nullptr) << lKind;
    EXPECT_EQ(FrameManager().Find("NOSUCH"), nullptr);
}

TEST(NavigatorTest, ButtonsShortCutsAndTheViewSwitch) {
    QWidget lScope;
    // The fifth argument is a set of button bits; 0 stands for all buttons, not for none.
    TcDBNavigator lAll(&lScope, &lScope, 0, 0, 0, nullptr, true);
    // The width comes to 238: nine times 24 for buttons, two gaps of 10 between the groups and 2
    // more.
    EXPECT_EQ(lAll.size(), QSize(24 + 24 + 10 + 5 * 24 + 10 + 2 * 24 + 2, 26)) << "all ten, grouped";
    EXPECT_EQ(lAll.View(), TcDBNavigatorView::nvRecordview);
    EXPECT_EQ(lAll.Action(nbEdit)->shortcut(), QKeySequence(Qt::Key_F2));
    EXPECT_EQ(lAll.Action(nbPost)->shortcut(), QKeySequence(Qt::Key_F3));
    EXPECT_EQ(lAll.Action(nbCancel)->shortcut(), QKeySequence(Qt::Key_F4));
    EXPECT_EQ(lAll.Action(nbSearch)->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(lAll.Action(nbAdd)->shortcut(), QKeySequence(Qt::Key_F9));
    EXPECT_EQ(lAll.Action(nbNext)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Period));
    EXPECT_EQ(lAll.Action(nbPrior)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_TRUE(lAll.Action(nbDelete)->shortcut().isEmpty());
    // F8 goes to the grid from the record view, and back from the grid
    EXPECT_EQ(lAll.Action(nbGrid)->shortcut(), QKeySequence(Qt::Key_F8));
    EXPECT_TRUE(lAll.Action(nbRecordView)->shortcut().isEmpty());
    int lChanges = 0;
    // Set after construction, so only the switch below is counted; one SetView must report exactly
    // one change.
    lAll.OnViewChange = [&] { ++lChanges; };
    lAll.SetView(TcDBNavigatorView::nvGrid);
    EXPECT_EQ(lChanges, 1);
    EXPECT_TRUE(lAll.Action(nbGrid)->shortcut().isEmpty());
    EXPECT_EQ(lAll.Action(nbRecordView)->shortcut(), QKeySequence(Qt::Key_F8));
    // the detail variants take Ctrl; off clears every key
    lAll.SetUseDetailShortCuts(true);
    EXPECT_EQ(lAll.Action(nbEdit)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F2));
    EXPECT_EQ(lAll.Action(nbPost)->shortcut(), QKeySequence(Qt::Key_F3)) << "post and cancel stay plain";
    lAll.SetUseDetailShortCuts(false);
    // Post kept F3 in the detail variant too, so its empty key can only come from switching the
    // shortcuts off.
    lAll.SetEnableShortCuts(false);
    EXPECT_TRUE(lAll.Action(nbPost)->shortcut().isEmpty());
    // without a dataset every button is off
    lAll.UpdateActions();
    EXPECT_FALSE(lAll.Action(nbNext)->isEnabled());
    EXPECT_FALSE(lAll.Action(nbRecordView)->isEnabled());

    // Each button is selected by the bit at its own position. Two buttons give 2 * 24 + 2 = 50
    // with no group gap.
    TcDBNavigator lTwo(&lScope, &lScope, 0, 0, (1u << nbPrior) | (1u << nbNext), nullptr, true);
    EXPECT_EQ(lTwo.size(), QSize(2 * 24 + 2, 26));
    EXPECT_EQ(lTwo.View(), TcDBNavigatorView::nvGrid) << "no record-view button: the grid";
    // A button left out of the set has no action, so callers must expect null here.
    EXPECT_EQ(lTwo.Action(nbEdit), nullptr);
}

TEST(ProgressWindowTest, TheLayoutTextPlacesAndStylesBothLines) {
    // Has to come before the session, which reads the command line in its constructor. The session
    // is declared before the window and so outlives it.
    SetDesktopCommandLine({"CONFIGFILE", DemoProject::Instance().Ini()});
    TcBaseWinSession lSession;
    TfProgress lWindow(lSession, nullptr);
    TcIniStringList lLayout;
    // Only the header gets a section, and only two keys in it. Left=10 moves its x to 10, while
    // top 16 and size 485 by 23 stay at their defaults.
    lLayout.SetText("[Header]\nFont.Style.Italic=1\nLeft=10\n");
    lWindow.ApplyLayout(lLayout);
    EXPECT_TRUE(lWindow.C1().font().italic());
    EXPECT_EQ(lWindow.C1().geometry(), QRect(10, 16, 485, 23));
    EXPECT_FALSE(lWindow.C2().font().italic());
    EXPECT_EQ(lWindow.C2().geometry(), QRect(4, 40, 485, 109)) << "the text line takes its defaults";
    EXPECT_EQ(lWindow.C2().font().pointSize(), 10);
    EXPECT_EQ(lWindow.C2().palette().color(QPalette::WindowText), QColor(0, 0x40, 0));
    // The layout names no colour, so the header keeps its default even though other keys of its
    // section were applied.
    EXPECT_EQ(lWindow.C1().palette().color(QPalette::WindowText), QColor(128, 0, 0));
}

TEST(SystemTest, TheProgramAndTheUser) {
    TcSystem lSystem;
    EXPECT_EQ(lSystem.ExeFile().front(), '/') << "a full path";
    EXPECT_EQ(lSystem.ExeFolder().back(), '/');
    EXPECT_EQ(lSystem.ExeName(), "vorlane_tests");
    lSystem.SetUsername("ann");
    // The name is stored or returned in upper case, whatever the case it was set in.
    EXPECT_EQ(lSystem.Username(), "ANN");
    const std::string lTemp = lSystem.GetTempFile("vorlane");
    // rfind with start position 0 can only match at the beginning, so the result 0 means that the
    // path starts with the temp folder followed by the given prefix.
    EXPECT_EQ(lTemp.rfind(lSystem.TempFolder() + "vorlane", 0), 0u);
    // GetTempFile creates the file and does not just propose a name, so the test has to remove it.
    EXPECT_TRUE(std::filesystem::exists(lTemp));
    std::filesystem::remove(lTemp);
    // Three dots mean the dotted IPv4 form; a machine that reports no address passes without a
    // check.
    for (const std::string& lAddress : lSystem.GetIPAdresses())
        EXPECT_EQ(std::count(lAddress.begin(), lAddress.end(), '.'), 3) << lAddress;
}

} // namespace
} // namespace vor::test
