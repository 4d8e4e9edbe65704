/*
 * Runs an operator chat over its own socket, separate from the session client's, and keeps the
 * received lines and its own notices in one bounded list. Connect borrows only the address, port
 * and password permission from the session's client. Server texts, connection errors and bad
 * packages all end in AddLine, which stores the line and then tells OnLine.
 */
#include "platform/msgserver/chat_client.hpp"

#include "core/format.hpp"

namespace vor {

TChatLineColor ChatLineColor(int32_t aInvokedBy) noexcept {
    if (aInvokedBy == -1) return TChatLineColor::clcGrey;
    return aInvokedBy == 0 ? TChatLineColor::clcBlue : TChatLineColor::clcBlack;
}

TcChatClient::TcChatClient(TcMessageDispatch* aMessageDispatch)
    : fSocket(std::make_unique<TmcClientSocket>(aMessageDispatch, 0, false)) {
    fSocket->OnDisconnect = [this](TmcClientSocket*) {
        if (OnClosed) OnClosed();
    };
    fSocket->OnError = [this](TmcClientSocket*, TErrorEvent aErrorEvent, int& aErrorCode,
                              const std::string&) {
        switch (aErrorEvent) {
        case TErrorEvent::eeConnect:
            AddLine(-1, "Could not connect to server.");
            break;
        case TErrorEvent::eeDisconnect:
            AddLine(-1, "Connection to server closed.");
            break;
        default:
            AddLine(-1, "An error occured. ");
            break;
        }
        // the socket closes itself after the error
        aErrorCode = 0;
    };
    fSocket->OnPackageReceive = [this](TmcClientSocket*, int32_t aInvokedByID, int32_t, TStream& aStream) {
        // The package's command number is ignored: whatever carries text becomes a line, and an
        // empty text adds none.
        std::string text = ReadStringFromStream(aStream);
        if (!text.empty()) AddLine(aInvokedByID, std::move(text));
    };
    fSocket->OnBadPackage = [this](TmcClientSocket*, const std::string& aMessage) { AddLine(-1, aMessage); };
}

bool TcChatClient::Connect(TcCEClient& aSessionClient, std::string_view aUserName, std::string_view aPassword,
                           std::string_view aDimension, std::string_view aApplicationName) {
    if (!aSessionClient.MaySendPassword()) {
        AddLine(-1, "Not connected: a password is sent only to a server on this machine or over a protected "
                    "connection.");
        return false;
    }
    // The socket sends these lines in this order, ahead of anything queued earlier, so the login
    // must be added first. ConnectTo empties the list.
    TStringList& lines = fSocket->SendAfterConnect();
    lines.Add(Format("/LOGIN %s %s %s", {aUserName, aPassword, aDimension}));
    lines.Add(Format("/CLIENTVERSION CEClient %s", {aApplicationName}));
    lines.Add("/NOOP");
    // the session's client may not have connected yet: then where it would
    const std::string address = aSessionClient.ConnectedAddress().empty() ? aSessionClient.ServerLocation()
                                                                          : aSessionClient.ConnectedAddress();
    // True means only that the connect was started; a failure arrives later through OnError as a
    // notice line.
    fSocket->ConnectTo(address, aSessionClient.Port());
    return true;
}

bool TcChatClient::SendInput(std::string_view aText) {
    // The empty test guards front() below, and the Active test avoids the exception the socket
    // throws for a send while not connected.
    if (aText.empty() || !fSocket->Active()) return false;
    return fSocket->SendLine(aText.front() == '/' ? cecmd::Control : cecmd::Chat, aText);
}

void TcChatClient::AddLine(int32_t aInvokedBy, std::string aText) {
    // The oldest line goes before the new one is added, so the list stays within kChatLineLimit.
    if (fLines.size() >= kChatLineLimit) fLines.pop_front();
    fLines.push_back({aInvokedBy, std::move(aText)});
    if (OnLine) OnLine(fLines.back());
}

} // namespace vor
