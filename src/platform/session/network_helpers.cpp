#include "platform/session/network_helpers.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <mutex>

namespace vor {

namespace {

uint32_t IPv4OrAllOnes(const std::string& aText) {
    in_addr address{};
    if (inet_pton(AF_INET, aText.c_str(), &address) != 1) return 0xFFFFFFFFu;
    return ntohl(address.s_addr);
}

size_t WriteBody(char* aData, size_t aSize, size_t aCount, void* aTarget) {
    const size_t bytes = aSize * aCount;
    if (aTarget != nullptr) static_cast<TStream*>(aTarget)->WriteBuffer(aData, bytes);
    return bytes;
}

} // namespace

bool IsInSameSubnet(const std::string& aAddress1, const std::string& aAddress2, const std::string& aMask) {
    const uint32_t mask = IPv4OrAllOnes(aMask);
    return (IPv4OrAllOnes(aAddress1) & mask) == (IPv4OrAllOnes(aAddress2) & mask);
}

bool HttpGetToStream(const std::string& aAgentName, const std::string& aURL, TStream* aTarget) {
    std::string status;
    return HttpGetToStream(aAgentName, aURL, aTarget, status);
}

bool HttpGetToStream(const std::string& aAgentName, const std::string& aURL, TStream* aTarget,
                     std::string& aStatus) {
    static std::once_flag init;
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    aStatus.clear();
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return false;
    // The body is kept aside until the status is known: only a success writes it.
    TMemoryStream body;
    curl_easy_setopt(curl, CURLOPT_URL, aURL.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, aAgentName.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, static_cast<void*>(&body));
    const CURLcode code = curl_easy_perform(curl);
    long httpStatus = 0;
    if (code == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &httpStatus);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK || httpStatus == 0) return false;
    aStatus = std::to_string(httpStatus);
    if (httpStatus != 200 && httpStatus != 203) return false;
    if (aTarget != nullptr) {
        body.SetPosition(0);
        aTarget->CopyFrom(body, body.Size());
        aTarget->SetPosition(0);
    }
    return true;
}

} // namespace vor
