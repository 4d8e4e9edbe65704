// src/memdb/memory_index.cpp
#include "memdb/memory_index.hpp"

#include <algorithm>
#include <cstring>

#include "memdb/memdb_errors.hpp"
#include "memdb/memory_table.hpp"

namespace vor {

TcmIndex::TcmIndex(std::string aIdentifier, bool aUnique, bool aVisible)
    : fIdentifier(std::move(aIdentifier)), fUnique(aUnique), fVisible(aVisible) {}

size_t TcmIndex::RunOf(int32_t aPos) const noexcept {
    const size_t group =
        static_cast<size_t>(std::upper_bound(fGroupStarts.begin(), fGroupStarts.end(), aPos) -
                            fGroupStarts.begin()) -
        1;
    const auto from = fStarts.begin() + static_cast<ptrdiff_t>(group * kGroup);
    const auto to = fStarts.begin() + static_cast<ptrdiff_t>(std::min(fStarts.size(), (group + 1) * kGroup));
    return static_cast<size_t>(std::upper_bound(from, to, aPos - fGroupStarts[group]) - fStarts.begin()) - 1;
}

void TcmIndex::PushRunStart(int32_t aStart) {
    if (fStarts.size() % kGroup == 0) fGroupStarts.push_back(aStart);
    fStarts.push_back(aStart - fGroupStarts.back());
}

void TcmIndex::RebuildStarts() noexcept {
    fGroupStarts.resize((fRuns.size() + kGroup - 1) / kGroup);
    int32_t start = 0;
    for (size_t i = 0; i < fRuns.size(); ++i) {
        if (i % kGroup == 0) fGroupStarts[i / kGroup] = start;
        fStarts[i] = start - fGroupStarts[i / kGroup];
        start += static_cast<int32_t>(fRuns[i].size());
    }
}

const TcmIndex::TEntry& TcmIndex::EntryAt(int32_t aPos) const {
    const size_t run = RunOf(aPos);
    return fRuns[run][static_cast<size_t>(aPos - StartOf(run))];
}

TcmRecord* TcmIndex::Records(int32_t aPos) const {
    if (aPos < 0 || aPos >= fCount) RaiseRecordNotFound();
    return RecordOf(EntryAt(aPos));
}

TcmIndex::TEntry TcmIndex::EntryOf(TcmRecord* aRecord) {
    const TcmRecordArena* arena = &aRecord->Table()->Arena();
    if (fCount == 0) {
        fArena = arena;
        fBlockRoom = aRecord->Table()->BlockRoom();
    } else if (arena != fArena)
        RaiseMemDBInternalError();
    return TEntry{PrefixOf(*aRecord), TcmRecordArena::RefOf(aRecord)};
}

uint32_t TcmIndex::PrefixOf(const TcmRecord& aRecord) const {
    if (fColumnNrs.empty()) return 0;
    const int32_t columnNr = fColumnNrs[0];
    const TcmColumn& column = *aRecord.Table()->GetColumn(columnNr);
    if (column.Datatype == mdtNumeric) {
        // the common key, read here rather than through `OrderPrefix`
        if (aRecord.NullIn(column)) return 0;
        int32_t value;
        std::memcpy(&value, aRecord.Block() + column.fOffset_Data, 4);
        return static_cast<uint32_t>(value) ^ 0x80000000u;
    }
    const uint64_t prefix = aRecord.OrderPrefix(columnNr);
    // each keeps the order (equal prefixes decide nothing; null is 0)
    switch (aRecord.Table()->GetColumn(columnNr)->Datatype) {
    case mdtNumeric: // the value's unsigned order, 2^32 above null
        return prefix > 0xFFFFFFFFu ? static_cast<uint32_t>(prefix - (uint64_t(1) << 32)) : 0;
    case mdtChar:
    case mdtVarChar: // the first 4 bytes, below the marker byte
        return static_cast<uint32_t>(prefix >> 24);
    default: // ordered doubles: sign, exponent and the high mantissa
        return static_cast<uint32_t>(prefix >> 32);
    }
}

template <bool Partial> bool TcmIndex::Bisect(const TcmRecord& aKeyRecord, int32_t& aPos) const {
    auto compare = [&](const TEntry& aEntry) {
        return Partial ? RecordOf(aEntry)->PartialCompare(*this, aKeyRecord)
                       : RecordOf(aEntry)->Compare(*this, aKeyRecord);
    };
    // the first run whose last record is not below the key
    size_t lo = 0, hi = fRuns.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (compare(fRuns[mid].back()) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == fRuns.size()) {
        aPos = fCount;
        return false;
    }
    const TRun& run = fRuns[lo];
    size_t first = 0, last = run.size();
    while (first < last) {
        const size_t mid = (first + last) / 2;
        if (compare(run[mid]) < 0)
            first = mid + 1;
        else
            last = mid;
    }
    // the run's last record is not below the key, so `first` is inside the run
    aPos = StartOf(lo) + static_cast<int32_t>(first);
    return compare(run[first]) == 0;
}

bool TcmIndex::BisectByPrefix(const TcmRecord& aKeyRecord, bool aPartial, int32_t& aPos,
                              const TEntry** aFound, size_t* aRun) const {
    const uint32_t keyPrefix = PrefixOf(aKeyRecord);
    // the prefix of a numeric value is the whole value (0 is null and also
    // the smallest integer): over one such column an equal prefix other than
    // 0 is an equal key, and the search reads no record
    const bool prefixDecides = keyPrefix != 0 && fColumnNrs.size() == 1 &&
                               aKeyRecord.Table()->GetColumn(fColumnNrs[0])->Datatype == mdtNumeric;
    // entry against key, for entries with the key's prefix
    auto compare = [&](const TEntry& aEntry) {
        if (prefixDecides) return 0;
        return aPartial ? RecordOf(aEntry)->PartialCompare(*this, aKeyRecord)
                        : RecordOf(aEntry)->Compare(*this, aKeyRecord);
    };
    // the runs whose last prefix equals the key's: the first whose last
    // record is not below the key, by bisection (they may be many)
    size_t run =
        static_cast<size_t>(std::lower_bound(fRunLast.begin(), fRunLast.end(), keyPrefix) - fRunLast.begin());
    size_t runEnd = run;
    if (run < fRunLast.size() && fRunLast[run] == keyPrefix)
        runEnd = static_cast<size_t>(
            std::upper_bound(fRunLast.begin() + static_cast<ptrdiff_t>(run), fRunLast.end(), keyPrefix) -
            fRunLast.begin());
    while (run < runEnd) {
        const size_t mid = (run + runEnd) / 2;
        if (compare(fRuns[mid].back()) < 0)
            run = mid + 1;
        else
            runEnd = mid;
    }
    if (run == fRuns.size()) {
        aPos = fCount;
        return false;
    }
    const TRun& entries = fRuns[run];
    // narrow to the blocks that may hold the key: all before `from` are below
    // it, the block `to` ends above it
    const TSamples& samples = fRunSamples[run];
    // the samples rise: count those below and those not above the key
    size_t from = 0, to = 0;
    for (size_t k = 0; k < kSamples; ++k) {
        from += samples.Prefix[k] < keyPrefix ? 1 : 0;
        to += samples.Prefix[k] <= keyPrefix ? 1 : 0;
    }
    size_t first = from * kBlock;
    const size_t last = to < kSamples ? std::min(entries.size(), (to + 1) * kBlock) : entries.size();
    if (first > entries.size()) first = entries.size();
    // count the entries below the key's prefix and those not above it:
    // independent loads the processor overlaps, where bisection would wait
    // for each in turn
    size_t below = 0, notAbove = 0;
    for (size_t i = first; i < last; ++i) {
        below += entries[i].Prefix < keyPrefix ? 1 : 0;
        notAbove += entries[i].Prefix <= keyPrefix ? 1 : 0;
    }
    // entries with an equal prefix are ordered by their whole key; the run's
    // last record is not below the key, so the position is inside the run
    size_t lo = first + below, hi = first + notAbove;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (compare(entries[mid]) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    aPos = StartOf(run) + static_cast<int32_t>(lo);
    if (aRun) *aRun = run;
    // equal keys have equal prefixes: another prefix needs no record read
    const bool found = entries[lo].Prefix == keyPrefix && compare(entries[lo]) == 0;
    if (found && aFound) *aFound = &entries[lo];
    return found;
}

TcmRecord* TcmIndex::Find(const TcmRecord& aKeyRecord) const {
    int32_t pos;
    if (fColumnNrs.empty()) return Bisect<false>(aKeyRecord, pos) ? Records(pos) : nullptr;
    const TEntry* found = nullptr;
    if (!BisectByPrefix(aKeyRecord, false, pos, &found)) return nullptr;
    TcmRecord* record = RecordOf(*found);
    // the caller reads the record next, and its table's head through its
    // page: both are asked for at once rather than one after the other
    __builtin_prefetch(reinterpret_cast<const char*>(record) - 1);
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(record) &
                                                     ~uintptr_t(TcmRecordArena::kPageSize - 1)));
    return record;
}

bool TcmIndex::Search(const TcmRecord& aKeyRecord, int32_t& aPos) const {
    if (fColumnNrs.empty()) return Bisect<false>(aKeyRecord, aPos);
    return BisectByPrefix(aKeyRecord, false, aPos);
}

bool TcmIndex::PartialSearch(const TcmRecord& aKeyRecord, int32_t& aPos) const {
    // a null first key column matches everything: the prefixes cannot help
    if (fColumnNrs.empty() || aKeyRecord.GetIsNULL(fColumnNrs[0])) return Bisect<true>(aKeyRecord, aPos);
    return BisectByPrefix(aKeyRecord, true, aPos);
}

int32_t TcmIndex::PosOf(const TcmRecord& aRecord) const {
    int32_t pos;
    if (!Search(aRecord, pos)) return -1;
    if (fUnique) return pos;
    // equal records sit together from the first one on: the identical object
    // is among them, and the first record with another key ends the walk
    int32_t result = -1;
    int32_t at = pos;
    ForEach(pos, fCount, [&](TcmRecord* aCandidate) {
        if (aCandidate == &aRecord) {
            result = at;
            return false;
        }
        if (aCandidate->Compare(*this, aRecord) != 0) return false;
        ++at;
        return true;
    });
    return result;
}

void TcmIndex::UpdateRunLast(size_t aRun, size_t aFrom) noexcept {
    const TRun& entries = fRuns[aRun];
    fRunLast[aRun] = entries.back().Prefix;
    TSamples& samples = fRunSamples[aRun];
    // the blocks that end before aFrom keep their last entry
    for (size_t k = aFrom / kBlock; k < kSamples; ++k) {
        const size_t last = (k + 1) * kBlock - 1;
        // a block that is not there, or only partly, ends with the run's last entry
        samples.Prefix[k] = last < entries.size() ? entries[last].Prefix : entries.back().Prefix;
    }
}

void TcmIndex::Grow() {
    int64_t capacity = fCapacity;
    if (capacity > 63)
        capacity += fGrowMethod == TcList_GrowMethod::lgmCustomDelta ? (fCustomDelta > 0 ? fCustomDelta : 1)
                                                                     : capacity / 4;
    else
        capacity = capacity < 4 ? 4 : capacity * 2;
    if (capacity > cMaxCapacity) capacity = cMaxCapacity;
    if (capacity <= fCount) RaiseMemDBCapacityError();
    fCapacity = static_cast<int32_t>(capacity);
}

void TcmIndex::AdjustStarts(size_t aFromRun, int32_t aDelta) noexcept {
    // the runs from it to the end of its group, then the groups after it
    // (the first run of a group starts where the group does)
    size_t group = aFromRun / kGroup;
    if (aFromRun % kGroup != 0) {
        const size_t groupEnd = std::min(fStarts.size(), (group + 1) * kGroup);
        for (size_t i = aFromRun; i < groupEnd; ++i)
            fStarts[i] += aDelta;
        ++group;
    }
    for (size_t g = group; g < fGroupStarts.size(); ++g)
        fGroupStarts[g] += aDelta;
}

void TcmIndex::Insert(int32_t aPos, TcmRecord* aRecord) {
    InsertAt(aPos, aRecord, kNoRun);
}

void TcmIndex::InsertAt(int32_t aPos, TcmRecord* aRecord, size_t aRun) {
    if (aPos < 0 || aPos > fCount) RaiseRecordNotFound();
    if (fCount >= fCapacity) Grow();
    const TEntry entry = EntryOf(aRecord);
    if (fRuns.empty()) {
        fRuns.emplace_back();
        PushRunStart(0);
        fRunLast.push_back(0);
        fRunSamples.emplace_back();
    }
    size_t run = aPos == fCount ? fRuns.size() - 1 : aRun != kNoRun ? aRun : RunOf(aPos);
    if (aPos == fCount && fRuns[run].size() >= kRunSize) {
        // appending to a full last run: open a new one rather than splitting
        fRuns.emplace_back();
        PushRunStart(fCount);
        fRunLast.push_back(0);
        fRunSamples.emplace_back();
        ++run;
    }
    size_t offset = static_cast<size_t>(aPos - StartOf(run));
    if (fRuns[run].size() >= kRunSize) {
        // split a full run before inserting, so that no run outgrows its room
        const size_t half = kRunSize / 2;
        TRun tail;
        tail.reserve(half + kGrowStep);
        tail.assign(fRuns[run].begin() + static_cast<ptrdiff_t>(half), fRuns[run].end());
        fRuns[run].resize(half);
        fRuns[run].shrink_to_fit();
        fRuns.insert(fRuns.begin() + static_cast<ptrdiff_t>(run) + 1, std::move(tail));
        fStarts.insert(fStarts.begin() + static_cast<ptrdiff_t>(run) + 1, 0);
        RebuildStarts(); // the runs after it moved one place on
        fRunLast.insert(fRunLast.begin() + static_cast<ptrdiff_t>(run) + 1, 0);
        fRunSamples.insert(fRunSamples.begin() + static_cast<ptrdiff_t>(run) + 1, TSamples{});
        UpdateRunLast(run);
        UpdateRunLast(run + 1);
        if (offset > half) {
            ++run;
            offset -= half;
        }
    }
    TRun& entries = fRuns[run];
    // runs grow in small steps: a run holds little unused room
    if (entries.size() == entries.capacity()) entries.reserve(std::min(kRunSize, entries.size() + kGrowStep));
    entries.insert(entries.begin() + static_cast<ptrdiff_t>(offset), entry);
    ++fCount;
    AdjustStarts(run + 1, 1);
    UpdateRunLast(run, offset);
}

int32_t TcmIndex::Add(TcmRecord* aRecord) {
    int32_t pos;
    // the search tells the run the position lies in
    size_t run = kNoRun;
    const bool found = fColumnNrs.empty() ? Bisect<false>(*aRecord, pos)
                                          : BisectByPrefix(*aRecord, false, pos, nullptr, &run);
    if (found && fUnique) RaiseInternalIndexViolation(fIdentifier);
    InsertAt(pos, aRecord, run);
    return pos;
}

void TcmIndex::QuickAdd(TcmRecord* aRecord) {
    const TEntry entry = EntryOf(aRecord);
    if (fCount >= fCapacity) Grow(); // a loader sets the capacity first, so this is rare
    if (fRuns.empty() || fRuns.back().size() >= kRunSize) {
        fRuns.emplace_back().reserve(kRunSize);
        PushRunStart(fCount);
        fRunLast.push_back(0);
        fRunSamples.emplace_back();
    }
    TRun& entries = fRuns.back();
    entries.push_back(entry);
    // as `UpdateRunLast`: the new last entry ends its block and the blocks
    // after it, the samples of the full blocks before stay
    fRunLast.back() = entry.Prefix;
    TSamples& samples = fRunSamples.back();
    for (size_t k = (entries.size() - 1) / kBlock; k < kSamples; ++k)
        samples.Prefix[k] = entry.Prefix;
    ++fCount;
}

void TcmIndex::AppendEntries(const TcmRecordArena& aArena, int32_t aBlockRoom, const uint8_t* aEntries,
                             size_t aCount) {
    if (aCount == 0) return;
    if (aCount > size_t(cMaxCapacity - fCount)) RaiseMemDBCapacityError();
    if (fCount == 0) {
        fArena = &aArena;
        fBlockRoom = aBlockRoom;
    } else if (fArena != &aArena) {
        RaiseMemDBInternalError();
    }
    const size_t runs = (aCount + kRunSize - 1) / kRunSize;
    fRuns.reserve(fRuns.size() + runs);
    fStarts.reserve(fStarts.size() + runs);
    fGroupStarts.reserve(fGroupStarts.size() + runs / kGroup + 1);
    fRunLast.reserve(fRunLast.size() + runs);
    fRunSamples.reserve(fRunSamples.size() + runs);
    for (size_t done = 0; done < aCount;) {
        const size_t count = std::min(kRunSize, aCount - done);
        TRun& run = fRuns.emplace_back();
        run.resize(count);
        std::memcpy(run.data(), aEntries + done * sizeof(TEntry), count * sizeof(TEntry));
        PushRunStart(fCount);
        fRunLast.push_back(0);
        fRunSamples.emplace_back();
        UpdateRunLast(fRuns.size() - 1);
        fCount += static_cast<int32_t>(count);
        done += count;
    }
    if (fCapacity < fCount) fCapacity = fCount;
}

void TcmIndex::EraseAt(int32_t aPos) {
    const size_t run = RunOf(aPos);
    TRun& entries = fRuns[run];
    entries.erase(entries.begin() + (aPos - StartOf(run)));
    --fCount;
    if (entries.empty()) {
        fRuns.erase(fRuns.begin() + static_cast<ptrdiff_t>(run));
        fStarts.erase(fStarts.begin() + static_cast<ptrdiff_t>(run));
        fRunLast.erase(fRunLast.begin() + static_cast<ptrdiff_t>(run));
        fRunSamples.erase(fRunSamples.begin() + static_cast<ptrdiff_t>(run));
        RebuildStarts(); // the runs after it moved one place back
    } else {
        UpdateRunLast(run);
        AdjustStarts(run + 1, -1);
    }
}

void TcmIndex::KillAt(int32_t aPos) {
    TcmRecord* record = Records(aPos);
    EraseAt(aPos);
    record->Free();
}

void TcmIndex::RemoveAt(int32_t aPos) {
    Records(aPos);
    EraseAt(aPos);
}

int32_t TcmIndex::Kill(TcmRecord* aRecord) {
    const int32_t pos = PosOf(*aRecord);
    if (pos < 0) return -1;
    KillAt(pos);
    return pos;
}

int32_t TcmIndex::Remove(TcmRecord* aRecord) {
    const int32_t pos = PosOf(*aRecord);
    if (pos < 0) RaiseRecordNotFound();
    EraseAt(pos);
    return pos;
}

int32_t TcmIndex::RemoveObject(TcmRecord* aRecord) {
    // by its key first; a record whose key values changed since it was added
    // is looked for by identity, up to where it is found
    int32_t pos = PosOf(*aRecord);
    if (pos < 0) {
        int32_t at = 0;
        ForEach(0, fCount, [&](TcmRecord* aCandidate) {
            if (aCandidate == aRecord) {
                pos = at;
                return false;
            }
            ++at;
            return true;
        });
    }
    if (pos < 0) RaiseRecordNotFound();
    EraseAt(pos);
    return pos;
}

void TcmIndex::KillAll() {
    std::vector<TRun> runs;
    runs.swap(fRuns);
    fStarts.clear();
    fGroupStarts.clear();
    fRunLast.clear();
    fRunSamples.clear();
    fCount = 0;
    fCapacity = 0;
    for (auto run = runs.rbegin(); run != runs.rend(); ++run)
        for (auto entry = run->rbegin(); entry != run->rend(); ++entry)
            RecordOf(*entry)->Free();
}

void TcmIndex::RemoveAll() {
    fRuns.clear();
    fStarts.clear();
    fGroupStarts.clear();
    fRunLast.clear();
    fRunSamples.clear();
    fCount = 0;
    fCapacity = 0;
}

void TcmIndex::KillMarked() {
    std::vector<TcmRecord*> kept;
    kept.reserve(static_cast<size_t>(fCount));
    ForEach(0, fCount, [&](TcmRecord* aRecord) {
        if (aRecord->Marked())
            aRecord->Free();
        else
            kept.push_back(aRecord);
    });
    const int32_t capacity = fCapacity;
    RemoveAll();
    for (TcmRecord* record : kept)
        QuickAdd(record);
    fCapacity = capacity;
}

void TcmIndex::Validate(bool aAtomicTransaction) {
    ForEach(0, fCount, [&](TcmRecord* aRecord) { aRecord->Validate(aAtomicTransaction); });
}

size_t TcmIndex::MemoryUsed() const noexcept {
    size_t bytes = fRuns.capacity() * sizeof(TRun) + fStarts.capacity() * sizeof(int32_t) +
                   fGroupStarts.capacity() * sizeof(int32_t) + fRunLast.capacity() * sizeof(uint32_t) +
                   fRunSamples.capacity() * sizeof(TSamples);
    for (const TRun& run : fRuns)
        bytes += run.capacity() * sizeof(TEntry);
    return bytes;
}

void TcmIndex::SetCapacity(int32_t aValue) {
    if (aValue < fCount || aValue > cMaxCapacity) RaiseMemDBCapacityError();
    fCapacity = aValue;
    fRuns.reserve(static_cast<size_t>(aValue) / kRunSize + 1);
    fStarts.reserve(static_cast<size_t>(aValue) / kRunSize + 1);
    fRunLast.reserve(static_cast<size_t>(aValue) / kRunSize + 1);
}

} // namespace vor
