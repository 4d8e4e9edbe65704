/*
 * Runs a TCP connection on its own io thread and passes its events to the owner, where packages
 * are parsed and callbacks run. Outgoing packages are framed, wait in fStoredStreams, then move
 * through OutPending to OutWriting, which one asynchronous write at a time sends. Received bytes
 * travel as events to fReader, which cuts them into packages. Connects and disconnects raise
 * Generation, and handlers compare it to discard reports from an older connection. Sends are
 * queued until Establish marks the connection usable.
 */
#include "platform/msgserver/client_socket.hpp"

#include <boost/asio.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>

#include "core/main_loop.hpp"
#include "platform/msgserver/package.hpp"

namespace vor {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {
//! Unsent output the socket takes before it refuses a package.
constexpr size_t kMaxUnsentBytes = 4 * 1024 * 1024;

//! The first int32 after the header (and the flag byte): the command of a framed client package.
int32_t CommandOfFramed(const TMemoryStream& aPackage, int32_t aVersion) {
    const auto& bytes = aPackage.Buffer();
    // Version 1 packages have no flag byte, so the command follows the header directly; in the
    // others it sits one byte further on. The caller must pass the effective version. A package
    // too short to hold a command gives -1.
    const size_t at = kPackageHeaderSize + (aVersion == 1 ? 0 : 1);
    if (bytes.size() < at + 4) return -1;
    int32_t command = 0;
    std::memcpy(&command, bytes.data() + at, 4);
    return command;
}
} // namespace

// State shared by the io thread and the owner. Socket and Resolver are used by work run on
// Context; the text buffers, addresses and connect result each have their own mutex, and the
// counters and flags read without one are atomic. Work keeps run() from returning while nothing is
// pending.
struct TmcClientSocket::TIo {
    asio::io_context Context;
    asio::executor_work_guard<asio::io_context::executor_type> Work{asio::make_work_guard(Context)};
    tcp::socket Socket{Context};
    tcp::resolver Resolver{Context};
    std::thread Thread;
    std::array<char, kClientSocketReadSize> ReadBuffer{};

    std::mutex OutLock;
    // New output collects in OutPending while OutWriting belongs to the running async_write, whose
    // buffer must stay in place until it completes. Both are guarded by OutLock.
    std::string OutPending;
    std::string OutWriting;
    // True from the moment a write is posted until the chain runs dry, so that two writes never
    // overlap on the socket.
    bool Writing = false;
    std::atomic<size_t> UnsentBytes{0};

    //! Bytes read and not yet taken by the main thread; above the limit the
    //! reader pauses until the main thread has caught up.
    std::atomic<size_t> PendingRead{0};
    std::atomic<bool> ReadPaused{false};

    //! Forgets what a connection had not written yet (io thread).
    void DropUnsent() {
        std::lock_guard lock(OutLock);
        OutPending.clear();
        OutWriting.clear();
        Writing = false;
        UnsentBytes = 0;
    }

    //! Raised by every connect and disconnect; events of an older connection are ignored.
    std::atomic<uint64_t> Generation{0};

    mutable std::mutex AddressLock;
    std::string Local;
    std::string Remote;

    std::mutex ConnectLock;
    std::condition_variable ConnectDone;
    // The generation of the last connect that ended, successfully or not; a blocking ConnectTo
    // waits for it to reach its own number.
    uint64_t ConnectEnded = 0;
};

TmcClientSocket::TmcClientSocket(TcMessageDispatch* aMessageDispatch, int32_t aStreamVersion, bool aBlocking,
                                 int64_t aMaxPackageSize)
    : fMessageDispatch(aMessageDispatch), fStreamVersion(aStreamVersion), fBlocking(aBlocking),
      fMaxPackageSize(aMaxPackageSize < 0 ? kDefaultMaxPackageSize : aMaxPackageSize),
      fIo(std::make_unique<TIo>()), fSelf(std::make_shared<TmcClientSocket*>(this)),
      fReader(fMaxPackageSize) {
    // Checked before the thread starts: a throwing constructor does not run the class's
    // destructor, and destroying a thread that is still joinable terminates the process.
    if (aStreamVersion < 0 || aStreamVersion > 3)
        throw ECEClientSocket::CreateFmt("Stream version %d is not supported (0 to 3).",
                                         {static_cast<int64_t>(aStreamVersion)});
    fIo->Thread = std::thread([io = fIo.get()] { io->Context.run(); });
    if (fMessageDispatch) {
        if (!fMessageDispatch->EventRegistered(kClientSocketConnectedEvent)) {
            try {
                fMessageDispatch->RegisterEvent(kClientSocketConnectedEvent,
                                                "Client Socket event on first command");
            } catch (const Exception&) {
                // Registered by another socket meanwhile.
            }
        }
        fMessageDispatch->AddListener(
            this, [this](const void* aSender, int32_t aEvent, int32_t aGeneration, bool& aHandled, int32_t&) {
                if (aEvent == kClientSocketConnectedEvent && aSender == this) {
                    aHandled = true;
                    // only the connect it announces: one started since is still under way
                    if (fConnecting && aGeneration == static_cast<int32_t>(fIo->Generation.load()))
                        Establish();
                }
            });
    }
}

// The helper thread and the listener go first, then the io thread is stopped and joined while fIo
// still exists, because its handlers use both this object and fIo. Work already posted to the main
// loop holds only a weak pointer and does nothing once fSelf is gone. OnDisconnect is not called
// from here.
TmcClientSocket::~TmcClientSocket() {
    StopResendThread();
    if (fMessageDispatch) fMessageDispatch->RemoveListener(this);
    asio::post(fIo->Context, [io = fIo.get()] {
        boost::system::error_code ignored;
        io->Resolver.cancel();
        io->Socket.close(ignored);
    });
    fIo->Work.reset();
    fIo->Context.stop();
    if (fIo->Thread.joinable()) fIo->Thread.join();
    fSelf.reset();
}

void TmcClientSocket::Notify(uint64_t aGeneration, TSocketEvent aEvent) {
    aEvent.Generation = aGeneration;
    bool post;
    {
        std::lock_guard lock(fEventsLock);
        // Only the event that enters an empty queue posts to the main loop, as one run of
        // ProcessSocketEvents drains everything: three chunks arriving before it runs need one
        // post. A blocking socket posts nothing, and its events wait until ProcessSocketEvents is
        // called.
        post = fEvents.empty();
        fEvents.push_back(std::move(aEvent));
    }
    if (post && !fBlocking) {
        std::weak_ptr<TmcClientSocket*> self = fSelf;
        MainLoop().Post([self] {
            if (auto socket = self.lock()) (*socket)->ProcessSocketEvents();
        });
    }
}

void TmcClientSocket::ConnectTo(std::string_view aLocation, int aPort) {
    if (Active()) Disconnect();
    // A connect already under way, for instance one begun by the OnDisconnect handler just called,
    // is left to run.
    if (fConnecting) return;
    fConnecting = true;
    // The lines for this connect go first, before what waits from earlier.
    DropAfterConnectLines();
    for (int i = 0; i < fSendAfterConnect.Count(); ++i) {
        TMemoryStream data;
        WriteStringToStream(data, fSendAfterConnect[i]);
        // Inserting at position i keeps the order: lines A and B ahead of a waiting package X give
        // A, B, X.
        fStoredStreams.insert(fStoredStreams.begin() + i, FrameClientPackage(fStreamVersion, 0, data));
    }
    // The count marks how many packages at the front belong to this connect alone, so that they
    // can be removed if it fails.
    fAfterConnectQueued = static_cast<size_t>(fSendAfterConnect.Count());
    fSendAfterConnect.Clear();

    // Raised before the queue is cleared: an event the old connection adds after the clearing
    // carries the old number and is skipped.
    uint64_t generation = ++fIo->Generation;
    {
        std::lock_guard lock(fEventsLock);
        fEvents.clear();
    }
    fIo->PendingRead = 0;
    fIo->ReadPaused = false;
    fReader.Clear();
    std::string location(aLocation);
    std::string port = std::to_string(aPort);
    TIo* io = fIo.get();
    auto ended = [this, io, generation] {
        std::lock_guard lock(io->ConnectLock);
        io->ConnectEnded = generation;
        io->ConnectDone.notify_all();
    };
    asio::post(io->Context, [this, io, generation, location, port, ended] {
        if (generation != io->Generation) return;
        io->Resolver.async_resolve(
            location, port,
            [this, io, generation, ended](boost::system::error_code aError,
                                          tcp::resolver::results_type aResults) {
                if (generation != io->Generation) return;
                if (aError) {
                    // The event is queued before ended() wakes a blocking caller, which then finds
                    // the result waiting. The success path below keeps the same order.
                    Notify(generation,
                           {TSocketEvent::TKind::skError, TErrorEvent::eeConnect, {}, aError.message()});
                    ended();
                    return;
                }
                asio::async_connect(
                    io->Socket, aResults,
                    [this, io, generation, ended](boost::system::error_code aConnectError,
                                                  const tcp::endpoint&) {
                        if (generation != io->Generation) return;
                        if (aConnectError) {
                            Notify(generation, {TSocketEvent::TKind::skError,
                                                TErrorEvent::eeConnect,
                                                {},
                                                aConnectError.message()});
                            ended();
                            return;
                        }
                        boost::system::error_code ignored;
                        // Turns off Nagle's algorithm, so small packages go out without waiting
                        // for earlier data to be acknowledged.
                        io->Socket.set_option(tcp::no_delay(true), ignored);
                        {
                            // The addresses are copied as text because LocalAddress and
                            // RemoteAddress are called from other threads, while the socket itself
                            // is left to the io thread.
                            std::lock_guard lock(io->AddressLock);
                            io->Local = io->Socket.local_endpoint(ignored).address().to_string();
                            io->Remote = io->Socket.remote_endpoint(ignored).address().to_string();
                        }
                        Notify(generation,
                               {TSocketEvent::TKind::skConnected, TErrorEvent::eeGeneral, {}, {}});
                        ended();
                        // Reading starts after the connected event is queued, so data events come
                        // behind it.
                        StartRead(generation);
                    });
            });
    });
    // The wait ends on success and on failure alike. ProcessSocketEvents(true) then establishes
    // the connection without the dispatcher, or lets a connect error be raised from here.
    if (fBlocking) {
        std::unique_lock lock(io->ConnectLock);
        io->ConnectDone.wait(lock, [io, generation] { return io->ConnectEnded >= generation; });
        lock.unlock();
        ProcessSocketEvents(true);
    }
}

// Waits until the io thread has closed the socket, so it must not be called on that thread, which
// would wait for itself. Packages in fStoredStreams other than the after-connect lines stay queued
// for the next connection.
void TmcClientSocket::Disconnect() {
    bool wasActive = Active();
    // Raised first, so that the operations cancelled by the close see an older generation and
    // report nothing.
    ++fIo->Generation;
    std::promise<void> closed;
    auto done = closed.get_future();
    asio::post(fIo->Context, [io = fIo.get(), &closed] {
        boost::system::error_code ignored;
        io->Resolver.cancel();
        io->Socket.shutdown(tcp::socket::shutdown_both, ignored);
        io->Socket.close(ignored);
        io->DropUnsent();
        std::lock_guard lock(io->AddressLock);
        io->Local.clear();
        io->Remote.clear();
        closed.set_value();
    });
    done.wait();
    {
        std::lock_guard lock(fEventsLock);
        fEvents.clear();
    }
    StopResendThread();
    fConnecting = false;
    fConnected = false;
    DropAfterConnectLines();
    fReader.Clear();
    // Called last, with all state reset, so the handler may start a new connect. The value saved
    // at the top limits it to a socket that had something to end.
    if (wasActive && OnDisconnect) OnDisconnect(this);
}

std::string TmcClientSocket::LocalAddress() const {
    std::lock_guard lock(fIo->AddressLock);
    return fIo->Local;
}

std::string TmcClientSocket::RemoteAddress() const {
    std::lock_guard lock(fIo->AddressLock);
    return fIo->Remote;
}

void TmcClientSocket::ProcessSocketEvents(bool aEstablishNow) {
    // a caller that holds the main loop takes a connection whose notice is
    // still queued on the dispatcher: the notice cannot come round meanwhile
    if (aEstablishNow && fConnecting && fAnnounced == fIo->Generation.load()) Establish();
    for (;;) {
        TSocketEvent event;
        {
            // The lock covers only taking the event out; handlers run without it, so the io thread
            // can keep adding events meanwhile.
            std::lock_guard lock(fEventsLock);
            if (fEvents.empty()) return;
            event = std::move(fEvents.front());
            fEvents.pop_front();
        }
        // Counted off before the event is handled, so a handler that throws does not keep a paused
        // reader waiting.
        if (event.Kind == TSocketEvent::TKind::skData) TakenRead(event.Bytes.size());
        // what an older connection reported in the moment it was replaced or ended
        if (event.Generation != fIo->Generation.load()) continue;
        try {
            HandleEvent(event, aEstablishNow);
        } catch (...) {
            // what arrived after the event that raised is still handled
            bool more;
            {
                std::lock_guard lock(fEventsLock);
                more = !fEvents.empty();
            }
            // Notify posts only into an empty queue, so without this post the remaining events,
            // and those added behind them, would get no run of their own.
            if (more && !fBlocking) {
                std::weak_ptr<TmcClientSocket*> self = fSelf;
                MainLoop().Post([self] {
                    if (auto socket = self.lock()) (*socket)->ProcessSocketEvents();
                });
            }
            throw;
        }
    }
}

void TmcClientSocket::TakenRead(size_t aBytes) {
    TIo* io = fIo.get();
    io->PendingRead.fetch_sub(aBytes);
    // Reading resumes only when the backlog is down to half the limit, which avoids stopping and
    // starting around a single value. The exchange lets just one of the two threads restart it, so
    // two reads never share ReadBuffer.
    if (io->PendingRead.load() <= kClientSocketPendingReadLimit / 2 && io->ReadPaused.exchange(false)) {
        uint64_t generation = io->Generation;
        asio::post(io->Context, [this, io, generation] {
            if (generation == io->Generation) StartRead(generation);
        });
    }
}

size_t TmcClientSocket::PendingReadBytes() const noexcept {
    return fIo->PendingRead.load();
}

void TmcClientSocket::HandleEvent(TSocketEvent& aEvent, bool aEstablishNow) {
    switch (aEvent.Kind) {
    case TSocketEvent::TKind::skConnected:
        // With a dispatcher the connection is only announced here; fConnecting stays true and
        // sends keep queueing until the delayed event reaches the listener and calls Establish.
        // fAnnounced lets ProcessSocketEvents(true) complete it earlier.
        if (fMessageDispatch && !aEstablishNow) {
            fAnnounced = aEvent.Generation;
            fMessageDispatch->BroadcastDelayed(this, kClientSocketConnectedEvent,
                                               static_cast<int32_t>(aEvent.Generation), {eoSendOnlyToSender});
        } else {
            Establish();
        }
        break;
    case TSocketEvent::TKind::skData:
        HandleData(aEvent.Bytes);
        break;
    case TSocketEvent::TKind::skClosed: {
        // Anything else this connection still has in the event queue is outdated from here on.
        ++fIo->Generation;
        // what the dead connection had not written does not go out on the next one
        asio::post(fIo->Context, [io = fIo.get()] {
            boost::system::error_code ignored;
            io->Socket.close(ignored);
            io->DropUnsent();
        });
        StopResendThread();
        fConnecting = false;
        fConnected = false;
        DropAfterConnectLines();
        fReader.Clear();
        if (OnDisconnect) OnDisconnect(this);
        break;
    }
    case TSocketEvent::TKind::skError: {
        DropAfterConnectLines();
        fReader.Clear();
        // Nonzero means the error is raised as an exception; the handler sets 0 to keep it quiet.
        // It runs before the flags and the socket are reset, so it still sees the state in which
        // the error struck.
        int errorCode = 1;
        if (OnError) OnError(this, aEvent.ErrorEvent, errorCode, aEvent.Message);
        fConnecting = false;
        fConnected = false;
        ++fIo->Generation;
        asio::post(fIo->Context, [io = fIo.get()] {
            boost::system::error_code ignored;
            io->Socket.close(ignored);
            io->DropUnsent();
        });
        StopResendThread();
        // Thrown last, when the state is already reset, so a caller that catches it can connect
        // again.
        if (errorCode != 0) throw ECEClientSocket::CreateFmt("Socket error: %s", {aEvent.Message});
        break;
    }
    }
}

void TmcClientSocket::DropAfterConnectLines() {
    // With 3 after-connect lines ahead of 2 waiting packages this erases the first 3. Once
    // Establish has zeroed the count it removes nothing.
    size_t n = std::min(fAfterConnectQueued, fStoredStreams.size());
    fStoredStreams.erase(fStoredStreams.begin(), fStoredStreams.begin() + static_cast<std::ptrdiff_t>(n));
    fAfterConnectQueued = 0;
}

void TmcClientSocket::Establish() {
    fAnnounced = 0;
    // From here the front of the queue is ordinary output; a count left standing would make a
    // later drop erase packages that do not belong to it.
    fAfterConnectQueued = 0;
    fConnecting = false;
    fConnected = true;
    // Flushed before OnConnect, so the after-connect lines, such as a login, go ahead of whatever
    // the handler sends.
    FlushQueue();
    if (OnConnect) OnConnect(this);
}

void TmcClientSocket::HandleData(const std::string& aBytes) {
    fReader.Append(aBytes.data(), aBytes.size());
    if (fProcessingCommand) return; // the package loop below is running further up and takes these bytes too
    fProcessingCommand = true;
    try {
        for (;;) {
            int32_t version = 0;
            std::string error;
            const TcPackageReader::TResult result = fReader.Next(fPackageStream, version, error);
            if (result == TcPackageReader::TResult::prBad) {
                BadPackage(error);
                // The loop goes on to the next package; this point is reached only when BadPackage
                // did not throw, that is, when OnBadPackage is set.
                continue;
            }
            if (OnProgress) {
                const TMemoryStream& input = fReader.Input();
                size_t capacity = input.Buffer().capacity();
                // The share of the input buffer's capacity in use: 1024 bytes in a buffer of 4096
                // report 25.
                int percent = capacity == 0 || input.Size() == 0
                                  ? 0
                                  : static_cast<int>(static_cast<uint64_t>(input.Size()) * 100 / capacity);
                OnProgress(this, percent);
            }
            if (result == TcPackageReader::TResult::prNone) break;
            DispatchPackage(version);
        }
    } catch (...) {
        fProcessingCommand = false;
        fPackageStream.Clear();
        // what arrived behind the package whose handler raised is still handled
        if (fReader.Input().Size() > 0) {
            std::lock_guard lock(fEventsLock);
            // The event carries no bytes, since they are already in fReader; it only makes
            // HandleData run its loop again. Being in the queue, it also makes the catch block of
            // ProcessSocketEvents post another run.
            fEvents.push_front(
                {TSocketEvent::TKind::skData, TErrorEvent::eeGeneral, {}, {}, fIo->Generation.load()});
        }
        throw;
    }
    fProcessingCommand = false;
}

void TmcClientSocket::DispatchPackage(int32_t aVersion) {
    TcServerPackage package;
    try {
        package = DecodeServerPackage(fPackageStream, aVersion, fMaxPackageSize);
    } catch (const Exception& e) {
        // the framing is sound: this package alone is dropped
        fPackageStream.Clear();
        BadPackage(e.Message());
        return;
    }
    fPackageStream.Clear();
    // The stream is lent for the length of the call; a handler that needs the data later must copy
    // it.
    if (OnPackageReceive) OnPackageReceive(this, package.InvokedByID, package.Command, *package.Data);
}

// Without an OnBadPackage handler a bad package raises an exception; with one it is reported and
// the caller carries on.
void TmcClientSocket::BadPackage(const std::string& aMessage) {
    if (!OnBadPackage) throw ECEClientSocket(aMessage);
    OnBadPackage(this, aMessage);
}

size_t TmcClientSocket::RemoveQueued(int32_t aCommand) {
    const int32_t version = EffectivePackageVersion(fStreamVersion);
    size_t removed = 0;
    // The scan starts behind the after-connect lines, which must stay so that fAfterConnectQueued
    // remains right. After an erase the index stands still, because the next package has moved
    // into its place.
    for (size_t i = fAfterConnectQueued; i < fStoredStreams.size();) {
        if (CommandOfFramed(*fStoredStreams[i], version) == aCommand) {
            fStoredStreams.erase(fStoredStreams.begin() + static_cast<std::ptrdiff_t>(i));
            ++removed;
        } else {
            ++i;
        }
    }
    return removed;
}

bool TmcClientSocket::QueuePackage(std::unique_ptr<TMemoryStream> aPackage) {
    // A full queue refuses the new package and keeps the older ones, so what is already waiting
    // stays in order.
    if (fStoredStreams.size() >= kClientSocketQueueLimit) {
        if (OnDrop) OnDrop(this, fStoredStreams.size());
        return false;
    }
    fStoredStreams.push_back(std::move(aPackage));
    return true;
}

bool TmcClientSocket::SendStream(TStream& aStream) {
    // aStream holds the command number and the data: frame it as it is.
    TMemoryStream payload;
    aStream.SetPosition(0);
    // The flag byte that CommandOfFramed steps over; version 1 goes without it.
    if (fStreamVersion != 1) payload.WriteByte(0);
    if (aStream.Size() > 0) payload.CopyFrom(aStream, aStream.Size());
    auto framed = std::make_unique<TMemoryStream>();
    WritePackage(fStreamVersion, *framed, payload);
    framed->SetPosition(0);
    if (fConnecting) return QueuePackage(std::move(framed));
    if (fConnected) {
        // Even a connected socket sends through the queue, so a new package cannot overtake those
        // still waiting. The result says that the package was queued, not that it was written.
        bool queued = QueuePackage(std::move(framed));
        FlushQueue();
        return queued;
    }
    throw ECEClientSocket("Not connected.");
}

bool TmcClientSocket::SendStream(int32_t aCommand, TStream& aStream) {
    TMemoryStream data;
    data.WriteInt32(aCommand);
    // The whole stream is sent whatever its position: a body of 5 bytes becomes 9 with the command
    // in front.
    aStream.SetPosition(0);
    if (aStream.Size() > 0) data.CopyFrom(aStream, aStream.Size());
    return SendStream(data);
}

bool TmcClientSocket::SendLine(int32_t aCommand, std::string_view aLine) {
    TMemoryStream data;
    data.WriteInt32(aCommand);
    WriteStringToStream(data, aLine);
    return SendStream(data);
}

void TmcClientSocket::FlushQueue() {
    if (!fConnected) return;
    TIo* io = fIo.get();
    while (!fStoredStreams.empty()) {
        // Tested before a package is taken, so the last one may exceed the limit: at 4194304
        // unsent bytes another still goes, at 4194305 the rest waits for the helper thread to try
        // again.
        if (io->UnsentBytes.load() > kMaxUnsentBytes) {
            StartResendThread();
            return;
        }
        std::unique_ptr<TMemoryStream> package = std::move(fStoredStreams.front());
        fStoredStreams.pop_front();
        const auto& bytes = package->Buffer();
        bool start = false;
        {
            std::lock_guard lock(io->OutLock);
            io->OutPending.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            io->UnsentBytes += bytes.size();
            // Only the first append starts a write; while one is running, its completion handler
            // picks up what was added to OutPending.
            if (!io->Writing) {
                io->Writing = true;
                start = true;
            }
        }
        if (start) {
            uint64_t generation = io->Generation;
            asio::post(io->Context, [this, generation] { StartWrite(generation); });
        }
    }
    // The queue is empty, so the periodic retry has nothing left to do.
    StopResendThread();
}

// One read is outstanding at a time: the next starts at the end of this handler or, after a pause,
// from TakenRead. ReadBuffer is reused, so its bytes are copied into the event first.
void TmcClientSocket::StartRead(uint64_t aGeneration) {
    TIo* io = fIo.get();
    io->Socket.async_read_some(asio::buffer(io->ReadBuffer), [this, io,
                                                              aGeneration](boost::system::error_code aError,
                                                                           size_t aCount) {
        if (aGeneration != io->Generation) return;
        if (aError) {
            // An end of stream, a reset or a cancelled read counts as a closed connection and
            // leads to OnDisconnect; other failures lead to OnError.
            if (aError == asio::error::eof || aError == asio::error::connection_reset ||
                aError == asio::error::operation_aborted)
                Notify(aGeneration,
                       {TSocketEvent::TKind::skClosed, TErrorEvent::eeDisconnect, {}, aError.message()});
            else
                Notify(aGeneration,
                       {TSocketEvent::TKind::skError, TErrorEvent::eeReceive, {}, aError.message()});
            return;
        }
        // counted before the main thread can take it
        const size_t pending = io->PendingRead.fetch_add(aCount) + aCount;
        Notify(aGeneration, {TSocketEvent::TKind::skData,
                             TErrorEvent::eeGeneral,
                             std::string(io->ReadBuffer.data(), aCount),
                             {}});
        // a main thread that is busy must not make the reader hold
        // without bound what the peer sends: above the limit it pauses
        // until the main thread has taken half of it
        if (pending > kClientSocketPendingReadLimit) {
            io->ReadPaused = true;
            // The main thread may have caught up between the count above and the setting of the
            // flag; it then saw no pause and would not restart the reader. So the backlog is
            // checked again, and whoever clears the flag first continues reading.
            if (io->PendingRead.load() > kClientSocketPendingReadLimit / 2 || !io->ReadPaused.exchange(false))
                return;
        }
        StartRead(aGeneration);
    });
}

void TmcClientSocket::StartWrite(uint64_t aGeneration) {
    TIo* io = fIo.get();
    {
        std::lock_guard lock(io->OutLock);
        if (aGeneration != io->Generation || io->OutPending.empty()) {
            // Cleared under the same lock as the emptiness test, so a FlushQueue that appends
            // right afterwards sees that no write is running and starts one.
            io->Writing = false;
            return;
        }
        // The swap hands over all collected output as one write and leaves OutPending free to take
        // more.
        io->OutWriting.swap(io->OutPending);
        io->OutPending.clear();
    }
    asio::async_write(
        io->Socket, asio::buffer(io->OutWriting),
        [this, io, aGeneration](boost::system::error_code aError, size_t aCount) {
            // DropUnsent may have zeroed the counter already; the minimum keeps the unsigned value
            // from wrapping below zero.
            io->UnsentBytes -= std::min(io->UnsentBytes.load(), aCount);
            if (aError) {
                {
                    std::lock_guard lock(io->OutLock);
                    io->Writing = false;
                }
                // An aborted write comes from closing the socket here, and an older generation has
                // been replaced, so neither is reported as an error.
                if (aGeneration == io->Generation && aError != asio::error::operation_aborted)
                    Notify(aGeneration,
                           {TSocketEvent::TKind::skError, TErrorEvent::eeSend, {}, aError.message()});
                return;
            }
            StartWrite(aGeneration);
        });
}

// Retries a stalled queue every 50 milliseconds until FlushQueue empties it. The thread only posts
// to the main loop, because fStoredStreams has no lock and must be touched there alone.
void TmcClientSocket::StartResendThread() {
    if (fResendRunning) return;
    fResendRunning = true;
    fResendStop = false;
    std::weak_ptr<TmcClientSocket*> self = fSelf;
    fResendThread = std::thread([this, self] {
        while (!fResendStop.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (fResendStop.load()) break;
            MainLoop().Post([self] {
                if (auto socket = self.lock()) (*socket)->FlushQueue();
            });
        }
    });
}

void TmcClientSocket::StopResendThread() {
    if (!fResendRunning) return;
    fResendStop = true;
    // Joining can take up to about one 50 millisecond sleep. It must happen before another start,
    // since assigning to a joinable std::thread terminates the process; the id test keeps the
    // thread from joining itself.
    if (fResendThread.joinable() && fResendThread.get_id() != std::this_thread::get_id())
        fResendThread.join();
    fResendRunning = false;
}

} // namespace vor
