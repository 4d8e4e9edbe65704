// src/memdb/memory_record.cpp
#include "memdb/memory_record.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include "core/date_time.hpp"
#include "core/exceptions.hpp"
#include "core/memory_pages.hpp"
#include "core/strings.hpp"
#include "memdb/memdb_errors.hpp"
#include "memdb/memory_database.hpp"
#include "memdb/memory_stream.hpp"
#include "memdb/record_block.hpp"

namespace vor {

using namespace record_block;

namespace {

bool IsAscii(std::string_view aText) noexcept {
    return !HasMultiByteUtf8(aText);
}

//! Program text (UTF-8) to the stored single-byte form.
std::string ToAnsi(std::string_view aText) {
    // ASCII text has the same bytes in both forms and is copied as it is. Other text is converted
    // and can get shorter: "é" takes two bytes in UTF-8 and one in the stored form.
    return IsAscii(aText) ? std::string(aText) : Utf8ToAnsi(aText);
}
std::string FromAnsi(std::string_view aAnsi) {
    return IsAscii(aAnsi) ? std::string(aAnsi) : AnsiToUtf8(aAnsi);
}

// The common length decides first, byte by byte as unsigned values in both branches, and a shorter
// text sorts before a longer one that starts with it: "AB" against "ABC" gives -1. `OrderPrefix`
// has to order texts the same way, including the use of UpCase, or an index search would take the
// wrong half.
int CompareBytes(std::string_view a, std::string_view b, bool aCaseInsensitive) noexcept {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    if (!aCaseInsensitive) {
        const int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
        if (c != 0) return c < 0 ? -1 : 1;
    } else {
        for (size_t i = 0; i < n; ++i) {
            const unsigned char ca = static_cast<unsigned char>(UpCase(a[i]));
            const unsigned char cb = static_cast<unsigned char>(UpCase(b[i]));
            if (ca != cb) return ca < cb ? -1 : 1;
        }
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

//! Decimal integer text (sign, digits) that fits int64: stored exactly.
bool ParseExactInteger(std::string_view aText, int64_t& aValue) noexcept {
    // Surrounding blanks are dropped, so " 42 " gives 42, while "", "+", "1.5" and "1e3" give
    // false. The digits are checked here first, so that other number forms do not reach
    // TryStrToInt64.
    std::string_view text = TrimView(aText);
    if (text.empty()) return false;
    size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == text.size()) return false;
    for (size_t j = i; j < text.size(); ++j)
        if (text[j] < '0' || text[j] > '9') return false;
    return TryStrToInt64(text, aValue);
}

} // namespace

// ---------------------------------------------------------------- TcmColumn

TcmColumn::TcmColumn(TcmBaseTable* aBaseTable, TmDatatype aDatatype, std::string aIdentifier,
                     std::string aFullName, std::string aShortName, bool aRequired, bool aReadOnly,
                     bool aVisible, bool aUseInGrid, bool aDerivable, int32_t aDisplayLength,
                     int32_t aMaxLength, int32_t aDecimalLength, bool aCaseInsensitive,
                     bool aDelayBlobRetrieval)
    : Identifier(std::move(aIdentifier)), FullName(std::move(aFullName)), ShortName(std::move(aShortName)),
      Required(aRequired), DelayBlobRetrieval(aDelayBlobRetrieval), ReadOnly_(aReadOnly), Visible(aVisible),
      UseInGrid(aUseInGrid), Derivable(aDerivable), DisplayLength(aDisplayLength), MaxLength(aMaxLength),
      CaseInsensitive(aCaseInsensitive), DecimalLength(aDecimalLength), Datatype(aDatatype),
      fBaseTable(aBaseTable) {
    if (aDatatype == mdtLogical) RaiseInternalError("TcmColumn.Create", "Error");
    if (aDatatype >= cmDatatypeCount) RaiseMemDBInternalError();
    if (aMaxLength < 0) RaiseMemDBInternalError();
    // With SmartDataTypes the database decides between the two text types by length: with a
    // MaxCharLength of 20, a column of 20 becomes mdtChar and one of 21 mdtVarChar, whichever was
    // asked for. A column without a table or database keeps the type given.
    TcmDatabase* database = aBaseTable ? aBaseTable->DataBase() : nullptr;
    if (database && database->SmartDataTypes && (aDatatype == mdtChar || aDatatype == mdtVarChar))
        Datatype = MaxLength <= database->MaxCharLength ? mdtChar : mdtVarChar;
}

// Made by the copy constructor, so the checks and the choice of text type above do not run again,
// even when the new table belongs to a database with other settings.
std::unique_ptr<TcmColumn> TcmColumn::Clone(TcmBaseTable* aBaseTable) const {
    std::unique_ptr<TcmColumn> column(new TcmColumn(*this));
    column->fBaseTable = aBaseTable;
    return column;
}

// Compares what defines the column and leaves out its table and its place in the record block, so
// that columns of two different tables can be found equal. Datatype is the type after the
// SmartDataTypes choice.
bool TcmColumn::SameDefinition(const TcmColumn& aOther) const noexcept {
    return Identifier == aOther.Identifier && FullName == aOther.FullName && ShortName == aOther.ShortName &&
           Required == aOther.Required && DelayBlobRetrieval == aOther.DelayBlobRetrieval &&
           ReadOnly_ == aOther.ReadOnly_ && Visible == aOther.Visible && UseInGrid == aOther.UseInGrid &&
           Derivable == aOther.Derivable && DisplayLength == aOther.DisplayLength &&
           MaxLength == aOther.MaxLength && CaseInsensitive == aOther.CaseInsensitive &&
           DecimalLength == aOther.DecimalLength && Datatype == aOther.Datatype;
}

// ---------------------------------------------------------------- arena

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer every piece comes from the heap, so that a record
// used after it was freed, or never freed, is reported.
constexpr bool kArenaUsesHeap = true;
#else
// When this is true the arena keeps no list of its pieces, and every allocation and release takes
// the heap branch. Both sides must test it the same way, or a piece would go back to the wrong
// place.
constexpr bool kArenaUsesHeap = false;
#endif

namespace {

//! aSize bytes (a multiple of the page size) on a huge page's boundary,
//! mapped from the kernel so that they can be huge pages.
void* MapHugeBlock(size_t aSize) noexcept {
    // The kernel promises no huge page boundary, so one huge page more is mapped and the surplus
    // cut off. With a huge page of H bytes and a mapping that starts at H + 4096, the block starts
    // at 2H; H - 4096 bytes in front and 4096 bytes behind are unmapped.
    const size_t span = aSize + kHugePageSize;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePageSize - 1) & ~(uintptr_t(kHugePageSize) - 1);
    // give back what lies before and after the aligned block
    if (aligned > start) munmap(raw, aligned - start);
    if (start + span > aligned + aSize)
        munmap(reinterpret_cast<void*>(aligned + aSize), start + span - (aligned + aSize));
#if defined(MADV_HUGEPAGE)
    // This is advice only and its result is not looked at: when the kernel declines, the block
    // works with ordinary pages.
    madvise(reinterpret_cast<void*>(aligned), aSize, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
}

} // namespace

namespace {

void AdviseWholePages(const void* aMemory, size_t aCount, int aAdvice) noexcept {
    vor::AdviseWholePages(aMemory, aCount, TcmRecordArena::kPageSize, aAdvice);
}

} // namespace

void TcmRecordArena::PrepareForWriting(void* aMemory, size_t aCount) noexcept {
#if defined(MADV_POPULATE_WRITE)
    // Has the kernel supply the pages in one call instead of one fault per page at the first
    // write. No failure is reported back; pages that were not supplied are then faulted in as
    // usual.
    AdviseWholePages(aMemory, aCount, MADV_POPULATE_WRITE);
#else
    (void)aMemory;
    (void)aCount;
#endif
}

std::shared_ptr<uint8_t> TcmRecordArena::MapPages(size_t aCount) {
    // Small requests come from the heap, large ones from a mapping, and the deleter has to match:
    // free for the first, munmap with the same byte count for the second. aCount should be a
    // multiple of the page size, as aligned_alloc asks for.
    if (aCount < kHugePageSize) {
        auto* memory = static_cast<uint8_t*>(std::aligned_alloc(kPageSize, aCount));
        if (!memory) throw std::bad_alloc();
        PrepareForWriting(memory, aCount);
        return std::shared_ptr<uint8_t>(memory, [](uint8_t* aMemory) { std::free(aMemory); });
    }
    auto* memory = static_cast<uint8_t*>(MapHugeBlock(aCount));
    if (!memory) throw std::bad_alloc();
    return std::shared_ptr<uint8_t>(memory, [aCount](uint8_t* aMemory) { munmap(aMemory, aCount); });
}

void TcmRecordArena::GiveBackPages(const void* aMemory, size_t aCount) noexcept {
    // The address range stays mapped, but its contents are lost: private anonymous pages read as
    // zeros afterwards. Call it when nothing in the range is needed any more.
    AdviseWholePages(aMemory, aCount, MADV_DONTNEED);
}

void TcmRecordArena::FreeBlock(const TBlock& aBlock) noexcept {
    // The size alone tells how the block was obtained, so this test must stay the same as the one
    // in `Carve`; munmap on heap memory, or free on a mapping, would be an error.
    if (aBlock.Size >= kHugeBlockSize)
        munmap(aBlock.Memory, aBlock.Size);
    else
        std::free(aBlock.Memory);
}

TcmRecordArena::~TcmRecordArena() {
    // Memory goes back as whole blocks, without running a record's destructor. Adopted pages are
    // not in fBlocks; they belong to the keepers in fKept.
    for (const TBlock& block : fBlocks)
        FreeBlock(block);
    for (void* piece : fLarge)
        std::free(piece);
}

bool TcmRecordArena::ReleasesAllAtOnce() noexcept {
    // With heap pieces the destructor has no list to free from, so the owner then has to free its
    // records and their values one by one.
    return !kArenaUsesHeap;
}

void* TcmRecordArena::Allocate(size_t aSize) {
    // The count goes up after `Take` has succeeded, so an allocation that throws leaves it right.
    // Record pieces are not counted here.
    void* memory = Take(aSize);
    ++fPiecesOut;
    return memory;
}

void* TcmRecordArena::Take(size_t aSize) {
    // Sizes are rounded up to 8, so a request of 13 bytes takes 16 and belongs to free list 2. A
    // piece thus has room for the link a free list stores in it, provided aSize is not 0; callers
    // here do not ask for empty pieces.
    const size_t size = (aSize + 7) & ~size_t(7);
    if (size > kMaxSmall || kArenaUsesHeap) {
        void* memory = std::malloc(size);
        if (!memory) throw std::bad_alloc();
        if (!kArenaUsesHeap) {
            try {
                // The destructor finds large pieces through this set. If the insert throws, the
                // piece would be known to nobody, so it is freed before the exception goes on.
                fLarge.insert(memory);
            } catch (...) {
                std::free(memory);
                throw;
            }
        }
        fReserved += size;
        return memory;
    }
    // A free list is chained through the pieces themselves: the first 8 bytes of a free piece hold
    // the address of the next one. Taking a piece moves the head to that address; the contents are
    // otherwise whatever the last user left.
    void*& head = fFree[size / 8];
    if (head) {
        void* memory = head;
        std::memcpy(&head, memory, sizeof(void*));
        return memory;
    }
    if (fLeft < size && fPageLeft >= size) {
        // from the end of the current record page rather than a new block:
        // a small table then keeps its records and texts in one page
        fPageLeft -= size;
        return fPage + fPageLeft;
    }
    return Carve(size, 8);
}

uint8_t* TcmRecordArena::Carve(size_t aSize, size_t aAlign) {
    // The distance to the next multiple of aAlign, which must be a power of two: for aAlign 4096
    // and a position 16 bytes past a boundary the gap is 4080, and on a boundary it is 0.
    size_t gap = static_cast<size_t>(-reinterpret_cast<uintptr_t>(fCurrent)) & (aAlign - 1);
    if (fLeft < gap + aSize) {
        // blocks double from 4 KiB, so that small tables stay small, up to
        // 2 MiB, which the kernel may back with one huge page: a large table's
        // records are then reached with few address translations. Every
        // block starts on a page, so that record pages can be cut from it.
        const size_t blockSize = fNextBlockSize;
        void* block =
            blockSize >= kHugeBlockSize ? MapHugeBlock(blockSize) : std::aligned_alloc(kPageSize, blockSize);
        if (!block) throw std::bad_alloc();
        // The block is entered in the list before the arena's position changes, so a failing
        // push_back leaves the arena as it was, with the new block freed.
        try {
            fBlocks.push_back(TBlock{block, blockSize});
        } catch (...) {
            FreeBlock(TBlock{block, blockSize});
            throw;
        }
        fReserved += blockSize;
        // Doubling stops at kHugeBlockSize, the size from which blocks are mapped rather than
        // taken from the heap; later blocks all have that size. The new block is not checked again
        // for room, so aSize must fit the smallest block.
        if (fNextBlockSize < kHugeBlockSize) fNextBlockSize *= 2;
        // the rest of the previous block goes to the free lists
        Recycle(fCurrent, fLeft);
        fCurrent = static_cast<uint8_t*>(block);
        fLeft = blockSize;
        gap = 0;
    }
    // The bytes skipped for alignment are not lost: they go to the free lists and serve later
    // texts.
    Recycle(fCurrent, gap);
    uint8_t* memory = fCurrent + gap;
    fCurrent = memory + aSize;
    fLeft -= gap + aSize;
    return memory;
}

void TcmRecordArena::Recycle(uint8_t* aMemory, size_t aSize) noexcept {
    // pieces of at most kMaxSmall bytes, each on the free list of its size
    while (aSize >= 8) {
        // A rest below 8 bytes is dropped, since it could not hold a free list's link. `GiveBack`
        // is used rather than `Release` because these bytes were never handed out, and counting
        // them would make fPiecesOut too low.
        const size_t piece = aSize < kMaxSmall ? aSize & ~size_t(7) : kMaxSmall;
        GiveBack(aMemory, piece);
        aMemory += piece;
        aSize -= piece;
    }
}

namespace {

constexpr size_t RoundUpPage(size_t aSize) noexcept {
    return (aSize + TcmRecordArena::kPageSize - 1) & ~(TcmRecordArena::kPageSize - 1);
}

//! Where a piece with its own pages starts in them: with an owner slot, the
//! slot starts the page after the pages in front of it; else the owner
//! starts the first page, the piece right behind it.
struct TPageRun {
    size_t Before; // bytes from the first page to the piece
    size_t Span;   // bytes of the pages
    size_t Owner;  // bytes from the first page to the owner
};
TPageRun PageRunOf(size_t aSize, size_t aOwnerSlot) noexcept {
    // the page tail: a record whose block ends the piece has its address in the pages
    if (aOwnerSlot == TcmRecordArena::kNoOwnerSlot)
        return {TcmRecordArena::kPageHead,
                RoundUpPage(aSize + TcmRecordArena::kPageHead + TcmRecordArena::kPageTail), 0};
    // Example with pages of 4096 bytes, a piece of 200 and a slot at 72: the owner's page starts
    // at 4096 and the piece at 4024, so byte 72 of the piece falls exactly on the page start. The
    // owner pointer and the page number behind it are then written inside the piece, and the
    // object must leave those bytes alone.
    const size_t owner = RoundUpPage(aOwnerSlot);
    return {owner - aOwnerSlot, owner + RoundUpPage(aSize - aOwnerSlot + TcmRecordArena::kPageTail), owner};
}

} // namespace

void TcmRecordArena::ReservePageNumber() {
    // Does the part that can fail before a page is allocated, so that `NumberPage` and
    // `ForgetPage` can be noexcept. A returned number or spare capacity is enough for one page;
    // call this once per page.
    if (!fFreeNumbers.empty() || fPageTable.size() < fPageTable.capacity()) return;
    // A record's 4-byte reference leaves 32 - kRefSlotBits bits for the page number, so a table
    // with more pages could not be addressed.
    if (fPageTable.size() >= (size_t(1) << (32 - kRefSlotBits))) RaiseMemDBCapacityError();
    const size_t capacity = fPageTable.size() < 16 ? 16 : fPageTable.size() * 2;
    // every number can come back: the free list holds them all
    fFreeNumbers.reserve(capacity);
    // The page table grows after the free list. The other way round, a failure in between would
    // leave spare room in the table, the early return above would accept it, and the free list
    // could later run out of room inside a noexcept function.
    fPageTable.reserve(capacity);
}

void TcmRecordArena::NumberPage(uint8_t* aPage) noexcept {
    uint32_t number;
    if (!fFreeNumbers.empty()) {
        // The number given back last is used again first, which keeps the page table from growing
        // while pages come and go.
        number = fFreeNumbers.back();
        fFreeNumbers.pop_back();
        fPageTable[number] = aPage;
    } else {
        number = static_cast<uint32_t>(fPageTable.size());
        fPageTable.push_back(aPage); // room reserved by ReservePageNumber
    }
    std::memcpy(aPage + sizeof(void*), &number, sizeof number);
}

void TcmRecordArena::ForgetPage(const uint8_t* aPage) noexcept {
    uint32_t number;
    // The number is read from the page itself, so the page must still be allocated: callers forget
    // a page first and free it afterwards.
    std::memcpy(&number, aPage + sizeof(void*), sizeof number);
    fPageTable[number] = nullptr;
    fFreeNumbers.push_back(number); // room reserved by ReservePageNumber
}

void* TcmRecordArena::AllocateRecord(size_t aSize, const void* aOwner, size_t aOwnerSlot) {
    const size_t size = (aSize + 7) & ~size_t(7);
    // Three cases get pages of their own: a record too large for a shared page, a build that uses
    // the heap, and an object with an owner slot. `ReleaseRecord` repeats this test and must
    // change together with it.
    if (size > kPiecesEnd - kPageHead || kArenaUsesHeap || aOwnerSlot != kNoOwnerSlot) {
        // a page run of its own, the owner at the start of the object's page
        const TPageRun run = PageRunOf(size, aOwnerSlot);
        ReservePageNumber();
        uint8_t* base = static_cast<uint8_t*>(std::aligned_alloc(kPageSize, run.Span));
        if (!base) throw std::bad_alloc();
        if (!kArenaUsesHeap) {
            // As in `Take`, a piece the set cannot record is freed at once. The page gets its
            // number only after this point, so there is no number to give back on failure.
            try {
                fLarge.insert(base);
            } catch (...) {
                std::free(base);
                throw;
            }
        }
        NumberPage(base + run.Owner);
        std::memcpy(base + run.Owner, &aOwner, sizeof aOwner);
        fReserved += run.Span;
        return base + run.Before;
    }
    // Records have free lists apart from those of the texts: a record must lie in a page whose
    // head names its owner and its number, and a text piece may come from a plain block without
    // such a head.
    void*& head = fRecordFree[size / 8];
    if (head) {
        void* memory = head;
        std::memcpy(&head, memory, sizeof(void*));
        return memory;
    }
    if (fPageLeft < size) {
        // a record never crosses a page: what is left of the page serves texts
        Recycle(fPage, fPageLeft);
        ReservePageNumber();
        uint8_t* page = Carve(kPageSize, kPageSize);
        NumberPage(page);
        std::memcpy(page, &aOwner, sizeof aOwner);
        // Where the first record goes depends on the record size. The bytes between the page head
        // and that place, and the tail behind kPiecesEnd, take no records and are handed to the
        // free lists for texts.
        const size_t first = FirstPieceOffset(size);
        Recycle(page + kPageHead, first - kPageHead);
        Recycle(page + kPiecesEnd, kPageTail);
        fPage = page + first;
        fPageLeft = kPiecesEnd - first;
    }
    // Records are cut from the front of the page's free part, while `Take` cuts texts from its
    // end; fPageLeft is what lies between the two.
    void* memory = fPage;
    fPage += size;
    fPageLeft -= size;
    return memory;
}

void TcmRecordArena::ReleaseRecord(void* aMemory, size_t aSize, size_t aOwnerSlot) noexcept {
    // aSize and aOwnerSlot must be the values the record was allocated with: the way it was
    // allocated, its free list and the start of its pages are worked out from them again, not
    // stored.
    const size_t size = (aSize + 7) & ~size_t(7);
    if (size > kPiecesEnd - kPageHead || kArenaUsesHeap || aOwnerSlot != kNoOwnerSlot) {
        const TPageRun run = PageRunOf(size, aOwnerSlot);
        uint8_t* base = static_cast<uint8_t*>(aMemory) - run.Before;
        ForgetPage(base + run.Owner);
        if (!kArenaUsesHeap) fLarge.erase(base);
        fReserved -= run.Span;
        std::free(base);
        return;
    }
    void*& head = fRecordFree[size / 8];
    std::memcpy(aMemory, &head, sizeof(void*));
    head = aMemory;
}

void TcmRecordArena::AdoptPages(uint8_t* aPages, size_t aCount, const void* aOwner,
                                std::shared_ptr<void> aKeeper) {
    // Adoption is for an arena that has no pages yet, because page i of the given memory must
    // receive number i. Pages numbered earlier would shift the rest, and references into the
    // adopted pages would lead to other records.
    if (!fPageTable.empty() || kArenaUsesHeap) RaiseMemDBInternalError();
    if (aCount >= (size_t(1) << (32 - kRefSlotBits))) RaiseMemDBCapacityError();
    // Room for the numbers is made up front, so that the loop below cannot fail halfway through
    // the pages.
    fPageTable.reserve(std::max<size_t>(aCount, 16));
    fFreeNumbers.reserve(fPageTable.capacity()); // every number can come back
    // The arena does not free adopted pages itself; holding the keeper keeps them alive as long as
    // the arena is.
    fKept.push_back(std::move(aKeeper));
    for (size_t i = 0; i < aCount; ++i) {
        uint8_t* page = aPages + i * kPageSize;
        std::memcpy(page, &aOwner, sizeof aOwner);
        const uint32_t number = static_cast<uint32_t>(i);
        std::memcpy(page + sizeof(void*), &number, sizeof number);
        fPageTable.push_back(page);
    }
    fReserved += aCount * kPageSize;
}

void TcmRecordArena::Release(void* aMemory, size_t aSize) noexcept {
    // A null piece is ignored and not counted. For others aSize must be the size asked of
    // `Allocate`, since it picks the free list; a wrong size would later hand out a piece that is
    // too short.
    if (!aMemory) return;
    --fPiecesOut;
    GiveBack(aMemory, aSize);
}

void TcmRecordArena::GiveBack(void* aMemory, size_t aSize) noexcept {
    size_t size = (aSize + 7) & ~size_t(7);
    if (size > kMaxSmall || kArenaUsesHeap) {
        if (!kArenaUsesHeap) fLarge.erase(aMemory);
        fReserved -= size;
        std::free(aMemory);
        return;
    }
    // The piece becomes the new head of its list, so it is the first to be used again. Its first 8
    // bytes are overwritten by the link at once, so a value must not be read after its release.
    void*& head = fFree[size / 8];
    std::memcpy(aMemory, &head, sizeof(void*));
    head = aMemory;
}

// ---------------------------------------------------------------- TcmRecord

TcmRecord::TcmRecord(TcmTable& aTable) {
    // only the table makes records, in its arena
    if (Table() != &aTable) RaiseMemDBInternalError();
}

TcmRecord::~TcmRecord() {
    // gives back the pieces the values hold; a record that goes is out of its
    // table already, so its table's content does not change here
    const int columns = Table()->GetNrColumns();
    for (int i = 0; i < columns; ++i)
        ReleaseField(i);
}

int32_t TcmRecord::Mapping() const {
    return Table()->PosOf(*this);
}

void TcmRecord::Free() {
    TcmTable* table = Table();
    // The piece begins fBlockRoom bytes in front of the record's address, with the column values
    // there. For a plain record that room is the whole piece; a custom record adds the size of its
    // own class behind it.
    uint8_t* piece = Self() - table->fBlockRoom;
    size_t size = size_t(table->fBlockRoom);
    if (TcmCustomRecord* custom = Custom()) {
        // The real class is asked for while the object is still alive; after the destructor call
        // typeid could no longer tell it.
        size += table->ObjectSizeOf(typeid(*custom));
        custom->~TcmCustomRecord();
        // The address must leave the set, because the arena may give the same place to a plain
        // record next, and `Custom` would then treat that one as a custom record.
        table->fCustomRecords.erase(this);
    } else {
        this->~TcmRecord();
    }
    table->Arena().ReleaseRecord(piece, size, table->OwnerSlot());
    --table->fLiveRecords;
}

// Whether a record is of a derived class is known from the table's set of addresses, not from the
// record. A table with fOnlyBaseRecords skips the look-up. `Init`, `Default`, `Derive` and
// `OnInsertFail` go through here and do nothing for a plain record.
TcmCustomRecord* TcmRecord::Custom() const noexcept {
    const TcmTable* table = Table();
    if (table->fOnlyBaseRecords || !table->fCustomRecords.contains(this)) return nullptr;
    return static_cast<TcmCustomRecord*>(const_cast<TcmRecord*>(this));
}

void TcmRecord::Init() {
    if (TcmCustomRecord* custom = Custom()) custom->Init();
}

void TcmRecord::Default() {
    if (TcmCustomRecord* custom = Custom()) custom->Default();
}

void TcmRecord::Derive() {
    if (TcmCustomRecord* custom = Custom()) custom->Derive();
}

void TcmRecord::OnInsertFail() {
    if (TcmCustomRecord* custom = Custom()) custom->OnInsertFail();
}

// The type must match exactly; nothing is converted. Asking for a numeric column with
// `GetAsDecimal`, for example, raises the cast error.
const TcmColumn& TcmRecord::CheckedColumn(int aColumnNr, TmDatatype aDatatype) const {
    const TcmColumn& column = *Table()->GetColumn(aColumnNr);
    if (column.Datatype != aDatatype) RaiseCannotCast();
    return column;
}

bool TcmRecord::GetIsNULL(int aColumnNr) const {
    return NullIn(*Table()->GetColumn(aColumnNr));
}

int32_t TcmRecord::GetAsNumeric(int aColumnNr) const {
    const TcmColumn& column = CheckedColumn(aColumnNr, mdtNumeric);
    // Null reads as 0, so a caller that has to tell null from a stored 0 asks `GetIsNULL` or uses
    // `Nvl`.
    return NullIn(column) ? 0 : LoadInt32(Block() + column.fOffset_Data);
}

void TcmRecord::SetAsNumeric(int aColumnNr, int32_t aValue) {
    const TcmColumn& column = CheckedColumn(aColumnNr, mdtNumeric);
    // A value of fixed size holds no memory of its own, so it is overwritten in place without
    // `ClearField`; dropping the null flag makes it visible.
    SetFlag(column.fNullBit, false);
    StoreInt32(Block() + column.fOffset_Data, aValue);
    SetChanged(true);
}

TExtended TcmRecord::GetAsExtended(int aColumnNr) const {
    const TcmColumn& column = CheckedColumn(aColumnNr, mdtDecimal);
    TExtended value;
    // The 10 bytes are copied raw, which keeps the full precision; `GetAsDecimal` and
    // `SetAsDecimal` go through double and can round.
    if (!NullIn(column)) std::memcpy(value.Bytes.data(), Block() + column.fOffset_Data, 10);
    return value;
}

void TcmRecord::SetAsExtended(int aColumnNr, const TExtended& aValue) {
    const TcmColumn& column = CheckedColumn(aColumnNr, mdtDecimal);
    SetFlag(column.fNullBit, false);
    std::memcpy(Block() + column.fOffset_Data, aValue.Bytes.data(), 10);
    SetChanged(true);
}

double TcmRecord::GetAsDecimal(int aColumnNr) const {
    return GetAsExtended(aColumnNr).ToDouble();
}

void TcmRecord::SetAsDecimal(int aColumnNr, double aValue) {
    SetAsExtended(aColumnNr, TExtended::FromDouble(aValue));
}

double TcmRecord::GetAsDateTime(int aColumnNr) const {
    const TcmColumn& column = CheckedColumn(aColumnNr, mdtDateTime);
    return NullIn(column) ? 0.0 : LoadDouble(Block() + column.fOffset_Data);
}

void TcmRecord::SetAsDateTime(int aColumnNr, double aValue) {
    const TcmColumn& column = CheckedColumn(aColumnNr, mdtDateTime);
    SetFlag(column.fNullBit, false);
    std::memcpy(Block() + column.fOffset_Data, &aValue, 8);
    SetChanged(true);
}

bool TcmRecord::GetAsLogical(int) const {
    RaiseInternalError("TcmRecord.GetAsLogical", "Error");
}
void TcmRecord::SetAsLogical(int, bool) {
    RaiseInternalError("TcmRecord.SetAsLogical", "Error");
}

int32_t TcmRecord::Nvl(int aColumnNr, int32_t aNullValue) const {
    return GetIsNULL(aColumnNr) ? aNullValue : GetAsNumeric(aColumnNr);
}
// The null test comes before the type test, so a null column of another type still gives
// aNullValue. A filled column that is neither decimal nor date and time raises in `GetAsDateTime`.
double TcmRecord::Nvl(int aColumnNr, double aNullValue) const {
    if (GetIsNULL(aColumnNr)) return aNullValue;
    return Table()->GetColumn(aColumnNr)->Datatype == mdtDecimal ? GetAsDecimal(aColumnNr)
                                                                 : GetAsDateTime(aColumnNr);
}
TExtended TcmRecord::Nvl(int aColumnNr, const TExtended& aNullValue) const {
    return GetIsNULL(aColumnNr) ? aNullValue : GetAsExtended(aColumnNr);
}
std::string TcmRecord::Nvl(int aColumnNr, std::string_view aNullValue) const {
    return GetIsNULL(aColumnNr) ? std::string(aNullValue) : GetAsString(aColumnNr);
}
bool TcmRecord::Nvl(int, bool) const {
    RaiseInternalError("TcmRecord.Nvl", "Error");
}

int TcmRecord::ColumnNrByIdentifier(std::string_view aColumnIdentifier) const {
    return Table()->ColumnByIdentifier(aColumnIdentifier);
}
std::string TcmRecord::ColumnIdentifierByNr(int aColumnNr) const {
    return Table()->GetColumn(aColumnNr)->Identifier;
}

std::string TcmRecord::GetOldAsString(int aColumnNr) const {
    TcmRecord* old = Table()->OldRecord();
    // An old record exists while an edit is open. Without one, or with a column number out of
    // range, the answer is an empty string instead of an error.
    if (!old || aColumnNr < 0 || aColumnNr >= Table()->GetNrColumns()) return {};
    return old->GetAsString(aColumnNr);
}

// The view points into the record's block or into its varchar piece, so it ends with the next
// change of the field or the release of the record. Null and empty text look the same here.
std::string_view TcmRecord::GetAnsiText(int aColumnNr) const {
    const TcmColumn& column = *Table()->GetColumn(aColumnNr);
    if (column.Datatype != mdtChar && column.Datatype != mdtVarChar) RaiseCannotCast();
    if (NullIn(column)) return {};
    const uint8_t* block = Block();
    if (column.Datatype == mdtVarChar) return VarCharText(block, column);
    return {reinterpret_cast<const char*>(block + column.fOffset_Data),
            static_cast<size_t>(LoadCount(block, column))};
}

void TcmRecord::SetAnsiText(int aColumnNr, std::string_view aAnsi) {
    const TcmColumn& column = *Table()->GetColumn(aColumnNr);
    uint8_t* block = Block();
    if (column.Datatype == mdtChar) {
        StoreText(block, column, aAnsi);
    } else if (column.Datatype == mdtVarChar) {
        // A varchar may own a piece in the arena, which has to go back before it is overwritten.
        // For the same reason aAnsi must not point into this field's own text. If storing then
        // fails, the field stays null without a piece.
        ClearField(aColumnNr);
        StoreText(block, column, aAnsi);
    } else {
        RaiseCannotCast();
    }
    SetFlag(column.fNullBit, false);
    SetChanged(true);
}

void TcmRecord::StoreText(uint8_t* aBlock, const TcmColumn& aColumn, std::string_view aAnsi) {
    if (aColumn.Datatype == mdtChar) {
        // A char column cuts the text to MaxLength bytes without an error: "ABCDE" in a column of
        // 3 is kept as "ABC". A varchar is not cut.
        const size_t count =
            aAnsi.size() < size_t(aColumn.MaxLength) ? aAnsi.size() : size_t(aColumn.MaxLength);
        if (count) std::memcpy(aBlock + aColumn.fOffset_Data, aAnsi.data(), count);
        StoreCount(aBlock, aColumn, static_cast<int32_t>(count));
        return;
    }
    if (aAnsi.size() > 0x7FFFFFF0) RaiseMemDBCapacityError();
    // A text that fits the column's region is kept there with its size in one byte. With a room of
    // 15, for instance, 15 bytes stay in the block, and 16 bytes take a piece of 20: a 4-byte
    // count, then the text. kOutOfLine in the size byte marks the second form, so the room must
    // stay below that value.
    if (aAnsi.size() <= size_t(aColumn.VarCharRoom())) {
        if (!aAnsi.empty()) std::memcpy(aBlock + aColumn.fOffset_Data, aAnsi.data(), aAnsi.size());
        aBlock[aColumn.fOffset_Size] = static_cast<uint8_t>(aAnsi.size());
    } else {
        uint8_t* piece = static_cast<uint8_t*>(Table()->Arena().Allocate(4 + aAnsi.size()));
        StoreInt32(piece, static_cast<int32_t>(aAnsi.size()));
        std::memcpy(piece + 4, aAnsi.data(), aAnsi.size());
        StorePointer(aBlock + aColumn.fOffset_Data, piece);
        aBlock[aColumn.fOffset_Size] = kOutOfLine;
    }
}

void TcmRecord::StoreBytes(const TcmColumn& aColumn, std::string_view aBytes, bool aRetrieved) {
    uint8_t* block = Block();
    uint8_t* buffer = nullptr;
    // The piece is allocated before a flag or size changes, so a failing allocation leaves the
    // field as the caller cleared it. The old value is not released here; callers run `ClearField`
    // first, or its piece would stay taken.
    if (aRetrieved && !aBytes.empty()) {
        if (aBytes.size() > 0x7FFFFFFF) RaiseMemDBCapacityError();
        buffer = static_cast<uint8_t*>(Table()->Arena().Allocate(aBytes.size()));
        std::memcpy(buffer, aBytes.data(), aBytes.size());
    }
    // Three filled states come out of this: retrieved with a piece, retrieved and empty with a
    // null pointer, and not retrieved, where size 0 and no pointer stand for a value still to be
    // fetched by callback.
    SetFlag(aColumn.fRetrievedBit, aRetrieved);
    StoreInt32(block + aColumn.fOffset_Size, aRetrieved ? static_cast<int32_t>(aBytes.size()) : 0);
    StorePointer(block + aColumn.fOffset_Data, buffer);
    SetFlag(aColumn.fNullBit, false);
}

std::string TcmRecord::GetAsString(int aColumnNr) const {
    const TcmColumn& column = *Table()->GetColumn(aColumnNr);
    if (NullIn(column)) return {};
    const uint8_t* block = Block();
    switch (column.Datatype) {
    case mdtUnknown:
        return {};
    case mdtNumeric:
        return IntToStr(LoadInt32(block + column.fOffset_Data));
    case mdtDecimal: {
        TExtended value;
        std::memcpy(value.Bytes.data(), block + column.fOffset_Data, 10);
        int64_t exact;
        char text[400];
        // Both forms are padded with blanks to at least 8 characters: 42 gives six blanks and
        // "42", and 3.14159 with two decimals gives "    3.14". Decimals are capped at 40, so even
        // the largest double, with its 309 digits before the point, fits the 400 bytes.
        if (column.DecimalLength <= 0 && value.ToInt64(exact))
            std::snprintf(text, sizeof text, "%8lld", static_cast<long long>(exact));
        else
            std::snprintf(text, sizeof text, "%8.*f",
                          column.DecimalLength < 0 ? 0
                                                   : (column.DecimalLength > 40 ? 40 : column.DecimalLength),
                          value.ToDouble());
        return text;
    }
    case mdtChar:
    case mdtVarChar:
        return FromAnsi(GetAnsiText(aColumnNr));
    case mdtLogical:
        // This call always raises, so control does not run on into the next case.
        GetAsLogical(aColumnNr);
    case mdtDateTime:
        return DateTimeToStr(LoadDouble(block + column.fOffset_Data));
    case mdtMemo:
        // Reading can change the record here: a memo not yet retrieved is fetched through the
        // callback and stored in the field, which also marks the record changed.
        return const_cast<TcmRecord*>(this)->GetAsMemo(aColumnNr, true);
    case mdtBlob:
        return "(BLOB)";
    }
    return {};
}

void TcmRecord::SetAsString(int aColumnNr, std::string_view aFieldValueStr) {
    const TcmColumn& column = *Table()->GetColumn(aColumnNr);
    // Empty text means null for every type but blob. A blob column goes on to the switch and
    // raises, even for empty text.
    if (aFieldValueStr.empty() && column.Datatype != mdtBlob) {
        ClearField(aColumnNr);
        SetChanged(true);
        return;
    }
    switch (column.Datatype) {
    case mdtUnknown:
        break;
    case mdtNumeric: {
        // decimal digits only (no hexadecimal forms), within 32 bits
        int64_t value;
        if (!ParseExactInteger(aFieldValueStr, value) || value < INT32_MIN || value > INT32_MAX)
            RaiseInvalidFieldValue(column.FullName, aFieldValueStr, Table(), this);
        SetAsNumeric(aColumnNr, static_cast<int32_t>(value));
        break;
    }
    case mdtDecimal: {
        int64_t exact;
        double value;
        // Whole numbers are taken exactly first: 9007199254740993 is kept as it is, while a double
        // would round it to 9007199254740992. Text with a fraction, or digits beyond int64, goes
        // on to the floating-point form.
        if (ParseExactInteger(aFieldValueStr, exact))
            SetAsExtended(aColumnNr, TExtended::FromInt64(exact));
        else if (TryStrToFloat(aFieldValueStr, value))
            SetAsDecimal(aColumnNr, value);
        else
            RaiseInvalidFieldValue(column.FullName, aFieldValueStr, Table(), this);
        break;
    }
    case mdtChar:
    case mdtVarChar:
        // Conversion happens before `StoreText` cuts to MaxLength, so the limit counts stored
        // bytes and not the bytes of the UTF-8 text.
        if (IsAscii(aFieldValueStr))
            SetAnsiText(aColumnNr, aFieldValueStr);
        else
            SetAnsiText(aColumnNr, Utf8ToAnsi(aFieldValueStr));
        break;
    case mdtLogical:
        SetAsLogical(aColumnNr, false);
    case mdtDateTime: {
        TDateTime value;
        if (!TryStrToDateTime(aFieldValueStr, value))
            RaiseInvalidFieldValue(column.FullName, aFieldValueStr, Table(), this);
        SetAsDateTime(aColumnNr, value);
        break;
    }
    case mdtMemo:
        SetAsMemo(aColumnNr, aFieldValueStr);
        break;
    case mdtBlob:
        RaiseStringToBlob(column.FullName);
    }
    SetChanged(true);
}

// A null memo or blob counts as not retrieved, while columns of other types always count as
// retrieved, null or not.
bool TcmRecord::IsRetrieved(int aColumnNr) const {
    const TcmColumn& column = *Table()->GetColumn(aColumnNr);
    if (column.Datatype != mdtMemo && column.Datatype != mdtBlob) return true;
    return !NullIn(column) && Flag(column.fRetrievedBit);
}

std::string TcmRecord::GetAsMemo(int aColumnNr, bool aStoreInField) {
    const TcmColumn& column = CheckedColumn(aColumnNr, mdtMemo);
    if (NullIn(column)) return {};
    if (Flag(column.fRetrievedBit)) {
        const uint8_t* block = Block();
        const int32_t count = LoadInt32(block + column.fOffset_Size);
        if (count == 0) return {};
        return FromAnsi({reinterpret_cast<const char*>(LoadPointer(block + column.fOffset_Data)),
                         static_cast<size_t>(count)});
    }
    // The value exists but was left out when the record was loaded, so the database's callback
    // must supply it; without a database or a callback this raises.
    TcmDatabase* database = Table()->DataBase();
    if (!database || !database->OnRetrieveMemo) RaiseNoMemoCallback();
    std::string memo;
    database->OnRetrieveMemo(Table()->Identifier(), column.Identifier, *this, memo);
    // An empty memo from the callback turns the field into null when it is stored, as `SetAsMemo`
    // treats empty text that way.
    if (aStoreInField) SetAsMemo(aColumnNr, memo);
    return memo;
}

void TcmRecord::SetAsMemo(int aColumnNr, std::string_view aValue) {
    const TcmColumn& column = CheckedColumn(aColumnNr, mdtMemo);
    ClearField(aColumnNr);
    // Empty text leaves the memo null. `SetAsBlob` differs: an empty stream gives a filled blob of
    // 0 bytes.
    if (!aValue.empty()) StoreBytes(column, ToAnsi(aValue), true);
    SetChanged(true);
}

void TcmRecord::GetAsBlob(int aColumnNr, TStream& aStream, bool aStoreInField) {
    const TcmColumn& column = CheckedColumn(aColumnNr, mdtBlob);
    uint8_t* block = Block();
    // The target is emptied before the null test, so a null blob leaves an empty stream and not
    // the data of an earlier call.
    aStream.SetSize(0);
    aStream.SetPosition(0);
    if (NullIn(column)) return;
    if (Flag(column.fRetrievedBit)) {
        const int32_t count = LoadInt32(block + column.fOffset_Size);
        if (count > 0)
            aStream.WriteBuffer(LoadPointer(block + column.fOffset_Data), static_cast<size_t>(count));
        aStream.SetPosition(0);
        return;
    }
    TcmDatabase* database = Table()->DataBase();
    if (!database || !database->OnRetrieveBlob) RaiseNoBlobCallback();
    TMemoryStream fetched;
    database->OnRetrieveBlob(Table()->Identifier(), column.Identifier, *this, fetched);
    if (aStoreInField) SetAsBlob(aColumnNr, fetched);
    // `SetAsBlob` reads the stream to its end, so it has to be rewound before the copy to the
    // caller.
    fetched.SetPosition(0);
    aStream.CopyFrom(fetched, fetched.Size());
    aStream.SetPosition(0);
}

void TcmRecord::SetAsBlob(int aColumnNr, TStream& aStream) {
    const TcmColumn& column = CheckedColumn(aColumnNr, mdtBlob);
    std::string bytes(static_cast<size_t>(aStream.Size()), '\0');
    aStream.SetPosition(0);
    // The bytes are read in full before the old value is cleared; a stream that fails to read
    // leaves the field untouched.
    if (!bytes.empty()) aStream.ReadBuffer(bytes.data(), bytes.size());
    ClearField(aColumnNr);
    StoreBytes(column, bytes, true);
    SetChanged(true);
}

void TcmRecord::SetAsUnretrievedBlob(int aColumnNr, bool aNull) {
    const TcmColumn& column = *Table()->GetColumn(aColumnNr);
    if ((column.Datatype != mdtMemo && column.Datatype != mdtBlob) || !column.DelayBlobRetrieval)
        RaiseCannotCast();
    ClearField(aColumnNr);
    // Records that a value exists without holding it; `GetAsMemo` or `GetAsBlob` fetches it later.
    // Unlike the other setters this one does not mark the record changed.
    if (!aNull) StoreBytes(column, {}, false);
}

void TcmRecord::FlushBlob(int aColumnNr) {
    const TcmColumn& column = *Table()->GetColumn(aColumnNr);
    if ((column.Datatype != mdtMemo && column.Datatype != mdtBlob) || !column.DelayBlobRetrieval)
        RaiseCannotCast();
    if (!NullIn(column) && Flag(column.fRetrievedBit)) {
        ClearField(aColumnNr);
        SetFlag(column.fRetrievedBit, false);
    }
}

// A search record is never in its table: its values change nothing there.
void TcmRecord::SetChanged(bool aValue) noexcept {
    // Setting the mark also tells the table that its content changed; taking it back after a post
    // or a cancel does not.
    SetIndicator(1, aValue);
    if (aValue && !IsSearchRecord()) Table()->NoteContentChange();
}

// The way to empty a field of a living record, since it reports the change to the table. It does
// not set the changed mark; callers do that where it applies.
void TcmRecord::ClearField(int aColumnNr) {
    if (!IsSearchRecord()) Table()->NoteContentChange();
    ReleaseField(aColumnNr);
}

// Releases the piece a value owns and sets the field to null. Sizes and pointers are reset along
// with it, and a null field is skipped, so a second call releases nothing twice.
void TcmRecord::ReleaseField(int aColumnNr) {
    const TcmColumn& column = *Table()->GetColumn(aColumnNr);
    if (!NullIn(column)) {
        uint8_t* block = Block();
        if (column.Datatype == mdtVarChar) {
            // a varchar that fits its region holds no piece of its own
            if (block[column.fOffset_Size] == kOutOfLine) {
                uint8_t* piece = LoadPointer(block + column.fOffset_Data);
                // The byte count comes from the first 4 bytes of the piece and must be read before
                // the release, which overwrites them. The 4 is for the count itself, as allocated
                // in `StoreText`.
                Table()->Arena().Release(piece, 4 + static_cast<size_t>(LoadInt32(piece)));
                StorePointer(block + column.fOffset_Data, nullptr);
            }
            block[column.fOffset_Size] = 0;
        } else if ((column.Datatype == mdtMemo || column.Datatype == mdtBlob) && Flag(column.fRetrievedBit)) {
            const int32_t count = LoadInt32(block + column.fOffset_Size);
            if (count > 0)
                Table()->Arena().Release(LoadPointer(block + column.fOffset_Data),
                                         static_cast<size_t>(count));
            StoreInt32(block + column.fOffset_Size, 0);
            StorePointer(block + column.fOffset_Data, nullptr);
        }
    }
    SetFlag(column.fNullBit, true);
}

void TcmRecord::Clear() {
    const int columns = Table()->GetNrColumns();
    for (int i = 0; i < columns; ++i)
        ClearField(i);
}

void TcmRecord::CopyFieldsFrom(const TcmRecord& aRecord) {
    // Equal data size is the only check, yet this table's column offsets are applied to both
    // blocks, so the two records must share one layout. aRecord must be another record: copying
    // onto itself would clear each field before reading it.
    if (aRecord.Table()->RecordDataSize() != Table()->RecordDataSize()) RaiseMemDBInternalError();
    const int columns = Table()->GetNrColumns();
    const uint8_t* source = aRecord.Block();
    uint8_t* block = Block();
    for (int i = 0; i < columns; ++i) {
        const TcmColumn& column = *Table()->GetColumn(i);
        ClearField(i);
        if (aRecord.NullIn(column)) continue;
        switch (column.Datatype) {
        case mdtChar:
            // Count and text lie next to each other, so one copy takes both. The full MaxLength is
            // copied, whatever the length of the text.
            std::memcpy(block + column.fOffset_Size, source + column.fOffset_Size,
                        static_cast<size_t>(column.fCountBytes + column.MaxLength));
            SetFlag(column.fNullBit, false);
            break;
        case mdtVarChar:
            // A varchar gets a piece of its own instead of sharing the pointer, which would be
            // released twice. `SetAnsiText` also marks this record changed, which is why `Clone`,
            // `CancelEdit` and `Post` set the mark afterwards.
            SetAnsiText(i, aRecord.GetAnsiText(i));
            break;
        case mdtMemo:
        case mdtBlob: {
            const bool retrieved = aRecord.Flag(column.fRetrievedBit);
            const int32_t count = LoadInt32(source + column.fOffset_Size);
            // A value that is not retrieved stays so in the copy; the callback is not asked.
            StoreBytes(column,
                       retrieved && count > 0 ? std::string_view(reinterpret_cast<const char*>(LoadPointer(
                                                                     source + column.fOffset_Data)),
                                                                 static_cast<size_t>(count))
                                              : std::string_view(),
                       retrieved);
            break;
        }
        default:
            std::memcpy(block + column.fOffset_Data, source + column.fOffset_Data,
                        static_cast<size_t>(FixedValueSize(column.Datatype)));
            SetFlag(column.fNullBit, false);
        }
    }
}

TcmRecord* TcmRecord::Clone() const {
    // The copy is a plain record even when this one is of a derived class: it carries the column
    // values and indicators but no members of that class. The caller owns it and ends it with
    // `Free`.
    TcmRecord* copy = Table()->NewRecord(RecordClassOf<TcmRecord>());
    try {
        copy->CopyFieldsFrom(*this);
    } catch (...) {
        copy->Free();
        throw;
    }
    // The copying above may have set the changed mark, so the copy's indicators are cleared first
    // and then taken from this record.
    SetBits(copy->Self()[-1], kIndicatorBits, false);
    SetBits(copy->Self()[-1], Indicators(), true);
    return copy;
}

void TcmRecord::Assign(const TcmRecord& aRecord) {
    if (&aRecord == this) return;
    CopyFieldsFrom(aRecord);
    SetChanged(true);
}

void TcmRecord::Validate(bool aAtomicTransaction) {
    // In an atomic transaction nothing is checked at this point, so records may for a while lack
    // required values or the records they refer to.
    if (aAtomicTransaction) return;
    const int columns = Table()->GetNrColumns();
    for (int i = 0; i < columns; ++i) {
        const TcmColumn& column = *Table()->GetColumn(i);
        if (column.Required && NullIn(column)) RaiseFieldRequired(column.FullName, Table(), this);
    }
    TcmDatabase* database = Table()->DataBase();
    if (!database) return;
    for (int r = 0; r < database->NrRelations(); ++r) {
        const TcmTableRelation* relation = database->Relations(r);
        // Only references from this record to others are checked here. Whether others still refer
        // to its old key is tested in `Post`.
        if (relation->FromTableNr() == Table()->ID() && relation->IsForeignKey())
            relation->CheckReference(*this);
    }
}

int TcmRecord::CompareColumn(int aColumnNr, const TcmRecord& aRecord) const {
    const TcmColumn& column = *Table()->GetColumn(aColumnNr);
    const uint8_t* mine = Block();
    const uint8_t* theirs = aRecord.Block();
    const bool myNull = NullIn(column);
    const bool theirNull = aRecord.NullIn(column);
    // Two nulls are equal and a null sorts before a value; this runs before the switch, so two
    // memos raise only when both are filled. `OrderPrefix` mirrors it by giving null the lowest
    // prefix.
    if (myNull || theirNull) return myNull == theirNull ? 0 : (myNull ? -1 : 1);
    switch (column.Datatype) {
    case mdtNumeric: {
        const int32_t a = LoadInt32(mine + column.fOffset_Data), b = LoadInt32(theirs + column.fOffset_Data);
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    case mdtDecimal: {
        TExtended a, b;
        std::memcpy(a.Bytes.data(), mine + column.fOffset_Data, 10);
        std::memcpy(b.Bytes.data(), theirs + column.fOffset_Data, 10);
        return CompareExtended(a, b);
    }
    case mdtDateTime: {
        const double a = LoadDouble(mine + column.fOffset_Data), b = LoadDouble(theirs + column.fOffset_Data);
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    case mdtLogical: {
        const uint8_t a = mine[column.fOffset_Data], b = theirs[column.fOffset_Data];
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    case mdtChar:
    case mdtVarChar:
        return CompareBytes(GetAnsiText(aColumnNr), aRecord.GetAnsiText(aColumnNr), column.CaseInsensitive);
    case mdtMemo:
    case mdtBlob:
        RaiseCompareBlob(column.FullName);
    case mdtUnknown:
        break;
    }
    return 0;
}

namespace {

//! Unsigned order of doubles: negative ones flipped, positive ones above them.
uint64_t OrderedDouble(double aValue) noexcept {
    if (aValue == 0) aValue = 0; // -0 equals +0
    uint64_t bits;
    std::memcpy(&bits, &aValue, 8);
    // For example -2.0 becomes 3FFFFFFFFFFFFFFF, -1.0 becomes 400FFFFFFFFFFFFF, 0 becomes
    // 8000000000000000 and 1.0 becomes BFF0000000000000, rising as the values do. Inverting
    // negative numbers is needed because their bits grow with the magnitude.
    const uint64_t ordered = (bits & (uint64_t(1) << 63)) ? ~bits : (bits | (uint64_t(1) << 63));
    return ordered == 0 ? 1 : ordered; // 0 stands for null
}

} // namespace

// The rule an index relies on: when `CompareColumn` puts one value before another, its prefix is
// not the greater one. Equal prefixes prove nothing, and the records must then be compared. A
// change to either method has to keep the two in step.
uint64_t TcmRecord::OrderPrefix(int aColumnNr) const {
    const TcmColumn& column = *Table()->GetColumn(aColumnNr);
    if (NullIn(column)) return 0;
    const uint8_t* block = Block();
    switch (column.Datatype) {
    case mdtNumeric:
        // Flipping the sign bit puts negative numbers first: -1 gives 7FFFFFFF, 0 gives 80000000
        // and 5 gives 80000005 in the low half. The 1 above bit 31 keeps even the smallest number,
        // whose low half is 0, above null.
        return (uint64_t(1) << 32) +
               (static_cast<uint32_t>(LoadInt32(block + column.fOffset_Data)) ^ 0x80000000u);
    case mdtDecimal: {
        TExtended value;
        std::memcpy(value.Bytes.data(), block + column.fOffset_Data, 10);
        // rounding to double keeps the order (equal doubles decide nothing)
        return OrderedDouble(value.ToDouble());
    }
    case mdtDateTime:
        return OrderedDouble(LoadDouble(block + column.fOffset_Data));
    case mdtChar:
    case mdtVarChar: {
        // a marker byte above null, then the first 7 bytes, padded with 0
        const std::string_view text = GetAnsiText(aColumnNr);
        // "AB" gives 0141420000000000. Texts that agree in their first 7 bytes, such as "ABCDEFGH"
        // and "ABCDEFGZ", get the same prefix.
        uint64_t prefix = uint64_t(1) << 56;
        for (size_t i = 0; i < 7 && i < text.size(); ++i) {
            const char c = column.CaseInsensitive ? UpCase(text[i]) : text[i];
            prefix |= uint64_t(static_cast<unsigned char>(c)) << (8 * (6 - i));
        }
        return prefix;
    }
    case mdtLogical:
        return 1 + uint64_t(block[column.fOffset_Data]);
    default:
        return 0;
    }
}

int TcmRecord::Compare(const TcmIndex& aIndex, const TcmRecord& aRecord) const {
    // The first column that differs decides. An index without columns finds all records equal.
    for (int32_t columnNr : aIndex.ColumnNrs()) {
        const int c = CompareColumn(columnNr, aRecord);
        if (c != 0) return c;
    }
    return 0;
}

int TcmRecord::PartialCompare(const TcmIndex& aIndex, const TcmRecord& aRecord) const {
    for (int32_t columnNr : aIndex.ColumnNrs()) {
        // Nulls in aRecord, the search key, match everything: the key (5, null) equals both (5, 1)
        // and (5, 9). The matches lie side by side in the index when the key's null columns come
        // after its filled ones.
        if (aRecord.GetIsNULL(columnNr)) continue;
        const int c = CompareColumn(columnNr, aRecord);
        if (c != 0) return c;
    }
    return 0;
}

// Stricter than a comparison by key: text is compared byte by byte, so "abc" and "ABC" differ even
// in a case-insensitive column. Memos and blobs, which `CompareColumn` refuses, are compared by
// content.
bool TcmRecord::SameValues(const TcmRecord& aRecord) const {
    const int columns = Table()->GetNrColumns();
    if (aRecord.Table()->GetNrColumns() != columns) return false;
    for (int i = 0; i < columns; ++i) {
        const TcmColumn& column = *Table()->GetColumn(i);
        if (GetIsNULL(i) != aRecord.GetIsNULL(i)) return false;
        if (GetIsNULL(i)) continue;
        if (column.Datatype == mdtMemo || column.Datatype == mdtBlob) {
            if (IsRetrieved(i) != aRecord.IsRetrieved(i)) return false;
            // Two values that are both not retrieved count as the same; nothing is fetched to find
            // out.
            if (!IsRetrieved(i)) continue;
            const uint8_t* a = Block();
            const uint8_t* b = aRecord.Block();
            const int32_t na = LoadInt32(a + column.fOffset_Size), nb = LoadInt32(b + column.fOffset_Size);
            if (na != nb || (na > 0 && std::memcmp(LoadPointer(a + column.fOffset_Data),
                                                   LoadPointer(b + column.fOffset_Data), size_t(na)) != 0))
                return false;
            continue;
        }
        if (column.Datatype == mdtChar || column.Datatype == mdtVarChar) {
            if (GetAnsiText(i) != aRecord.GetAnsiText(i)) return false;
            continue;
        }
        if (CompareColumn(i, aRecord) != 0) return false;
    }
    return true;
}

// ---------------------------------------------------------------- editing

void TcmRecord::Edit() {
    TcmTable* table = Table();
    // The table holds one old record at a time. A further call during an open edit keeps the first
    // copy, so that a cancel goes back to the values from before the edit and not to a state in
    // between.
    if (table->fOldRecord) return;
    table->fOldRecord.reset(Clone());
    table->fEditRecord = this;
}

void TcmRecord::CancelEdit() {
    if (!Table()->fOldRecord) return;
    // The old values are copied back before the edit ends, while the table still holds them. The
    // changed mark is taken back last, because the copying can set it.
    CopyFieldsFrom(*Table()->fOldRecord);
    Table()->EndEdit();
    SetChanged(false);
}

int TcmRecord::Post() {
    TcmTable& table = *Table();
    // Without changes the record keeps its place, so the edit just ends and the current position
    // is returned.
    if (!Changed()) {
        table.EndEdit();
        return table.PosOf(*this);
    }
    TcmDatabase* database = table.DataBase();
    const bool atomic = database && database->AtomicMode();
    // The indexes are sorted by key, so a record must be removed with its old values and added
    // with its new ones. The new values are set aside here while the old ones go back into the
    // record.
    TcmRecordPtr newValues(Clone());
    int result = -1;
    bool found = false;
    // Ends the edit and clears the changed mark on every way out, exceptions included. Declared
    // outside the try blocks, it runs after their handlers, which still need the table's old
    // record.
    struct TCleanup {
        TcmTable& Table;
        TcmRecord& Record;
        ~TCleanup() {
            Table.EndEdit();
            Record.SetChanged(false);
        }
    } cleanup{table, *this};
    if (table.fOldRecord) CopyFieldsFrom(*table.fOldRecord);
    // take the record out with its old key, notification held back
    const bool suppress = table.fSuppressNotification;
    table.fSuppressNotification = true;
    table.fPosting = true;
    try {
        table.Remove(this);
        table.fPosting = false;
        found = true;
    } catch (const EMemDB_PosOutOfBounds&) {
        table.fPosting = false;
        found = false;
    } catch (...) {
        // Another failure while removing: the flags are restored and the caller's new values put
        // back before the exception goes on.
        table.fPosting = false;
        table.SetSuppressNotification(suppress);
        CopyFieldsFrom(*newValues);
        throw;
    }
    table.SetSuppressNotification(suppress);
    try {
        CopyFieldsFrom(*newValues);
        // Derived values are computed before the checks and the insert, since required columns or
        // keys may depend on them.
        Derive();
        Validate(atomic);
        // Runs while the record is out of the table and the old key is still known, so references
        // to the old key can be compared with the new values.
        if (found && database && database->CheckDeleteReferences && !atomic && table.fOldRecord)
            database->CheckNotReferencedAfterChange(table, *table.fOldRecord, *this);
        if (found) result = table.InternalAdd(this);
    } catch (const EMemDB&) {
        // Without a database, or with DoRestoreOldRecord, the record goes back to its old values;
        // otherwise it keeps the rejected ones. It is then added again with whichever it holds,
        // and the first error is passed on to the caller.
        if (!database || database->DoRestoreOldRecord) {
            if (table.fOldRecord) CopyFieldsFrom(*table.fOldRecord);
        }
        if (found) {
            try {
                table.InternalAdd(this);
            } catch (const EMemDB&) {
                // the old values no longer fit (another record took the key): leave it out
            }
        }
        throw;
    }
    return result;
}

} // namespace vor
