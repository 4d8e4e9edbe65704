// The tool's side of the plug-in boundary: loads the upgrade plug-ins of a
// folder by absolute path, keeps their step lists, and runs their steps
// through the C structure of update_abi.h.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "upgrade/update_abi.h"
#include "upgrade/updates.hpp"

namespace vor {

//! A plug-in's step as a step of the tool: runs the plug-in's code with the
//! tool's context handed over as the C structure, and raises the plug-in's
//! failure as the tool's own error (a user error stays a user error).
class TcPluginUpdate final : public TcBaseUpdate {
public:
    explicit TcPluginUpdate(const VmdUpdate& aUpdate) : TcBaseUpdate(aUpdate.Version), fUpdate(aUpdate) {}

protected:
    void DoExecute() override;
    void DoCheck() override;

private:
    const VmdUpdate& fUpdate;
};

//! One accepted plug-in: its file, its C list and the same list as `TcUpdates`.
struct TcPluginUpdates {
    std::string FileName;
    VmdUpdates* Native = nullptr;
    std::unique_ptr<TcUpdates> Updates;
    //! Writes the version read from the database on both sides.
    void SetCurrentVersion(int32_t aValue) {
        Updates->SetCurrentVersion(aValue);
        Native->CurrentVersion = aValue;
    }
};

//! The plug-in libraries of one tool run. A library stays loaded until this
//! object is destroyed, whatever its exports; libraries are released in load order.
class TcPluginLibraries {
public:
    using TOutput = std::function<void(const std::string&)>;

    //! The file mask of a plug-in library.
    static constexpr const char* Mask = "vormend_*.so";

    explicit TcPluginLibraries(TOutput aOutput = {}) : fOutput(std::move(aOutput)) {}
    ~TcPluginLibraries();
    TcPluginLibraries(const TcPluginLibraries&) = delete;
    TcPluginLibraries& operator=(const TcPluginLibraries&) = delete;

    //! Loads every library of aFolder (not recursive, in name order) whose
    //! name matches the mask, by its absolute path.
    void LoadFolder(const std::string& aFolder);
    //! Loads one library by absolute path; a relative path is refused.
    void LoadLibrary(const std::string& aPath);

    const std::vector<std::unique_ptr<TcPluginUpdates>>& Updates() const noexcept { return fUpdates; }
    size_t LoadedCount() const noexcept { return fHandles.size(); }

private:
    void Print(const std::string& aLine) const {
        if (fOutput) fOutput(aLine);
    }

    TOutput fOutput;
    std::vector<void*> fHandles;
    std::vector<std::unique_ptr<TcPluginUpdates>> fUpdates;
};

//! A tool-side context as the C structure that a plug-in's step calls.
class TcContextExport {
public:
    explicit TcContextExport(IUpdateContext& aContext);
    const VmdUpdateContext* Native() const noexcept { return &fContext; }

private:
    IUpdateContext& fTarget;
    VmdTransaction fTransaction{};
    VmdUpdateContext fContext{};
};

//! Raises the failure that a C call left in its sink as the tool's error.
[[noreturn]] void RaiseUpdateFailure(int32_t aKind, const std::string& aText);

} // namespace vor
