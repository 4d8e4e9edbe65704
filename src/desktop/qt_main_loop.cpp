#include "desktop/qt_main_loop.hpp"

#include <QCoreApplication>
#include <QMetaObject>

namespace vor {

void TQtMainLoop::Post(std::function<void()> aWork) {
    QCoreApplication* lApp = QCoreApplication::instance();
    if (!lApp) return;
    QMetaObject::invokeMethod(lApp, std::move(aWork), Qt::QueuedConnection);
}

void InstallQtMainLoop() {
    static TQtMainLoop sLoop;
    SetMainLoop(&sLoop);
}

} // namespace vor
