// The web server's connection to the message server: one per process, shared
// by every application session of the server. Configured from the CE section
// of the project's configuration file (Server, Port, Dimension, StreamVersion,
// Protected), as the desktop's client is; without CE/Server there is none.
//
// It tells other processes (more web servers, desktop clients) which cached
// queries a commit here refreshed (command 10000300), and puts what they
// announce on the process's cached-query board, where every session takes it
// at its next request.
//
// Its own thread runs the connection and is the process's main loop (the
// message-server socket hands its events to the main loop). A page never waits
// for it: a notice is put in a bounded queue (the same identifier once) and
// the thread sends it. While the server cannot be reached the socket keeps
// what is waiting (at most 512 packages), the rest waits in the queue, and the
// thread tries again after 1 s, then waiting twice as long each time up to
// 30 s; a notice beyond the queue's bound is dropped and counted. Of a time
// without a connection only its first log line is written. Each connect makes
// every session refresh all its cached queries at its next request: what other
// processes announced while there was no connection was missed.
//
// Locks: its queue's lock is a leaf, taken by pages after the board's lock is
// released; the thread calls the board (for what it received) without it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/main_loop.hpp"
#include "platform/msgserver/ce_client.hpp"
#include "web/app/web_cache_refresh.hpp"

namespace vor {

class TcWebMessageServer final : public IcCachedQueryRelay, public IMainLoop, private ICEClientHost {
public:
    //! Notices waiting for the thread beyond which new ones are dropped.
    static constexpr size_t kMaxWaitingNotices = 1000;
    static constexpr std::chrono::milliseconds kFirstRetry{1000};
    static constexpr std::chrono::milliseconds kLastRetry{30000};

    //! The CE section of the configuration file; aDatabaseURL is the active
    //! database (for the server address "Database"); aLog takes the lines of
    //! the connection's state (from the connection's thread).
    TcWebMessageServer(const std::string& aConfigFileName, std::string aDatabaseURL,
                       std::function<void(const std::string&)> aLog);
    ~TcWebMessageServer() override;
    TcWebMessageServer(const TcWebMessageServer&) = delete;
    TcWebMessageServer& operator=(const TcWebMessageServer&) = delete;

    //! Whether the configuration file names a message server (CE/Server).
    static bool Configured(const std::string& aConfigFileName);

    //! Becomes the process's main loop, connects, and starts relaying
    //! between the server and the cached-query board; raises for a bad
    //! CE/StreamVersion.
    void Start();
    //! Stops relaying and closes the connection; idempotent.
    void Stop() noexcept;

    // IcCachedQueryRelay: from a page's thread; never waits.
    void CachedQueryChanged(const std::string& aIdentifier) override;
    // IMainLoop: the socket's events, run on the connection's thread.
    void Post(std::function<void()> aWork) override;

    //! What the server announced; by default onto the process's board.
    std::function<void(const std::string& aIdentifier)> OnCachedQueryChanged;
    //! Every session refreshes all its cached queries (a connection came back).
    std::function<void()> OnRefreshAll;
    //! Notices dropped because the queue was full.
    size_t DroppedNotices() const;

private:
    void Run();
    void Log(const std::string& aLine);
    // ICEClientHost
    TcMessageDispatch* MessageDispatch() override { return nullptr; }
    std::string CESetting(std::string_view aKey, std::string_view aDefault) override;
    std::string ActiveDatabaseURL() override { return fDatabaseURL; }
    void RefreshCachedQuery(const std::string& aIdentifier) override;
    void LogLine(std::string_view aText, int32_t aLevel) override;

    std::vector<std::pair<std::string, std::string>> fSettings;
    std::string fDatabaseURL;
    std::function<void(const std::string&)> fLog;
    //! The connection's thread's own state.
    bool fConnected = false;
    bool fQuiet = false;
    int32_t fStreamVersion = 0;

    mutable std::mutex fLock;
    std::condition_variable fWake;
    std::deque<std::function<void()>> fWork;
    std::deque<std::string> fNotices;
    size_t fDropped = 0;
    bool fStop = false;
    bool fInstalled = false;
    std::thread fThread;
};

} // namespace vor
