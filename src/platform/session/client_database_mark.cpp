#include "platform/session/client_database_mark.hpp"

#include <cstdint>
#include <filesystem>

#include "core/named_mutex.hpp"
#include "core/strings.hpp"

namespace vor {

namespace {

constexpr const char* kPrefix = "Orvelle Vorlane ";
constexpr const char* kMachineWide = "Global\\";

//! The path a database is known by: a local file by its canonical path,
//! anything else (a server's "host:path") as written.
std::string DatabaseIdentity(const std::string& aDatabase) {
    std::error_code error;
    if (!std::filesystem::exists(aDatabase, error)) return aDatabase;
    const std::filesystem::path canonical = std::filesystem::canonical(aDatabase, error);
    return error ? aDatabase : canonical.string();
}

//! FNV-1a over the bytes: a short, stable name for a path of any length.
std::string Digest(const std::string& aText) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : aText) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return IntToHex(hash, 16);
}

std::unique_ptr<TcNamedMutex> TryMutex(const std::string& aName) {
    try {
        return std::make_unique<TcNamedMutex>(aName);
    } catch (const ENamedMutex&) {
        return nullptr;
    }
}

} // namespace

std::string ClientDatabaseMutexName(const std::string& aDatabase) {
    return kPrefix + Digest(DatabaseIdentity(aDatabase));
}

bool ClientHasDatabaseOpen(const std::string& aDatabase) {
    const std::string name = ClientDatabaseMutexName(aDatabase);
    return TcNamedMutex::Exists(name) || TcNamedMutex::Exists(kMachineWide + name);
}

TcClientDatabaseMark::TcClientDatabaseMark(const std::string& aDatabase) {
    const std::string name = ClientDatabaseMutexName(aDatabase);
    fSession = TryMutex(name);
    fMachine = TryMutex(kMachineWide + name);
}

TcClientDatabaseMark::~TcClientDatabaseMark() = default;

} // namespace vor
