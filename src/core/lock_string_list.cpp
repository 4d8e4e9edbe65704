/*
 * Runs each operation on the inner list while a local guard holds the lock, so the lock goes when
 * the method returns and also when the call throws. Changing methods take the write guard; queries
 * take the read guard, which gives only const access to the list.
 */
#include "core/lock_string_list.hpp"

namespace vor {

int32_t TcBaseLockStringList::AddObject(std::string_view aValue, void* aObject) {
    auto list = WriteLocked();
    return list->AddObject(aValue, aObject);
}

void TcBaseLockStringList::AddStrings(const TStringList& aStrings) {
    auto list = WriteLocked();
    list->AddStrings(aStrings);
}

void TcBaseLockStringList::Put(int32_t aIndex, std::string aValue) {
    auto list = WriteLocked();
    list->Put(aIndex, std::move(aValue));
}

void TcBaseLockStringList::Delete(int32_t aIndex) {
    auto list = WriteLocked();
    list->Delete(aIndex);
}

void TcBaseLockStringList::Clear() {
    auto list = WriteLocked();
    list->Clear();
}

void TcBaseLockStringList::SetSorted(bool aValue) {
    auto list = WriteLocked();
    list->SetSorted(aValue);
}

std::string TcBaseLockStringList::Get(int32_t aIndex) {
    auto list = ReadLocked();
    return list->Get(aIndex);
}

// The number can be out of date as soon as it is returned, so a loop over the indices needs one
// guard held around the whole loop.
int32_t TcBaseLockStringList::Count() {
    auto list = ReadLocked();
    return list->Count();
}

bool TcBaseLockStringList::Find(std::string_view aValue, int32_t& aIndex) {
    auto list = ReadLocked();
    int index = 0;
    bool found = list->Find(aValue, index);
    aIndex = index;
    return found;
}

int32_t TcBaseLockStringList::IndexOf(std::string_view aValue) {
    auto list = ReadLocked();
    return list->IndexOf(aValue);
}

bool TcBaseLockStringList::Sorted() {
    auto list = ReadLocked();
    return list->Sorted();
}

} // namespace vor
