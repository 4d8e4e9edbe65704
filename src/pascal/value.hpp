// Run-time values of the script virtual machine: register slots and the
// reference-counted heap objects (strings, variants, arrays, records).
// Scalars (every ordinal, floats, currency, object handles) live directly in
// a slot; managed values are a pointer with the slot's tag set to 1 while it
// owns a reference. A null pointer is the empty string / nil array.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/exceptions.hpp"
#include "core/variant.hpp"

namespace vor::pascal {

struct HeapObj;

struct Slot {
    union {
        int64_t i;
        double d;
        HeapObj* p;
        Slot* ref;
    };
    uint32_t tag; // 1 while p owns a reference
};

// What a value is at run time; also the tag of a value kind in byte code.
enum class VKind : uint8_t {
    Int, // every integer type, enumerations, sets
    Bool,
    Char,
    Double,
    Currency, // int64 scaled by 10000
    DateTime, // double
    String,   // managed StrObj
    Variant,  // managed VarObj
    Object,   // handle
    Array,    // managed ArrObj (dynamic or static)
    Record,   // managed RecObj
    Proc,     // procedure value: index + 1, 0 is nil
};

inline bool IsManaged(VKind k) {
    return k == VKind::String || k == VKind::Variant || k == VKind::Array || k == VKind::Record;
}

enum class HeapKind : uint8_t { String, Variant, Array, Record };

struct HeapObj {
    int32_t rc = 1;
    HeapKind kind;
    explicit HeapObj(HeapKind k) : kind(k) {}
};

struct StrObj : HeapObj {
    std::string s;
    StrObj() : HeapObj(HeapKind::String) {}
    explicit StrObj(std::string v) : HeapObj(HeapKind::String), s(std::move(v)) {}
};

struct VarObj : HeapObj {
    Variant v;
    VarObj() : HeapObj(HeapKind::Variant) {}
    explicit VarObj(Variant x) : HeapObj(HeapKind::Variant), v(std::move(x)) {}
};

// Shape of an array or record, so that copies and releases know which
// parts are managed. Layouts are numbered per module.
struct Layout {
    enum class Kind : uint8_t { Record, StaticArray, DynArray } kind = Kind::Record;
    std::vector<VKind> fields; // record field kinds
    std::vector<int32_t> sub;  // layout of each record/array field, or -1
    VKind elem = VKind::Int;   // array element kind
    int32_t elemSub = -1;      // layout of a record/array element
    int32_t count = 0;         // static array length
    int64_t low = 0;           // a static array's first index, as the script declared it
};

// An array's elements live right behind it, so that an element is one load
// away from the array. Made, resized and freed only through the functions
// below (the block comes from malloc).
struct ArrObj : HeapObj {
    const Layout* layout;
    uint32_t size;     // elements in use
    uint32_t capacity; // elements the block has room for

    Slot* Elems() { return reinterpret_cast<Slot*>(this + 1); }
    const Slot* Elems() const { return reinterpret_cast<const Slot*>(this + 1); }
    Slot* begin() { return Elems(); }
    Slot* end() { return Elems() + size; }
    const Slot* begin() const { return Elems(); }
    const Slot* end() const { return Elems() + size; }

    //! A new array of aCount empty (zero) elements.
    static ArrObj* Make(const Layout* aLayout, size_t aCount);
    //! aArray, which nothing else refers to, with aCount elements: the
    //! elements past the old size are empty, those past aCount the caller
    //! has released. The array may move: the result replaces aArray.
    static ArrObj* Resize(ArrObj* aArray, size_t aCount);
    //! Frees the block (the elements are released already).
    static void Free(ArrObj* aArray);

private:
    ArrObj(const Layout* aLayout, uint32_t aCount)
        : HeapObj(HeapKind::Array), layout(aLayout), size(aCount), capacity(aCount) {}
};
static_assert(sizeof(ArrObj) % alignof(Slot) == 0);

struct RecObj : HeapObj {
    const Layout* layout;
    std::vector<Slot> fields;
    explicit RecObj(const Layout* l) : HeapObj(HeapKind::Record), layout(l) {}
};

void FreeHeap(HeapObj* o);

inline void AddRef(HeapObj* o) {
    if (o) ++o->rc;
}
inline void Release(HeapObj* o) {
    if (o && --o->rc == 0) FreeHeap(o);
}
// Drops whatever the slot owns and leaves it empty.
inline void ClearSlot(Slot& s) {
    if (s.tag) {
        s.tag = 0;
        Release(s.p);
    }
    s.p = nullptr;
}
// Stores an owned reference (or null) into a managed slot.
inline void SetOwned(Slot& s, HeapObj* o) {
    if (s.tag) Release(s.p);
    s.p = o;
    s.tag = o ? 1 : 0;
}
// Stores a shared reference into a managed slot.
inline void SetShared(Slot& s, HeapObj* o) {
    AddRef(o);
    SetOwned(s, o);
}

//! The longest string a script can make (256 MiB): every operation that
//! would make a longer one raises "String too long".
constexpr size_t kMaxStringLength = size_t(1) << 28;

// Value helpers used by the VM, the host interface and the built-ins.
inline const std::string& StrOf(const Slot& s) {
    static const std::string empty;
    return s.p ? static_cast<StrObj*>(s.p)->s : empty;
}
inline HeapObj* NewStr(std::string v) {
    return v.empty() ? nullptr : new StrObj(std::move(v));
}
const Variant& VarOf(const Slot& s);

HeapObj* NewValue(const std::vector<Layout>& layouts, int32_t layout);
HeapObj* CloneValue(const std::vector<Layout>& layouts, HeapObj* o);
//! Gives the elements [from, to) of a freshly resized (zeroed) array their
//! initial values.
void InitElements(const std::vector<Layout>& layouts, const Layout& l, Slot* from, Slot* to);

} // namespace vor::pascal
