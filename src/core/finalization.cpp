/*
 * Keeps a locked list of objects with the function that frees each, and frees them in reverse
 * order of registration on request or when the list itself is destroyed.
 */
#include "core/finalization.hpp"

#include <mutex>
#include <vector>

namespace vor {

namespace {

struct Entry {
    void* object;
    void (*free)(void*);
};

struct FinalizationList {
    std::mutex lock;
    std::vector<Entry> entries;
    ~FinalizationList() { FreeFinalizationList(); }
};

FinalizationList& List() {
    static FinalizationList list;
    return list;
}

} // namespace

void detail::RegisterFinalizer(void* aObject, void (*aFree)(void*)) {
    FinalizationList& list = List();
    std::lock_guard<std::mutex> guard(list.lock);
    list.entries.push_back({aObject, aFree});
}

void FreeFinalizationList() {
    FinalizationList& list = List();
    std::vector<Entry> entries;
    {
        std::lock_guard<std::mutex> guard(list.lock);
        // The entries are taken out under the lock but freed outside it, so a destructor that
        // registers another object does not deadlock.
        entries.swap(list.entries);
    }
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        try {
            it->free(it->object);
        } catch (...) {
            // A failing destructor must not keep the others from being freed.
        }
    }
}

} // namespace vor
