// The debug-log writer that sends every line to the message server's debug-log
// channel over a connection of its own. Its login lines ("/OUTPUTPARSER",
// "/INPUTPARSER", "/LOGIN") are queued for the connect so that they are the
// first packages on it. The channel's login word is a setting (CE/DebugLogin,
// default MOORHENS) and, being a password, goes only to a server on this
// machine or over a connection declared protected; otherwise the writer does
// not connect and its lines are dropped.
#pragma once

#include <memory>
#include <string>

#include "core/debug_log.hpp"
#include "core/message_dispatch.hpp"
#include "platform/msgserver/client_socket.hpp"

namespace vor {

inline constexpr const char* kDefaultDebugChannelLogin = "MOORHENS";
inline constexpr const char* kDebugChannelDimension = "SYSTEM";

class TcDebugLogWriterCE : public TcDebugLogWriter {
public:
    TcDebugLogWriterCE() = default;
    ~TcDebugLogWriterCE() override;

    //! Keeps the address and port and creates the socket on the dispatcher.
    //! aProtected declares the connection protected (a tunnel).
    void InitializeCE(std::string_view aAddress, int aPort, TcMessageDispatch* aMessageDispatcher,
                      std::string_view aChannelLogin = kDefaultDebugChannelLogin, bool aProtected = false);
    void Finalize() override;

    TmcClientSocket* ClientSocket() noexcept { return fClientSocket.get(); }
    const std::string& Address() const noexcept { return fAddress; }
    int Port() const noexcept { return fPort; }

protected:
    void WriteLine(std::string_view aText, int32_t aLevel) override;

private:
    std::unique_ptr<TmcClientSocket> fClientSocket;
    std::string fAddress;
    int fPort = 0;
    std::string fChannelLogin = kDefaultDebugChannelLogin;
    bool fMayLogin = false;
};

} // namespace vor
