// LZHUF compression of whole streams: LZSS over a 4096-byte ring with an
// adaptive Huffman coder (Yoshizaki's 1988 LZHUF, the exact parameters, tables
// and bit layout). Packed data is stored in application databases (diagrams,
// packed blob fields), so the format is fixed bit for bit:
//
//   OFFSET SIZE  DESCRIPTION
//        0    4  OriginalSize, int32 little-endian: bytes of the unpacked data
//        4    *  the LZHUF bit stream, most significant bit first, the last
//                byte padded with zero bits
//
// The coder keeps its tables in process-wide state, so only one `TcCompress`
// is active at a time: creating one enters a process-wide recursive lock that
// is held until it is destroyed. A second instance on another thread waits; a
// second instance on the same thread is refused with "ClassInit already called.".
#pragma once

#include "core/exceptions.hpp"
#include "core/streams.hpp"

namespace vor {

VOR_DECLARE_EXCEPTION(ELZHException, Exception);

class TcCompress {
public:
    //! Takes the process-wide coder (`ClassInit`); waits while another thread holds it.
    TcCompress();
    //! Releases the coder (`ClassDone`).
    ~TcCompress();
    TcCompress(const TcCompress&) = delete;
    TcCompress& operator=(const TcCompress&) = delete;

    //! Packs the whole input (read from position 0) into aOutput: the size
    //! field, then the code. aOutput is cut to the bytes written and positioned at 0.
    void PackStream(TStream& aInputStream, TStream& aOutPutStream);
    //! Unpacks a packed stream (read from position 0) into aOutput, which ends up
    //! holding exactly OriginalSize bytes, positioned at 0.
    void UnPackStream(TStream& aInputStream, TStream& aOutputStream);

    //! The streams of the operation in progress (not owned; null between operations).
    TStream* SourceStream() const noexcept { return fSourceStream; }
    TStream* DestinationStream() const noexcept { return fDestinationStream; }

    //! Enters the process-wide lock and allocates the coder tables. Raises
    //! `ELZHException` when the calling thread already holds an initialised coder.
    static void ClassInit();
    //! Frees the tables and leaves the lock. Raises `ELZHException` without `ClassInit`.
    static void ClassDone();

private:
    TStream* fSourceStream = nullptr;
    TStream* fDestinationStream = nullptr;
};

//! Convenience wrappers over a `TcCompress` for byte strings.
std::string LZHPack(std::string_view aData);
std::string LZHUnpack(std::string_view aPacked);

} // namespace vor
