// What the tests of the desktop client on the demo project share: pumping
// the event loop, driving modal dialogs, screenshots into the build folder,
// and the main window of a test with the one way of logging in as the demo
// user.
#pragma once

#include "db/database.hpp"
#include "db/query.hpp"
#include "desktop/controls/column_info_win.hpp"
#include "desktop/controls/db_grid.hpp"
#include "desktop/controls/edit_controls.hpp"
#include "desktop/controls/lookup_controls.hpp"
#include "desktop/desktop_test_support.hpp"
#include "desktop/dialog_box.hpp"
#include "desktop/forms/default_form.hpp"
#include "desktop/frames/default_frame.hpp"
#include "desktop/quick_find.hpp"
#include "desktop/rollback_warning.hpp"
#include "desktop/session/login_dialog.hpp"
#include "desktop/session/main_window.hpp"
#include "desktop/session/win_session.hpp"
#include "platform/actions/default_actions.hpp"
#include "platform/handlers/form_handler.hpp"
#include "platform/handlers/frame_handler.hpp"
#include "platform/metadata/metadataset.hpp"
#include "vorlane_fixture.hpp"
#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <csignal>
#include <filesystem>
#include <functional>

namespace vor::test {

//! Pumps the event loop until aCondition holds; false after aMs.
inline bool WaitFor(const std::function<bool()>& aCondition, int aMs = 20000) {
    for (int lWaited = 0; lWaited < aMs; lWaited += 10) {
        if (aCondition()) return true;
        QTest::qWait(10);
    }
    return aCondition();
}

template <class T> T* ModalOf() {
    return qobject_cast<T*>(QApplication::activeModalWidget());
}

//! Runs aAction on the first modal dialog of class T shown from now on (the
//! event loop is polled); the action must end it.
template <class T> void WhenDialog(std::function<void(T&)> aAction) {
    auto* lTimer = new QTimer;
    lTimer->setInterval(5);
    QObject::connect(lTimer, &QTimer::timeout, [lTimer, aAction] {
        auto* lDialog = dynamic_cast<T*>(QApplication::activeModalWidget());
        if (!lDialog || !lDialog->isVisible()) return;
        lTimer->stop();
        lTimer->deleteLater();
        aAction(*lDialog);
    });
    lTimer->start();
}

inline void Screenshot(QWidget& aWidget, const char* aName) {
    const QString lFile = QString(VOR_TEST_OUTPUT) + "/" + aName;
    EXPECT_TRUE(aWidget.grab().save(lFile)) << lFile.toStdString();
}

class ProgramTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Project().Ready()) << "see " << Project().Folder() << "/make.log"; }
    DemoProject& Project() { return DemoProject::Instance(); }
};

//! The user's whole road through the client, in this process.
class DesktopClientTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        SetDesktopCommandLine({"CONFIGFILE", Project().Ini()});
        fMain = std::make_unique<TfBaseMain>();
        fMain->show();
    }
    void TearDown() override {
        if (fMain) {
            fMain->Session().SilentMode = true;
            fMain->close();
            fMain.reset();
        }
    }

    //! Logs in with the login dialog once it shows (its work runs inside
    //! the dialog's own event loop, from a timer).
    void LoginWhenAsked(const char* aName, const char* aPassword,
                        std::function<void(TfBaseLogin&)> aBefore = {}) {
        WhenDialog<TfBaseLogin>([aName, aPassword, aBefore](TfBaseLogin& aLogin) {
            if (aBefore) aBefore(aLogin);
            aLogin.LoginNameEdit().setText(aName);
            aLogin.PasswordEdit().setText(aPassword);
            QTest::mouseClick(&aLogin.LoginButton(), Qt::LeftButton);
        });
    }
    //! Logs in as the demo user and waits until the session is logged in
    //! (call it inside ASSERT_NO_FATAL_FAILURE).
    void LogInAsDemo() {
        LoginWhenAsked("DEMO", kDemoPassword);
        ASSERT_TRUE(WaitFor([&] { return fMain->LoggedIn(); }));
    }
    QAction* MenuAction(const QString& aMenu, const QString& aAction) {
        for (QAction* lTop : fMain->menuBar()->actions())
            if (lTop->menu() && lTop->menu()->title() == aMenu)
                for (QAction* lItem : lTop->menu()->actions())
                    if (lItem->text() == aAction) return lItem;
        return nullptr;
    }
    //! The main window is the active one (shortcuts answer only there).
    void Activate() {
        fMain->activateWindow();
        QApplication::setActiveWindow(fMain.get());
        QTest::qWait(20);
    }
    TfDefault* OpenCustomers() {
        Activate();
        QAction* lOpen = MenuAction("Customers", "Customers");
        if (!lOpen) return nullptr;
        lOpen->trigger();
        TfDefault* lForm = nullptr;
        WaitFor([&] {
            for (QMdiSubWindow* lSub : fMain->MdiArea().subWindowList())
                if (auto* lWindow = dynamic_cast<TfDefault*>(lSub->widget());
                    lWindow && lWindow->InitAfterShowDone())
                    lForm = lWindow;
            return lForm != nullptr;
        });
        return lForm;
    }
    TfrDefault& Frame(TfDefault& aForm, const char* aIdentifier) {
        for (TfrBase* lFrame : aForm.Frames())
            if (lFrame->Handler()->Identifier() == aIdentifier) return dynamic_cast<TfrDefault&>(*lFrame);
        throw std::runtime_error(std::string("no frame ") + aIdentifier);
    }
    std::string Committed(const std::string& aSQL) {
        std::unique_ptr<TcDatabase> lDB = fMain->Session().CreateDatabase("Demo");
        auto lQuery = lDB->CreateQry(aSQL);
        lQuery->Open();
        return lQuery->Eof() ? std::string("<none>") : lQuery->Fields(0).AsString();
    }
    //! Runs a statement on its own connection and commits it.
    void Execute(const std::string& aSQL) {
        std::unique_ptr<TcDatabase> lDB = fMain->Session().CreateDatabase("Demo");
        lDB->ExecSQL(aSQL);
        lDB->Transaction().Commit();
    }
    QWidget& EditOf(TfrDefault& aFrame, const char* aColumn) {
        for (TcColumnInfo* lColumn : aFrame.Handler()->FieldList())
            if (lColumn && lColumn->Identifier == aColumn)
                if (auto* lWin = dynamic_cast<TcColumnInfoWin*>(lColumn); lWin && !lWin->Edits().empty())
                    return lWin->Edits().front()->Widget();
        throw std::runtime_error(std::string("no control of ") + aColumn);
    }

    //! Opens a view as its menu item would and waits for its window.
    TfDefault* OpenView(const std::function<void()>& aOpen) {
        Activate();
        const qsizetype lBefore = fMain->MdiArea().subWindowList().size();
        aOpen();
        TfDefault* lForm = nullptr;
        WaitFor([&] {
            const QList<QMdiSubWindow*> lSubs = fMain->MdiArea().subWindowList();
            if (lSubs.size() <= lBefore) return false;
            if (auto* lWindow = dynamic_cast<TfDefault*>(lSubs.last()->widget());
                lWindow && lWindow->InitAfterShowDone())
                lForm = lWindow;
            return lForm != nullptr;
        });
        return lForm;
    }
    //! The gallery table's form: a column of every control kind.
    TfDefault* OpenGallery() {
        return OpenView([this] { fMain->Session().Actions().ShowView(91401); });
    }
    //! Clicks the navigator button of a frame (its object name: the button's hint).
    void ClickNavigator(TfrDefault& aFrame, const char* aButton) {
        aFrame.Nav()->UpdateActions();
        auto* lButton = aFrame.Nav()->findChild<QToolButton*>(aButton);
        ASSERT_NE(lButton, nullptr) << aButton;
        ASSERT_TRUE(lButton->isEnabled()) << aButton;
        QTest::mouseClick(lButton, Qt::LeftButton);
    }
    //! The control of a column in a frame's record view.
    template <class T> T& ControlOf(TfrDefault& aFrame, const char* aColumn) {
        auto* lControl = dynamic_cast<T*>(&EditOf(aFrame, aColumn));
        if (!lControl) throw std::runtime_error(std::string("another control for ") + aColumn);
        return *lControl;
    }

    std::unique_ptr<TfBaseMain> fMain;
};

//! Answers every message box while it lives: questions with Yes, the rest
//! with OK; the texts are kept in order.
class TMessageAnswerer {
public:
    TMessageAnswerer() {
        fTimer.setInterval(5);
        QObject::connect(&fTimer, &QTimer::timeout, [this] {
            auto* lBox = dynamic_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!lBox || !lBox->isVisible()) return;
            Texts.push_back(lBox->text().toStdString());
            if (QAbstractButton* lYes = lBox->button(QMessageBox::Yes))
                lYes->click();
            else
                lBox->accept();
        });
        fTimer.start();
    }
    std::vector<std::string> Texts;

private:
    QTimer fTimer;
};

} // namespace vor::test
