// The session's connection to the message server. It is configured from the
// project ini file (section CE: Server, Dimension, Port) or from explicit
// arguments, connects on the first send, and re-broadcasts every command the
// server sends on the session's dispatcher as event 1000000000 + command. The
// dispatcher carries one integer; listeners read the command's data from
// `CurrentData()` of the sender (the client) while the broadcast runs.
//
// The client only ever talks over its own outgoing connection to the
// configured address, so commands that make it act (disconnect, cached-query
// refresh, script procedures of the host) can come from that server only.
// A password is sent only to a server on this machine (a loopback address)
// or over a connection the settings declare protected (CE/Protected=Y, e.g. a
// tunnel): the protocol itself sends it in the clear.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/message_dispatch.hpp"
#include "core/streams.hpp"
#include "platform/msgserver/client_socket.hpp"

namespace vor {

//! Event broadcast when the connection state changed (connect, disconnect, error).
inline constexpr int32_t kCEConnectionStateEvent = 1;
//! Received commands are broadcast as this number plus the command.
inline constexpr int32_t kCECommandEventBase = 1000000000;
inline constexpr int kCEDefaultPort = 8888;

//! Command numbers of the protocol used by this library.
namespace cecmd {
inline constexpr int32_t Control = 0;
inline constexpr int32_t Login = 1;
inline constexpr int32_t ClientName = 9;
inline constexpr int32_t Chat = 100;
inline constexpr int32_t ServerErrorFirst = 20000;
inline constexpr int32_t ServerErrorLast = 29999;
inline constexpr int32_t DebugLogLine = 10000011;
inline constexpr int32_t CachedQueryChanged = 10000300;
inline constexpr int32_t ChangeLogItem = 10000305;
inline constexpr int32_t LockRefused = 10000306;
inline constexpr int32_t LockRequest = 10000307;
inline constexpr int32_t LockRelease = 10000308;
} // namespace cecmd

//! What the client needs of its session.
class ICEClientHost {
public:
    virtual ~ICEClientHost() = default;
    virtual TcMessageDispatch* MessageDispatch() = 0;
    //! A value of the project ini file's CE section.
    virtual std::string CESetting(std::string_view aKey, std::string_view aDefault) = 0;
    //! The active database's connection text (host:path or a path).
    virtual std::string ActiveDatabaseURL() = 0;
    //! The server announced a change of this cached query.
    virtual void RefreshCachedQuery(const std::string& aIdentifier) = 0;
    //! A line for the session's debug log.
    virtual void LogLine(std::string_view aText, int32_t aLevel) = 0;
};

//! True for a loopback address or "localhost".
bool IsLoopbackLocation(std::string_view aLocation);
//! The package version of the host's settings (CE/StreamVersion; 0, which
//! means 3, when absent); a value other than 0..3 is refused.
int32_t CEStreamVersionSetting(ICEClientHost& aHost);

class TcCEClient {
public:
    //! With aServer given: that address, aDimension and port 8888; otherwise
    //! CE/Server, CE/Dimension and CE/Port (8888) of the host's settings.
    TcCEClient(ICEClientHost& aSession, int32_t aStreamVersion, std::string_view aDimension = {},
               std::string_view aServer = {});
    ~TcCEClient();
    TcCEClient(const TcCEClient&) = delete;
    TcCEClient& operator=(const TcCEClient&) = delete;

    //! Connects first when needed. False when nothing was sent: no server is
    //! configured, or the send queue was full (logged).
    bool SendLine(int32_t aCommand, std::string_view aLine);
    bool SendStream(int32_t aCommand, TStream& aStream);
    //! The login line "%s %s %s" (command 1). Refused, with the reason in
    //! `LastError` and the log, unless the server is on loopback or the
    //! connection is declared protected.
    bool SendLogin(std::string_view aUserName, std::string_view aPassword);
    //! Whether a password may go to the configured server.
    bool MaySendPassword() const;

    //! Starts connecting when neither connected nor connecting (what a send
    //! does first); false without a configured server.
    bool Connect() { return EnsureConnected(); }
    void Disconnect();
    bool Active() const noexcept { return fClientSocket->Active(); }
    std::string LocalAddress() const { return fClientSocket->LocalAddress(); }

    bool CanConnect() const noexcept { return !fAddress.empty(); }
    const std::string& Address() const noexcept { return fAddress; }
    const std::string& ConnectedAddress() const noexcept { return fConnectedAddress; }
    //! Where the server is now: the configured address, or for "Database"
    //! the host of the active database ("localhost" for an embedded one).
    std::string ServerLocation() const;
    const std::string& Dimension() const noexcept { return fDimension; }
    int Port() const noexcept { return fPort; }
    ICEClientHost& Session() noexcept { return fSession; }
    TmcClientSocket& ClientSocket() noexcept { return *fClientSocket; }
    const std::string& LastError() const noexcept { return fLastError; }

    //! A lock request's wait ended without an answer: the server's answer to
    //! it, when it comes, is not taken for a later request, and a lock it
    //! grants is released at once.
    void GiveUpLockRequest();
    //! A lock request was sent (or queued): its answer is awaited.
    void LockRequestSent();
    size_t GivenUpLockRequests() const noexcept { return fGivenUpLockRequests; }

    //! The data of the command being broadcast, from its start for each
    //! listener that asks (whatever listeners before it read); nullptr
    //! outside a broadcast.
    TStream* CurrentData() {
        if (fCurrentData) fCurrentData->SetPosition(0);
        return fCurrentData;
    }

private:
    //! Starts a connect when neither connected nor connecting; false without a server.
    bool EnsureConnected();
    void PackageReceived(int32_t aInvokedByID, int32_t aCommand, TStream& aStream);
    void BroadcastState();
    void ForgetLockRequests();
    //! True for the answer to a request given up on (handled here, not broadcast).
    bool SkipGivenUpLockAnswer(int32_t aCommand, TStream& aStream);

    ICEClientHost& fSession;
    std::unique_ptr<TmcClientSocket> fClientSocket;
    std::string fAddress;
    std::string fConnectedAddress;
    std::string fDimension;
    int fPort = kCEDefaultPort;
    bool fProtected = false;
    std::string fLastError;
    TStream* fCurrentData = nullptr;
    size_t fGivenUpLockRequests = 0;
    size_t fOutstandingLockRequests = 0;
};

} // namespace vor
