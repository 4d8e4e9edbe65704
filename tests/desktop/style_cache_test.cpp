// The desktop style guide on real widgets, and the cached queries of a real
// cache database telling the lists that show them to read them again.
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <filesystem>
#include <gtest/gtest.h>

#include "../platform/cachedb/cachedb_fixture.hpp"
#include "core/text_routines.hpp"
#include "desktop/cache_db_win.hpp"
#include "desktop/desktop_test_support.hpp"
#include "desktop/dialog_box.hpp"
#include "desktop/panel.hpp"
#include "desktop/style_guide_win.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/msgserver/session_ce_client.hpp"
#include "platform/session/base_session.hpp"

namespace vor {
namespace {

// A field colour that differs from the window colour, so that what takes it shows.
class TTintedStyleGuide : public TcStyleGuideWin {
public:
    // Red and blue are both E0, so the value reads the same whether the colour is stored red first
    // or blue first.
    TTintedStyleGuide() { fFieldNormalColor = 0xE0FFE0; }
};

TEST(StyleGuideWin, FieldsTakeTheirFontsAndColoursAndPanelsOnlyOnTheWindowColour) {
    TTintedStyleGuide lStyle;
    // The widgets below get this window as their parent, which deletes them with itself. That is
    // why nothing here frees them.
    QWidget lWindow;
    auto* lLabel = new QLabel(QStringLiteral("Name"), &lWindow);
    auto* lEdit = new QLineEdit(&lWindow);
    auto* lMemo = new QPlainTextEdit(&lWindow);
    auto* lList = new QListView(&lWindow);
    auto* lHTML = new THtmlView(&lWindow);
    auto* lOwnSheet = new THtmlView(&lWindow);
    // A sheet of the view's own, set before the style is applied. It has to survive both calls
    // below, while the view without one takes the style's sheet.
    lOwnSheet->document()->setDefaultStyleSheet(QStringLiteral("p {color: red}"));
    auto MakePanel = [&](const QColor& aColor) {
        auto* lPanel = new TmPanel(&lWindow);
        // Makes the panel paint its background from the palette's Window colour, the colour the
        // style looks at and replaces.
        lPanel->setAutoFillBackground(true);
        QPalette lPalette = lPanel->palette();
        lPalette.setColor(QPalette::Window, aColor);
        lPanel->setPalette(lPalette);
        return lPanel;
    };
    TmPanel* lWhite = MakePanel(Qt::white); // the window colour
    TmPanel* lYellow = MakePanel(Qt::yellow);
    lYellow->SetBoldTitle(true);
    // Remembered before the style is applied, to compare with afterwards.
    const QFont lTitleFont = lYellow->TitleLabel()->font();

    TQtStyleTarget lTarget(lWindow);
    lStyle.Apply(lTarget, 5);
    const QColor lField = DesktopColor(lStyle.FieldNormalColor());
    EXPECT_EQ(lField, QColor(0xE0, 0xFF, 0xE0));
    EXPECT_EQ(lLabel->font(), DesktopFont(lStyle.DefaultFont()));
    EXPECT_EQ(lEdit->font(), DesktopFont(lStyle.EditFont()));
    EXPECT_EQ(lMemo->font(), DesktopFont(lStyle.MemoFont()));
    // These differ in type but all draw their background with the palette's Base colour, so one
    // check serves the four.
    for (QWidget* lColoured : std::initializer_list<QWidget*>{lEdit, lMemo, lList, lHTML})
        EXPECT_EQ(lColoured->palette().color(QPalette::Base), lField);
    EXPECT_EQ(lHTML->document()->defaultStyleSheet(), QStr(lStyle.HTMLCSSText()));
    EXPECT_EQ(lOwnSheet->document()->defaultStyleSheet(), QStringLiteral("p {color: red}"));
    // White is the window colour, so this panel takes the field colour. The yellow one has a
    // colour of its own and keeps it.
    EXPECT_EQ(lWhite->palette().color(QPalette::Window), lField);
    EXPECT_EQ(lYellow->palette().color(QPalette::Window), QColor(Qt::yellow));
    EXPECT_EQ(lYellow->TitleLabel()->font(), lTitleFont); // the panel's title keeps the panel's font

    // old-style views (view-script version 1) get the sheet without body rules
    lStyle.ApplyTo(lWindow, 1);
    EXPECT_EQ(lHTML->document()->defaultStyleSheet(), QStr(lStyle.HTMLCSSOldStyle()));
    EXPECT_EQ(lOwnSheet->document()->defaultStyleSheet(), QStringLiteral("p {color: red}"));
    // Puts the view back to the look of a dialog: the dialog's sheet, on the button face colour
    // instead of the field colour.
    lStyle.RestoreDialogHTML(*lHTML);
    EXPECT_EQ(lHTML->document()->defaultStyleSheet(), QStr(lStyle.HTMLCSSDialog()));
    EXPECT_EQ(lHTML->palette().color(QPalette::Base), DesktopColor(clBtnFace));
}

TEST(StyleGuideWin, BodyRulesOfTheSheetAreReplacedLineByLine) {
    // Four lines for the edge cases: BODY in capitals counts as a body rule, bodyx does not, and
    // the last line has no line end.
    const std::string lSheet = "p {margin: 0}\r\nBODY {font-size: 9pt}\r\nbodyx {}\r\nbody {color: red}";
    EXPECT_EQ(ReplaceBodyRules(lSheet, "body {}"), "p {margin: 0}\r\nbody {}\r\nbodyx {}\r\nbody {}");
    // An empty replacement clears the text of a body rule but keeps its line end, so the sheet
    // still has four lines.
    EXPECT_EQ(ReplaceBodyRules(lSheet, ""), "p {margin: 0}\r\n\r\nbodyx {}\r\n");
    const std::string lWithout = "p {margin: 0}\r\ntd {padding: 2px}\r\n";
    // A sheet without a body rule comes back unchanged. The replacement is not added to it.
    EXPECT_EQ(ReplaceBodyRules(lWithout, "body {}"), lWithout);
    EXPECT_EQ(ReplaceBodyRules(lWithout, ""), lWithout);
    // the served sheets: the dialog's body rule is the plain dialog font
    TcStyleGuideWin lStyle;
    // The space after the word keeps a longer selector such as bodyx from matching.
    EXPECT_NE(lStyle.HTMLCSSText().find("body "), std::string::npos);
    EXPECT_NE(lStyle.HTMLCSSDialog().find("body {font-family: MS Sans Serif; font-size: 11px;"),
              std::string::npos);
    EXPECT_EQ(lStyle.HTMLCSSOldStyle().find("body "), std::string::npos);
}

TEST(StyleGuideWin, EditsAreMeasuredOnTheScreen) {
    TcStyleGuideWin lStyle;
    // Margins and arrow width depend on the screen and its style, so these checks ask for a
    // positive size and not for a fixed number.
    EXPECT_GT(lStyle.TextMargin().X, 0);
    EXPECT_GT(lStyle.ComboArrowWidth(), 0);
    EXPECT_EQ(lStyle.ComboExtraWidth(), 4);
    const TcFont& lFont = lStyle.EditFont();
    // A single & marks the accelerator key and is not drawn, so it must not add to the width. A
    // doubled one is drawn as one & and does.
    EXPECT_EQ(lStyle.TextWidth(lFont, "W&W"), lStyle.TextWidth(lFont, "WW"));  // the accelerator mark
    EXPECT_GT(lStyle.TextWidth(lFont, "W&&W"), lStyle.TextWidth(lFont, "WW")); // a written "&"
    EXPECT_GT(lStyle.TextWidth(lFont, "WWWW"), lStyle.TextWidth(lFont, "iiii"));
    // an edit holds its text and its margin on each side once (the margin
    // is the frame and the edit's own inner margin together)
    EXPECT_EQ(lStyle.ConvertHeight(lStyle.EditCharHeight(), 1),
              static_cast<int>(std::nearbyint(lStyle.EditCharHeight())) + 2 * lStyle.TextMargin().Y);
    // The width of all characters is rounded once, after multiplying. With a character width of
    // 6.2 and a margin of 3, ten characters give 62 + 6 = 68; rounding the character first would
    // give 60 + 6 = 66.
    EXPECT_EQ(lStyle.ConvertWidth(lStyle.EditCharWidth(), 10, 0),
              static_cast<int>(std::nearbyint(10 * lStyle.EditCharWidth())) + 2 * lStyle.TextMargin().X);
    // lround takes halves away from zero, where nearbyint normally takes them to the even number:
    // 12.5 becomes 13 here and 12 there. The two are not interchangeable.
    EXPECT_EQ(lStyle.DefaultCharHeightInt(), static_cast<int>(std::lround(lStyle.DefaultCharHeight())));
}

// The editor looks in the stored colour form ($00BBGGRR): red is $0000FF.
TEST(StyleGuideWin, CodeEditorLooks) {
    struct TCase {
        const char* fName;
        TCodeEditorStyle fStyle;
        TCodeToken fToken;
        QColor fForeground;
        bool fBold;
        bool fItalic;
    };
    // The flag given to the SQL and Pascal styles chooses the classic look, so the table holds
    // cases from both looks.
    const TCase cCases[] = {
        {"sql classic string", TcStyleGuideWin::SQLEditorStyle(true), TCodeToken::ctString, QColor(255, 0, 0),
         false, false},
        {"sql comment", TcStyleGuideWin::SQLEditorStyle(false), TCodeToken::ctComment, QColor(128, 128, 128),
         false, false},
        {"script key word", TcStyleGuideWin::PascalEditorStyle(false), TCodeToken::ctKeyWord,
         QColor(0, 0, 128), true, false},
        {"script comment", TcStyleGuideWin::PascalEditorStyle(false), TCodeToken::ctComment,
         QColor(0, 0, 128), false, true},
        {"script classic number", TcStyleGuideWin::PascalEditorStyle(true), TCodeToken::ctNumber,
         QColor(0, 255, 255), false, false},
        {"html value", TcStyleGuideWin::HTMLEditorStyle(), TCodeToken::ctValue, QColor(0, 0, 255), false,
         false},
    };
    for (const TCase& c : cCases) {
        SCOPED_TRACE(c.fName);
        // at() throws when a style has no format for the token, so a missing entry fails the test
        // instead of being compared as an empty format.
        const QTextCharFormat& lFormat = c.fStyle.fFormats.at(c.fToken);
        EXPECT_EQ(lFormat.foreground().color(), c.fForeground);
        EXPECT_EQ(lFormat.fontWeight() == QFont::Bold, c.fBold);
        EXPECT_EQ(lFormat.fontItalic(), c.fItalic);
    }
    const TCodeEditorStyle lClassic = TcStyleGuideWin::SQLEditorStyle(true);
    EXPECT_EQ(lClassic.fBackground, QColor(0, 0, 128)); // navy
    // The format carries the background too, since a format's background is painted over the
    // editor's.
    EXPECT_EQ(lClassic.fFormats.at(TCodeToken::ctString).background().color(), QColor(0, 0, 128));
    EXPECT_EQ(lClassic.fFileFilter, QStringLiteral("SQL files (*.sql)|*.sql"));
    QPlainTextEdit lEditor;
    TcStyleGuideWin::ApplyEditorStyle(lEditor, TcStyleGuideWin::HTMLEditorStyle());
    EXPECT_EQ(lEditor.font().family(), QStringLiteral("Courier New"));
    EXPECT_EQ(lEditor.font().pointSize(), 10);
    EXPECT_EQ(lEditor.palette().color(QPalette::Base), QColor(Qt::white));
}

// A session of the cache fixture's first user; its cache database is the
// desktop one, as the desktop's classes are registered.
class CachedQueryWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Registered before the session exists, because the login further down is what has to find
        // the desktop's cache classes.
        RegisterCacheDB();
        test::PlatformDatabase& lPlatform = test::CacheFixtureDatabase();
        fIni = fFolder.File("project.ini");
        SaveStringAsUTF8("[Common]\nApplicationIdentifier=TESTAPP\n[Database]\nMain=" + lPlatform.Path() +
                             "\n",
                         fIni, false);
        auto lDB = lPlatform.Connect();
        // The fixture database is shared between tests, so the cache stored by an earlier one is
        // removed and built anew. Both are done before fSession logs in, which then meets a fresh
        // cache.
        lDB->ExecSQL("DELETE FROM Orv$MemDB");
        lDB->Transaction().Commit(false);
        test::TestCacheSession lBuilder;
        test::BuildCache(*lDB, lBuilder);
        fSession = std::make_unique<TcBaseSession>();
        fSession->SetIniFileName(fIni);
        fSession->LoadIniSettings();
        fSession->Login(test::kFirstUserName, "any", "Application");
    }
    void TearDown() override {
        // The session goes first, while the loader it was opened with is still registered.
        fSession.reset();
        SessionClasses().RegisterCacheDBLoader(nullptr); // the other tests' sessions have no cache
        // The tests add items with an ID above 2. Removing them gives the next test the same two
        // rows to start from.
        Exec("DELETE FROM T_ITEM WHERE ID > 2");
    }
    // Works on a connection of its own and commits at once, as another client would. The session's
    // cache hears nothing of it until a test reports the change.
    static void Exec(const std::string& aSQL) {
        auto lDB = test::CacheFixtureDatabase().Connect();
        lDB->ExecSQL(aSQL);
        lDB->Transaction().Commit(false);
    }
    TcmCachedQueryWin& Query(TcCacheDBWin& aCache, const char* aIdentifier) {
        auto* lQuery = dynamic_cast<TcmCachedQueryWin*>(aCache.GetCachedQueryByIdentifier(aIdentifier));
        // The cast gives null both for an unknown identifier and for a query that is not of the
        // desktop class. It throws because ASSERT macros can't be used in a function that returns
        // a value.
        if (!lQuery) throw std::runtime_error(std::string("no desktop query ") + aIdentifier);
        return *lQuery;
    }
    // Gives a row as its shown text and its key, such as "apple=2". Reading the rows is what makes
    // the model load them, so the call itself can raise Loads().
    static std::vector<std::string> Shown(const QAbstractItemModel& aModel) {
        std::vector<std::string> lRows;
        for (int i = 0; i < aModel.rowCount(); ++i)
            lRows.push_back(StdStr(aModel.index(i, 0).data().toString()) + "=" +
                            StdStr(aModel.index(i, 0).data(TCachedQueryModel::cKeyValueRole).toString()));
        return lRows;
    }

    test::TempFolder fFolder{"vor-deskcache"};
    std::string fIni;
    std::unique_ptr<TcBaseSession> fSession;
};

TEST_F(CachedQueryWinTest, AChangedTableRefreshesTheListsOfItsQueries) {
    TcCacheDBWin* lCache = SessionCacheDBWin(*fSession);
    ASSERT_NE(lCache, nullptr);
    TcmCachedQueryWin& lItems = Query(*lCache, "ITEMS_D");
    TCachedQueryModel lModel(&lItems);
    QListView lList;
    lList.setModel(&lModel);
    QSignalSpy lResets(&lModel, &QAbstractItemModel::modelReset);
    // in the query's value order
    EXPECT_EQ(Shown(lModel), (std::vector<std::string>{"apple=2", "pear=1"}));
    EXPECT_EQ(lModel.Loads(), 1);
    // The model registered itself with the query when it was built.
    EXPECT_EQ(lItems.ControlCount(), 1);

    Exec("INSERT INTO T_ITEM (ID, NAME, KIND) VALUES (3, 'cherry', 1)");
    // The table is named in lower case here and in upper case in the statement above: names match
    // without regard to case.
    lCache->TableChanged("t_item");
    EXPECT_EQ(lResets.count(), 1);
    EXPECT_EQ(lModel.Loads(), 1); // read again only when looked at
    EXPECT_EQ(Shown(lModel), (std::vector<std::string>{"apple=2", "cherry=3", "pear=1"}));
    EXPECT_EQ(lModel.Loads(), 2);
    EXPECT_EQ(lList.model()->rowCount(), 3);

    // a control that never registered is not removed; a freed list leaves
    TCachedQueryModel lOther(nullptr);
    // lOther was built without a query, so it never registered. Taking it off must not lower the
    // count that lModel holds.
    lItems.UnRegisterLookupControl(lOther);
    EXPECT_EQ(lItems.ControlCount(), 1);
    {
        TCachedQueryModel lBrief(&lItems);
        EXPECT_EQ(lItems.ControlCount(), 2);
    }
    EXPECT_EQ(lItems.ControlCount(), 1);
}

TEST_F(CachedQueryWinTest, ChangesAreAnnouncedInDevelopmentModeAndTakenFromOtherClients) {
    TcCacheDBWin& lCache = *SessionCacheDBWin(*fSession);
    std::vector<std::string> lAnnounced;
    lCache.fAnnounce = [&](const std::string& aIdentifier) { lAnnounced.push_back(aIdentifier); };
    TcmCachedQueryWin& lItems = Query(lCache, "ITEMS_D");

    // The same call is made under two sessions. For an application user nothing is announced, for
    // a developer the query's identifier is.
    lCache.SetSession(fSession.get()); // an application user
    lCache.CachedQueryInvalidated(lItems);
    EXPECT_TRUE(lAnnounced.empty());
    TcBaseSession lDeveloper;
    lDeveloper.SetIniFileName(fIni);
    lDeveloper.LoadIniSettings();
    lDeveloper.ConnectToDatabase(test::kFirstUserName, "any", "Development");
    ASSERT_TRUE(lDeveloper.InDevelopmentMode());
    lCache.SetSession(&lDeveloper);
    lCache.CachedQueryInvalidated(lItems);
    EXPECT_EQ(lAnnounced, std::vector<std::string>{"ITEMS_D"});
    // lDeveloper ends with this test, while the cache lives on with fSession, so the cache must
    // not keep pointing at it.
    lCache.SetSession(nullptr);

    // another client's change, through the message-server client's host
    TCachedQueryModel lModel(&lItems);
    // Loads the rows first, so that the change meets a list that already shows something.
    lModel.rowCount();
    QSignalSpy lResets(&lModel, &QAbstractItemModel::modelReset);
    TcMessageDispatch lDispatch;
    TcSessionCEClient& lClient = TcSessionCEClient::Install(*fSession, lDispatch);
    BindCacheDBWin(*fSession);
    lClient.Host().RefreshCachedQuery("items_d");
    EXPECT_EQ(lResets.count(), 1);
    lClient.Host().RefreshCachedQuery("NO_SUCH_QUERY"); // nothing to refresh
    EXPECT_EQ(lResets.count(), 1);
    // The client was installed with lDispatch, which ends with this test. It is taken off the
    // session here, as the session lives until TearDown.
    fSession->SetMessageServer(nullptr);
}

} // namespace
} // namespace vor
