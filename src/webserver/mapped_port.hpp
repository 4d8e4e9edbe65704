// A TCP relay: each client of the listening port is connected to a target
// host and port and the data is forwarded both ways until either side closes.
// The target of a client is chosen by a selector (the web session of the
// client's address), but only among the targets the server's own settings
// allow: a target that is not in that list is refused, so that data a
// visitor can influence never decides where the server connects to.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vor {

struct TcMappedPortTarget {
    std::string Host;
    uint16_t Port = 0;
    bool operator==(const TcMappedPortTarget&) const = default;
};

class TcMappedPort {
public:
    using TSelectTarget = std::function<std::optional<TcMappedPortTarget>(const std::string& aClientAddress)>;
    using THit = std::function<void(const std::string& aClientAddress, const std::string& aLine)>;

    //! Listens on aListenAddress:aListenPort (0 = any free port); raises
    //! `EWebServerBind` when it cannot. aOnHit is `fOnHit` from the first client on.
    TcMappedPort(const std::string& aListenAddress, uint16_t aListenPort,
                 std::vector<TcMappedPortTarget> aAllowed, TSelectTarget aSelectTarget, THit aOnHit = {});
    ~TcMappedPort();
    TcMappedPort(const TcMappedPort&) = delete;
    TcMappedPort& operator=(const TcMappedPort&) = delete;

    uint16_t Port() const noexcept;
    //! Receives "Mappedport connection." and "Mappedport exception: …" lines.
    THit fOnHit;

private:
    struct TImpl;
    std::unique_ptr<TImpl> fImpl;
};

} // namespace vor
