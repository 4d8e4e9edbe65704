// The base windows on a real embedded database: closing a window with work
// in its transaction (the rollback warning and what ends up committed),
// the handler closing its window, edit mode, the first-show work, the
// frames and the size and position kept per user.
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "core/exceptions.hpp"
#include "desktop/base_frames.hpp"
#include "desktop/base_windows.hpp"
#include "desktop/desktop_test_support.hpp"
#include "desktop/rollback_warning.hpp"
#include "platform/handlers/base_handler.hpp"
#include "platform/session/session_fixture.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/views/def.hpp"

namespace vor {
namespace {

using test::Child;

// Runs aAction once on the first visible modal widget with that object name
// (a timer of its own per action, so that a dialog opened from inside an
// action is answered too). The timers die with the scope.
class TModalScript {
public:
    // Polls every 5 ms, because a modal dialog runs its own event loop and blocks the code that
    // opened it. The action must therefore be registered before that call. Only the active modal
    // widget is compared, so an action for a window that is never modal does not run.
    void When(const char* aName, std::function<void(QWidget&)> aAction) {
        auto* lTimer = new QTimer(&fScope);
        lTimer->setInterval(5);
        const QString lName = QString::fromUtf8(aName);
        QObject::connect(lTimer, &QTimer::timeout, [lTimer, lName, aAction, this] {
            QWidget* lModal = QApplication::activeModalWidget();
            if (!lModal || !lModal->isVisible() || lModal->objectName() != lName) return;
            // Stopped before the action runs: an action may open another dialog, whose event loop
            // would fire this timer again while the action is still busy.
            lTimer->stop();
            // Counted before the action, so one that raises or is still waiting on a nested dialog
            // counts as well.
            ++fRan;
            // An exception must not travel out of a slot through Qt's event loop. It becomes a
            // test failure here, and the dialog is ended so that the blocked caller returns
            // instead of hanging the test run.
            try {
                aAction(*lModal);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the action on " << StdStr(lName) << " raised: " << e.what();
                if (auto* lDialog = dynamic_cast<QDialog*>(lModal)) lDialog->done(mrCancel);
            }
        });
        lTimer->start();
    }
    int Ran() const noexcept { return fRan; }

private:
    QObject fScope;
    int fRan = 0;
};

// Lets the event loop deliver what was posted, deferred deletes too.
void Pump() {
    // processEvents may leave deferred deletes waiting when no event loop is running, so they are
    // sent explicitly. Several rounds are made because handling one event can post the next.
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class WindowsTest : public test::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        Exec("GRANT ALL ON Orv$Location TO Application"); // the screens' work
        LoginFirstUser();
    }
    //! A location added in the window's transaction, recorded as its action.
    static void AddLocation(TfBaseDB& aWindow, const char* aCode) {
        // The insert stays uncommitted in the window's transaction. The action text recorded after
        // it is what the rollback warning lists, and the closing test compares it word for word.
        aWindow.CT().ExecSQL(std::string("INSERT INTO Orv$Location (Code, Description) VALUES ('") + aCode +
                             "', 'Test')");
        aWindow.CT().AddAction(&aWindow, std::string("Location ") + aCode + " added");
    }
    // Gives the count as text, "0" or "1". It reads outside the window's transaction, so pending
    // work is not seen: a window closed with OK on the session's transaction still gives "0".
    std::string Committed(const char* aCode) {
        return Rows(std::string("SELECT COUNT(*) FROM Orv$Location WHERE Code = '") + aCode + "'").front();
    }
};

enum class THow { Ok, Escape, CloseBox };
// None stands for the cases in which no warning is expected, so no button is pressed.
enum class TAnswer { None, Yes, No, Escape };

// A window with work in its transaction, closed in each way and the rollback
// warning answered in each way: whether the warning came, whether the first
// close closed the window, and what was committed at the end (a window left
// open is then closed normally).
TEST_F(WindowsTest, ClosingWithUnsavedWorkAsksBeforeRollingBack) {
    struct TCase {
        const char* fName;
        THow fHow;
        TAnswer fAnswer;
        bool fWarned;
        bool fClosedAtOnce;
        // Counted after the window has finally gone. In "escape, no" the window survives the first
        // close, is then closed normally and commits, hence "1"; in "escape, yes" the row is
        // rolled back at once, hence "0".
        const char* fCommitted;
        bool fOnSessionCT = false; //!< the window shares the session's transaction
    };
    const TCase cCases[] = {
        {"ok commits without asking", THow::Ok, TAnswer::None, false, true, "1"},
        {"escape, yes: rolled back", THow::Escape, TAnswer::Yes, true, true, "0"},
        {"escape, no: stays open", THow::Escape, TAnswer::No, true, false, "1"},
        {"escape, warning cancelled: stays open", THow::Escape, TAnswer::Escape, true, false, "1"},
        {"close box, yes: rolled back", THow::CloseBox, TAnswer::Yes, true, true, "0"},
        {"close box, no: stays open", THow::CloseBox, TAnswer::No, true, false, "1"},
        // storing the window's place on close commits nothing of the shared work
        {"on the session's transaction, escape, yes", THow::Escape, TAnswer::Yes, true, true, "0", true},
        {"on the session's transaction, ok", THow::Ok, TAnswer::None, false, true, "0", true},
    };
    int lNumber = 0;
    for (const TCase& c : cCases) {
        SCOPED_TRACE(c.fName);
        // Each case gets its own code, LOC1, LOC2 and so on, so a row committed by one case cannot
        // change the count of a later one.
        const std::string lCode = "LOC" + std::to_string(++lNumber);
        TModalScript lScript;
        QStringList lListed;
        QString lQuestion;
        // Registered for every case, also those that expect no warning: an unexpected one is then
        // answered or at least counted, and shows up in the Ran check below.
        lScript.When("fRollBackWarning", [&](QWidget& aWarning) {
            auto& lWarning = dynamic_cast<TfRollBackWarning&>(aWarning);
            // The list and the question are copied out here, since the dialog is finished by the
            // time they are compared.
            lListed = static_cast<QStringListModel*>(lWarning.lbActions()->model())->stringList();
            lQuestion = lWarning.lQuestion()->text();
            EXPECT_EQ(lWarning.windowTitle(), QStringLiteral("Warning"));
            if (c.fAnswer == TAnswer::Yes) Child<QPushButton>(aWarning, "Yes").click();
            if (c.fAnswer == TAnswer::No) Child<QPushButton>(aWarning, "No").click();
            if (c.fAnswer == TAnswer::Escape) QTest::keyClick(&aWarning, Qt::Key_Escape);
        });
        // A null transaction gives the window one of its own; otherwise it works in the session's.
        // It is made on the heap because the close-box path leaves the freeing to the MDI child,
        // while the modal path deletes it by hand.
        auto* lWindow = new TfBaseDB(nullptr, *Session, nullptr, c.fOnSessionCT ? &Session->CT() : nullptr);
        lWindow->setObjectName(QStringLiteral("fWork"));
        // Becomes null when the window is destroyed, which is how the close-box path tells a
        // closed window from one that stayed open.
        QPointer<TfBaseDB> lAlive(lWindow);
        AddLocation(*lWindow, lCode.c_str());
        bool lClosedAtOnce = false;

        if (c.fHow == THow::CloseBox) {
            QMdiArea lArea;
            lArea.resize(600, 400);
            lArea.show();
            QMdiSubWindow* lChild = ShowAsMDIChild(lArea, *lWindow);
            // The warning appears inside this call and is answered by the script's timer, so the
            // outcome is decided when it returns. Pump then carries out the deferred delete.
            lChild->close();
            Pump();
            lClosedAtOnce = lAlive.isNull();
            if (lAlive) {
                EXPECT_FALSE(lWindow->Handler()->FormCancelled()); // the mark is cleared again
                lWindow->Handler()->CloseForm(false, true);        // the screen's own Close
                Pump();
            }
            EXPECT_TRUE(lAlive.isNull()); // the MDI child frees its window
        } else {
            // Must be registered before Execute, which does not return until the window has
            // closed. On Escape the warning opens inside this action, and the other timer answers
            // it.
            lScript.When("fWork", [&](QWidget&) {
                if (c.fHow == THow::Ok)
                    lWindow->accept();
                else
                    QTest::keyClick(lWindow, Qt::Key_Escape);
                // Still visible means that the close was refused. The window is then accepted,
                // which commits the work and lets Execute return.
                lClosedAtOnce = !lWindow->isVisible();
                if (!lClosedAtOnce) lWindow->accept();
            });
            lWindow->Execute();
            delete lWindow;
        }
        // In the modal cases the window's own action already counts for one, so only a second run
        // means a warning: "escape, yes" gives 2 > 1, "ok" gives 1 > 1, which is false. The
        // close-box path has no such action, and there a single run is the warning.
        EXPECT_EQ(lScript.Ran() > (c.fHow == THow::CloseBox ? 0 : 1), c.fWarned);
        if (c.fWarned) {
            EXPECT_EQ(lListed, QStringList{QStr("Location " + lCode + " added")});
            EXPECT_EQ(lQuestion, QStringLiteral("Are you sure you want to cancel?"));
        }
        EXPECT_EQ(lClosedAtOnce, c.fClosedAtOnce);
        EXPECT_EQ(Committed(lCode.c_str()), c.fCommitted);
        if (c.fOnSessionCT) Session->RollBack(); // the session's own work stays its own to end
    }
}

TEST_F(WindowsTest, ACleanWindowClosesWithoutAskingAndTheWarningSpeaksDutch) {
    TModalScript lScript;
    auto* lWindow = new TfBaseDB(nullptr, *Session, nullptr, nullptr);
    lWindow->setObjectName(QStringLiteral("fClean"));
    lWindow->CT(); // the handler and its transaction exist
    // Only the window itself is scripted here. A rollback warning would find nobody to answer it,
    // so the test relies on none being opened.
    lScript.When("fClean", [&](QWidget&) { QTest::keyClick(lWindow, Qt::Key_Escape); });
    EXPECT_EQ(lWindow->Execute(), mrCancel);
    EXPECT_EQ(lScript.Ran(), 1);
    delete lWindow;

    // work without recorded actions, in Dutch
    Session->SetLanguage(lNL);
    // Made after the language change, so that the window and its warning work in Dutch.
    TfBaseDB lDutch(nullptr, *Session, nullptr, nullptr);
    // Runs the SQL without AddAction. The transaction has work but no description of it, so the
    // warning falls back on a single general line about unknown internal changes.
    lDutch.CT().ExecSQL("INSERT INTO Orv$Location (Code, Description) VALUES ('NL', 'Test')");
    TModalScript lWarning;
    lWarning.When("fRollBackWarning", [&](QWidget& aWarning) {
        auto& lDialog = dynamic_cast<TfRollBackWarning&>(aWarning);
        EXPECT_EQ(lDialog.windowTitle(), QStringLiteral("Waarschuwing ivm annuleren"));
        EXPECT_EQ(static_cast<QStringListModel*>(lDialog.lbActions()->model())->stringList(),
                  QStringList{QStringLiteral("Onbekende interne wijzigingen.")});
        EXPECT_EQ(lDialog.lQuestion()->text(), QStringLiteral("Doorgaan met annuleren?"));
        EXPECT_EQ(Child<QPushButton>(aWarning, "Yes").text(), QStringLiteral("&Ja"));
        Child<QPushButton>(aWarning, "No").click();
    });
    // Asks the question directly, without showing or closing the window. The scripted No makes it
    // return false, meaning the window may not close.
    EXPECT_FALSE(lDutch.AskCloseForm());
    EXPECT_EQ(lWarning.Ran(), 1);
}

// The handler closes its own window: the close events run once, the window
// closes from the event loop, and the work is committed.
TEST_F(WindowsTest, TheHandlerClosesItsWindowSilently) {
    // Together with WA_DeleteOnClose, the null pointer later proves that the window was really
    // closed and not just hidden.
    QPointer<TfBaseDB> lWindow = new TfBaseDB(nullptr, *Session, nullptr, nullptr);
    lWindow->setAttribute(Qt::WA_DeleteOnClose);
    lWindow->show();
    AddLocation(*lWindow, "SILENT");
    lWindow->Handler()->CloseForm(false, true);
    EXPECT_FALSE(lWindow.isNull()); // not yet: the close comes through the event loop
    // The handler already counts as closed while its window still exists; the window itself
    // follows when the posted close is delivered in Pump.
    EXPECT_TRUE(lWindow->Handler()->Closed());
    Pump();
    EXPECT_TRUE(lWindow.isNull());
    EXPECT_EQ(Committed("SILENT"), "1");
}

class TEditingHandler : public TcBaseDBHandler {
public:
    using TcBaseDBHandler::TcBaseDBHandler;
    // Read from a plain flag, so the test can end edit mode halfway and close the same window
    // again.
    bool InEditMode() const override { return fEditing; }
    bool fEditing = true;
};

class TEditingWindow : public TfBaseDB {
public:
    explicit TEditingWindow(TcBaseSession& aSession) : TfBaseDB(nullptr, aSession, nullptr, nullptr) {
        auto lHandler = std::make_unique<TEditingHandler>(aSession, nullptr, nullptr, this);
        // The raw pointer is taken before the move, because lHandler is empty afterwards. The
        // window's base owns the handler, so the pointer must not be deleted here.
        fEditing = lHandler.get();
        SetHandler(std::move(lHandler));
    }
    TEditingHandler* fEditing;
};

TEST_F(WindowsTest, AScreenInEditModeCannotCloseNotEvenForced) {
    TEditingWindow lWindow(*Session);
    lWindow.show();
    // A normal close is refused with one message. The forced close after it is refused silently,
    // which is why the message count must still be 1.
    lWindow.close();
    EXPECT_TRUE(lWindow.isVisible());
    EXPECT_EQ(
        Presenter.Messages,
        std::vector<std::string>{"The data must be saved or cancelled before this screen can be closed."});
    lWindow.ForceClose(); // refused too, without a message
    EXPECT_TRUE(lWindow.isVisible());
    EXPECT_EQ(Presenter.Messages.size(), 1u);
    // A refused forced close must not leave its mark behind, or the next ordinary close would be
    // treated as forced.
    EXPECT_FALSE(lWindow.ForcingClose());
    lWindow.fEditing->fEditing = false;
    lWindow.close();
    EXPECT_FALSE(lWindow.isVisible());
}

class TRefusingHandler : public TcBaseDBHandler {
public:
    using TcBaseDBHandler::TcBaseDBHandler;
    // Raises instead of returning false, to show that an exception from the check counts as a
    // refusal and reaches the application's exception handler.
    bool CallCloseQueryEvents(bool) override { throw EUser("The name is required."); }
};

class TRefusingWindow : public TfBaseDB {
public:
    explicit TRefusingWindow(TcBaseSession& aSession) : TfBaseDB(nullptr, aSession, nullptr, nullptr) {
        SetHandler(std::make_unique<TRefusingHandler>(aSession, nullptr, nullptr, this));
    }
};

// A close check that fails is reported and keeps the window open; a forced
// close does not ask it.
TEST_F(WindowsTest, AFailingCloseCheckIsReportedAndKeepsTheWindowOpen) {
    std::vector<std::string> lReported;
    // The handler refers to the local list, so it is taken off again at the end of the test,
    // before the list goes. The window lives in an inner block and is destroyed while the handler
    // is still in place.
    SetApplicationExceptionHandler([&](const std::exception& e) { lReported.emplace_back(e.what()); });
    {
        TRefusingWindow lWindow(*Session);
        lWindow.show();
        lWindow.close();
        EXPECT_TRUE(lWindow.isVisible());
        EXPECT_EQ(lReported, std::vector<std::string>{"The name is required."});
        // The check would raise again if it were asked, so the window disappearing shows that a
        // forced close passes it by.
        lWindow.ForceClose();
        EXPECT_FALSE(lWindow.isVisible());
    }
    SetApplicationExceptionHandler({});
}

class TCountingWindow : public TfBase {
public:
    using TfBase::TfBase;
    int fInits = 0;

protected:
    // Counts its calls, so the test can tell both when the first-show work runs and that a second
    // show does not repeat it.
    void InitAfterShow() override { ++fInits; }
};

class TLoggingFrame : public TfrBase {
public:
    TLoggingFrame(QWidget* aOwner, std::string aName, std::vector<std::string>& aLog)
        : TfrBase(aOwner, nullptr, nullptr, 0, 0), fName(std::move(aName)), fLog(aLog) {}
    // Writes the name to a log owned by the test. The log is held by reference and must outlive
    // every frame.
    void Finalize() override { fLog.push_back(fName); }

private:
    std::string fName;
    std::vector<std::string>& fLog;
};

TEST_F(WindowsTest, FirstShowWorkRunsOnceFromTheEventLoop) {
    TCountingWindow lWindow(nullptr, Session.get());
    lWindow.show();
    EXPECT_EQ(lWindow.fInits, 0); // not inside show
    Pump();
    EXPECT_EQ(lWindow.fInits, 1);
    lWindow.hide();
    lWindow.show();
    Pump();
    EXPECT_EQ(lWindow.fInits, 1);
}

TEST_F(WindowsTest, FramesFollowTheirWindowAndAreFinalisedLastFirst) {
    // Declared before the windows, so it is destroyed after them and the frames can still write to
    // it.
    std::vector<std::string> lLog;
    auto lFirst = std::make_unique<TCountingWindow>(nullptr, Session.get());
    TCountingWindow lSecond(nullptr, Session.get());
    auto* lPanel = new QWidget(lFirst.get());
    auto* lA = new TLoggingFrame(lFirst.get(), "a", lLog);
    auto* lB = new TLoggingFrame(lPanel, "b", lLog); // deeper inside
    auto* lC = new TLoggingFrame(lFirst.get(), "c", lLog);
    // The list follows the order in which the frames were made, not their place in the widget
    // tree: "b" comes after "a" although its panel is the window's earlier child.
    EXPECT_EQ(lFirst->Frames(), (std::vector<TfrBase*>{lA, lB, lC}));
    EXPECT_EQ(lB->Window(), lFirst.get());
    // Changing the parent takes the frame off the first window's list and puts it on the second's.
    // It is therefore not finalised with the first window, and "c" is missing from the log below.
    lC->setParent(&lSecond); // moves to the other window
    EXPECT_EQ(lFirst->Frames(), (std::vector<TfrBase*>{lA, lB}));
    EXPECT_EQ(lSecond.Frames(), (std::vector<TfrBase*>{lC}));
    lFirst.reset();
    EXPECT_EQ(lLog, (std::vector<std::string>{"b", "a"}));
    // A frame destroyed before its window must leave the window's list, or a dangling pointer
    // would stay in it.
    delete lC;
    EXPECT_TRUE(lSecond.Frames().empty());
}

TEST_F(WindowsTest, SizeAndPositionAreKeptPerUser) {
    const QRect cPlace(100, 120, 333, 222);
    // Opens a new window under the same object name each time, because that name is part of the
    // setting's key. The resize gives the size used when no stored place applies. The geometry is
    // read after show, which restores the place, and before close, which stores it.
    auto ShowAndClose = [](TcBaseSession& aSession, const QRect* aMoveTo) {
        TfBase lWindow(nullptr, &aSession);
        lWindow.setObjectName(QStringLiteral("fPlacement"));
        lWindow.resize(200, 150);
        lWindow.show();
        if (aMoveTo) lWindow.setGeometry(*aMoveTo);
        const QRect lShown = lWindow.geometry();
        lWindow.close();
        return lShown;
    };
    ShowAndClose(*Session, &cPlace);
    EXPECT_EQ(Session->GetUserSetting("Placement.fPlacement", ""), "100,120,333,222");
    EXPECT_EQ(ShowAndClose(*Session, nullptr), cPlace); // reopened where it was

    Exec("INSERT INTO Orv$User (LoginName, Name, Password_, Blocked) VALUES ('OTHER', 'Other', 'x', 'N')");
    Exec("GRANT Application TO OTHER");
    auto lOther = MakeSession();
    lOther->Login("OTHER", "any", "Application");
    // The second user has nothing stored yet, so the window keeps its own 200 by 150 and does not
    // appear at the first user's place.
    const QRect lOthers = ShowAndClose(*lOther, nullptr);
    EXPECT_NE(lOthers.topLeft(), cPlace.topLeft());
    EXPECT_EQ(lOthers.size(), QSize(200, 150));
    const QRect cOtherPlace(40, 50, 260, 180);
    ShowAndClose(*lOther, &cOtherPlace);
    EXPECT_EQ(ShowAndClose(*Session, nullptr), cPlace); // the first user's place is his own
    EXPECT_EQ(ShowAndClose(*lOther, nullptr), cOtherPlace);

    // a place no screen shows any more, or a damaged value, is not taken
    for (const char* lStored : {"-5000,-5000,300,200", "1,2,x,4", "10,10,0,50"}) {
        SCOPED_TRACE(lStored);
        // Set again in each round, since closing the window writes its actual place over the
        // stored value. The three values are off every screen, not a number, and of zero width;
        // each leaves the window at 200 by 150.
        Session->SetUserSetting("Placement.fPlacement", lStored);
        EXPECT_EQ(ShowAndClose(*Session, nullptr).size(), QSize(200, 150));
    }
}

// The warning grows with its text, so that all of it is read.
TEST(RollBackWarning, GrowsWithItsText) {
    TcBaseSession lSession;
    TcVorTransaction lCT(lSession, false);
    // Returns the height of the whole dialog and, through the references, the heights of the text
    // viewer and its content. The events are processed first so that the layout has settled before
    // measuring.
    auto HeightFor = [&](const QString& aText, int& aViewer, int& aContent) {
        TfRollBackWarning lDialog(nullptr, &lSession);
        lDialog.Prepare(QStringLiteral("Warning"), aText, lCT, QStringLiteral("Sure?"));
        lDialog.show();
        QApplication::processEvents();
        aViewer = lDialog.HTML()->height();
        aContent = lDialog.HTML()->ContentHeight();
        return lDialog.height();
    };
    int lShortViewer = 0, lShortContent = 0, lLongViewer = 0, lLongContent = 0;
    const int lShort = HeightFor(QStringLiteral("One line."), lShortViewer, lShortContent);
    const int lLong = HeightFor(QStringLiteral("Line<br>").repeated(8), lLongViewer, lLongContent);
    EXPECT_GT(lLong, lShort);
    // A viewer at least as tall as its content shows all the text without scrolling. This is
    // checked for the short text too, so growth alone is not enough.
    EXPECT_GE(lLongViewer, lLongContent);
    EXPECT_GE(lShortViewer, lShortContent);
}

// Centred on its owner, but never past the main window's right or bottom edge.
TEST(CentreOnOwner, TheWindowStaysInsideTheMainWindow) {
    QWidget lMain;
    lMain.setGeometry(20, 30, 600, 400);
    auto* lOwner = new QWidget(&lMain);
    lOwner->setGeometry(20, 20, 200, 150);
    auto* lCorner = new QWidget(&lMain);
    lCorner->setGeometry(400, 250, 200, 150);
    lMain.show();
    QApplication::processEvents();
    // Measured from the main window's corner, the first owner centres the window at x 20 - 50 =
    // -30, y 20 - 25 = -5, which is left as it is. The second gives 350, 225, beyond the limits
    // 600 - 300 = 300 and 400 - 200 = 200, so the window is held at 300, 200.
    for (QWidget* lAt : {lOwner, lCorner}) {
        TfBase lWindow(lAt, nullptr);
        // Must be set before show, which does the placing.
        lWindow.fSetPositionToOwnerFormCenter = true;
        lWindow.resize(300, 200);
        lWindow.show();
        const QPoint lOwnerAt = lAt->mapToGlobal(QPoint(0, 0));
        const QPoint lMainAt = lMain.mapToGlobal(QPoint(0, 0));
        const QPoint lCentred(lOwnerAt.x() + (200 - 300) / 2, lOwnerAt.y() + (150 - 200) / 2);
        const QPoint lExpected(std::min(lCentred.x(), lMainAt.x() + 600 - 300),
                               std::min(lCentred.y(), lMainAt.y() + 400 - 200));
        EXPECT_EQ(lWindow.pos(), lExpected);
        if (lAt == lCorner) { // this one was held back
            EXPECT_NE(lExpected, lCentred);
        }
        lWindow.close();
    }
}

class THandheldWindow : public TfBase {
public:
    using TfBase::TfBase;
    bool OnHandheldDevice() const override { return true; }
};

// On a handheld device a shown window stays where it was shown, also as an
// MDI child; before it is shown it may be placed.
TEST(PositionLock, AShownWindowOnAHandheldStaysPut) {
    QMdiArea lArea;
    lArea.resize(400, 300);
    lArea.show();
    auto* lWindow = new THandheldWindow(nullptr, nullptr);
    // The lock depends on having been shown, not on the device alone; otherwise the window could
    // not be given its first place.
    EXPECT_FALSE(lWindow->IsPositionLocked());
    QMdiSubWindow* lChild = ShowAsMDIChild(lArea, *lWindow);
    EXPECT_TRUE(lWindow->IsPositionLocked());
    const QPoint lShownAt = lChild->pos();
    // Moves the MDI child, not the window inside it: the lock has to work through the frame around
    // the window as well.
    lChild->move(lShownAt + QPoint(40, 30));
    QApplication::processEvents();
    EXPECT_EQ(lChild->pos(), lShownAt);

    TfBase lMovable(nullptr, nullptr); // not on a handheld
    QMdiSubWindow* lOther = ShowAsMDIChild(lArea, lMovable);
    lOther->move(50, 60);
    QApplication::processEvents();
    EXPECT_EQ(lOther->pos(), QPoint(50, 60));
    // An MDI child takes ownership of its widget. This window lives on the stack, so it is taken
    // out before both go out of scope.
    lOther->setWidget(nullptr);
}

TEST(PopupButton, TheMenuOpensBelowTheLeftCornerOrNearTheScreensRightEdgeRightAligned) {
    const int lScreenWidth = QGuiApplication::primaryScreen()->geometry().width();
    for (const bool lNearRight : {false, true}) {
        SCOPED_TRACE(lNearRight ? "near the right edge" : "on the left");
        QWidget lWindow;
        // Near the right edge the button runs from 110 to 20 pixels before the screen's edge. A
        // menu wider than 110 pixels would not fit when aligned left, so it has to line up with
        // the button's right side instead.
        lWindow.setGeometry(lNearRight ? lScreenWidth - 110 : 10, 50, 100, 40);
        auto* lButton = new QPushButton(QStringLiteral("Actions"), &lWindow);
        lButton->setGeometry(0, 0, 90, 24);
        QMenu lMenu;
        lMenu.addAction(QStringLiteral("First action"));
        lMenu.addAction(QStringLiteral("Second action"));
        InitPopupButton(*lButton, lMenu, nullptr);
        lWindow.show();
        QApplication::processEvents();
        lButton->click();
        // Lets the click and the menu's opening be handled before its position is read.
        QApplication::processEvents();
        ASSERT_TRUE(lMenu.isVisible());
        const QPoint lBelowLeft = lButton->mapToGlobal(QPoint(0, lButton->height()));
        const QPoint lBelowRight = lButton->mapToGlobal(QPoint(lButton->width(), lButton->height()));
        EXPECT_EQ(lMenu.y(), lBelowLeft.y());
        if (lNearRight)
            EXPECT_EQ(lMenu.x() + lMenu.width(), lBelowRight.x());
        else
            EXPECT_EQ(lMenu.x(), lBelowLeft.x());
        lMenu.hide();
    }
}

TEST(WindowPlacement, TextFormRoundTrips) {
    // A negative left edge is valid, as on a screen to the left of the primary one. The maximised
    // state is written as a fifth part, M, and is absent for a normal window.
    const TWindowPlacement lPlacement{QRect(-10, 20, 640, 480), true};
    EXPECT_EQ(lPlacement.ToText(), "-10,20,640,480,M");
    const auto lBack = TWindowPlacement::FromText(lPlacement.ToText());
    ASSERT_TRUE(lBack);
    EXPECT_EQ(lBack->fGeometry, lPlacement.fGeometry);
    EXPECT_TRUE(lBack->fMaximized);
    // Refused in turn: empty text, too few numbers, a fifth part other than M, a sixth part, a
    // non-number and a negative width. Position may be negative, size may not.
    for (const char* lBad : {"", "1,2,3", "1,2,3,4,X", "1,2,3,4,M,5", "a,2,3,4", "1,2,-3,4"})
        EXPECT_FALSE(TWindowPlacement::FromText(lBad)) << lBad;
}

// A generated view's handler with nothing to show.
class TPlainViewHandler : public TcBaseHandler {
public:
    // The definition carries nothing but the identifier, which is what the window takes its name
    // and placement key from.
    TPlainViewHandler(TcBaseSession& aSession, IView* aView, const std::string& aIdentifier)
        : TcBaseHandler(aSession, nullptr, nullptr, aView, MakeDefinition(aIdentifier), nullptr, {}) {}
    void CreateFrames() override {}
    void ActivateFrame(TcBaseFrameHandler&) override {}

private:
    static std::unique_ptr<TcViewDef> MakeDefinition(const std::string& aIdentifier) {
        auto lDefinition = std::make_unique<TcViewDef>(nullptr, nullptr);
        lDefinition->SetStringAttribute(TcViewDef::idxIdentifier, aIdentifier);
        return lDefinition;
    }
};

class TViewWindow : public TfBaseDefault {
public:
    TViewWindow(TcBaseSession& aSession, const char* aIdentifier)
        : TfBaseDefault(nullptr, aSession, nullptr, nullptr) {
        // A null identifier leaves the window without a handler, for the bare case in the test
        // below.
        if (aIdentifier) SetViewHandler(std::make_unique<TPlainViewHandler>(aSession, this, aIdentifier));
    }
};

TEST_F(WindowsTest, WindowsOfOneViewAreNamedApartAndShareTheirPlace) {
    TViewWindow lFirst(*Session, "Orders");
    TViewWindow lSecond(*Session, "Orders");
    EXPECT_TRUE(lFirst.objectName().startsWith(QStringLiteral("Orders")));
    EXPECT_TRUE(lSecond.objectName().startsWith(QStringLiteral("Orders")));
    // Object names must differ so that two windows of one view can be told apart. The placement
    // key is the bare identifier, so both still use one stored place.
    EXPECT_NE(lFirst.objectName(), lSecond.objectName());
    EXPECT_EQ(lFirst.PlacementKey(), "Orders");
    EXPECT_EQ(lSecond.PlacementKey(), "Orders");
    ASSERT_NE(lFirst.Handler(), nullptr);
    // a bare generated window makes no handler of its own
    TViewWindow lBare(*Session, nullptr);
    EXPECT_EQ(lBare.Handler(), nullptr);
    // With no handler to ask, nothing stands in the way of closing.
    EXPECT_TRUE(lBare.CloseQuery());
}

TEST(ViewWindows, NamesAreValidIdentifiersWithTheTime) {
    // A fixed time is passed in, so the expected name does not depend on the clock.
    const TDateTime lAt = EncodeDate(2026, 12, 19) + EncodeTime(14, 5, 9, 42);
    const std::string lName = ViewWindowName("1st order-view", lAt);
    // The leading digit, the space and the hyphen each become an underscore, one for one, so the
    // 14 characters of "1st order-view" stay 14 and the time starts right after them.
    EXPECT_EQ(lName.substr(0, 14), "_st_order_view");
    EXPECT_EQ(lName.substr(14), FormatDateTime("hhmmssnnzzzz", lAt));
}

} // namespace
} // namespace vor
