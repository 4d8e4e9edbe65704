// Watches how long the user has done nothing. Every user action the shell
// sees is recorded; a 5000 ms timer compares the idle time with a maximum and,
// once it is passed, asks a before-event whether to go on and then calls the
// registered idle listeners. One instance per process.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

namespace vor {

class TcIdleHandler;

//! What kind of object registered a listener: data modules are called after
//! the plain listeners, the main window last of all.
enum class TIdleListenerKind { ilPlain, ilDataModule, ilMainWindow };

struct TIdleHandlerRec {
    const void* Listener = nullptr;
    TIdleListenerKind Kind = TIdleListenerKind::ilPlain;
    std::function<void(TcIdleHandler& aSender)> CallBack;
};

using TBeforeMaxIdleTimeEvent = std::function<void(TcIdleHandler& aSender, bool& aCancelTimeOut)>;

class TcIdleHandler {
public:
    static constexpr int cTimerInterval = 5000;

    TcIdleHandler();
    ~TcIdleHandler();
    TcIdleHandler(const TcIdleHandler&) = delete;
    TcIdleHandler& operator=(const TcIdleHandler&) = delete;

    //! The process's idle handler.
    static TcIdleHandler& Instance();

    void AddIdleListener(const void* aListener, std::function<void(TcIdleHandler&)> aCallBack,
                         TIdleListenerKind aKind = TIdleListenerKind::ilPlain);
    //! Removes the first record of aListener; nothing when there is none.
    void RemoveIdleListener(const void* aListener);
    int ListenerCount() const noexcept { return static_cast<int>(fListeners.size()); }

    //! Records a user action now.
    void ActionPerformed();
    //! Whole seconds since the last recorded action.
    int64_t GetIdleSeconds() const;
    //! A counted switch: disables nest, every disable is paired with a later
    //! enable; the timer runs exactly while the count is 0.
    void SetEnabled(bool aValue);
    bool GetEnabled() const noexcept { return fEnabledCount == 0; }
    bool TimerActive() const;
    //! What the timer does every 5000 ms (tests call it directly).
    void Tick();
    //! Asks the before-event (when aWithBeforeEvent) and calls the listeners.
    void DoMaxIdleTime(bool aWithBeforeEvent);

    int MaxIdleSeconds = 300;
    TBeforeMaxIdleTimeEvent OnBeforeMaxIdleTime;
    //! The clock in milliseconds (replaceable for tests); pending window
    //! messages are processed through fProcessMessages.
    std::function<int64_t()> fNow;
    std::function<void()> fProcessMessages;
    //! Drops the timer (tests of the missing-timer error).
    void DropTimerForTest();

private:
    std::vector<TIdleHandlerRec> fListeners;
    int64_t fLastActionPerformed = 0;
    int fEnabledCount = 0;
    std::unique_ptr<QTimer> fTimer;
};

} // namespace vor
