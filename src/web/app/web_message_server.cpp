/*
 * Runs the process's link to a message server as a producer and consumer pair. Other threads fill
 * fWork and fNotices under fLock and wake the one thread in Run, which swaps both queues out and
 * handles them with the lock released. The client lives and dies inside Run, so its state needs no
 * lock. The constructor fills the settings that the client reads back through CESetting, Start
 * installs the main loop before the thread exists, and Stop joins the thread before it removes the
 * main loop.
 */
#include "web/app/web_message_server.hpp"

#include <algorithm>

#include "core/format.hpp"
#include "core/ini_string_list.hpp"
#include "core/strings.hpp"

namespace vor {

namespace {

constexpr const char* kSection = "CE";
constexpr const char* kKeys[] = {"Server", "Port", "Dimension", "StreamVersion", "Protected"};

} // namespace

TcWebMessageServer::TcWebMessageServer(const std::string& aConfigFileName, std::string aDatabaseURL,
                                       std::function<void(const std::string&)> aLog)
    : fDatabaseURL(std::move(aDatabaseURL)), fLog(std::move(aLog)) {
    // read once here: the connection's thread never touches the file
    TcIniStringList ini;
    ini.LoadFromFile(aConfigFileName);
    // a value that is absent reads as the marker, so that the caller's default holds
    constexpr const char* kAbsent = "\x01";
    for (const char* key : kKeys)
        if (std::string value = ini.ReadString(kSection, key, kAbsent); value != kAbsent)
            fSettings.emplace_back(key, value);
    // Takes this object as the settings host, so it has to come after fSettings is filled.
    fStreamVersion = CEStreamVersionSetting(*this);
    // Both handlers are called on the connection's thread without a lock; replace them before
    // Start.
    OnCachedQueryChanged = [](const std::string& aIdentifier) {
        TcCachedQueryBoard::Instance().Announce(nullptr, aIdentifier);
    };
    OnRefreshAll = [] { TcCachedQueryBoard::Instance().AnnounceAll(); };
}

TcWebMessageServer::~TcWebMessageServer() {
    Stop();
}

bool TcWebMessageServer::Configured(const std::string& aConfigFileName) {
    TcIniStringList ini;
    ini.LoadFromFile(aConfigFileName);
    return !Trim(ini.ReadString(kSection, "Server", "")).empty();
}

// The first key that matches without regard to case wins. fSettings is written in the constructor
// alone, so no lock is needed here.
std::string TcWebMessageServer::CESetting(std::string_view aKey, std::string_view aDefault) {
    for (const auto& [key, value] : fSettings)
        if (SameText(key, aKey)) return value;
    return std::string(aDefault);
}

void TcWebMessageServer::Start() {
    // A second call does nothing while a thread is there to join, even one whose Run has already
    // returned; Stop has to come in between.
    if (fThread.joinable()) return;
    {
        std::lock_guard lock(fLock);
        fStop = false;
    }
    // Set before the thread starts, because the client that Run creates delivers its events
    // through the main loop.
    SetMainLoop(this);
    fInstalled = true;
    fThread = std::thread([this] { Run(); });
}

void TcWebMessageServer::Stop() noexcept {
    {
        // The flag changes under the lock; otherwise the thread could test it, miss the wake-up
        // and go on sleeping, and the join below would hang.
        std::lock_guard lock(fLock);
        fStop = true;
    }
    fWake.notify_all();
    // Waits until Run has returned, so Stop must not be called from the connection's own thread,
    // for instance out of posted work.
    if (fThread.joinable()) fThread.join();
    // the socket of the thread is gone: nothing posts here any more
    if (fInstalled) SetMainLoop(nullptr);
    fInstalled = false;
}

void TcWebMessageServer::CachedQueryChanged(const std::string& aIdentifier) {
    {
        std::lock_guard lock(fLock);
        // Before the first Start fStop is still false, so notices already gather for the thread;
        // once Stop has joined it they are ignored.
        if (fStop && !fThread.joinable()) return;
        // a notice still waiting says the same already
        if (std::find(fNotices.begin(), fNotices.end(), aIdentifier) != fNotices.end()) return;
        if (fNotices.size() >= kMaxWaitingNotices) {
            ++fDropped;
            return;
        }
        fNotices.push_back(aIdentifier);
    }
    fWake.notify_all();
}

void TcWebMessageServer::Post(std::function<void()> aWork) {
    {
        std::lock_guard lock(fLock);
        fWork.push_back(std::move(aWork));
    }
    fWake.notify_all();
}

size_t TcWebMessageServer::DroppedNotices() const {
    std::lock_guard lock(fLock);
    return fDropped;
}

void TcWebMessageServer::RefreshCachedQuery(const std::string& aIdentifier) {
    if (OnCachedQueryChanged) OnCachedQueryChanged(aIdentifier);
}

void TcWebMessageServer::LogLine(std::string_view aText, int32_t) {
    // a server that stays away fails every retry: the first line of a time
    // without a connection is said, the rest of it is not
    if (!fConnected) {
        // fQuiet is reset in Run when a connection is made, so a later loss gets its own first
        // line again.
        if (fQuiet) return;
        fQuiet = true;
    }
    Log(std::string(aText));
}

void TcWebMessageServer::Log(const std::string& aLine) {
    if (fLog) fLog(aLine);
}

void TcWebMessageServer::Run() {
    using clock = std::chrono::steady_clock;
    std::unique_ptr<TcCEClient> client;
    // An exception that left this function would end the process, so a client that cannot be made
    // ends just this thread, with a log line.
    try {
        ICEClientHost& host = *this;
        client = std::make_unique<TcCEClient>(host, fStreamVersion);
    } catch (const std::exception& e) {
        LogLine(std::string("Message server: ") + e.what(), 2);
        return;
    }
    std::chrono::milliseconds retry = kFirstRetry;
    clock::time_point nextConnect = clock::now();
    bool wasConnected = false;
    size_t droppedLogged = 0;
    for (;;) {
        std::deque<std::function<void()>> work;
        std::deque<std::string> notices;
        size_t dropped = 0;
        {
            // notices wait while the socket holds all it takes
            const bool socketFull = client->ClientSocket().QueuedCount() >= kClientSocketQueueLimit;
            std::unique_lock lock(fLock);
            // Without the socketFull test a full socket would make this loop spin: the notices put
            // back below would satisfy the condition again at once.
            auto ready = [&] { return fStop || !fWork.empty() || (!socketFull && !fNotices.empty()); };
            if (client->Active())
                fWake.wait(lock, ready);
            else
                fWake.wait_until(lock, nextConnect, ready);
            // Stop goes before what is queued: notices still waiting are not sent on the way out.
            if (fStop) break;
            work.swap(fWork);
            notices.swap(fNotices);
            dropped = fDropped;
        }
        for (auto& item : work) {
            // Caught per item, so that one failing event neither skips the rest of the batch nor
            // ends the thread.
            try {
                item();
            } catch (const std::exception& e) {
                LogLine(std::string("Message server: ") + e.what(), 2);
            }
        }
        // what the socket cannot hold (it keeps 512 packages while it
        // connects) waits here, within this queue's bound
        while (!notices.empty() && client->ClientSocket().QueuedCount() < kClientSocketQueueLimit) {
            try {
                client->SendLine(cecmd::CachedQueryChanged, notices.front());
            } catch (const std::exception& e) {
                LogLine(std::string("Message server: ") + e.what(), 2);
            }
            // Removed even when the send raised: a notice that failed is logged and not tried
            // again.
            notices.pop_front();
        }
        if (!notices.empty()) {
            std::lock_guard lock(fLock);
            // Walking backwards with push_front keeps the old order ahead of newer notices. With
            // A, B left over and C, B queued meanwhile, B is skipped and the queue becomes A, C,
            // B.
            for (auto it = notices.rbegin(); it != notices.rend(); ++it)
                if (std::find(fNotices.begin(), fNotices.end(), *it) == fNotices.end())
                    fNotices.push_front(*it);
            while (fNotices.size() > kMaxWaitingNotices) {
                // Over the bound the newest go first, as in CachedQueryChanged, where a full queue
                // refuses the new one.
                fNotices.pop_back();
                ++fDropped;
            }
            dropped = fDropped;
        }
        // Read before the Connect below, so a connection made in this pass is noticed in a later
        // one.
        fConnected = client->ClientSocket().Connected();
        if (fConnected && !wasConnected) {
            fQuiet = false;
            Log(Format("Message server %s: connected.", {client->ConnectedAddress()}));
            retry = kFirstRetry;
            // what other processes announced while there was no connection was
            // missed (sessions made before the first connect included)
            if (OnRefreshAll) OnRefreshAll();
        }
        if (dropped != droppedLogged) {
            LogLine(Format("Message server %s: %d cached-query notices dropped so far, the queue was full.",
                           {client->ServerLocation(), static_cast<int64_t>(dropped)}),
                    2);
            droppedLogged = dropped;
        }
        wasConnected = fConnected;
        if (!client->Active()) {
            const clock::time_point now = clock::now();
            if (now >= nextConnect) {
                try {
                    client->Connect();
                } catch (const std::exception& e) {
                    LogLine(std::string("Message server: ") + e.what(), 2);
                }
                // Set after a failed attempt too. From the first attempt the waits are 1, 2, 4, 8,
                // 16 and then 30 seconds, as 32 is capped by kLastRetry.
                nextConnect = now + retry;
                retry = std::min(retry * 2, kLastRetry);
            }
        }
    }
    // the socket's thread ends here, on the thread that used it
    client.reset();
}

} // namespace vor
