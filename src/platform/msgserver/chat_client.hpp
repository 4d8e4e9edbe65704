// The conversation with the system operator through the message server's
// line protocol, without a window: a connection of its own (stream version
// 0), logged in with the session user's name, password and a dimension, the
// lines the server sends with who sent them, and the input line. The window
// shows `Lines` in the colours of `ChatLineColor` and closes on `OnClosed`.
//
// The login carries the password: it goes only where the session's client
// may send one (a server on this machine or a protected connection).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/msgserver/ce_client.hpp"
#include "platform/msgserver/client_socket.hpp"

namespace vor {

//! The lines a chat keeps; older ones make room.
inline constexpr size_t kChatLineLimit = 10000;

struct TcChatLine {
    //! Who the server sent it for; -1 for the client's own notices.
    int32_t InvokedBy = -1;
    std::string Text;
};

enum class TChatLineColor { clcGrey, clcBlue, clcBlack };
//! Grey for the client's notices (-1), blue for 0, black for anyone else.
TChatLineColor ChatLineColor(int32_t aInvokedBy) noexcept;

class TcChatClient {
public:
    explicit TcChatClient(TcMessageDispatch* aMessageDispatch);

    //! Queues "/LOGIN <user> <password> <dimension>", "/CLIENTVERSION CEClient
    //! <application>" and "/NOOP" and connects to the server of the session's
    //! client. False, with a notice line, when the password may not go there.
    bool Connect(TcCEClient& aSessionClient, std::string_view aUserName, std::string_view aPassword,
                 std::string_view aDimension, std::string_view aApplicationName);
    //! The input line on Enter: nothing when empty, a control line (command 0)
    //! when it starts with "/", a chat line (command 100) otherwise.
    bool SendInput(std::string_view aText);

    const std::deque<TcChatLine>& Lines() const noexcept { return fLines; }
    TmcClientSocket& ClientSocket() noexcept { return *fSocket; }

    //! The server closed the connection.
    std::function<void()> OnClosed;
    //! A line was added.
    std::function<void(const TcChatLine& aLine)> OnLine;

private:
    void AddLine(int32_t aInvokedBy, std::string aText);

    std::unique_ptr<TmcClientSocket> fSocket;
    std::deque<TcChatLine> fLines;
};

} // namespace vor
