#include "web/web_session.hpp"

#include <sys/random.h>

#include "core/exceptions.hpp"

namespace vor {

TcWebSession::TcWebSession(std::string aSessionID) : fSessionID(std::move(aSessionID)) {
    fValues.SetAddOnNonExistence(true);
}

std::string TcWebSession::NewSessionID() {
    unsigned char bytes[16];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        throw Exception("No random source for session identifiers.");
    static const char* kHex = "0123456789abcdef";
    std::string id;
    for (unsigned char b : bytes) {
        id += kHex[b >> 4];
        id += kHex[b & 15];
    }
    return id;
}

void TcWebSession::AddScriptInclude(std::string_view aLine) {
    std::lock_guard lock(fLock);
    fScriptIncludes.Add(aLine);
}

void TcWebSession::AddInitializationMethod(std::string_view aMethodName) {
    std::string name = UpperCase(aMethodName);
    std::lock_guard lock(fLock);
    for (int i = 0; i < fInitializationMethods.Count(); ++i)
        if (fInitializationMethods[i] == name) return;
    fInitializationMethods.Add(name);
}

TStringList TcWebSession::ScriptIncludes() const {
    std::lock_guard lock(fLock);
    TStringList copy;
    copy.Assign(fScriptIncludes);
    return copy;
}

TStringList TcWebSession::InitializationMethods() const {
    std::lock_guard lock(fLock);
    TStringList copy;
    copy.Assign(fInitializationMethods);
    return copy;
}

void TcWebSession::Enter() {
    std::lock_guard lock(fLock);
    ++fConnectionCount;
}

void TcWebSession::Leave() {
    std::lock_guard lock(fLock);
    if (fConnectionCount > 0) --fConnectionCount;
}

int TcWebSession::ConnectionCount() const {
    std::lock_guard lock(fLock);
    return fConnectionCount;
}

} // namespace vor
