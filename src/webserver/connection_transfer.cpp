// The bytes of a request: counted for its session and site, and held to the
// web manager's byte limit per second. The session keeps the window of its
// requests; a request without a session (static files do not bind one) is
// held to the limit in a window of its client connection.
#include <algorithm>

#include "core/date_time.hpp"
#include "web/web_manager.hpp"
#include "web/web_session.hpp"
#include "web/web_site.hpp"
#include "webserver/base_webserver.hpp"
#include "webserver/web_connection.hpp"

namespace vor {

namespace {

constexpr auto kWindowLength = std::chrono::seconds(5);

} // namespace

std::chrono::milliseconds HoldToByteLimit(TcTransferWindow& aWindow, int64_t aSize, int64_t aLimit) {
    using std::chrono::milliseconds;
    if (aLimit <= 0 || aSize <= 0) return milliseconds(0);
    // the session's rule: a new window when the last block came more than 5 s after its start
    const auto now = std::chrono::steady_clock::now();
    if (aWindow.Start == std::chrono::steady_clock::time_point{} ||
        aWindow.Last - aWindow.Start > kWindowLength) {
        aWindow.Start = now;
        aWindow.Bytes = 0;
    }
    aWindow.Bytes += aSize;
    aWindow.Last = now;
    const auto earliest =
        aWindow.Start +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(static_cast<double>(aWindow.Bytes) / static_cast<double>(aLimit)));
    return earliest > now ? std::chrono::ceil<milliseconds>(earliest - now) : milliseconds(0);
}

std::chrono::milliseconds TcIndyWebConnection::OnTransferData(int64_t aSize, TcTransferWindow& aWindow,
                                                              bool aInWindowAlready) {
    using std::chrono::milliseconds;
    if (aSize <= 0) return milliseconds(0);
    if (TcWebSession* session = Session()) {
        const TDateTime earliest = session->CountTransferData(aSize);
        if (earliest == 0) return milliseconds(0);
        const double wait = (earliest - Now()) * 86400000.0;
        return milliseconds(wait > 0 ? static_cast<int64_t>(wait + 0.5) : 0);
    }
    if (TcWebSite* site = WebSite()) site->AddDataTransferTotalBytes(static_cast<int32_t>(aSize));
    if (aInWindowAlready) return milliseconds(0);
    return HoldToByteLimit(aWindow, aSize, ByteLimit());
}

int64_t TcIndyWebConnection::ByteLimit() const {
    return HasWebManager() ? std::max<int32_t>(0, WebManager().MaxBytesPerSecondPerSession()) : 0;
}

} // namespace vor
