// The main window's own part in the demo project: its answer to the message
// server's request for the client information (over the test peer of the
// message-server client on loopback), the menu preview with the previewed
// view's rule set, and, on a screen narrower than 500 pixels (the handheld
// run of these tests, with a screen of its own), the wizard's buttons as
// pictures in its caption bar. Screenshots go to the build folder.
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTest>
#include <fstream>

#include "core/streams.hpp"
#include "core/strings.hpp"
#include "desktop/forms/show_views.hpp"
#include "desktop/forms/wizard_window.hpp"
#include "desktop/session/handheld_menu.hpp"
#include "desktop/session/menu_preview.hpp"
#include "desktop_client_fixture.hpp"
#include "platform/handlers/wizard_handler.hpp"
#include "platform/msgserver/client_info.hpp"
#include "platform/msgserver/session_ce_client.hpp"
#include "platform/msgserver/test_peer.hpp"
#include "platform/rules/rules.hpp"
#include "platform/scripts/rule_sets.hpp"
#include "platform/session/cached_config.hpp"

namespace vor::test {
namespace {

//! A desktop client whose configuration names the test peer as its message server.
class MessageServerTest : public DesktopClientTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        const std::string lIni = Project().Folder() + "/Vorlane-ce.ini";
        std::ifstream lPlain(Project().Ini());
        std::ofstream(lIni) << lPlain.rdbuf() << "\n[CE]\nServer=127.0.0.1\nPort=" << fPeer.Port() << "\n";
        SetDesktopCommandLine({"CONFIGFILE", lIni});
        fMain = std::make_unique<TfBaseMain>();
        fMain->show();
    }
    TcTestPeer fPeer;
};

// The server asks every client for its information (10000302); the client
// answers with its record (10000304): device, user, its end of the
// connection, the processor without a measured speed.
TEST_F(MessageServerTest, TheMainWindowAnswersTheServersRequestWithItsClientInformation) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    auto* lServer = dynamic_cast<TcSessionCEClient*>(fMain->Session().MessageServer());
    ASSERT_NE(lServer, nullptr) << "the configured server gives the session its client";
    ASSERT_TRUE(lServer->Client().Connect());
    ASSERT_TRUE(WaitFor([&] { return fPeer.WaitForClients(1, std::chrono::milliseconds(1)); }));
    ASSERT_TRUE(WaitFor([&] { return !lServer->Client().LocalAddress().empty(); }));
    fPeer.Send(cecmd::RequestClientInfo, "");
    std::vector<TcTestPeer::TReceived> lAnswers;
    ASSERT_TRUE(WaitFor([&] {
        lAnswers.clear();
        for (const auto& lPackage : fPeer.Received())
            if (lPackage.Command == cecmd::ClientInfo) lAnswers.push_back(lPackage);
        return !lAnswers.empty();
    }));
    TMemoryStream lStream(lAnswers.front().Data);
    TcClientInfo lInfo;
    lInfo.LoadFromStream(lStream);
    EXPECT_EQ(lStream.Position(), lStream.Size()) << "one record, nothing after it";
    TcBaseSession& lSession = fMain->Session();
    EXPECT_EQ(lInfo.ApplicationUserName, "DEMO");
    EXPECT_EQ(lInfo.UserID, lSession.User().ID);
    EXPECT_EQ(lInfo.ComputerID, lSession.Device().ID);
    EXPECT_EQ(lInfo.ComputerName, lSession.Device().Identifier);
    EXPECT_EQ(lInfo.IPNumber, "127.0.0.1");
    EXPECT_FALSE(lInfo.CPU.empty());
    EXPECT_EQ(lInfo.Speed, 0) << "the server's request is answered without measuring";
    // another command of the server is no request
    fPeer.Send(cecmd::FetchClientInfo, "");
    QTest::qWait(100);
    int lAnswered = 0;
    for (const auto& lPackage : fPeer.Received())
        lAnswered += lPackage.Command == cecmd::ClientInfo;
    EXPECT_EQ(lAnswered, 1);
}

//! The rule set of the previewed view (a compiled one, "li" + its
//! identifier): it takes the application menu's action CloseApplication.
int gPreviewRuns = 0;
class TcPreviewRuleSet : public TcSessionRuleSet {
public:
    TcPreviewRuleSet(TcRules&, void*, TcBaseHandler* aHandler, TcBaseSession& aSession)
        : TcSessionRuleSet(aSession, aHandler) {}
    void RegisterHandlers(TcRules& aRules) override {
        aRules.Add(rAction, "CloseApplication", rpNormal, TcEmptyMethod([] { ++gPreviewRuns; }));
    }
};

QAction* FindItem(QMenuBar& aBar, const QString& aMenu, const QString& aItem) {
    for (QAction* lTop : aBar.actions())
        if (lTop->menu() && lTop->menu()->title() == aMenu)
            for (QAction* lItem : lTop->menu()->actions())
                if (lItem->text() == aItem) return lItem;
    return nullptr;
}

// The preview shows the application menu whose items ask the previewed
// view's rule set first; once it is closed the menus no longer know the
// preview's rules.
TEST_F(DesktopClientTest, TheMenuPreviewRunsTheMenusActionsThroughTheViewsRuleSet) {
    static const bool sRegistered = [] {
        RegisterRuleSet("liPREVIEWED", RuleSetClassOf<TcPreviewRuleSet>());
        return true;
    }();
    (void)sRegistered;
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    TMessageAnswerer lAnswers;
    gPreviewRuns = 0;
    TfDefaultMenuPreview* lPreview = ShowMenuPreview(fMain->Session(), "PREVIEWED");
    ASSERT_NE(lPreview, nullptr);
    EXPECT_EQ(lPreview->Warning().text(),
              "Warning: If the associated rulesets are linked, the actions will be performed.");
    EXPECT_TRUE(lPreview->Warning().font().bold());
    EXPECT_EQ(lPreview->CloseButton().text(), "&Close");
    EXPECT_TRUE(lPreview->Rules().ActionDefined("CloseApplication"));
    EXPECT_TRUE(fMain->ShowsApplicationMenu());
    QAction* lLogOff = FindItem(*fMain->menuBar(), "Session", "Log off");
    ASSERT_NE(lLogOff, nullptr);
    QTest::qWait(50);
    Screenshot(*fMain, "vorlane_menu_preview.png");
    lLogOff->trigger();
    QTest::qWait(50);
    EXPECT_EQ(gPreviewRuns, 1) << "the previewed view's rule set answered";
    EXPECT_TRUE(fMain->isVisible() && fMain->LoggedIn()) << "the window's own action did not run";

    QTest::mouseClick(&lPreview->CloseButton(), Qt::LeftButton);
    QPointer<TfDefaultMenuPreview> lGone(lPreview);
    ASSERT_TRUE(WaitFor([&] { return lGone.isNull(); }));
    EXPECT_TRUE(fMain->MdiArea().subWindowList().isEmpty());
    EXPECT_TRUE(fMain->ShowsApplicationMenu()) << "outside development mode there is no development menu";
    // the two menus take turns in the menu bar
    fMain->DevMenuAction().trigger();
    EXPECT_FALSE(fMain->ShowsApplicationMenu());
    EXPECT_EQ(FindItem(*fMain->menuBar(), "Session", "Log off"), nullptr);
    fMain->Session().Actions().ExecuteLibraryAction("ApplicationMenu");
    EXPECT_TRUE(fMain->ShowsApplicationMenu()) << "the command library's ApplicationMenu";
    auto* lItem = dynamic_cast<TcAction*>(FindItem(*fMain->menuBar(), "Session", "Log off"));
    ASSERT_NE(lItem, nullptr);
    EXPECT_EQ(lItem->MenuRules().front(), nullptr) << "the preview's rules are gone from the menu";
    EXPECT_TRUE(lAnswers.Texts.empty()) << lAnswers.Texts.front();
}

//! The handheld run of these tests: a screen of 480 x 640 pixels.
class HandheldTest : public DesktopClientTest {};

// Runs only on a screen narrower than 500 pixels (the handheld run): the
// wizard fills the main window, its caption bar keeps no buttons of its own
// and holds Cancel/Close, Next and Back from the right as the configuration's
// pictures; Cancel turns into Close on the last page.
TEST_F(HandheldTest, TheWizardsButtonsArePicturesInItsCaptionBar) {
    if (QApplication::primaryScreen()->geometry().width() >= 500) GTEST_SKIP() << "not a handheld screen";
    const std::pair<const char*, QColor> cPictures[] = {{"BMP_HANDHELD_WIZARD_PREVIOUS", Qt::blue},
                                                        {"BMP_HANDHELD_WIZARD_NEXT", Qt::green},
                                                        {"BMP_HANDHELD_WIZARD_CANCEL", Qt::red},
                                                        {"BMP_HANDHELD_WIZARD_CLOSE", Qt::black}};
    {
        std::unique_ptr<TcDatabase> lDB = fMain->Session().CreateDatabase("Demo");
        for (const auto& [lName, lColour] : cPictures) {
            auto lInsert =
                lDB->CreateQry("INSERT INTO Orv$Config (Identifier, Data, DataType) VALUES (:I, :D, 'png')");
            lInsert->ParamByName("I").SetAsString(lName);
            TMemoryStream lData(Png(16, 16, lColour));
            lInsert->ParamByName("D").LoadFromStream(lData);
            lInsert->Execute();
        }
        lDB->Transaction().Commit();
    }
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    {
        // the pictures are new: the configuration cache of the build folder
        // may remember them as missing from a run without them
        (void)fMain->Session().HasConfigData(cPictures[0].first);
        auto lItems = fMain->Session().CachedConfig()->Items().LockList();
        for (size_t i = lItems->size(); i-- > 0;)
            if (StartsText("BMP_HANDHELD_WIZARD_", (*lItems)[i]->Identifier)) {
                (*lItems)[i]->DeleteFile();
                lItems->erase(lItems->begin() + static_cast<std::ptrdiff_t>(i));
            }
    }
    EXPECT_FALSE(fMain->menuBar()->isVisible()) << "a handheld has the menu as a page";
    TfHandHeldMenu* lMenu = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        for (QMdiSubWindow* lSub : fMain->MdiArea().subWindowList())
            if (auto* lCandidate = dynamic_cast<TfHandHeldMenu*>(lSub->widget())) lMenu = lCandidate;
        return lMenu != nullptr;
    }));
    TMessageAnswerer lAnswers;
    TcVariables lVariables;
    fMain->Session().Actions().ShowWizard("PlanVisit", nullptr, {}, &lVariables, nullptr);
    TfBaseWizard* lWizard = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        for (QMdiSubWindow* lSub : fMain->MdiArea().subWindowList())
            if (auto* lCandidate = dynamic_cast<TfBaseWizard*>(lSub->widget());
                lCandidate && lCandidate->Initialized())
                lWizard = lCandidate;
        return lWizard != nullptr;
    }));
    auto* lSub = qobject_cast<QMdiSubWindow*>(lWizard->parentWidget());
    ASSERT_NE(lSub, nullptr);
    EXPECT_EQ(lSub->geometry(), QRect(QPoint(0, 0), fMain->MdiArea().viewport()->size()));
    EXPECT_FALSE(lSub->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint));
    QStyleOptionTitleBar lOption;
    lOption.initFrom(lSub);
    const int lCaption = lSub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &lOption, lSub);
    const auto lCheck = [&](QPushButton& aButton, int aPosition, QColor aColour) {
        EXPECT_EQ(aButton.parentWidget(), lSub) << aPosition;
        EXPECT_TRUE(aButton.isVisible()) << aPosition;
        EXPECT_TRUE(aButton.text().isEmpty()) << aPosition;
        EXPECT_EQ(aButton.geometry(),
                  QRect(lSub->width() - 5 - 28 * aPosition - 20, std::max(0, (lCaption - 20) / 2), 20, 20))
            << aPosition;
        const QImage lPicture = aButton.icon().pixmap(8, 8).toImage();
        ASSERT_FALSE(lPicture.isNull()) << aPosition;
        EXPECT_EQ(lPicture.pixelColor(4, 4), aColour) << aPosition;
    };
    lCheck(lWizard->CancelCloseButton(), 0, Qt::red);
    lCheck(lWizard->NextButton(), 1, Qt::green);
    lCheck(lWizard->BackButton(), 2, Qt::blue);
    EXPECT_EQ(lWizard->CancelCloseButton().toolTip(), "&Cancel");
    QTest::qWait(300); // the caption is drawn anew a moment after the last resize
    Screenshot(*lSub, "vorlane_handheld_wizard.png");

    // on the last page the Cancel picture becomes Close; back on the first
    // page the caption's Cancel picture ends the wizard
    TcWizardHandler& lHandler = lWizard->WizardHandler();
    const auto lPage = [&] { return lHandler.CurrentFrameHandler()->Identifier(); };
    ASSERT_EQ(lPage(), "FIND");
    lHandler.ActivateFrame(*lHandler.Frames().back());
    ASSERT_TRUE(WaitFor([&] { return lPage() == "DONE"; })) << lPage();
    EXPECT_EQ(lWizard->CancelCloseButton().icon().pixmap(8, 8).toImage().pixelColor(4, 4), QColor(Qt::black));
    EXPECT_EQ(lWizard->CancelCloseButton().toolTip(), "&Close");
    Screenshot(*lSub, "vorlane_handheld_wizard_last_page.png");
    lHandler.ActivateFrame(*lHandler.Frames().front());
    ASSERT_TRUE(WaitFor([&] { return lPage() == "FIND"; })) << lPage();
    EXPECT_EQ(lWizard->CancelCloseButton().icon().pixmap(8, 8).toImage().pixelColor(4, 4), QColor(Qt::red));
    lWizard->UpdateActions();
    QTest::mouseClick(&lWizard->CancelCloseButton(), Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] {
        for (QMdiSubWindow* lOpen : fMain->MdiArea().subWindowList())
            if (dynamic_cast<TfBaseWizard*>(lOpen->widget())) return false;
        return true;
    }));
    EXPECT_TRUE(lAnswers.Texts.empty()) << lAnswers.Texts.front();
}

} // namespace
} // namespace vor::test
