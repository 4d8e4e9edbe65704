// A small HTTP client over plain sockets for the server tests: it sends
// exactly the bytes it is given (no path clean-up, no added headers), so
// tests can send what a hostile or slow client would.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace vor::test {

struct HttpResponse {
    int Status = 0;
    std::map<std::string, std::string> Headers; //!< names lower-cased
    std::string Body;
    std::string Header(const std::string& aLowerName) const {
        const auto found = Headers.find(aLowerName);
        return found == Headers.end() ? std::string() : found->second;
    }
};

class HttpClient {
public:
    //! Connects to 127.0.0.1:aPort, from aSourceAddress when given (another
    //! loopback address); raises std::runtime_error when it cannot.
    explicit HttpClient(uint16_t aPort, const char* aSourceAddress = nullptr);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void Send(const std::string& aBytes);
    //! Reads one response (body by Content-Length, or to the end when there is
    //! none); nullopt when the server closed first or nothing came in aTimeoutMs.
    std::optional<HttpResponse> Read(bool aHeadRequest = false, int aTimeoutMs = 5000);
    //! Sends a GET with the given extra header lines ("Name: value\r\n"…) and reads the answer.
    std::optional<HttpResponse> Get(const std::string& aTarget, const std::string& aHeaders = {});
    //! Up to aCount raw bytes, fewer when nothing more comes within aTimeoutMs.
    std::string ReadBytes(size_t aCount, int aTimeoutMs = 3000);
    //! True when the server closes the connection within aTimeoutMs (reads end of stream).
    bool WaitClosed(int aTimeoutMs);

private:
    bool Fill(int aTimeoutMs);
    int fSocket = -1;
    std::string fBuffer;
};

//! A loopback port that was free a moment ago (bound and released again).
uint16_t FreeLoopbackPort();

//! The inflated data of a gzip stream.
std::string Gunzip(const std::string& aData);

} // namespace vor::test
