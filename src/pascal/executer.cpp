// The virtual machine. One loop dispatches every instruction (computed
// gotos under GCC); instructions that may raise save the program counter
// first (PROTECT) so that errors and the debugger see the right line.
// Script exceptions are C++ exceptions: the loop catches them, finds the
// innermost try block of this run and continues there.
#include "pascal/executer.hpp"

#include <cmath>
#include <cstring>
#include <new>

#include <sys/mman.h>

#include "core/strings.hpp"
#include "pascal/big_set.hpp"
#include "pascal/lexer.hpp"

namespace vor::pascal {

namespace {
constexpr size_t kStackSlots = 1 << 18;
constexpr size_t kMaxFrames = 20000;
constexpr int kMaxRunDepth = 200;

const char* CodeClass(ErrorCode c) {
    switch (c) {
    case ErrorCode::DivByZero:
        return "EDivByZero";
    case ErrorCode::RangeError:
        return "ERangeError";
    case ErrorCode::InvalidCast:
        return "EInvalidCast";
    case ErrorCode::NilObject:
        return "EAccessViolation";
    case ErrorCode::StackOverflow:
        return "EStackOverflow";
    case ErrorCode::ConvertError:
        return "EConvertError";
    case ErrorCode::Aborted:
        return "EAbort";
    case ErrorCode::IntOverflow:
        return "EIntOverflow";
    case ErrorCode::Stopped:
        return "EScriptStopped";
    default:
        return "EScriptError";
    }
}

//! The index of an element as the script wrote it: a static array counts
//! from its declared first index.
int64_t IndexAsWritten(const ArrObj* aArray, int64_t aIndex) {
    if (!aArray || !aArray->layout || aArray->layout->kind != Layout::Kind::StaticArray) return aIndex;
    return static_cast<int64_t>(static_cast<uint64_t>(aIndex) + static_cast<uint64_t>(aArray->layout->low));
}

inline void SetScalar(Slot& d, int64_t v) {
    if (d.tag) ClearSlot(d);
    d.i = v;
}
} // namespace

void CheckStringLength(uint64_t aLength) {
    if (aLength > kMaxStringLength) throw EScriptError(ErrorCode::RangeError, "String too long");
}

const char* EScriptError::ClassName() const noexcept {
    return CodeClass(code_);
}

const char* OpName(Op op) {
    static const char* const names[] = {
#define VOR_PASCAL_NAME(n) #n,
        VOR_PASCAL_OPCODES(VOR_PASCAL_NAME)
#undef VOR_PASCAL_NAME
    };
    auto i = static_cast<size_t>(op);
    return i < sizeof(names) / sizeof(names[0]) ? names[i] : "?";
}

Executer::Executer(std::vector<const Registry*> registries) {
    regs_.push_back(&SystemRegistry());
    for (auto* r : registries)
        if (r) regs_.push_back(r);
    // The register stack is reserved, not committed: the kernel hands out
    // zero pages (empty slots) as deep calls reach them, so an idle executer
    // costs little memory.
    void* mem = mmap(nullptr, kStackSlots * sizeof(Slot), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mem == MAP_FAILED) throw std::bad_alloc();
    stack_ = static_cast<Slot*>(mem);
    stackHigh_ = stack_;
    frames_.reserve(kMaxFrames + 1);
}

Executer::~Executer() {
    DestroyRunState();
    for (StrObj* s : kstr_)
        Release(s);
    munmap(stack_, kStackSlots * sizeof(Slot));
}

void Executer::DestroyRunState() {
    for (Slot& s : globals_)
        ClearSlot(s);
    for (Slot* s = stack_; s < stackHigh_; ++s)
        if (s->tag) ClearSlot(*s);
    for (auto& h : handles_) {
        if (!h.live) continue;
        if (h.isExc) {
            delete static_cast<ExcObj*>(h.ptr);
        } else if (h.owned) {
            // objects the script created and never freed go with the executer
            for (const HostClass* c = h.cls; c; c = c->Parent())
                if (c->Destroy()) {
                    c->Destroy()(h.ptr);
                    break;
                }
        }
    }
}

const HostClass* Executer::FindClass(std::string_view name) const {
    for (auto it = regs_.rbegin(); it != regs_.rend(); ++it)
        if (const HostClass* c = (*it)->FindClass(name)) return c;
    return nullptr;
}

static std::string DeclName(const std::string& decl) {
    // the identifier after PROCEDURE/FUNCTION/CONSTRUCTOR/PROPERTY, or the first one
    size_t i = 0;
    auto word = [&]() {
        while (i < decl.size() && !isalpha(static_cast<unsigned char>(decl[i])) && decl[i] != '_')
            ++i;
        size_t b = i;
        while (i < decl.size() && (isalnum(static_cast<unsigned char>(decl[i])) || decl[i] == '_'))
            ++i;
        return UpperName(decl.substr(b, i - b));
    };
    std::string w = word();
    if (w == "PROCEDURE" || w == "FUNCTION" || w == "CONSTRUCTOR" || w == "PROPERTY") return word();
    return w;
}

bool Executer::Load(Module m) {
    err_ = ErrorCode::None;
    errMsg_.clear();
    for (Slot& s : globals_)
        ClearSlot(s);
    globals_.clear();
    mod_.reset();
    imports_.clear();
    importClass_.clear();
    externals_.clear();
    classes_.clear();
    for (StrObj* s : kstr_)
        Release(s);
    kstr_.clear();
    auto mod = std::make_unique<Module>(std::move(m));
    for (auto& imp : mod->imports) {
        const HostFn* fn = nullptr;
        const HostClass* cls = nullptr;
        if (imp.kind == ImportRef::Kind::Routine) {
            // the overload the compiler chose; code compiled against other
            // declaration texts binds by name while the name is not overloaded
            for (auto it = regs_.rbegin(); it != regs_.rend() && !fn; ++it)
                fn = (*it)->FindRoutine(imp.name, imp.decl);
            for (auto it = regs_.rbegin(); it != regs_.rend() && !fn; ++it)
                if (size_t n = (*it)->RoutineCount(imp.name)) {
                    if (n == 1) fn = (*it)->FindRoutine(imp.name);
                    break;
                }
        } else if (imp.kind == ImportRef::Kind::External) {
            std::string what = "External routine " + imp.name + " of library " + imp.cls;
            if (!externalResolver_) {
                err_ = ErrorCode::NotLoaded;
                errMsg_ = what + " cannot be bound here";
                return false;
            }
            HostFn bound;
            try {
                bound = externalResolver_(imp);
            } catch (const std::exception& e) {
                err_ = ErrorCode::NotLoaded;
                errMsg_ = what + ": " + e.what();
                return false;
            }
            if (!bound) {
                err_ = ErrorCode::NotLoaded;
                errMsg_ = what + " not found";
                return false;
            }
            externals_.push_back(std::make_unique<HostFn>(std::move(bound)));
            fn = externals_.back().get();
        } else {
            cls = FindClass(imp.cls);
            for (const HostClass* c = cls; c && !fn; c = c->Parent()) {
                if (imp.kind == ImportRef::Kind::Getter || imp.kind == ImportRef::Kind::Setter) {
                    for (auto& p : c->Properties())
                        if (DeclName(p.decl) == imp.name) {
                            const HostFn& f = imp.kind == ImportRef::Kind::Getter ? p.get : p.set;
                            if (f) fn = &f;
                            break;
                        }
                } else {
                    // the declaration the compiler chose, else the one method of that name
                    const HostFn* only = nullptr;
                    size_t named = 0;
                    for (auto it = c->Methods().rbegin(); it != c->Methods().rend() && !fn; ++it)
                        if (it->fn && DeclName(it->decl) == imp.name) {
                            if (SameDeclaration(it->decl, imp.decl)) fn = &it->fn;
                            only = &it->fn;
                            ++named;
                        }
                    if (!fn && named == 1) fn = only;
                    if (!fn && named > 1) break;
                }
            }
        }
        if (!fn) {
            err_ = ErrorCode::NotLoaded;
            errMsg_ = "Unknown import: " + (imp.cls.empty() ? imp.name : imp.cls + "." + imp.name);
            return false;
        }
        imports_.push_back(fn);
        importClass_.push_back(cls);
    }
    for (auto& c : mod->classes)
        classes_.push_back(FindClass(c));
    for (auto& s : mod->kstrings)
        kstr_.push_back(new StrObj(s));
    mod_ = std::move(mod);
    return InitGlobals();
}

bool Executer::InitGlobals() {
    globals_.resize(mod_->globals.size());
    for (size_t i = 0; i < globals_.size(); ++i) {
        globals_[i].i = 0;
        globals_[i].tag = 0;
        if (mod_->globals[i].layout >= 0) {
            globals_[i].p = NewValue(mod_->layouts, mod_->globals[i].layout);
            globals_[i].tag = 1;
        }
    }
    // global initial values
    std::vector<Arg> none;
    if (mod_->procs.size() > 1 && mod_->procs[1].code.size() > 1) {
        if (!Run("!INIT", none)) return false;
    }
    return true;
}

bool Executer::Reset() {
    if (!mod_ || depth_ > 0) return false;
    DestroyRunState();
    for (Slot* s = stack_; s < stackHigh_; ++s) {
        s->i = 0;
        s->tag = 0;
    }
    globals_.clear();
    handles_.clear();
    freeHandles_.clear();
    byPtr_.clear();
    byOwner_.clear();
    frames_.clear();
    handlers_.clear();
    fins_.clear();
    excs_.clear();
    pc_ = nullptr;
    pendingPos_ = {};
    err_ = ErrorCode::None;
    errMsg_.clear();
    errPos_ = {};
    errExc_ = nullptr;
    ClearStopState();
    lastRow_ = 0;
    return InitGlobals();
}

bool Executer::LoadBytes(std::string_view bytes) {
    try {
        return Load(Module::Load(bytes));
    } catch (const std::exception& e) {
        err_ = ErrorCode::NotLoaded;
        errMsg_ = e.what();
        return false;
    }
}

bool Executer::HasProcedure(std::string_view name) const {
    return mod_ && mod_->FindProc(name) >= 2;
}

std::vector<std::string> Executer::Procedures() const {
    std::vector<std::string> r;
    if (mod_)
        for (size_t i = 2; i < mod_->procs.size(); ++i)
            if (!IsNestedProcName(mod_->procs[i].name)) r.push_back(mod_->procs[i].name);
    return r;
}

// ---- handles

int64_t Executer::NewHandle(void* ptr, const HostClass* cls, bool owned, bool isExc) {
    uint32_t idx;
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
    if (!isExc) byPtr_.emplace(ptr, idx);
    return (static_cast<int64_t>(e.gen) << 32) | (idx + 1);
}

const Executer::HandleEntry* Executer::Entry(int64_t h) const {
    uint64_t low = static_cast<uint64_t>(h) & 0xFFFFFFFFu;
    if (low == 0) return nullptr;
    size_t idx = low - 1;
    if (idx >= handles_.size()) return nullptr;
    const HandleEntry& e = handles_[idx];
    if (!e.live || e.gen != static_cast<uint32_t>(static_cast<uint64_t>(h) >> 32)) return nullptr;
    return &e;
}

void Executer::FreeHandle(int64_t h) {
    const HandleEntry* ce = Entry(h);
    if (!ce) return;
    size_t idx = (static_cast<uint64_t>(h) & 0xFFFFFFFFu) - 1;
    HandleEntry& e = handles_[idx];
    SetHandlePartOf(static_cast<uint32_t>(idx), nullptr);
    if (e.isExc) {
        delete static_cast<ExcObj*>(e.ptr);
    } else {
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
        bool related = !cls || !e.cls || cls->InheritsFrom(e.cls) || e.cls->InheritsFrom(cls);
        if (!related) continue;
        if (cls && (!e.cls || cls->InheritsFrom(e.cls))) e.cls = cls;
        e.owned = e.owned || owned;
        return (static_cast<int64_t>(e.gen) << 32) | (it->second + 1);
    }
    return NewHandle(object, cls, owned, false);
}

void* Executer::Deref(int64_t handle, const HostClass* expected) const {
    if (handle == 0) throw EScriptError(ErrorCode::NilObject, "Access to a nil object");
    const HandleEntry* e = Entry(handle);
    if (!e) throw EScriptError(ErrorCode::NilObject, "Invalid object reference");
    if (expected && (!e->cls || !e->cls->InheritsFrom(expected)))
        throw EScriptError(ErrorCode::InvalidCast, "Invalid class typecast");
    return e->ptr;
}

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

void Executer::ForgetPartsOf(const void* aOwner) {
    std::vector<const void*> owners{aOwner};
    while (!owners.empty()) {
        const void* owner = owners.back();
        owners.pop_back();
        std::vector<uint32_t> parts;
        auto range = byOwner_.equal_range(owner);
        for (auto it = range.first; it != range.second; ++it)
            parts.push_back(it->second);
        for (uint32_t i : parts) {
            HandleEntry& e = handles_[i];
            if (!e.live) continue;
            owners.push_back(e.ptr);
            FreeHandle((static_cast<int64_t>(e.gen) << 32) | (i + 1));
        }
    }
}

const void* Executer::OwnerRoot(const void* aObject) const {
    auto range = byPtr_.equal_range(const_cast<void*>(aObject));
    for (auto it = range.first; it != range.second; ++it)
        if (handles_[it->second].live && handles_[it->second].partOf) return handles_[it->second].partOf;
    return aObject;
}

void Executer::SetPartOf(void* aObject, const void* aOwner) {
    const void* root = OwnerRoot(aOwner);
    if (root == aObject) return;
    std::vector<uint32_t> moved;
    auto range = byPtr_.equal_range(aObject);
    for (auto it = range.first; it != range.second; ++it)
        moved.push_back(it->second);
    // what lived inside aObject now lives inside the new top owner
    auto parts = byOwner_.equal_range(aObject);
    for (auto it = parts.first; it != parts.second; ++it)
        moved.push_back(it->second);
    for (uint32_t i : moved)
        SetHandlePartOf(i, root);
}

void Executer::ForgetObject(void* object) {
    std::vector<uint32_t> idx;
    auto range = byPtr_.equal_range(object);
    for (auto it = range.first; it != range.second; ++it)
        idx.push_back(it->second);
    for (uint32_t i : idx)
        FreeHandle((static_cast<int64_t>(handles_[i].gen) << 32) | (i + 1));
}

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
    if (!c) c = FindClass("Exception");
    return NewHandle(x, c, true, true);
}

// ---- errors

void Executer::Throw(ErrorCode c, const std::string& msg) {
    throw EScriptError(c, msg);
}

ErrorPosition Executer::PositionOf(int proc, const Instr* pc) const {
    ErrorPosition p;
    if (!mod_ || proc < 0) return p;
    const Proc& pr = mod_->procs[static_cast<size_t>(proc)];
    p.proc = pr.name;
    if (pc && !pr.code.empty()) {
        size_t i = static_cast<size_t>(pc - pr.code.data());
        if (i > 0) --i;
        if (i < pr.lines.size()) {
            const LineInfo& li = pr.lines[i];
            p.row = li.row;
            p.col = li.col;
            p.unit = li.unit < mod_->units.size() ? mod_->units[li.unit] : std::string();
        }
    }
    return p;
}

const Exception* Executer::LastExceptionObject() const {
    if (!errExc_) return nullptr;
    try {
        std::rethrow_exception(errExc_);
    } catch (const Exception& e) {
        return &e;
    } catch (...) {
        return nullptr;
    }
}

void Executer::RethrowLastException() const {
    if (errExc_) std::rethrow_exception(errExc_);
    throw EScriptError(err_, errMsg_);
}

// ---- values across the boundary

Slot Executer::ArgToSlot(const Arg& a, const ProcParam& p) {
    Slot s;
    s.i = 0;
    s.tag = 0;
    const Variant& v = a.value;
    switch (p.kind) {
    case VKind::Int:
    case VKind::Bool:
        s.i = v.IsNull() ? 0 : (p.kind == VKind::Bool ? v.AsBoolean() : v.AsInt64());
        break;
    case VKind::Char: {
        std::string t = v.AsString();
        s.i = t.empty() ? 0 : static_cast<unsigned char>(t[0]);
        break;
    }
    case VKind::Double:
        s.d = v.IsNull() ? 0 : v.AsDouble();
        break;
    case VKind::DateTime:
        s.d = v.IsNull() ? 0 : v.AsDateTime();
        break;
    case VKind::Currency:
        s.i = v.IsNull() ? 0 : v.AsCurrency();
        break;
    case VKind::String:
        SetOwned(s, NewStr(v.IsNull() ? std::string() : v.AsString()));
        break;
    case VKind::Variant:
        SetOwned(s, new VarObj(v));
        break;
    case VKind::Object: {
        const HostClass* c = FindClass(a.className.empty() ? p.typeName : a.className);
        if (a.object && !c) throw EScriptError(ErrorCode::BadParams, "Unknown class '" + a.className + "'");
        s.i = HandleFor(a.object, c, false);
        break;
    }
    case VKind::Proc:
        s.i = 0;
        break;
    case VKind::Array:
    case VKind::Record:
        if (p.layout >= 0) SetOwned(s, NewValue(mod_->layouts, p.layout));
        break;
    }
    return s;
}

Arg Executer::SlotToArg(const Slot& s, VKind k, const std::string& typeName) const {
    switch (k) {
    case VKind::Int:
        return Arg(Variant(s.i));
    case VKind::Bool:
        return Arg(Variant(s.i != 0));
    case VKind::Char:
        return Arg(Variant(std::string(1, static_cast<char>(s.i))));
    case VKind::Double:
        return Arg(Variant(s.d));
    case VKind::DateTime:
        return Arg(Variant::FromDateTime(s.d));
    case VKind::Currency:
        return Arg(Variant::FromCurrency(s.i));
    case VKind::String:
        return Arg(Variant(StrOf(s)));
    case VKind::Variant:
        return Arg(VarOf(s));
    case VKind::Object: {
        const HandleEntry* e = Entry(s.i);
        if (!e) return Arg(Variant::Null());
        if (e->isExc) return Arg::Object(e->ptr, "Exception");
        return Arg::Object(e->ptr, e->cls ? e->cls->Name() : typeName);
    }
    default:
        return Arg();
    }
}

// ---- running

bool Executer::Run(std::string_view name, std::vector<Arg>& args, Arg* result) {
    if (!mod_) {
        err_ = ErrorCode::NotLoaded;
        errMsg_ = "No program loaded";
        return false;
    }
    int proc = mod_->FindProc(name);
    if (proc < 0) {
        err_ = ErrorCode::ProcNotFound;
        errMsg_ = "Unknown procedure '" + std::string(name) + "'";
        return false;
    }
    ScriptMethod m{this, proc};
    return Call(m, args, result);
}

bool Executer::Call(const ScriptMethod& sm, std::vector<Arg>& args, Arg* result) {
    if (!mod_ || sm.proc < 0 || static_cast<size_t>(sm.proc) >= mod_->procs.size()) {
        err_ = ErrorCode::ProcNotFound;
        errMsg_ = "Unknown procedure";
        return false;
    }
    int proc = sm.proc;
    const Proc& p = mod_->procs[static_cast<size_t>(proc)];
    if (depth_ >= kMaxRunDepth) { // runs nested through host calls use the C++ stack
        err_ = ErrorCode::StackOverflow;
        errMsg_ = "Stack overflow";
        return false;
    }
    if (args.size() != p.params.size()) {
        err_ = ErrorCode::BadParams;
        errMsg_ = "Invalid number of parameters for " + p.name;
        return false;
    }
    Slot* base = stack_;
    if (!frames_.empty()) {
        const Frame& f = frames_.back();
        base = f.base + mod_->procs[static_cast<size_t>(f.proc)].frameSize;
    }
    size_t n = p.params.size();
    if (base + p.frameSize + 2 * n + 16 >= stack_ + kStackSlots) {
        err_ = ErrorCode::StackOverflow;
        errMsg_ = "Stack overflow";
        return false;
    }
    // var arguments live in cells below the frame
    Slot* cells = base;
    base += n;
    err_ = ErrorCode::None;
    errMsg_.clear();
    errExc_ = nullptr;
    ++depth_;
    bool ok = true;
    try {
        for (size_t i = 0; i < n; ++i) {
            const ProcParam& pp = p.params[i];
            if (pp.mode == ParamMode::Var || pp.mode == ParamMode::Out) {
                cells[i] = ArgToSlot(args[i], pp);
                base[1 + i].ref = &cells[i];
                base[1 + i].tag = 0;
            } else {
                base[1 + i] = ArgToSlot(args[i], pp);
            }
        }
    } catch (const std::exception& e) {
        // a value that does not convert to the parameter's type
        for (size_t i = 0; i <= n; ++i)
            ClearSlot(base[i]);
        for (size_t i = 0; i < n; ++i)
            ClearSlot(cells[i]);
        --depth_;
        err_ = ErrorCode::BadParams;
        errMsg_ = e.what();
        return false;
    }
    Slot* frameBase = base;
    base[0].i = 0;
    base[0].tag = 0;
    size_t stop = frames_.size();
    try {
        Call(proc, frameBase);
        Execute(stop);
    } catch (...) {
        ok = false;
        Fail(std::current_exception());
    }
    // var arguments go back, also after a failure
    for (size_t i = 0; i < n; ++i) {
        const ProcParam& pp = p.params[i];
        if (pp.mode == ParamMode::Var || pp.mode == ParamMode::Out) {
            Arg back = SlotToArg(cells[i], pp.kind, pp.typeName);
            args[i] = back;
            ClearSlot(cells[i]);
        }
    }
    if (ok && result && p.isFunction) *result = SlotToArg(base[0], p.resultKind, p.resultType);
    ClearSlot(base[0]);
    for (size_t i = 0; i < n; ++i) {
        if (base[1 + i].tag) ClearSlot(base[1 + i]);
        base[1 + i].i = 0;
    }
    --depth_;
    if (depth_ == 0) EndRun();
    return ok;
}

void Executer::Fail(std::exception_ptr e) {
    errExc_ = e;
    errPos_ = pendingPos_;
    try {
        std::rethrow_exception(e);
    } catch (const EScriptError& x) {
        err_ = x.Code();
        errMsg_ = x.Message();
        if (x.Code() == ErrorCode::Aborted) errMsg_ = "Operation aborted";
    } catch (const Exception& x) {
        err_ = ErrorCode::Exception;
        errMsg_ = std::string("Exception: ") + x.Message();
    } catch (const std::exception& x) {
        err_ = ErrorCode::Exception;
        errMsg_ = std::string("Exception: ") + x.what();
    } catch (...) {
        err_ = ErrorCode::Exception;
        errMsg_ = "Exception: unknown";
    }
}

// A pause, a stop request, stepping, an interrupt and the time limit hold
// for one run only.
void Executer::ClearStopState() {
    paused_ = false;
    stopRequested_ = false;
    stepMode_ = Step::None;
    attention_.store(false, std::memory_order_release);
    interrupted_.store(false, std::memory_order_release);
    deadline_.store(0, std::memory_order_release);
    deadlinePolls_ = 0;
}

// Borrowed objects are forgotten when the outermost run ends.
void Executer::EndRun() {
    handlers_.clear();
    fins_.clear();
    for (int64_t h : excs_)
        FreeHandle(h);
    excs_.clear();
    for (size_t i = 0; i < handles_.size(); ++i) {
        HandleEntry& e = handles_[i];
        if (e.live && !e.owned && !e.bound && !e.isExc)
            FreeHandle((static_cast<int64_t>(e.gen) << 32) | (i + 1));
    }
    ClearStopState();
}

void Executer::Call(int proc, Slot* base) {
    const Proc& p = mod_->procs[static_cast<size_t>(proc)];
    if (frames_.size() >= kMaxFrames || base + p.frameSize + 8 >= stack_ + kStackSlots)
        Throw(ErrorCode::StackOverflow, "Stack overflow");
    if (base + p.frameSize > stackHigh_) stackHigh_ = base + p.frameSize;
    if (base[0].tag) ClearSlot(base[0]);
    base[0].i = 0; // results start at zero, '' or nil
    for (uint16_t r : p.managedLocals)
        base[r].p = nullptr;
    frames_.push_back(Frame{proc, base, p.code.data(), handlers_.size()});
}

void Executer::ReleaseFrame(const Proc& p, Slot* base, bool keepResult) {
    if (!p.managed) return;
    for (size_t i = keepResult ? 1 : 0; i < p.frameSize; ++i)
        if (base[i].tag) ClearSlot(base[i]);
}

void Executer::Execute(size_t stopFrame) {
    for (;;) {
        try {
            RunLoop(stopFrame);
            return;
        } catch (...) {
            if (!HandleError(std::current_exception(), stopFrame)) throw;
        }
    }
}

bool Executer::HandleError(std::exception_ptr e, size_t stopFrame) {
    if (!frames_.empty()) {
        const Frame& f = frames_.back();
        pendingPos_ = PositionOf(f.proc, f.pc);
    }
    size_t minH = stopFrame < frames_.size() ? frames_[stopFrame].handlersAtEntry : handlers_.size();
    bool aborted = false;
    try {
        std::rethrow_exception(e);
    } catch (const EScriptError& x) {
        // neither a debugger's stop nor the host's can be caught by the script
        aborted = x.Code() == ErrorCode::Aborted || x.Code() == ErrorCode::Stopped;
    } catch (...) {
    }
    if (handlers_.size() <= minH || aborted) {
        while (frames_.size() > stopFrame) {
            const Frame& f = frames_.back();
            ReleaseFrame(mod_->procs[static_cast<size_t>(f.proc)], f.base, f.base == frames_[stopFrame].base);
            frames_.pop_back();
        }
        handlers_.resize(std::min(handlers_.size(), minH));
        return false;
    }
    Handler h = handlers_.back();
    handlers_.pop_back();
    while (frames_.size() - 1 > h.frame) {
        const Frame& f = frames_.back();
        ReleaseFrame(mod_->procs[static_cast<size_t>(f.proc)], f.base, false);
        frames_.pop_back();
    }
    fins_.resize(std::min(fins_.size(), h.finStack));
    while (excs_.size() > h.excStack) {
        FreeHandle(excs_.back());
        excs_.pop_back();
    }
    Frame& f = frames_.back();
    const Proc& p = mod_->procs[static_cast<size_t>(f.proc)];
    // temps of the interrupted statement; registers live across the try (loop
    // limits, WITH subjects) stay
    for (size_t i = std::max<size_t>(p.firstTemp, h.top); i < p.frameSize; ++i)
        if (f.base[i].tag) ClearSlot(f.base[i]);
    if (h.kind == 0)
        excs_.push_back(MakeException(e));
    else
        fins_.push_back(FinEntry{h.frame, nullptr, e});
    f.pc = h.target;
    return true;
}

void Executer::HostCallOp(const Instr& in, Slot* base) {
    const ImportRef& imp = mod_->imports[in.c];
    const HostFn& fn = *imports_[in.c];
    Slot* args = base + in.b;
    Slot res;
    res.i = 0;
    res.tag = 0;
    bool member = imp.kind == ImportRef::Kind::Method || imp.kind == ImportRef::Kind::Getter ||
                  imp.kind == ImportRef::Kind::Setter;
    HostCall hc(*this, imp, member ? args + 1 : args, &res);
    if (member) {
        hc.self_ = Deref(args[0].i, importClass_[in.c]);
        const HandleEntry* e = Entry(args[0].i);
        hc.selfClass_ = e ? e->cls : nullptr;
    } else if (imp.kind == ImportRef::Kind::Constructor) {
        hc.selfClass_ = classes_[frames_.back().pc->a];
    }
    fn(hc);
    Slot* a = member ? args + 1 : args;
    for (size_t i = 0; i < imp.params.size(); ++i)
        if (a[i].tag) ClearSlot(a[i]);
    if (imp.isFunction || imp.kind == ImportRef::Kind::Constructor) {
        Slot& d = base[in.a];
        if (IsManaged(imp.resultKind))
            SetOwned(d, res.p);
        else {
            if (d.tag) ClearSlot(d);
            d.i = res.i;
        }
    } else if (res.tag) {
        ClearSlot(res);
    }
}

} // namespace vor::pascal

namespace vor::pascal {

// ---- the loop

#define R(x) base[(x)]
#define PROTECT() (f->pc = pc)

// computed gotos: a GCC extension, used for the dispatch of the loop
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"

void Executer::RunLoop(size_t stopFrame) {
    Frame* f = &frames_.back();
    const Instr* pc = f->pc;
    Slot* base = f->base;
    const Module& M = *mod_;
    const std::vector<Layout>& L = M.layouts;
#define RELOAD()                                                                                             \
    do {                                                                                                     \
        f = &frames_.back();                                                                                 \
        pc = f->pc;                                                                                          \
        base = f->base;                                                                                      \
    } while (0)

    static const void* const jump[] = {
#define VOR_PASCAL_LABEL(n) &&L_##n,
        VOR_PASCAL_OPCODES(VOR_PASCAL_LABEL)
#undef VOR_PASCAL_LABEL
    };
    const Instr* ip;
#define DISPATCH()                                                                                           \
    do {                                                                                                     \
        ip = pc++;                                                                                           \
        goto* jump[static_cast<size_t>(ip->op)];                                                             \
    } while (0)
#define CASE(n) L_##n:
// backward jumps and calls are where a run that the host stops ends
#define INTERRUPT_POINT()                                                                                    \
    do {                                                                                                     \
        if (attention_.load(std::memory_order_relaxed)) {                                                    \
            PROTECT();                                                                                       \
            CheckInterrupt();                                                                                \
        }                                                                                                    \
    } while (0)
#define JUMP(offset)                                                                                         \
    do {                                                                                                     \
        const int32_t jump = (offset);                                                                       \
        if (jump < 0) INTERRUPT_POINT();                                                                     \
        pc += jump;                                                                                          \
    } while (0)
#define NEXT DISPATCH()

    DISPATCH();

    CASE(NOP) NEXT;
    CASE(MOVE) SetScalar(R(ip->a), R(ip->b).i); // the target may still hold a string temp
    NEXT;
    CASE(MOVEM) SetShared(R(ip->a), R(ip->b).p);
    NEXT;
    CASE(MOVEREC) SetOwned(R(ip->a), CloneValue(L, R(ip->b).p));
    NEXT;
    CASE(LOADI) SetScalar(R(ip->a), ip->Bx());
    NEXT;
    CASE(LOADK) SetScalar(R(ip->a), M.kints[static_cast<size_t>(ip->Bx())]);
    NEXT;
    CASE(LOADF) {
        Slot& d = R(ip->a);
        if (d.tag) ClearSlot(d);
        d.d = M.kfloats[static_cast<size_t>(ip->Bx())];
        NEXT;
    }
    CASE(LOADS)
    SetShared(R(ip->a), kstr_[static_cast<size_t>(ip->Bx())]->s.empty()
                            ? nullptr
                            : kstr_[static_cast<size_t>(ip->Bx())]);
    NEXT;
    CASE(CLEAR) ClearSlot(R(ip->a));
    NEXT;
    CASE(NEWVAL) SetOwned(R(ip->a), NewValue(L, ip->Bx()));
    NEXT;
    CASE(GETG) SetScalar(R(ip->a), globals_[static_cast<size_t>(ip->Bx())].i);
    NEXT;
    CASE(GETGM) SetShared(R(ip->a), globals_[static_cast<size_t>(ip->Bx())].p);
    NEXT;
    CASE(SETG) globals_[static_cast<size_t>(ip->Bx())].i = R(ip->a).i;
    NEXT;
    CASE(SETGM) SetShared(globals_[static_cast<size_t>(ip->Bx())], R(ip->a).p);
    NEXT;
    CASE(SETGREC) SetOwned(globals_[static_cast<size_t>(ip->Bx())], CloneValue(L, R(ip->a).p));
    NEXT;
    CASE(ADDI)
    R(ip->a).i = static_cast<int64_t>(static_cast<uint64_t>(R(ip->b).i) + static_cast<uint64_t>(R(ip->c).i));
    NEXT;
    CASE(SUBI)
    R(ip->a).i = static_cast<int64_t>(static_cast<uint64_t>(R(ip->b).i) - static_cast<uint64_t>(R(ip->c).i));
    NEXT;
    CASE(MULI)
    R(ip->a).i = static_cast<int64_t>(static_cast<uint64_t>(R(ip->b).i) * static_cast<uint64_t>(R(ip->c).i));
    NEXT;
    CASE(DIVI) {
        int64_t y = R(ip->c).i;
        if (y == 0) {
            PROTECT();
            Throw(ErrorCode::DivByZero, "Division by zero");
        }
        int64_t x = R(ip->b).i;
        if (y == -1 && x == INT64_MIN) {
            PROTECT();
            Throw(ErrorCode::IntOverflow, "Integer overflow");
        }
        R(ip->a).i = x / y;
        NEXT;
    }
    CASE(MODI) {
        int64_t y = R(ip->c).i;
        if (y == 0) {
            PROTECT();
            Throw(ErrorCode::DivByZero, "Division by zero");
        }
        if (y == -1 && R(ip->b).i == INT64_MIN) {
            PROTECT();
            Throw(ErrorCode::IntOverflow, "Integer overflow");
        }
        R(ip->a).i = R(ip->b).i % y;
        NEXT;
    }
    CASE(ADDIK)
    R(ip->a).i = static_cast<int64_t>(static_cast<uint64_t>(R(ip->b).i) +
                                      static_cast<uint64_t>(static_cast<int64_t>(ip->sC())));
    NEXT;
    CASE(ANDI) R(ip->a).i = R(ip->b).i & R(ip->c).i;
    NEXT;
    CASE(ORI) R(ip->a).i = R(ip->b).i | R(ip->c).i;
    NEXT;
    CASE(XORI) R(ip->a).i = R(ip->b).i ^ R(ip->c).i;
    NEXT;
    CASE(SHLI) {
        int64_t s = R(ip->c).i;
        R(ip->a).i = (s < 0 || s > 63) ? 0 : static_cast<int64_t>(static_cast<uint64_t>(R(ip->b).i) << s);
        NEXT;
    }
    CASE(SHRI) {
        int64_t s = R(ip->c).i;
        R(ip->a).i = (s < 0 || s > 63) ? 0 : static_cast<int64_t>(static_cast<uint64_t>(R(ip->b).i) >> s);
        NEXT;
    }
    CASE(NEGI) R(ip->a).i = static_cast<int64_t>(0 - static_cast<uint64_t>(R(ip->b).i));
    NEXT;
    CASE(NOTI) R(ip->a).i = ~R(ip->b).i;
    NEXT;
    CASE(NOTB) R(ip->a).i = R(ip->b).i ? 0 : 1;
    NEXT;
    CASE(TRUNCI) {
        int bits = ip->c & 0xFF;
        bool sign = (ip->c & 256) != 0;
        uint64_t v = static_cast<uint64_t>(R(ip->b).i) & ((1ull << bits) - 1);
        if (sign && (v >> (bits - 1))) v |= ~((1ull << bits) - 1);
        R(ip->a).i = static_cast<int64_t>(v);
        NEXT;
    }
    CASE(ADDF) R(ip->a).d = R(ip->b).d + R(ip->c).d;
    NEXT;
    CASE(SUBF) R(ip->a).d = R(ip->b).d - R(ip->c).d;
    NEXT;
    CASE(MULF) R(ip->a).d = R(ip->b).d * R(ip->c).d;
    NEXT;
    CASE(DIVF) {
        if (R(ip->c).d == 0) {
            PROTECT();
            Throw(ErrorCode::DivByZero, "Division by zero");
        }
        R(ip->a).d = R(ip->b).d / R(ip->c).d;
        NEXT;
    }
    CASE(NEGF) R(ip->a).d = -R(ip->b).d;
    NEXT;
    CASE(MULC) {
        __int128 v = static_cast<__int128>(R(ip->b).i) * R(ip->c).i;
        __int128 q = v / 10000, r = v % 10000;
        if (r >= 5000)
            ++q;
        else if (r <= -5000)
            --q;
        R(ip->a).i = static_cast<int64_t>(q);
        NEXT;
    }
    CASE(DIVC) {
        if (R(ip->c).i == 0) {
            PROTECT();
            Throw(ErrorCode::DivByZero, "Division by zero");
        }
        R(ip->a).i = static_cast<int64_t>(static_cast<__int128>(R(ip->b).i) * 10000 / R(ip->c).i);
        NEXT;
    }
    CASE(EQI) R(ip->a).i = R(ip->b).i == R(ip->c).i;
    NEXT;
    CASE(NEI) R(ip->a).i = R(ip->b).i != R(ip->c).i;
    NEXT;
    CASE(LTI) R(ip->a).i = R(ip->b).i < R(ip->c).i;
    NEXT;
    CASE(LEI) R(ip->a).i = R(ip->b).i <= R(ip->c).i;
    NEXT;
    CASE(EQF) SetScalar(R(ip->a), R(ip->b).d == R(ip->c).d);
    NEXT;
    CASE(NEF) SetScalar(R(ip->a), R(ip->b).d != R(ip->c).d);
    NEXT;
    CASE(LTF) SetScalar(R(ip->a), R(ip->b).d < R(ip->c).d);
    NEXT;
    CASE(LEF) SetScalar(R(ip->a), R(ip->b).d <= R(ip->c).d);
    NEXT;
    CASE(EQS) {
        bool v = StrOf(R(ip->b)) == StrOf(R(ip->c));
        SetScalar(R(ip->a), v);
        NEXT;
    }
    CASE(NES) {
        bool v = StrOf(R(ip->b)) != StrOf(R(ip->c));
        SetScalar(R(ip->a), v);
        NEXT;
    }
    CASE(LTS) {
        bool v = StrOf(R(ip->b)) < StrOf(R(ip->c));
        SetScalar(R(ip->a), v);
        NEXT;
    }
    CASE(LES) {
        bool v = StrOf(R(ip->b)) <= StrOf(R(ip->c));
        SetScalar(R(ip->a), v);
        NEXT;
    }
    CASE(JMP) JUMP(ip->Bx());
    NEXT;
    CASE(JT) if (R(ip->a).i) JUMP(ip->Bx());
    NEXT;
    CASE(JF) if (!R(ip->a).i) JUMP(ip->Bx());
    NEXT;
    CASE(JEQI) if (R(ip->a).i == R(ip->b).i) JUMP(ip->sC());
    NEXT;
    CASE(JNEI) if (R(ip->a).i != R(ip->b).i) JUMP(ip->sC());
    NEXT;
    CASE(JLTI) if (R(ip->a).i < R(ip->b).i) JUMP(ip->sC());
    NEXT;
    CASE(JLEI) if (R(ip->a).i <= R(ip->b).i) JUMP(ip->sC());
    NEXT;
    CASE(JGTI) if (R(ip->a).i > R(ip->b).i) JUMP(ip->sC());
    NEXT;
    CASE(JGEI) if (R(ip->a).i >= R(ip->b).i) JUMP(ip->sC());
    NEXT;
    CASE(JEQIK) if (R(ip->a).i == ip->sB()) JUMP(ip->sC());
    NEXT;
    CASE(JNEIK) if (R(ip->a).i != ip->sB()) JUMP(ip->sC());
    NEXT;
    CASE(JLTIK) if (R(ip->a).i < ip->sB()) JUMP(ip->sC());
    NEXT;
    CASE(JLEIK) if (R(ip->a).i <= ip->sB()) JUMP(ip->sC());
    NEXT;
    CASE(JGTIK) if (R(ip->a).i > ip->sB()) JUMP(ip->sC());
    NEXT;
    CASE(JGEIK) if (R(ip->a).i >= ip->sB()) JUMP(ip->sC());
    NEXT;
    // a counting loop asks for an interrupt on every 1024th round only: the
    // check would cost a simple loop a fifth of its speed
    CASE(FORI) if (R(ip->a).i < R(ip->b).i) {
        if ((++R(ip->a).i & 1023) == 0) INTERRUPT_POINT();
        pc += ip->sC();
    }
    NEXT;
    CASE(FORD) if (R(ip->a).i > R(ip->b).i) {
        if ((--R(ip->a).i & 1023) == 0) INTERRUPT_POINT();
        pc += ip->sC();
    }
    NEXT;
    CASE(I2F) {
        double v = static_cast<double>(R(ip->b).i);
        R(ip->a).d = v;
        NEXT;
    }
    CASE(I2C) R(ip->a).i = R(ip->b).i * 10000;
    NEXT;
    CASE(C2F) {
        double v = static_cast<double>(R(ip->b).i) / 10000.0;
        R(ip->a).d = v;
        NEXT;
    }
    CASE(F2C) {
        double v = R(ip->b).d * 10000.0;
        if (!(v > -9.2e18 && v < 9.2e18)) {
            PROTECT();
            Throw(ErrorCode::RangeError, "Floating point value out of currency range");
        }
        R(ip->a).i = std::llround(v);
        NEXT;
    }
    CASE(TRUNCS) {
        Slot& s = R(ip->b);
        if (StrOf(s).size() > ip->c)
            SetOwned(R(ip->a), NewStr(StrOf(s).substr(0, ip->c)));
        else if (&R(ip->a) != &s)
            SetShared(R(ip->a), s.p);
        NEXT;
    }
    CASE(CH2S) SetOwned(R(ip->a), NewStr(std::string(1, static_cast<char>(R(ip->b).i))));
    NEXT;
    CASE(TOVAR) {
        PROTECT();
        SetOwned(R(ip->a), ToVariant(R(ip->b), static_cast<VKind>(ip->c)));
        NEXT;
    }
    CASE(FROMVAR) {
        PROTECT();
        const Variant& v = VarOf(R(ip->b));
        Slot& d = R(ip->a);
        switch (static_cast<VKind>(ip->c)) {
        case VKind::Int: {
            int64_t x = v.AsInt64();
            SetScalar(d, x);
            break;
        }
        case VKind::Bool: {
            bool x = v.AsBoolean();
            SetScalar(d, x);
            break;
        }
        case VKind::Char: {
            std::string t = v.AsString();
            SetScalar(d, t.empty() ? 0 : static_cast<unsigned char>(t[0]));
            break;
        }
        case VKind::Double: {
            double x = v.AsDouble();
            if (d.tag) ClearSlot(d);
            d.d = x;
            break;
        }
        case VKind::DateTime: {
            double x = v.AsDateTime();
            if (d.tag) ClearSlot(d);
            d.d = x;
            break;
        }
        case VKind::Currency: {
            int64_t x = v.AsCurrency();
            SetScalar(d, x);
            break;
        }
        case VKind::String:
            SetOwned(d, NewStr(v.AsString()));
            break;
        default:
            Throw(ErrorCode::ConvertError, "Cannot convert a variant");
        }
        NEXT;
    }
    CASE(VARITH) {
        PROTECT();
        int op = pc->a;
        ++pc;
        VarArith(*ip, op, base);
        NEXT;
    }
    CASE(CONCAT) {
        const std::string& x = StrOf(R(ip->b));
        const std::string& y = StrOf(R(ip->c));
        if (y.empty() && R(ip->b).p)
            SetShared(R(ip->a), R(ip->b).p);
        else if (x.empty() && R(ip->c).p)
            SetShared(R(ip->a), R(ip->c).p);
        else {
            if (x.size() + y.size() > kMaxStringLength) {
                PROTECT();
                CheckStringLength(x.size() + y.size());
            }
            std::string r;
            r.reserve(x.size() + y.size());
            r += x;
            r += y;
            SetOwned(R(ip->a), NewStr(std::move(r)));
        }
        NEXT;
    }
    CASE(APPEND) {
        Slot& d = R(ip->a);
        const std::string& y = StrOf(R(ip->b));
        if (!y.empty()) {
            if (StrOf(d).size() + y.size() > kMaxStringLength) {
                PROTECT();
                CheckStringLength(StrOf(d).size() + y.size());
            }
            if (d.tag && d.p->rc == 1 && &d != &R(ip->b))
                static_cast<StrObj*>(d.p)->s += y;
            else
                SetOwned(d, NewStr(StrOf(d) + y));
        }
        NEXT;
    }
    CASE(STRCH) {
        const std::string& s = StrOf(R(ip->b));
        int64_t i = R(ip->c).i;
        if (i < 1 || static_cast<uint64_t>(i) > s.size()) {
            PROTECT();
            Throw(ErrorCode::RangeError, "Index out of bounds (" + std::to_string(i) + ")");
        }
        SetScalar(R(ip->a), static_cast<unsigned char>(s[static_cast<size_t>(i - 1)]));
        NEXT;
    }
    CASE(STRSETCH) {
        Slot* s = R(ip->a).ref;
        int64_t i = R(ip->b).i;
        size_t len = StrOf(*s).size();
        if (i < 1 || static_cast<uint64_t>(i) > len) {
            PROTECT();
            Throw(ErrorCode::RangeError, "Index out of bounds (" + std::to_string(i) + ")");
        }
        if (s->p->rc > 1 || !s->tag) SetOwned(*s, new StrObj(StrOf(*s)));
        static_cast<StrObj*>(s->p)->s[static_cast<size_t>(i - 1)] = static_cast<char>(R(ip->c).i);
        NEXT;
    }
    CASE(LENS) {
        int64_t n = static_cast<int64_t>(StrOf(R(ip->b)).size());
        SetScalar(R(ip->a), n);
        NEXT;
    }
    CASE(LENA) {
        auto* a = static_cast<ArrObj*>(R(ip->b).p);
        int64_t n = a ? static_cast<int64_t>(a->data.size()) : 0;
        SetScalar(R(ip->a), n);
        NEXT;
    }
    CASE(SETLENS) {
        Slot* s = R(ip->a).ref;
        int64_t n = R(ip->b).i;
        if (n <= 0)
            ClearSlot(*s);
        else {
            if (static_cast<uint64_t>(n) > kMaxStringLength) {
                PROTECT();
                CheckStringLength(static_cast<uint64_t>(n));
            }
            std::string v = StrOf(*s);
            v.resize(static_cast<size_t>(n), ' ');
            SetOwned(*s, NewStr(std::move(v)));
        }
        NEXT;
    }
    CASE(SETLENA) {
        Slot* s = R(ip->a).ref;
        int64_t n = R(ip->b).i;
        if (n < 0 || n > (1ll << 24)) {
            PROTECT();
            Throw(ErrorCode::RangeError, "Invalid array length");
        }
        const Layout& l = L[ip->c];
        auto* a = static_cast<ArrObj*>(s->p);
        if (!a || !s->tag) {
            a = new ArrObj(&l);
            SetOwned(*s, a);
        } else if (a->rc > 1) {
            auto* c = static_cast<ArrObj*>(CloneValue(L, a));
            // a dynamic array's clone shares its elements; make it unique here
            SetOwned(*s, c);
            a = c;
        }
        size_t old = a->data.size();
        if (static_cast<size_t>(n) < old) {
            for (size_t i = static_cast<size_t>(n); i < old; ++i)
                ClearSlot(a->data[i]);
            a->data.resize(static_cast<size_t>(n));
        } else {
            a->data.resize(static_cast<size_t>(n));
            InitElements(L, l, a->data.data() + old, a->data.data() + n);
        }
        NEXT;
    }
    CASE(NEWARR) {
        const Layout& l = L[ip->c];
        auto* a = new ArrObj(&l);
        a->data.resize(static_cast<size_t>(R(ip->b).i));
        InitElements(L, l, a->data.data(), a->data.data() + a->data.size());
        SetOwned(R(ip->a), a);
        NEXT;
    }
#define ELEM(arrReg, idxReg)                                                                                 \
    auto* arr = static_cast<ArrObj*>(R(arrReg).p);                                                           \
    int64_t ix = R(idxReg).i;                                                                                \
    if (!arr || ix < 0 || static_cast<uint64_t>(ix) >= arr->data.size()) {                                   \
        PROTECT();                                                                                           \
        Throw(ErrorCode::RangeError,                                                                         \
              "Index out of bounds (" + std::to_string(IndexAsWritten(arr, ix)) + ")");                      \
    }                                                                                                        \
    Slot& el = arr->data[static_cast<size_t>(ix)];
    CASE(GETE) {
        ELEM(ip->b, ip->c);
        int64_t v = el.i;
        SetScalar(R(ip->a), v);
        NEXT;
    }
    CASE(GETEM) {
        ELEM(ip->b, ip->c);
        SetShared(R(ip->a), el.p);
        NEXT;
    }
    CASE(SETE) {
        ELEM(ip->a, ip->b);
        el.i = R(ip->c).i;
        NEXT;
    }
    CASE(SETEM) {
        ELEM(ip->a, ip->b);
        SetShared(el, R(ip->c).p);
        NEXT;
    }
    CASE(SETEREC) {
        ELEM(ip->a, ip->b);
        SetOwned(el, CloneValue(L, R(ip->c).p));
        NEXT;
    }
    CASE(ADDRE) {
        ELEM(ip->b, ip->c);
        R(ip->a).ref = &el;
        NEXT;
    }
#define FIELD(recReg, field)                                                                                 \
    auto* rec = static_cast<RecObj*>(R(recReg).p);                                                           \
    if (!rec || (field) >= rec->fields.size()) {                                                             \
        PROTECT();                                                                                           \
        Throw(ErrorCode::NilObject, "Access to an unallocated record");                                      \
    }
    CASE(GETF) {
        FIELD(ip->b, ip->c);
        int64_t v = rec->fields[ip->c].i;
        SetScalar(R(ip->a), v);
        NEXT;
    }
    CASE(GETFM) {
        FIELD(ip->b, ip->c);
        SetShared(R(ip->a), rec->fields[ip->c].p);
        NEXT;
    }
    CASE(SETF) {
        FIELD(ip->a, ip->b);
        rec->fields[ip->b].i = R(ip->c).i;
        NEXT;
    }
    CASE(SETFM) {
        FIELD(ip->a, ip->b);
        SetShared(rec->fields[ip->b], R(ip->c).p);
        NEXT;
    }
    CASE(SETFREC) {
        FIELD(ip->a, ip->b);
        SetOwned(rec->fields[ip->b], CloneValue(L, R(ip->c).p));
        NEXT;
    }
    CASE(ADDRF) {
        FIELD(ip->b, ip->c);
        R(ip->a).ref = &rec->fields[ip->c];
        NEXT;
    }
    CASE(ADDRR) R(ip->a).ref = &R(ip->b);
    NEXT;
    CASE(ADDRG) R(ip->a).ref = &globals_[static_cast<size_t>(ip->Bx())];
    NEXT;
    CASE(LDREF) R(ip->a).i = R(ip->b).ref->i;
    NEXT;
    CASE(LDREFM) {
        HeapObj* o = R(ip->b).ref->p;
        SetShared(R(ip->a), o);
        NEXT;
    }
    CASE(STREF) R(ip->a).ref->i = R(ip->b).i;
    NEXT;
    CASE(STREFM) SetShared(*R(ip->a).ref, R(ip->b).p);
    NEXT;
    CASE(STREFREC) SetOwned(*R(ip->a).ref, CloneValue(L, R(ip->b).p));
    NEXT;
    CASE(INSET) {
        int64_t b = R(ip->b).i;
        R(ip->a).i = (b >= 0 && b < 64) ? ((static_cast<uint64_t>(R(ip->c).i) >> b) & 1) : 0;
        NEXT;
    }
    CASE(SETBIT) {
        int64_t b = R(ip->b).i;
        if (b < 0 || b > 63) {
            PROTECT();
            Throw(ErrorCode::RangeError, "Set member out of range");
        }
        R(ip->a).i = static_cast<int64_t>(1ull << b);
        NEXT;
    }
    CASE(SETRANGE) {
        int64_t lo = R(ip->b).i, hi = R(ip->c).i;
        if (lo < 0 || hi > 63) {
            PROTECT();
            Throw(ErrorCode::RangeError, "Set member out of range");
        }
        uint64_t m = 0;
        for (int64_t i = lo; i <= hi; ++i)
            m |= 1ull << i;
        R(ip->a).i = static_cast<int64_t>(m);
        NEXT;
    }
    CASE(SUBSET) R(ip->a).i = (R(ip->b).i & ~R(ip->c).i) == 0;
    NEXT;
    CASE(SETDIFF) R(ip->a).i = R(ip->b).i & ~R(ip->c).i;
    NEXT;
    CASE(CALL) {
        INTERRUPT_POINT();
        f->pc = pc;
        Call(ip->Bx(), base + ip->a);
        f = &frames_.back();
        pc = f->pc;
        base = f->base;
        NEXT;
    }
    CASE(CALLPTR) {
        INTERRUPT_POINT();
        PROTECT();
        int64_t v = R(ip->b).i;
        if (v <= 0 || static_cast<size_t>(v) > M.procs.size())
            Throw(ErrorCode::NilObject, "Call of a nil procedure value");
        Call(static_cast<int>(v - 1), base + ip->a);
        RELOAD();
        NEXT;
    }
    CASE(HCALL) {
        PROTECT();
        HostCallOp(*ip, base);
        RELOAD();
        pc = f->pc;
        if (M.imports[ip->c].kind == ImportRef::Kind::Constructor) ++pc;
        NEXT;
    }
    CASE(RET) {
        const Proc& p = M.procs[static_cast<size_t>(f->proc)];
        ReleaseFrame(p, base, true);
        frames_.pop_back();
        if (frames_.size() <= stopFrame) return;
        RELOAD();
        NEXT;
    }
    CASE(LOADPROC) R(ip->a).i = ip->Bx() + 1;
    NEXT;
    CASE(ISCLS) {
        const HandleEntry* e = Entry(R(ip->b).i);
        const HostClass* c = classes_[ip->c];
        SetScalar(R(ip->a), e && c && e->cls && e->cls->InheritsFrom(c));
        NEXT;
    }
    CASE(ASCLS) {
        int64_t h = R(ip->b).i;
        if (h != 0) {
            PROTECT();
            const HandleEntry* e = Entry(h);
            if (!e) Throw(ErrorCode::NilObject, "Invalid object reference");
            const HostClass* c = classes_[ip->c];
            if (!c || !e->cls || !e->cls->InheritsFrom(c))
                Throw(ErrorCode::InvalidCast, "Invalid class typecast");
        }
        R(ip->a).i = h;
        NEXT;
    }
    CASE(CHKOBJ) {
        PROTECT();
        Deref(R(ip->a).i, nullptr);
        NEXT;
    }
    CASE(FREEOBJ) {
        int64_t h = R(ip->a).i;
        if (h != 0) {
            PROTECT();
            const HandleEntry* e = Entry(h);
            if (!e) Throw(ErrorCode::NilObject, "Invalid object reference");
            if (!e->isExc) {
                // Only what the script owns is destroyed; freeing an object the
                // host owns (a field of a query, a node of a tree) just lets go of it.
                void* ptr = e->ptr;
                const bool owned = e->owned;
                const HostClass* c = owned ? e->cls : nullptr;
                if (owned)
                    ForgetObject(ptr);
                else
                    FreeHandle(h);
                for (; c; c = c->Parent())
                    if (c->Destroy()) {
                        c->Destroy()(ptr);
                        break;
                    }
                // what lived inside the object went with it
                if (owned) ForgetPartsOf(ptr);
            } else {
                FreeHandle(h);
            }
        }
        NEXT;
    }
    CASE(TRY)
    handlers_.push_back(Handler{frames_.size() - 1, ip->a & 1, pc + ip->Bx(), fins_.size(), excs_.size(),
                                static_cast<size_t>(ip->a >> 1)});
    NEXT;
    CASE(POPTRY) handlers_.pop_back();
    NEXT;
    CASE(FINCALL) fins_.push_back(FinEntry{frames_.size() - 1, pc, nullptr});
    pc += ip->Bx();
    NEXT;
    CASE(FINRET) {
        if (const Instr* back = fins_.back().ret) {
            fins_.pop_back();
            pc = back;
            NEXT;
        }
        PROTECT();
        RethrowPending();
    }
    CASE(EXCON) {
        const HandleEntry* e = excs_.empty() ? nullptr : Entry(excs_.back());
        const HostClass* c = classes_[ip->b];
        if (e && c && e->cls && e->cls->InheritsFrom(c))
            R(ip->a).i = excs_.back();
        else
            pc += ip->sC();
        NEXT;
    }
    CASE(EXCEND) {
        if (!excs_.empty()) {
            FreeHandle(excs_.back());
            excs_.pop_back();
        }
        NEXT;
    }
    CASE(RERAISE) {
        PROTECT();
        if (excs_.empty()) Throw(ErrorCode::Exception, "No exception to re-raise");
        ExcObj* x = ExceptionFromHandle(excs_.back());
        std::exception_ptr p = x ? x->ptr : nullptr;
        FreeHandle(excs_.back());
        excs_.pop_back();
        if (p) std::rethrow_exception(p);
        Throw(ErrorCode::Exception, "No exception to re-raise");
    }
    CASE(RAISE) {
        PROTECT();
        int64_t h = R(ip->a).i;
        ExcObj* x = ExceptionFromHandle(h);
        if (!x) Throw(ErrorCode::InvalidCast, h == 0 ? "Raise of a nil object" : "Exception object expected");
        std::exception_ptr p = x->ptr;
        for (size_t i = 0; i < excs_.size(); ++i)
            if (excs_[i] == h) {
                excs_.erase(excs_.begin() + static_cast<long>(i));
                break;
            }
        FreeHandle(h);
        std::rethrow_exception(p);
    }
    CASE(LINE) {
        if (hooks_.onLine || hooks_.onIdle || !breakpoints_.empty() || stepMode_ != Step::None ||
            stopRequested_) {
            PROTECT();
            DebugLine(pc);
        }
        NEXT;
    }
    CASE(ERROR) {
        PROTECT();
        Throw(static_cast<ErrorCode>(ip->a), M.kstrings[static_cast<size_t>(ip->Bx())]);
    }
    CASE(ADDRUP) {
        Slot* p = R(ip->b).ref + ip->c;
        Slot& d = R(ip->a);
        if (d.tag) ClearSlot(d);
        d.ref = p;
        NEXT;
    }
    CASE(BSETBIT) {
        {
            std::string r;
            if (!bigset::Bit(R(ip->b).i, r)) {
                PROTECT();
                Throw(ErrorCode::RangeError, "Set member out of range");
            }
            SetOwned(R(ip->a), NewStr(std::move(r)));
        }
        NEXT;
    }
    CASE(BSETRANGE) {
        {
            std::string r;
            if (!bigset::Range(R(ip->b).i, R(ip->c).i, r)) {
                PROTECT();
                Throw(ErrorCode::RangeError, "Set member out of range");
            }
            SetOwned(R(ip->a), NewStr(std::move(r)));
        }
        NEXT;
    }
    CASE(BSETOR) {
        {
            std::string r = bigset::Union(StrOf(R(ip->b)), StrOf(R(ip->c)));
            SetOwned(R(ip->a), NewStr(std::move(r)));
        }
        NEXT;
    }
    CASE(BSETAND) {
        {
            std::string r = bigset::Intersect(StrOf(R(ip->b)), StrOf(R(ip->c)));
            SetOwned(R(ip->a), NewStr(std::move(r)));
        }
        NEXT;
    }
    CASE(BSETDIFF) {
        {
            std::string r = bigset::Diff(StrOf(R(ip->b)), StrOf(R(ip->c)));
            SetOwned(R(ip->a), NewStr(std::move(r)));
        }
        NEXT;
    }
    CASE(BINSET) {
        bool v = bigset::In(R(ip->b).i, StrOf(R(ip->c)));
        SetScalar(R(ip->a), v);
        NEXT;
    }
    CASE(BSUBSET) {
        bool v = bigset::Subset(StrOf(R(ip->b)), StrOf(R(ip->c)));
        SetScalar(R(ip->a), v);
        NEXT;
    }
    CASE(SETWIDEN) {
        {
            std::string r = bigset::FromMask(static_cast<uint64_t>(R(ip->b).i));
            SetOwned(R(ip->a), NewStr(std::move(r)));
        }
        NEXT;
    }
#undef CASE
#undef NEXT
#undef DISPATCH
}

#pragma GCC diagnostic pop

// A variant made from a slot of the given kind.
HeapObj* Executer::ToVariant(const Slot& s, VKind k) {
    switch (k) {
    case VKind::Int:
        return new VarObj(Variant(s.i));
    case VKind::Bool:
        return new VarObj(Variant(s.i != 0));
    case VKind::Char:
        return new VarObj(Variant(std::string(1, static_cast<char>(s.i))));
    case VKind::Double:
        return new VarObj(Variant(s.d));
    case VKind::DateTime:
        return new VarObj(Variant::FromDateTime(s.d));
    case VKind::Currency:
        return new VarObj(Variant::FromCurrency(s.i));
    case VKind::String:
        return new VarObj(Variant(StrOf(s)));
    case VKind::Object:
        if (s.i == 0) return new VarObj(Variant::Null());
        break;
    default:
        break;
    }
    Throw(ErrorCode::ConvertError, "Cannot convert to a variant");
}

void Executer::RethrowPending() {
    std::exception_ptr p = fins_.back().pending;
    fins_.pop_back();
    std::rethrow_exception(p);
}

void Executer::VarArith(const Instr& in, int op, Slot* base) {
    const Variant& x = VarOf(R(in.b));
    const Variant& y = VarOf(R(in.c));
    Tok t = static_cast<Tok>(op);
    auto isNum = [](const Variant& v) { return v.IsNumeric() || v.Type() == VarType::Boolean; };
    if (t == Tok::Eq || t == Tok::Ne || t == Tok::Lt || t == Tok::Le || t == Tok::Gt || t == Tok::Ge) {
        int c;
        if (x.IsNull() || y.IsNull()) {
            c = x.IsNull() && y.IsNull() ? 0 : (x.IsNull() ? -1 : 1);
            if (t != Tok::Eq && t != Tok::Ne) {
                SetScalar(R(in.a), 0);
                return;
            }
        } else if (isNum(x) != isNum(y)) {
            // a text against a number compares as numbers
            double a = x.AsDouble(), b = y.AsDouble();
            c = a < b ? -1 : a > b ? 1 : 0;
        } else {
            c = x.Compare(y);
        }
        bool r = t == Tok::Eq   ? c == 0
                 : t == Tok::Ne ? c != 0
                 : t == Tok::Lt ? c < 0
                 : t == Tok::Le ? c <= 0
                 : t == Tok::Gt ? c > 0
                                : c >= 0;
        SetScalar(R(in.a), r);
        return;
    }
    Variant r;
    if (x.IsNull() || y.IsNull()) {
        r = Variant::Null();
    } else if (t == Tok::Plus && x.Type() == VarType::String && y.Type() == VarType::String) {
        const std::string a = x.AsString(), b = y.AsString();
        CheckStringLength(uint64_t(a.size()) + b.size());
        r = Variant(a + b);
    } else if (t == Tok::Div || t == Tok::Mod || t == Tok::And || t == Tok::Or || t == Tok::Xor ||
               t == Tok::Shl || t == Tok::Shr) {
        int64_t a = x.AsInt64(), b = y.AsInt64();
        if ((t == Tok::Div || t == Tok::Mod) && b == 0) Throw(ErrorCode::DivByZero, "Division by zero");
        if ((t == Tok::Div || t == Tok::Mod) && b == -1 && a == INT64_MIN)
            Throw(ErrorCode::IntOverflow, "Integer overflow");
        int64_t v = t == Tok::Div   ? a / b
                    : t == Tok::Mod ? a % b
                    : t == Tok::And ? a & b
                    : t == Tok::Or  ? a | b
                    : t == Tok::Xor ? a ^ b
                    : t == Tok::Shl ? static_cast<int64_t>(static_cast<uint64_t>(a) << (b & 63))
                                    : static_cast<int64_t>(static_cast<uint64_t>(a) >> (b & 63));
        r = Variant(v);
    } else {
        auto isInt = [](const Variant& v) {
            if (v.Type() == VarType::Integer || v.Type() == VarType::Int64 || v.Type() == VarType::Boolean)
                return true;
            if (v.Type() == VarType::String) {
                int64_t tmp;
                return TryStrToInt64(v.AsString(), tmp);
            }
            return false;
        };
        if (t != Tok::Slash && isInt(x) && isInt(y)) {
            int64_t a = x.AsInt64(), b = y.AsInt64();
            r = Variant(t == Tok::Plus ? a + b : t == Tok::Minus ? a - b : a * b);
        } else {
            double a = x.AsDouble(), b = y.AsDouble();
            if (t == Tok::Slash && b == 0) Throw(ErrorCode::DivByZero, "Division by zero");
            r = Variant(t == Tok::Plus ? a + b : t == Tok::Minus ? a - b : t == Tok::Star ? a * b : a / b);
        }
    }
    SetOwned(R(in.a), new VarObj(std::move(r)));
}

#undef R

// ---- stopping from the host

void Executer::Interrupt() noexcept {
    interrupted_.store(true, std::memory_order_release);
    attention_.store(true, std::memory_order_release);
}

void Executer::InterruptAt(std::chrono::steady_clock::time_point aDeadline) noexcept {
    // 0 means no deadline: a deadline at the clock's epoch is one tick later
    deadline_.store(std::max<int64_t>(aDeadline.time_since_epoch().count(), 1), std::memory_order_release);
    attention_.store(true, std::memory_order_release);
}

bool Executer::StopDue() const noexcept {
    if (interrupted_.load(std::memory_order_acquire)) return true;
    const int64_t deadline = deadline_.load(std::memory_order_acquire);
    return deadline != 0 && std::chrono::steady_clock::now().time_since_epoch().count() >= deadline;
}

void Executer::RaiseStop() {
    interrupted_.store(true, std::memory_order_release);
    attention_.store(true, std::memory_order_release);
    Throw(ErrorCode::Stopped, "Script stopped");
}

void Executer::CheckInterrupt() {
    if (!interrupted_.load(std::memory_order_acquire)) {
        const int64_t deadline = deadline_.load(std::memory_order_acquire);
        if (deadline == 0) return;
        // the clock is read on every 256th check only: loops stay fast
        if ((++deadlinePolls_ & 255) != 1) return;
        if (std::chrono::steady_clock::now().time_since_epoch().count() < deadline) return;
        interrupted_.store(true, std::memory_order_release);
    }
    Throw(ErrorCode::Stopped, "Script stopped");
}

// ---- debugging

void Executer::DebugLine(const Instr* pc) {
    const Frame& f = frames_.back();
    ErrorPosition p = PositionOf(f.proc, pc);
    if (stopRequested_) {
        stopRequested_ = false;
        Throw(ErrorCode::Aborted, "Operation aborted");
    }
    bool brk = stepMode_ == Step::Into || (stepMode_ == Step::Over && frames_.size() <= stepFrame_);
    std::string up = UpperName(p.unit);
    for (size_t i = 0; i < breakpoints_.size() && !brk; ++i)
        if (breakpoints_[i].second == p.row && bpUnits_[i] == up) brk = true;
    if (hooks_.onLine) hooks_.onLine(p.unit, p.row, p.col);
    if (!brk) return;
    stepMode_ = Step::None;
    paused_ = true;
    while (paused_ && !stopRequested_) {
        if (!hooks_.onIdle) {
            paused_ = false;
            break;
        }
        hooks_.onIdle();
    }
    paused_ = false;
    if (stopRequested_) {
        stopRequested_ = false;
        Throw(ErrorCode::Aborted, "Operation aborted");
    }
}

void Executer::SetBreakpoint(const std::string& unit, uint32_t row) {
    bpUnits_.push_back(UpperName(unit));
    breakpoints_.push_back({0, row});
}
void Executer::ClearBreakpoint(const std::string& unit, uint32_t row) {
    std::string up = UpperName(unit);
    for (size_t i = breakpoints_.size(); i-- > 0;)
        if (bpUnits_[i] == up && breakpoints_[i].second == row) {
            bpUnits_.erase(bpUnits_.begin() + static_cast<long>(i));
            breakpoints_.erase(breakpoints_.begin() + static_cast<long>(i));
        }
}
void Executer::ClearBreakpoints() {
    breakpoints_.clear();
    bpUnits_.clear();
}
void Executer::StepOver() {
    stepMode_ = Step::Over;
    stepFrame_ = frames_.size();
    paused_ = false;
}

std::vector<FrameInfo> Executer::CallStack() const {
    std::vector<FrameInfo> r;
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
        ErrorPosition p = PositionOf(it->proc, it->pc);
        if (p.proc.size() && p.proc[0] == '!') continue;
        r.push_back(FrameInfo{p.proc, p.unit, p.row, p.col});
    }
    return r;
}

std::string Executer::SlotText(const Slot& s, VKind k) const {
    switch (k) {
    case VKind::Int:
        return std::to_string(s.i);
    case VKind::Bool:
        return s.i ? "True" : "False";
    case VKind::Char:
        return std::string(1, static_cast<char>(s.i));
    case VKind::Double:
    case VKind::DateTime:
        return Variant(s.d).AsString();
    case VKind::Currency:
        return Variant::FromCurrency(s.i).AsString();
    case VKind::String:
        return StrOf(s);
    case VKind::Variant:
        return VarOf(s).IsNull() ? "Null" : VarOf(s).AsString();
    case VKind::Object:
        return s.i ? (Entry(s.i) ? "(object)" : "(invalid)") : "nil";
    case VKind::Array:
        return "(array)";
    case VKind::Record:
        return "(record)";
    case VKind::Proc:
        return s.i ? "(procedure)" : "nil";
    }
    return "";
}

bool Executer::GetVar(std::string_view name, VarInfo& out) const {
    std::string up = UpperName(name);
    if (!mod_) return false;
    if (!frames_.empty()) {
        // the innermost frame, then the frames of the routines it is nested in
        const Proc* p = &mod_->procs[static_cast<size_t>(frames_.back().proc)];
        const Slot* base = frames_.back().base;
        while (p && base) {
            for (auto& l : p->locals)
                if (l.name == up) {
                    const Slot& s = l.byRef ? *base[l.reg].ref : base[l.reg];
                    out.typeName = l.typeName;
                    out.text = SlotText(s, l.kind);
                    const HandleEntry* e = l.kind == VKind::Object ? Entry(s.i) : nullptr;
                    out.object = e ? e->ptr : nullptr;
                    return true;
                }
            size_t dot = p->name.rfind('.');
            if (dot == std::string::npos || p->params.empty()) break;
            // a nested routine's last parameter is the base of its parent's frame
            const Slot* parentBase = base[p->params.size()].ref;
            std::string parent = p->name.substr(0, dot);
            p = nullptr;
            for (const Proc& q : mod_->procs)
                if (q.name == parent) p = &q;
            base = parentBase;
        }
    }
    for (size_t i = 0; i < mod_->globals.size(); ++i)
        if (mod_->globals[i].name == up) {
            const Slot& s = globals_[i];
            out.typeName = mod_->globals[i].typeName;
            out.text = SlotText(s, mod_->globals[i].kind);
            const HandleEntry* e = mod_->globals[i].kind == VKind::Object ? Entry(s.i) : nullptr;
            out.object = e ? e->ptr : nullptr;
            return true;
        }
    return false;
}

// ---- globals

bool Executer::SetVarToInstance(std::string_view name, void* object) {
    if (!mod_) return false;
    std::string up = UpperName(name);
    for (size_t i = 0; i < mod_->globals.size(); ++i)
        if (mod_->globals[i].name == up && mod_->globals[i].kind == VKind::Object) {
            int64_t h = HandleFor(object, FindClass(mod_->globals[i].typeName), false);
            if (h) handles_[(static_cast<uint64_t>(h) & 0xFFFFFFFFu) - 1].bound = true;
            globals_[i].i = h;
            return true;
        }
    return false;
}

bool Executer::SetGlobal(std::string_view name, const Variant& v) {
    if (!mod_) return false;
    std::string up = UpperName(name);
    for (size_t i = 0; i < mod_->globals.size(); ++i)
        if (mod_->globals[i].name == up) {
            ProcParam p;
            p.kind = mod_->globals[i].kind;
            p.typeName = mod_->globals[i].typeName;
            if (p.kind == VKind::Object || p.kind == VKind::Array || p.kind == VKind::Record) return false;
            Slot s = ArgToSlot(Arg(v), p);
            ClearSlot(globals_[i]);
            globals_[i] = s;
            return true;
        }
    return false;
}

bool Executer::GetGlobal(std::string_view name, Variant& v) const {
    if (!mod_) return false;
    std::string up = UpperName(name);
    for (size_t i = 0; i < mod_->globals.size(); ++i)
        if (mod_->globals[i].name == up) {
            v = SlotToArg(globals_[i], mod_->globals[i].kind, mod_->globals[i].typeName).value;
            return true;
        }
    return false;
}

// ---- host calls

double HostCall::Float(size_t i) const {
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
    auto* a = static_cast<ArrObj*>(Val(i).p);
    if (!a) return r;
    for (auto& s : a->data)
        r.push_back(ex_.SlotToArg(s, a->layout->elem, "").value);
    return r;
}

void* HostCall::Obj(size_t i) const {
    int64_t h = Val(i).i;
    if (h == 0) return nullptr;
    return ex_.Deref(h, ex_.FindClass(imp_.params[i].typeName));
}

ScriptMethod HostCall::Method(size_t i) const {
    int64_t v = Val(i).i;
    return v > 0 ? ScriptMethod{&ex_, static_cast<int>(v - 1)} : ScriptMethod{};
}

void HostCall::SetInt(size_t i, int64_t v) {
    Ref(i).i = v;
}
void HostCall::SetFloat(size_t i, double v) {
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
    ProcParam p;
    p.kind = imp_.resultKind;
    p.typeName = imp_.resultType;
    Slot s = ex_.ArgToSlot(Arg(v), p);
    ClearSlot(*result_);
    *result_ = s;
}

void HostCall::ReturnPartOf(void* o, const std::string& cls, const void* aOwner) {
    ReturnObj(o, cls);
    if (!o || aOwner == o || !ex_.Entry(result_->i)) return;
    // parts of parts hang at the top owner, so freeing it reaches all of them
    ex_.SetHandlePartOf(static_cast<uint32_t>((static_cast<uint64_t>(result_->i) & 0xFFFFFFFFu) - 1),
                        ex_.OwnerRoot(aOwner));
}

void HostCall::ReturnObj(void* o, const std::string& cls) {
    const HostClass* c = cls.empty() ? nullptr : ex_.FindClass(cls);
    if (!c)
        c = imp_.kind == ImportRef::Kind::Constructor && selfClass_ ? selfClass_
                                                                    : ex_.FindClass(imp_.resultType);
    result_->i = ex_.HandleFor(o, c, imp_.kind == ImportRef::Kind::Constructor);
}

} // namespace vor::pascal
