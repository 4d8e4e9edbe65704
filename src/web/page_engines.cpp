/*
 * Keeps script engines between page runs, in a map of its own for each thread, so the maps need no
 * lock. TakePageEngine moves an engine out of the map and KeepPageEngine puts it back, which
 * leaves one owner at a time. The generation number is the only state the threads share: raising
 * it makes older engines stale, and they are dropped when next taken or handed back.
 */
#include "web/page_engines.hpp"

#include <atomic>
#include <cstdint>
#include <unordered_map>

#include <sys/stat.h>

#include "core/exceptions.hpp"
#include "platform/scripts/script.hpp"

namespace vor {

namespace {

//! Pages a thread keeps engines of; past it one of them makes room.
constexpr size_t kMaxKeptPageEngines = 64;

std::atomic<uint64_t> gGeneration{1};

std::unordered_map<std::string, std::unique_ptr<TcPageEngine>>& ThreadEngines() {
    thread_local std::unordered_map<std::string, std::unique_ptr<TcPageEngine>> engines;
    return engines;
}

} // namespace

TcWebScripter& TcPageRunContext::Running() const {
    if (!Page) RaiseInternalError("TcPageRunContext.Running", "No page runs on this script engine");
    return *Page;
}

std::string FileStateOnDisk(const std::string& aPath) {
    struct stat state {};
    // A missing file has the empty state, so a file recorded as absent counts as changed once it
    // appears.
    if (::stat(aPath.c_str(), &state) != 0) return {};
    std::string text;
    // a file written, replaced or removed since has another state
    for (auto value :
         {static_cast<int64_t>(state.st_dev), static_cast<int64_t>(state.st_ino),
          static_cast<int64_t>(state.st_size), static_cast<int64_t>(state.st_mtim.tv_sec),
          static_cast<int64_t>(state.st_mtim.tv_nsec), static_cast<int64_t>(state.st_ctim.tv_sec),
          static_cast<int64_t>(state.st_ctim.tv_nsec)}) {
        text += ':';
        text += std::to_string(value);
    }
    return text;
}

bool TcPageEngine::FilesChanged() const {
    for (const auto& [path, state] : Files)
        if (FileStateOnDisk(path) != state) return true;
    return false;
}

std::unique_ptr<TcPageEngine> TakePageEngine(const std::string& aPage, const std::string& aVersion) {
    auto& engines = ThreadEngines();
    auto found = engines.find(aPage);
    if (found == engines.end()) return nullptr;
    std::unique_ptr<TcPageEngine> engine = std::move(found->second);
    // The entry goes before the tests, so a stale engine is destroyed on return and not found
    // again.
    engines.erase(found);
    if (engine->Version != aVersion || engine->Generation != PageEngineGeneration() || engine->FilesChanged())
        return nullptr;
    return engine;
}

void KeepPageEngine(const std::string& aPage, std::unique_ptr<TcPageEngine> aEngine) {
    if (!aEngine || aEngine->Generation != PageEngineGeneration()) return;
    auto& engines = ThreadEngines();
    // Only a new page needs room. The engine that goes is whichever the map lists first, not the
    // oldest.
    if (engines.size() >= kMaxKeptPageEngines && engines.find(aPage) == engines.end())
        engines.erase(engines.begin());
    engines[aPage] = std::move(aEngine);
}

size_t KeptPageEngineCount() {
    return ThreadEngines().size();
}

void InvalidatePageEngines() noexcept {
    gGeneration.fetch_add(1, std::memory_order_acq_rel);
}

uint64_t PageEngineGeneration() noexcept {
    return gGeneration.load(std::memory_order_acquire);
}

} // namespace vor
