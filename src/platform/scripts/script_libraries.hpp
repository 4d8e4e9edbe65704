// Script libraries: everything a script can use beyond the bare language.
// A library is a named set of steps: declarations made once when it is
// registered (an engine registry with the C++ bindings), a compile-time
// step that declares more for one script, a run-time step run once the
// code is loaded into the executer, and a step that gives the script's
// variables their values before its first run.
//
// Libraries live in registries ordered by a key made of the priority (at
// least 4 digits) and the number of entries the registry held when the
// library was added (at least 3 digits), so sorting the keys as text
// orders by priority, then by registration. A script sees the process-wide
// registry and its own one; for each key, the process-wide libraries come
// before its own.
//
// External libraries are shared objects with a small versioned C interface:
//   int32_t VersionLibraryAPI(void);                 at least 2
//   vor::TcScriptLibrary* RegisterLibrary(vor::TcScriptLibraries*);
// Both sides are built with the same compiler and share the layout of these
// classes, so the library registers itself through `RegisterLibrary` below.
// A library named X is the file "libX.so", loaded by its absolute path from
// the program's folder or one of the `LibraryPaths` folders only; a bare name
// is never handed to the loader, so the loader's search path (and whatever
// lies in the working folder) is never used.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/strings.hpp"
#include "pascal/executer.hpp"
#include "pascal/host.hpp"

namespace vor {

class TcScript;

//! The base class an external library provides a descendant of; each
//! script that uses the library holds an instance of its own.
class TcExternalScriptLibrary {
public:
    TcExternalScriptLibrary() = default;
    virtual ~TcExternalScriptLibrary() = default;
    TcExternalScriptLibrary(const TcExternalScriptLibrary&) = delete;
    TcExternalScriptLibrary& operator=(const TcExternalScriptLibrary&) = delete;

    virtual void OnCompileImport(TcScript& aSC, pascal::Registry& aCompiler) = 0;
    virtual void OnExecuteImport(pascal::Executer& aExecuter) = 0;
    //! Serialise the runs of the holding script: taken before every run, released after.
    virtual void InitExecution() { fLock.lock(); }
    virtual void DoneExecution() { fLock.unlock(); }

private:
    std::recursive_mutex fLock;
};

using TScriptCompileStep = std::function<void(TcScript& aScript, pascal::Registry& aCompiler)>;
using TScriptExecuteStep = std::function<void(TcScript& aScript, pascal::Executer& aExecuter)>;
using TScriptInitVariablesStep = std::function<void(TcScript& aScript)>;
//! Stands for "only for scripts of this class or a descendant".
using TScriptFilter = std::function<bool(const TcScript& aScript)>;
using TExternalScriptLibraryClass = std::function<std::unique_ptr<TcExternalScriptLibrary>()>;

template <class T> TScriptFilter OnlyForScriptersDerivedFrom() {
    return [](const TcScript& aScript) { return dynamic_cast<const T*>(&aScript) != nullptr; };
}

class TcScriptLibrary {
public:
    TcScriptLibrary(std::string_view aName)
        : fName(aName), fDeclarations(std::make_unique<pascal::Registry>()) {}
    ~TcScriptLibrary();
    TcScriptLibrary(const TcScriptLibrary&) = delete;
    TcScriptLibrary& operator=(const TcScriptLibrary&) = delete;

    const std::string& Name() const noexcept { return fName; }
    const std::string& Key() const noexcept { return fKey; }
    //! The declarations made once, shared by every script.
    pascal::Registry& Declarations() noexcept { return *fDeclarations; }
    const pascal::Registry& Declarations() const noexcept { return *fDeclarations; }
    bool HasExecute() const noexcept { return fExecute || fExternalScriptLibraryClass; }
    bool IsExternal() const noexcept { return static_cast<bool>(fExternalScriptLibraryClass); }
    bool AppliesTo(const TcScript& aScript) const {
        return !fOnlyForScriptersDerivedfrom || fOnlyForScriptersDerivedfrom(aScript);
    }

    TScriptCompileStep fCompile;
    TScriptExecuteStep fExecute;
    TScriptInitVariablesStep fInitVariables;
    TExternalScriptLibraryClass fExternalScriptLibraryClass;
    TScriptFilter fOnlyForScriptersDerivedfrom;
    //! Declarations made once and shared by many libraries' instances (not
    //! owned); imported right before `Declarations`.
    const pascal::Registry* fSharedDeclarations = nullptr;
    void* fModuleHandle = nullptr; //!< the loaded file of an external library

private:
    friend class TcScriptLibraries;
    std::string fName;
    std::string fKey;
    std::unique_ptr<pascal::Registry> fDeclarations;
};

class TcScriptLibraries {
public:
    TcScriptLibraries() = default;
    ~TcScriptLibraries();
    TcScriptLibraries(const TcScriptLibraries&) = delete;
    TcScriptLibraries& operator=(const TcScriptLibraries&) = delete;

    //! Adds a library; one of the same name (any case) is deleted first.
    TcScriptLibrary* RegisterLibrary(std::unique_ptr<TcScriptLibrary> aLibrary, int aPriority);
    //! A library whose declarations are made once, by aDeclare.
    TcScriptLibrary* RegisterLibrary(std::string_view aName, int aPriority,
                                     const std::function<void(pascal::Registry&)>& aDeclare,
                                     TScriptInitVariablesStep aInitVariables = {});
    //! A library with per-script steps.
    TcScriptLibrary* RegisterLibrary(std::string_view aName, int aPriority, TScriptCompileStep aCompile,
                                     TScriptExecuteStep aExecute,
                                     TScriptFilter aOnlyForScriptersDerivedfrom = {});
    //! An external library: every script that requires it gets an instance.
    TcScriptLibrary* RegisterLibrary(std::string_view aName, int aPriority,
                                     TExternalScriptLibraryClass aExternalScriptLibraryClass);

    TcScriptLibrary* HasLibrary(std::string_view aLibraryName) const;
    bool DeleteLibrary(std::string_view aLibraryName);
    void UnloadLibraries();
    //! Loads "lib<name>.so" from the allowed folders; see the top of this file.
    TcScriptLibrary* LoadExternalLibrary(std::string_view aFileName);
    //! A plain shared object whose functions scripts declare `external`,
    //! opened once from the same allowed folders (a file name, or an
    //! absolute path inside one of them) and kept open with the registry.
    void* OpenSharedObject(std::string_view aFileName);

    //! Folders searched for external library files after the program's own.
    TStringList& LibraryPaths() noexcept { return fLibraryPaths; }

    //! The libraries in key order, held under the read lock while aVisit runs.
    void ForEach(const std::function<void(const TcScriptLibrary&)>& aVisit) const;
    std::vector<std::string> Keys() const;
    void ForEachWithKey(const std::string& aKey,
                        const std::function<void(const TcScriptLibrary&)>& aVisit) const;

private:
    //! dlopen of aFileName from the first allowed folder that holds it (aOnlyFolder: that one only).
    void* OpenFromAllowedFolders(const std::string& aFileName, const std::string& aOnlyFolder,
                                 std::string& aErrors) const;

    mutable std::shared_mutex fLock;
    std::vector<std::unique_ptr<TcScriptLibrary>> fItems; // sorted by key, duplicates kept in order
    TStringList fLibraryPaths;
    std::vector<std::pair<std::string, void*>> fSharedObjects; // file name -> handle
};

//! The process-wide registry, made on first use with the standard libraries.
TcScriptLibraries& GlobalScriptLibraries();

//! The file an external library of that name is loaded from.
std::string ExternalLibraryFileName(std::string_view aLibraryName);

//! The version of the external library interface this program speaks.
constexpr int32_t kScriptLibraryAPIVersion = 2;

} // namespace vor

extern "C" {
using TVersionLibraryAPI = int32_t (*)();
using TRegisterScriptLibrary = vor::TcScriptLibrary* (*)(vor::TcScriptLibraries*);
}
