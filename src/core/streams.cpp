/*
 * Implements the byte streams and the stream strings built on them. The typed reads and writes of
 * TStream go through ReadBuffer and WriteBuffer, which turn a short transfer into an exception and
 * rely on the virtual Read, Write, Seek and Size of the memory, bytes and file streams. The string
 * functions add a length prefix and an encoding choice on top, checking each count against what
 * the stream still holds before memory is reserved for it.
 */
#include "core/streams.hpp"

#include <bit>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "core/exceptions.hpp"
#include "core/strings.hpp"

namespace vor {

// Values are copied byte for byte from memory with no swapping, so a big-endian build would read
// and write different files.
static_assert(std::endian::native == std::endian::little, "the stored formats are little-endian");

void TStream::ReadBuffer(void* aBuffer, size_t aCount) {
    // An empty transfer returns before the stream or the buffer pointer is touched.
    if (aCount == 0) return;
    // Checked before reading, so that a request for too many bytes fails without moving the
    // position.
    if (Remaining() < static_cast<int64_t>(aCount)) throw EReadError("Stream read error");
    if (Read(aBuffer, aCount) != aCount) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* aBuffer, size_t aCount) {
    if (aCount == 0) return;
    if (Write(aBuffer, aCount) != aCount) throw EWriteError("Stream write error");
}

// Reads one little-endian value of T (the native order; see the assertion above).
template <class T> static T ReadValue(TStream& aStream) {
    T v;
    aStream.ReadBuffer(&v, sizeof v);
    return v;
}

uint8_t TStream::ReadByte() {
    return ReadValue<uint8_t>(*this);
}
int16_t TStream::ReadInt16() {
    return ReadValue<int16_t>(*this);
}
int32_t TStream::ReadInt32() {
    return ReadValue<int32_t>(*this);
}
int64_t TStream::ReadInt64() {
    return ReadValue<int64_t>(*this);
}
double TStream::ReadDouble() {
    return ReadValue<double>(*this);
}

void TStream::WriteInt16(int16_t aValue) {
    WriteBuffer(&aValue, sizeof aValue);
}
void TStream::WriteInt32(int32_t aValue) {
    WriteBuffer(&aValue, sizeof aValue);
}
void TStream::WriteInt64(int64_t aValue) {
    WriteBuffer(&aValue, sizeof aValue);
}
void TStream::WriteDouble(double aValue) {
    WriteBuffer(&aValue, sizeof aValue);
}

// A count of 0 or less rewinds the source and copies it whole, wherever it stood; a positive count
// copies from the current position. Returns the number of bytes copied.
int64_t TStream::CopyFrom(TStream& aSource, int64_t aCount) {
    if (aCount <= 0) {
        aSource.SetPosition(0);
        aCount = aSource.Size();
    }
    char buffer[65536];
    int64_t left = aCount;
    while (left > 0) {
        // Copies in pieces of at most 64 KiB: 150000 bytes go as 65536, 65536 and 18928. If the
        // source runs short, ReadBuffer raises, and the pieces already written stay in the target.
        size_t n = static_cast<size_t>(std::min<int64_t>(left, sizeof buffer));
        aSource.ReadBuffer(buffer, n);
        WriteBuffer(buffer, n);
        left -= static_cast<int64_t>(n);
    }
    return aCount;
}

// ---- TMemoryStream ----

size_t TMemoryStream::Read(void* aBuffer, size_t aCount) {
    // The position may lie beyond the end, where the unsigned subtraction below would wrap around
    // to a huge count.
    if (fPosition >= fData.size()) return 0;
    size_t n = std::min(aCount, fData.size() - fPosition);
    std::memcpy(aBuffer, fData.data() + fPosition, n);
    fPosition += n;
    return n;
}

size_t TMemoryStream::Write(const void* aBuffer, size_t aCount) {
    if (aCount == 0) return 0;
    if (fPosition + aCount > fData.size()) {
        const size_t oldSize = fData.size();
        // The buffer's allocator leaves new bytes unfilled, so the gap must be zeroed by hand.
        // With 4 bytes held and the position at 10, writing 2 grows the data to 12, zeroes bytes 4
        // to 9 and fills 10 and 11.
        fData.resize(fPosition + aCount);
        // a position beyond the end leaves a gap of zeros
        if (fPosition > oldSize) std::memset(fData.data() + oldSize, 0, fPosition - oldSize);
    }
    std::memcpy(fData.data() + fPosition, aBuffer, aCount);
    fPosition += aCount;
    return aCount;
}

// Shared by both in-memory streams. A target before the start becomes 0, but one past the end is
// kept: in 10 bytes, -3 from the end gives 7 and -20 gives 0.
static int64_t SeekIn(size_t& aPosition, size_t aSize, int64_t aOffset, TSeekOrigin aOrigin) {
    int64_t base = aOrigin == TSeekOrigin::soBeginning ? 0
                   : aOrigin == TSeekOrigin::soCurrent ? static_cast<int64_t>(aPosition)
                                                       : static_cast<int64_t>(aSize);
    int64_t target = base + aOffset;
    if (target < 0) target = 0;
    aPosition = static_cast<size_t>(target);
    return target;
}

int64_t TMemoryStream::Seek(int64_t aOffset, TSeekOrigin aOrigin) {
    return SeekIn(fPosition, fData.size(), aOffset, aOrigin);
}

// A negative size counts as 0, added bytes are zeroed, and a position beyond the new end is pulled
// back to it.
void TMemoryStream::SetSize(int64_t aSize) {
    const size_t oldSize = fData.size();
    fData.resize(static_cast<size_t>(std::max<int64_t>(aSize, 0)));
    if (fData.size() > oldSize) std::memset(fData.data() + oldSize, 0, fData.size() - oldSize);
    if (fPosition > fData.size()) fPosition = fData.size();
}

// ---- TBytesStream ----

size_t TBytesStream::Read(void* aBuffer, size_t aCount) {
    if (fPosition >= fSize) return 0;
    size_t n = std::min(aCount, fSize - fPosition);
    std::memcpy(aBuffer, fData + fPosition, n);
    fPosition += n;
    return n;
}

int64_t TBytesStream::Seek(int64_t aOffset, TSeekOrigin aOrigin) {
    return SeekIn(fPosition, fSize, aOffset, aOrigin);
}

void TBytesStream::SetSize(int64_t) {
    throw EWriteError("Stream write error");
}

// ---- TFileStream ----

TFileStream::TFileStream(const std::string& aFileName, TMode aMode) : fFileName(aFileName) {
    const char* mode = aMode == TMode::fmOpenRead ? "rb" : aMode == TMode::fmCreate ? "w+b" : "r+b";
    fFile = std::fopen(aFileName.c_str(), mode);
    if (!fFile)
        throw EFOpenError(
            Format(aMode == TMode::fmCreate ? "Cannot create file \"%s\". %s" : "Cannot open file \"%s\". %s",
                   {aFileName, std::strerror(errno)}));
    // a folder opens for reading on Linux, and its size reads as the largest
    // offset: whoever reads it whole would ask for that much memory
    struct stat st {};
    if (::fstat(fileno(fFile), &st) == 0 && S_ISDIR(st.st_mode)) {
        // The destructor does not run when a constructor throws, so the file must be closed here.
        std::fclose(fFile);
        fFile = nullptr;
        throw EFOpenError(Format("Cannot open file \"%s\". %s", {aFileName, std::strerror(EISDIR)}));
    }
}

TFileStream::~TFileStream() {
    // The result of closing is dropped, so a writer that must know its bytes were accepted calls
    // Flush first.
    if (fFile) std::fclose(fFile);
}

size_t TFileStream::Read(void* aBuffer, size_t aCount) {
    return std::fread(aBuffer, 1, aCount, fFile);
}

size_t TFileStream::Write(const void* aBuffer, size_t aCount) {
    return std::fwrite(aBuffer, 1, aCount, fFile);
}

int64_t TFileStream::Seek(int64_t aOffset, TSeekOrigin aOrigin) {
    int whence = aOrigin == TSeekOrigin::soBeginning ? SEEK_SET
                 : aOrigin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                     : SEEK_END;
    // An offset of 0 from the current position only asks where the stream stands, so no seek is
    // made. A failed seek raises nothing and returns the position as it is.
    if (aOrigin != TSeekOrigin::soCurrent || aOffset != 0)
        if (fseeko(fFile, aOffset, whence) != 0) return ftello(fFile);
    return ftello(fFile);
}

// Measures by seeking to the end and back. The seek also writes out buffered bytes, so they are
// included in the size.
int64_t TFileStream::Size() const {
    off_t here = ftello(fFile);
    fseeko(fFile, 0, SEEK_END);
    off_t size = ftello(fFile);
    fseeko(fFile, here, SEEK_SET);
    return size;
}

void TFileStream::SetSize(int64_t aSize) {
    // Buffered bytes must reach the file before it is resized, or they would be written after the
    // cut and could lengthen it again.
    std::fflush(fFile);
    if (ftruncate(fileno(fFile), aSize) != 0) throw EWriteError(Format("Cannot resize \"%s\"", {fFileName}));
}

void TFileStream::Flush() {
    if (std::fflush(fFile) != 0)
        throw EWriteError(Format("Cannot write \"%s\". %s", {fFileName, std::strerror(errno)}));
}

// ---- stream strings ----

void WriteStringToStream(TStream& aStream, std::string_view aText, TStreamEncoding aEncoding) {
    // The text is encoded first because the prefix counts encoded bytes, byte-order mark included:
    // a two-byte character written as seUtf8 gives a count of 5. Empty text has no mark in any
    // encoding, just a count of 0.
    std::string bytes;
    switch (aEncoding) {
    case TStreamEncoding::seAnsi:
        bytes = Utf8ToAnsi(aText);
        break;
    case TStreamEncoding::seUtf8:
        if (!aText.empty()) bytes = "\xEF\xBB\xBF" + std::string(aText);
        break;
    case TStreamEncoding::seUtf16LE:
    case TStreamEncoding::seUtf16BE: {
        if (aText.empty()) break;
        const bool le = aEncoding == TStreamEncoding::seUtf16LE;
        bytes.reserve(2 + aText.size() * 2);
        bytes.push_back(le ? char(0xFF) : char(0xFE));
        bytes.push_back(le ? char(0xFE) : char(0xFF));
        // Each UTF-16 unit is split into two bytes in the order the mark announced, so A in
        // little-endian form is FF FE 41 00.
        for (char16_t u : Utf8ToUtf16(aText)) {
            char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
            bytes.push_back(le ? lo : hi);
            bytes.push_back(le ? hi : lo);
        }
        break;
    }
    }
    aStream.WriteInt32(static_cast<int32_t>(bytes.size()));
    aStream.WriteBuffer(bytes.data(), bytes.size());
}

void ReadStringFromStream(TStream& aStream, int32_t aMaxBytes, std::string& aText) {
    // Cleared first, so the caller's old text does not survive an empty string or an error.
    aText.clear();
    if (aStream.Remaining() < 4) RaiseUserError("Error reading stream");
    const int32_t count = aStream.ReadInt32();
    if (count < 0) RaiseUserError("Error reading stream");
    if (count == 0) return;
    if (aMaxBytes > 0 && count > aMaxBytes) RaiseDeveloperError("String size overflow");
    // Checked before the buffer is made, so a damaged count cannot demand memory for bytes the
    // stream does not hold.
    if (aStream.Remaining() < count) RaiseUserError("Error reading stream");
    std::string bytes(static_cast<size_t>(count), '\0');
    aStream.ReadBuffer(bytes.data(), bytes.size());
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        aText = bytes.substr(3);
    } else if (bytes.size() >= 2 &&
               (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0)) {
        const bool le = bytes[0] == '\xFF';
        std::u16string units;
        // Starts after the mark and takes whole pairs; an odd last byte is ignored.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            unsigned char a = static_cast<unsigned char>(bytes[i]),
                          b = static_cast<unsigned char>(bytes[i + 1]);
            // Both orders give the same unit: 41 00 in little-endian and 00 41 in big-endian are
            // 0x0041.
            units.push_back(static_cast<char16_t>(le ? (a | (b << 8)) : ((a << 8) | b)));
        }
        aText = Utf16ToUtf8(units);
    } else {
        aText = AnsiToUtf8(bytes);
    }
}

void WriteTextToStream(TStream& aStream, std::string_view aText) {
    // Converting to ANSI and back shows whether anything was lost; only an unchanged text is
    // stored in the single-byte form.
    const std::string ansi = Utf8ToAnsi(aText);
    WriteStringToStream(aStream, aText,
                        AnsiToUtf8(ansi) == aText ? TStreamEncoding::seAnsi : TStreamEncoding::seUtf8);
}

void WriteStringsToStream(TStream& aStream, const std::vector<std::string>& aItems) {
    aStream.WriteInt32(static_cast<int32_t>(aItems.size()));
    for (const std::string& item : aItems)
        WriteTextToStream(aStream, item);
}

std::vector<std::string> ReadStringsFromStream(TStream& aStream, int32_t aMaxBytes) {
    const int32_t count = ReadInt32FromStream(aStream);
    // every item takes at least its 4-byte count
    if (count < 0 || count > aStream.Remaining() / 4) RaiseUserError("Error reading stream");
    std::vector<std::string> items;
    items.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        items.push_back(ReadStringFromStream(aStream, aMaxBytes));
    return items;
}

std::string ReadStringFromStream(TStream& aStream, int32_t aMaxBytes) {
    std::string text;
    ReadStringFromStream(aStream, aMaxBytes, text);
    return text;
}

int32_t ReadInt32FromStream(TStream& aStream) {
    if (aStream.Remaining() < 4) RaiseUserError("Error reading stream");
    return aStream.ReadInt32();
}

std::string LoadFileToString(const std::string& aFileName) {
    TFileStream f(aFileName, TFileStream::TMode::fmOpenRead);
    std::string bytes(static_cast<size_t>(f.Size()), '\0');
    // Raises if the file yields fewer bytes than its size promised; an empty file gives an empty
    // string.
    f.ReadBuffer(bytes.data(), bytes.size());
    return bytes;
}

void SaveStringToFile(const std::string& aFileName, std::string_view aBytes) {
    TFileStream f(aFileName, TFileStream::TMode::fmCreate);
    f.WriteBuffer(aBytes.data(), aBytes.size());
    // Without this, a write failing only when the buffer is emptied, as on a full disk, would pass
    // unnoticed in the destructor.
    f.Flush();
}

} // namespace vor
