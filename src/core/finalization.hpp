// The program-wide finalization list: process-wide singletons created on first
// use register here and are freed at program end, last registered first.
#pragma once

#include <memory>

namespace vor {

namespace detail {
void RegisterFinalizer(void* aObject, void (*aFree)(void*));
}

//! Hands aObject to the list (any thread); returns it for use. It is freed at
//! program end (or by `FreeFinalizationList`); a failure while freeing one
//! object does not stop the freeing of the others.
template <class T> T* RegisterForFinalization(std::unique_ptr<T> aObject) {
    T* object = aObject.release();
    detail::RegisterFinalizer(object, [](void* p) { delete static_cast<T*>(p); });
    return object;
}

//! Frees the registered objects, last registered first, and empties the list.
//! Runs by itself at program end.
void FreeFinalizationList();

} // namespace vor
