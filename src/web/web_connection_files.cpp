// Files of a connection: sending a file with byte ranges, downloads a page
// writes into the content stream, and files uploaded in a multipart form.
//
// Uploaded files keep the client's name only as a plain file name: the
// folder part is cut, control characters dropped, and the names of page
// scripts (".hpas") and access files (".access") are refused, so a visitor
// can never place code or access rules under a site root.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/exceptions.hpp"
#include "core/files.hpp"
#include "web/web_connection.hpp"
#include "web/web_manager.hpp"
#include "web/web_site.hpp"
#include "web/web_util.hpp"

namespace vor {

namespace {

constexpr size_t kBlockSize = 32768;
constexpr int64_t kMaxChunk = 67108864;

//! The size line of a chunk: its length in hexadecimal and CR LF.
std::string ChunkSize(int64_t aSize) {
    char text[24];
    std::snprintf(text, sizeof text, "%llX\r\n", static_cast<unsigned long long>(aSize));
    return text;
}

std::string FileNameOnly(std::string_view aPath) {
    size_t cut = aPath.find_last_of("/\\:");
    return std::string(cut == std::string_view::npos ? aPath : aPath.substr(cut + 1));
}

std::string LowerExtension(const std::string& aFileName) {
    size_t dot = aFileName.find_last_of('.');
    return dot == std::string::npos ? std::string() : LowerCase(aFileName.substr(dot));
}

//! A file descriptor closed when it goes.
struct TcOpenFile {
    int Handle = -1;
    ~TcOpenFile() {
        if (Handle >= 0) ::close(Handle);
    }
};

//! One line of aText from aPos (without its line break); aPos moves past it.
//! aBreak gets the length of the break (2 for CR LF, 1 for LF, 0 at the end).
std::string_view NextLine(std::string_view aText, size_t& aPos, size_t& aBreak) {
    size_t lf = aText.find('\n', aPos);
    size_t end = lf == std::string_view::npos ? aText.size() : lf;
    aBreak = lf == std::string_view::npos ? 0 : 1;
    if (end > aPos && aText[end - 1] == '\r') {
        --end;
        if (aBreak) ++aBreak;
    }
    std::string_view line = aText.substr(aPos, end - aPos);
    aPos = lf == std::string_view::npos ? aText.size() : lf + 1;
    return line;
}

//! The quoted value of aKey= in a Content-Disposition line; the key counts
//! only as a whole word ("name" is not found inside "filename").
std::string HeaderValue(std::string_view aLine, std::string_view aKey) {
    std::string lower = LowerCase(aLine);
    std::string key = LowerCase(aKey) + "=";
    size_t at = 0;
    while ((at = lower.find(key, at)) != std::string::npos) {
        if (at == 0 || !std::isalnum(static_cast<unsigned char>(lower[at - 1]))) break;
        ++at;
    }
    if (at == std::string::npos) return {};
    size_t start = at + key.size();
    if (start < aLine.size() && aLine[start] == '"') {
        size_t close = aLine.find('"', start + 1);
        return std::string(aLine.substr(start + 1, close == std::string_view::npos ? std::string_view::npos
                                                                                   : close - start - 1));
    }
    size_t end = aLine.find(';', start);
    return Trim(std::string(aLine.substr(start, end == std::string_view::npos ? end : end - start)));
}

//! Another open file holds a write lock on the file: a writer marks the
//! file it is still writing so (flock with LOCK_EX, or a POSIX or OFD write lock).
bool WriteLockedByOther(int aHandle) {
    if (::flock(aHandle, LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK;
    ::flock(aHandle, LOCK_UN);
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(aHandle, F_OFD_GETLK, &lock) == 0 && lock.l_type == F_WRLCK;
}

int64_t CurrentSize(int aHandle) {
    struct stat info {};
    return ::fstat(aHandle, &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

} // namespace

bool TcWebConnection::IsGrowingFile(int aHandle) const {
    return AllowSharedFileRead() && WriteLockedByOther(aHandle);
}

void TcWebConnection::SendGrowingFile(int aHandle, const std::string& aFileName,
                                      bool aUploadDifferentFileName) {
    // the length is not known: no range is checked against it, and the body goes in chunks
    fRangeIsCompleteFile = fRanges.empty();
    fWebManager->RequestFileHit();
    if (fContentType.empty()) fContentType = MimeTypeOf(aFileName);
    if (aUploadDifferentFileName) {
        fContentDisposition = Format("attachment; filename=\"%s\"", {FileNameOnly(aFileName)});
        fExpires = Now();
        SetCustomHeader("Cache-Control", "max-age=0");
    }
    const bool ranged = !fRanges.empty() && fRanges.front().FromByte >= 0;
    int64_t position = ranged ? fRanges.front().FromByte : 0;
    int64_t end = ranged && fRanges.front().ToByte > 0 ? fRanges.front().ToByte : 0;
    // the whole of it as it grows is a 200; from a position on, the part of a length unknown yet
    fStatusCode = ranged ? 206 : 200;
    if (ranged) SetCustomHeader("Content-Range", "bytes */*");
    SetCustomHeader("Accept-Ranges", "bytes");
    fScriptSendsHTMLByLine = true;
    if (!HeaderWritten()) {
        SetResponseData();
        WriteHeader();
    }
    if (fSendHeaderOnly) return;
    // up to the end asked for, it must grow by 2 seconds at a time
    int64_t size = CurrentSize(aHandle);
    while (end >= size) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        const int64_t now = CurrentSize(aHandle);
        if (now <= size || ClientGone()) {
            AddErrorLog("Streamed file %s does not grow.", {aFileName});
            WriteText("0\r\n\r\n");
            return;
        }
        size = now;
    }
    BeginSendFile(aFileName, position, size);
    struct TcEnd {
        TcWebConnection& Connection;
        const int64_t& Position;
        const int64_t& Size;
        ~TcEnd() { Connection.EndSendFile(Position, Size); }
    } ending{*this, position, size};
    std::vector<char> buffer(kBlockSize);
    while (!ClientGone()) {
        int64_t remaining = size - position;
        // at the end of what is there: a second more for the writer, in four looks
        for (int look = 0; remaining <= 0 && look < 4; ++look) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            size = CurrentSize(aHandle);
            remaining = size - position;
        }
        if (remaining <= 0) break;
        const size_t want = static_cast<size_t>(std::min<int64_t>(remaining, kBlockSize));
        const ssize_t got = ::pread(aHandle, buffer.data(), want, position);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break; // cut short under us: what was sent stands
        WriteText(ChunkSize(got));
        WriteBuffer(buffer.data(), static_cast<size_t>(got));
        WriteText("\r\n");
        position += got;
        SendFileProgress(position, size);
    }
    WriteText("0\r\n\r\n");
}

void TcWebConnection::PrepareForContentStream(const std::string& aStreamFileName) {
    fContentType = MimeTypeOf(aStreamFileName);
    fContentDisposition = Format("attachment; filename=\"%s\"", {aStreamFileName});
}

TcFileRangeAnswer TcWebConnection::PrepareFileAnswer(const std::string& aFileName,
                                                     bool aUploadDifferentFileName, int64_t aSize) {
    fRangeIsCompleteFile = fRanges.empty();
    fWebManager->RequestFileHit();
    if (fContentType.empty()) fContentType = MimeTypeOf(aFileName);
    std::string name = FileNameOnly(aFileName);
    if (aUploadDifferentFileName) fContentDisposition = Format("attachment; filename=\"%s\"", {name});

    TcFileRangeAnswer answer = AnswerRanges(fRanges, aSize, fContentType);
    fUploadingCompleteFile = answer.WholeFile;
    fStatusCode = answer.StatusCode;
    fContentType = answer.ContentType;
    fContentLength = answer.ContentLength;
    if (!answer.ContentRange.empty()) SetCustomHeader("Content-Range", answer.ContentRange);
    if (aUploadDifferentFileName) {
        fExpires = Now();
        SetCustomHeader("Cache-Control", "max-age=0");
    }
    SetCustomHeader("Accept-Ranges", "bytes");
    if (answer.WholeFile && !fWebManager->IsIgnoredPageHitExtension(LowerExtension(name)))
        fWebManager->StatsPageHit(*this, name);
    return answer;
}

int TcWebConnection::OpenFileForSending(const std::string& aFileName, int64_t& aSize) {
    const int handle = ::open(aFileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat info {};
    if (handle < 0 || ::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = handle < 0 ? errno : EISDIR;
        if (handle >= 0) ::close(handle);
        throw EFOpenError(
            Format("Cannot open file \"%s\". %s", {aFileName, std::string(std::strerror(error))}));
    }
    aSize = info.st_size;
    return handle;
}

bool TcWebConnection::SendFile(const std::string& aFileName, bool aUploadDifferentFileName) {
    TcOpenFile file;
    int64_t size = 0;
    file.Handle = OpenFileForSending(aFileName, size);
    if (IsGrowingFile(file.Handle)) {
        SendGrowingFile(file.Handle, aFileName, aUploadDifferentFileName);
        return false;
    }
    TcFileRangeAnswer answer = PrepareFileAnswer(aFileName, aUploadDifferentFileName, size);
    if (!HeaderWritten()) {
        SetResponseData();
        WriteHeader();
    }
    if (!fSendHeaderOnly) WriteFileParts(file.Handle, aFileName, answer);
    return false;
}

void TcWebConnection::WriteFileParts(int aHandle, const std::string& aFileName,
                                     const TcFileRangeAnswer& aAnswer) {
    const bool chunked = SameText(fTransferEncoding, "chunked");
    // Text between the ranges is a chunk of its own in a chunked answer.
    auto writeText = [&](const std::string& aText) {
        if (aText.empty()) return;
        if (chunked) WriteText(ChunkSize(static_cast<int64_t>(aText.size())));
        WriteText(aText);
        if (chunked) WriteText("\r\n");
    };
    std::vector<char> buffer;
    for (const TcWebRange& range : aAnswer.Parts) {
        writeText(range.Header);
        int64_t position = range.FromByte;
        int64_t remaining = range.Size();
        buffer.resize(static_cast<size_t>(std::min<int64_t>(remaining, kBlockSize)));
        BeginSendFile(aFileName, position, range.Size());
        struct TcEnd {
            TcWebConnection& Connection;
            const int64_t& Position;
            int64_t Size;
            ~TcEnd() { Connection.EndSendFile(Position, Size); }
        } end{*this, position, range.Size()};
        int64_t chunkLeft = 0;
        while (remaining > 0) {
            size_t want = static_cast<size_t>(std::min<int64_t>(remaining, kBlockSize));
            ssize_t got = ::pread(aHandle, buffer.data(), want, position);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0)
                throw EReadError(Format("The file %s ended before the range was sent.", {aFileName}));
            if (chunked && chunkLeft == 0) {
                chunkLeft = std::min(remaining, kMaxChunk);
                WriteText(ChunkSize(chunkLeft));
            }
            WriteBuffer(buffer.data(), static_cast<size_t>(got));
            position += got;
            remaining -= got;
            SendFileProgress(position, range.Size());
            if (chunked) {
                chunkLeft -= got;
                if (chunkLeft == 0) WriteText("\r\n");
            }
        }
    }
    writeText(aAnswer.Trailer);
    if (chunked) WriteText("0\r\n\r\n");
}

namespace {

struct TcMultipartPart {
    std::string Name;
    std::string FileName;
    bool File = false;
    std::string_view Data;
};

//! Calls aPart for each part of a multipart body, in the order they come,
//! until it answers false; false when the body opens with no boundary line.
template <typename TPart> bool ForEachMultipartPart(std::string_view aBody, TPart&& aPart) {
    size_t pos = 0, lineBreak = 0;
    std::string_view boundary;
    while (pos < aBody.size() && boundary.empty())
        boundary = NextLine(aBody, pos, lineBreak);
    if (boundary.size() < 3 || boundary.substr(0, 2) != "--") return false;
    // the data of a part ends at the line break before the next boundary line
    const std::string separator = "\n" + std::string(boundary);
    while (pos < aBody.size()) {
        TcMultipartPart part;
        while (pos < aBody.size()) {
            const std::string_view line = NextLine(aBody, pos, lineBreak);
            if (line.empty()) break;
            if (StartsText("content-disposition", line)) {
                part.Name = HeaderValue(line, "name");
                part.File = LowerCase(line).find("filename=") != std::string::npos;
                part.FileName = HeaderValue(line, "filename");
            }
        }
        // an empty part's data ends at once with the boundary's own line
        const size_t end = StartsStr(boundary, aBody.substr(pos)) ? pos - 1 : aBody.find(separator, pos);
        if (end == std::string_view::npos) {
            // a body cut off after its last part's data: that data up to the end
            part.Data = aBody.substr(pos);
            aPart(part);
            break;
        }
        size_t dataEnd = end;
        if (dataEnd > pos && aBody[dataEnd - 1] == '\r') --dataEnd;
        part.Data = aBody.substr(pos, dataEnd > pos ? dataEnd - pos : 0);
        if (!aPart(part)) break;
        pos = end + separator.size();
        // past the boundary's own line break (or its closing "--")
        NextLine(aBody, pos, lineBreak);
    }
    return true;
}

} // namespace

void TcWebConnection::DecodeMultipartFields() {
    // the text fields of a multipart form (a file part has a file name and is read apart)
    int fields = 0;
    ForEachMultipartPart(fPostBody, [&](const TcMultipartPart& aPart) {
        if (!aPart.Name.empty() && !aPart.File) {
            fParams.Add(aPart.Name, aPart.Data);
            ++fields;
        }
        return fields < 1000;
    });
}

void TcWebConnection::SaveStreamFromRequest(const std::string& aFieldName, TStream& aStream,
                                            std::string& aFileName) {
    // the file's part wherever it stands among the form's parts
    bool found = false;
    const bool multipart = ForEachMultipartPart(fPostBody, [&](const TcMultipartPart& aPart) {
        if (!SameText(aPart.Name, aFieldName)) return true;
        found = true;
        aFileName = aPart.FileName;
        aStream.SetSize(0);
        aStream.Seek(0, TSeekOrigin::soBeginning);
        if (!aPart.Data.empty()) aStream.Write(aPart.Data.data(), aPart.Data.size());
        aStream.Seek(0, TSeekOrigin::soBeginning);
        return false;
    });
    if (!multipart) RaiseUserError("Invalid header");
    if (!found) RaiseUserErrorFmt("The form holds no file %s.", {aFieldName});
}

std::string TcWebConnection::SaveFileFromRequest(const std::string& aFieldName,
                                                 const std::string& aFileRoot) {
    TMemoryStream data;
    std::string clientName;
    SaveStreamFromRequest(aFieldName, data, clientName);
    std::string name;
    for (char ch : FileNameOnly(clientName))
        if (static_cast<unsigned char>(ch) >= 32 && ch != 127) name += ch;
    name = Trim(name);
    if (name.empty() || name == "." || name == "..") RaiseUserError("Invalid filename");
    std::string extension = LowerExtension(name);
    if (extension == ".hpas" || extension == ".access" || SameText(name, ".access"))
        RaiseUserErrorFmt("An uploaded file cannot be stored as %s.", {name});

    std::string folder = aFileRoot;
    if (!folder.empty() && folder[0] != '/' && fWebSite) folder = fWebSite->RootFolder() + "/" + folder;
    folder = ExpandPath(folder);
    std::filesystem::create_directories(folder);
    std::string target = folder + "/" + name;
    // Written beside the target and renamed, so no reader sees half a file.
    std::string temporary = target + "." + std::to_string(fID) + ".upload";
    {
        TFileStream out(temporary, TFileStream::TMode::fmCreate);
        if (data.Size() > 0) out.Write(data.Data(), static_cast<size_t>(data.Size()));
        out.Flush();
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        RaiseUserErrorFmt("The uploaded file %s cannot be stored.", {name});
    }
    return target;
}

} // namespace vor
