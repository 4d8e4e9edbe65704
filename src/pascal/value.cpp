// Heap objects of the VM: freeing, creating and deep-copying values.
#include "pascal/value.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

#include "core/memory_pages.hpp"

namespace vor::pascal {

static void ReleaseSlots(Slot* from, Slot* to) {
    for (Slot* s = from; s != to; ++s)
        if (s->tag) Release(s->p);
}

// The most elements an array holds: its block size stays far from overflow.
constexpr size_t kMostElements = size_t(1) << 28;

// Blocks of this size and more ask the kernel for huge pages where it gives
// them on request: a large array is then touched with a handful of page
// faults instead of one for every 4 KiB.
constexpr size_t kHugeBlock = kHugePageSize;

static void AdviseHugePages(void* aBlock, size_t aSize) {
    if (aSize >= kHugeBlock) AdviseWholePages(aBlock, aSize, kHugePageSize, MADV_HUGEPAGE);
}

static size_t BlockSize(size_t aCount) {
    if (aCount > kMostElements) throw std::bad_alloc();
    return sizeof(ArrObj) + aCount * sizeof(Slot);
}

ArrObj* ArrObj::Make(const Layout* aLayout, size_t aCount) {
    // calloc: large blocks come as fresh zero pages, touched only when used
    const size_t size = BlockSize(aCount);
    void* m = std::calloc(1, size);
    if (!m) throw std::bad_alloc();
    AdviseHugePages(m, size);
    return new (m) ArrObj(aLayout, static_cast<uint32_t>(aCount));
}

ArrObj* ArrObj::Resize(ArrObj* aArray, size_t aCount) {
    ArrObj* a = aArray;
    const size_t old = a->size;
    if (aCount > a->capacity) {
        // grow by half again at least, so that growing one by one stays linear
        const size_t room =
            std::max<size_t>(aCount, std::min(kMostElements, size_t{a->capacity} + a->capacity / 2 + 4));
        const size_t size = BlockSize(room);
        void* m = std::realloc(a, size);
        if (!m) throw std::bad_alloc();
        AdviseHugePages(m, size);
        a = static_cast<ArrObj*>(m);
        a->capacity = static_cast<uint32_t>(room);
    }
    if (aCount > old) std::memset(static_cast<void*>(a->Elems() + old), 0, (aCount - old) * sizeof(Slot));
    a->size = static_cast<uint32_t>(aCount);
    return a;
}

void ArrObj::Free(ArrObj* aArray) {
    aArray->~ArrObj();
    std::free(aArray);
}

void FreeHeap(HeapObj* o) {
    switch (o->kind) {
    case HeapKind::String:
        delete static_cast<StrObj*>(o);
        break;
    case HeapKind::Variant:
        delete static_cast<VarObj*>(o);
        break;
    case HeapKind::Array: {
        auto* a = static_cast<ArrObj*>(o);
        // elements of a scalar kind own nothing: no need to look at each
        if (!a->layout || IsManaged(a->layout->elem) || a->layout->elemSub >= 0)
            ReleaseSlots(a->begin(), a->end());
        ArrObj::Free(a);
        break;
    }
    case HeapKind::Record: {
        auto* r = static_cast<RecObj*>(o);
        ReleaseSlots(r->fields.data(), r->fields.data() + r->fields.size());
        delete r;
        break;
    }
    }
}

const Variant& VarOf(const Slot& s) {
    static const Variant empty;
    return s.p ? static_cast<VarObj*>(s.p)->v : empty;
}

void InitElements(const std::vector<Layout>& layouts, const Layout& l, Slot* from, Slot* to) {
    // the slots come zeroed (value-initialised by resize): only elements that
    // are records or static arrays need their own value
    if (l.elemSub < 0) return;
    for (Slot* s = from; s != to; ++s) {
        s->p = NewValue(layouts, l.elemSub);
        s->tag = 1;
    }
}

HeapObj* NewValue(const std::vector<Layout>& layouts, int32_t layout) {
    const Layout& l = layouts.at(static_cast<size_t>(layout));
    if (l.kind == Layout::Kind::Record) {
        auto* r = new RecObj(&l);
        r->fields.resize(l.fields.size());
        for (size_t i = 0; i < l.fields.size(); ++i) {
            r->fields[i].i = 0;
            r->fields[i].tag = 0;
            if (l.sub[i] >= 0) {
                r->fields[i].p = NewValue(layouts, l.sub[i]);
                r->fields[i].tag = 1;
            }
        }
        return r;
    }
    auto* a = ArrObj::Make(&l, static_cast<size_t>(l.count));
    InitElements(layouts, l, a->begin(), a->end());
    return a;
}

// Copies a record or static array: value-type parts are copied, managed
// references shared, dynamic arrays shared (they are reference types).
static void CopySlots(const Slot* from, size_t n, Slot* to) {
    for (size_t i = 0; i < n; ++i) {
        const Slot& s = from[i];
        to[i] = s;
        if (!s.tag) continue;
        HeapObj* o = s.p;
        bool value = o->kind == HeapKind::Record ||
                     (o->kind == HeapKind::Array &&
                      static_cast<ArrObj*>(o)->layout->kind == Layout::Kind::StaticArray);
        if (value) {
            to[i].p = CloneValue({}, o);
        } else {
            AddRef(o);
        }
    }
}

HeapObj* CloneValue(const std::vector<Layout>& /*layouts*/, HeapObj* o) {
    if (!o) return nullptr;
    if (o->kind == HeapKind::Record) {
        auto* src = static_cast<RecObj*>(o);
        auto* r = new RecObj(src->layout);
        r->fields.resize(src->fields.size());
        CopySlots(src->fields.data(), src->fields.size(), r->fields.data());
        return r;
    }
    if (o->kind == HeapKind::Array) {
        auto* src = static_cast<ArrObj*>(o);
        auto* a = ArrObj::Make(src->layout, src->size);
        CopySlots(src->Elems(), src->size, a->Elems());
        return a;
    }
    AddRef(o);
    return o;
}

} // namespace vor::pascal
