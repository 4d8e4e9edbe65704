/*
 * Keeps the time of the last recorded action and compares it with the clock at each timer timeout;
 * once the limit is passed, the listeners run in three waves. The state shared by these steps is
 * the time stamp, the listener list and a counter that is 0 while enabled and negative while
 * disabled. SetEnabled is the one place that starts or stops the timer; the constructor only sets
 * its interval.
 */
#include "desktop/idle_handler.hpp"

#include <QCoreApplication>
#include <QTimer>
#include <chrono>

#include "core/exceptions.hpp"
#include "core/finalization.hpp"

namespace vor {

namespace {
int64_t SteadyMilliseconds() {
    using namespace std::chrono;
    // The steady clock keeps idle times right when the system time is changed.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

TcIdleHandler::TcIdleHandler()
    : fNow(SteadyMilliseconds), fProcessMessages([] { QCoreApplication::processEvents(); }),
      fTimer(std::make_unique<QTimer>()) {
    fTimer->setInterval(cTimerInterval);
    QObject::connect(fTimer.get(), &QTimer::timeout, [this] { Tick(); });
    fLastActionPerformed = fNow();
}

TcIdleHandler::~TcIdleHandler() = default;

TcIdleHandler& TcIdleHandler::Instance() {
    static TcIdleHandler* sInstance = RegisterForFinalization(std::make_unique<TcIdleHandler>());
    return *sInstance;
}

void TcIdleHandler::AddIdleListener(const void* aListener, std::function<void(TcIdleHandler&)> aCallBack,
                                    TIdleListenerKind aKind) {
    fListeners.push_back(TIdleHandlerRec{aListener, aKind, std::move(aCallBack)});
}

void TcIdleHandler::RemoveIdleListener(const void* aListener) {
    // Erasing invalidates the iterator, hence the immediate return; a listener added twice needs
    // two removals.
    for (auto lIt = fListeners.begin(); lIt != fListeners.end(); ++lIt)
        if (lIt->Listener == aListener) {
            fListeners.erase(lIt);
            return;
        }
}

void TcIdleHandler::ActionPerformed() {
    fLastActionPerformed = fNow();
}

int64_t TcIdleHandler::GetIdleSeconds() const {
    return (fNow() - fLastActionPerformed) / 1000;
}

// Either direction counts as an action, so time spent disabled is never taken for idle time.
void TcIdleHandler::SetEnabled(bool aValue) {
    ActionPerformed();
    fEnabledCount += aValue ? 1 : -1;
    if (!fTimer) RaiseInternalError("TcIdleHandler.SetEnabled", "No timer assigned to IdleHandler.");
    if (fEnabledCount > 0) RaiseInternalError("TcIdleHandler.SetEnabled", "fEnabledCount > 0.");
    if (fEnabledCount == 0)
        fTimer->start();
    else
        fTimer->stop();
}

bool TcIdleHandler::TimerActive() const {
    return fTimer && fTimer->isActive();
}

void TcIdleHandler::Tick() {
    // The cast widens before multiplying, so a large limit cannot overflow int; 300 seconds need
    // more than 300000 ms.
    if (GetEnabled() && int64_t(MaxIdleSeconds) * 1000 < fNow() - fLastActionPerformed) DoMaxIdleTime(true);
}

void TcIdleHandler::DoMaxIdleTime(bool aWithBeforeEvent) {
    bool lCancelTimeOut = false;
    SetEnabled(false);
    try {
        if (aWithBeforeEvent && OnBeforeMaxIdleTime) OnBeforeMaxIdleTime(*this, lCancelTimeOut);
    } catch (...) {
        // Without this the count would stay one too low and the timer stopped.
        SetEnabled(true);
        throw;
    }
    SetEnabled(true);
    if (lCancelTimeOut) return;

    // A listener may remove itself (or others) while it is called: walk a copy.
    const std::vector<TIdleHandlerRec> lCopy = fListeners;
    std::vector<const TIdleHandlerRec*> lDataModules;
    const TIdleHandlerRec* lMainWindow = nullptr;
    // Walks backwards, so the latest plain listener is called first; of several main windows the
    // earliest registered wins.
    for (auto lIt = lCopy.rbegin(); lIt != lCopy.rend(); ++lIt) {
        if (lIt->Kind == TIdleListenerKind::ilDataModule)
            lDataModules.push_back(&*lIt);
        else if (lIt->Kind == TIdleListenerKind::ilMainWindow)
            lMainWindow = &*lIt;
        else if (lIt->CallBack)
            lIt->CallBack(*this);
    }
    if (fProcessMessages) fProcessMessages();
    for (const TIdleHandlerRec* lRec : lDataModules)
        if (lRec->CallBack) lRec->CallBack(*this);
    if (lMainWindow && lMainWindow->CallBack) lMainWindow->CallBack(*this);
}

void TcIdleHandler::DropTimerForTest() {
    fTimer.reset();
}

} // namespace vor
