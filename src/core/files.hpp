// Copying and moving files with the system's own error texts, file times and
// attributes, and small helpers on file names.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "core/date_time.hpp"
#include "core/exceptions.hpp"

namespace vor {

VOR_DECLARE_EXCEPTION(EFileCopy, Exception);
VOR_DECLARE_EXCEPTION(EFileExists, Exception);
VOR_DECLARE_EXCEPTION(EFileMove, Exception);

//! Copies a file. A destination that is an existing folder receives the file
//! under the source's name. Raises `EFileCopy` when the source cannot be read
//! or the destination not created or written, `EFileExists` when the
//! destination exists and aOverwrite is false (the destination is untouched).
void CopyFile(const std::string& aSourceFilename, const std::string& aDestinationFilename, bool aOverwrite);
//! Moves or renames a file, replacing an existing destination when aReplace;
//! raises `EFileMove` ("Error while moving file %s to %s. " + the system's text).
void MoveFileChecked(const std::string& aSource, const std::string& aDestination, bool aReplace);

//! A file time (seconds since 1970, UTC) as a local date-time.
TDateTime UnixTimeToLocalDateTime(std::time_t aTime) noexcept;
//! The file's last-modification time; raises `EFOpenError` when it does not exist.
TDateTime FileDateTime(const std::string& aFileName);
//! True when the file's attributes (faReadOnly, faDirectory, ...) include every given bit.
bool FileHasAttributes(const std::string& aFileName, int aAttributes);
//! Drops one trailing path delimiter ("/" or "\"), except from the root "/".
std::string RemoveTrailingBackslash(std::string_view aPath);
//! Among the files aFolder/aPrefix*aSuffix (names compared ignoring case), the
//! one whose middle part is the highest positive integer: its name and number.
//! 0 and an empty name when none qualifies. Returns true when one was found.
bool FindHighestNumberedFile(const std::string& aFolder, std::string_view aPrefix, std::string_view aSuffix,
                             std::string& aFileName, int& aNumber);
//! The module name with the trailing digits of its base name removed, the
//! folder and extension kept: "Tool12.exe" gives "Tool.exe".
std::string GetModuleNameWithoutNumber(std::string_view aModule);
//! Paths on this system have no substituted drives: the path unchanged.
std::string ResolveSubstDrive(std::string_view aPath);
//! The running program's own file name (full path).
std::string ProgramFileName();
//! Writes a file that only its owner may read (mode 0600): the bytes go to a
//! new file beside it, which then replaces the old one, so that a reader
//! sees the old file or the new one and never a part. Raises `EWriteError`
//! with the system's text when it cannot; the old file then stays as it was.
void SavePrivateFile(const std::string& aFileName, std::string_view aBytes);

} // namespace vor
