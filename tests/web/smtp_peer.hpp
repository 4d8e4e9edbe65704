// A minimal SMTP server on loopback for the mail tests: it answers the
// commands a client sends and keeps the envelope and the message text.
#pragma once

#include <boost/asio.hpp>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vor::test {

// Serves a single connection on its own thread. Commands and Message return copies made under the
// lock, so a test may call them while the thread runs.
class TcSmtpPeer {
public:
    // Port 0 lets the system pick a free port, which is read back here for the client. The thread
    // starts in the body because Serve uses members that are declared, and so built, after
    // fThread.
    TcSmtpPeer() : fAcceptor(fContext, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
        fPort = fAcceptor.local_endpoint().port();
        fThread = std::thread([this] { Serve(); });
    }
    ~TcSmtpPeer() {
        boost::system::error_code ignored;
        {
            // If no client ever came, Serve still waits in accept and the join would hang; this
            // connection releases it. It closes at the end of the block, which also ends a read on
            // it.
            boost::asio::ip::tcp::socket wake(fContext);
            wake.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(fPort)},
                         ignored);
        }
        fStop = true;
        if (fThread.joinable()) fThread.join();
    }
    int Port() const { return fPort; }
    std::vector<std::string> Commands() {
        std::lock_guard lock(fLock);
        return fCommands;
    }
    std::string Message() {
        std::lock_guard lock(fLock);
        return fMessage;
    }

private:
    void Serve() {
        using boost::asio::ip::tcp;
        tcp::socket socket(fContext);
        boost::system::error_code error;
        fAcceptor.accept(socket, error);
        if (error || fStop) return;
        auto say = [&](const std::string& aLine) {
            boost::asio::write(socket, boost::asio::buffer(aLine + "\r\n"), error);
        };
        say("220 test ESMTP");
        boost::asio::streambuf buffer;
        bool data = false;
        std::string message;
        for (;;) {
            size_t n = boost::asio::read_until(socket, buffer, "\r\n", error);
            if (error) return;
            // n counts up to and including the line end, whose two characters are cut off. The
            // buffer may already hold later lines, so only n bytes are consumed.
            std::string line(boost::asio::buffers_begin(buffer.data()),
                             boost::asio::buffers_begin(buffer.data()) + n - 2);
            buffer.consume(n);
            if (data) {
                if (line == ".") {
                    data = false;
                    // The message is stored before the reply goes out, so a client that has seen
                    // "queued" can rely on finding it.
                    std::lock_guard lock(fLock);
                    fMessage = message;
                    say("250 queued");
                } else {
                    message += line + "\n";
                }
                continue;
            }
            {
                std::lock_guard lock(fLock);
                fCommands.push_back(line);
            }
            std::string verb = line.substr(0, 4);
            // A one-line reply offers no extensions, so a client has none to use.
            if (verb == "EHLO" || verb == "HELO")
                say("250 test");
            else if (verb == "DATA") {
                data = true;
                say("354 go on");
            } else if (verb == "QUIT") {
                say("221 bye");
                return;
            } else
                say("250 ok");
        }
    }

    boost::asio::io_context fContext;
    boost::asio::ip::tcp::acceptor fAcceptor;
    int fPort = 0;
    bool fStop = false;
    std::thread fThread;
    std::mutex fLock;
    std::vector<std::string> fCommands;
    std::string fMessage;
};

} // namespace vor::test
