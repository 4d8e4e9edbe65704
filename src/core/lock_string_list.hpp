// String lists whose every operation runs under a read or a write lock, for
// sharing between threads: `TcLockWStringList` with one re-entrant mutex for
// both, `TcLockRWStringList` with a many-readers/one-writer lock. Each
// operation holds the lock only for itself; a caller that needs several
// operations as one unit takes `ReadLockList`/`WriteLockList` (or the guards
// `ReadLocked`/`WriteLocked`) and works on the inner list directly. On the
// many-readers list the lock is not re-entrant: while holding it, use only
// the inner list.
#pragma once

#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "core/strings.hpp"

namespace vor {

class TcBaseLockStringList {
public:
    TcBaseLockStringList() = default;
    TcBaseLockStringList(const TcBaseLockStringList&) = delete;
    TcBaseLockStringList& operator=(const TcBaseLockStringList&) = delete;
    virtual ~TcBaseLockStringList() = default;

    virtual void BeginRead() = 0;
    virtual void BeginWrite() = 0;
    virtual void EndRead() = 0;
    virtual void EndWrite() = 0;

    // Under the write lock.
    int32_t Add(std::string_view aValue) { return AddObject(aValue, nullptr); }
    int32_t AddObject(std::string_view aValue, void* aObject);
    void AddStrings(const TStringList& aStrings);
    void Put(int32_t aIndex, std::string aValue);
    void Delete(int32_t aIndex);
    void Clear();
    void SetSorted(bool aValue);

    // Under the read lock; the strings are copies, safe after the lock is gone.
    std::string Get(int32_t aIndex);
    std::string Strings(int32_t aIndex) { return Get(aIndex); }
    int32_t Count();
    bool Find(std::string_view aValue, int32_t& aIndex);
    int32_t IndexOf(std::string_view aValue);
    bool Sorted();

    //! Takes the read lock and returns the inner list; release with `UnReadLockList`.
    const TStringList& ReadLockList() {
        BeginRead();
        return fStrLst;
    }
    void UnReadLockList() { EndRead(); }
    //! Takes the write lock and returns the inner list; release with `UnWriteLockList`.
    TStringList& WriteLockList() {
        BeginWrite();
        return fStrLst;
    }
    void UnWriteLockList() { EndWrite(); }

    //! The inner list under the read (write) lock for the guard's lifetime.
    template <bool Write> class Locked {
    public:
        explicit Locked(TcBaseLockStringList& aList) : fList(aList) {
            Write ? fList.BeginWrite() : fList.BeginRead();
        }
        ~Locked() { Write ? fList.EndWrite() : fList.EndRead(); }
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;
        auto& operator*() const noexcept {
            if constexpr (Write)
                return fList.fStrLst;
            else
                return static_cast<const TStringList&>(fList.fStrLst);
        }
        auto* operator->() const noexcept { return &**this; }

    private:
        TcBaseLockStringList& fList;
    };
    Locked<false> ReadLocked() { return Locked<false>(*this); }
    Locked<true> WriteLocked() { return Locked<true>(*this); }

private:
    TStringList fStrLst;
};

//! One re-entrant mutex for reading and writing.
class TcLockWStringList : public TcBaseLockStringList {
public:
    void BeginRead() override { fLock.lock(); }
    void BeginWrite() override { fLock.lock(); }
    void EndRead() override { fLock.unlock(); }
    void EndWrite() override { fLock.unlock(); }

private:
    std::recursive_mutex fLock;
};

//! Many readers at once, or one writer.
class TcLockRWStringList : public TcBaseLockStringList {
public:
    void BeginRead() override { fLock.lock_shared(); }
    void BeginWrite() override { fLock.lock(); }
    void EndRead() override { fLock.unlock_shared(); }
    void EndWrite() override { fLock.unlock(); }

private:
    std::shared_mutex fLock;
};

} // namespace vor
