// A recursive folder walker with handlers for files and folders, and the
// list-filling routines built on it. Paths use "/"; a folder path handed to
// the handlers always ends with one. File masks use "*" and "?" and match
// without regard to case ("*.*" matches every name).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/date_time.hpp"
#include "core/strings.hpp"

namespace vor {

//! File attribute bits (the system's own numbering).
constexpr int faReadOnly = 0x01;
constexpr int faHidden = 0x02;  // name starts with "."
constexpr int faSysFile = 0x04; // devices, sockets, pipes
constexpr int faVolumeID = 0x08;
constexpr int faDirectory = 0x10;
constexpr int faArchive = 0x20; // a regular file
constexpr int faSymLink = 0x40;
constexpr int faAnyFile = 0x1FF;

//! Attributes of an existing file or folder; -1 when it does not exist.
int FileGetAttr(const std::string& aFileName);
//! True when a name matches a mask of "*" and "?", ignoring case.
bool MatchesMask(std::string_view aName, std::string_view aMask);

enum TcFileIterator_FolderHandling { fhDontcare, fhFirst, fhLast };

using TcFileIterator_HandleFileEvent =
    std::function<void(const std::string& aFolder, const std::string& aFilename, TDateTime aTime,
                       int64_t aSize, int aAttr, void* aObject)>;
using TcFileIterator_HandleFolderEvent =
    std::function<void(const std::string& aPath, const std::string& aFolder, void* aObject, void*& aNewObject,
                       bool& aScanFolder)>;

struct TcFileIterator_EntryInfo {
    std::string Name;
    int Kind = 0; //!< 0 file, 1 folder
    TDateTime Time = 0;
    int Attr = 0;
    int64_t Size = 0;
};

class TcFileIterator {
public:
    //! Walks aFolder with aObject as the object of the top folder.
    void Execute(std::string_view aFolder, void* aObject = nullptr);

    std::string fFileMask = "*";
    //! Attributes of the files included (hidden and system files need their bit).
    int fAttr = faAnyFile;
    bool fRecursive = true;
    //! Set (by a handler) to end the walk.
    bool fStop = false;
    //! Sort each folder's entries by name, ignoring case.
    bool fSorted = false;
    TcFileIterator_FolderHandling fFolderHandling = fhDontcare;
    TcFileIterator_HandleFileEvent fHandleFile;
    TcFileIterator_HandleFolderEvent fHandleFolder;
    //! The folder of the current walk, ending with "/".
    std::string fBaseFolder;

private:
    void ScanDir(std::string aPath, void* aObject);
    void Hand(const std::string& aPath, const TcFileIterator_EntryInfo& aEntry, void* aObject,
              void*& aNewObject);
};

//! Fills string lists with the files (and folders) below a folder.
class TcFileIterator_DirectoryInfo {
public:
    //! aFiles (when given) is cleared and receives every file, as folder path +
    //! name when recursive, the name alone when not; aFolders likewise the
    //! sub-folders, as full paths when recursive, names when not. An empty
    //! mask means "*".
    void ScanFolder(std::string_view aFolder, std::string_view aFilemask, bool aRecursive,
                    TStringList* aFolders, TStringList* aFiles);

private:
    bool fRecursive = false;
    TStringList* fFiles = nullptr;
    TStringList* fFolders = nullptr;
};

void ScanFolder(std::string_view aFolder, std::string_view aFilemask, TStringList& aFiles, bool aRecursive);
void ScanFolderFF(std::string_view aFolder, std::string_view aFilemask, TStringList& aFiles, bool aRecursive,
                  TStringList& aFolders);

} // namespace vor
