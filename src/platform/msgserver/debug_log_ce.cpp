/*
 * Sends debug-log lines to the message server's log channel. InitializeCE fixes the target and
 * decides whether the login word may be sent, and WriteLine connects when it finds the socket
 * inactive, so a dropped connection comes back with the next line. After Finalize there is no
 * socket and lines are dropped.
 */
#include "platform/msgserver/debug_log_ce.hpp"

#include "core/format.hpp"
#include "platform/msgserver/ce_client.hpp"

namespace vor {

TcDebugLogWriterCE::~TcDebugLogWriterCE() {
    fClientSocket.reset();
}

void TcDebugLogWriterCE::InitializeCE(std::string_view aAddress, int aPort,
                                      TcMessageDispatch* aMessageDispatcher, std::string_view aChannelLogin,
                                      bool aProtected) {
    fAddress = aAddress;
    fPort = aPort;
    fChannelLogin = aChannelLogin;
    fMayLogin = aProtected || IsLoopbackLocation(fAddress);
    fClientSocket = std::make_unique<TmcClientSocket>(aMessageDispatcher, 0, false);
    fClientSocket->OnPackageReceive = [this](TmcClientSocket* aSender, int32_t, int32_t aCommand,
                                             TStream& aStream) {
        // A command in the server's error range ends the connection before its text is raised;
        // other commands are ignored.
        if (aCommand >= cecmd::ServerErrorFirst && aCommand <= cecmd::ServerErrorLast) {
            std::string text = ReadStringFromStream(aStream);
            aSender->Disconnect();
            throw ECEClientSocket::CreateFmt("Received a CE debuglog error: %s", {text});
        }
    };
    fClientSocket->OnError = [](TmcClientSocket*, TErrorEvent, int& aErrorCode, const std::string&) {
        aErrorCode = 0;
    };
}

void TcDebugLogWriterCE::Finalize() {
    fClientSocket.reset();
    TcDebugLogWriter::Finalize();
}

void TcDebugLogWriterCE::WriteLine(std::string_view aText, int32_t aLevel) {
    if (!fClientSocket || !fMayLogin) return;
    if (!fClientSocket->Active()) {
        // With the default login the queue ends in "/LOGIN MOORHENS MOORHENS SYSTEM": one word
        // serves as both login arguments and as parser name.
        auto& lines = fClientSocket->SendAfterConnect();
        lines.Add(Format("/OUTPUTPARSER %s", {fChannelLogin}));
        lines.Add(Format("/INPUTPARSER %s", {fChannelLogin}));
        lines.Add(Format("/LOGIN %s %s %s", {fChannelLogin, fChannelLogin, kDebugChannelDimension}));
        fClientSocket->ConnectTo(fAddress, fPort);
    }
    // The fields carry no tags, so their order is the format.
    TMemoryStream data;
    WriteStringToStream(data, Computer());
    WriteStringToStream(data, Application());
    WriteStringToStream(data, User());
    data.WriteInt32(aLevel);
    WriteStringToStream(data, aText);
    fClientSocket->SendStream(cecmd::DebugLogLine, data);
}

} // namespace vor
