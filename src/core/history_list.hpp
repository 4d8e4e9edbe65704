// A back/forward navigation history of texts, each with an optional object,
// with a size limit and duplicate rules. With `FreeObjects` the list owns the
// objects and frees those of the entries it drops. It can fill a menu through
// the small `IHistoryMenu` interface that the desktop implements.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/format.hpp"
#include "core/strings.hpp"

namespace vor {

enum class TcHistoryList_Direction : uint8_t { hldAdd, hldNext, hldPrevious };

//! The menu a history fills: cleared, then one item per entry.
class IHistoryMenu {
public:
    virtual ~IHistoryMenu() = default;
    virtual void ClearItems() = 0;
    virtual void AddMenuItem(const std::string& aCaption, std::function<void()> aOnClick) = 0;
};

template <class T> class TcHistoryList {
public:
    struct Entry {
        std::string Str;
        T* Obj = nullptr;
    };

    TcHistoryList() = default;
    TcHistoryList(const TcHistoryList&) = delete;
    TcHistoryList& operator=(const TcHistoryList&) = delete;
    ~TcHistoryList() {
        if (!fFreeObjects) return;
        // An object may stand in several entries; it is freed once.
        while (!fEntries.empty()) {
            T* obj = fEntries.back().Obj;
            fEntries.pop_back();
            if (obj && !Holds(obj)) delete obj;
        }
    }

    int32_t Count() const noexcept { return static_cast<int32_t>(fEntries.size()); }
    const Entry& operator[](int32_t aIndex) const { return fEntries.at(static_cast<size_t>(aIndex)); }
    int32_t Index() const noexcept { return fIndex; }
    TcHistoryList_Direction LastDirection() const noexcept { return fLastDirection; }
    bool FreeObjects() const noexcept { return fFreeObjects; }
    void SetFreeObjects(bool aValue) noexcept { fFreeObjects = aValue; }

    int32_t MaxHistorySize = 25;
    bool FlushTrailingOnAdd = false;
    bool LastRetrievedSelectable = false;
    bool IgnoreDuplicates = false;

    void AddItem(std::string_view aStr, T* aObj) {
        if (FlushTrailingOnAdd) {
            while (Count() > fIndex + 2)
                RemoveAt(Count() - 1, aObj);
        } else if (fIndex + 1 >= 0 && fIndex + 1 < Count() &&
                   fEntries[static_cast<size_t>(fIndex + 1)].Str == aStr) {
            RemoveAt(fIndex + 1, aObj);
        }
        if (IgnoreDuplicates) {
            for (int32_t i = Count() - 1; i >= 0; --i) {
                const Entry& e = fEntries[static_cast<size_t>(i)];
                if (SameText(e.Str, aStr) || (aObj && e.Obj == aObj)) RemoveAt(i, aObj);
            }
        }
        fEntries.push_back(Entry{std::string(aStr), aObj});
        fIndex = Count() - 1;
        fLastDirection = TcHistoryList_Direction::hldAdd;
        while (Count() > MaxHistorySize && Count() > 0)
            RemoveAt(0, aObj);
        if (fIndex > Count() - 1) fIndex = Count() - 1;
    }
    //! The text is the object's address.
    void AddItem(T* aObj) { AddItem(Format("%p", {static_cast<const void*>(aObj)}), aObj); }
    void AddItem(std::string_view aStr) { AddItem(aStr, nullptr); }

    bool HasPrevious() const noexcept { return fIndex >= 0 && Count() >= (LastRetrievedSelectable ? 1 : 2); }
    bool HasNext() const noexcept { return Count() > 1 && fIndex < Count() - 1; }

    //! Steps back; without a previous entry aObj becomes nullptr and aStr stays.
    bool Previous(std::string& aStr, T*& aObj) {
        aObj = nullptr;
        if (!HasPrevious()) return false;
        int32_t index = fIndex;
        if (fLastDirection == TcHistoryList_Direction::hldAdd && !LastRetrievedSelectable) --index;
        if (fLastDirection == TcHistoryList_Direction::hldNext) --index;
        if (index < 0 || index >= Count()) return false;
        aStr = fEntries[static_cast<size_t>(index)].Str;
        aObj = fEntries[static_cast<size_t>(index)].Obj;
        fIndex = index - 1;
        fLastDirection = TcHistoryList_Direction::hldPrevious;
        return true;
    }
    std::string Previous() {
        std::string s;
        T* o;
        Previous(s, o);
        return s;
    }
    T* PreviousObject() {
        std::string s;
        T* o;
        Previous(s, o);
        return o;
    }

    //! Steps forward; nothing happens without a next entry.
    bool Next(std::string& aStr, T*& aObj) {
        if (!HasNext()) return false;
        if (fLastDirection == TcHistoryList_Direction::hldPrevious) ++fIndex;
        fIndex = std::min(fIndex + 1, Count() - 1);
        aStr = fEntries[static_cast<size_t>(fIndex)].Str;
        aObj = fEntries[static_cast<size_t>(fIndex)].Obj;
        fLastDirection = TcHistoryList_Direction::hldNext;
        return true;
    }
    std::string Next() {
        std::string s;
        T* o = nullptr;
        Next(s, o);
        return s;
    }
    T* NextObject() {
        std::string s;
        T* o = nullptr;
        Next(s, o);
        return o;
    }

    void Last() noexcept { fIndex = Count() - 1; }

    //! Clears the menu, then adds one item per entry in order, captioned with
    //! its text; a click calls aOnClick with the entry's text and object.
    void AddHistoryToMenu(IHistoryMenu& aMenu, std::function<void(const std::string&, T*)> aOnClick) const {
        aMenu.ClearItems();
        for (const auto& e : fEntries)
            aMenu.AddMenuItem(e.Str, [aOnClick, str = e.Str, obj = e.Obj] {
                if (aOnClick) aOnClick(str, obj);
            });
    }

private:
    //! Drops an entry, freeing its object when owned, except aKeep: the object
    //! being added may already be in the list and must survive.
    void RemoveAt(int32_t aIndex, const T* aKeep) {
        T* obj = fEntries[static_cast<size_t>(aIndex)].Obj;
        fEntries.erase(fEntries.begin() + aIndex);
        if (fFreeObjects && obj && obj != aKeep && !Holds(obj)) delete obj;
    }
    bool Holds(const T* aObj) const noexcept {
        for (const auto& e : fEntries)
            if (e.Obj == aObj) return true;
        return false;
    }

    std::vector<Entry> fEntries;
    int32_t fIndex = -1;
    TcHistoryList_Direction fLastDirection = TcHistoryList_Direction::hldAdd;
    bool fFreeObjects = false;
};

} // namespace vor
