/*
 * Turns SIGINT and SIGTERM into ordinary calls from the event loop instead of asynchronous
 * handlers. BlockTerminationSignals must run first, since a signal that is not blocked takes its
 * usual course and does not wait for the signalfd. WatchTerminationSignals then opens the
 * descriptor, and a notifier drains it into the callback.
 */
#include "desktop/termination_signals.hpp"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>

#include "desktop/base_windows.hpp"

namespace vor {

namespace {

sigset_t TerminationSignals() {
    sigset_t lSet;
    sigemptyset(&lSet);
    sigaddset(&lSet, SIGINT);
    sigaddset(&lSet, SIGTERM);
    return lSet;
}

//! The signalfd with its notifier; closed with its owner.
class TSignalWatch : public QObject {
public:
    TSignalWatch(QObject& aOwner, int aDescriptor, std::function<void(int)> aOnSignal)
        : QObject(&aOwner), fDescriptor(aDescriptor), fOnSignal(std::move(aOnSignal)),
          fNotifier(aDescriptor, QSocketNotifier::Read, this) {
        QObject::connect(&fNotifier, &QSocketNotifier::activated, this, [this] { Read(); });
    }
    ~TSignalWatch() override { ::close(fDescriptor); }

private:
    void Read() {
        signalfd_siginfo lInfo{};
        // The descriptor is non-blocking, so read fails once the pending signals are taken and the
        // loop ends; a blocking one would freeze the event loop here.
        while (::read(fDescriptor, &lInfo, sizeof lInfo) == static_cast<ssize_t>(sizeof lInfo)) {
            const int lSignal = static_cast<int>(lInfo.ssi_signo);
            RunGuarded([this, lSignal] { fOnSignal(lSignal); });
        }
    }

    int fDescriptor;
    std::function<void(int)> fOnSignal;
    QSocketNotifier fNotifier;
};

} // namespace

void BlockTerminationSignals() {
    const sigset_t lSet = TerminationSignals();
    ::pthread_sigmask(SIG_BLOCK, &lSet, nullptr);
}

bool WatchTerminationSignals(QObject& aOwner, std::function<void(int)> aOnSignal) {
    const sigset_t lSet = TerminationSignals();
    const int lDescriptor = ::signalfd(-1, &lSet, SFD_NONBLOCK | SFD_CLOEXEC);
    if (lDescriptor < 0) return false;
    // aOwner deletes the watch as its QObject parent, which also closes the descriptor.
    new TSignalWatch(aOwner, lDescriptor, std::move(aOnSignal));
    return true;
}

} // namespace vor
