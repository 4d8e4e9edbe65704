// src/memdb/memory_index.cpp
#include "memdb/memory_index.hpp"

#include <algorithm>

#include "memdb/memdb_errors.hpp"

namespace vor {

TcmIndex::TcmIndex(std::string aIdentifier, bool aUnique, bool aVisible)
    : fIdentifier(std::move(aIdentifier)), fUnique(aUnique), fVisible(aVisible) {}

size_t TcmIndex::RunOf(int32_t aPos) const noexcept {
    auto it = std::upper_bound(fStarts.begin(), fStarts.end(), aPos);
    return static_cast<size_t>(it - fStarts.begin()) - 1;
}

TcmRecord* TcmIndex::Records(int32_t aPos) const {
    if (aPos < 0 || aPos >= fCount) RaiseRecordNotFound();
    const size_t run = RunOf(aPos);
    return fRuns[run][static_cast<size_t>(aPos - fStarts[run])];
}

template <bool Partial> bool TcmIndex::Bisect(const TcmRecord& aKeyRecord, int32_t& aPos) const {
    auto compare = [&](const TcmRecord* aRecord) {
        return Partial ? aRecord->PartialCompare(*this, aKeyRecord) : aRecord->Compare(*this, aKeyRecord);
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
    const std::vector<TcmRecord*>& run = fRuns[lo];
    size_t first = 0, last = run.size();
    bool found = false;
    while (first < last) {
        const size_t mid = (first + last) / 2;
        const int c = compare(run[mid]);
        if (c < 0) {
            first = mid + 1;
        } else {
            last = mid;
            if (c == 0) found = true;
        }
    }
    // the run's last record is not below the key, so `first` is inside the run
    if (!found) found = compare(run[first]) == 0;
    aPos = fStarts[lo] + static_cast<int32_t>(first);
    return found;
}

bool TcmIndex::Search(const TcmRecord& aKeyRecord, int32_t& aPos) const {
    return Bisect<false>(aKeyRecord, aPos);
}

bool TcmIndex::PartialSearch(const TcmRecord& aKeyRecord, int32_t& aPos) const {
    return Bisect<true>(aKeyRecord, aPos);
}

int32_t TcmIndex::PosOf(const TcmRecord& aRecord) const {
    int32_t pos;
    if (!Search(aRecord, pos)) return -1;
    if (fUnique) return pos;
    int32_t result = -1;
    int32_t at = pos;
    // equal records sit together; the identical object is among them
    ForEach(pos, fCount, [&](TcmRecord* aCandidate) {
        if (result < 0 && aCandidate == &aRecord) result = at;
        ++at;
    });
    return result;
}

void TcmIndex::Grow() {
    int64_t capacity = fCapacity;
    if (capacity > 63)
        capacity += fGrowMethod == lgmCustomDelta ? (fCustomDelta > 0 ? fCustomDelta : 1) : capacity / 4;
    else
        capacity = capacity < 4 ? 4 : capacity * 2;
    if (capacity > cMaxCapacity) capacity = cMaxCapacity;
    if (capacity <= fCount) RaiseMemDBCapacityError();
    fCapacity = static_cast<int32_t>(capacity);
}

void TcmIndex::AdjustStarts(size_t aFromRun, int32_t aDelta) noexcept {
    for (size_t i = aFromRun; i < fStarts.size(); ++i)
        fStarts[i] += aDelta;
}

void TcmIndex::Insert(int32_t aPos, TcmRecord* aRecord) {
    if (aPos < 0 || aPos > fCount) RaiseRecordNotFound();
    if (fCount >= fCapacity) Grow();
    if (fRuns.empty()) {
        fRuns.emplace_back().reserve(kRunSize);
        fStarts.push_back(0);
    }
    size_t run = aPos == fCount ? fRuns.size() - 1 : RunOf(aPos);
    if (aPos == fCount && fRuns[run].size() >= kRunSize) {
        // appending to a full last run: open a new one rather than splitting
        fRuns.emplace_back().reserve(kRunSize);
        fStarts.push_back(fCount);
        ++run;
    }
    std::vector<TcmRecord*>& records = fRuns[run];
    records.insert(records.begin() + (aPos - fStarts[run]), aRecord);
    ++fCount;
    AdjustStarts(run + 1, 1);
    if (records.size() > kRunSize) {
        const size_t half = records.size() / 2;
        std::vector<TcmRecord*> tail(records.begin() + static_cast<ptrdiff_t>(half), records.end());
        tail.reserve(kRunSize + 1);
        records.resize(half);
        fRuns.insert(fRuns.begin() + static_cast<ptrdiff_t>(run) + 1, std::move(tail));
        fStarts.insert(fStarts.begin() + static_cast<ptrdiff_t>(run) + 1,
                       fStarts[run] + static_cast<int32_t>(half));
    }
}

int32_t TcmIndex::Add(TcmRecord* aRecord) {
    int32_t pos;
    if (Search(*aRecord, pos) && fUnique) RaiseInternalIndexViolation(fIdentifier);
    Insert(pos, aRecord);
    return pos;
}

void TcmIndex::QuickAdd(TcmRecord* aRecord) {
    if (fRuns.empty() || fRuns.back().size() >= kRunSize) {
        fRuns.emplace_back().reserve(kRunSize);
        fStarts.push_back(fCount);
    }
    fRuns.back().push_back(aRecord);
    ++fCount;
    if (fCount > fCapacity) fCapacity = fCount;
}

void TcmIndex::EraseAt(int32_t aPos) {
    const size_t run = RunOf(aPos);
    std::vector<TcmRecord*>& records = fRuns[run];
    records.erase(records.begin() + (aPos - fStarts[run]));
    --fCount;
    if (records.empty()) {
        fRuns.erase(fRuns.begin() + static_cast<ptrdiff_t>(run));
        fStarts.erase(fStarts.begin() + static_cast<ptrdiff_t>(run));
        AdjustStarts(run, -1);
    } else {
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
    int32_t pos = -1, at = 0;
    ForEach(0, fCount, [&](TcmRecord* aCandidate) {
        if (pos < 0 && aCandidate == aRecord) pos = at;
        ++at;
    });
    if (pos < 0) RaiseRecordNotFound();
    EraseAt(pos);
    return pos;
}

void TcmIndex::KillAll() {
    std::vector<std::vector<TcmRecord*>> runs;
    runs.swap(fRuns);
    fStarts.clear();
    fCount = 0;
    fCapacity = 0;
    for (auto run = runs.rbegin(); run != runs.rend(); ++run)
        for (auto record = run->rbegin(); record != run->rend(); ++record)
            (*record)->Free();
}

void TcmIndex::RemoveAll() {
    fRuns.clear();
    fStarts.clear();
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

void TcmIndex::SetCapacity(int32_t aValue) {
    if (aValue < fCount || aValue > cMaxCapacity) RaiseMemDBCapacityError();
    fCapacity = aValue;
    fRuns.reserve(static_cast<size_t>(aValue) / kRunSize + 1);
    fStarts.reserve(static_cast<size_t>(aValue) / kRunSize + 1);
}

} // namespace vor
