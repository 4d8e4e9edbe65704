// Compiled page programs kept per page-run thread. Making a script engine
// for a page (declaring the page routines, loading the compiled code into
// an executer) costs more than running most pages, so each thread keeps the
// engine of every page it ran, made ready for the next run: the engine is
// reset after each run (the script's objects destroyed, its variables back
// to their initial values, no error or interrupt left) and its routines
// find the page that runs through the run context, which the runner sets
// for each run.
//
// An engine is used again only for the same page made from the same
// version: the digest of the source it was compiled from, the state of the
// page's cache file and of the unit and include files it was compiled with. Flushing the compiled-code cache
// or unloading a script library makes every kept engine stale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vor {

class TcScript;
class TcWebScripter;

//! What a kept engine's page routines reach: the page running on it now.
class TcPageRunContext {
public:
    //! The running page; "No page runs on this script engine" when there is none.
    TcWebScripter& Running() const;
    TcWebScripter* Page = nullptr;
};

//! One page's compiled program ready to run.
struct TcPageEngine {
    //! Stays where it is when the engine moves: the routines hold its address.
    std::unique_ptr<TcPageRunContext> Context = std::make_unique<TcPageRunContext>();
    std::unique_ptr<TcScript> Script;
    //! What the program was made from (source digest, cache file state).
    std::string Version;
    uint64_t Generation = 0;
    //! The unit and include files the program was compiled with and their
    //! state on disk before they were read (`FileStateOnDisk`).
    std::vector<std::pair<std::string, std::string>> Files;
    //! Whether one of `Files` changed, appeared or went since.
    bool FilesChanged() const;
};

//! A file's identity, size and times on disk; "" when there is none.
std::string FileStateOnDisk(const std::string& aPath);

//! This thread's kept engine of aPage when it was made from aVersion since
//! the last `InvalidatePageEngines`, else null. The engine leaves the store
//! while it runs, so a run nested in it makes its own.
std::unique_ptr<TcPageEngine> TakePageEngine(const std::string& aPage, const std::string& aVersion);
//! Keeps aEngine for this thread's next run of aPage.
void KeepPageEngine(const std::string& aPage, std::unique_ptr<TcPageEngine> aEngine);
//! How many pages this thread keeps an engine of.
size_t KeptPageEngineCount();
//! Engines made before this call are not run again.
void InvalidatePageEngines() noexcept;
uint64_t PageEngineGeneration() noexcept;

} // namespace vor
