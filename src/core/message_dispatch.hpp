// The application-wide broadcaster of numbered events. Objects register as
// listeners with a callback; code broadcasts an event number with one integer
// message, either at once on the calling thread or delayed: queued from any
// thread and delivered later on the main thread through the core main loop.
//
// Delivery holds the listener lock (re-entrant) for the whole broadcast, so
// broadcasts from different threads are delivered one after another and a
// callback may broadcast again or add listeners. Each broadcast works on a
// snapshot of the listeners; a listener removed during delivery is skipped
// for the rest of it, and its record lives until the outermost broadcast on
// the lock ends, so removing oneself from inside one's own callback is safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/lists.hpp"

namespace vor {

enum class TcMessageDispatch_EventOptions : uint8_t { eoSendOnlyToSender = 0, eoDoNotSendToSender = 1 };
inline constexpr auto eoSendOnlyToSender = TcMessageDispatch_EventOptions::eoSendOnlyToSender;
inline constexpr auto eoDoNotSendToSender = TcMessageDispatch_EventOptions::eoDoNotSendToSender;

class TcMessageDispatch_EventOptionSet {
public:
    constexpr TcMessageDispatch_EventOptionSet() noexcept = default;
    constexpr TcMessageDispatch_EventOptionSet(
        std::initializer_list<TcMessageDispatch_EventOptions> aOptions) noexcept {
        for (auto o : aOptions)
            fBits = static_cast<uint8_t>(fBits | (1u << static_cast<unsigned>(o)));
    }
    constexpr bool Contains(TcMessageDispatch_EventOptions aOption) const noexcept {
        return (fBits >> static_cast<unsigned>(aOption)) & 1u;
    }
    constexpr bool operator==(const TcMessageDispatch_EventOptionSet&) const noexcept = default;

private:
    uint8_t fBits = 0;
};

//! (Sender, aDispatchEvent, aMessage, Handled, Reply).
using TcMessageDispatch_CallBackEvent = std::function<void(
    const void* aSender, int32_t aDispatchEvent, int32_t aMessage, bool& aHandled, int32_t& aReply)>;
//! (Sender = the dispatcher, aDispatchEvent, aMessage, aDescription, aHandled, aReply).
using TcMessageDispatch_OnMessageDispatchBroadCastEvent =
    std::function<void(const void* aSender, int32_t aDispatchEvent, int32_t aMessage,
                       const std::string& aDescription, bool aHandled, int32_t aReply)>;

class TcMessageDispatch {
public:
    //! Numbers above this one are message-server commands: always registered.
    static constexpr int32_t kLastRegisteredEvent = 999999999;

    TcMessageDispatch();
    ~TcMessageDispatch();
    TcMessageDispatch(const TcMessageDispatch&) = delete;
    TcMessageDispatch& operator=(const TcMessageDispatch&) = delete;

    //! Raises a plain `Exception` "Messagedispatch %d (%s) exists for %s!"
    //! when the number is registered already.
    void RegisterEvent(int32_t aDispatchEvent, std::string_view aDescription);
    bool EventRegistered(int32_t aDispatchEvent) const;

    //! Appends a listener; an object already registered keeps its first callback.
    void AddListener(const void* aListener, TcMessageDispatch_CallBackEvent aCallback);
    void RemoveListener(const void* aListener);
    int32_t ListenerCount() { return fListeners.Count(); }

    //! Calls the listeners the options allow, in registration order, until
    //! one sets Handled; aReply passes through all calls. Returns Handled.
    bool Broadcast(const void* aSender, int32_t aDispatchEvent, int32_t aMessage,
                   TcMessageDispatch_EventOptionSet aOptions, int32_t& aReply);
    bool Broadcast(const void* aSender, int32_t aDispatchEvent, int32_t aMessage,
                   TcMessageDispatch_EventOptionSet aOptions);
    //! Without options: a nil sender sends to nobody as sender, a given sender
    //! that listens receives its own broadcast.
    bool Broadcast(const void* aSender, int32_t aDispatchEvent, int32_t aMessage);
    bool Broadcast(const void* aSender, int32_t aDispatchEvent, int32_t aMessage, int32_t& aReply);

    //! Queues the event (from any thread) and, unless delayed delivery is
    //! suspended, posts a drain to the main loop. Returns at once.
    void BroadcastDelayed(const void* aSender, int32_t aDispatchEvent, int32_t aMessage,
                          TcMessageDispatch_EventOptionSet aOptions = {});
    int32_t QueuedCount() { return fQueue.Count(); }

    //! Suspension of delayed delivery, nested; used on the main thread.
    void DisableDelayedBroadcasts() noexcept { ++fDisableDelayedBroadCastCount; }
    //! At depth 0 posts a drain; below 0 raises a plain `Exception`
    //! "EnableDelayedBroadcasts called too many times." and stays at 0.
    void EnableDelayedBroadcasts();

    const TcMessageDispatch_OnMessageDispatchBroadCastEvent& OnBroadCast() const noexcept {
        return fOnBroadCast;
    }
    void SetOnBroadCast(TcMessageDispatch_OnMessageDispatchBroadCastEvent aEvent) {
        fOnBroadCast = std::move(aEvent);
    }

private:
    struct TListener {
        const void* Listener;
        TcMessageDispatch_CallBackEvent Callback;
        bool Removed = false;
    };
    struct TQueueEvent {
        const void* Sender;
        TcMessageDispatch_EventOptionSet Options;
        int32_t DispatchEvent;
        int32_t Message;
    };
    struct TRegisteredEvent {
        int32_t Number;
        std::string Description;
    };

    void PostDrain();
    //! Delivers what is queued, oldest first, including what listeners queue
    //! meanwhile; an exception stops it and leaves the rest queued.
    void Drain();

    TcLockList<TListener> fListeners;
    TcLockList<TQueueEvent> fQueue;
    //! Listener records removed during a delivery; freed when the outermost
    //! delivery ends. Touched only under the listener lock.
    std::vector<std::unique_ptr<TListener>> fRetired;
    int fDeliveryDepth = 0;

    mutable std::mutex fEventsLock;
    std::vector<TRegisteredEvent> fEvents;
    TcMessageDispatch_OnMessageDispatchBroadCastEvent fOnBroadCast;
    std::atomic<int32_t> fDisableDelayedBroadCastCount{0};
    //! Posted drains hold a weak reference, so a drain that runs after the
    //! dispatcher is gone does nothing.
    std::shared_ptr<TcMessageDispatch*> fSelf;
};

} // namespace vor
