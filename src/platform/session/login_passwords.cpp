#include "platform/session/login_passwords.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fstream>
#include <vector>

#include "core/exceptions.hpp"
#include "core/strings.hpp"

namespace vor {

namespace {

constexpr int kPasswordIterations = 100000;

std::string Hex(const unsigned char* aData, size_t aCount) {
    static const char* const kDigits = "0123456789abcdef";
    std::string result;
    for (size_t i = 0; i < aCount; ++i) {
        result += kDigits[aData[i] >> 4];
        result += kDigits[aData[i] & 15];
    }
    return result;
}

std::string Pbkdf2(const std::string& aPassword, const std::string& aSalt, int aIterations) {
    unsigned char digest[32];
    if (PKCS5_PBKDF2_HMAC(aPassword.data(), static_cast<int>(aPassword.size()),
                          reinterpret_cast<const unsigned char*>(aSalt.data()),
                          static_cast<int>(aSalt.size()), aIterations, EVP_sha256(), sizeof digest,
                          digest) != 1)
        RaiseInternalError("Pbkdf2", "The password digest could not be made.");
    return Hex(digest, sizeof digest);
}

std::string NewSalt() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        RaiseInternalError("MakeLoginPasswordVerifier", "No random source for the salt.");
    return Hex(bytes, sizeof bytes);
}

} // namespace

std::string MakeLoginPasswordVerifier(const std::string& aUserName, const std::string& aPassword) {
    const std::string salt = NewSalt();
    return UpperCase(aUserName) + ":" + std::to_string(kPasswordIterations) + ":" + salt + ":" +
           Pbkdf2(aPassword, salt, kPasswordIterations);
}

bool CheckLoginPassword(const std::string& aFileName, const std::string& aUserName,
                        const std::string& aPassword) {
    std::ifstream in(aFileName);
    if (!in) return false;
    std::string line;
    const std::string user = UpperCase(aUserName);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> parts;
        for (size_t start = 0;;) {
            const size_t colon = line.find(':', start);
            parts.push_back(
                line.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
        if (parts.size() != 4 || UpperCase(parts[0]) != user) continue;
        int iterations = 0;
        try {
            iterations = std::stoi(parts[1]);
        } catch (const std::exception&) {
            return false;
        }
        if (iterations < 1000 || iterations > 10000000) return false;
        const std::string digest = Pbkdf2(aPassword, parts[2], iterations);
        return digest.size() == parts[3].size() &&
               CRYPTO_memcmp(digest.data(), parts[3].data(), digest.size()) == 0;
    }
    return false;
}

bool IsEmbeddedDatabase(const std::string& aURL) {
    if (aURL.rfind("inet://", 0) == 0 || aURL.rfind("xnet://", 0) == 0 || aURL.rfind("wnet://", 0) == 0)
        return false;
    const size_t colon = aURL.find(':');
    // "host:/path" or "host/port:path" names a server; "/path" and "C:\path" do not
    return colon == std::string::npos || colon == 1 || aURL.front() == '/';
}

} // namespace vor
