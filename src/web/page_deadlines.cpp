#include "web/page_deadlines.hpp"

#include <algorithm>

namespace vor {

TcPageDeadlines::~TcPageDeadlines() {
    {
        std::lock_guard lock(fLock);
        fStop = true;
    }
    fWake.notify_all();
    if (fThread.joinable()) fThread.join();
}

uint64_t TcPageDeadlines::Add(TClock::time_point aDeadline, std::function<void()> aCancel) {
    std::lock_guard lock(fLock);
    const uint64_t number = ++fNext;
    // the thread sleeps until the earliest deadline: it is woken only when this one comes first
    const bool earliest = std::none_of(fEntries.begin(), fEntries.end(), [&](const TEntry& aEntry) {
        return !aEntry.Done && aEntry.Deadline <= aDeadline;
    });
    fEntries.push_back({number, aDeadline, std::move(aCancel)});
    if (!fThread.joinable()) fThread = std::thread([this] { Run(); });
    if (earliest) fWake.notify_one();
    return number;
}

void TcPageDeadlines::Remove(uint64_t aNumber) {
    // a cancel runs under the lock: once it is taken here, the page's has run or never will
    std::lock_guard lock(fLock);
    std::erase_if(fEntries, [aNumber](const TEntry& aEntry) { return aEntry.Number == aNumber; });
}

size_t TcPageDeadlines::Count() const {
    std::lock_guard lock(fLock);
    return fEntries.size();
}

void TcPageDeadlines::Run() {
    std::unique_lock lock(fLock);
    while (!fStop) {
        const auto next =
            std::min_element(fEntries.begin(), fEntries.end(), [](const TEntry& a, const TEntry& b) {
                return !a.Done && (b.Done || a.Deadline < b.Deadline);
            });
        if (next == fEntries.end() || next->Done) {
            fWake.wait(lock);
            continue;
        }
        const TClock::time_point deadline = next->Deadline; // (the list may change while waiting)
        if (fWake.wait_until(lock, deadline) == std::cv_status::no_timeout) continue;
        const auto now = TClock::now();
        for (TEntry& entry : fEntries)
            if (!entry.Done && entry.Deadline <= now) {
                entry.Done = true;
                entry.Cancel();
            }
    }
}

} // namespace vor
