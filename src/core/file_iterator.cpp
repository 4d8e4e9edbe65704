/*
 * Walks a folder tree and reports what it finds through two optional handlers. Execute settles the
 * base folder and starts ScanDir, which reads one folder completely, filters and orders its
 * entries, and passes them one by one to Hand. Hand calls the file or folder handler and goes back
 * into ScanDir for a sub-folder, so the walk is depth first. The list-filling routines at the end
 * run such a walk with handlers that add names to string lists.
 */
#include "core/file_iterator.hpp"

#include <algorithm>
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/files.hpp"

namespace vor {

namespace {

int AttributesOf(const std::string& aName, const struct stat& aStat, bool aIsLink) {
    int attr = 0;
    if (S_ISDIR(aStat.st_mode))
        attr |= faDirectory;
    else if (S_ISREG(aStat.st_mode))
        attr |= faArchive;
    else
        attr |= faSysFile;
    if ((aStat.st_mode & S_IWUSR) == 0) attr |= faReadOnly;
    if (!aName.empty() && aName[0] == '.') attr |= faHidden;
    if (aIsLink) attr |= faSymLink;
    return attr;
}

// Trailing slashes go first, so that "/home/.cache/" gives ".cache" and is still seen as hidden;
// the root "/" keeps its only slash.
std::string BaseName(const std::string& aPath) {
    std::string path = aPath;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int FileGetAttr(const std::string& aFileName) {
    struct stat st {};
    if (::lstat(aFileName.c_str(), &st) != 0) return -1;
    const bool isLink = S_ISLNK(st.st_mode);
    // The link itself exists even when its target does not, so a dangling link yields faSymLink
    // alone and not -1.
    if (isLink && ::stat(aFileName.c_str(), &st) != 0) return faSymLink;
    return AttributesOf(BaseName(aFileName), st, isLink);
}

bool MatchesMask(std::string_view aName, std::string_view aMask) {
    const bool everything = aMask.empty() || aMask == "*.*";
    const std::string mask = everything ? std::string(1, '*') : std::string(aMask);
    // fnmatch needs terminated strings, which a string_view does not promise, hence the copies.
    // FNM_NOESCAPE makes a backslash in the mask an ordinary character.
    return ::fnmatch(mask.c_str(), std::string(aName).c_str(), FNM_CASEFOLD | FNM_NOESCAPE) == 0;
}

void TcFileIterator::Execute(std::string_view aFolder, void* aObject) {
    // A stop left over from an earlier walk would make ScanDir read no entries at all.
    fStop = false;
    fBaseFolder = aFolder;
    if (fBaseFolder.empty() || fBaseFolder.back() != '/') fBaseFolder += '/';
    ScanDir(fBaseFolder, aObject);
}

// The folder is read to its end and closed before a handler runs. A deep walk therefore holds no
// chain of open folders, and handlers may add or remove files without disturbing the reading.
void TcFileIterator::ScanDir(std::string aPath, void* aObject) {
    if (aPath.empty() || aPath.back() != '/') aPath += '/';
    std::vector<TcFileIterator_EntryInfo> folders;
    std::vector<TcFileIterator_EntryInfo> files;
    if (DIR* dir = ::opendir(aPath.c_str())) {
        while (!fStop) {
            const dirent* entry = ::readdir(dir);
            if (entry == nullptr) break;
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            struct stat st {};
            const std::string full = aPath + name;
            // An entry can vanish between readdir and lstat; it is then passed over.
            if (::lstat(full.c_str(), &st) != 0) continue;
            const bool isLink = S_ISLNK(st.st_mode);
            // A link counts as what it points to; links to folders are not
            // followed, so a walk cannot run in circles.
            if (isLink && ::stat(full.c_str(), &st) != 0) continue;
            const int attr = AttributesOf(name, st, isLink);
            TcFileIterator_EntryInfo info{name, 0, UnixTimeToLocalDateTime(st.st_mtime), attr,
                                          static_cast<int64_t>(st.st_size)};
            if (attr & faDirectory) {
                if (isLink || name[0] == '.') continue;
                // The mask selects folders only in a flat walk. A recursive one must enter folders
                // whose names do not match, or the matching files below them would be missed.
                if (!fRecursive && !MatchesMask(name, fFileMask)) continue;
                info.Kind = 1;
                info.Size = 0;
                folders.push_back(std::move(info));
            } else {
                // Hidden and system files are included only with their bit.
                const int special = attr & (faHidden | faSysFile);
                // Any special bit of the file that fAttr lacks excludes it: a hidden file has
                // special 0x02, and with fAttr 0x20 the test 0x02 & ~0x20 leaves 0x02, so it is
                // skipped.
                if ((special & ~fAttr) != 0 || !MatchesMask(name, fFileMask)) continue;
                files.push_back(std::move(info));
            }
        }
        ::closedir(dir);
    }

    std::vector<TcFileIterator_EntryInfo> entries;
    entries.reserve(folders.size() + files.size());
    const auto append = [&entries](std::vector<TcFileIterator_EntryInfo>& aFrom) {
        std::move(aFrom.begin(), aFrom.end(), std::back_inserter(entries));
    };
    if (fSorted) {
        append(folders);
        append(files);
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return CompareText(a.Name, b.Name) < 0; });
        if (fFolderHandling != fhDontcare)
            std::stable_partition(entries.begin(), entries.end(), [this](const auto& e) {
                // With fhFirst the folders satisfy this and move to the front; with fhLast the
                // files do. The partition is stable, so each group stays sorted by name.
                return (e.Kind == 1) == (fFolderHandling == fhFirst);
            });
    } else if (fFolderHandling == fhLast) {
        append(files);
        append(folders);
    } else {
        append(folders);
        append(files);
    }

    void* newObject = nullptr; // one per folder walk: carries over between sub-folders
    for (const auto& entry : entries)
        Hand(aPath, entry, aObject, newObject);
}

void TcFileIterator::Hand(const std::string& aPath, const TcFileIterator_EntryInfo& aEntry, void* aObject,
                          void*& aNewObject) {
    if (aEntry.Kind == 0) {
        if (fHandleFile) fHandleFile(aPath, aEntry.Name, aEntry.Time, aEntry.Size, aEntry.Attr, aObject);
        return;
    }
    // The folder handler may change this either way: refuse one folder in a recursive walk, or
    // enter one in a flat walk. Whatever it stores in aNewObject becomes the aObject of that
    // sub-folder's entries.
    bool scanFolder = fRecursive;
    if (fHandleFolder) fHandleFolder(aPath + aEntry.Name, aEntry.Name, aObject, aNewObject, scanFolder);
    if (scanFolder) ScanDir(aPath + aEntry.Name + "/", aNewObject);
}

void TcFileIterator_DirectoryInfo::ScanFolder(std::string_view aFolder, std::string_view aFilemask,
                                              bool aRecursive, TStringList* aFolders, TStringList* aFiles) {
    fRecursive = aRecursive;
    fFiles = aFiles;
    fFolders = aFolders;
    if (fFiles) fFiles->Clear();
    if (fFolders) fFolders->Clear();
    TcFileIterator walker;
    walker.fRecursive = aRecursive;
    if (!aFilemask.empty()) walker.fFileMask = aFilemask;
    // A list that was not given leaves its handler empty, and Hand then skips the call. The
    // handlers use the members set above, so those must be in place before Execute.
    if (fFiles)
        walker.fHandleFile = [this](const std::string& aPath, const std::string& aName, TDateTime, int64_t,
                                    int, void*) { fFiles->Add(fRecursive ? aPath + aName : aName); };
    if (fFolders)
        walker.fHandleFolder = [this](const std::string& aPath, const std::string& aName, void*, void*&,
                                      bool&) { fFolders->Add(fRecursive ? aPath : aName); };
    walker.Execute(aFolder, nullptr);
}

void ScanFolder(std::string_view aFolder, std::string_view aFilemask, TStringList& aFiles, bool aRecursive) {
    TcFileIterator_DirectoryInfo info;
    info.ScanFolder(aFolder, aFilemask, aRecursive, nullptr, &aFiles);
}

void ScanFolderFF(std::string_view aFolder, std::string_view aFilemask, TStringList& aFiles, bool aRecursive,
                  TStringList& aFolders) {
    TcFileIterator_DirectoryInfo info;
    info.ScanFolder(aFolder, aFilemask, aRecursive, &aFolders, &aFiles);
}

} // namespace vor
