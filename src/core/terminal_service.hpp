// Remote-session information. A program shown on a remote desktop runs in
// that desktop's own session, which looks local to it; the remote session this
// system can see is a login over SSH, whose client the environment names
// (SSH_CONNECTION: client address, client port, server address, server port).
#pragma once

#include <string>

namespace vor {

class TcTerminalService {
public:
    //! The session queries can be made (always, on this system).
    bool IsAPIAvailable() const noexcept { return true; }
    //! The program runs in a remote login session.
    bool IsRemoteSession() const;
    //! The remote client's computer name; empty when unknown or local.
    std::string ClientName() const;
    //! The remote client's IPv4 address as "a.b.c.d"; empty in a local
    //! session and for an IPv6 client.
    std::string ClientIPAddress() const;
};

} // namespace vor
