/*
 * Speaks HTTP/1.1 over a plain socket, so that a test can send any bytes and see the answer as it
 * came. All received data goes through one buffer that the reading methods share, so bytes beyond
 * one response wait there for the next call. Connecting and sending throw on failure, while
 * reading reports a timeout or a closed connection through its result. Two free helpers find an
 * unused port and unpack gzip data.
 */
#include "http_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cctype>
#include <chrono>
#include <stdexcept>

namespace vor::test {

HttpClient::HttpClient(uint16_t aPort, const char* aSourceAddress) {
    fSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fSocket >= 0 && aSourceAddress != nullptr) {
        // another loopback address (127.0.0.2, …) stands for another client
        sockaddr_in source{};
        // The port stays 0, so the system picks one; only the address is fixed.
        source.sin_family = AF_INET;
        ::inet_pton(AF_INET, aSourceAddress, &source.sin_addr);
        if (::bind(fSocket, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0)
            throw std::runtime_error(std::string("cannot bind to ") + aSourceAddress);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(aPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fSocket < 0 || ::connect(fSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot connect to port " + std::to_string(aPort));
}

HttpClient::~HttpClient() {
    if (fSocket >= 0) ::close(fSocket);
}

void HttpClient::Send(const std::string& aBytes) {
    size_t done = 0;
    while (done < aBytes.size()) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a connection
        // closed by the server into an error instead of a signal that would end the test program.
        const ssize_t n = ::send(fSocket, aBytes.data() + done, aBytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) throw std::runtime_error("send failed");
        done += static_cast<size_t>(n);
    }
}

// False covers a timeout, a closed connection and an error alike. The timeout holds for one wait,
// so a caller that loops can take longer in total.
bool HttpClient::Fill(int aTimeoutMs) {
    pollfd entry{fSocket, POLLIN, 0};
    if (::poll(&entry, 1, aTimeoutMs) <= 0) return false;
    char block[65536];
    const ssize_t n = ::recv(fSocket, block, sizeof block, 0);
    if (n <= 0) return false;
    fBuffer.append(block, static_cast<size_t>(n));
    return true;
}

std::optional<HttpResponse> HttpClient::Read(bool aHeadRequest, int aTimeoutMs) {
    size_t end;
    while ((end = fBuffer.find("\r\n\r\n")) == std::string::npos) {
        if (!Fill(aTimeoutMs)) return std::nullopt;
    }
    HttpResponse response;
    const std::string head = fBuffer.substr(0, end);
    fBuffer.erase(0, end + 4);
    size_t lineEnd = head.find("\r\n");
    const std::string statusLine = head.substr(0, lineEnd);
    // In "HTTP/1.1 404 Not Found" the three characters after the first blank give 404.
    response.Status = std::stoi(statusLine.substr(statusLine.find(' ') + 1, 3));
    while (lineEnd != std::string::npos) {
        // lineEnd stands on the line break before the header, and the last header has none after
        // it. With only a status line it is npos from the start and the loop is skipped.
        const size_t next = head.find("\r\n", lineEnd + 2);
        const std::string line =
            head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
        lineEnd = next;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        // Names are stored in lower case, so lookups must use lower case too.
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        if (!value.empty() && value.front() == ' ') value.erase(0, 1);
        // a repeated header (Set-Cookie) keeps every value, one a line
        auto [slot, added] = response.Headers.emplace(name, value);
        if (!added) slot->second += "\n" + value;
    }
    // These answers may state a length but carry no body, so waiting for one would run into the
    // timeout.
    if (aHeadRequest || response.Status == 304) return response;
    const std::string length = response.Header("content-length");
    if (length.empty()) {
        // Without a length the body is whatever arrives until the connection closes or stays
        // silent for the timeout. Chunked data is kept with its chunk sizes.
        while (Fill(aTimeoutMs)) {
        }
        response.Body = std::move(fBuffer);
        // A moved-from string has no certain content, so it is emptied for the next response.
        fBuffer.clear();
        return response;
    }
    const size_t size = std::stoul(length);
    while (fBuffer.size() < size) {
        // The head has already left the buffer, so this response cannot be read again after a
        // timeout.
        if (!Fill(aTimeoutMs)) return std::nullopt;
    }
    response.Body = fBuffer.substr(0, size);
    fBuffer.erase(0, size);
    return response;
}

std::optional<HttpResponse> HttpClient::Get(const std::string& aTarget, const std::string& aHeaders) {
    // Each line in aHeaders must bring its own line end, since only the closing blank line is
    // added here.
    Send("GET " + aTarget + " HTTP/1.1\r\nHost: localhost\r\n" + aHeaders + "\r\n");
    return Read();
}

// Returns fewer bytes than asked for if the connection closes or falls silent first.
std::string HttpClient::ReadBytes(size_t aCount, int aTimeoutMs) {
    while (fBuffer.size() < aCount && Fill(aTimeoutMs)) {
    }
    std::string bytes = fBuffer.substr(0, aCount);
    fBuffer.erase(0, bytes.size());
    return bytes;
}

bool HttpClient::WaitClosed(int aTimeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(aTimeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd entry{fSocket, POLLIN, 0};
        // Waiting in steps of 50 ms lets the loop look at the deadline again. Data that arrives
        // meanwhile is kept for later reads.
        if (::poll(&entry, 1, 50) <= 0) continue;
        char block[4096];
        const ssize_t n = ::recv(fSocket, block, sizeof block, 0);
        if (n <= 0) return true;
        fBuffer.append(block, static_cast<size_t>(n));
    }
    return false;
}

// The port is released before the return and is not reserved, so a caller should use it at once.
uint16_t FreeLoopbackPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no free loopback port");
    ::close(s);
    return ntohs(address.sin_port);
}

std::string Gunzip(const std::string& aData) {
    z_stream stream{};
    // 15 is the largest window, and the added 16 makes zlib expect a gzip header.
    if (inflateInit2(&stream, 15 + 16) != Z_OK) throw std::runtime_error("inflateInit2");
    std::string result;
    char block[16384];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(aData.data()));
    stream.avail_in = static_cast<uInt>(aData.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(block);
        stream.avail_out = sizeof block;
        // Each pass fills at most one block. Input that ends too early makes inflate return an
        // error once it can do no more, which ends the loop and leads to the exception below.
        rc = inflate(&stream, Z_NO_FLUSH);
        result.append(block, sizeof block - stream.avail_out);
    }
    inflateEnd(&stream);
    if (rc != Z_STREAM_END) throw std::runtime_error("not a complete gzip stream");
    return result;
}

} // namespace vor::test
