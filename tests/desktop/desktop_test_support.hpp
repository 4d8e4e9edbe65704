// What the desktop tests share: the application object (made by the tests'
// main), driving a modal dialog from inside its event loop, and pictures
// for the configuration.
#pragma once

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace vor::test {

//! Runs aAction on the modal dialog once it is shown (polls the event loop);
//! the action must end the dialog. An action still waiting from an earlier
//! call (whose dialog never came) is dropped; an exception in the action is
//! a test failure and closes the dialog.
inline void WhenModal(std::function<void(QWidget&)> aAction) {
    static QPointer<QTimer> sPending;
    delete sPending.data();
    auto* lTimer = new QTimer;
    sPending = lTimer;
    lTimer->setInterval(5);
    QObject::connect(lTimer, &QTimer::timeout, [lTimer, aAction] {
        QWidget* lModal = QApplication::activeModalWidget();
        if (!lModal || !lModal->isVisible()) return;
        lTimer->stop();
        lTimer->deleteLater();
        try {
            aAction(*lModal);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the dialog action raised: " << e.what();
            if (auto* lDialog = qobject_cast<QDialog*>(lModal)) lDialog->reject();
        }
    });
    lTimer->start();
}

//! A picture of that size in one colour, as PNG bytes.
inline std::string Png(int aWidth, int aHeight, QColor aColor) {
    QPixmap lPicture(aWidth, aHeight);
    lPicture.fill(aColor);
    QByteArray lBytes;
    QBuffer lBuffer(&lBytes);
    lBuffer.open(QIODevice::WriteOnly);
    lPicture.save(&lBuffer, "PNG");
    return lBytes.toStdString();
}

template <class T> T& Child(QWidget& aParent, const char* aName) {
    T* lChild = aParent.findChild<T*>(QString::fromUtf8(aName));
    if (!lChild) throw std::runtime_error(std::string("no child ") + aName);
    return *lChild;
}

} // namespace vor::test

// Qt texts in test failures as text.
inline void PrintTo(const QString& aText, std::ostream* aStream) {
    *aStream << '"' << aText.toStdString() << '"';
}
