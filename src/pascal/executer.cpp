// The executer: loading a module and binding its imports, resetting, runs
// and calls by name, run-time errors with their position, values across
// the host boundary, global variables by name. The instruction loop is in
// executer_loop.cpp, handles and host call arguments in executer_objects.cpp,
// stopping and the debugger in executer_debug.cpp.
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

namespace {
// Codes without a case of their own, such as BadParams or NotLoaded, share EScriptError. The
// results are string literals, so ClassName can hand them out without allocating or owning
// anything.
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
} // namespace

// The limit itself is still allowed; only a greater length raises the error. Calling this before
// the string is built keeps an oversized one from being allocated.
void CheckStringLength(uint64_t aLength) {
    if (aLength > kMaxStringLength) throw EScriptError(ErrorCode::RangeError, "String too long");
}

const char* EScriptError::ClassName() const noexcept {
    return CodeClass(code_);
}

const char* OpName(Op op) {
    // The table is expanded from the opcode list itself, so a new opcode gets its name without a
    // change here. Lookup goes by numeric value, and one beyond the table gives "?".
    static const char* const names[] = {
#define VOR_PASCAL_NAME(n) #n,
        VOR_PASCAL_OPCODES(VOR_PASCAL_NAME)
#undef VOR_PASCAL_NAME
    };
    auto i = static_cast<size_t>(op);
    return i < sizeof(names) / sizeof(names[0]) ? names[i] : "?";
}

Executer::Executer(std::vector<const Registry*> registries) : frames_(kMaxFrames) {
    // The system registry goes in first and the host's follow in the given order. Lookups walk
    // regs_ backwards, so a host declaration hides a system one of the same name.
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
    // Cleaning up walks the stack only below this mark, which keeps untouched pages from being
    // read and committed.
    stackHigh_ = stack_;
}

// The stack is unmapped last, since DestroyRunState still walks its slots. The size given to
// munmap must be the one used for mmap.
Executer::~Executer() {
    DestroyRunState();
    for (StrObj* s : kstr_)
        Release(s);
    munmap(stack_, kStackSlots * sizeof(Slot));
}

// Releases what the slots and handles own but leaves handles_ itself filled. The caller must be
// going away or clear the table next, as Reset does; a second pass would delete the exception
// objects again.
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

// The registry added last is asked first, and the first hit wins; null means that no registry
// knows the name.
const HostClass* Executer::FindClass(std::string_view name) const {
    for (auto it = regs_.rbegin(); it != regs_.rend(); ++it)
        if (const HostClass* c = (*it)->FindClass(name)) return c;
    return nullptr;
}

// Both "function Copy(s: String)" and "Copy: Integer" give COPY. The result is in upper case
// because Load compares it directly with the import's name.
static std::string DeclName(const std::string& decl) {
    // the identifier after PROCEDURE/FUNCTION/CONSTRUCTOR/PROPERTY, or the first one
    size_t i = 0;
    // The position i lives outside the lambda, so a second call goes on behind the first word. At
    // the end of the text it returns an empty string.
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

// Drops the old program, binds every import, and only then takes over the new module. A failed
// binding therefore leaves mod_ empty, and Run reports that no program is loaded. The entries of
// imports_ and importClass_ must line up with mod->imports, because HostCallOp uses one index for
// all three.
bool Executer::Load(Module m) {
    err_ = ErrorCode::None;
    errMsg_.clear();
    for (Slot& s : globals_)
        ClearSlot(s);
    globals_.clear();
    mod_.reset();
    procEntries_.clear();
    imports_.clear();
    importClass_.clear();
    externals_.clear();
    classes_.clear();
    for (StrObj* s : kstr_)
        Release(s);
    kstr_.clear();
    // The module gets its heap place now, so the code addresses noted in procEntries_ further down
    // stay valid when the pointer moves to mod_.
    auto mod = std::make_unique<Module>(std::move(m));
    for (auto& imp : mod->imports) {
        const HostFn* fn = nullptr;
        const HostClass* cls = nullptr;
        if (imp.kind == ImportRef::Kind::Routine) {
            // the overload the compiler chose; code compiled against other
            // declaration texts binds by name while the name is not overloaded
            for (auto it = regs_.rbegin(); it != regs_.rend() && !fn; ++it)
                fn = (*it)->FindRoutine(imp.name, imp.decl);
            // The first registry that knows the name decides. If it holds two overloads and
            // neither declaration matches, the search stops there instead of binding a routine of
            // an earlier registry, and the import counts as unknown.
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
            // The resolver is host code and may throw; its message is turned into a load error, as
            // is an empty function returned for an unknown routine.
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
            // Each function sits in its own allocation, since imports_ keeps its address while
            // externals_ can still grow.
            externals_.push_back(std::make_unique<HostFn>(std::move(bound)));
            fn = externals_.back().get();
        } else {
            // cls stays the class the import names, even when the function is found in an
            // ancestor; importClass_ keeps it for the check of the object at call time. An unknown
            // class leaves fn null and fails below.
            cls = FindClass(imp.cls);
            for (const HostClass* c = cls; c && !fn; c = c->Parent()) {
                if (imp.kind == ImportRef::Kind::Getter || imp.kind == ImportRef::Kind::Setter) {
                    for (auto& p : c->Properties())
                        if (DeclName(p.decl) == imp.name) {
                            const HostFn& f = imp.kind == ImportRef::Kind::Getter ? p.get : p.set;
                            if (f) fn = &f;
                            // Leaves only this class's property list. If the accessor wanted is
                            // empty here, fn is still null and the outer loop goes on with the
                            // parent.
                            break;
                        }
                } else {
                    // the declaration the compiler chose, else the one method of that name
                    const HostFn* only = nullptr;
                    size_t named = 0;
                    // Searched from the last declaration to the first, ending at an exact match.
                    // Meanwhile the methods of that name are counted, for the fallback below.
                    for (auto it = c->Methods().rbegin(); it != c->Methods().rend() && !fn; ++it)
                        if (it->fn && DeclName(it->decl) == imp.name) {
                            if (SameDeclaration(it->decl, imp.decl)) fn = &it->fn;
                            only = &it->fn;
                            ++named;
                        }
                    if (!fn && named == 1) fn = only;
                    // Several overloads but no match: climbing further could bind an ancestor's
                    // method that this class hides, so the import is left unknown. With no method
                    // of that name at all, the parent is tried.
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
    // One entry for each class name, null if unknown, so that the class indexes in the byte code
    // keep their meaning.
    for (auto& c : mod->classes)
        classes_.push_back(FindClass(c));
    for (auto& s : mod->kstrings)
        kstr_.push_back(new StrObj(s));
    procEntries_.clear();
    // Entries point into the module's own vectors, so they live only as long as the module. The
    // last value is the number of slots to care for on return: the frame size for a managed
    // routine, otherwise 0.
    for (const Proc& p : mod->procs)
        procEntries_.push_back(ProcEntry{p.code.data(), p.managedLocals.data(),
                                         static_cast<uint32_t>(p.managedLocals.size()), p.frameSize,
                                         p.managed ? p.frameSize : 0u});
    mod_ = std::move(mod);
    bpStale_ = true;
    return InitGlobals();
}

// Globals with a layout get their arrays and records first, because the initial values run as
// script code that may already store into them.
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
    // Routine 1 sets the initial values. With a single instruction there is nothing to set, and
    // the run is saved. If it fails, the error from Run stands and the module stays loaded.
    if (mod_->procs.size() > 1 && mod_->procs[1].code.size() > 1) {
        if (!Run("!INIT", none)) return false;
    }
    return true;
}

// Starts the loaded program afresh without binding it again: imports and string constants are
// kept. It is refused while a run is active, since live frames point into the state thrown away
// here.
bool Executer::Reset() {
    if (!mod_ || depth_ > 0) return false;
    // Must come before the tables are cleared, as it needs globals_ and handles_ to find what is
    // to be released.
    DestroyRunState();
    // Releasing touched only tagged slots; old scalars are still there. Zeroing all used slots
    // restores the state of a fresh stack.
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
        // The bytes are decoded before Load is entered, so data that cannot be read leaves the
        // program loaded before in place.
        return Load(Module::Load(bytes));
    } catch (const std::exception& e) {
        err_ = ErrorCode::NotLoaded;
        errMsg_ = e.what();
        return false;
    }
}

bool Executer::HasProcedure(std::string_view name) const {
    // Indexes 0 and 1 are the main block and the initial values, and an unknown name gives a
    // negative index; neither counts as a procedure.
    return mod_ && mod_->FindProc(name) >= 2;
}

std::vector<std::string> Executer::Procedures() const {
    std::vector<std::string> r;
    if (mod_)
        for (size_t i = 2; i < mod_->procs.size(); ++i)
            if (!IsNestedProcName(mod_->procs[i].name)) r.push_back(mod_->procs[i].name);
    return r;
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
        // The saved pc already points behind the instruction being executed. With pc at
        // instruction 5 the position is that of line entry 4; at 0 there is nothing to step back
        // to.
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

// The type can only be found by throwing the stored exception again. The object belongs to
// errExc_, so the pointer must not be kept past the next call or Reset.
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
    // Some failures leave a code and message but no exception object, such as an argument that
    // does not convert; those are thrown as a new EScriptError.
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
        // Only the first byte counts, read as unsigned: a text starting with byte 0xC3 gives 195
        // rather than a negative number. An empty text gives 0.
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
        // Currency travels as an integer scaled by 10000, so 12.5 is held as 125000.
        s.i = v.IsNull() ? 0 : v.AsCurrency();
        break;
    case VKind::String:
        SetOwned(s, NewStr(v.IsNull() ? std::string() : v.AsString()));
        break;
    case VKind::Variant:
        SetOwned(s, new VarObj(v));
        break;
    case VKind::Object: {
        // The class the host gave with the object goes before the parameter's declared type. It
        // must be known only when there is an object; nil passes without one.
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
        // The contents of the host's argument are not copied: the script receives a fresh value
        // built from the layout.
        if (p.layout >= 0) SetOwned(s, NewValue(mod_->layouts, p.layout));
        break;
    }
    return s;
}

// Reads the slot without releasing it; the caller still has to clear it afterwards.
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
        // A handle with no entry in the table any more reaches the host as Null, not as a dangling
        // pointer.
        if (!e) return Arg(Variant::Null());
        if (e->isExc) return Arg::Object(e->ptr, "Exception");
        // The class recorded with the handle is preferred, as it can be more specific than the
        // declared type.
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

// Runs one routine from the host: converts the arguments, executes until its frame is gone, copies
// var arguments and the result back, and cleans up. It can be entered again from a host function
// during a run, so each stage must leave the outer run's frames and slots alone.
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
    // An outermost run starts at the bottom of the stack; a nested one starts just above the frame
    // of the routine that called the host.
    Slot* base = stack_;
    if (!frames_.empty()) {
        const Frame& f = frames_.back();
        base = f.base + mod_->procs[static_cast<size_t>(f.proc)].frameSize;
    }
    size_t n = p.params.size();
    // Room is needed for the frame, the cells and some reserve: with two parameters that is
    // frameSize + 20 slots.
    if (base + p.frameSize + 2 * n + 16 >= stack_ + kStackSlots) {
        err_ = ErrorCode::StackOverflow;
        errMsg_ = "Stack overflow";
        return false;
    }
    // var arguments live in cells below the frame
    Slot* cells = base;
    // With two parameters the cells are slots 0 and 1 and the frame starts at slot 2: base[0]
    // takes the result, base[1] and base[2] the arguments.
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
                // The cell owns the value and the frame only refers to it. Tag 0 keeps the frame's
                // cleanup from releasing it before it is copied back.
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
        // Arguments after the failing one were never stored. Both loops rely on such slots being
        // untagged and therefore empty.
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
    // The number of frames before the call marks the border of this run: Execute returns once the
    // frames are back to it, and errors unwind no further.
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
            // Must be read before the cell is cleared, and before EndRun, which frees borrowed
            // handles: an object would come back as Null.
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
    // Only the outermost run may do this; after a nested one the caller still needs its handlers,
    // borrowed objects and stop state.
    if (depth_ == 0) EndRun();
    return ok;
}

void Executer::Fail(std::exception_ptr e) {
    errExc_ = e;
    // The frames are already unwound by now, so the position comes from pendingPos_, which
    // HandleError set while they still existed.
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
}

// Borrowed objects are forgotten when the outermost run ends.
void Executer::EndRun() {
    handlers_.clear();
    fins_.clear();
    // Exception objects are freed through this list, which is why the loop below leaves entries
    // marked isExc alone.
    for (int64_t h : excs_)
        FreeHandle(h);
    excs_.clear();
    for (size_t i = 0; i < handles_.size(); ++i) {
        HandleEntry& e = handles_[i];
        // A handle is the generation in the upper 32 bits and the index plus one in the lower:
        // index 4 in generation 3 gives (3 << 32) | 5. Adding one keeps 0 free for nil.
        if (e.live && !e.owned && !e.bound && !e.isExc)
            FreeHandle((static_cast<int64_t>(e.gen) << 32) | (i + 1));
    }
    ClearStopState();
}

// An unmanaged frame has no references to release. With keepResult, slot 0 is spared for the
// caller, who then has to clear it.
void Executer::ReleaseFrame(const Proc& p, Slot* base, bool keepResult) {
    if (!p.managed) return;
    for (size_t i = keepResult ? 1 : 0; i < p.frameSize; ++i)
        if (base[i].tag) ClearSlot(base[i]);
}

// RunLoop leaves by returning or by an exception. When HandleError finds a handler it has already
// set the frame's pc, so entering the loop again continues there; otherwise the same exception
// goes on to Call.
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
    // Taken before any frame is removed, as the position is lost once they are unwound.
    if (!frames_.empty()) {
        const Frame& f = frames_.back();
        pendingPos_ = PositionOf(f.proc, f.pc);
    }
    // Handlers below this number belong to outer runs. If the outer script had 2 open when its
    // host function called back, minH is 2, and an error here passes through that host function
    // first.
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
            // The first frame of this run shares its base with Call, which clears the result slot
            // itself, so that slot is left alone here.
            ReleaseFrame(mod_->procs[static_cast<size_t>(f.proc)], f.base, f.base == frames_[stopFrame].base);
            frames_.pop_back();
        }
        handlers_.resize(std::min(handlers_.size(), minH));
        return false;
    }
    Handler h = handlers_.back();
    // Removed before the handler runs, so that an error raised inside it goes to the next one out
    // and not back to itself.
    handlers_.pop_back();
    // Ends with the handler's own frame on top: for h.frame 2 and five frames, frames 4 and 3 are
    // released.
    while (frames_.size() - 1 > h.frame) {
        const Frame& f = frames_.back();
        ReleaseFrame(mod_->procs[static_cast<size_t>(f.proc)], f.base, false);
        frames_.pop_back();
    }
    // Both stacks go back to the heights noted in the handler, dropping the FINALLY entries and
    // exceptions begun inside the part that was left.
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
    // Kind 0 gets an exception object the script can work with. Otherwise the original C++
    // exception is stored unchanged, so that it is not lost while the handler's code runs.
    if (h.kind == 0)
        excs_.push_back(MakeException(e));
    else
        fins_.push_back(FinEntry{h.frame, nullptr, e});
    f.pc = h.target;
    return true;
}

// The instruction gives the result register in a, the first argument in b and the import in c.
// Arguments are released here and not by the host function, and the result is stored only after
// that.
void Executer::HostCallOp(const Instr& in, Slot* base) {
    const ImportRef& imp = mod_->imports[in.c];
    const HostFn& fn = *imports_[in.c];
    Slot* args = base + in.b;
    Slot res;
    res.i = 0;
    res.tag = 0;
    // For members the first argument slot holds the object's handle and the declared parameters
    // begin one slot later.
    bool member = imp.kind == ImportRef::Kind::Method || imp.kind == ImportRef::Kind::Getter ||
                  imp.kind == ImportRef::Kind::Setter;
    HostCall hc(*this, imp, member ? args + 1 : args, &res);
    if (member) {
        // The handle is resolved before the host function is called, against the class Load
        // recorded for this import. selfClass_ below is instead the class noted with the object
        // itself.
        hc.self_ = Deref(args[0].i, importClass_[in.c]);
        const HandleEntry* e = Entry(args[0].i);
        hc.selfClass_ = e ? e->cls : nullptr;
    } else if (imp.kind == ImportRef::Kind::Constructor) {
        // The class index is in the operand a of the instruction word behind the call, to which
        // the saved pc already points. The frame's pc must therefore be up to date when this is
        // reached.
        hc.selfClass_ = classes_[frames_.back().pc->a];
    }
    fn(hc);
    Slot* a = member ? args + 1 : args;
    for (size_t i = 0; i < imp.params.size(); ++i)
        if (a[i].tag) ClearSlot(a[i]);
    if (imp.isFunction || imp.kind == ImportRef::Kind::Constructor) {
        Slot& d = base[in.a];
        // A managed result hands its reference over to the register. A scalar must first release
        // whatever the register still owns and then copies the bare value.
        if (IsManaged(imp.resultKind))
            SetOwned(d, res.p);
        else {
            if (d.tag) ClearSlot(d);
            d.i = res.i;
        }
    } else if (res.tag) {
        // The import has no result, but the host set a managed one; without this its reference
        // would leak.
        ClearSlot(res);
    }
}

// ---- globals

bool Executer::SetVarToInstance(std::string_view name, void* object) {
    if (!mod_) return false;
    std::string up = UpperName(name);
    for (size_t i = 0; i < mod_->globals.size(); ++i)
        if (mod_->globals[i].name == up && mod_->globals[i].kind == VKind::Object) {
            int64_t h = HandleFor(object, FindClass(mod_->globals[i].typeName), false);
            // The lower half of the handle less one is the index into handles_. The bound mark
            // makes EndRun keep the handle, so the global stays usable in later runs. A zero
            // handle has no entry to mark.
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
            // Objects go through SetVarToInstance instead; arrays and records cannot be set from a
            // single Variant.
            if (p.kind == VKind::Object || p.kind == VKind::Array || p.kind == VKind::Record) return false;
            // Converted before the old value is released: if the conversion throws, the global
            // keeps what it had.
            Slot s = ArgToSlot(Arg(v), p);
            ClearSlot(globals_[i]);
            globals_[i] = s;
            return true;
        }
    return false;
}

bool Executer::GetGlobal(std::string_view name, Variant& v) const {
    if (!mod_) return false;
    // Globals are matched by their upper-case name, so the host may use any case. The value is a
    // converted copy, and the global keeps its own.
    std::string up = UpperName(name);
    for (size_t i = 0; i < mod_->globals.size(); ++i)
        if (mod_->globals[i].name == up) {
            v = SlotToArg(globals_[i], mod_->globals[i].kind, mod_->globals[i].typeName).value;
            return true;
        }
    return false;
}

} // namespace vor::pascal
