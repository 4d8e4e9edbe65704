/*
 * Accepts clients on one listening socket, asks the selector for each client's target and copies
 * bytes both ways between the two sockets. A single thread runs the io_context, so its handlers
 * run one after another and the relay state needs no lock. The selector and fOnHit are called on
 * that thread too, and a slow one holds up every relay. A relay has no owner besides its pending
 * handlers: it lives as long as one of them holds it.
 */
#include "webserver/mapped_port.hpp"

// <utility> first: Asio of Boost 1.74 uses std::exchange without including it
#include <utility>

#include <boost/asio.hpp>

#include <array>
#include <thread>

#include "webserver/base_webserver.hpp"

namespace vor {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// One limit for name resolution and connecting together.
constexpr auto kConnectTimeout = std::chrono::seconds(10);

// One relayed client: two sockets and a buffer per direction.
class TRelay : public std::enable_shared_from_this<TRelay> {
public:
    // The target and timer take their executor from fClient, which is declared and so built first;
    // aClient is moved from by then.
    TRelay(tcp::socket&& aClient)
        : fClient(std::move(aClient)), fTarget(fClient.get_executor()), fTimer(fClient.get_executor()) {}

    // The relay must already be owned by a shared_ptr, since shared_from_this() is called here.
    // aOnError receives the message of a failed resolve or connect.
    template <class TOnError> void Connect(const TcMappedPortTarget& aTarget, TOnError aOnError) {
        auto resolver = std::make_shared<tcp::resolver>(fClient.get_executor());
        fTimer.expires_after(kConnectTimeout);
        fTimer.async_wait([self = shared_from_this()](boost::system::error_code ec) {
            // Cancelling gives ec, but a wait that had already expired is delivered without one;
            // fConnected keeps that late handler from closing a working relay.
            if (!ec && !self->fConnected) self->Close();
        });
        // The handler holds the resolver, because destroying it would cancel the look-up.
        resolver->async_resolve(
            aTarget.Host, std::to_string(aTarget.Port),
            [self = shared_from_this(), resolver, aOnError](boost::system::error_code ec,
                                                            tcp::resolver::results_type results) {
                if (ec) {
                    aOnError(ec.message());
                    return self->Close();
                }
                asio::async_connect(self->fTarget, results,
                                    [self, aOnError](boost::system::error_code ec2, const tcp::endpoint&) {
                                        if (ec2) {
                                            aOnError(ec2.message());
                                            return self->Close();
                                        }
                                        self->fConnected = true;
                                        self->fTimer.cancel();
                                        self->Pump(self->fClient, self->fTarget, self->fUp);
                                        self->Pump(self->fTarget, self->fClient, self->fDown);
                                    });
            });
    }

    // May run more than once: closing a closed socket does nothing. Pending reads and writes end
    // with an error, which lets go of their hold on the relay.
    void Close() {
        boost::system::error_code ignored;
        fClient.close(ignored);
        fTarget.close(ignored);
        fTimer.cancel();
    }

private:
    // Copies one direction. The next read starts only after the whole write is done, so the buffer
    // is never overwritten while in use and a slow receiver slows the sender. The references stay
    // valid because they name members of the relay that self keeps alive.
    void Pump(tcp::socket& aFrom, tcp::socket& aTo, std::array<char, 16384>& aBuffer) {
        aFrom.async_read_some(asio::buffer(aBuffer), [self = shared_from_this(), &aFrom, &aTo,
                                                      &aBuffer](boost::system::error_code ec, size_t n) {
            if (ec) {
                // the other direction may still carry data: end only this one
                boost::system::error_code ignored;
                aTo.shutdown(tcp::socket::shutdown_send, ignored);
                // A client that ends its sending side first makes fEnded 1 and can still receive
                // the answer; the target's end makes it 2 and closes both sockets.
                if (++self->fEnded == 2) self->Close();
                return;
            }
            asio::async_write(aTo, asio::buffer(aBuffer.data(), n),
                              [self, &aFrom, &aTo, &aBuffer](boost::system::error_code ec2, size_t) {
                                  if (ec2) return self->Close();
                                  self->Pump(aFrom, aTo, aBuffer);
                              });
        });
    }

    tcp::socket fClient;
    tcp::socket fTarget;
    asio::steady_timer fTimer;
    std::array<char, 16384> fUp{};
    std::array<char, 16384> fDown{};
    bool fConnected = false;
    int fEnded = 0;
};

} // namespace

// Context is declared before Acceptor, which is built on it and must be destroyed before it.
struct TcMappedPort::TImpl {
    TcMappedPort* Owner = nullptr;
    asio::io_context Context;
    tcp::acceptor Acceptor{Context};
    std::vector<TcMappedPortTarget> Allowed;
    TSelectTarget SelectTarget;
    std::thread Thread;

    void Hit(const std::string& aClient, const std::string& aLine) const {
        if (Owner->fOnHit) Owner->fOnHit(aClient, aLine);
    }

    // Each completed accept starts the next, also after a failed one; only a closed acceptor ends
    // the chain.
    void Accept() {
        Acceptor.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
            if (!Acceptor.is_open()) return;
            if (!ec) Serve(std::move(socket));
            Accept();
        });
    }

    void Serve(tcp::socket&& aSocket) {
        boost::system::error_code error;
        // With an error argument a client that has already left gives a default address instead of
        // an exception. The text has no port, so clients behind one address look the same to the
        // selector.
        const std::string client = aSocket.remote_endpoint(error).address().to_string();
        std::optional<TcMappedPortTarget> target;
        if (SelectTarget) target = SelectTarget(client);
        // only a target of the server's own list, with a port above 0
        const bool allowed = target && target->Port > 0 && !target->Host.empty() &&
                             std::find(Allowed.begin(), Allowed.end(), *target) != Allowed.end();
        if (!allowed) {
            aSocket.close(error);
            return;
        }
        Hit(client, "Mappedport connection.");
        auto relay = std::make_shared<TRelay>(std::move(aSocket));
        relay->Connect(*target, [this, client](const std::string& aMessage) {
            Hit(client, "Mappedport exception: " + aMessage);
        });
    }
};

TcMappedPort::TcMappedPort(const std::string& aListenAddress, uint16_t aListenPort,
                           std::vector<TcMappedPortTarget> aAllowed, TSelectTarget aSelectTarget, THit aOnHit)
    : fOnHit(std::move(aOnHit)), fImpl(std::make_unique<TImpl>()) {
    TImpl& d = *fImpl;
    d.Owner = this;
    d.Allowed = std::move(aAllowed);
    d.SelectTarget = std::move(aSelectTarget);
    boost::system::error_code ec;
    const tcp::endpoint endpoint(asio::ip::make_address(aListenAddress, ec), aListenPort);
    // Each step runs only if those before it succeeded, so ec holds the first failure for the
    // message below.
    if (!ec) d.Acceptor.open(endpoint.protocol(), ec);
    if (!ec) d.Acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) d.Acceptor.bind(endpoint, ec);
    if (!ec) d.Acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        throw EWebServerBind("Cannot listen on " + aListenAddress + ":" + std::to_string(aListenPort) + ": " +
                             ec.message() + ".");
    }
    // Before the thread starts: run() returns at once when the context has no work.
    d.Accept();
    d.Thread = std::thread([&d] { d.Context.run(); });
}

TcMappedPort::~TcMappedPort() {
    TImpl& d = *fImpl;
    asio::post(d.Context, [&d] {
        boost::system::error_code ignored;
        d.Acceptor.close(ignored);
    });
    // run() returns without waiting for open relays. The join must come before fImpl is destroyed,
    // as the thread works on its Context; so the destructor must not run on that thread.
    d.Context.stop();
    d.Thread.join();
}

// The port actually bound, also when 0 was asked for.
uint16_t TcMappedPort::Port() const noexcept {
    return fImpl->Acceptor.local_endpoint().port();
}

} // namespace vor
