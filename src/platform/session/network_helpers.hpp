// Two network helpers of the session layer: the IPv4 subnet test of the web
// page engine and the HTTP GET of the desktop client's update check.
#pragma once

#include <cstddef>
#include <string>

#include "core/streams.hpp"

namespace vor {

//! (address1 and mask) = (address2 and mask) over dotted IPv4 texts; a text
//! that is no such address counts as all ones.
bool IsInSameSubnet(const std::string& aAddress1, const std::string& aAddress2, const std::string& aMask);
//! True for a dotted IPv4 address text.
bool IsIPv4Address(const std::string& aText);

//! Fetches the URL with the agent name and the system's proxy settings
//! (http_proxy, https_proxy, no_proxy). Status 200 or 203: the body goes to
//! aTarget (when given), which is rewound, and the answer is true; any other
//! status, or none, answers false. Redirections are not followed.
bool HttpGetToStream(const std::string& aAgentName, const std::string& aURL, TStream* aTarget);
//! The same, also giving the status code as text ("" when there was none).
bool HttpGetToStream(const std::string& aAgentName, const std::string& aURL, TStream* aTarget,
                     std::string& aStatus);

//! How long a GET may take in all and how large its body may be; a server
//! that stops answering or sends without end makes the GET fail, not wait
//! or fill the memory.
struct THttpGetLimits {
    long TotalSeconds = 60;
    size_t MaxBodyBytes = 64u * 1024u * 1024u;
};
//! The same within aLimits (the other forms use the defaults).
bool HttpGetToStream(const std::string& aAgentName, const std::string& aURL, TStream* aTarget,
                     std::string& aStatus, const THttpGetLimits& aLimits);

} // namespace vor
