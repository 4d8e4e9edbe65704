// Heap objects of the VM: freeing, creating and deep-copying values.
#include "pascal/value.hpp"

namespace vor::pascal {

static void ReleaseSlots(std::vector<Slot>& v) {
    for (Slot& s : v)
        if (s.tag) Release(s.p);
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
        if (!a->layout || IsManaged(a->layout->elem) || a->layout->elemSub >= 0) ReleaseSlots(a->data);
        delete a;
        break;
    }
    case HeapKind::Record: {
        auto* r = static_cast<RecObj*>(o);
        ReleaseSlots(r->fields);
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
    auto* a = new ArrObj(&l);
    a->data.resize(static_cast<size_t>(l.count));
    InitElements(layouts, l, a->data.data(), a->data.data() + a->data.size());
    return a;
}

// Copies a record or static array: value-type parts are copied, managed
// references shared, dynamic arrays shared (they are reference types).
static void CopySlots(const std::vector<Slot>& from, std::vector<Slot>& to) {
    to.resize(from.size());
    for (size_t i = 0; i < from.size(); ++i) {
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
        CopySlots(src->fields, r->fields);
        return r;
    }
    if (o->kind == HeapKind::Array) {
        auto* src = static_cast<ArrObj*>(o);
        auto* a = new ArrObj(src->layout);
        CopySlots(src->data, a->data);
        return a;
    }
    AddRef(o);
    return o;
}

} // namespace vor::pascal
