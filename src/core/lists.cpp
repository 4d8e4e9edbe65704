/*
 * Holds the non-template half of the lists: a raw array of untyped pointers with its growth,
 * removal and stream header, and a list of 32-bit integers on a vector. The pointer core never
 * knows the element type, so the Kill methods free objects through the virtual FreeObject, while
 * the Remove methods only drop slots. Inserting into a full array goes through Grow to
 * SetCapacity, which replaces the array, so slot pointers fetched earlier become invalid. In the
 * integer list, the sorted flag decides whether Add and IndexOf use binary search or work in plain
 * order.
 */
#include "core/lists.hpp"

#include <algorithm>
#include <cstring>

namespace vor {

// ---- TcBaseListCore ----

void TcBaseListCore::SetCapacity(int32_t aCapacity) {
    if (aCapacity < fCount || aCapacity > kMaxCapacity) RaiseListCapacityError();
    if (aCapacity == fCapacity) return;
    // The new array is complete before the old one is released, so a failed allocation leaves the
    // list unchanged.
    std::unique_ptr<void*[]> array;
    if (aCapacity > 0) {
        array = std::make_unique<void*[]>(static_cast<size_t>(aCapacity));
        if (fCount > 0) std::memcpy(array.get(), fArray.get(), static_cast<size_t>(fCount) * sizeof(void*));
    }
    fArray = std::move(array);
    fCapacity = aCapacity;
}

void TcBaseListCore::SetDuplicates(TcList_Duplicates aValue) {
    // The policy is applied only as objects are added, so a stricter one is refused once entries
    // exist that were never checked against it.
    if (aValue != TcList_Duplicates::ldAccept && fCount > 0) RaiseCannotChangeDuplicatesState();
    fDuplicates = aValue;
}

void TcBaseListCore::SetCustomDelta(int32_t aValue) noexcept {
    fCustomDelta = aValue;
    fGrowMethod = TcList_GrowMethod::lgmCustomDelta;
}

// By default the capacity runs 0, 4, 8, 16, 32, 64, 80, 100, 125. A custom step of zero or less
// counts as 1, so growth always gains a slot, and the 64-bit sum cannot overflow.
void TcBaseListCore::Grow() {
    int64_t c = fCapacity;
    int64_t next;
    if (c < 4)
        next = 4;
    else if (c <= 63)
        next = 2 * c;
    else if (fGrowMethod == TcList_GrowMethod::lgmCustomDelta)
        next = c + std::max(fCustomDelta, 1);
    else
        next = c + c / 4;
    // The last step stops at the limit; a full list at the limit raises.
    if (next > kMaxCapacity) next = c < kMaxCapacity ? kMaxCapacity : int64_t(kMaxCapacity) + 1;
    SetCapacity(static_cast<int32_t>(next));
}

void TcBaseListCore::InsertAt(int32_t aIndex, void* aObject) {
    if (aIndex < 0 || aIndex > fCount) RaiseListIndexOutOfBounds();
    if (fCount == fCapacity) Grow();
    // Fetched only after Grow, which may have replaced the array.
    void** slots = fArray.get();
    if (aIndex < fCount)
        std::memmove(slots + aIndex + 1, slots + aIndex,
                     static_cast<size_t>(fCount - aIndex) * sizeof(void*));
    slots[aIndex] = aObject;
    ++fCount;
}

void TcBaseListCore::RemoveAt(int32_t aIndex) {
    if (aIndex < 0 || aIndex >= fCount) RaiseListIndexOutOfBounds();
    void** slots = fArray.get();
    // Lowered first, so the difference below is the number of slots behind the gap: removing index
    // 1 of 5 leaves a count of 4 and moves 3 slots.
    --fCount;
    if (aIndex < fCount)
        std::memmove(slots + aIndex, slots + aIndex + 1,
                     static_cast<size_t>(fCount - aIndex) * sizeof(void*));
}

void TcBaseListCore::RemoveAll() noexcept {
    fArray.reset();
    fCount = 0;
    fCapacity = 0;
}

void TcBaseListCore::KillAt(int32_t aIndex) {
    void* object = At(aIndex);
    // The slot goes before the object is freed, so a destructor that looks at the list no longer
    // finds it.
    RemoveAt(aIndex);
    if (object) FreeObject(object);
}

void TcBaseListCore::KillAll() noexcept {
    for (int32_t i = 0; i < fCount; ++i)
        if (fArray[i]) FreeObject(fArray[i]);
    RemoveAll();
}

// Compacts in one pass, and kept never passes i, so no unread slot is overwritten. With objects A,
// B, C, D and pattern 0, 1, 0, 1, C moves to slot 1 and the count becomes 2. Pattern values other
// than 1 keep the object.
void TcBaseListCore::KillMarked(const TcIntegerList& aPatternList) {
    if (aPatternList.Count() != fCount) RaiseListIndexOutOfBounds();
    int32_t kept = 0;
    for (int32_t i = 0; i < fCount; ++i) {
        void* object = fArray[i];
        if (aPatternList[i] == 1) {
            if (object) FreeObject(object);
        } else {
            fArray[kept++] = object;
        }
    }
    fCount = kept;
}

void TcBaseListCore::ExchangeAt(int32_t aIndex1, int32_t aIndex2) {
    if (aIndex1 < 0 || aIndex1 >= fCount || aIndex2 < 0 || aIndex2 >= fCount) RaiseListIndexOutOfBounds();
    std::swap(fArray[aIndex1], fArray[aIndex2]);
}

int32_t TcBaseListCore::IndexOfPtr(const void* aObject) const noexcept {
    for (int32_t i = 0; i < fCount; ++i)
        if (fArray[i] == aObject) return i;
    return -1;
}

void TcBaseListCore::AssignSlots(const TcBaseListCore& aOther) {
    // Without this test, RemoveAll would discard the very slots about to be copied.
    if (this == &aOther) return;
    RemoveAll();
    if (aOther.fCapacity > 0) {
        fArray = std::make_unique<void*[]>(static_cast<size_t>(aOther.fCapacity));
        std::memcpy(fArray.get(), aOther.fArray.get(), static_cast<size_t>(aOther.fCount) * sizeof(void*));
    }
    fCapacity = aOther.fCapacity;
    fCount = aOther.fCount;
}

void TcBaseListCore::WriteHeader(TStream& aStream) const {
    aStream.WriteInt32(fCount);
    aStream.WriteInt32(fCapacity);
    aStream.WriteByte(static_cast<uint8_t>(fDuplicates));
}

int32_t TcBaseListCore::ReadHeader(TStream& aStream) {
    fCustomDelta = 100;
    fGrowMethod = TcList_GrowMethod::lgmQuarterOfCapacity;
    int32_t count = aStream.ReadInt32();
    // Must still be read, to bring the stream to the duplicates byte.
    aStream.ReadInt32(); // the capacity when written
    uint8_t duplicates = aStream.ReadByte();
    if (count < 0 || duplicates > static_cast<uint8_t>(TcList_Duplicates::ldError))
        throw EReadError("Invalid list header in stream");
    fDuplicates = static_cast<TcList_Duplicates>(duplicates);
    SetCapacity(count);
    return count;
}

// ---- TcIntegerList ----

void TcIntegerList::Check(int32_t aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) throw EListError(Format("List index out of bounds (%d)", {aIndex}));
}

void TcIntegerList::SetCapacity(int32_t aCapacity) {
    if (aCapacity < Count() || aCapacity > TcBaseListCore::kMaxCapacity)
        throw EListError(Format("List capacity out of bounds (%d)", {aCapacity}));
    // A request not above the present capacity only asks the vector to drop its spare room, so the
    // result may be smaller than aCapacity.
    if (aCapacity > Capacity())
        fList.reserve(static_cast<size_t>(aCapacity));
    else
        fList.shrink_to_fit();
}

void TcIntegerList::SetSorted(bool aValue) {
    // Sorts only when the flag changes from false to true. After Insert or SetInteger has broken
    // the order, set it to false and then true to sort again.
    if (aValue && !fSorted) std::sort(fList.begin(), fList.end());
    fSorted = aValue;
}

int32_t TcIntegerList::Add(int32_t aValue) {
    if (!fSorted) {
        fList.push_back(aValue);
        return Count() - 1;
    }
    int32_t index;
    // Find must come first in the condition because it also sets the insertion index used below.
    if (Find(aValue, index) && fIgnoreDuplicates) return index;
    fList.insert(fList.begin() + index, aValue);
    return index;
}

void TcIntegerList::Insert(int32_t aIndex, int32_t aValue) {
    if (aIndex < 0 || aIndex > Count()) throw EListError(Format("List index out of bounds (%d)", {aIndex}));
    fList.insert(fList.begin() + aIndex, aValue);
}

void TcIntegerList::RemoveAt(int32_t aIndex) {
    Check(aIndex);
    fList.erase(fList.begin() + aIndex);
}

void TcIntegerList::Remove(int32_t aValue) {
    int32_t index = IndexOf(aValue);
    if (index < 0) RaiseObjectNotInList();
    RemoveAt(index);
}

int32_t TcIntegerList::IndexOf(int32_t aValue) const {
    // With repeated values this may return any of the equal positions, whereas the linear search
    // returns the first.
    if (fSorted) {
        int32_t index;
        return Find(aValue, index) ? index : -1;
    }
    auto it = std::find(fList.begin(), fList.end(), aValue);
    return it == fList.end() ? -1 : static_cast<int32_t>(it - fList.begin());
}

bool TcIntegerList::Find(int32_t aValue, int32_t& aIndex) const {
    return BinarySearch(
        Count(),
        [&](int32_t i) {
            const int32_t v = fList[static_cast<size_t>(i)];
            // Compared rather than subtracted, since a difference of two 32-bit values can
            // overflow.
            return v < aValue ? -1 : (v > aValue ? 1 : 0);
        },
        aIndex);
}

void TcIntegerList::SaveToStream(TStream& aStream) const {
    aStream.WriteInt32(Count());
    for (int32_t v : fList)
        aStream.WriteInt32(v);
}

void TcIntegerList::LoadFromStreamP(TStream& aStream) {
    Clear();
    int32_t count = aStream.ReadInt32();
    // A count the rest of the stream cannot hold is refused before anything
    // is allocated or read.
    if (count < 0 || int64_t(count) * 4 > aStream.Remaining()) throw EReadError("Stream read error");
    // Read into a local vector first, so a failure midway leaves the list empty rather than partly
    // filled.
    std::vector<int32_t> values(static_cast<size_t>(count));
    for (auto& v : values)
        v = aStream.ReadInt32();
    fList = std::move(values);
}

} // namespace vor
