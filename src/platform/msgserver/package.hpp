// The framing of the message-server connection: every package is a magic
// number that carries the stream version, a payload length and the payload.
// Integers are 32-bit little-endian; texts in payloads are stream strings.
//
// Client to server: version 1 sends int32 command + data; versions 2 and 3 put
// an encryption-flag byte (always 0) in front. Server to client: versions 1 and
// 2 send invoked-by ID and command before the data (2 with the flag byte);
// version 3 adds a compression flag after the command, and a set flag means the
// data is a zlib stream.
//
// A reader refuses a declared length above its maximum, and inflating is
// bounded by that same maximum, so a peer cannot make the client hold more than
// the limit it set.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/exceptions.hpp"
#include "core/streams.hpp"

namespace vor {

VOR_DECLARE_EXCEPTION(EStreamPackageException, Exception);

inline constexpr int32_t kPackageMagicBase = 5234239;
inline constexpr int32_t kPackageHeaderSize = 8;
//! The limit readers use unless told otherwise: 16 MiB.
inline constexpr int64_t kDefaultMaxPackageSize = 16 * 1024 * 1024;

//! A configured version 0 is written as version 3.
int32_t EffectivePackageVersion(int32_t aVersion) noexcept;
//! Version 1 for magic 5234239 and 5234240, otherwise magic - 5234239;
//! anything outside 1..3 raises "Invalid package version (%d).".
int32_t PackageVersionFromMagic(int32_t aMagic);

//! Appends the header and the whole of aPayload to aTarget (at its end).
void WritePackage(int32_t aVersion, TStream& aTarget, TStream& aPayload);

//! Takes one complete package from the front of aInput into aPackage
//! (rewound) and removes it from aInput; false, with aInput untouched, while
//! the package is incomplete. A negative aMaxSize means no limit.
bool ReadPackage(TMemoryStream& aInput, TMemoryStream& aPackage, int32_t& aVersion, int64_t aMaxSize = -1);

//! A new stream: the flag byte 0, then the payload from its start.
std::unique_ptr<TMemoryStream> AddEncryptionFlag(TStream& aPayload);
//! Reads the flag byte at the current position ("Encrypted stream no longer
//! supported." when it is not 0) and returns the rest as a new stream.
std::unique_ptr<TMemoryStream> RemoveEncryptionFlag(TStream& aPayload);

//! Drops the bytes before the read position; empties a buffer read to its end.
void CompactPackageBuffer(TMemoryStream& aInput);

//! The size, header included, that the header at the front of aInput
//! declares when its magic is sound and its length not negative; -1 when the
//! header makes no sense (or is not complete).
int64_t DeclaredPackageSize(const TMemoryStream& aInput);
//! Where, at or after aFrom, the next package may start after a header that
//! made no sense: the first place with a sound magic whose length, when it is
//! there, lies in 0..aMaxSize (negative: any); a place too near the end to
//! tell counts as one. aInput.Size() when there is none.
int64_t FindPackageStart(const TMemoryStream& aInput, int64_t aFrom, int64_t aMaxSize);

//! Takes the packages of a connection one after the other from its bytes as
//! they arrive. A package that cannot be read costs only itself: one that
//! announces more than the limit is skipped as it arrives, without being
//! held; after a header that makes no sense the reader goes on at the next
//! place where a sound header may start.
class TcPackageReader {
public:
    enum class TResult {
        prNone,    //!< no complete package yet
        prPackage, //!< the next package
        prBad      //!< a package was dropped
    };

    //! aMaxSize < 0: no limit.
    explicit TcPackageReader(int64_t aMaxSize) : fMaxSize(aMaxSize) {}

    void Append(const void* aData, size_t aCount);
    //! prPackage: aPackage holds the package (rewound), aVersion its version;
    //! prBad: aError says why a package was dropped.
    TResult Next(TMemoryStream& aPackage, int32_t& aVersion, std::string& aError);
    //! Forgets everything received, with what was being skipped.
    void Clear();
    //! What was received and not yet taken (its capacity shows how much of
    //! an announced package has arrived).
    const TMemoryStream& Input() const noexcept { return fInput; }

private:
    void Drop(int64_t aCount);

    int64_t fMaxSize;
    TMemoryStream fInput;
    //! Bytes of a package too large to hold that are still to come.
    int64_t fSkipBytes = 0;
    //! After a header that made no sense: looking for the next sound one.
    bool fResyncing = false;
};

//! One package the server sent, taken apart.
struct TcServerPackage {
    int32_t InvokedByID = 0;
    int32_t Command = 0;
    std::unique_ptr<TMemoryStream> Data; //!< positioned at the command data
};

//! Takes a package body (as `ReadPackage` gives it) apart by its version;
//! compressed data inflates to at most aMaxInflated bytes (negative: the
//! default package limit), beyond which the package is refused.
TcServerPackage DecodeServerPackage(TMemoryStream& aPackage, int32_t aVersion, int64_t aMaxInflated = -1);

//! The client's payload of aCommand with aData, flag byte in front for
//! versions 0, 2 and 3, framed: ready for the socket.
std::unique_ptr<TMemoryStream> FrameClientPackage(int32_t aVersion, int32_t aCommand, TStream& aData);
//! What a server writes: invoked-by ID, command, data (version 3 optionally
//! compressed); used by servers and by the client's tests.
std::unique_ptr<TMemoryStream> FrameServerPackage(int32_t aVersion, int32_t aInvokedByID, int32_t aCommand,
                                                  TStream& aData, bool aCompress);

} // namespace vor
