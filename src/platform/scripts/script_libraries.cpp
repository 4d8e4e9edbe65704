/*
 * Keeps named script libraries in a vector sorted by text key, under a shared mutex that lookups
 * take shared and changes take exclusively. The three convenience overloads fill a library object
 * and pass it to the first one, which removes a namesake, gives the key and inserts. An external
 * file registers itself in the process-wide registry while it is loaded, and its handle then stays
 * with the library so that both end together. Plain shared objects come from the same folders but
 * are cached apart until the registry is unloaded.
 */
#include "platform/scripts/script_libraries.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>

#include "core/exceptions.hpp"
#include "core/files.hpp"
#include "core/finalization.hpp"
#include "core/format.hpp"
#include "core/text_routines.hpp"
#include "platform/scripts/script_bindings.hpp"

namespace vor {

TcScriptLibrary::~TcScriptLibrary() = default;

TcScriptLibraries::~TcScriptLibraries() {
    UnloadLibraries();
}

// aLibrary must not be null, since its name is read at once. The returned pointer stays good while
// the vector grows or shifts, because the vector holds owning pointers, and ends with the
// library's deletion.
TcScriptLibrary* TcScriptLibraries::RegisterLibrary(std::unique_ptr<TcScriptLibrary> aLibrary,
                                                    int aPriority) {
    // Comes before the lock because DeleteLibrary takes the same mutex, which is not recursive.
    // The count in the key is therefore taken without the replaced entry.
    DeleteLibrary(aLibrary->Name());
    std::unique_lock lock(fLock);
    // Priority 25 with 3 entries held gives "0025003". A count can repeat after a replacement:
    // with 0025000 to 0025002 held, registering the first again leaves two entries and gives a
    // second 0025002, which upper_bound puts behind the existing one.
    aLibrary->fKey = Format("%.4d%.3d", {aPriority, static_cast<int32_t>(fItems.size())});
    auto at = std::upper_bound(fItems.begin(), fItems.end(), aLibrary->fKey,
                               [](const std::string& aKey, const auto& l) { return aKey < l->fKey; });
    return fItems.insert(at, std::move(aLibrary))->get();
}

TcScriptLibrary* TcScriptLibraries::RegisterLibrary(std::string_view aName, int aPriority,
                                                    const std::function<void(pascal::Registry&)>& aDeclare,
                                                    TScriptInitVariablesStep aInitVariables) {
    auto library = std::make_unique<TcScriptLibrary>(aName);
    // Runs before the library is registered, so other threads cannot see half-made declarations.
    // An empty function is skipped, as calling it would throw.
    if (aDeclare) aDeclare(library->Declarations());
    library->fInitVariables = std::move(aInitVariables);
    return RegisterLibrary(std::move(library), aPriority);
}

TcScriptLibrary* TcScriptLibraries::RegisterLibrary(std::string_view aName, int aPriority,
                                                    TScriptCompileStep aCompile, TScriptExecuteStep aExecute,
                                                    TScriptFilter aOnlyForScriptersDerivedfrom) {
    auto library = std::make_unique<TcScriptLibrary>(aName);
    library->fCompile = std::move(aCompile);
    library->fExecute = std::move(aExecute);
    library->fOnlyForScriptersDerivedfrom = std::move(aOnlyForScriptersDerivedfrom);
    return RegisterLibrary(std::move(library), aPriority);
}

TcScriptLibrary* TcScriptLibraries::RegisterLibrary(std::string_view aName, int aPriority,
                                                    TExternalScriptLibraryClass aExternalScriptLibraryClass) {
    auto library = std::make_unique<TcScriptLibrary>(aName);
    library->fExternalScriptLibraryClass = std::move(aExternalScriptLibraryClass);
    return RegisterLibrary(std::move(library), aPriority);
}

TcScriptLibrary* TcScriptLibraries::HasLibrary(std::string_view aLibraryName) const {
    std::shared_lock lock(fLock);
    for (const auto& l : fItems)
        if (SameText(l->Name(), aLibraryName)) return l.get();
    return nullptr;
}

namespace {
// Frees a library and then unloads its file: the library's steps are code
// of that file, so they must go first.
void FreeLibrary(std::unique_ptr<TcScriptLibrary> aLibrary) {
    void* module = aLibrary->fModuleHandle;
    aLibrary.reset();
    if (module) dlclose(module);
}
} // namespace

bool TcScriptLibraries::DeleteLibrary(std::string_view aLibraryName) {
    std::unique_ptr<TcScriptLibrary> found;
    {
        std::unique_lock lock(fLock);
        auto it = std::find_if(fItems.begin(), fItems.end(),
                               [&](const auto& l) { return SameText(l->Name(), aLibraryName); });
        if (it == fItems.end()) return false;
        // Moved out under the lock and freed after it, so the library's destructors and the
        // closing of its file run without the mutex held.
        found = std::move(*it);
        fItems.erase(it);
    }
    FreeLibrary(std::move(found));
    return true;
}

void TcScriptLibraries::UnloadLibraries() {
    std::unique_lock lock(fLock);
    while (!fItems.empty()) {
        auto last = std::move(fItems.back());
        fItems.pop_back();
        FreeLibrary(std::move(last));
    }
    for (auto& [name, handle] : fSharedObjects)
        dlclose(handle);
    fSharedObjects.clear();
}

// aVisit must not register or delete libraries in this registry: that asks for the exclusive lock
// while this thread holds the shared one.
void TcScriptLibraries::ForEach(const std::function<void(const TcScriptLibrary&)>& aVisit) const {
    std::shared_lock lock(fLock);
    for (const auto& l : fItems)
        aVisit(*l);
}

std::vector<std::string> TcScriptLibraries::Keys() const {
    std::shared_lock lock(fLock);
    std::vector<std::string> keys;
    for (const auto& l : fItems)
        keys.push_back(l->fKey);
    return keys;
}

void TcScriptLibraries::ForEachWithKey(const std::string& aKey,
                                       const std::function<void(const TcScriptLibrary&)>& aVisit) const {
    std::shared_lock lock(fLock);
    for (const auto& l : fItems)
        if (l->fKey == aKey) aVisit(*l);
}

// "XML" becomes "libXML.so". LoadExternalLibrary adds neither the prefix nor the ending, so it
// needs the name in this form.
std::string ExternalLibraryFileName(std::string_view aLibraryName) {
    return "lib" + std::string(aLibraryName) + ".so";
}

TcScriptLibrary* TcScriptLibraries::LoadExternalLibrary(std::string_view aFileName) {
    std::string fileName(aFileName);
    // A file name, never a path: the folders below are the only places searched.
    if (fileName.empty() || fileName.find('/') != std::string::npos || fileName == "." || fileName == "..")
        RaiseDeveloperErrorFmt("Invalid library name %s", {fileName});
    std::string errors;
    void* module = OpenFromAllowedFolders(fileName, {}, errors);
    if (!module) throw Exception(errors);
    // A file without this function and one that reports version 1 are both refused, while 2 and
    // higher pass. The file is closed before the raise because the raise leaves the method.
    auto version = reinterpret_cast<TVersionLibraryAPI>(dlsym(module, "VersionLibraryAPI"));
    if (!version || version() < kScriptLibraryAPIVersion) {
        dlclose(module);
        RaiseDeveloperErrorFmt("Version of library %s is not supported.", {fileName});
    }
    auto reg = reinterpret_cast<TRegisterScriptLibrary>(dlsym(module, "RegisterLibrary"));
    if (!reg) {
        dlclose(module);
        RaiseDeveloperErrorFmt("Invalid library %s", {fileName});
    }
    TcScriptLibrary* library = nullptr;
    try {
        // The library lands in the process-wide registry, whichever registry this was called on.
        // When a file is loaded twice, registering deletes the first entry and closes its handle,
        // but dlopen counts references, so the file stays loaded for the new entry.
        library = reg(&GlobalScriptLibraries());
    } catch (...) {
        dlclose(module);
        throw;
    }
    if (!library) {
        dlclose(module);
        RaiseDeveloperErrorFmt("Invalid library %s", {fileName});
    }
    library->fModuleHandle = module;
    return library;
}

void* TcScriptLibraries::OpenFromAllowedFolders(const std::string& aFileName, const std::string& aOnlyFolder,
                                                std::string& aErrors) const {
    std::vector<std::string> folders;
    std::string program = ProgramFileName();
    if (size_t slash = program.find_last_of('/'); slash != std::string::npos)
        folders.push_back(program.substr(0, slash));
    {
        // Copies the paths so that the lock is released before dlopen runs a file's initialisers.
        std::shared_lock lock(fLock);
        for (int i = 0; i < fLibraryPaths.Count(); ++i)
            folders.push_back(fLibraryPaths[i]);
    }
    // Compares resolved paths, so "/opt/a/../b" can match "/opt/b". A path that cannot be resolved
    // matches nothing.
    auto same = [](const std::string& a, const std::string& b) {
        std::error_code ec1, ec2;
        return std::filesystem::weakly_canonical(a, ec1) == std::filesystem::weakly_canonical(b, ec2) &&
               !ec1 && !ec2;
    };
    for (std::string folder : folders) {
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (folder.empty() || folder[0] != '/') continue; // only absolute folders
        if (!aOnlyFolder.empty() && !same(folder, aOnlyFolder)) continue;
        std::string path = folder + "/" + aFileName;
        std::error_code missing;
        if (!std::filesystem::is_regular_file(path, missing)) continue;
        // A file that fails to load does not end the search: the next folder is tried, and the
        // last loader message is kept for the caller.
        if (void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
        if (const char* e = dlerror()) aErrors = e;
    }
    if (aErrors.empty()) aErrors = Format("%s was not found in the library folders", {aFileName});
    return nullptr;
}

void* TcScriptLibraries::OpenSharedObject(std::string_view aFileName) {
    std::string name(aFileName), folder;
    if (!name.empty() && name[0] == '/') {
        // an absolute path counts only inside an allowed folder
        size_t slash = name.find_last_of('/');
        // "/opt/x/libq.so" splits into "/opt/x" and "libq.so". The folder is cut off first because
        // the next line overwrites name.
        folder = slash == 0 ? "/" : name.substr(0, slash);
        name = name.substr(slash + 1);
    }
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        RaiseDeveloperErrorFmt("Invalid library name %s", {std::string(aFileName)});
    // The bare name and the full path of one file are separate keys, each with its own dlopen
    // reference to close.
    std::string key = folder.empty() ? name : folder + "/" + name;
    {
        std::shared_lock lock(fLock);
        for (auto& [n, handle] : fSharedObjects)
            if (n == key) return handle;
    }
    std::string errors;
    void* module = OpenFromAllowedFolders(name, folder, errors);
    if (!module) throw Exception(errors);
    std::unique_lock lock(fLock);
    for (auto& [n, handle] : fSharedObjects)
        if (n == key) { // opened by another thread meanwhile
            // Gives back only the extra reference this call took; the stored handle stays valid.
            dlclose(module);
            return handle;
        }
    fSharedObjects.emplace_back(key, module);
    return module;
}

TcScriptLibraries& GlobalScriptLibraries() {
    // The initialiser runs once even when threads race for it. The declare functions run inside
    // it, so they must not call GlobalScriptLibraries themselves.
    static TcScriptLibraries* libraries = [] {
        auto* l = RegisterForFinalization(std::make_unique<TcScriptLibraries>());
        // The order of registration fixes the keys: 0025000, 0025001,
        // 0001002, 0025003, 0025004; "IFPS" is imported first.
        l->RegisterLibrary("IFPS_DB", 25, DeclareDatabaseLibrary);
        l->RegisterLibrary("IFPS_Utils", 25, DeclareUtilsLibrary);
        l->RegisterLibrary("IFPS", 1, DeclareBaseLibrary);
        l->RegisterLibrary("SCRIPTER_CLASSES", 25, DeclareClassesLibrary);
        l->RegisterLibrary("SCRIPTER_XML", 25, DeclareXMLLibrary);
        return l;
    }();
    return *libraries;
}

} // namespace vor
