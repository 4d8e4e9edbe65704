#include "desktop/qt_main_loop.hpp"

#include <QCoreApplication>
#include <QMetaObject>

#include "desktop/base_windows.hpp"

namespace vor {

void TQtMainLoop::Post(std::function<void()> aWork) {
    QCoreApplication* lApp = QCoreApplication::instance();
    if (!lApp) return;
    // work delayed onto the main thread (a delayed broadcast, a screen to
    // open) reports its error like any action of the user
    QMetaObject::invokeMethod(
        lApp, [lWork = std::move(aWork)] { RunGuarded(lWork); }, Qt::QueuedConnection);
}

void InstallQtMainLoop() {
    static TQtMainLoop sLoop;
    SetMainLoop(&sLoop);
}

} // namespace vor
