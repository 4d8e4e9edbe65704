#include "webserver/http_listener.hpp"

// <utility> first: Asio of Boost 1.74 uses std::exchange without including it
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <pthread.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "web/web_util.hpp"
#include "webserver/base_webserver.hpp"

namespace vor {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr size_t kFileBlock = 32 * 1024;
// what an idle connection keeps of its last answer's buffer
constexpr size_t kKeptBuffer = 4096;
// Under a byte limit answers go out in blocks this large (and the socket
// buffers shrink to it), so that the waits between them keep the rate.
constexpr size_t kThrottledBlock = 2048;

// An answer for a request that never reached the handler (limits, bad syntax).
std::string CannedResponse(int aStatus, const std::string& aServer) {
    const std::string page = TcBaseWebserver::BuiltInErrorPage(aStatus);
    return "HTTP/1.1 " + std::to_string(aStatus) + " " + std::string(ReasonPhrase(aStatus)) +
           "\r\nDate: " + HttpDate(static_cast<int64_t>(std::time(nullptr))) + "\r\nServer: " + aServer +
           "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(page.size()) +
           "\r\nConnection: Close\r\n\r\n" + page;
}

// Bodies larger than this are decoded off the I/O threads (with the request they bring).
constexpr size_t kDecodeAsideAbove = 64 * 1024;
// A request target longer than this is answered 414.
constexpr size_t kMaxTarget = 8192;

std::string_view TrimBlanks(std::string_view aText) {
    while (!aText.empty() && (aText.front() == ' ' || aText.front() == '\t'))
        aText.remove_prefix(1);
    while (!aText.empty() && (aText.back() == ' ' || aText.back() == '\t'))
        aText.remove_suffix(1);
    return aText;
}

// A Host value: a name or IPv4 address of the characters a URI host may
// hold, or an IPv6 literal in brackets, each with an optional port.
bool ValidHost(std::string_view aHost) {
    std::string_view port;
    if (!aHost.empty() && aHost.front() == '[') {
        const size_t close = aHost.find(']');
        if (close == std::string_view::npos || close == 1) return false;
        for (const char c : aHost.substr(1, close - 1)) {
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
        }
        const std::string_view rest = aHost.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') return false;
        port = rest.empty() ? rest : rest.substr(1);
    } else {
        const size_t colon = aHost.find(':');
        const std::string_view name = aHost.substr(0, colon);
        for (const char c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c)) &&
                std::string_view("-._~!$&'()*+,;=%").find(c) == std::string_view::npos)
                return false;
        }
        port = colon == std::string_view::npos ? std::string_view() : aHost.substr(colon + 1);
    }
    for (const char c : port) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return port.size() <= 5;
}

// The status a request head is refused with before anything of it is used
// (0: none). The framing of the body must be unambiguous: a transfer coding
// other than "chunked" alone is not understood (the body would be read as
// the next request), and Content-Length fields that disagree name no length.
template <class TRequest> int RefusedHead(const TRequest& aRequest) {
    if (aRequest.version() / 10 != 1) return 505;
    if (aRequest.target().size() > kMaxTarget) return 414;
    std::string codings;
    int hosts = 0;
    std::optional<std::string_view> length;
    bool lengthsDiffer = false;
    for (const auto& field : aRequest) {
        const std::string_view value(field.value().data(), field.value().size());
        if (field.name() == http::field::transfer_encoding) {
            if (!codings.empty()) codings += ',';
            codings.append(value);
        } else if (field.name() == http::field::host) {
            ++hosts;
            if (!ValidHost(TrimBlanks(value))) return 400;
        } else if (field.name() == http::field::content_length) {
            std::string_view rest = value;
            while (true) {
                const size_t comma = rest.find(',');
                const std::string_view item = TrimBlanks(rest.substr(0, comma));
                if (length && *length != item) lengthsDiffer = true;
                length = item;
                if (comma == std::string_view::npos) break;
                rest.remove_prefix(comma + 1);
            }
        }
    }
    if (lengthsDiffer) return 400;
    if (hosts > 1 || (hosts == 0 && aRequest.version() >= 11)) return 400;
    if (!codings.empty()) {
        if (aRequest.version() < 11 || length) return 400;
        const std::string_view coding = TrimBlanks(codings);
        if (!beast::iequals(beast::string_view(coding.data(), coding.size()), "chunked")) return 501;
    }
    return 0;
}

} // namespace

class THttpSession;

using TSocket = asio::basic_stream_socket<tcp, asio::io_context::executor_type>;
using TBeastStream = beast::basic_stream<tcp, asio::io_context::executor_type, beast::unlimited_rate_policy>;

namespace {

// (to the kernel's tick: it times writes out after seconds)
int64_t SteadyNanoseconds() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(CoarseSteadyNow().time_since_epoch()).count();
}

} // namespace

struct THttpListener::TImpl {
    explicit TImpl(TcBaseWebserver& aServer) : Server(aServer) {}

    TcBaseWebserver& Server;
    // before the context: sessions that the context's queue still holds leave this set when it goes
    std::mutex SessionsLock;
    std::unordered_set<THttpSession*> Sessions;
    //! Open connections per client address (under SessionsLock).
    std::unordered_map<std::string, int> PerAddress;
    // one context per thread: a connection stays on one thread and needs no
    // strand, and the threads do not contend for one queue
    std::vector<std::unique_ptr<asio::io_context>> Contexts;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> Work;
    size_t NextContext = 0;
    // the page runs: off the I/O threads, their answers posted back to the connection's context
    std::optional<asio::thread_pool> Pages;
    std::optional<tcp::acceptor> Acceptor;
    std::vector<std::thread> Threads;
    std::atomic<bool> Running{false};
    std::atomic<bool> Stopping{false};
    uint16_t BoundPort = 0;
    // four times a second: connections whose write has not ended within the read
    // time-out close, and those whose request header is not in by its deadline
    std::optional<asio::steady_timer> Sweep;

    void Accept();
    void SweepDeadlines();
};

// One client connection: reads requests one after the other, hands each to
// the server's handler and writes the answer. Runs on the thread of its context.
class THttpSession : public std::enable_shared_from_this<THttpSession> {
public:
    THttpSession(THttpListener::TImpl& aOwner, TSocket&& aSocket)
        : fOwner(aOwner), fServer(aOwner.Server), fStream(std::move(aSocket)),
          fTimer(fStream.get_executor()) {
        ++fServer.fOpenConnections;
    }
    ~THttpSession() {
        Forget();
        --fServer.fOpenConnections;
    }

    void Begin() {
        {
            std::lock_guard guard(fOwner.SessionsLock);
            fOwner.Sessions.insert(this);
        }
        boost::system::error_code ignored;
        fStream.socket().set_option(tcp::no_delay(true), ignored);
        const auto peer = fStream.socket().remote_endpoint(ignored);
        fPeerAddress = peer.address().to_string();
        fPeerPort = peer.port();
        int fromAddress = 0;
        {
            std::lock_guard guard(fOwner.SessionsLock);
            fromAddress = ++fOwner.PerAddress[fPeerAddress];
            fCounted = true;
        }
        // under a byte limit the socket buffers are small from the start: a client
        // cannot push a large part of its request ahead of the limit
        if (fServer.ByteLimit() > 0) SmallBuffers();
        // one client cannot take all connections: the others still find room
        // (a proxy on this machine, or a configured one, speaks for many clients)
        const int perAddress = fServer.Settings().MaxConnectionsPerAddress;
        const bool overShare = perAddress > 0 && fromAddress > perAddress && fPeerAddress != "127.0.0.1" &&
                               fPeerAddress != "::1" && !fServer.IsReverseProxy(fPeerAddress);
        if (fServer.OpenConnections() > fServer.Settings().MaxConnections || overShare) {
            WriteCanned(503);
            return;
        }
        ReadHeader();
    }

    //! From `Stop`: an idle connection closes now, a busy one after its answer
    //! (or at once with aForce).
    void CloseWhenIdle(bool aForce) {
        asio::post(fStream.get_executor(), [self = shared_from_this(), aForce] {
            if (aForce || !self->fBusy) self->Close();
        });
    }

    //! From the sweep: a request header not in by its deadline.
    bool ReadOverdue(int64_t aNow) const {
        const int64_t until = fReadUntil.load(std::memory_order_relaxed);
        return until > 0 && aNow > until;
    }
    //! From the sweep: closes the connection on its own thread if its header is
    //! still overdue there (it may have come in the meantime).
    void CloseIfReadOverdue() {
        asio::post(fStream.get_executor(), [self = shared_from_this()] {
            if (self->ReadOverdue(SteadyNanoseconds())) self->Close();
        });
    }

    //! From the sweep: a write under way for longer than the read time-out.
    bool WriteOverdue(int64_t aNow) const {
        const int64_t seconds = fWriteSeconds.load(std::memory_order_relaxed);
        return seconds > 0 && fWritePending.load(std::memory_order_relaxed) &&
               aNow - fWriteSince.load(std::memory_order_relaxed) > seconds * 1000000000;
    }

    void Forget() {
        std::lock_guard guard(fOwner.SessionsLock);
        fOwner.Sessions.erase(this);
        if (fCounted) {
            fCounted = false;
            const auto found = fOwner.PerAddress.find(fPeerAddress);
            if (found != fOwner.PerAddress.end() && --found->second <= 0) fOwner.PerAddress.erase(found);
        }
    }

private:
    void ReadHeader() {
        if (fOwner.Stopping) return Close();
        fParser.emplace();
        fParser->header_limit(static_cast<std::uint32_t>(fServer.Settings().MaxHeaderBytes));
        fParser->body_limit(fServer.Settings().MaxBodyBytes);
        int seconds = fFirst ? fServer.ReadTimeoutSeconds() : fServer.KeepAliveTimeoutSeconds();
        // one deadline for the whole header, never moved by what comes in: a
        // client that trickles bytes is dropped too (also without a read time-out).
        // The listener's sweep closes a connection past it (a clock reading per
        // request, not a timer armed and cancelled for each).
        const int headerSeconds = fServer.Settings().HeaderTimeoutSeconds;
        if (headerSeconds > 0 && (seconds <= 0 || headerSeconds < seconds)) seconds = headerSeconds;
        fReadUntil.store(seconds > 0 ? SteadyNanoseconds() + int64_t{seconds} * 1000000000 : 0,
                         std::memory_order_relaxed);
        ParseHeader();
    }

    // Parses the request header from what the buffer holds, reading the socket
    // for more until it is whole: the parser's own steps, on the socket itself
    // (the header has no time-out of the stream's, its deadline is the sweep's).
    void ParseHeader() {
        while (fBuffer.size() > 0) {
            beast::error_code ec;
            const size_t used = fParser->put(fBuffer.data(), ec);
            fBuffer.consume(used);
            fHeaderBytes += used;
            if (ec == http::error::need_more || (!ec && used == 0 && !fParser->is_header_done())) break;
            if (ec || fParser->is_header_done()) return HeaderRead(ec);
        }
        const size_t size = beast::read_size(fBuffer, 65536);
        if (size == 0) return HeaderRead(http::error::buffer_overflow);
        fStream.socket().async_read_some(fBuffer.prepare(size),
                                         [self = shared_from_this()](beast::error_code ec, size_t aBytes) {
                                             self->HeaderBytesRead(ec, aBytes);
                                         });
    }

    void HeaderBytesRead(beast::error_code ec, size_t aBytes) {
        fBuffer.commit(aBytes);
        if (ec == asio::error::eof) {
            // the client closed: between requests, or in the middle of a header
            ec = http::error::end_of_stream;
            if (fParser->got_some()) {
                ec = {};
                fParser->put_eof(ec);
                if (!ec) ec = http::error::partial_message;
            }
        }
        if (ec) return HeaderRead(ec);
        ParseHeader();
    }

    void HeaderRead(beast::error_code ec) {
        Received(std::exchange(fHeaderBytes, 0));
        OnHeader(ec);
    }

    // A later minor version of HTTP/1 is spoken as HTTP/1.1 (the parser knows
    // only 1.0 and 1.1): the digit of the buffered request line is set to 1.
    bool MendMinorVersion() {
        const auto data = fBuffer.data();
        char* text = static_cast<char*>(data.data());
        const std::string_view head(text, data.size());
        const size_t end = head.find("\r\n");
        if (end == std::string_view::npos || end < 9) return false;
        const std::string_view version = head.substr(end - 9, 9);
        if (version.substr(0, 8) != " HTTP/1." || !std::isdigit(static_cast<unsigned char>(version[8])))
            return false;
        text[end - 1] = '1';
        return true;
    }

    bool AnswerReadError(beast::error_code ec) {
        if (ec == http::error::header_limit) {
            // a request line that alone fills the header (its target never
            // parsed) is an overlong URI; otherwise the fields are too large
            const bool lineParsed = fParser && !fParser->get().target().empty();
            WriteCanned(lineParsed ? 431 : 414);
        } else if (ec == http::error::body_limit)
            WriteCanned(413);
        else if (ec.category() == make_error_code(http::error::bad_target).category() &&
                 ec != http::error::end_of_stream && ec != http::error::partial_message)
            WriteCanned(400);
        else
            Close();
        return true;
    }

    void OnHeader(beast::error_code ec) {
        if (ec == http::error::bad_version && !fVersionMended && MendMinorVersion()) {
            // read again from the same bytes, now as HTTP/1.1
            fVersionMended = true;
            fParser.emplace();
            fParser->header_limit(static_cast<std::uint32_t>(fServer.Settings().MaxHeaderBytes));
            fParser->body_limit(fServer.Settings().MaxBodyBytes);
            ParseHeader();
            return;
        }
        fVersionMended = false;
        fReadUntil.store(0, std::memory_order_relaxed);
        if (ec) {
            AnswerReadError(ec);
            return;
        }
        fBusy = true;
        const auto& request = fParser->get();
        if (const int refused = RefusedHead(request); refused != 0) return WriteCanned(refused);
        // (a request without a body is answered at once)
        if (fParser->is_done()) return OnRequest();
        // the body has a deadline of its own, for the whole of it
        const int bodySeconds = fServer.ReadTimeoutSeconds();
        fBodyDeadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(bodySeconds > 0 ? bodySeconds : 300);
        fStream.expires_at(fBodyDeadline);
        if (beast::iequals(request[http::field::expect], "100-continue") && !fParser->is_done()) {
            auto text = std::make_shared<std::string>("HTTP/1.1 100 Continue\r\n\r\n");
            asio::async_write(fStream, asio::buffer(*text),
                              [self = shared_from_this(), text](beast::error_code ec2, size_t) {
                                  if (ec2) return self->Close();
                                  self->ReadBody();
                              });
            return;
        }
        ReadBody();
    }

    void ReadBody() {
        if (fParser->is_done()) return OnRequest();
        if (const int64_t limit = fServer.ByteLimit(); limit > 0) return ReadBodySlowly(limit);
        http::async_read(fStream, fBuffer, *fParser,
                         [self = shared_from_this()](beast::error_code ec, size_t aBytes) {
                             self->Received(aBytes);
                             if (ec) {
                                 self->fBusy = false;
                                 self->AnswerReadError(ec);
                                 return;
                             }
                             self->OnRequest();
                         });
    }

    // A body under a byte limit: read in small pieces, each when the limit
    // allows; every read has the read time-out (the limit may make the whole
    // body take longer than that).
    void ReadBodySlowly(int64_t aLimit) {
        if (!fSmallBuffers) SmallBuffers();
        // the deadline of the whole body, moved on only by the waits of the limit
        fStream.expires_at(fBodyDeadline);
        http::async_read_some(fStream, fBuffer, *fParser,
                              [self = shared_from_this(), aLimit](beast::error_code ec, size_t aBytes) {
                                  self->Received(aBytes);
                                  if (ec) {
                                      self->fBusy = false;
                                      self->AnswerReadError(ec);
                                      return;
                                  }
                                  self->fReceivedInWindow += aBytes;
                                  const auto wait =
                                      HoldToByteLimit(self->fWindow, static_cast<int64_t>(aBytes), aLimit);
                                  if (self->fParser->is_done()) return self->OnRequest();
                                  self->fBodyDeadline += wait;
                                  self->After(wait, [self, aLimit] { self->ReadBodySlowly(aLimit); });
                              });
    }

    void SmallBuffers() {
        boost::system::error_code ignored;
        fStream.socket().set_option(asio::socket_base::send_buffer_size(kThrottledBlock), ignored);
        fStream.socket().set_option(asio::socket_base::receive_buffer_size(kThrottledBlock), ignored);
        fSmallBuffers = true;
    }

    void OnRequest() {
        fFirst = false;
        fStream.expires_never();
        fWriteSeconds = fServer.ReadTimeoutSeconds();
        fServer.fActiveRequests.Add(1);
        fActive = true;
        auto request = fParser->release();
        const TcHostSite* site = nullptr;
        // the fields the host reads itself, the first of each name, in one pass over them
        std::string_view hostField, referer, userAgent, forwardedFor, forwardedProto;
        size_t fields = 0;
        for (const auto& field : request) {
            ++fields;
            const std::string_view value(field.value().data(), field.value().size());
            const auto first = [&value](std::string_view& aKept) {
                if (aKept.data() == nullptr) aKept = value;
            };
            switch (field.name()) {
            case http::field::host:
                first(hostField);
                break;
            case http::field::referer:
                first(referer);
                break;
            case http::field::user_agent:
                first(userAgent);
                break;
            default: {
                const std::string_view name(field.name_string().data(), field.name_string().size());
                if (EqualsText(name, "X-Forwarded-For"))
                    first(forwardedFor);
                else if (EqualsText(name, "X-Forwarded-Proto"))
                    first(forwardedProto);
                break;
            }
            }
        }
        std::string host(hostField);
        if (const size_t colon = host.rfind(':');
            colon != std::string::npos && host.find(']') == std::string::npos)
            host.resize(colon);
        else if (!host.empty() && host.front() == '[' && host.find("]:") != std::string::npos)
            host.resize(host.find("]:") + 1);

        std::string target(request.target());
        if (target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0) {
            const size_t slash = target.find('/', target.find("//") + 2);
            target = slash == std::string::npos ? "/" : target.substr(slash);
        }
        const size_t question = target.find('?');
        const std::string rawPath = target.substr(0, question);
        const std::optional<std::string> document =
            rawPath.empty() || rawPath.front() != '/' ? std::nullopt : DecodeRequestPath(rawPath);
        site = document ? fServer.FindSite(host, *document) : nullptr;
        fConnection = fServer.CreateConnection(site, host, document ? *document : std::string());
        TcIndyWebConnection& c = *fConnection;
        c.fCommand = std::string(request.method_string());
        c.fHTTPVersion = request.version() == 10 ? THTTPVersion::http1_0 : THTTPVersion::http1_1;
        c.fRequestHeaders.reserve(fields);
        for (const auto& field : request)
            c.fRequestHeaders.emplace_back(field.name_string(), field.value());
        c.fHost = host;
        c.fRawDocument = rawPath;
        c.fQuery = question == std::string::npos ? std::string() : target.substr(question + 1);
        c.fReferer = std::string(referer);
        c.fUserAgent = std::string(userAgent);
        c.fPeerAddress = fPeerAddress;
        c.fPeerPort = fPeerPort;
        c.fClientIP = fPeerAddress;
        c.fFormSubmitted = request.method() == http::verb::post;
        c.fPostBody = std::move(request.body());
        // (asked only when the request forwards something: the web manager's proxy is read under its lock)
        const bool forwards = !forwardedFor.empty() || !forwardedProto.empty();
        if (forwards && fServer.IsReverseProxy(fPeerAddress)) {
            // the last address the proxy added is the one it saw
            const std::string forwarded(forwardedFor);
            if (!forwarded.empty()) {
                const size_t comma = forwarded.rfind(',');
                std::string last = comma == std::string::npos ? forwarded : forwarded.substr(comma + 1);
                // proxies separate the addresses by ", ": the address itself is what the rules compare
                const size_t first = last.find_first_not_of(" \t");
                last = first == std::string::npos
                           ? std::string()
                           : last.substr(first, last.find_last_not_of(" \t") - first + 1);
                if (!last.empty()) c.fClientIP = last;
            }
            c.fIsSecure = EqualsText(forwardedProto, "https");
        }
        if (!document) {
            c.fStatusCode = 400;
            c.fContent = TcBaseWebserver::BuiltInErrorPage(400);
            c.fContentType = "text/html";
            c.SetExpired();
        } else {
            c.fDocument = *document;
            c.fRunPagesAside = fOwner.Pages.has_value();
            if (c.fRunPagesAside && c.fPostBody.size() > kDecodeAsideAbove) {
                // a large body is decoded on a page thread, and its request handled there
                c.fRunPagesAside = false;
                fPageDeadline = PageDeadline();
                c.fStreamWriter = [this](std::string_view aText) { return StreamFromPage(aText); };
                asio::post(*fOwner.Pages, [self = shared_from_this()] {
                    TcIndyWebConnection& connection = *self->fConnection;
                    self->fServer.RunPageAside(connection, [&connection, self] {
                        connection.FillRequest();
                        self->fServer.DoCommandGet(connection);
                    });
                    self->FinishAside();
                });
                return;
            }
            c.FillRequest();
            fServer.DoCommandGet(c);
            if (c.fPageRun) {
                // the page runs on a page thread; this I/O thread serves its other connections meanwhile
                fPageDeadline = PageDeadline();
                c.fStreamWriter = [this](std::string_view aText) { return StreamFromPage(aText); };
                asio::post(*fOwner.Pages, [self = shared_from_this()] {
                    TcIndyWebConnection& connection = *self->fConnection;
                    const std::function<void()> run = std::move(connection.fPageRun);
                    connection.fPageRun = nullptr;
                    self->fServer.RunPageAside(connection, run);
                    self->FinishAside();
                });
                return;
            }
        }
        c.SetResponseData();
        Respond();
    }

    // From the page thread: the header (first time) and aText go to the client
    // now, written on the connection's own I/O thread; waits until they are out.
    bool StreamFromPage(std::string_view aText) {
        auto data = std::make_shared<std::string>();
        if (!fHeaderSent) {
            *data = fConnection->HeaderText();
            fHeaderSent = true;
        }
        data->append(aText);
        auto written = std::make_shared<std::promise<bool>>();
        std::future<bool> done = written->get_future();
        asio::post(fStream.get_executor(), [this, data, written] {
            if (fClosed) return written->set_value(false);
            ArmWrite();
            asio::async_write(fStream, asio::buffer(*data),
                              [this, data, written](beast::error_code ec, size_t aBytes) {
                                  WriteDone();
                                  // under a byte limit the page waits until the next line may go
                                  const auto wait = Count(static_cast<int64_t>(aBytes), true);
                                  if (ec || wait.count() <= 0) return written->set_value(!ec);
                                  fTimer.expires_after(wait);
                                  fTimer.async_wait([this, written](beast::error_code ec2) {
                                      written->set_value(!ec2 && !fClosed);
                                  });
                              });
        });
        // a client that reads nothing holds the page thread no longer than the page's time limit
        if (done.wait_until(fPageDeadline) == std::future_status::ready) return done.get();
        asio::post(fStream.get_executor(), [self = shared_from_this()] { self->Close(); });
        return false;
    }

    // The end of the time a page run may take, writing included.
    std::chrono::steady_clock::time_point PageDeadline() const {
        int seconds = fServer.PageTimeLimitSeconds();
        if (seconds <= 0) seconds = fServer.ReadTimeoutSeconds();
        if (seconds <= 0) seconds = 300;
        return std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    }

    // On the page thread, after the run: the response is built there and written by the I/O thread.
    void FinishAside() {
        TcIndyWebConnection& connection = *fConnection;
        connection.fStreamWriter = nullptr;
        try {
            connection.SetResponseData();
        } catch (const std::exception& e) {
            fServer.Debug(std::string("Error in request ") + PathWithoutSessionID(connection.fPath) + ": " +
                          e.what());
            fFailed = true;
        }
        asio::post(fStream.get_executor(), [self = shared_from_this()] { self->RespondOrClose(); });
    }

    // After a page run aside: a response that could not be built closes the connection.
    void RespondOrClose() {
        if (fFailed) return Close();
        Respond();
    }

    void Respond() {
        TcIndyWebConnection& c = *fConnection;
        if (fServer.fDebugDocumentInfo) {
            fServer.Debug("Response: " + std::to_string(c.StatusCode()));
            fServer.Debug(c.HeaderText());
        }
        fKeepAlive = c.KeepAlive() && !fOwner.Stopping;
        // what the request brought counts now, when its session is known
        // (a body read under the limit was held to it as it came)
        const size_t held = std::min(fReceivedInWindow, fReceived);
        auto wait = Count(static_cast<int64_t>(fReceived - held), false);
        if (held > 0) fConnection->OnTransferData(static_cast<int64_t>(held), fWindow, true);
        fReceived = 0;
        fReceivedInWindow = 0;
        fThrottled = c.ByteLimit() > 0;
        if (fThrottled && !fSmallBuffers) SmallBuffers();
        After(wait, [this] { WriteResponse(); });
    }

    // Bytes read for the request being received; counted when it is answered.
    void Received(size_t aBytes) {
        fReceived += aBytes;
        fServer.fBytesReceived.Add(static_cast<int64_t>(aBytes));
    }

    // Counts bytes of the connection (sent, or received by the request);
    // returns the wait the byte limit asks before the next block.
    std::chrono::milliseconds Count(int64_t aBytes, bool aSent) {
        if (aSent) {
            fServer.fBytesSent.Add(aBytes);
        }
        if (!fConnection) return std::chrono::milliseconds(0);
        return fConnection->OnTransferData(aBytes, fWindow);
    }

    // Every write of an answer has the read time-out: the listener's sweep
    // closes a connection whose write has not ended by then, so a client that
    // reads nothing frees its connection (and a page thread that streams lines
    // to it). A clock reading per write, not a timer armed and cancelled.
    void ArmWrite() {
        fWriteSince.store(SteadyNanoseconds(), std::memory_order_relaxed);
        fWritePending.store(true, std::memory_order_relaxed);
    }
    void WriteDone() { fWritePending.store(false, std::memory_order_relaxed); }

    // Runs aNext now, or after aWait on the connection's timer (the I/O thread serves others meanwhile).
    template <class TNext> void After(std::chrono::milliseconds aWait, TNext aNext) {
        if (aWait.count() <= 0) return aNext();
        fTimer.expires_after(aWait);
        fTimer.async_wait([self = shared_from_this(), next = std::move(aNext)](beast::error_code ec) mutable {
            if (ec || self->fClosed) return self->Close();
            next();
        });
    }

    // A text answer under a byte limit: small blocks, each when the limit allows.
    void WritePendingSlowly() {
        if (fOffset >= fPending.size()) return AfterWrite({});
        const size_t n = std::min(kThrottledBlock, fPending.size() - fOffset);
        ArmWrite();
        asio::async_write(fStream, asio::buffer(fPending.data() + fOffset, n),
                          [self = shared_from_this()](beast::error_code ec, size_t aBytes) {
                              self->WriteDone();
                              if (ec) return self->AfterWrite(ec);
                              self->fOffset += aBytes;
                              const auto wait = self->Count(static_cast<int64_t>(aBytes), true);
                              if (self->fOffset >= self->fPending.size()) return self->AfterWrite({});
                              self->After(wait, [self] { self->WritePendingSlowly(); });
                          });
    }

    void WriteResponse() {
        TcIndyWebConnection& c = *fConnection;
        if (c.FileHandle() < 0 || c.FileParts().empty()) {
            // a page that streamed its lines has sent the header already
            if (fThrottled) {
                fPending = fHeaderSent ? std::string() : c.HeaderText();
                fPending += c.BodyText();
                fOffset = 0;
                return WritePendingSlowly();
            }
            const std::string_view header =
                fHeaderSent ? std::string_view() : std::string_view(c.HeaderText());
            WriteThen(header, c.BodyText(), 0, [this](beast::error_code ec) { AfterWrite(ec); });
            return;
        }
        fPart = 0;
        fPartDone = 0;
        fPrefixWritten = false;
        // the header and a small first block go out in one write
        fPending = c.HeaderText();
        const auto& parts = c.FileParts();
        if (!fThrottled && parts.size() == 1 && parts.front().Prefix.empty() && c.FileTrailer().empty() &&
            parts.front().Count > static_cast<int64_t>(kFileBlock)) {
            // a large file goes from the page cache to the socket: the header first, then sendfile
            fSendOffset = parts.front().From;
            fSendEnd = parts.front().From + parts.front().Count;
            // The header is marked as having more to come: it goes out in the first
            // segment of the file's data, not in a packet of its own (the client
            // wakes once for both).
            WriteThen(fPending, {}, MSG_MORE, [this](beast::error_code ec) {
                if (ec) return AfterWrite(ec);
                fPending.clear();
                SendFileData();
            });
            return;
        }
        FillFileBlock();
    }

    // Writes aFirst and aSecond (kept alive by the caller until aNext runs),
    // then runs aNext with the outcome. Most answers fit the socket's buffer:
    // they are handed to it at once, without an operation of Asio's; what does
    // not fit is written when there is room. aFlags: MSG_MORE when data follows.
    template <class TNext>
    void WriteThen(std::string_view aFirst, std::string_view aSecond, int aFlags, TNext aNext) {
        std::array<iovec, 2> parts{iovec{const_cast<char*>(aFirst.data()), aFirst.size()},
                                   iovec{const_cast<char*>(aSecond.data()), aSecond.size()}};
        msghdr message{};
        message.msg_iov = parts.data();
        message.msg_iovlen = parts.size();
        const ssize_t sent =
            ::sendmsg(fStream.socket().native_handle(), &message, aFlags | MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return aNext(beast::error_code(errno, boost::system::system_category()));
        const size_t done = sent > 0 ? static_cast<size_t>(sent) : 0;
        if (done > 0) Count(static_cast<int64_t>(done), true);
        if (done == aFirst.size() + aSecond.size()) {
            fWrittenAtOnce = true;
            return aNext(beast::error_code());
        }
        const size_t ofFirst = std::min(done, aFirst.size());
        const std::array<asio::const_buffer, 2> rest{asio::buffer(aFirst.substr(ofFirst)),
                                                     asio::buffer(aSecond.substr(done - ofFirst))};
        ArmWrite();
        asio::async_write(fStream, rest,
                          [self = shared_from_this(), next = std::move(aNext)](beast::error_code ec,
                                                                               size_t aBytes) mutable {
                              self->WriteDone();
                              self->Count(static_cast<int64_t>(aBytes), true);
                              next(ec);
                          });
    }

    // sendfile from the kept offset until the part is out; waits for room on the socket between calls.
    void SendFileData() {
        const int socket = fStream.socket().native_handle();
        const int file = fConnection->FileHandle();
        if (!fNonBlocking) {
            // (once a connection: each time would be a system call of its own)
            boost::system::error_code ignored;
            fStream.socket().native_non_blocking(true, ignored);
            fNonBlocking = true;
        }
        while (fSendOffset < fSendEnd) {
            off_t offset = static_cast<off_t>(fSendOffset);
            const size_t want = static_cast<size_t>(std::min<int64_t>(fSendEnd - fSendOffset, 1 << 20));
            const ssize_t n = ::sendfile(socket, file, &offset, want);
            if (n > 0) {
                Count(n, true);
                fSendOffset += n;
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                fWrittenAtOnce = false;
                ArmWrite();
                fStream.socket().async_wait(tcp::socket::wait_write,
                                            [self = shared_from_this()](beast::error_code ec) {
                                                self->WriteDone();
                                                if (ec || self->fClosed) return self->AfterWrite(ec);
                                                self->SendFileData();
                                            });
                return;
            }
            if (n < 0 && errno == EINTR) continue;
            // an error, or the file shrank under us: the promised length cannot be kept
            return Close();
        }
        AfterWrite({});
    }

    // Appends file data (and part headers, the trailer) to fPending up to one block, then writes it.
    void FillFileBlock() {
        TcIndyWebConnection& c = *fConnection;
        const auto& parts = c.FileParts();
        const size_t block = fThrottled ? kThrottledBlock : kFileBlock;
        while (fPart < parts.size() && fPending.size() < block) {
            const TcFilePart& part = parts[fPart];
            if (!fPrefixWritten) {
                fPending += part.Prefix;
                fPrefixWritten = true;
            }
            const int64_t remaining = part.Count - fPartDone;
            if (remaining == 0) {
                ++fPart;
                fPartDone = 0;
                fPrefixWritten = false;
                if (fPart == parts.size()) fPending += c.FileTrailer();
                continue;
            }
            const size_t room = block - fPending.size();
            const size_t want = static_cast<size_t>(std::min<int64_t>(remaining, static_cast<int64_t>(room)));
            const size_t old = fPending.size();
            fPending.resize(old + want);
            const ssize_t n = ::pread(c.FileHandle(), fPending.data() + old, want, part.From + fPartDone);
            if (n <= 0) {
                // the file shrank under us: the promised length cannot be kept
                return Close();
            }
            fPending.resize(old + static_cast<size_t>(n));
            fPartDone += n;
        }
        if (fPending.empty()) return AfterWrite({});
        ArmWrite();
        asio::async_write(fStream, asio::buffer(fPending),
                          [self = shared_from_this()](beast::error_code ec, size_t aBytes) {
                              self->WriteDone();
                              if (ec) return self->AfterWrite(ec);
                              self->fPending.clear();
                              self->After(self->Count(static_cast<int64_t>(aBytes), true),
                                          [self] { self->FillFileBlock(); });
                          });
    }

    void AfterWrite(beast::error_code ec) {
        fConnection.reset();
        fHeaderSent = false;
        fPending.clear();
        // a small answer's buffer serves the next one; a large one's memory goes
        if (fPending.capacity() > kKeptBuffer) fPending.shrink_to_fit();
        EndRequest();
        if (ec || !fKeepAlive || fOwner.Stopping) return Close();
        if (std::exchange(fWrittenAtOnce, false)) {
            // The answer has only just gone out, so the client's next request is
            // not there yet: a read now would find the socket empty and wait for it
            // anyway. It starts after the handlers that are ready now (the other
            // connections of this thread), when the request has more likely come.
            asio::post(fStream.get_executor(), [self = shared_from_this()] {
                if (!self->fClosed) self->ReadHeader();
            });
            return;
        }
        ReadHeader();
    }

    void EndRequest() {
        fBusy = false;
        if (fActive) {
            fActive = false;
            fServer.fActiveRequests.Add(-1);
        }
    }

    void WriteCanned(int aStatus) {
        fBusy = true;
        auto text = std::make_shared<std::string>(CannedResponse(aStatus, fServer.ServerSoftware()));
        fStream.expires_after(std::chrono::seconds(5));
        asio::async_write(fStream, asio::buffer(*text),
                          [self = shared_from_this(), text](beast::error_code, size_t aBytes) {
                              self->Count(static_cast<int64_t>(aBytes), true);
                              self->fBusy = false;
                              self->Close();
                          });
    }

    void Close() {
        if (fClosed) return;
        fClosed = true;
        EndRequest();
        fTimer.cancel();
        boost::system::error_code ignored;
        fStream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        fStream.socket().close(ignored);
        Forget();
    }

    THttpListener::TImpl& fOwner;
    TcBaseWebserver& fServer;
    TBeastStream fStream;
    asio::steady_timer fTimer;
    TcTransferWindow fWindow;
    size_t fReceived = 0;
    size_t fReceivedInWindow = 0; //!< of fReceived, held to the byte limit as they came
    size_t fOffset = 0;
    bool fThrottled = false;
    std::atomic<int> fWriteSeconds{0};
    std::atomic<bool> fWritePending{false};
    std::atomic<int64_t> fWriteSince{0};
    std::atomic<int64_t> fReadUntil{0}; //!< deadline of the request header being read (0: none)
    bool fSmallBuffers = false;
    bool fNonBlocking = false; //!< the socket set so for sendfile
    bool fVersionMended = false;
    std::chrono::steady_clock::time_point fPageDeadline{};
    bool fCounted = false; //!< counted in the owner's connections per address
    std::chrono::steady_clock::time_point fBodyDeadline{};
    beast::flat_buffer fBuffer;
    std::optional<http::request_parser<http::string_body>> fParser;
    std::unique_ptr<TcIndyWebConnection> fConnection;
    std::string fPeerAddress;
    uint16_t fPeerPort = 0;
    std::string fPending;
    int64_t fSendOffset = 0; //!< of the part that sendfile sends
    int64_t fSendEnd = 0;
    size_t fPart = 0;
    int64_t fPartDone = 0;
    bool fPrefixWritten = false;
    bool fFirst = true;
    bool fKeepAlive = false;
    bool fBusy = false;
    bool fActive = false;
    bool fClosed = false;
    bool fFailed = false;
    bool fHeaderSent = false;    //!< by a page that streams its lines
    bool fWrittenAtOnce = false; //!< the last write of the answer went out without waiting
    size_t fHeaderBytes = 0;     //!< of the header being read, taken by the parser
};

void THttpListener::TImpl::SweepDeadlines() {
    Sweep->expires_after(std::chrono::milliseconds(250));
    Sweep->async_wait([this](boost::system::error_code ec) {
        if (ec || Stopping) return;
        const int64_t now = SteadyNanoseconds();
        std::vector<std::shared_ptr<THttpSession>> overdue, slow;
        {
            std::lock_guard guard(SessionsLock);
            for (THttpSession* session : Sessions) {
                const bool writeOverdue = session->WriteOverdue(now);
                if (!writeOverdue && !session->ReadOverdue(now)) continue;
                if (auto shared = session->weak_from_this().lock())
                    (writeOverdue ? overdue : slow).push_back(std::move(shared));
            }
        }
        for (auto& session : overdue)
            session->CloseWhenIdle(true);
        for (auto& session : slow)
            session->CloseIfReadOverdue();
        SweepDeadlines();
    });
}

void THttpListener::TImpl::Accept() {
    asio::io_context& context = *Contexts[NextContext];
    NextContext = (NextContext + 1) % Contexts.size();
    auto socket = std::make_shared<TSocket>(context.get_executor());
    Acceptor->async_accept(*socket, [this, socket](beast::error_code ec) {
        if (ec) {
            if (!Acceptor->is_open() || Stopping) return;
        } else {
            // the session starts on the thread of its own context
            asio::post(socket->get_executor(), [this, socket] {
                std::make_shared<THttpSession>(*this, std::move(*socket))->Begin();
            });
        }
        if (Acceptor->is_open() && !Stopping) Accept();
    });
}

THttpListener::THttpListener(TcBaseWebserver& aServer) : fImpl(std::make_unique<TImpl>(aServer)) {}

THttpListener::~THttpListener() {
    Stop();
}

void THttpListener::Start() {
    TImpl& d = *fImpl;
    if (d.Running) return;
    const TcWebHostSettings& settings = d.Server.Settings();
    boost::system::error_code ec;
    const auto address = asio::ip::make_address(settings.ListenAddress, ec);
    if (ec) throw EWebServerBind("Invalid listen address " + settings.ListenAddress + ".");
    const tcp::endpoint endpoint(address, settings.Port);
    int threads =
        settings.Threads > 0 ? settings.Threads : static_cast<int>(std::thread::hardware_concurrency());
    if (threads <= 0) threads = 1;
    d.Contexts.clear();
    for (int k = 0; k < threads; ++k)
        d.Contexts.push_back(std::make_unique<asio::io_context>(1));
    d.Acceptor.emplace(*d.Contexts[0]);
    d.Acceptor->open(endpoint.protocol(), ec);
    if (!ec) d.Acceptor->set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) d.Acceptor->bind(endpoint, ec);
    if (!ec) d.Acceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        d.Acceptor.reset();
        throw EWebServerBind("Cannot listen on " + settings.ListenAddress + ":" +
                             std::to_string(settings.Port) + ": " + ec.message() + ".");
    }
    d.BoundPort = d.Acceptor->local_endpoint().port();
    d.Stopping = false;
    d.Work.clear();
    for (auto& context : d.Contexts)
        d.Work.push_back(asio::make_work_guard(*context));
    const int pageThreads = settings.PageThreads > 0
                                ? settings.PageThreads
                                : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    d.Pages.emplace(static_cast<size_t>(pageThreads));
    d.Accept();
    d.Sweep.emplace(*d.Contexts[0]);
    d.SweepDeadlines();
    for (auto& context : d.Contexts)
        d.Threads.emplace_back([c = context.get()] {
            // A write to a connection the client has gone from fails with EPIPE and
            // raises SIGPIPE, which ends the process; sendfile has no flag that keeps
            // the signal away (the socket writes have MSG_NOSIGNAL). On these threads
            // it stays blocked: the write's error ends that connection alone.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
            c->run();
        });
    d.Running = true;
}

void THttpListener::Stop() {
    TImpl& d = *fImpl;
    if (!d.Running) return;
    d.Stopping = true;
    asio::post(*d.Contexts[0], [&d] {
        boost::system::error_code ignored;
        if (d.Acceptor) d.Acceptor->close(ignored);
        if (d.Sweep) d.Sweep->cancel();
    });
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::seconds(std::max(1, d.Server.Settings().StopTimeoutSeconds));
    const auto closeSessions = [&d](bool aForce) {
        std::vector<std::shared_ptr<THttpSession>> sessions;
        {
            std::lock_guard guard(d.SessionsLock);
            for (THttpSession* session : d.Sessions) {
                if (auto shared = session->weak_from_this().lock()) sessions.push_back(std::move(shared));
            }
        }
        for (auto& session : sessions)
            session->CloseWhenIdle(aForce);
    };
    // idle connections close at once; busy ones after their answer is written
    while (std::chrono::steady_clock::now() < deadline) {
        closeSessions(false);
        if (d.Server.OpenConnections() == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    closeSessions(true);
    for (int k = 0; k < 50 && d.Server.OpenConnections() > 0; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // page runs still under way finish (their answers go to closed connections)
    if (d.Pages) {
        d.Pages->join();
        d.Pages.reset();
    }
    d.Work.clear();
    for (auto& context : d.Contexts)
        context->stop();
    for (auto& thread : d.Threads)
        thread.join();
    d.Threads.clear();
    d.Sweep.reset();
    d.Acceptor.reset();
    d.Running = false;
}

bool THttpListener::Active() const noexcept {
    return fImpl->Running;
}

bool THttpListener::Stopping() const noexcept {
    return fImpl->Running && fImpl->Stopping;
}

uint16_t THttpListener::Port() const noexcept {
    return fImpl->BoundPort;
}

} // namespace vor
