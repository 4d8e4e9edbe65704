/*
 * Delivers numbered events to registered callbacks, directly or by way of a queue. A direct
 * broadcast picks its listeners under the listener lock, calls them in turn and then reports the
 * outcome to the broadcast hook. A delayed one stores the event and posts a drain to the main
 * loop, which feeds queued events one by one into the same direct path. Registered event numbers
 * sit apart under their own mutex, and broadcasting does not consult them.
 */
#include "core/message_dispatch.hpp"

#include "core/main_loop.hpp"

namespace vor {

TcMessageDispatch::TcMessageDispatch() : fSelf(std::make_shared<TcMessageDispatch*>(this)) {}

TcMessageDispatch::~TcMessageDispatch() = default;

void TcMessageDispatch::RegisterEvent(int32_t aDispatchEvent, std::string_view aDescription) {
    std::lock_guard guard(fEventsLock);
    for (const auto& e : fEvents) {
        if (e.Number == aDispatchEvent)
            throw Exception(Format("Messagedispatch %d (%s) exists for %s!",
                                   {aDispatchEvent, aDescription, e.Description}));
    }
    fEvents.push_back({aDispatchEvent, std::string(aDescription)});
}

bool TcMessageDispatch::EventRegistered(int32_t aDispatchEvent) const {
    // 999999999 itself is still looked up; 1000000000 is accepted without a search.
    if (aDispatchEvent > kLastRegisteredEvent) return true;
    std::lock_guard guard(fEventsLock);
    for (const auto& e : fEvents)
        if (e.Number == aDispatchEvent) return true;
    return false;
}

void TcMessageDispatch::AddListener(const void* aListener, TcMessageDispatch_CallBackEvent aCallback) {
    auto listeners = fListeners.LockList();
    for (const auto& l : *listeners)
        if (l->Listener == aListener) return;
    listeners->push_back(std::make_unique<TListener>(TListener{aListener, std::move(aCallback)}));
}

void TcMessageDispatch::RemoveListener(const void* aListener) {
    auto listeners = fListeners.LockList();
    for (auto it = listeners->begin(); it != listeners->end(); ++it) {
        if ((*it)->Listener != aListener) continue;
        std::unique_ptr<TListener> record = std::move(*it);
        listeners->erase(it);
        // The listener lock is held here, so a depth above zero means this same thread is inside a
        // broadcast. At depth zero no snapshot refers to the record, and it is freed on return.
        if (fDeliveryDepth > 0) {
            // A delivery on this thread may still hold the record in its
            // snapshot (or be running its callback).
            record->Removed = true;
            fRetired.push_back(std::move(record));
        }
        return;
    }
}

bool TcMessageDispatch::Broadcast(const void* aSender, int32_t aDispatchEvent, int32_t aMessage,
                                  TcMessageDispatch_EventOptionSet aOptions, int32_t& aReply) {
    bool handled = false;
    // Called after the try block's locals are gone, so this broadcast has already given up its
    // hold on the listener lock. If a callback threw, the hook gets the handled flag and reply as
    // they stood at that moment, before the exception travels on.
    auto notify = [&] {
        if (fOnBroadCast) fOnBroadCast(this, aDispatchEvent, aMessage, std::string(), handled, aReply);
    };
    try {
        auto listeners = fListeners.LockList();
        std::vector<TListener*> snapshot;
        snapshot.reserve(listeners->size());
        for (const auto& l : *listeners) {
            const bool isSender = l->Listener == aSender;
            if (isSender && aOptions.Contains(eoDoNotSendToSender)) continue;
            // With both options set nobody is called: the line above drops the sender and this one
            // drops everyone else.
            if (!isSender && aOptions.Contains(eoSendOnlyToSender)) continue;
            snapshot.push_back(l.get());
        }
        ++fDeliveryDepth;
        // Declared after the lock guard and therefore destroyed before it, so the depth goes down
        // and the retired records are freed under the lock, also when a callback throws.
        struct DepthGuard {
            TcMessageDispatch& d;
            ~DepthGuard() {
                if (--d.fDeliveryDepth == 0) d.fRetired.clear();
            }
        } depthGuard{*this};
        for (TListener* l : snapshot) {
            if (l->Removed) continue;
            l->Callback(aSender, aDispatchEvent, aMessage, handled, aReply);
            if (handled) break;
        }
    } catch (...) {
        notify();
        throw;
    }
    notify();
    return handled;
}

bool TcMessageDispatch::Broadcast(const void* aSender, int32_t aDispatchEvent, int32_t aMessage,
                                  TcMessageDispatch_EventOptionSet aOptions) {
    int32_t reply = 0;
    return Broadcast(aSender, aDispatchEvent, aMessage, aOptions, reply);
}

bool TcMessageDispatch::Broadcast(const void* aSender, int32_t aDispatchEvent, int32_t aMessage) {
    int32_t reply = 0;
    return Broadcast(aSender, aDispatchEvent, aMessage, reply);
}

bool TcMessageDispatch::Broadcast(const void* aSender, int32_t aDispatchEvent, int32_t aMessage,
                                  int32_t& aReply) {
    // A null sender would equal a listener registered with a null pointer; the option leaves that
    // one out.
    const TcMessageDispatch_EventOptionSet options =
        aSender ? TcMessageDispatch_EventOptionSet{} : TcMessageDispatch_EventOptionSet{eoDoNotSendToSender};
    return Broadcast(aSender, aDispatchEvent, aMessage, options, aReply);
}

void TcMessageDispatch::BroadcastDelayed(const void* aSender, int32_t aDispatchEvent, int32_t aMessage,
                                         TcMessageDispatch_EventOptionSet aOptions) {
    fQueue.Add(std::make_unique<TQueueEvent>(TQueueEvent{aSender, aOptions, aDispatchEvent, aMessage}));
    // Each event posts its own drain: with three events queued before the loop runs, the first
    // drain normally delivers all three and the other two find the queue empty.
    if (fDisableDelayedBroadCastCount.load() == 0) PostDrain();
}

void TcMessageDispatch::EnableDelayedBroadcasts() {
    int32_t depth = fDisableDelayedBroadCastCount.load();
    if (depth <= 0) {
        fDisableDelayedBroadCastCount = 0;
        throw Exception("EnableDelayedBroadcasts called too many times.");
    }
    // After two Disable calls, the first Enable goes from 2 to 1 and posts nothing; the second
    // reaches 0 and posts one drain for everything that piled up.
    if (--fDisableDelayedBroadCastCount == 0) PostDrain();
}

void TcMessageDispatch::PostDrain() {
    std::weak_ptr<TcMessageDispatch*> self = fSelf;
    MainLoop().Post([self] {
        if (auto alive = self.lock()) (*alive)->Drain();
    });
}

void TcMessageDispatch::Drain() {
    for (;;) {
        std::unique_ptr<TQueueEvent> event;
        {
            // The queue lock is held only to take the oldest event out, not
            // while it is delivered: a listener on another thread that queues
            // an event while this thread waits for the listener lock must not
            // deadlock. Only the main thread drains, so the order holds.
            auto queue = fQueue.LockList();
            if (queue->empty()) return;
            event = std::move(queue->front());
            queue->erase(queue->begin());
        }
        Broadcast(event->Sender, event->DispatchEvent, event->Message, event->Options);
    }
}

} // namespace vor
