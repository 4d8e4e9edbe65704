/*
 * Makes, checks and rewrites lines of salted password digests, and tells where a project keeps
 * them and whether its database needs them. One parser decides what a verifier line is for the
 * check, the rewrite and the public test, so all three agree. The check passes over a line the
 * parser refuses, while the functions that change the file stop at it before anything is saved.
 * User names are brought to upper case on both sides before they are compared. No state is kept
 * between calls: the file is read anew each time.
 */
#include "platform/session/login_passwords.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "core/exceptions.hpp"
#include "core/files.hpp"
#include "core/ini_string_list.hpp"
#include "core/strings.hpp"

namespace vor {

namespace {

// Used for new verifiers only: a check takes the count stored in the line, so a change here leaves
// existing lines valid. It must stay within the range ParseVerifier accepts, or the lines written
// would be refused.
constexpr int kPasswordIterations = 100000;

// Two digits per byte, high half first: 0x3A gives "3a". Digests are later compared as this text,
// so another letter case here would stop stored verifiers from matching.
std::string Hex(const unsigned char* aData, size_t aCount) {
    static const char* const kDigits = "0123456789abcdef";
    std::string result;
    for (size_t i = 0; i < aCount; ++i) {
        result += kDigits[aData[i] >> 4];
        result += kDigits[aData[i] & 15];
    }
    return result;
}

// The salt goes in as the characters of its hexadecimal text, not decoded to bytes. Decoding it
// would change the digests and invalidate the stored lines. The 32 digest bytes come back as 64
// digits.
std::string Pbkdf2(const std::string& aPassword, const std::string& aSalt, int aIterations) {
    unsigned char digest[32];
    if (PKCS5_PBKDF2_HMAC(aPassword.data(), static_cast<int>(aPassword.size()),
                          reinterpret_cast<const unsigned char*>(aSalt.data()),
                          static_cast<int>(aSalt.size()), aIterations, EVP_sha256(), sizeof digest,
                          digest) != 1)
        RaiseInternalError("Pbkdf2", "The password digest could not be made.");
    return Hex(digest, sizeof digest);
}

// Drawn anew for each verifier, so the same password set twice gives two different lines.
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

namespace {

//! The parts of a verifier line: user, iterations, salt, digest.
struct TVerifier {
    std::string User;
    int Iterations = 0;
    std::string Salt, Digest;
};

bool IsHex(const std::string& aText) {
    return !aText.empty() && aText.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

//! A line "USER:iterations:salt:digest" with a usable number of rounds.
std::optional<TVerifier> ParseVerifier(std::string aLine) {
    // getline leaves the carriage return of a Windows line ending in place, and the digest would
    // then fail the hexadecimal test.
    if (!aLine.empty() && aLine.back() == '\r') aLine.pop_back();
    std::vector<std::string> parts;
    // Empty pieces are kept, so "A::ab:cd" still has four parts and fails later on its empty
    // count.
    for (size_t start = 0;;) {
        const size_t colon = aLine.find(':', start);
        parts.push_back(aLine.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    if (parts.size() != 4 || parts[0].empty() || !IsHex(parts[2]) || !IsHex(parts[3])) return std::nullopt;
    TVerifier verifier{UpperCase(parts[0]), 0, parts[2], parts[3]};
    // stoi throws when there is no number or it does not fit an int; both make the line malformed
    // instead of ending the caller's work.
    try {
        size_t used = 0;
        verifier.Iterations = std::stoi(parts[1], &used);
        // stoi stops at the first character that is no digit, so "5000x" would otherwise pass as
        // 5000.
        if (used != parts[1].size()) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The count comes from the file, so the upper bound limits how long a single line can keep a
    // check busy.
    if (verifier.Iterations < 1000 || verifier.Iterations > 10000000) return std::nullopt;
    return verifier;
}

} // namespace

bool IsLoginPasswordVerifier(const std::string& aLine) {
    return ParseVerifier(aLine).has_value();
}

bool CheckLoginPassword(const std::string& aFileName, const std::string& aUserName,
                        const std::string& aPassword) {
    std::ifstream in(aFileName);
    if (!in) return false;
    std::string line;
    const std::string user = UpperCase(aUserName);
    while (std::getline(in, line)) {
        const std::optional<TVerifier> verifier = ParseVerifier(line);
        // Blank and malformed lines are skipped too, so a damaged line does not stop the users
        // after it from logging in.
        if (!verifier || verifier->User != user) continue;
        const std::string digest = Pbkdf2(aPassword, verifier->Salt, verifier->Iterations);
        // The first line of the user decides; a later one is not tried. CRYPTO_memcmp takes the
        // same time wherever the texts differ, but reads the given length from both, so the sizes
        // must be equal first.
        return digest.size() == verifier->Digest.size() &&
               CRYPTO_memcmp(digest.data(), verifier->Digest.data(), digest.size()) == 0;
    }
    return false;
}

namespace {

//! The file's lines without the user's verifier; a line that is no verifier
//! refuses the file.
std::string OtherUsersLines(const std::string& aFileName, const std::string& aUser) {
    std::string text;
    std::ifstream in(aFileName);
    std::string line;
    // Blank lines are counted although they are dropped, so the number in the error matches the
    // line in the file.
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line == "\r") continue;
        // a file of other content is not this one's to rewrite
        const std::optional<TVerifier> verifier = ParseVerifier(line);
        if (!verifier)
            RaiseUserErrorFmt("%s is no login password file: its line %d is no password verifier.",
                              {aFileName, number});
        // Drops every line of the user, so duplicates vanish together.
        if (verifier->User != aUser) text += line + "\n";
    }
    return text;
}

} // namespace

void WriteLoginPasswordVerifier(const std::string& aFileName, const std::string& aUserName,
                                const std::string& aPassword) {
    const std::string user = UpperCase(aUserName);
    // Both texts are complete before the save starts, so an error raised while making them leaves
    // the file as it was. The new line goes last, which moves a user whose password changes to the
    // end.
    SavePrivateFile(aFileName,
                    OtherUsersLines(aFileName, user) + MakeLoginPasswordVerifier(user, aPassword) + "\n");
}

void RemoveLoginPasswordVerifier(const std::string& aFileName, const std::string& aUserName) {
    std::error_code error;
    // Without this test, removing a user from a missing file would save an empty one. With the
    // error code, a failed lookup counts as missing instead of throwing.
    if (!std::filesystem::exists(aFileName, error)) return;
    SavePrivateFile(aFileName, OtherUsersLines(aFileName, UpperCase(aUserName)));
}

std::string LoginPasswordFileOf(TcIniStringList& aIni, const std::string& aSection,
                                const std::string& aIniFileName) {
    std::string file = aIni.ReadString(aSection, "LoginPasswordFile", "");
    // With "conf/app.ini" as the project file, "logins.txt" becomes "conf/logins.txt"; an absolute
    // name stays as it is.
    if (!file.empty() && std::filesystem::path(file).is_relative())
        file = (std::filesystem::path(aIniFileName).parent_path() / file).string();
    return file;
}

bool IsEmbeddedDatabase(const std::string& aURL) {
    if (aURL.rfind("inet://", 0) == 0 || aURL.rfind("xnet://", 0) == 0 || aURL.rfind("wnet://", 0) == 0)
        return false;
    // "srv:/data/a.fdb" has its colon at 3 and names a server; "C:\a.fdb" has it at 1 and is
    // local. An empty text has no colon, so front() is not reached for it.
    const size_t colon = aURL.find(':');
    // "host:/path" or "host/port:path" names a server; "/path" and "C:\path" do not
    return colon == std::string::npos || colon == 1 || aURL.front() == '/';
}

} // namespace vor
