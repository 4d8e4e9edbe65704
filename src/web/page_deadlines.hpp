// The time limits of running pages, for what the script engine cannot stop
// itself: the engine stops a script at its deadline between two of its
// steps, but a database statement the page waits in does not come back to it
// before it ends. One thread of the web manager waits for the earliest
// deadline of the running pages and, once a page's deadline has passed,
// runs that page's cancel (which cancels its statement).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vor {

class TcPageDeadlines {
public:
    using TClock = std::chrono::steady_clock;
    TcPageDeadlines() = default;
    ~TcPageDeadlines();
    TcPageDeadlines(const TcPageDeadlines&) = delete;
    TcPageDeadlines& operator=(const TcPageDeadlines&) = delete;

    //! Watches a page: aCancel runs once, on the watch's thread, when
    //! aDeadline passes before `Remove`. It must be short and must not raise
    //! (it runs under the watch's lock, a leaf lock). Answers the watch's number.
    uint64_t Add(TClock::time_point aDeadline, std::function<void()> aCancel);
    //! Ends the watch of a page: once it returns, its cancel neither runs nor will.
    void Remove(uint64_t aNumber);
    //! Pages watched now.
    size_t Count() const;

    //! Watches a page for a scope.
    class TWatch {
    public:
        TWatch(TcPageDeadlines& aDeadlines, TClock::time_point aDeadline, std::function<void()> aCancel)
            : fDeadlines(aDeadlines), fNumber(aDeadlines.Add(aDeadline, std::move(aCancel))) {}
        ~TWatch() { fDeadlines.Remove(fNumber); }
        TWatch(const TWatch&) = delete;
        TWatch& operator=(const TWatch&) = delete;

    private:
        TcPageDeadlines& fDeadlines;
        uint64_t fNumber;
    };

private:
    struct TEntry {
        uint64_t Number;
        TClock::time_point Deadline;
        std::function<void()> Cancel;
        bool Done = false;
    };
    void Run();

    mutable std::mutex fLock;
    std::condition_variable fWake;
    //! One entry a running page: as many as there are page threads.
    std::vector<TEntry> fEntries;
    uint64_t fNext = 0;
    bool fStop = false;
    //! Started with the first watch.
    std::thread fThread;
};

} // namespace vor
