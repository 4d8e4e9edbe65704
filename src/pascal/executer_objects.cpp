// The executer's object handles (checked, with owners and parts), the
// exception objects scripts see, and the arguments of host calls.
#include "pascal/executer.hpp"

#include <cmath>
#include <cstring>
#include <new>

#include <sys/mman.h>

#include "core/strings.hpp"
#include "pascal/big_set.hpp"
#include "pascal/executer_internal.hpp"
#include "pascal/lexer.hpp"

namespace vor::pascal {

using namespace detail;

// ---- handles

int64_t Executer::NewHandle(void* ptr, const HostClass* cls, bool owned, bool isExc) {
    uint32_t idx;
    // Freed slots are reused before the table grows. A reused slot keeps the generation FreeHandle
    // raised, so handles to its former object stay invalid.
    if (!freeHandles_.empty()) {
        idx = freeHandles_.back();
        freeHandles_.pop_back();
    } else {
        idx = static_cast<uint32_t>(handles_.size());
        handles_.push_back(HandleEntry{});
    }
    HandleEntry& e = handles_[idx];
    e.ptr = ptr;
    e.cls = cls;
    e.live = true;
    e.owned = owned;
    e.bound = false;
    e.isExc = isExc;
    SetHandlePartOf(idx, nullptr);
    // Exception handles stay out of byPtr_, so HandleFor, ForgetObject and Disown, which search by
    // pointer, cannot reach them.
    if (!isExc) byPtr_.emplace(ptr, idx);
    // The generation fills the upper 32 bits and index + 1 the lower ones, which keeps 0 free for
    // nil. Index 4 at generation 2 gives 0x0000000200000005.
    return (static_cast<int64_t>(e.gen) << 32) | (idx + 1);
}

// Returns nullptr for nil, for an index beyond the table, and for a stale handle whose slot was
// freed or given to another object, which shows in the generation.
const Executer::HandleEntry* Executer::Entry(int64_t h) const {
    uint64_t low = static_cast<uint64_t>(h) & 0xFFFFFFFFu;
    if (low == 0) return nullptr;
    size_t idx = low - 1;
    if (idx >= handles_.size()) return nullptr;
    const HandleEntry& e = handles_[idx];
    if (!e.live || e.gen != static_cast<uint32_t>(static_cast<uint64_t>(h) >> 32)) return nullptr;
    return &e;
}

// Deletes the ExcObj behind an exception handle, but for a host object drops only the bookkeeping
// and leaves the object alone. Freeing the same handle twice is harmless, because Entry rejects it
// the second time.
void Executer::FreeHandle(int64_t h) {
    const HandleEntry* ce = Entry(h);
    if (!ce) return;
    size_t idx = (static_cast<uint64_t>(h) & 0xFFFFFFFFu) - 1;
    HandleEntry& e = handles_[idx];
    // The owner link has to go before the slot is recycled. Otherwise a later ForgetPartsOf would
    // free whatever object had taken the slot.
    SetHandlePartOf(static_cast<uint32_t>(idx), nullptr);
    if (e.isExc) {
        delete static_cast<ExcObj*>(e.ptr);
    } else {
        // One object can have several handles, so only the record with this index is removed. The
        // loop must stop there, since the erase invalidates the iterator.
        auto range = byPtr_.equal_range(e.ptr);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == idx) {
                byPtr_.erase(it);
                break;
            }
    }
    e.live = false;
    e.ptr = nullptr;
    ++e.gen;
    freeHandles_.push_back(static_cast<uint32_t>(idx));
}

// One handle per object and class line: the same object seen under an
// unrelated class (several script classes bound to one C++ class) gets a
// handle of its own, so each keeps the checks of its class.
int64_t Executer::HandleFor(void* object, const HostClass* cls, bool owned) {
    if (!object) return 0;
    auto range = byPtr_.equal_range(object);
    for (auto it = range.first; it != range.second; ++it) {
        HandleEntry& e = handles_[it->second];
        // A missing class on either side counts as related, so an untyped handle is reused rather
        // than doubled.
        bool related = !cls || !e.cls || cls->InheritsFrom(e.cls) || e.cls->InheritsFrom(cls);
        if (!related) continue;
        // The class only moves towards the more derived one. A handle first made as TObject and
        // later seen as a descendant takes the descendant, and asking for TObject again does not
        // widen it.
        if (cls && (!e.cls || cls->InheritsFrom(e.cls))) e.cls = cls;
        // Ownership is sticky: a later call with owned false does not take it away. Disown does
        // that.
        e.owned = e.owned || owned;
        return (static_cast<int64_t>(e.gen) << 32) | (it->second + 1);
    }
    return NewHandle(object, cls, owned, false);
}

void* Executer::Deref(int64_t handle, const HostClass* expected) const {
    if (handle == 0) throw EScriptError(ErrorCode::NilObject, "Access to a nil object");
    const HandleEntry* e = Entry(handle);
    if (!e) throw EScriptError(ErrorCode::NilObject, "Invalid object reference");
    // A null expected class skips the check. An entry without a class fails against every expected
    // one.
    if (expected && (!e->cls || !e->cls->InheritsFrom(expected)))
        throw EScriptError(ErrorCode::InvalidCast, "Invalid class typecast");
    return e->ptr;
}

// Keeps partOf and byOwner_ in step: an entry with an owner has one record under that owner, and
// an entry without one has none. A null owner just detaches the handle.
void Executer::SetHandlePartOf(uint32_t aIndex, const void* aOwner) {
    HandleEntry& e = handles_[aIndex];
    if (e.partOf == aOwner) return;
    if (e.partOf) {
        auto range = byOwner_.equal_range(e.partOf);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == aIndex) {
                byOwner_.erase(it);
                break;
            }
    }
    e.partOf = aOwner;
    if (aOwner) byOwner_.emplace(aOwner, aIndex);
}

// Frees the handles of everything inside aOwner, level by level through a work list, but not the
// handles of aOwner itself.
void Executer::ForgetPartsOf(const void* aOwner) {
    std::vector<const void*> owners{aOwner};
    while (!owners.empty()) {
        const void* owner = owners.back();
        owners.pop_back();
        // The indices are copied first because FreeHandle erases from byOwner_, which would break
        // the range being walked.
        std::vector<uint32_t> parts;
        auto range = byOwner_.equal_range(owner);
        for (auto it = range.first; it != range.second; ++it)
            parts.push_back(it->second);
        for (uint32_t i : parts) {
            HandleEntry& e = handles_[i];
            if (!e.live) continue;
            // The pointer must be saved before FreeHandle clears it.
            owners.push_back(e.ptr);
            FreeHandle((static_cast<int64_t>(e.gen) << 32) | (i + 1));
        }
    }
}

// Climbs a single step, which is enough because links are stored to the top owner. An object with
// no owner is its own root.
const void* Executer::OwnerRoot(const void* aObject) const {
    auto range = byPtr_.equal_range(const_cast<void*>(aObject));
    for (auto it = range.first; it != range.second; ++it)
        if (handles_[it->second].live && handles_[it->second].partOf) return handles_[it->second].partOf;
    return aObject;
}

void Executer::SetPartOf(void* aObject, const void* aOwner) {
    const void* root = OwnerRoot(aOwner);
    // The new owner already lives inside aObject, or is aObject. Linking them would form a cycle,
    // so nothing changes.
    if (root == aObject) return;
    std::vector<uint32_t> moved;
    auto range = byPtr_.equal_range(aObject);
    for (auto it = range.first; it != range.second; ++it)
        moved.push_back(it->second);
    // what lived inside aObject now lives inside the new top owner
    auto parts = byOwner_.equal_range(aObject);
    for (auto it = parts.first; it != parts.second; ++it)
        moved.push_back(it->second);
    // Runs on collected indices, since relinking alters byOwner_. If C lives in B and B moves into
    // A, both B and C end up directly under A.
    for (uint32_t i : moved)
        SetHandlePartOf(i, root);
}

// Drops the object's handles under all its classes. The indices are gathered first because
// FreeHandle erases from byPtr_.
void Executer::ForgetObject(void* object) {
    std::vector<uint32_t> idx;
    auto range = byPtr_.equal_range(object);
    for (auto it = range.first; it != range.second; ++it)
        idx.push_back(it->second);
    for (uint32_t i : idx)
        FreeHandle((static_cast<int64_t>(handles_[i].gen) << 32) | (i + 1));
}

// Clears the flag on each handle, as the object may have one per unrelated class.
void Executer::Disown(void* object) {
    auto range = byPtr_.equal_range(object);
    for (auto it = range.first; it != range.second; ++it)
        handles_[it->second].owned = false;
}

Executer::ExcObj* Executer::ExceptionFromHandle(int64_t h) const {
    const HandleEntry* e = Entry(h);
    return e && e->isExc ? static_cast<ExcObj*>(e->ptr) : nullptr;
}

std::string Executer::ExceptionMessage(const ExcObj& e) const {
    return e.view ? e.view->Message() : e.message;
}

int64_t Executer::MakeException(std::exception_ptr p) {
    auto* x = new ExcObj;
    // This reference keeps the exception alive after the catch block ends, and view depends on
    // that.
    x->ptr = p;
    std::string cls = "Exception";
    try {
        std::rethrow_exception(p);
    } catch (Exception& e) {
        x->view = &e;
        cls = e.ClassName();
    } catch (const std::exception& e) {
        x->message = e.what();
    } catch (...) {
        x->message = "Unknown exception";
    }
    const HostClass* c = FindClass(cls);
    // A class name that is not registered falls back to Exception, so the handle can still pass
    // class checks.
    if (!c) c = FindClass("Exception");
    return NewHandle(x, c, true, true);
}

// ---- host calls

double HostCall::Float(size_t i) const {
    // Currency slots hold an integer scaled by 10000, so 123400 reads as 12.34.
    const Slot& s = Val(i);
    return imp_.params[i].kind == VKind::Currency ? static_cast<double>(s.i) / 10000.0
           : imp_.params[i].kind == VKind::Int    ? static_cast<double>(s.i)
                                                  : s.d;
}

Variant HostCall::Var(size_t i) const {
    const ProcParam& p = imp_.params[i];
    if (p.kind == VKind::Object) return Variant::Null();
    return ex_.SlotToArg(Val(i), p.kind, p.typeName).value;
}

std::vector<Variant> HostCall::Array(size_t i) const {
    std::vector<Variant> r;
    for (Arg& a : ArrayArgs(i))
        r.push_back(std::move(a.value));
    return r;
}

std::vector<Arg> HostCall::ArrayArgs(size_t i) const {
    std::vector<Arg> r;
    auto* a = static_cast<ArrObj*>(Val(i).p);
    // A null array pointer stands for an empty array.
    if (!a) return r;
    for (const Slot& s : *a)
        r.push_back(ex_.SlotToArg(s, a->layout->elem, ""));
    return r;
}

void* HostCall::Obj(size_t i) const {
    int64_t h = Val(i).i;
    // Nil is a valid argument here and comes back as nullptr, whereas Deref would throw.
    if (h == 0) return nullptr;
    return ex_.Deref(h, ex_.FindClass(imp_.params[i].typeName));
}

ScriptMethod HostCall::Method(size_t i) const {
    int64_t v = Val(i).i;
    // Method values are stored one higher than their index to keep 0 for nil: 3 means index 2.
    return v > 0 ? ScriptMethod{&ex_, static_cast<int>(v - 1)} : ScriptMethod{};
}

void HostCall::SetInt(size_t i, int64_t v) {
    Ref(i).i = v;
}
void HostCall::SetFloat(size_t i, double v) {
    // Rounds to the nearest ten-thousandth: 1.23456 is stored as 12346.
    if (imp_.params[i].kind == VKind::Currency)
        Ref(i).i = std::llround(v * 10000);
    else
        Ref(i).d = v;
}
void HostCall::SetStr(size_t i, std::string v) {
    CheckStringLength(v.size());
    SetOwned(Ref(i), NewStr(std::move(v)));
}
void HostCall::SetVar(size_t i, const Variant& v) {
    // The new slot is built before the old one is cleared, so a conversion that throws leaves the
    // variable as it was.
    Slot s = ex_.ArgToSlot(Arg(v), imp_.params[i]);
    ClearSlot(Ref(i));
    Ref(i) = s;
}

void HostCall::SetObj(size_t i, void* o, const std::string& cls) {
    const HostClass* c = ex_.FindClass(cls.empty() ? imp_.params[i].typeName : cls);
    Ref(i).i = ex_.HandleFor(o, c, false);
}

void HostCall::ReturnFloat(double v) {
    if (imp_.resultKind == VKind::Currency)
        result_->i = std::llround(v * 10000);
    else
        result_->d = v;
}

void HostCall::ReturnVar(const Variant& v) {
    // Describes the result as if it were a parameter, so that ArgToSlot can convert it.
    ProcParam p;
    p.kind = imp_.resultKind;
    p.typeName = imp_.resultType;
    Slot s = ex_.ArgToSlot(Arg(v), p);
    ClearSlot(*result_);
    *result_ = s;
}

void HostCall::ReturnPartOf(void* o, const std::string& cls, const void* aOwner) {
    ReturnObj(o, cls);
    // The link needs a valid handle in the result, so ReturnObj has to run first. An object is not
    // made part of itself.
    if (!o || aOwner == o || !ex_.Entry(result_->i)) return;
    // parts of parts hang at the top owner, so freeing it reaches all of them
    ex_.SetHandlePartOf(static_cast<uint32_t>((static_cast<uint64_t>(result_->i) & 0xFFFFFFFFu) - 1),
                        ex_.OwnerRoot(aOwner));
}

void HostCall::ReturnObj(void* o, const std::string& cls) {
    const HostClass* c = cls.empty() ? nullptr : ex_.FindClass(cls);
    // An empty or unknown name falls back to the class the constructor was called on, so an
    // inherited constructor yields a handle of the derived class. Other calls use the declared
    // result type.
    if (!c)
        c = imp_.kind == ImportRef::Kind::Constructor && selfClass_ ? selfClass_
                                                                    : ex_.FindClass(imp_.resultType);
    // Only constructors hand ownership to the handle; ReturnNewObj does so for any call.
    result_->i = ex_.HandleFor(o, c, imp_.kind == ImportRef::Kind::Constructor);
}

void HostCall::ReturnNewObj(void* o, const std::string& cls) {
    const HostClass* c = cls.empty() ? ex_.FindClass(imp_.resultType) : ex_.FindClass(cls);
    result_->i = ex_.HandleFor(o, c, true);
}

} // namespace vor::pascal
