/*
 * Frames, reads and takes apart the packages of the message-server connection. Received bytes go
 * through TcPackageReader, which collects them, cuts off one package at a time with ReadPackage
 * and recovers from bad headers by skipping or searching; DecodeServerPackage then splits the body
 * according to the version found in the magic. The Frame functions build the payload for a version
 * and hand it to WritePackage. Reading and writing must agree on the flag bytes of each version,
 * since nothing else in the payload marks them.
 */
#include "platform/msgserver/package.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/zlib_pack.hpp"

namespace vor {

namespace {

// Puts the value together byte by byte, so neither the host's byte order nor the alignment
// matters: 3F DE 4F 00 gives 5234239. The caller must have checked that four bytes are there.
int32_t PeekInt32(const uint8_t* aData) {
    uint32_t value = static_cast<uint32_t>(aData[0]) | (static_cast<uint32_t>(aData[1]) << 8) |
                     (static_cast<uint32_t>(aData[2]) << 16) | (static_cast<uint32_t>(aData[3]) << 24);
    return static_cast<int32_t>(value);
}

// A negative limit means 16 MiB here, whereas ReadPackage takes it as no limit; 0 stays 0.
int64_t LimitOrDefault(int64_t aLimit) {
    return aLimit < 0 ? kDefaultMaxPackageSize : aLimit;
}

//! Inflates aCount bytes of aSource's current position onward into a new
//! stream; more than aMaxOut bytes of output, or a damaged stream, refuse it.
std::unique_ptr<TMemoryStream> Inflate(TStream& aSource, int64_t aMaxOut) {
    std::vector<uint8_t> input(static_cast<size_t>(aSource.Remaining()));
    if (!input.empty()) aSource.ReadBuffer(input.data(), input.size());
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw EStreamPackageException("Package data cannot be decompressed.");
    auto out = std::make_unique<TMemoryStream>();
    z.next_in = input.data();
    z.avail_in = static_cast<uInt>(input.size());
    uint8_t chunk[16384];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = chunk;
        z.avail_out = sizeof(chunk);
        rc = inflate(&z, Z_NO_FLUSH);
        // Empty input ends here too, because inflate reports Z_BUF_ERROR when it can make no
        // progress.
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&z);
            throw EStreamPackageException("Package data cannot be decompressed.");
        }
        size_t produced = sizeof(chunk) - z.avail_out;
        // Tested before the chunk is stored, so the result never grows past the limit. With a
        // limit of 20000, a first full chunk of 16384 bytes is kept and a second one, making
        // 32768, is refused.
        if (out->Size() + static_cast<int64_t>(produced) > aMaxOut) {
            inflateEnd(&z);
            throw EStreamPackageException::CreateFmt("Package exceeds maximum size (%d), aborting.",
                                                     {static_cast<int64_t>(aMaxOut)});
        }
        out->WriteBuffer(chunk, produced);
        // A full chunk does not prove the end, since zlib may still hold output; only unused room
        // in the chunk together with used-up input does.
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
            // The input ended before the zlib stream did.
            inflateEnd(&z);
            throw EStreamPackageException("Package data cannot be decompressed.");
        }
    }
    inflateEnd(&z);
    out->SetPosition(0);
    return out;
}

void Deflate(TStream& aSource, TStream& aTarget) {
    std::vector<uint8_t> input(static_cast<size_t>(aSource.Remaining()));
    if (!input.empty()) aSource.ReadBuffer(input.data(), input.size());
    std::string output;
    if (!ZlibPack(input.data(), input.size(), kZlibDefault, output))
        throw EStreamPackageException("Package data cannot be compressed.");
    aTarget.WriteBuffer(output.data(), output.size());
}

} // namespace

int32_t EffectivePackageVersion(int32_t aVersion) noexcept {
    return aVersion == 0 ? 3 : aVersion;
}

int32_t PackageVersionFromMagic(int32_t aMagic) {
    // Subtracts in 64 bits, because a strongly negative magic would overflow 32. Magic 5234242
    // gives 3, and 5234239 gives 0, which is then taken as 1.
    int64_t version = static_cast<int64_t>(aMagic) - kPackageMagicBase;
    if (version == 0) version = 1;
    if (version < 1 || version > 3)
        throw EStreamPackageException::CreateFmt("Invalid package version (%d).", {version});
    return static_cast<int32_t>(version);
}

void WritePackage(int32_t aVersion, TStream& aTarget, TStream& aPayload) {
    int32_t version = EffectivePackageVersion(aVersion);
    // Version 1 is written with the bare base, although base + 1 is also read as version 1.
    int32_t magic = version == 1 ? kPackageMagicBase : kPackageMagicBase + version;
    int64_t length = aPayload.Size();
    // Header and payload go behind what the target already holds, so several packages can be
    // written one after the other.
    aTarget.Seek(0, TSeekOrigin::soEnd);
    aTarget.WriteInt32(magic);
    aTarget.WriteInt32(static_cast<int32_t>(length));
    aPayload.SetPosition(0);
    if (length > 0) aTarget.CopyFrom(aPayload, length);
}

bool ReadPackage(TMemoryStream& aInput, TMemoryStream& aPackage, int32_t& aVersion, int64_t aMaxSize) {
    aPackage.Clear();
    // Until the eight header bytes are there, aVersion keeps its old value.
    if (aInput.Size() < kPackageHeaderSize) return false;
    const uint8_t* head = aInput.Data();
    aVersion = PackageVersionFromMagic(PeekInt32(head));
    int32_t length = PeekInt32(head + 4);
    // The limit applies to the payload alone: a maximum of 100 admits 100 bytes, 108 with the
    // header. The test comes before the Reserve below, so a length over the limit does not cause
    // an allocation.
    if (length < 0 || (aMaxSize >= 0 && length > aMaxSize))
        throw EStreamPackageException::CreateFmt("Package exceeds maximum size (%d), aborting.",
                                                 {static_cast<int64_t>(length)});
    // Computed in 64 bits, as a length near the int32 maximum plus 8 would overflow.
    int64_t total = static_cast<int64_t>(length) + kPackageHeaderSize;
    if (aInput.Size() >= total) {
        // Copied before the input is compacted, because head points into the input's own buffer.
        if (length > 0) aPackage.WriteBuffer(head + kPackageHeaderSize, static_cast<size_t>(length));
        aInput.SetPosition(total);
        CompactPackageBuffer(aInput);
        aPackage.SetPosition(0);
        return true;
    }
    // Room for the rest of the announced package, so it arrives without regrowing.
    aInput.Reserve(static_cast<size_t>(total));
    return false;
}

std::unique_ptr<TMemoryStream> AddEncryptionFlag(TStream& aPayload) {
    auto result = std::make_unique<TMemoryStream>();
    result->Reserve(static_cast<size_t>(aPayload.Size()) + 1);
    result->WriteByte(0);
    aPayload.SetPosition(0);
    if (aPayload.Size() > 0) result->CopyFrom(aPayload, aPayload.Size());
    result->SetPosition(0);
    return result;
}

std::unique_ptr<TMemoryStream> RemoveEncryptionFlag(TStream& aPayload) {
    if (aPayload.ReadByte() != 0) throw EStreamPackageException("Encrypted stream no longer supported.");
    auto result = std::make_unique<TMemoryStream>();
    int64_t rest = aPayload.Remaining();
    if (rest > 0) result->CopyFrom(aPayload, rest);
    result->SetPosition(0);
    return result;
}

void CompactPackageBuffer(TMemoryStream& aInput) {
    int64_t position = aInput.Position();
    int64_t size = aInput.Size();
    if (position >= size) {
        aInput.Clear();
        return;
    }
    if (position == 0) return;
    // The rest is copied out first, as source and target lie in the same buffer. With 30 bytes and
    // position 20, the last 10 move to the front and SetSize cuts off the stale 20 behind them.
    std::vector<uint8_t> rest(aInput.Data() + position, aInput.Data() + size);
    aInput.SetPosition(0);
    aInput.WriteBuffer(rest.data(), rest.size());
    aInput.SetSize(static_cast<int64_t>(rest.size()));
    aInput.SetPosition(0);
}

namespace {
bool IsPackageMagic(int32_t aMagic) noexcept {
    // Accepts the same four values as PackageVersionFromMagic, but without raising.
    return aMagic >= kPackageMagicBase && aMagic <= kPackageMagicBase + 3;
}
} // namespace

int64_t DeclaredPackageSize(const TMemoryStream& aInput) {
    if (aInput.Size() < kPackageHeaderSize) return -1;
    const uint8_t* head = aInput.Data();
    const int32_t length = PeekInt32(head + 4);
    if (!IsPackageMagic(PeekInt32(head)) || length < 0) return -1;
    return static_cast<int64_t>(length) + kPackageHeaderSize;
}

int64_t FindPackageStart(const TMemoryStream& aInput, int64_t aFrom, int64_t aMaxSize) {
    const uint8_t* data = aInput.Data();
    const int64_t size = aInput.Size();
    for (int64_t at = std::max<int64_t>(aFrom, 0); at < size; ++at) {
        // Up to three bytes at the end could be the start of a magic, so they are kept until more
        // arrive.
        if (size - at < 4) return at;
        if (!IsPackageMagic(PeekInt32(data + at))) continue;
        // The magic is sound but its length is still incomplete; the place counts for now and is
        // judged again by a later search.
        if (size - at < kPackageHeaderSize) return at;
        const int32_t length = PeekInt32(data + at + 4);
        if (length >= 0 && (aMaxSize < 0 || length <= aMaxSize)) return at;
    }
    return size;
}

void TcPackageReader::Append(const void* aData, size_t aCount) {
    // Next leaves the position at the front, so without this seek new bytes would overwrite
    // waiting ones.
    fInput.Seek(0, TSeekOrigin::soEnd);
    fInput.WriteBuffer(aData, aCount);
}

void TcPackageReader::Drop(int64_t aCount) {
    if (aCount <= 0) return;
    fInput.SetPosition(aCount);
    CompactPackageBuffer(fInput);
}

void TcPackageReader::Clear() {
    fInput.Clear();
    fSkipBytes = 0;
    fResyncing = false;
}

TcPackageReader::TResult TcPackageReader::Next(TMemoryStream& aPackage, int32_t& aVersion,
                                               std::string& aError) {
    aPackage.Clear();
    if (fSkipBytes > 0) {
        // the rest of a package too large to hold goes by as it arrives
        const int64_t skipped = std::min(fSkipBytes, fInput.Size());
        Drop(skipped);
        fSkipBytes -= skipped;
        if (fSkipBytes > 0) return TResult::prNone;
    }
    if (fResyncing) {
        Drop(FindPackageStart(fInput, 0, fMaxSize));
        // The place found may be a cut-off header, so the search state stays on and the next call
        // tests it again with more bytes.
        if (fInput.Size() < kPackageHeaderSize) return TResult::prNone;
        fResyncing = false;
    }
    fInput.SetPosition(0);
    try {
        return ReadPackage(fInput, aPackage, aVersion, fMaxSize) ? TResult::prPackage : TResult::prNone;
    } catch (const Exception& e) {
        aPackage.Clear();
        aError = e.Message();
        // ReadPackage raises before it takes anything from the input, so the refused header is
        // still at the front to be examined.
        const int64_t declared = DeclaredPackageSize(fInput);
        if (declared > 0) {
            // sound framing, only too large: skipped whole, the next package follows it
            fSkipBytes = declared;
        } else {
            // a header that makes no sense: the next package starts at the next sound magic
            Drop(1);
            fResyncing = true;
        }
        return TResult::prBad;
    }
}

TcServerPackage DecodeServerPackage(TMemoryStream& aPackage, int32_t aVersion, int64_t aMaxInflated) {
    TcServerPackage result;
    aPackage.SetPosition(0);
    std::unique_ptr<TMemoryStream> body;
    TStream* source = &aPackage;
    if (aVersion >= 2) {
        body = RemoveEncryptionFlag(aPackage);
        source = body.get();
    }
    result.InvokedByID = source->ReadInt32();
    result.Command = source->ReadInt32();
    // The version is tested first, so the flag byte is read only in version 3; in the others that
    // byte already belongs to the data.
    if (aVersion == 3 && source->ReadByte() != 0) {
        result.Data = Inflate(*source, LimitOrDefault(aMaxInflated));
        return result;
    }
    result.Data = std::make_unique<TMemoryStream>();
    int64_t rest = source->Remaining();
    if (rest > 0) result.Data->CopyFrom(*source, rest);
    result.Data->SetPosition(0);
    return result;
}

std::unique_ptr<TMemoryStream> FrameClientPackage(int32_t aVersion, int32_t aCommand, TStream& aData) {
    TMemoryStream payload;
    // Version 0 gets the flag byte as well, since WritePackage frames it as version 3. Three bytes
    // of data make a payload of 1 + 4 + 3 = 8 and a package of 16.
    if (aVersion != 1) payload.WriteByte(0);
    payload.WriteInt32(aCommand);
    aData.SetPosition(0);
    if (aData.Size() > 0) payload.CopyFrom(aData, aData.Size());
    auto framed = std::make_unique<TMemoryStream>();
    framed->Reserve(static_cast<size_t>(payload.Size()) + kPackageHeaderSize);
    WritePackage(aVersion, *framed, payload);
    framed->SetPosition(0);
    return framed;
}

std::unique_ptr<TMemoryStream> FrameServerPackage(int32_t aVersion, int32_t aInvokedByID, int32_t aCommand,
                                                  TStream& aData, bool aCompress) {
    int32_t version = EffectivePackageVersion(aVersion);
    TMemoryStream payload;
    if (version >= 2) payload.WriteByte(0);
    payload.WriteInt32(aInvokedByID);
    payload.WriteInt32(aCommand);
    // Deflate takes the data from its current position onward, so the rewind is needed for all of
    // it to be sent.
    aData.SetPosition(0);
    if (version == 3) {
        // Written even when nothing is compressed, as the decoder expects this byte in each
        // version 3 package. Three plain bytes give 1 + 4 + 4 + 1 + 3 = 13, framed 21.
        payload.WriteByte(aCompress ? 1 : 0);
        if (aCompress)
            Deflate(aData, payload);
        else if (aData.Size() > 0)
            payload.CopyFrom(aData, aData.Size());
    } else if (aData.Size() > 0) {
        payload.CopyFrom(aData, aData.Size());
    }
    auto framed = std::make_unique<TMemoryStream>();
    WritePackage(version, *framed, payload);
    framed->SetPosition(0);
    return framed;
}

} // namespace vor
