// The framed, queued client socket of the message-server connection.
//
// The socket's own I/O runs on a private thread (Asio); everything the owner
// sees — connect, disconnect, errors, received packages — is handed to the
// main thread: the socket posts a call of `ProcessSocketEvents` to the core
// main loop, and a caller that waits on the main thread (the lock wait) may
// call it directly to let socket events through without running other work.
//
// A package that cannot be read is dropped and reported (`OnBadPackage`):
// one whose header is sound alone (a package too large is skipped as it
// arrives, without being held); after a header that makes no sense the input
// is dropped up to the next place where a sound header may start. Later
// packages are read as usual, also those that came in the same read. When a
// handler of a package raises, the packages behind it are handled at the next
// turn of the main loop. The reader holds at most about 1 MiB that the main
// thread has not handled yet; beyond that it waits.
//
// Sending is done on the main thread: a package joins the queue while a
// connect is in progress (at most 512, beyond which it is dropped and reported
// through `OnDrop` and the call's result), and is handed to the socket at once
// when connected. What waits in the queue when a connect fails or the
// connection ends stays there and leaves after the next connect, behind that
// connect's own login lines; only those login lines are dropped with it. What
// a dead connection had handed to the socket and not written is dropped. When the socket holds too much
// unsent output the package goes back to the front of the queue and a resend thread retries every 50 ms
// through the main loop until the queue is empty.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "core/exceptions.hpp"
#include "core/message_dispatch.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"
#include "platform/msgserver/package.hpp"

namespace vor {

VOR_DECLARE_EXCEPTION(ECEClientSocket, Exception);

//! The event the socket broadcasts to itself, delayed, once connected.
inline constexpr int32_t kClientSocketConnectedEvent = 100000;
inline constexpr size_t kClientSocketQueueLimit = 512;
inline constexpr size_t kClientSocketReadSize = 2920;
//! Bytes read and not yet handled on the main thread beyond which the reader pauses.
inline constexpr size_t kClientSocketPendingReadLimit = 1024 * 1024;

enum class TErrorEvent { eeGeneral, eeSend, eeReceive, eeConnect, eeDisconnect };

class TmcClientSocket {
public:
    using TNotifyEvent = std::function<void(TmcClientSocket* aSender)>;
    //! Handlers set aErrorCode to 0 when they dealt with the error.
    using TErrorEvent_ = std::function<void(TmcClientSocket* aSender, TErrorEvent aErrorEvent,
                                            int& aErrorCode, const std::string& aMessage)>;
    using TPackageEvent = std::function<void(TmcClientSocket* aSender, int32_t aInvokedByID, int32_t aCommand,
                                             TStream& aStream)>;
    using TProgressEvent = std::function<void(TmcClientSocket* aSender, int aPercentage)>;
    using TDropEvent = std::function<void(TmcClientSocket* aSender, size_t aQueued)>;
    using TBadPackageEvent = std::function<void(TmcClientSocket* aSender, const std::string& aMessage)>;

    //! aStreamVersion 0 means 3; one outside 0..3 is refused. A nil dispatcher establishes the connection
    //! directly in the connect notice. aMaxPackageSize < 0: the default limit.
    TmcClientSocket(TcMessageDispatch* aMessageDispatch, int32_t aStreamVersion, bool aBlocking,
                    int64_t aMaxPackageSize = -1);
    ~TmcClientSocket();
    TmcClientSocket(const TmcClientSocket&) = delete;
    TmcClientSocket& operator=(const TmcClientSocket&) = delete;

    //! Starts connecting; a dotted IPv4 location is an address, anything else
    //! a host name. A blocking socket returns when the attempt has ended.
    void ConnectTo(std::string_view aLocation, int aPort);
    void Disconnect();
    //! Connected or connecting.
    bool Active() const noexcept { return fConnecting || fConnected; }
    bool Connected() const noexcept { return fConnected; }
    bool Connecting() const noexcept { return fConnecting; }
    //! Handles what the socket reported since the last call; with
    //! aEstablishNow a fresh connection is established here rather than
    //! through the dispatcher's delayed queue, also one whose notice already
    //! waits there (a caller that holds the main loop).
    void ProcessSocketEvents(bool aEstablishNow = false);
    //! For blocking use: handles what has arrived now.
    void CheckRead() { ProcessSocketEvents(); }
    std::string LocalAddress() const;
    //! The address of the peer the socket is connected to ("" when not).
    std::string RemoteAddress() const;

    //! aStream holds command number and data. False when the package was
    //! dropped because the queue is full; raises "Not connected." when neither
    //! connected nor connecting.
    bool SendStream(TStream& aStream);
    bool SendStream(int32_t aCommand, TStream& aStream);
    bool SendLine(int32_t aCommand, std::string_view aLine);

    //! Takes the queued packages of aCommand out of the queue (not the
    //! login lines); how many there were.
    size_t RemoveQueued(int32_t aCommand);
    //! Bytes read from the connection that the main thread has not handled yet.
    size_t PendingReadBytes() const noexcept;

    TStringList& SendAfterConnect() noexcept { return fSendAfterConnect; }
    size_t QueuedCount() const noexcept { return fStoredStreams.size(); }
    int32_t StreamVersion() const noexcept { return fStreamVersion; }
    int64_t MaxPackageSize() const noexcept { return fMaxPackageSize; }

    TNotifyEvent OnConnect;
    TNotifyEvent OnDisconnect;
    TErrorEvent_ OnError;
    TPackageEvent OnPackageReceive;
    TProgressEvent OnProgress;
    TDropEvent OnDrop;
    //! A package that cannot be read was dropped (with the reason); the
    //! connection goes on. Unset, the reason is raised after the drop.
    TBadPackageEvent OnBadPackage;

private:
    struct TIo;
    struct TSocketEvent {
        enum class TKind { skConnected, skData, skClosed, skError } Kind;
        TErrorEvent ErrorEvent = TErrorEvent::eeGeneral;
        std::string Bytes;
        std::string Message;
        //! The connection it belongs to; events of an older one are not handled.
        uint64_t Generation = 0;
    };

    void Notify(uint64_t aGeneration, TSocketEvent aEvent);
    void HandleEvent(TSocketEvent& aEvent, bool aEstablishNow);
    void Establish();
    void HandleData(const std::string& aBytes);
    void DispatchPackage(int32_t aVersion);
    void BadPackage(const std::string& aMessage);
    //! The main thread took aBytes of read data: a paused reader may go on.
    void TakenRead(size_t aBytes);
    void FlushQueue();
    void StartRead(uint64_t aGeneration);
    void StartWrite(uint64_t aGeneration);
    void StartResendThread();
    void StopResendThread();
    //! Removes the login lines a failed or ended connect left at the front.
    void DropAfterConnectLines();
    bool QueuePackage(std::unique_ptr<TMemoryStream> aPackage);

    TcMessageDispatch* fMessageDispatch;
    int32_t fStreamVersion;
    bool fBlocking;
    int64_t fMaxPackageSize;
    std::unique_ptr<TIo> fIo;
    std::shared_ptr<TmcClientSocket*> fSelf;

    bool fConnecting = false;
    bool fConnected = false;
    bool fProcessingCommand = false;
    //! The connection whose connected notice waits on the dispatcher (0: none).
    uint64_t fAnnounced = 0;
    TStringList fSendAfterConnect;
    std::deque<std::unique_ptr<TMemoryStream>> fStoredStreams;
    size_t fAfterConnectQueued = 0;
    TcPackageReader fReader;
    TMemoryStream fPackageStream;

    std::mutex fEventsLock;
    std::deque<TSocketEvent> fEvents;

    std::thread fResendThread;
    std::atomic<bool> fResendStop{false};
    bool fResendRunning = false;
};

} // namespace vor
