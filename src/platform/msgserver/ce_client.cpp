/*
 * Ties a session to the message server through one TmcClientSocket: the address comes from
 * arguments or settings, the first send connects, and what arrives is passed to the session's
 * dispatcher. Sends pass through EnsureConnected to the socket, which queues them while a connect
 * is under way. PackageReceived filters late lock answers first, then reacts itself, then
 * broadcasts. Two counters, for lock requests outstanding and given up, match answers to requests
 * by their order alone, so they are reset when the socket reports a disconnect or an error.
 */
#include "platform/msgserver/ce_client.hpp"

#include <boost/asio/ip/address.hpp>

#include <limits>

#include "core/format.hpp"
#include "core/strings.hpp"

namespace vor {

bool IsLoopbackLocation(std::string_view aLocation) {
    if (SameText(aLocation, "localhost")) return true;
    boost::system::error_code error;
    auto address = boost::asio::ip::make_address(std::string(aLocation), error);
    return !error && address.is_loopback();
}

int32_t CEStreamVersionSetting(ICEClientHost& aHost) {
    const std::string text = Trim(aHost.CESetting("StreamVersion", "0"));
    int32_t version = 0;
    // Empty text keeps version 0; "2" gives 2, while "4", "-1" or "x" throws.
    if (!text.empty() && (!TryStrToInt(text, version) || version < 0 || version > 3))
        throw ECEClientSocket::CreateFmt(
            "CE/StreamVersion is \"%s\"; the message server speaks versions 0 to 3.", {text});
    return version;
}

TcCEClient::TcCEClient(ICEClientHost& aSession, int32_t aStreamVersion, std::string_view aDimension,
                       std::string_view aServer)
    : fSession(aSession),
      fClientSocket(std::make_unique<TmcClientSocket>(aSession.MessageDispatch(), aStreamVersion, false)) {
    // An explicit server switches off all three settings at once: an empty aDimension stays empty
    // and is not filled from CE/Dimension.
    if (!aServer.empty()) {
        fAddress = aServer;
        fDimension = aDimension;
        fPort = kCEDefaultPort;
    } else {
        fAddress = fSession.CESetting("Server", "");
        fDimension = fSession.CESetting("Dimension", "");
        fPort = StrToIntDef(fSession.CESetting("Port", "8888"), kCEDefaultPort);
    }
    fProtected = SameText(fSession.CESetting("Protected", "N"), "Y");
    fClientSocket->OnPackageReceive = [this](TmcClientSocket*, int32_t aInvokedByID, int32_t aCommand,
                                             TStream& aStream) {
        PackageReceived(aInvokedByID, aCommand, aStream);
    };
    fClientSocket->OnConnect = [this](TmcClientSocket*) { BroadcastState(); };
    fClientSocket->OnDisconnect = [this](TmcClientSocket*) {
        ForgetLockRequests();
        BroadcastState();
    };
    fClientSocket->OnError = [this](TmcClientSocket*, TErrorEvent, int& aErrorCode,
                                    const std::string& aMessage) {
        // The socket presets this code to 1 and throws after the handler unless it is 0, so
        // clearing it turns the error into a log line and a state event.
        aErrorCode = 0;
        fSession.LogLine(Format("Message server %s: %s", {fConnectedAddress, aMessage}), 2);
        ForgetLockRequests();
        BroadcastState();
    };
    fClientSocket->OnBadPackage = [this](TmcClientSocket*, const std::string& aMessage) {
        fSession.LogLine(
            Format("Message server %s: a package was dropped: %s", {fConnectedAddress, aMessage}), 2);
    };
    fClientSocket->OnDrop = [this](TmcClientSocket*, size_t aQueued) {
        fSession.LogLine(Format("Message server %s: %d packages waiting, a package was dropped.",
                                {fConnectedAddress, static_cast<int64_t>(aQueued)}),
                         2);
    };
}

TcCEClient::~TcCEClient() = default;

std::string TcCEClient::ServerLocation() const {
    // "Database" is looked up again at each call, so the result follows the session's active
    // database.
    if (!SameText(fAddress, "Database")) return fAddress;
    const std::string url = fSession.ActiveDatabaseURL();
    const size_t colon = url.find(':');
    // "dbhost:/data/a.db" gives "dbhost"; "/data/a.db" has no colon, gives an empty host and so
    // becomes "localhost".
    const std::string host = colon == std::string::npos ? std::string() : url.substr(0, colon);
    // an embedded database: the server runs on this machine
    return host.empty() ? "localhost" : host;
}

bool TcCEClient::EnsureConnected() {
    if (fClientSocket->Active()) return true;
    if (!CanConnect()) return false;
    // Kept in a field so that log lines and MaySendPassword refer to the address this connect
    // used, even if the active database changes later.
    fConnectedAddress = ServerLocation();
    fClientSocket->ConnectTo(fConnectedAddress, fPort);
    return true;
}

bool TcCEClient::SendLine(int32_t aCommand, std::string_view aLine) {
    if (!EnsureConnected()) return false;
    return fClientSocket->SendLine(aCommand, aLine);
}

bool TcCEClient::SendStream(int32_t aCommand, TStream& aStream) {
    if (!EnsureConnected()) return false;
    return fClientSocket->SendStream(aCommand, aStream);
}

bool TcCEClient::MaySendPassword() const {
    if (fProtected) return true;
    // Before the first connect there is no connected address, and the place a connect would go to
    // now is judged instead.
    return IsLoopbackLocation(fConnectedAddress.empty() ? ServerLocation() : fConnectedAddress);
}

bool TcCEClient::SendLogin(std::string_view aUserName, std::string_view aPassword) {
    // LastError is set only by the password refusal below; without a configured server the result
    // is false and the text stays empty.
    fLastError.clear();
    if (!CanConnect()) return false;
    if (!MaySendPassword()) {
        fLastError =
            Format("Not logged in to the message server %s: a password is sent only to a server on this "
                   "machine or over a protected connection (CE/Protected=Y).",
                   {fAddress});
        fSession.LogLine(fLastError, 2);
        return false;
    }
    return SendLine(cecmd::Login, Format("%s %s %s", {aUserName, aPassword, fDimension}));
}

void TcCEClient::Disconnect() {
    fClientSocket->Disconnect();
}

void TcCEClient::BroadcastState() {
    if (auto* dispatch = fSession.MessageDispatch()) dispatch->Broadcast(this, kCEConnectionStateEvent, 0);
}

void TcCEClient::LockRequestSent() {
    ++fOutstandingLockRequests;
}

void TcCEClient::GiveUpLockRequest() {
    // a request that went with its connection is answered by nobody
    if (fGivenUpLockRequests < fOutstandingLockRequests) ++fGivenUpLockRequests;
}

void TcCEClient::ForgetLockRequests() {
    // on a connection that ended no answer comes; a request still queued
    // would be answered on the next one, after its wait is long over
    fGivenUpLockRequests = 0;
    fOutstandingLockRequests = 0;
    fClientSocket->RemoveQueued(cecmd::LockRequest);
}

bool TcCEClient::SkipGivenUpLockAnswer(int32_t aCommand, TStream& aStream) {
    if (aCommand != cecmd::LockRequest && aCommand != cecmd::LockRefused) return false;
    // Example: two requests sent and the first given up makes 2 outstanding, 1 given up. The first
    // answer leaves 1 and 0 and is swallowed; the second leaves 0 and 0, returns false and is
    // broadcast.
    if (fOutstandingLockRequests > 0) --fOutstandingLockRequests;
    if (fGivenUpLockRequests == 0) return false;
    // the server answers lock requests in order: this one belongs to a
    // request whose wait ended, and a lock granted to it is given back
    --fGivenUpLockRequests;
    if (aCommand == cecmd::LockRequest) {
        const int64_t start = aStream.Position();
        const std::string lockID = Trim(ReadStringFromStream(aStream));
        aStream.SetPosition(start);
        fSession.LogLine(Format("Message server %s: lock %s came after its wait and is released.",
                                {fConnectedAddress, lockID}),
                         2);
        fClientSocket->SendLine(cecmd::LockRelease, lockID);
    }
    return true;
}

void TcCEClient::PackageReceived(int32_t, int32_t aCommand, TStream& aStream) {
    // the event number is the base plus the command: a command beyond what
    // that can carry (or a negative one) is no command of the protocol
    if (aCommand < 0 || aCommand > std::numeric_limits<int32_t>::max() - kCECommandEventBase) {
        fSession.LogLine(Format("Message server %s: command %d is out of range; the package was dropped.",
                                {fConnectedAddress, static_cast<int64_t>(aCommand)}),
                         2);
        return;
    }
    if (SkipGivenUpLockAnswer(aCommand, aStream)) return;
    if (aCommand >= cecmd::ServerErrorFirst && aCommand <= cecmd::ServerErrorLast) {
        // Disconnecting triggers the state event first; the error command itself is still
        // broadcast below, so listeners can read its data after the connection is gone.
        fClientSocket->Disconnect();
    } else if (aCommand == cecmd::CachedQueryChanged) {
        int64_t start = aStream.Position();
        std::string identifier = ReadStringFromStream(aStream);
        aStream.SetPosition(start);
        fSession.RefreshCachedQuery(identifier);
    }
    auto* dispatch = fSession.MessageDispatch();
    if (!dispatch) return;
    TStream* previous = fCurrentData;
    fCurrentData = &aStream;
    // A destructor puts the old pointer back, so a listener that throws cannot leave CurrentData
    // pointing at a stream whose package has ended.
    struct TRestore {
        TStream*& Target;
        TStream* Value;
        ~TRestore() { Target = Value; }
    } restore{fCurrentData, previous};
    aStream.SetPosition(0);
    dispatch->Broadcast(this, kCECommandEventBase + aCommand, 0);
}

} // namespace vor
