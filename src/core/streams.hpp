// Byte streams and the little-endian reads and writes of the system's own
// binary formats, plus the stream string: int32 byte count, then the bytes
// (a byte-order mark first when the text was written in a Unicode encoding).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vor {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;

    //! Reads up to aCount bytes; returns how many were read.
    virtual size_t Read(void* aBuffer, size_t aCount) = 0;
    //! Writes aCount bytes; returns how many were written.
    virtual size_t Write(const void* aBuffer, size_t aCount) = 0;
    virtual int64_t Seek(int64_t aOffset, TSeekOrigin aOrigin) = 0;
    virtual int64_t Size() const = 0;
    virtual void SetSize(int64_t aSize) = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t aPosition) { Seek(aPosition, TSeekOrigin::soBeginning); }
    int64_t Remaining() { return Size() - Position(); }

    //! Reads exactly aCount bytes or raises `EReadError` ("Stream read error");
    //! a short read leaves the position where it was.
    void ReadBuffer(void* aBuffer, size_t aCount);
    //! Writes exactly aCount bytes or raises `EWriteError`.
    void WriteBuffer(const void* aBuffer, size_t aCount);

    uint8_t ReadByte();
    bool ReadBool() { return ReadByte() != 0; }
    int16_t ReadInt16();
    int32_t ReadInt32();
    int64_t ReadInt64();
    double ReadDouble();
    void WriteByte(uint8_t aValue) { WriteBuffer(&aValue, 1); }
    void WriteBool(bool aValue) { WriteByte(aValue ? 1 : 0); }
    void WriteInt16(int16_t aValue);
    void WriteInt32(int32_t aValue);
    void WriteInt64(int64_t aValue);
    void WriteDouble(double aValue);
    //! Copies aCount bytes (all that remain when 0) from another stream.
    int64_t CopyFrom(TStream& aSource, int64_t aCount);
};

//! An allocator whose elements made without a value are left unfilled, so
//! that a buffer grows without writing bytes that are overwritten next.
//! Large buffers start on a 4 KiB page, so that what a writer puts at a
//! page-aligned offset lies on a page in memory (see the memory database's
//! record pages).
template <class T> struct TUnfilledAllocator : std::allocator<T> {
    template <class U> struct rebind { using other = TUnfilledAllocator<U>; };
    TUnfilledAllocator() = default;
    template <class U> TUnfilledAllocator(const TUnfilledAllocator<U>&) noexcept {}
    static constexpr size_t kPageAlignedFrom = 64 * 1024;
    static constexpr std::align_val_t kPageAlign{4096};
    T* allocate(size_t aCount) {
        if (aCount * sizeof(T) < kPageAlignedFrom) return std::allocator<T>::allocate(aCount);
        if (aCount > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(::operator new(aCount * sizeof(T), kPageAlign));
    }
    void deallocate(T* aPlace, size_t aCount) noexcept {
        if (aCount * sizeof(T) < kPageAlignedFrom)
            std::allocator<T>::deallocate(aPlace, aCount);
        else
            ::operator delete(aPlace, kPageAlign);
    }
    template <class U> void construct(U* aPlace) noexcept { ::new (static_cast<void*>(aPlace)) U; }
    template <class U, class... A> void construct(U* aPlace, A&&... aArgs) {
        ::new (static_cast<void*>(aPlace)) U(std::forward<A>(aArgs)...);
    }
};

//! A stream over a growable byte buffer it owns.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string_view aBytes) : fData(aBytes.begin(), aBytes.end()) {}

    size_t Read(void* aBuffer, size_t aCount) override;
    size_t Write(const void* aBuffer, size_t aCount) override;
    int64_t Seek(int64_t aOffset, TSeekOrigin aOrigin) override;
    int64_t Size() const override { return static_cast<int64_t>(fData.size()); }
    void SetSize(int64_t aSize) override;

    void Clear() {
        fData.clear();
        fPosition = 0;
    }
    void Reserve(size_t aCapacity) { fData.reserve(aCapacity); }
    //! Makes the stream aSize bytes long when it is shorter, leaving the bytes
    //! it adds unfilled for a writer that fills them (and cuts the size to
    //! what it wrote), and gives the bytes. The position stays.
    uint8_t* GrowUnfilled(size_t aSize) {
        if (aSize > fData.size()) fData.resize(aSize);
        return fData.data();
    }
    const uint8_t* Data() const noexcept { return fData.data(); }
    using TBuffer = std::vector<uint8_t, TUnfilledAllocator<uint8_t>>;
    const TBuffer& Buffer() const noexcept { return fData; }
    //! Hands the bytes over; the stream is left empty.
    TBuffer TakeBuffer() noexcept {
        fPosition = 0;
        TBuffer bytes(std::move(fData));
        fData.clear();
        return bytes;
    }
    //! The whole content as a byte string.
    std::string ToString() const { return std::string(fData.begin(), fData.end()); }

private:
    TBuffer fData;
    size_t fPosition = 0;
};

//! A read-only stream over bytes someone else owns.
class TBytesStream : public TStream {
public:
    TBytesStream(const void* aData, size_t aSize) : fData(static_cast<const uint8_t*>(aData)), fSize(aSize) {}
    explicit TBytesStream(std::string_view aBytes) : TBytesStream(aBytes.data(), aBytes.size()) {}

    size_t Read(void* aBuffer, size_t aCount) override;
    size_t Write(const void*, size_t) override { return 0; }
    int64_t Seek(int64_t aOffset, TSeekOrigin aOrigin) override;
    int64_t Size() const override { return static_cast<int64_t>(fSize); }
    void SetSize(int64_t) override;

private:
    const uint8_t* fData;
    size_t fSize;
    size_t fPosition = 0;
};

//! A stream over a file. Modes: read an existing file, create (truncate), or
//! open an existing file for reading and writing.
class TFileStream : public TStream {
public:
    enum class TMode { fmOpenRead, fmCreate, fmOpenReadWrite };
    //! Raises `EFOpenError` ("Cannot open file \"%s\". %s") when it cannot.
    TFileStream(const std::string& aFileName, TMode aMode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    size_t Read(void* aBuffer, size_t aCount) override;
    size_t Write(const void* aBuffer, size_t aCount) override;
    int64_t Seek(int64_t aOffset, TSeekOrigin aOrigin) override;
    int64_t Size() const override;
    void SetSize(int64_t aSize) override;
    //! Flushes what was written to the file; raises `EWriteError` on failure.
    void Flush();

private:
    std::FILE* fFile = nullptr;
    std::string fFileName;
};

//! Encodings a stream string can be written in; a reader finds it from the
//! byte-order mark, ANSI (Windows-1252) when there is none.
enum class TStreamEncoding { seAnsi, seUtf8, seUtf16LE, seUtf16BE };

//! Writes the stream string (ANSI when no encoding is given).
void WriteStringToStream(TStream& aStream, std::string_view aText,
                         TStreamEncoding aEncoding = TStreamEncoding::seAnsi);
//! Writes the stream string in the single-byte (ANSI) form when every
//! character has one, else as UTF-8 with its byte-order mark, which every
//! reader recognises, so no character is replaced by "?".
void WriteTextToStream(TStream& aStream, std::string_view aText);
//! A string list: int32 count, then each item as a stream string
//! (`WriteTextToStream`).
void WriteStringsToStream(TStream& aStream, const std::vector<std::string>& aItems);
//! Reads a string list; a count below 0 or above what the stream can still
//! hold raises the user error "Error reading stream".
std::vector<std::string> ReadStringsFromStream(TStream& aStream, int32_t aMaxBytes = 0);
//! Reads a stream string. Fewer than 4 bytes for the count, a negative count or
//! fewer bytes than the count raise the user error "Error reading stream"; a
//! count above aMaxBytes (when aMaxBytes > 0) raises the developer error
//! "String size overflow" before any byte is read. Nothing past the end is read.
void ReadStringFromStream(TStream& aStream, int32_t aMaxBytes, std::string& aText);
std::string ReadStringFromStream(TStream& aStream, int32_t aMaxBytes = 0);
//! An int32 of a stream of such records; fewer than 4 bytes left raise the
//! user error "Error reading stream", as for a stream string.
int32_t ReadInt32FromStream(TStream& aStream);

//! Whole files as bytes; raise `EFOpenError` when they cannot be opened.
std::string LoadFileToString(const std::string& aFileName);
void SaveStringToFile(const std::string& aFileName, std::string_view aBytes);

} // namespace vor
