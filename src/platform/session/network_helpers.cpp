/*
 * Compares IPv4 addresses under a mask and fetches a URL through libcurl. The shorter
 * HttpGetToStream forms hand over to the longest, which does the transfer. There libcurl passes
 * the body piece by piece to a callback that gathers it in memory, and the caller's stream is
 * filled last.
 */
#include "platform/session/network_helpers.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace vor {

namespace {

// The result is in host byte order. An unreadable mask becomes all ones, so the subnet test then
// compares all 32 bits.
uint32_t IPv4OrAllOnes(const std::string& aText) {
    in_addr address{};
    if (inet_pton(AF_INET, aText.c_str(), &address) != 1) return 0xFFFFFFFFu;
    return ntohl(address.s_addr);
}

struct TBody {
    TMemoryStream Bytes;
    size_t Limit = 0;
};

// Called by libcurl for each piece of the body. Returning 0 for a piece that holds data makes
// curl_easy_perform fail, so the fetch answers false with no status.
size_t WriteBody(char* aData, size_t aSize, size_t aCount, void* aTarget) {
    const size_t bytes = aSize * aCount;
    auto* body = static_cast<TBody*>(aTarget);
    // Past the limit the transfer stops: fewer bytes taken than given.
    if (static_cast<size_t>(body->Bytes.Size()) + bytes > body->Limit) return 0;
    body->Bytes.WriteBuffer(aData, bytes);
    return bytes;
}

} // namespace

bool IsInSameSubnet(const std::string& aAddress1, const std::string& aAddress2, const std::string& aMask) {
    const uint32_t mask = IPv4OrAllOnes(aMask);
    return (IPv4OrAllOnes(aAddress1) & mask) == (IPv4OrAllOnes(aAddress2) & mask);
}

bool IsIPv4Address(const std::string& aText) {
    in_addr address{};
    return inet_pton(AF_INET, aText.c_str(), &address) == 1;
}

bool HttpGetToStream(const std::string& aAgentName, const std::string& aURL, TStream* aTarget) {
    std::string status;
    return HttpGetToStream(aAgentName, aURL, aTarget, status);
}

bool HttpGetToStream(const std::string& aAgentName, const std::string& aURL, TStream* aTarget,
                     std::string& aStatus) {
    return HttpGetToStream(aAgentName, aURL, aTarget, aStatus, THttpGetLimits{});
}

bool HttpGetToStream(const std::string& aAgentName, const std::string& aURL, TStream* aTarget,
                     std::string& aStatus, const THttpGetLimits& aLimits) {
    static std::once_flag init;
    // libcurl's global set-up must precede its other calls; call_once makes threads that arrive
    // together wait until it is done.
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    aStatus.clear();
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return false;
    // The body is kept aside until the status is known: only a success writes it.
    TBody body;
    body.Limit = aLimits.MaxBodyBytes;
    curl_easy_setopt(curl, CURLOPT_URL, aURL.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, aAgentName.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A total of 60 seconds leaves 30 for connecting, a total of 10 leaves 10.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, std::min(30L, aLimits.TotalSeconds));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, aLimits.TotalSeconds);
    // Refuses a body whose announced size is too large; WriteBody covers one that comes without a
    // size.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(aLimits.MaxBodyBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, static_cast<void*>(&body));
    const CURLcode code = curl_easy_perform(curl);
    long httpStatus = 0;
    // Must come before the cleanup, which frees the handle.
    if (code == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &httpStatus);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK || httpStatus == 0) return false;
    // Set before the success test, so a caller gets "404" along with false.
    aStatus = std::to_string(httpStatus);
    if (httpStatus != 200 && httpStatus != 203) return false;
    if (aTarget != nullptr) {
        // The writes left the position at the end of the gathered body.
        body.Bytes.SetPosition(0);
        aTarget->CopyFrom(body.Bytes, body.Bytes.Size());
        aTarget->SetPosition(0);
    }
    return true;
}

} // namespace vor
