// A stand-in for the message server on loopback, for the client's tests and
// benchmark: it accepts clients, takes their packages apart (flag byte,
// command, data) and sends server packages on request. Synchronous Asio on
// threads of its own.
#pragma once

#include <boost/asio.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/streams.hpp"
#include "platform/msgserver/package.hpp"

namespace vor::test {

class TcTestPeer {
public:
    struct TReceived {
        int32_t Command;
        std::string Data;
    };

    //! aVersion is the package version the peer reads and writes.
    explicit TcTestPeer(int32_t aVersion = 3) : fVersion(aVersion), fAcceptor(fContext) {
        using boost::asio::ip::tcp;
        tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"), 0);
        fAcceptor.open(endpoint.protocol());
        fAcceptor.set_option(tcp::acceptor::reuse_address(true));
        fAcceptor.bind(endpoint);
        fAcceptor.listen();
        fPort = fAcceptor.local_endpoint().port();
        fAcceptThread = std::thread([this] { AcceptLoop(); });
    }
    ~TcTestPeer() {
        fStopping = true;
        boost::system::error_code ignored;
        {
            // Wakes the blocking accept, which closing the acceptor does not.
            boost::asio::ip::tcp::socket wake(fContext);
            wake.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(fPort)},
                         ignored);
        }
        if (fAcceptThread.joinable()) fAcceptThread.join();
        fAcceptor.close(ignored);
        DropClients();
        if (fAcceptThread.joinable()) fAcceptThread.join();
        std::lock_guard lock(fLock);
        for (auto& t : fReaders)
            if (t.joinable()) t.join();
    }

    int Port() const noexcept { return fPort; }
    //! Packages the peer answers itself: aCommand received -> aReply sent.
    void SetAutoCountOnly(bool aCountOnly) { fCountOnly = aCountOnly; }

    //! Waits until aCount packages were received (or the time is up).
    bool WaitForPackages(size_t aCount, std::chrono::milliseconds aTimeout = std::chrono::seconds(5)) {
        std::unique_lock lock(fLock);
        return fChanged.wait_for(lock, aTimeout, [&] { return fCount >= aCount; });
    }
    bool WaitForClients(size_t aCount, std::chrono::milliseconds aTimeout = std::chrono::seconds(5)) {
        std::unique_lock lock(fLock);
        return fChanged.wait_for(lock, aTimeout, [&] { return fAccepted >= aCount; });
    }
    std::vector<TReceived> Received() {
        std::lock_guard lock(fLock);
        return fReceived;
    }
    size_t Count() {
        std::lock_guard lock(fLock);
        return fCount;
    }

    //! Sends a server package to the newest client.
    void Send(int32_t aCommand, const std::string& aData, bool aCompress = false, int32_t aInvokedBy = 7) {
        TMemoryStream data(aData);
        auto framed = FrameServerPackage(fVersion, aInvokedBy, aCommand, data, aCompress);
        SendRaw(framed->ToString());
    }
    void SendText(int32_t aCommand, const std::string& aText) {
        TMemoryStream data;
        WriteStringToStream(data, aText);
        Send(aCommand, data.ToString());
    }
    void SendRaw(const std::string& aBytes) {
        std::shared_ptr<boost::asio::ip::tcp::socket> socket;
        {
            std::lock_guard lock(fLock);
            if (fSockets.empty()) return;
            socket = fSockets.back();
        }
        boost::system::error_code ignored;
        boost::asio::write(*socket, boost::asio::buffer(aBytes), ignored);
    }
    //! Closes every client connection.
    void DropClients() {
        std::lock_guard lock(fLock);
        for (auto& s : fSockets) {
            boost::system::error_code ignored;
            s->shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
            s->close(ignored);
        }
        fSockets.clear();
    }

private:
    void AcceptLoop() {
        while (!fStopping) {
            auto socket = std::make_shared<boost::asio::ip::tcp::socket>(fContext);
            boost::system::error_code error;
            fAcceptor.accept(*socket, error);
            if (error || fStopping) return;
            socket->set_option(boost::asio::ip::tcp::no_delay(true), error);
            std::lock_guard lock(fLock);
            fSockets.push_back(socket);
            ++fAccepted;
            fReaders.emplace_back([this, socket] { ReadLoop(socket); });
            fChanged.notify_all();
        }
    }
    void ReadLoop(std::shared_ptr<boost::asio::ip::tcp::socket> aSocket) {
        std::string buffer;
        char chunk[65536];
        for (;;) {
            boost::system::error_code error;
            size_t n = aSocket->read_some(boost::asio::buffer(chunk), error);
            if (error) return;
            buffer.append(chunk, n);
            size_t offset = 0;
            for (;;) {
                if (buffer.size() - offset < 8) break;
                int32_t length;
                std::memcpy(&length, buffer.data() + offset + 4, 4);
                if (buffer.size() - offset < 8 + static_cast<size_t>(length)) break;
                std::string payload = buffer.substr(offset + 8, static_cast<size_t>(length));
                offset += 8 + static_cast<size_t>(length);
                size_t skip = fVersion == 1 ? 0 : 1;
                int32_t command = 0;
                if (payload.size() >= skip + 4) std::memcpy(&command, payload.data() + skip, 4);
                std::lock_guard lock(fLock);
                ++fCount;
                if (!fCountOnly)
                    fReceived.push_back({command, payload.size() > skip + 4 ? payload.substr(skip + 4) : ""});
                fChanged.notify_all();
            }
            buffer.erase(0, offset);
        }
    }

    int32_t fVersion;
    boost::asio::io_context fContext;
    boost::asio::ip::tcp::acceptor fAcceptor;
    int fPort = 0;
    std::atomic<bool> fStopping{false};
    std::atomic<bool> fCountOnly{false};
    std::thread fAcceptThread;
    std::mutex fLock;
    std::condition_variable fChanged;
    std::vector<std::shared_ptr<boost::asio::ip::tcp::socket>> fSockets;
    std::vector<std::thread> fReaders;
    std::vector<TReceived> fReceived;
    size_t fCount = 0;
    size_t fAccepted = 0;
};

//! A server that accepts one client and reads nothing, with a small window:
//! the client's kernel takes little of what it writes, so its output backs up.
class TcDeafPeer {
public:
    TcDeafPeer() : fAcceptor(fContext), fSocket(fContext) {
        namespace asio = boost::asio;
        fAcceptor.open(asio::ip::tcp::v4());
        fAcceptor.set_option(asio::socket_base::receive_buffer_size(4096));
        fAcceptor.bind({asio::ip::make_address("127.0.0.1"), 0});
        fAcceptor.listen();
        fAccept = std::thread([this] {
            boost::system::error_code ignored;
            fAcceptor.accept(fSocket, ignored);
        });
    }
    ~TcDeafPeer() {
        Reset();
        if (fAccept.joinable()) fAccept.join();
    }
    int Port() const { return fAcceptor.local_endpoint().port(); }
    //! Waits until the client was accepted.
    void Accepted() {
        if (fAccept.joinable()) fAccept.join();
    }
    //! Ends the connection with a reset, not a polite close.
    void Reset() {
        boost::system::error_code ignored;
        if (!fSocket.is_open()) {
            // wakes an accept that nobody answered
            boost::asio::ip::tcp::socket wake(fContext);
            wake.connect(fAcceptor.local_endpoint(), ignored);
            Accepted();
        }
        fSocket.set_option(boost::asio::socket_base::linger(true, 0), ignored);
        fSocket.close(ignored);
    }

private:
    boost::asio::io_context fContext;
    boost::asio::ip::tcp::acceptor fAcceptor;
    boost::asio::ip::tcp::socket fSocket;
    std::thread fAccept;
};

//! The text of a stream string in received command data.
inline std::string TextOf(const std::string& aData) {
    TMemoryStream stream(aData);
    return ReadStringFromStream(stream);
}

} // namespace vor::test
