#include "core/terminal_service.hpp"

#include <arpa/inet.h>
#include <cstdlib>
#include <string_view>

namespace vor {

namespace {

// The client address of the SSH login this process runs in, empty when none.
std::string SshClientAddress() {
    const char* connection = std::getenv("SSH_CONNECTION");
    if (connection == nullptr) return {};
    const std::string_view text(connection);
    return std::string(text.substr(0, text.find(' ')));
}

} // namespace

bool TcTerminalService::IsRemoteSession() const {
    return !SshClientAddress().empty();
}

std::string TcTerminalService::ClientName() const {
    // SSH passes no client computer name; only its address is known.
    return {};
}

std::string TcTerminalService::ClientIPAddress() const {
    const std::string address = SshClientAddress();
    in_addr ipv4{};
    if (address.empty() || ::inet_pton(AF_INET, address.c_str(), &ipv4) != 1) return {};
    const auto* b = reinterpret_cast<const unsigned char*>(&ipv4.s_addr);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
}

} // namespace vor
