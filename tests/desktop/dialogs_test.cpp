// The dialog box base, the titled panel, the input dialogs and the question
// dialog, driven with keys and clicks as a user would.
#include <QCalendarWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "core/date_time.hpp"
#include "db/database.hpp"
#include "db/transaction.hpp"
#include "desktop/ask_dialog.hpp"
#include "desktop/desktop_test_support.hpp"
#include "desktop/input_dialogs.hpp"
#include "desktop/panel.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/session/base_session.hpp"

namespace vor {
namespace {

using test::Child;
using test::WhenModal;

// Drives each dialog from inside its own modal loop. A test first hands WhenModal a callback, then
// makes the call that blocks, such as Execute, InputQuery or ShowAskDialog. The callback finds
// widgets by object name, checks them and closes the dialog, which lets the blocking call return.
// What the user chose is then read from the return value and from the variable passed in. A
// callback that left its dialog open would hang the test, and registering it after the blocking
// call would be too late.
TEST(DialogBox, OkAndCancelCentredWithEnterAndEscape) {
    struct TCase {
        int fKey;
        int fResult;
    };
    for (const TCase& c : {TCase{Qt::Key_Return, mrOk}, TCase{Qt::Key_Escape, mrCancel}}) {
        TfBaseDialogBox lDialog(nullptr, nullptr);
        lDialog.Initialize(Buttons({mbOK, mbCancel}), TButtonAlignment::baCenter);
        WhenModal([&](QWidget& aModal) {
            QPushButton& lOK = Child<QPushButton>(lDialog, "OK");
            QPushButton& lCancel = Child<QPushButton>(lDialog, "Cancel");
            EXPECT_EQ(lOK.width(), lCancel.width());
            EXPECT_TRUE(lOK.isDefault());
            // the pair stands in the middle of the button panel
            const int lLeftGap = lOK.x();
            // The right gap runs from Cancel's right edge to the panel's edge. One pixel of
            // difference is allowed because an odd remainder cannot be halved: 151 free pixels
            // split into 75 and 76.
            const int lRightGap = lDialog.pnlButtons()->width() - (lCancel.x() + lCancel.width());
            EXPECT_LE(std::abs(lLeftGap - lRightGap), 1);
            QTest::keyClick(&aModal, Qt::Key(c.fKey));
        });
        EXPECT_EQ(lDialog.Execute(), c.fResult);
    }
}

TEST(DialogBox, ButtonsSpeakTheSessionLanguageAndKeepTheirEnglishNames) {
    TcBaseSession lSession;
    lSession.SetLanguage(lNL);
    TfBaseDialogBox lDialog(nullptr, &lSession);
    lDialog.Initialize(Buttons({mbYes, mbNo, mbCancel, mbClose}), TButtonAlignment::baRight);
    // The lookup uses the English object name while the caption is Dutch, so code that finds a
    // button by name works in either language.
    EXPECT_EQ(Child<QPushButton>(lDialog, "Cancel").text(), QStringLiteral("&Annuleren"));
    EXPECT_EQ(Child<QPushButton>(lDialog, "Yes").text(), QStringLiteral("&Ja"));
    // Yes is the default without OK; Cancel the cancel button
    EXPECT_TRUE(Child<QPushButton>(lDialog, "Yes").isDefault());
    // "Close" ends the dialog with OK
    WhenModal([](QWidget& aModal) { Child<QPushButton>(aModal, "Close").click(); });
    EXPECT_EQ(lDialog.Execute(), mrOk);
}

TEST(DialogBox, ANarrowDialogWidensToShowAllItsButtons) {
    TfBaseDialogBox lDialog(nullptr, nullptr);
    // 120 pixels cannot hold three buttons side by side. The width is set before Initialize so
    // that the dialog has to grow by itself.
    lDialog.resize(120, 100);
    lDialog.Initialize(Buttons({mbYes, mbNo, mbCancel}), TButtonAlignment::baCenter);
    lDialog.show();
    // Pending resize and layout events must run first, or the positions read below could be stale.
    QApplication::processEvents();
    for (QPushButton* lButton : lDialog.MadeButtons()) {
        EXPECT_GE(lButton->x(), 0);
        EXPECT_LE(lButton->x() + lButton->width(), lDialog.pnlButtons()->width());
    }
}

TEST(Panel, TitlesComeAndGoTogether) {
    TmPanel lPanel;
    lPanel.resize(250, 125);
    lPanel.SetUseRightTitle(true);
    lPanel.SetTitleStrRight(QStringLiteral("(12)"));
    ASSERT_TRUE(lPanel.UseRightTitle());
    // The left and right titles share one bar, so cTitleHeight is taken off only once.
    EXPECT_EQ(lPanel.ClientHeightLeft(), lPanel.contentsRect().height() - TmPanel::cTitleHeight);
    // Dropping the title bar also clears the right title, which cannot stand without it.
    lPanel.SetUseTitle(false);
    EXPECT_FALSE(lPanel.UseTitle());
    EXPECT_FALSE(lPanel.UseRightTitle());
    lPanel.SetUseRightTitle(true); // no title bar: nothing happens
    EXPECT_FALSE(lPanel.UseRightTitle());
    EXPECT_EQ(lPanel.ClientHeightLeft(), lPanel.contentsRect().height());
    // With no title bar the client height equals the contents height, so 60 is the full height
    // inside the frame.
    lPanel.SetClientHeightLeft(60);
    EXPECT_EQ(lPanel.ClientHeightLeft(), 60);
}

TEST(InputDialogs, EditMasksOfTheDefinitionsBecomeQtMasks) {
    // The input has up to three parts split by semicolons: mask, a flag and the blank character.
    // The flag is dropped, and a missing blank becomes an underscore. The digit signs swap, since
    // 0 demands a digit there but 9 does so in Qt: 99/99/0000 turns into 00/00/9999. A leading
    // exclamation mark disappears, an escaped character stays literal, and an empty mask stays
    // empty without gaining a blank part.
    const std::pair<const char*, const char*> cCases[] = {
        {"", ""},
        {"!99/99/0000;1;_", "00/00/9999;_"},
        {"LLL-000;0;*", "AAA-999;*"},
        {">ccc", ">xxx;_"},
        {"\\A0", "\\A9;_"},
    };
    for (const auto& [lIn, lOut] : cCases)
        EXPECT_EQ(StdStr(ConvertEditMask(QString::fromUtf8(lIn))), lOut) << lIn;
}

TEST(InputDialogs, InputQueryGivesTheTypedTextOnOkAndNothingOnCancel) {
    std::string lValue = "start";
    WhenModal([](QWidget& aModal) {
        QLineEdit& lEdit = Child<QLineEdit>(aModal, "eInput");
        EXPECT_EQ(lEdit.text(), QStringLiteral("start"));
        EXPECT_EQ(lEdit.echoMode(), QLineEdit::Password);
        // The edit opens with the start value, so it is emptied to make the result the typed text
        // alone.
        lEdit.clear();
        QTest::keyClicks(&lEdit, "secret");
        QTest::keyClick(&lEdit, Qt::Key_Return);
    });
    EXPECT_TRUE(InputQuery("Login", "<b>Password</b>", lValue, "", true));
    EXPECT_EQ(lValue, "secret");

    lValue = "start";
    WhenModal([](QWidget& aModal) { QTest::keyClick(&aModal, Qt::Key_Escape); });
    // After false the caller's old value is gone, so a caller that still needs it must keep a
    // copy.
    EXPECT_FALSE(InputQuery("Name", "Your name", lValue));
    EXPECT_EQ(lValue, ""); // even though a start value was given
}

TEST(InputDialogs, ARequiredComboOptionNeedsAChoice) {
    const std::vector<std::string> lOptions{"Red", "Green", "Blue"};
    // nothing chosen: OK is disabled, and the forced OK still gives -1
    int lOption = -1;
    WhenModal([](QWidget& aModal) {
        QPushButton& lOK = Child<QPushButton>(aModal, "OK");
        EXPECT_FALSE(lOK.isEnabled());
        // Calling done directly gets past the disabled button, so InputComboQuery has to check the
        // choice again after the dialog closes.
        static_cast<QDialog&>(aModal).done(mrOk);
    });
    EXPECT_FALSE(InputComboQuery("Colour", "Pick one", lOptions, lOption, true));
    EXPECT_EQ(lOption, -1);

    lOption = 0;
    WhenModal([](QWidget& aModal) {
        QComboBox& lCombo = Child<QComboBox>(aModal, "eCombo");
        EXPECT_EQ(lCombo.currentIndex(), 0);
        lCombo.setCurrentIndex(2);
        EXPECT_TRUE(Child<QPushButton>(aModal, "OK").isEnabled());
        // A disabled button ignores click(), so the choice must be set again below before OK can
        // end the dialog.
        QTest::keyClick(&lCombo, Qt::Key_Delete); // the clear key empties the choice
        EXPECT_FALSE(Child<QPushButton>(aModal, "OK").isEnabled());
        lCombo.setCurrentIndex(2);
        Child<QPushButton>(aModal, "OK").click();
    });
    EXPECT_TRUE(InputComboQuery("Colour", "Pick one", lOptions, lOption, true));
    EXPECT_EQ(lOption, 2);
}

TEST(InputDialogs, ComboOptionsFromAQueryAreSortedByTheSecondColumnAndGiveTheFirst) {
    test::TempFolder lFolder("vor-desk");
    const std::string lPath = lFolder.File("combo.fdb");
    test::CreateEmptyDatabase(lPath);
    std::unique_ptr<TcDatabase> lDB = test::ConnectDatabase(lPath);
    std::unique_ptr<TcTransaction> lTA = lDB->CreateTransaction();
    lTA->ExecSQL("CREATE TABLE COLOUR (CODE VARCHAR(10) NOT NULL PRIMARY KEY, NAME VARCHAR(40))");
    lTA->Commit();
    // The rows mix upper and lower case on purpose. Byte order would give Green, blue, red, so the
    // expected blue, Green, red shows a sort that ignores case.
    lTA->ExecSQL("INSERT INTO COLOUR VALUES ('R', 'red')");
    lTA->ExecSQL("INSERT INTO COLOUR VALUES ('G', 'Green')");
    lTA->ExecSQL("INSERT INTO COLOUR VALUES ('B', 'blue')");
    lTA->Commit();

    struct TCase {
        const char* fSQL;
        std::vector<std::string> fShown;
        int fChoose;
        const char* fKey;
    };
    // With two columns the second is shown and the first returned: index 1 is Green and yields G.
    // With one column the same text serves as both, so index 2 shows R and yields R.
    const TCase cCases[] = {
        {"SELECT CODE, NAME FROM COLOUR", {"blue", "Green", "red"}, 1, "G"},
        {"SELECT CODE FROM COLOUR ORDER BY CODE", {"B", "G", "R"}, 2, "R"},
    };
    for (const TCase& c : cCases) {
        std::string lOption = "R";
        WhenModal([&](QWidget& aModal) {
            QComboBox& lCombo = Child<QComboBox>(aModal, "eCombo");
            std::vector<std::string> lShown;
            for (int i = 0; i < lCombo.count(); ++i)
                lShown.push_back(StdStr(lCombo.itemText(i)));
            EXPECT_EQ(lShown, c.fShown);
            // The start key R must be preselected. Its row comes last in both cases, as red or as
            // R, hence position 2.
            EXPECT_EQ(StdStr(lCombo.currentText()), c.fShown[2]);
            lCombo.setCurrentIndex(c.fChoose);
            Child<QPushButton>(aModal, "OK").click();
        });
        EXPECT_TRUE(InputComboQuerySQL("Colour", "Pick", c.fSQL, lOption, true, *lTA)) << c.fSQL;
        EXPECT_EQ(lOption, c.fKey);
    }
    lTA->Commit();
    // The transaction goes before the database that created it, and both go before lFolder, which
    // holds the database file, leaves scope.
    lTA.reset();
    lDB.reset();
}

TEST(InputDialogs, ADateStartsTodayWithoutAValueAndNeverCarriesATime) {
    // Zero counts as no date, which is why the calendar opens on today.
    TDateTime lDate = 0;
    WhenModal([](QWidget& aModal) {
        QCalendarWidget& lCalendar = Child<QCalendarWidget>(aModal, "eCalendar");
        EXPECT_EQ(lCalendar.selectedDate(), QDate::currentDate());
        lCalendar.setSelectedDate(QDate(2026, 2, 10));
        Child<QPushButton>(aModal, "OK").click();
    });
    EXPECT_TRUE(InputDate("Date", "When?", lDate));
    EXPECT_EQ(lDate, EncodeDate(2026, 2, 10));

    lDate = EncodeDateTime(2025, 5, 6, 13, 45, 0, 0);
    WhenModal([](QWidget& aModal) { QTest::keyClick(&aModal, Qt::Key_Escape); });
    EXPECT_FALSE(InputDate("Date", "When?", lDate));
    EXPECT_EQ(lDate, EncodeDate(2025, 5, 6)); // cut to its date part even on cancel
}

TEST(InputDialogs, ARequiredMemoKeepsOkDisabledUntilSomethingIsTyped) {
    std::string lText;
    WhenModal([](QWidget& aModal) {
        QPushButton& lOK = Child<QPushButton>(aModal, "OK");
        QPlainTextEdit& lMemo = Child<QPlainTextEdit>(aModal, "Memo");
        EXPECT_FALSE(lOK.isEnabled());
        QTest::keyClick(&aModal, Qt::Key_F3); // F3 confirms only when OK may
        EXPECT_TRUE(aModal.isVisible());
        // These 23 characters exceed the limit of 6 passed below; the first six, "a note", are
        // what comes back.
        QTest::keyClicks(&lMemo, "a note that is too long");
        EXPECT_TRUE(lOK.isEnabled());
        QTest::keyClick(&aModal, Qt::Key_F3);
    });
    EXPECT_TRUE(InputMemo("Remark", "Write a remark", lText, true, 6));
    EXPECT_EQ(lText, "a note"); // cut to the maximum length

    lText = "kept";
    WhenModal([](QWidget& aModal) {
        QTest::keyClicks(&Child<QPlainTextEdit>(aModal, "Memo"), " more");
        QTest::keyClick(&aModal, Qt::Key_F4);
    });
    // Cancelling leaves the text untouched, unlike InputQuery, which empties its value.
    EXPECT_FALSE(InputMemo("Remark", "Write a remark", lText, false, 0));
    EXPECT_EQ(lText, "kept");
}

TEST(AskDialog, SizesItselfAndAnswersTheButtonIndex) {
    const int lScreenWidth = QGuiApplication::primaryScreen()->geometry().width();
    {
        TfAskDialog lDialog(nullptr, nullptr, "Question", "Go on?", {"&Ok", "Ok (&remember)", "&Cancel"});
        EXPECT_EQ(lDialog.width(), 400);
        ASSERT_EQ(lDialog.AskButtons().size(), 3u);
        // The object name comes from the caption: the ampersand is dropped, while the space and
        // both brackets each become an underscore.
        EXPECT_EQ(lDialog.AskButtons()[1]->objectName(), QStringLiteral("Ok__remember_"));
    }
    {
        std::vector<std::string> lMany(20, "A rather long caption for a button");
        TfAskDialog lDialog(nullptr, nullptr, "Question", "Which?", lMany);
        // Twenty long captions would run past the screen, so the width is capped at three quarters
        // of it. The division comes first and rounds down: 1366 gives 341, then 1023.
        EXPECT_LE(lDialog.width(), lScreenWidth / 4 * 3);
    }
    {
        std::string lLong;
        for (int i = 0; i < 40; ++i)
            lLong += "<p>Line " + std::to_string(i) + "</p>";
        TfAskDialog lShort(nullptr, nullptr, "Q", "One line", {"OK"});
        TfAskDialog lTall(nullptr, nullptr, "Q", lLong, {"OK"});
        EXPECT_GT(lTall.height(), lShort.height() + 300);
        // The view is at least as high as its text, so nothing needs scrolling.
        EXPECT_GE(lTall.HTML()->height(), lTall.HTML()->ContentHeight());
    }
    // Starts at -2 because -1 already means Escape; any other value afterwards proves that the
    // callback ran.
    int lResumed = -2;
    WhenModal([](QWidget& aModal) { static_cast<TfAskDialog&>(aModal).AskButtons()[1]->click(); });
    EXPECT_EQ(ShowAskDialog("Q", "Pick", {"One", "Two", "Three"}, [&](int aIndex) { lResumed = aIndex; }), 1);
    EXPECT_EQ(lResumed, 1);
    WhenModal([](QWidget& aModal) { QTest::keyClick(&aModal, Qt::Key_Escape); });
    // Escape still calls the callback, with -1, so code that resumes there must handle an answer
    // that is no button index.
    EXPECT_EQ(ShowAskDialog("Q", "Pick", {"One", "Two"}, [&](int aIndex) { lResumed = aIndex; }), -1);
    EXPECT_EQ(lResumed, -1);
}

} // namespace
} // namespace vor
