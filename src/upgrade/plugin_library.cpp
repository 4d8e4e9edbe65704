/*
 * Loads upgrade plug-ins from shared libraries and carries calls between them and the tool over a
 * C interface. LoadFolder picks the files, and LoadLibrary turns each accepted one into a list of
 * TcPluginUpdate steps. Running a step wraps the tool's context in a TcContextExport, through
 * whose function pointers the plug-in calls back. Guard turns the tool's exceptions into a code, a
 * kind and a text; FailureSink and RaiseUpdateFailure turn a plug-in's failure back into an
 * exception.
 */
#include "upgrade/plugin_library.hpp"

#include <dlfcn.h>
#include <fnmatch.h>

#include <algorithm>
#include <filesystem>

#include "core/exceptions.hpp"
#include "core/format.hpp"

namespace vor {

namespace fs = std::filesystem;

namespace {

//! Collects the failure of a C call made by the tool.
struct FailureSink {
    int32_t Kind = VMD_OTHER_ERROR;
    std::string Text;
    // Native keeps the address of this object, so a FailureSink must not be copied or moved while
    // the plug-in may write to it. The text is copied because the plug-in's exception that owns it
    // is gone once the call returns.
    VmdError Native{this, [](void* aSelf, int32_t aKind, const char* aText) {
                        auto* self = static_cast<FailureSink*>(aSelf);
                        self->Kind = aKind;
                        self->Text = aText != nullptr ? aText : "";
                    }};
    void Check(int32_t aResult) const {
        if (aResult != 0) RaiseUpdateFailure(Kind, Text.empty() ? "Unknown error in the update step." : Text);
    }
};

//! Runs a call of the tool's context for a plug-in, turning every exception
//! into a failure for the plug-in's sink.
template <class TCall> int32_t Guard(const VmdError* aError, TCall&& aCall) noexcept {
    auto report = [aError](int32_t aKind, const char* aText) {
        if (aError != nullptr && aError->Set != nullptr) aError->Set(aError->Self, aKind, aText);
        return 1;
    };
    // The order of the handlers matters: std::exception placed first would take an EUpdateError
    // and report it as VMD_OTHER_ERROR, losing its kind.
    try {
        aCall();
        return 0;
    } catch (const EUser& e) {
        return report(VMD_USER_ERROR, e.what());
    } catch (const EUpdateError& e) {
        return report(e.Kind(), e.what());
    } catch (const std::exception& e) {
        return report(VMD_OTHER_ERROR, e.what());
    } catch (...) {
        return report(VMD_OTHER_ERROR, "Unknown error.");
    }
}

IUpdateContext& Target(void* aSelf) {
    return *static_cast<IUpdateContext*>(aSelf);
}

} // namespace

void RaiseUpdateFailure(int32_t aKind, const std::string& aText) {
    if (aKind == VMD_USER_ERROR) RaiseUserError(aText);
    throw Exception(aText);
}

// The exported context and the sink live only for this one call, so the plug-in must not keep
// pointers to them. Check raises after the plug-in has returned, so the tool's exception does not
// pass through the plug-in's frames.
void TcPluginUpdate::DoExecute() {
    TcContextExport context(Context());
    FailureSink failure;
    failure.Check(fUpdate.DoExecute(fUpdate.Self, context.Native(), &failure.Native));
}

void TcPluginUpdate::DoCheck() {
    TcContextExport context(Context());
    FailureSink failure;
    failure.Check(fUpdate.DoCheck(fUpdate.Self, context.Native(), &failure.Native));
}

TcContextExport::TcContextExport(IUpdateContext& aContext) : fTarget(aContext) {
    // Self is the context, not its transaction: each call asks for GetTransaction anew, inside
    // Guard or a try block, so an exception raised there becomes a result code as well.
    fTransaction.Self = &fTarget;
    fTransaction.Commit = [](void* aSelf, int32_t aStartNew, const VmdError* aError) -> int32_t {
        return Guard(aError, [&] { Target(aSelf).GetTransaction().Commit(aStartNew != 0); });
    };
    fTransaction.StartTransaction = [](void* aSelf, const VmdError* aError) -> int32_t {
        return Guard(aError, [&] { Target(aSelf).GetTransaction().StartTransaction(); });
    };
    fTransaction.InTransaction = [](void* aSelf) -> int32_t {
        try {
            return Target(aSelf).GetTransaction().InTransaction() ? 1 : 0;
        } catch (...) {
            return 0;
        }
    };
    fTransaction.Query = [](void* aSelf, const char* aSQL, const VmdRowSink* aRows,
                            const VmdError* aError) -> int32_t {
        return Guard(aError, [&] {
            // The cell pointers refer to strings of the current row, so the receiver must copy
            // them before Row returns. A cell without a value is passed as null, an empty string
            // as a pointer to empty text.
            for (const TcUpdateRow& row : Target(aSelf).GetTransaction().Query(aSQL)) {
                std::vector<const char*> cells;
                cells.reserve(row.size());
                for (const auto& cell : row)
                    cells.push_back(cell ? cell->c_str() : nullptr);
                aRows->Row(aRows->Self, static_cast<int32_t>(cells.size()), cells.data());
            }
        });
    };
    // Unlike fTransaction.Self, this is the exporting object itself, which must therefore stay in
    // place while the plug-in uses the structure.
    fContext.Self = this;
    fContext.GetTransaction = [](void* aSelf) -> const VmdTransaction* {
        return &static_cast<TcContextExport*>(aSelf)->fTransaction;
    };
    fContext.ExecuteScript = [](void* aSelf, const char* aText, const VmdError* aError) -> int32_t {
        return Guard(aError, [&] { static_cast<TcContextExport*>(aSelf)->fTarget.ExecuteScript(aText); });
    };
    fContext.ExecuteXMLScript = [](void* aSelf, const char* aText, const VmdError* aError) -> int32_t {
        return Guard(aError, [&] { static_cast<TcContextExport*>(aSelf)->fTarget.ExecuteXMLScript(aText); });
    };
    fContext.ExecuteXMLFile = [](void* aSelf, const char* aText, const VmdError* aError) -> int32_t {
        return Guard(aError, [&] { static_cast<TcContextExport*>(aSelf)->fTarget.ExecuteXMLFile(aText); });
    };
}

TcPluginLibraries::~TcPluginLibraries() {
    // The steps hold references to VmdUpdate structures that the plug-ins own, so they are dropped
    // before the libraries are closed.
    fUpdates.clear();
    for (void* handle : fHandles)
        dlclose(handle);
}

void TcPluginLibraries::LoadFolder(const std::string& aFolder) {
    std::vector<std::string> files;
    std::error_code error;
    // With an error code given, a folder that cannot be opened yields an empty range: no plug-in
    // is loaded and no error is raised.
    for (const auto& entry : fs::directory_iterator(aFolder, error)) {
        if (!entry.is_regular_file(error)) continue;
        const std::string name = entry.path().filename().string();
        if (fnmatch(Mask, name.c_str(), 0) == 0) files.push_back(fs::absolute(entry.path()).string());
    }
    std::sort(files.begin(), files.end());
    for (const std::string& file : files)
        LoadLibrary(file);
}

void TcPluginLibraries::LoadLibrary(const std::string& aPath) {
    // never by bare name: the loader's search path must not choose the code
    if (!fs::path(aPath).is_absolute()) RaiseUserErrorFmt("Plug-in %s is not an absolute path.", {aPath});
    const std::string fileName = fs::path(aPath).filename().string();
    // RTLD_NOW makes a missing function fail here and not in the middle of a step. RTLD_LOCAL
    // hides a library's symbols from those loaded later, which matters as plug-ins export the same
    // function names.
    void* handle = dlopen(aPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // the loader's text names the missing library or the bad file
        const char* reason = dlerror();
        // dlerror clears its message when read, so the text is kept in reason and not fetched
        // twice.
        Print(Format("The module %s cannot be loaded: %s.",
                     {fileName, reason != nullptr ? reason : "unknown error"}));
        return;
    }
    // Stored before the checks, so that the destructor also closes a library refused below;
    // LoadedCount includes it.
    fHandles.push_back(handle);

    auto getVersion = reinterpret_cast<VmdGetVersionFunc>(dlsym(handle, "VMD_GetVersion"));
    if (getVersion == nullptr) {
        Print(Format("The module %s is no upgrade plug-in: it has no VMD_GetVersion.", {fileName}));
        return;
    }
    const int32_t version = getVersion();
    // Compared before VMD_GetUpdates is called, because the structures can be read only when both
    // sides agree on their layout.
    if (version != VMD_INTERFACE_VERSION) {
        Print(Format("Unsupported update version of the module %s: version %d.", {fileName, version}));
        return;
    }
    auto getUpdates = reinterpret_cast<VmdGetUpdatesFunc>(dlsym(handle, "VMD_GetUpdates"));
    VmdUpdates* native = getUpdates != nullptr ? getUpdates() : nullptr;
    if (native == nullptr) {
        Print(Format("The module %s offers no update list.", {fileName}));
        return;
    }
    auto plugin = std::make_unique<TcPluginUpdates>();
    plugin->FileName = fileName;
    plugin->Native = native;
    plugin->Updates =
        std::make_unique<TcUpdates>(native->Name != nullptr ? native->Name : fileName,
                                    native->RegistryName != nullptr ? native->RegistryName : "",
                                    native->RegistryValue != nullptr ? native->RegistryValue : "");
    for (int32_t i = 0; i < native->Count; ++i) {
        // The step keeps a reference to the plug-in's own VmdUpdate, not a copy, so that structure
        // must outlive it.
        plugin->Updates->Add(std::make_unique<TcPluginUpdate>(*native->Items[i]));
    }
    plugin->SetCurrentVersion(native->CurrentVersion);
    Print(Format("%s upgrade script, version %d.",
                 {plugin->Updates->Name(), plugin->Updates->MaxSupportedVersion()}));
    fUpdates.push_back(std::move(plugin));
}

} // namespace vor
