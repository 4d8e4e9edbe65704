// The LZHUF coder. The names of the tables and routines follow the published
// coder (text_buf, lson/rson/dad, freq/prnt/son, StartHuff, reconst, update)
// so that the code can be checked against its description line by line. All
// arithmetic that the published coder does on 16-bit words is masked to 16 bits.
#include "core/compress.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace vor {

namespace {

constexpr int N = 4096;                     // ring buffer size
constexpr int F = 60;                       // longest match
constexpr int THRESHOLD = 2;                // matches this long or shorter are sent as literals
constexpr int NIL = N;                      // end of a search-tree branch
constexpr int N_CHAR = 256 - THRESHOLD + F; // 314 symbols: literals and match lengths 3..60
constexpr int T = N_CHAR * 2 - 1;           // 627 nodes of the Huffman tree
constexpr int R = T - 1;                    // its root
constexpr unsigned MAX_FREQ = 0x8000;       // root frequency that triggers a rebuild

// Prefix code of the upper 6 bits of a match position: 1 code of 3 bits, 3 of
// 4, 8 of 5, 12 of 6, 24 of 7 and 16 of 8, assigned in canonical order. The
// encoder tables (p_len, p_code) and their inverse over a whole byte (d_code,
// d_len) are derived from these counts at start-up.
struct PositionTables {
    uint8_t p_len[64];
    uint8_t p_code[64];
    uint8_t d_code[256];
    uint8_t d_len[256];

    PositionTables() {
        static constexpr int kCounts[] = {0, 0, 0, 1, 3, 8, 12, 24, 16}; // codes per length 0..8
        int index = 0;
        unsigned code = 0; // left-aligned in a byte
        for (int len = 3; len <= 8; ++len) {
            for (int k = 0; k < kCounts[len]; ++k) {
                p_len[index] = static_cast<uint8_t>(len);
                p_code[index] = static_cast<uint8_t>(code);
                const unsigned span = 1u << (8 - len);
                for (unsigned b = code; b < code + span; ++b) {
                    d_code[b] = static_cast<uint8_t>(index);
                    d_len[b] = static_cast<uint8_t>(len);
                }
                code += span;
                ++index;
            }
        }
    }
};

const PositionTables& Tables() {
    static const PositionTables tables;
    return tables;
}

// The coder's whole state: the ring, the search trees, the Huffman tree and
// the bit buffers.
struct Coder {
    uint8_t text_buf[N + F - 1];
    int match_position = 0;
    int match_length = 0;
    int lson[N + 1];
    int rson[N + 257];
    int dad[N + 1];

    unsigned freq[T + 1];
    int prnt[T + N_CHAR];
    int son[T];

    unsigned getbuf = 0; // 16 bits
    unsigned getlen = 0;
    unsigned putbuf = 0; // 16 bits
    unsigned putlen = 0;

    // Byte sources and sinks of the operation in progress.
    const uint8_t* in = nullptr;
    size_t inSize = 0;
    size_t inPos = 0;
    std::vector<uint8_t>* out = nullptr;

    void ResetBits() {
        getbuf = getlen = putbuf = putlen = 0;
        match_position = match_length = 0;
    }

    // Reads one input byte; false at the end of the input.
    bool ReadByte(int& c) {
        if (inPos >= inSize) return false;
        c = in[inPos++];
        return true;
    }
    // Missing input bytes read as 0 when decoding.
    unsigned NextCodeByte() { return inPos < inSize ? in[inPos++] : 0u; }

    // --- binary search trees -------------------------------------------------

    void InitTree() {
        for (int i = N + 1; i <= N + 256; i++)
            rson[i] = NIL; // roots
        for (int i = 0; i < N; i++)
            dad[i] = NIL; // nodes
    }

    // The first i in 1..F-1 where a[i] != b[i] (F when none) and
    // cmp = a[i] - b[i] (0 when none): the published byte loop, done eight
    // bytes at a time.
    static int Compare(const uint8_t* a, const uint8_t* b, int& cmp) {
        int i = 1;
        for (; i + 8 <= F; i += 8) {
            uint64_t x, y;
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (x != y) {
                if constexpr (std::endian::native == std::endian::little)
                    i += __builtin_ctzll(x ^ y) / 8;
                else
                    while (a[i] == b[i])
                        ++i;
                cmp = a[i] - b[i];
                return i;
            }
        }
        for (; i < F; i++)
            if ((cmp = a[i] - b[i]) != 0) return i;
        cmp = 0;
        return i;
    }

    // Inserts the string at ring position r and finds the longest match among
    // the strings already in the tree; on equal length the nearest one wins.
    void InsertNode(int r) {
        int cmp = 1;
        const uint8_t* key = &text_buf[r];
        int p = N + 1 + key[0];
        rson[r] = lson[r] = NIL;
        match_length = 0;
        for (;;) {
            if (cmp >= 0) {
                if (rson[p] != NIL) {
                    p = rson[p];
                } else {
                    rson[p] = r;
                    dad[r] = p;
                    return;
                }
            } else {
                if (lson[p] != NIL) {
                    p = lson[p];
                } else {
                    lson[p] = r;
                    dad[r] = p;
                    return;
                }
            }
            const int i = Compare(key, &text_buf[p], cmp);
            if (i > THRESHOLD) {
                if (i > match_length) {
                    match_position = ((r - p) & (N - 1)) - 1;
                    if ((match_length = i) >= F) break;
                }
                if (i == match_length) {
                    const int c = ((r - p) & (N - 1)) - 1;
                    if (c < match_position) match_position = c;
                }
            }
        }
        // A full-length match: r takes the place of p in the tree.
        dad[r] = dad[p];
        lson[r] = lson[p];
        rson[r] = rson[p];
        dad[lson[p]] = r;
        dad[rson[p]] = r;
        if (rson[dad[p]] == p)
            rson[dad[p]] = r;
        else
            lson[dad[p]] = r;
        dad[p] = NIL;
    }

    void DeleteNode(int p) {
        int q;
        if (dad[p] == NIL) return; // not in the tree
        if (rson[p] == NIL) {
            q = lson[p];
        } else if (lson[p] == NIL) {
            q = rson[p];
        } else {
            q = lson[p];
            if (rson[q] != NIL) {
                do {
                    q = rson[q];
                } while (rson[q] != NIL);
                rson[dad[q]] = lson[q];
                dad[lson[q]] = dad[q];
                lson[q] = lson[p];
                dad[lson[p]] = q;
            }
            rson[q] = rson[p];
            dad[rson[p]] = q;
        }
        dad[q] = dad[p];
        if (rson[dad[p]] == p)
            rson[dad[p]] = q;
        else
            lson[dad[p]] = q;
        dad[p] = NIL;
    }

    // --- adaptive Huffman tree -----------------------------------------------

    void StartHuff() {
        int i, j;
        for (i = 0; i < N_CHAR; i++) {
            freq[i] = 1;
            son[i] = i + T;
            prnt[i + T] = i;
        }
        i = 0;
        j = N_CHAR;
        while (j <= R) {
            freq[j] = freq[i] + freq[i + 1];
            son[j] = i;
            prnt[i] = prnt[i + 1] = j;
            i += 2;
            j++;
        }
        freq[T] = 0xffff;
        prnt[R] = 0;
    }

    // Rebuilds the tree with halved frequencies (rounded up).
    void reconst() {
        int i, j, k;
        unsigned f;
        // Collect the leaves in the first half of the table.
        j = 0;
        for (i = 0; i < T; i++) {
            if (son[i] >= T) {
                freq[j] = (freq[i] + 1) / 2;
                son[j] = son[i];
                j++;
            }
        }
        // Connect sons, keeping the frequencies in ascending order.
        for (i = 0, j = N_CHAR; j < T; i += 2, j++) {
            k = i + 1;
            f = freq[j] = freq[i] + freq[k];
            for (k = j - 1; f < freq[k]; k--) {
            }
            k++;
            const size_t moved = static_cast<size_t>(j - k);
            std::memmove(&freq[k + 1], &freq[k], moved * sizeof freq[0]);
            freq[k] = f;
            std::memmove(&son[k + 1], &son[k], moved * sizeof son[0]);
            son[k] = i;
        }
        // Connect parents.
        for (i = 0; i < T; i++) {
            if ((k = son[i]) >= T)
                prnt[k] = i;
            else
                prnt[k] = prnt[k + 1] = i;
        }
    }

    // Counts one more occurrence of symbol c and restores the frequency order.
    void update(int c) {
        int i, j, l;
        unsigned k;
        if (freq[R] == MAX_FREQ) reconst();
        c = prnt[c + T];
        do {
            k = ++freq[c];
            // When the order is disturbed, exchange the node with the last of
            // the nodes of lower frequency that follow it.
            if (k > freq[l = c + 1]) {
                while (k > freq[++l]) {
                }
                l--;
                freq[c] = freq[l];
                freq[l] = k;

                i = son[c];
                prnt[i] = l;
                if (i < T) prnt[i + 1] = l;

                j = son[l];
                son[l] = i;

                prnt[j] = c;
                if (j < T) prnt[j + 1] = c;
                son[c] = j;

                c = l;
            }
        } while ((c = prnt[c]) != 0); // up to the root
    }

    // --- bit output ----------------------------------------------------------

    // Sends the upper l bits of the 16-bit word c.
    void Putcode(unsigned l, unsigned c) {
        putbuf = (putbuf | (c >> putlen)) & 0xffff;
        if ((putlen += l) >= 8) {
            out->push_back(static_cast<uint8_t>(putbuf >> 8));
            if ((putlen -= 8) >= 8) {
                out->push_back(static_cast<uint8_t>(putbuf));
                putlen -= 8;
                putbuf = (c << (l - putlen)) & 0xffff;
            } else {
                putbuf = (putbuf << 8) & 0xffff;
            }
        }
    }

    void EncodeChar(unsigned c) {
        unsigned i = 0;
        unsigned j = 0;
        int k = prnt[c + T];
        // Travel from the leaf to the root; an odd node is the bigger brother.
        do {
            i >>= 1;
            if (k & 1) i += 0x8000;
            j++;
        } while ((k = prnt[k]) != R);
        Putcode(j, i);
        update(static_cast<int>(c));
    }

    void EncodePosition(unsigned c) {
        const PositionTables& t = Tables();
        const unsigned i = c >> 6; // upper 6 bits by table
        Putcode(t.p_len[i], static_cast<unsigned>(t.p_code[i]) << 8);
        Putcode(6, (c & 0x3f) << 10); // lower 6 bits verbatim
    }

    void EncodeEnd() {
        if (putlen) out->push_back(static_cast<uint8_t>(putbuf >> 8));
    }

    // --- bit input -----------------------------------------------------------

    // Keeps at least 9 bits in the 16-bit input buffer.
    void Refill() {
        while (getlen <= 8) {
            getbuf = (getbuf | (NextCodeByte() << (8 - getlen))) & 0xffff;
            getlen += 8;
        }
    }

    int GetBit() {
        Refill();
        const unsigned i = getbuf;
        getbuf = (getbuf << 1) & 0xffff;
        getlen--;
        return (i & 0x8000) ? 1 : 0;
    }

    unsigned GetByte() {
        Refill();
        const unsigned i = getbuf;
        getbuf = (getbuf << 8) & 0xffff;
        getlen -= 8;
        return i >> 8;
    }

    // Walks from the root to a leaf: bit 0 takes son[], bit 1 son[] + 1.
    int DecodeChar() {
        unsigned c = static_cast<unsigned>(son[R]);
        while (c < static_cast<unsigned>(T)) {
            c += static_cast<unsigned>(GetBit());
            c = static_cast<unsigned>(son[c]);
        }
        c -= T;
        update(static_cast<int>(c));
        return static_cast<int>(c);
    }

    unsigned DecodePosition() {
        const PositionTables& t = Tables();
        unsigned i = GetByte();
        const unsigned c = static_cast<unsigned>(t.d_code[i]) << 6;
        unsigned j = t.d_len[i];
        j -= 2; // the bits of the lower 6 still to read
        while (j--)
            i = (i << 1) + static_cast<unsigned>(GetBit());
        return c | (i & 0x3f);
    }

    // Packs the whole input; returns the number of input bytes consumed.
    size_t Encode() {
        int i, c, len, r, s, last_match_length;
        size_t consumed = 0;
        StartHuff();
        InitTree();
        s = 0;
        r = N - F;
        // The ring starts with spaces; the rest is cleared so that the output
        // does not depend on earlier operations.
        std::memset(text_buf, ' ', static_cast<size_t>(r));
        std::memset(text_buf + r, 0, sizeof text_buf - static_cast<size_t>(r));
        for (len = 0; len < F && ReadByte(c); len++)
            text_buf[r + len] = static_cast<uint8_t>(c);
        consumed = static_cast<size_t>(len);
        for (i = 1; i <= F; i++)
            InsertNode(r - i);
        InsertNode(r);
        do {
            if (match_length > len) match_length = len;
            if (match_length <= THRESHOLD) {
                match_length = 1;
                EncodeChar(text_buf[r]);
            } else {
                EncodeChar(static_cast<unsigned>(255 - THRESHOLD + match_length));
                EncodePosition(static_cast<unsigned>(match_position));
            }
            last_match_length = match_length;
            for (i = 0; i < last_match_length && ReadByte(c); i++) {
                DeleteNode(s);
                text_buf[s] = static_cast<uint8_t>(c);
                if (s < F - 1) text_buf[s + N] = static_cast<uint8_t>(c);
                s = (s + 1) & (N - 1);
                r = (r + 1) & (N - 1);
                InsertNode(r);
            }
            consumed += static_cast<size_t>(i);
            while (i++ < last_match_length) {
                DeleteNode(s);
                s = (s + 1) & (N - 1);
                r = (r + 1) & (N - 1);
                if (--len) InsertNode(r);
            }
        } while (len > 0);
        EncodeEnd();
        return consumed;
    }

    // Unpacks exactly aSize bytes into out.
    void Decode(size_t aSize) {
        StartHuff();
        std::memset(text_buf, ' ', N - F);
        int r = N - F;
        out->reserve(aSize);
        size_t count = 0;
        while (count < aSize) {
            int c = DecodeChar();
            if (c < 256) {
                out->push_back(static_cast<uint8_t>(c));
                text_buf[r++] = static_cast<uint8_t>(c);
                r &= (N - 1);
                count++;
            } else {
                const int i = (r - static_cast<int>(DecodePosition()) - 1) & (N - 1);
                const int j = c - 255 + THRESHOLD;
                // A damaged stream may ask for more than the stated size.
                for (int k = 0; k < j && count < aSize; k++) {
                    c = text_buf[(i + k) & (N - 1)];
                    out->push_back(static_cast<uint8_t>(c));
                    text_buf[r++] = static_cast<uint8_t>(c);
                    r &= (N - 1);
                    count++;
                }
            }
        }
    }
};

// The process-wide coder and its lock. The lock is recursive so that a second
// `ClassInit` on the same thread gets past it and is refused with an error
// instead of deadlocking.
std::recursive_mutex& CoderLock() {
    static std::recursive_mutex lock;
    return lock;
}
std::unique_ptr<Coder> gCoder;
bool gInitialised = false;

std::vector<uint8_t> ReadAll(TStream& aStream, int64_t aFrom) {
    aStream.SetPosition(aFrom);
    const int64_t size = aStream.Size() - aFrom;
    std::vector<uint8_t> data(static_cast<size_t>(size > 0 ? size : 0));
    if (!data.empty()) aStream.ReadBuffer(data.data(), data.size());
    return data;
}

Coder& ActiveCoder() {
    if (!gInitialised) throw ELZHException("ClassInit not called.");
    return *gCoder;
}

// Clears the operation's streams however the operation ends.
struct OperationScope {
    TStream*& source;
    TStream*& destination;
    OperationScope(TStream*& aSource, TStream*& aDestination, TStream& aIn, TStream& aOut)
        : source(aSource), destination(aDestination) {
        source = &aIn;
        destination = &aOut;
    }
    ~OperationScope() {
        source = nullptr;
        destination = nullptr;
        if (gCoder) {
            gCoder->in = nullptr;
            gCoder->out = nullptr;
        }
    }
};

} // namespace

void TcCompress::ClassInit() {
    CoderLock().lock();
    if (gInitialised) {
        CoderLock().unlock();
        throw ELZHException("ClassInit already called.");
    }
    try {
        gCoder = std::make_unique<Coder>();
    } catch (const std::bad_alloc&) {
        CoderLock().unlock();
        throw ELZHException("LZH : Cannot get memory for dictionary tables");
    }
    gInitialised = true;
}

void TcCompress::ClassDone() {
    // Only the thread that holds the coder may release it; another thread
    // waits here until the holder is done and then finds it not initialised.
    std::unique_lock<std::recursive_mutex> guard(CoderLock());
    if (!gInitialised) throw ELZHException("ClassInit not called.");
    gCoder.reset();
    gInitialised = false;
    guard.unlock();
    CoderLock().unlock(); // the entry made by ClassInit
}

TcCompress::TcCompress() {
    ClassInit();
}

TcCompress::~TcCompress() {
    try {
        ClassDone();
    } catch (const Exception&) {
        // Nothing to release.
    }
}

void TcCompress::PackStream(TStream& aInputStream, TStream& aOutPutStream) {
    Coder& coder = ActiveCoder();
    OperationScope scope(fSourceStream, fDestinationStream, aInputStream, aOutPutStream);
    coder.ResetBits();
    const std::vector<uint8_t> input = ReadAll(aInputStream, 0);
    // The size field is an int32.
    if (input.size() > static_cast<size_t>(INT32_MAX))
        throw ELZHException("LZH : Data too large to pack (more than 2147483647 bytes)");
    std::vector<uint8_t> code;
    code.reserve(input.size() / 2 + 16);
    coder.in = input.data();
    coder.inSize = input.size();
    coder.inPos = 0;
    coder.out = &code;

    const int64_t provisional = static_cast<int64_t>(input.size());
    aOutPutStream.SetSize(provisional < 4 ? 4 : provisional);
    aOutPutStream.SetPosition(0);
    aOutPutStream.WriteInt32(static_cast<int32_t>(provisional));

    const size_t consumed = coder.Encode();

    if (!code.empty()) aOutPutStream.WriteBuffer(code.data(), code.size());
    aOutPutStream.SetSize(aOutPutStream.Position());
    aOutPutStream.SetPosition(0);
    aOutPutStream.WriteInt32(static_cast<int32_t>(consumed));
    aOutPutStream.SetPosition(0);
}

void TcCompress::UnPackStream(TStream& aInputStream, TStream& aOutputStream) {
    Coder& coder = ActiveCoder();
    OperationScope scope(fSourceStream, fDestinationStream, aInputStream, aOutputStream);
    coder.ResetBits();
    aInputStream.SetPosition(0);
    const int32_t originalSize = aInputStream.ReadInt32();
    const std::vector<uint8_t> code = ReadAll(aInputStream, 4);
    // Every symbol takes at least one bit and yields at most F bytes, so a size
    // beyond that bound can only come from damaged data; refusing it keeps a
    // damaged blob from claiming gigabytes of memory.
    const uint64_t bound = static_cast<uint64_t>(code.size()) * 8u * F;
    if (originalSize < 0 || static_cast<uint64_t>(originalSize) > bound)
        throw ELZHException::CreateFmt("LZH : Packed data is damaged (original size %d)", {originalSize});

    std::vector<uint8_t> output;
    coder.in = code.data();
    coder.inSize = code.size();
    coder.inPos = 0;
    coder.out = &output;
    coder.Decode(static_cast<size_t>(originalSize));

    aOutputStream.SetSize(originalSize);
    aOutputStream.SetPosition(0);
    if (!output.empty()) aOutputStream.WriteBuffer(output.data(), output.size());
    aOutputStream.SetPosition(0);
}

std::string LZHPack(std::string_view aData) {
    TcCompress compress;
    TBytesStream in(aData);
    TMemoryStream out;
    compress.PackStream(in, out);
    return out.ToString();
}

std::string LZHUnpack(std::string_view aPacked) {
    TcCompress compress;
    TBytesStream in(aPacked);
    TMemoryStream out;
    compress.UnPackStream(in, out);
    return out.ToString();
}

} // namespace vor
