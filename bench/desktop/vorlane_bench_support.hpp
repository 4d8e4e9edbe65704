// What the benchmarks of the desktop client on the demo project share:
// pumping the event loop, logging in through the login dialog as the demo
// user, making and closing the main window.
#pragma once

#include <QApplication>
#include <QMenuBar>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

#include "desktop/session/login_dialog.hpp"
#include "desktop/session/main_window.hpp"
#include "desktop/session/win_session.hpp"
#include "desktop/vorlane/vorlane_fixture.hpp"

namespace vor::bench {

using Clock = std::chrono::steady_clock;

inline void Spin(const std::function<bool()>& aCondition) {
    const auto lEnd = Clock::now() + std::chrono::seconds(60);
    while (!aCondition() && Clock::now() < lEnd)
        QApplication::processEvents(QEventLoop::AllEvents, 1);
}

//! Runs aAction inside the login dialog's own event loop once it shows.
inline void WhenLogin(std::function<void(TfBaseLogin&)> aAction) {
    auto* lTimer = new QTimer;
    lTimer->setInterval(0);
    QObject::connect(lTimer, &QTimer::timeout, [lTimer, aAction] {
        TfBaseLogin* lLogin = TfBaseLogin::Current();
        if (!lLogin || !lLogin->isVisible()) return;
        lTimer->stop();
        lTimer->deleteLater();
        aAction(*lLogin);
    });
    lTimer->start();
}

inline std::unique_ptr<TfBaseMain> NewMain() {
    SetDesktopCommandLine({"CONFIGFILE", test::DemoProject::Instance().Ini()});
    return std::make_unique<TfBaseMain>();
}

inline void Close(std::unique_ptr<TfBaseMain>& aMain) {
    aMain->Session().SilentMode = true;
    aMain->close();
    Spin([&] { return !aMain->isVisible(); });
    aMain.reset();
}

inline void LogIn(TfBaseMain& aMain, Clock::time_point* aPressed) {
    WhenLogin([aPressed](TfBaseLogin& aLogin) {
        aLogin.LoginNameEdit().setText("DEMO");
        aLogin.PasswordEdit().setText(test::kDemoPassword);
        if (aPressed) *aPressed = Clock::now();
        aLogin.LoginButton().click();
    });
    aMain.show();
    Spin([&] { return aMain.LoggedIn() && aMain.menuBar()->actions().size() >= 2; });
}

} // namespace vor::bench
