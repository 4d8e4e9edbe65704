/*
 * Keeps the process-wide loop pointer and a mutex-guarded work queue that runs on the thread that
 * pumps it.
 */
#include "core/main_loop.hpp"

#include <atomic>

namespace vor {

static TManualMainLoop& DefaultLoop() {
    // Never deleted, so it can still take work while static objects are destroyed at exit.
    static TManualMainLoop* loop = new TManualMainLoop;
    return *loop;
}

static std::atomic<IMainLoop*> gMainLoop{nullptr};

IMainLoop& MainLoop() {
    IMainLoop* loop = gMainLoop.load();
    return loop ? *loop : DefaultLoop();
}

void SetMainLoop(IMainLoop* aLoop) {
    gMainLoop.store(aLoop);
}

void TManualMainLoop::Post(std::function<void()> aWork) {
    std::lock_guard guard(fLock);
    fQueue.push_back(std::move(aWork));
}

int TManualMainLoop::Pump() {
    int ran = 0;
    while (true) {
        std::function<void()> work;
        {
            std::lock_guard guard(fLock);
            if (fQueue.empty()) return ran;
            work = std::move(fQueue.front());
            fQueue.pop_front();
        }
        // Runs with the lock released, since the item may itself call Post, which takes the same
        // non-recursive mutex.
        work();
        ++ran;
    }
}

int TManualMainLoop::Pending() const {
    std::lock_guard guard(fLock);
    return static_cast<int>(fQueue.size());
}

} // namespace vor
