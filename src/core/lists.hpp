// The system's own object and integer lists.
//
// `TcBaseList<T>` is a growable array of object pointers with fixed growth
// rules (4, then doubling up to 64 slots, then a quarter or a custom step), a
// capacity limit of 0x7FFFFFF slots and a duplicates policy. It owns its
// objects for the Kill operations and for destruction; the Remove operations
// only take references out. `TcList<T>` is the unsorted list, `TcSortedList<T>`
// keeps key order by binary search with comparisons supplied by subclasses.
// The rules live once in the untyped `TcBaseListCore`; the templates add the
// element type, so each instantiation is a thin layer of casts.
//
// `TcLockList<T>` and `TcObjectList<T>` are owning lists over
// std::unique_ptr: the first locked (re-entrant) for use from several threads.
//
// Classes that implement interfaces need no common base here: interfaces are
// abstract classes without reference counting, and the owner frees the object.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "core/exceptions.hpp"
#include "core/streams.hpp"

namespace vor {

//! Index errors of the plain containers ("List index out of bounds (%d)").
VOR_DECLARE_EXCEPTION(EListError, Exception);

enum class TcList_GrowMethod : uint8_t { lgmQuarterOfCapacity = 0, lgmCustomDelta = 1 };
enum class TcList_Duplicates : uint8_t { ldAccept = 0, ldIgnore = 1, ldError = 2 };

class TcIntegerList;

//! Binary search over the entries 0 to aCount - 1, which are in ascending
//! order; aCompare(i) is negative when entry i sorts before the operand, 0
//! when equal. Stops at the first equal entry it meets; when absent, aIndex
//! is the position where the operand would be inserted.
template <class Cmp> bool BinarySearch(int32_t aCount, Cmp aCompare, int32_t& aIndex) {
    int32_t lo = 0;
    int32_t hi = aCount - 1;
    while (lo <= hi) {
        const int32_t mid =
            static_cast<int32_t>((static_cast<uint32_t>(lo) + static_cast<uint32_t>(hi)) >> 1);
        const int c = aCompare(mid);
        if (c < 0) {
            lo = mid + 1;
        } else if (c > 0) {
            hi = mid - 1;
        } else {
            aIndex = mid;
            return true;
        }
    }
    aIndex = lo;
    return false;
}

//! The untyped storage and rules of every `TcBaseList<T>`.
class TcBaseListCore {
public:
    static constexpr int32_t kMaxCapacity = 0x7FFFFFF;

    TcBaseListCore() = default;
    TcBaseListCore(const TcBaseListCore&) = delete;
    TcBaseListCore& operator=(const TcBaseListCore&) = delete;
    virtual ~TcBaseListCore() = default;

    int32_t Count() const noexcept { return fCount; }
    int32_t Capacity() const noexcept { return fCapacity; }
    //! Below Count or above `kMaxCapacity` raises "List capacity error".
    void SetCapacity(int32_t aCapacity);
    TcList_Duplicates Duplicates() const noexcept { return fDuplicates; }
    //! ldIgnore/ldError on a non-empty list raise "Cannot change duplicates state".
    void SetDuplicates(TcList_Duplicates aValue);
    int32_t CustomDelta() const noexcept { return fCustomDelta; }
    //! Sets the growth step beyond 64 slots and switches to `lgmCustomDelta`.
    void SetCustomDelta(int32_t aValue) noexcept;
    TcList_GrowMethod GrowMethod() const noexcept { return fGrowMethod; }

    //! Takes the slot out without freeing its object.
    void RemoveAt(int32_t aIndex);
    //! Count 0, capacity 0, nothing freed.
    void RemoveAll() noexcept;
    //! Takes the slot out, then frees its object.
    void KillAt(int32_t aIndex);
    //! Frees every object from the first to the last; count and capacity 0.
    void KillAll() noexcept;
    //! Frees each object whose entry in aPatternList is 1 and closes the gaps;
    //! the pattern needs exactly one entry per object. Capacity is unchanged.
    void KillMarked(const TcIntegerList& aPatternList);

protected:
    void* At(int32_t aIndex) const {
        if (aIndex < 0 || aIndex >= fCount) RaiseListIndexOutOfBounds();
        return fArray[aIndex];
    }
    void SetAt(int32_t aIndex, void* aObject) {
        if (aIndex < 0 || aIndex >= fCount) RaiseListIndexOutOfBounds();
        fArray[aIndex] = aObject;
    }
    void* const* Array() const noexcept { return fArray.get(); }
    //! Inserts at 0..Count, growing first when full.
    void InsertAt(int32_t aIndex, void* aObject);
    void ExchangeAt(int32_t aIndex1, int32_t aIndex2);
    int32_t IndexOfPtr(const void* aObject) const noexcept;
    //! Shallow copy of another list's slots and capacity.
    void AssignSlots(const TcBaseListCore& aOther);
    //! Frees one object of the element type; never called for nullptr.
    virtual void FreeObject(void* aObject) noexcept = 0;

    void WriteHeader(TStream& aStream) const;
    //! Reads count, capacity (ignored) and duplicates; resets the growth rule,
    //! sets the duplicates policy and the capacity to the count. The list must
    //! be empty. Returns the count.
    int32_t ReadHeader(TStream& aStream);

private:
    void Grow();

    std::unique_ptr<void*[]> fArray;
    int32_t fCustomDelta = 100;
    int32_t fCount = 0;
    int32_t fCapacity = 0;
    TcList_GrowMethod fGrowMethod = TcList_GrowMethod::lgmQuarterOfCapacity;
    TcList_Duplicates fDuplicates = TcList_Duplicates::ldAccept;
};

template <class T> class TcBaseList : public TcBaseListCore {
public:
    ~TcBaseList() override { KillAll(); }

    T* Objects(int32_t aIndex) const { return static_cast<T*>(At(aIndex)); }
    T* GetObject(int32_t aIndex) const { return Objects(aIndex); }
    T* operator[](int32_t aIndex) const { return Objects(aIndex); }

    //! Adds an object the list then owns; returns its index.
    virtual int32_t Add(T* aObject) = 0;
    int32_t Add(std::unique_ptr<T> aObject) {
        // Add either stores the object or, under ldIgnore, finds it stored
        // already; in both cases the list holds it afterwards. When Add
        // raises, the object is freed here.
        int32_t index = Add(aObject.get());
        aObject.release();
        return index;
    }
    //! `Add` of every object of another list in order; references are shared.
    void AddList(const TcBaseList& aList) {
        const int32_t count = aList.Count(); // fixed first: the list may be this one
        for (int32_t i = 0; i < count; ++i)
            Add(aList.Objects(i));
    }

    //! First slot holding the same reference, -1 when absent.
    int32_t IndexOf(const T* aObject) const noexcept { return IndexOfPtr(aObject); }
    //! Frees the object; returns its former index.
    int32_t Kill(T* aObject) {
        int32_t index = IndexOf(aObject);
        if (index < 0) RaiseObjectNotInList();
        KillAt(index);
        return index;
    }
    //! Takes the object out without freeing it; returns its former index.
    int32_t Remove(const T* aObject) {
        int32_t index = IndexOf(aObject);
        if (index < 0) RaiseObjectNotInList();
        RemoveAt(index);
        return index;
    }
    //! Removes and returns the last object (the caller owns it); nullptr when empty.
    T* Pop() {
        if (Count() == 0) return nullptr;
        T* last = Objects(Count() - 1);
        RemoveAt(Count() - 1);
        return last;
    }
    T* Top() const { return Count() == 0 ? nullptr : Objects(Count() - 1); }

    //! Count, capacity, duplicates byte, then each object as `SaveObject` writes it.
    void SaveToStream(TStream& aStream) const {
        WriteHeader(aStream);
        for (int32_t i = 0; i < Count(); ++i)
            SaveObject(aStream, Objects(i));
    }
    //! Replaces the content with the list read from the stream; on failure
    //! every object read so far is freed and the list is left empty.
    void LoadFromStream(TStream& aStream) {
        KillAll();
        try {
            int32_t count = ReadHeader(aStream);
            for (int32_t i = 0; i < count; ++i) {
                std::unique_ptr<T> object = LoadObject(aStream);
                Add(std::move(object));
            }
        } catch (...) {
            KillAll();
            throw;
        }
    }

    class Iterator {
    public:
        Iterator(void* const* aSlot) : fSlot(aSlot) {}
        T* operator*() const noexcept { return static_cast<T*>(*fSlot); }
        Iterator& operator++() noexcept {
            ++fSlot;
            return *this;
        }
        bool operator==(const Iterator&) const = default;

    private:
        void* const* fSlot;
    };
    Iterator begin() const noexcept { return Iterator(Array()); }
    Iterator end() const noexcept { return Iterator(Array() + Count()); }

protected:
    //! The object read from the stream; nothing in the base class.
    virtual std::unique_ptr<T> LoadObject(TStream& aStream) {
        (void)aStream;
        return nullptr;
    }
    virtual void SaveObject(TStream& aStream, const T* aObject) const {
        (void)aStream;
        (void)aObject;
    }
    void FreeObject(void* aObject) noexcept override { delete static_cast<T*>(aObject); }
};

//! The unsorted list with a duplicates policy (by identity).
template <class T> class TcList : public TcBaseList<T> {
public:
    using TcBaseList<T>::Add;

    int32_t Add(T* aObject) override { return Insert(this->Count(), aObject); }
    //! Under ldIgnore the same reference is skipped (returns its index),
    //! under ldError it raises "Attempt to insert duplicate object".
    int32_t Insert(int32_t aIndex, T* aObject) {
        if (this->Duplicates() != TcList_Duplicates::ldAccept) {
            int32_t existing = this->IndexOf(aObject);
            if (existing >= 0) {
                if (this->Duplicates() == TcList_Duplicates::ldError) RaiseDuplicateObject();
                return existing;
            }
        }
        this->InsertAt(aIndex, aObject);
        return aIndex;
    }
    //! Replaces the reference (nothing freed).
    void SetObject(int32_t aIndex, T* aObject) { this->SetAt(aIndex, aObject); }
    void Exchange(int32_t aIndex1, int32_t aIndex2) { this->ExchangeAt(aIndex1, aIndex2); }
    int32_t Push(T* aObject) { return Add(aObject); }
    //! Shallow copy: both lists then refer to the same objects, and only one
    //! of them may free them (call `RemoveAll` on the other).
    void Assign(const TcBaseList<T>& aList) { this->AssignSlots(aList); }
};

//! A list kept in key order. Subclasses supply both comparisons: negative when
//! the list object sorts before the operand, 0 when equal, positive after.
template <class T> class TcSortedList : public TcList<T> {
public:
    using TcBaseList<T>::Add;

    virtual int Compare(const T* aObject, const T* aOther) const = 0;
    virtual int Compare(const T* aObject, std::string_view aKeyValue) const = 0;

    //! Binary search; aPos is the first entry whose key is not below the
    //! operand (the first of an equal run under ldAccept).
    bool Search(std::string_view aKeyValue, int32_t& aPos) const {
        return DoSearch([&](const T* o) { return Compare(o, aKeyValue); }, aPos);
    }
    bool Search(const T* aObject, int32_t& aPos) const {
        return DoSearch([&](const T* o) { return Compare(o, aObject); }, aPos);
    }
    //! Inserts at the sorted position; an equal entry raises "Attempt to
    //! insert duplicate object" unless duplicates are accepted.
    int32_t Add(T* aObject) override {
        int32_t pos;
        if (Search(aObject, pos) && this->Duplicates() != TcList_Duplicates::ldAccept) RaiseDuplicateObject();
        return TcList<T>::Insert(pos, aObject);
    }
    int32_t PosOf(std::string_view aKeyValue) const {
        int32_t pos;
        return Search(aKeyValue, pos) ? pos : -1;
    }
    //! Under ldAccept the slot of this very object within its equal run.
    int32_t PosOf(const T* aObject) const {
        int32_t pos;
        if (!Search(aObject, pos)) return -1;
        if (this->Duplicates() != TcList_Duplicates::ldAccept) return pos;
        for (int32_t i = pos; i < this->Count(); ++i)
            if (this->Objects(i) == aObject) return i;
        return -1;
    }
    T* Find(std::string_view aKeyValue) const {
        int32_t pos;
        return Search(aKeyValue, pos) ? this->Objects(pos) : nullptr;
    }

private:
    template <class Cmp> bool DoSearch(Cmp aCompare, int32_t& aPos) const {
        int32_t lo = 0;
        int32_t hi = this->Count() - 1;
        bool found = false;
        while (hi >= lo) {
            int32_t mid = static_cast<int32_t>((static_cast<uint32_t>(lo) + static_cast<uint32_t>(hi)) >> 1);
            int c = aCompare(this->Objects(mid));
            if (c < 0) {
                lo = mid + 1;
            } else {
                hi = mid - 1;
                if (c == 0) {
                    found = true;
                    if (this->Duplicates() != TcList_Duplicates::ldAccept) lo = mid;
                }
            }
        }
        aPos = lo;
        return found;
    }
};

//! A list of 32-bit integers, optionally sorted.
class TcIntegerList {
public:
    TcIntegerList() = default;

    int32_t Count() const noexcept { return static_cast<int32_t>(fList.size()); }
    int32_t Capacity() const noexcept { return static_cast<int32_t>(fList.capacity()); }
    void SetCapacity(int32_t aCapacity);
    int32_t Values(int32_t aIndex) const {
        Check(aIndex);
        return fList[static_cast<size_t>(aIndex)];
    }
    int32_t operator[](int32_t aIndex) const { return Values(aIndex); }
    //! Replaces a value; ignores the sort order.
    void SetInteger(int32_t aIndex, int32_t aValue) {
        Check(aIndex);
        fList[static_cast<size_t>(aIndex)] = aValue;
    }
    bool Sorted() const noexcept { return fSorted; }
    //! True sorts the values ascending at once; false keeps the order.
    void SetSorted(bool aValue);
    bool IgnoreDuplicates() const noexcept { return fIgnoreDuplicates; }
    void SetIgnoreDuplicates(bool aValue) noexcept { fIgnoreDuplicates = aValue; }

    //! Appends (unsorted) or inserts at the sorted position; a sorted list with
    //! `IgnoreDuplicates` skips a value it holds. Returns the index.
    int32_t Add(int32_t aValue);
    //! Inserts at 0..Count, ignoring the sort order.
    void Insert(int32_t aIndex, int32_t aValue);
    void RemoveAt(int32_t aIndex);
    //! An absent value raises "Object not in list".
    void Remove(int32_t aValue);
    int32_t IndexOf(int32_t aValue) const;
    //! Binary search: stops at the first equal value it meets; when absent,
    //! aIndex is the insertion position.
    bool Find(int32_t aValue, int32_t& aIndex) const;
    bool EqualTo(const TcIntegerList& aOther) const noexcept { return fList == aOther.fList; }
    void Assign(const TcIntegerList& aOther) { fList = aOther.fList; }
    void Clear() noexcept { fList.clear(); }

    //! int32 count, then the values.
    void SaveToStream(TStream& aStream) const;
    //! Clears, then reads into this list (`Sorted` and `IgnoreDuplicates` are not stored).
    void LoadFromStreamP(TStream& aStream);
    static TcIntegerList LoadFromStream(TStream& aStream) {
        TcIntegerList list;
        list.LoadFromStreamP(aStream);
        return list;
    }

    auto begin() const noexcept { return fList.begin(); }
    auto end() const noexcept { return fList.end(); }

private:
    void Check(int32_t aIndex) const;

    std::vector<int32_t> fList;
    bool fSorted = false;
    bool fIgnoreDuplicates = false;
};

//! An owning list behind a re-entrant lock, for use from several threads.
//! `LockList` gives access to the items while it is held.
template <class T> class TcLockList {
public:
    using Items = std::vector<std::unique_ptr<T>>;

    class Locked {
    public:
        explicit Locked(TcLockList& aOwner) : fGuard(aOwner.fLock), fItems(aOwner.fItems) {}
        Items* operator->() const noexcept { return &fItems; }
        Items& operator*() const noexcept { return fItems; }

    private:
        std::unique_lock<std::recursive_mutex> fGuard;
        Items& fItems;
    };

    TcLockList() = default;
    TcLockList(const TcLockList&) = delete;
    TcLockList& operator=(const TcLockList&) = delete;
    ~TcLockList() { FreeItems(); }

    Locked LockList() { return Locked(*this); }
    void Add(std::unique_ptr<T> aItem) {
        std::lock_guard guard(fLock);
        fItems.push_back(std::move(aItem));
    }
    //! Takes the item out and hands it back; nullptr when absent.
    std::unique_ptr<T> Remove(const T* aItem) {
        std::lock_guard guard(fLock);
        for (auto it = fItems.begin(); it != fItems.end(); ++it) {
            if (it->get() == aItem) {
                std::unique_ptr<T> item = std::move(*it);
                fItems.erase(it);
                return item;
            }
        }
        return nullptr;
    }
    int32_t Count() {
        std::lock_guard guard(fLock);
        return static_cast<int32_t>(fItems.size());
    }
    //! Frees every item from the last to the first, then empties the list.
    void FreeItems() noexcept {
        std::lock_guard guard(fLock);
        while (!fItems.empty())
            fItems.pop_back();
    }

private:
    std::recursive_mutex fLock;
    Items fItems;
};

//! An owning object list; `RemoveAll` empties it and hands the objects back.
template <class T> class TcObjectList {
public:
    TcObjectList() = default;
    TcObjectList(TcObjectList&&) noexcept = default;
    TcObjectList& operator=(TcObjectList&&) noexcept = default;

    int32_t Count() const noexcept { return static_cast<int32_t>(fItems.size()); }
    T* operator[](int32_t aIndex) const { return Get(aIndex); }
    T* Get(int32_t aIndex) const {
        if (aIndex < 0 || aIndex >= Count())
            throw EListError(Format("List index out of bounds (%d)", {aIndex}));
        return fItems[static_cast<size_t>(aIndex)].get();
    }
    T* Add(std::unique_ptr<T> aItem) {
        fItems.push_back(std::move(aItem));
        return fItems.back().get();
    }
    int32_t IndexOf(const T* aItem) const noexcept {
        for (size_t i = 0; i < fItems.size(); ++i)
            if (fItems[i].get() == aItem) return static_cast<int32_t>(i);
        return -1;
    }
    //! Takes one object out and hands it back; nullptr when absent.
    std::unique_ptr<T> Extract(const T* aItem) {
        int32_t index = IndexOf(aItem);
        if (index < 0) return nullptr;
        std::unique_ptr<T> item = std::move(fItems[static_cast<size_t>(index)]);
        fItems.erase(fItems.begin() + index);
        return item;
    }
    //! Frees the object at the index.
    void Delete(int32_t aIndex) {
        Get(aIndex);
        fItems.erase(fItems.begin() + aIndex);
    }
    void Clear() noexcept { fItems.clear(); }
    //! Empties the list without freeing: the objects go back to the caller.
    [[nodiscard]] std::vector<std::unique_ptr<T>> RemoveAll() noexcept { return std::exchange(fItems, {}); }

    auto begin() const noexcept { return fItems.begin(); }
    auto end() const noexcept { return fItems.end(); }

private:
    std::vector<std::unique_ptr<T>> fItems;
};

} // namespace vor
