// The executer: loads a module, binds its imports to the host, runs
// procedures by name and reports run-time errors with their position.
// Every object a script sees is a checked handle; a stale or forged handle
// raises a script error. The debugging hooks live here too (see Debugger).
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/exceptions.hpp"
#include "core/variant.hpp"
#include "pascal/host.hpp"
#include "pascal/module.hpp"

namespace vor::pascal {

enum class ErrorCode {
    None,
    Exception, // an exception raised by the script or the host
    DivByZero,
    RangeError, // index out of bounds
    InvalidCast,
    NilObject, // nil or stale object reference
    StackOverflow,
    ConvertError, // variant conversion
    Aborted,      // stopped by the debugger
    ProcNotFound,
    BadParams,
    NotLoaded,
    IntOverflow, // the most negative Int64 div or mod -1
    Stopped,     // the host asked the run to stop (Interrupt, InterruptAt)
};

//! Raises "String too long" when a string of aLength would pass kMaxStringLength.
void CheckStringLength(uint64_t aLength);

// A value handed to or returned from a run: a Variant or an object.
struct Arg {
    Variant value;
    void* object = nullptr;
    std::string className; // the object's class (host declared)
    Arg() = default;
    Arg(Variant v) : value(std::move(v)) {} // NOLINT: implicit by design
    static Arg Object(void* o, std::string cls) {
        Arg a;
        a.object = o;
        a.className = std::move(cls);
        return a;
    }
};

// A script procedure held by the host (from a method-pointer argument),
// callable later, as long as its executer lives.
struct ScriptMethod {
    Executer* exec = nullptr;
    int proc = -1;
    explicit operator bool() const { return exec && proc >= 0; }
};

struct ErrorPosition {
    std::string unit;
    std::string proc;
    uint32_t row = 0;
    uint16_t col = 0;
};

// The thrown form of the engine's own run-time errors.
class EScriptError : public Exception {
public:
    EScriptError(ErrorCode code, std::string msg) : Exception(std::move(msg)), code_(code) {}
    const char* ClassName() const noexcept override;
    std::unique_ptr<Exception> Clone() const override {
        return std::make_unique<EScriptError>(code_, Message());
    }
    [[noreturn]] void Throw() const override { throw *this; }
    ErrorCode Code() const { return code_; }

private:
    ErrorCode code_;
};

//! An exception object a script made with a constructor (raise
//! EDatabaseError.Create('...')): it keeps the script's class name, so
//! handlers and the host see that class.
class ScriptException : public Exception {
public:
    ScriptException(std::string msg, std::string cls) : Exception(std::move(msg)), cls_(std::move(cls)) {}
    const char* ClassName() const noexcept override { return cls_.c_str(); }
    std::unique_ptr<Exception> Clone() const override {
        return std::make_unique<ScriptException>(Message(), cls_);
    }
    [[noreturn]] void Throw() const override { throw *this; }

private:
    std::string cls_;
};

class Executer;

//! The arguments of one host call, read and written by type.
class HostCall {
public:
    HostCall(Executer& ex, const ImportRef& imp, Slot* args, Slot* result)
        : ex_(ex), imp_(imp), args_(args), result_(result) {}
    Executer& Exec() { return ex_; }
    size_t Count() const { return imp_.params.size(); }
    // the object for methods and properties (checked); nullptr for routines
    void* Self() const { return self_; }
    const HostClass* SelfClass() const { return selfClass_; }

    int64_t Int(size_t i) const { return Val(i).i; }
    bool Bool(size_t i) const { return Val(i).i != 0; }
    double Float(size_t i) const; // Double, DateTime; Currency converted
    int64_t CurrencyScaled(size_t i) const { return Val(i).i; }
    const std::string& Str(size_t i) const { return StrOf(Val(i)); }
    Variant Var(size_t i) const;                // any argument as a Variant
    std::vector<Variant> Array(size_t i) const; // open array or array of const
    //! An open array as arguments: objects keep their pointer and class (nil: a Null value).
    std::vector<Arg> ArrayArgs(size_t i) const;
    void* Obj(size_t i) const;           // checked; nullptr for nil
    ScriptMethod Method(size_t i) const; // procedure value

    // var parameters
    void SetInt(size_t i, int64_t v);
    void SetFloat(size_t i, double v);
    void SetStr(size_t i, std::string v);
    void SetVar(size_t i, const Variant& v);
    void SetBool(size_t i, bool v) { SetInt(i, v ? 1 : 0); }
    // An object into a var parameter of a class type (registered with a borrowed handle).
    void SetObj(size_t i, void* o, const std::string& cls);

    void Return(int64_t v) { result_->i = v; }
    void ReturnBool(bool v) { result_->i = v ? 1 : 0; }
    void ReturnFloat(double v);
    void ReturnCurrencyScaled(int64_t v) { result_->i = v; }
    void ReturnStr(std::string v) {
        CheckStringLength(v.size());
        SetOwned(*result_, NewStr(std::move(v)));
    }
    void ReturnVar(const Variant& v); // converted to the declared result type
    // An object, registered with a handle; owned objects are destroyed by Free.
    void ReturnObj(void* o, const std::string& cls);
    // A new object handed to the script: its Free destroys it, and the end of
    // the run does when the script never frees it.
    void ReturnNewObj(void* o, const std::string& cls);
    // An object that lives inside aOwner (a field of a query): its handles
    // die when the script frees aOwner, so they cannot outlive it.
    void ReturnPartOf(void* o, const std::string& cls, const void* aOwner);

private:
    friend class Executer;
    const Slot& Val(size_t i) const {
        return imp_.params[i].mode == ParamMode::Var || imp_.params[i].mode == ParamMode::Out ? *args_[i].ref
                                                                                              : args_[i];
    }
    Slot& Ref(size_t i) { return *args_[i].ref; }
    Executer& ex_;
    const ImportRef& imp_;
    Slot* args_;
    Slot* result_;
    void* self_ = nullptr;
    const HostClass* selfClass_ = nullptr;
};

//! Debugger hooks. Active only for modules compiled with debug information.
struct DebugHooks {
    // before each statement: unit, row, column
    std::function<void(const std::string& unit, uint32_t row, uint16_t col)> onLine;
    // called repeatedly while the run is paused (at a breakpoint or after a step)
    std::function<void()> onIdle;
    // the run pauses at this line (a breakpoint, a step's end or a pause asked for)
    std::function<void(const std::string& unit, uint32_t row, uint16_t col)> onPause;
};

struct VarInfo {
    std::string typeName;
    std::string text;
    void* object = nullptr;
};

struct FrameInfo {
    std::string proc;
    std::string unit;
    uint32_t row = 0;
    uint16_t col = 0;
};

class Executer {
public:
    explicit Executer(std::vector<const Registry*> registries = {});
    ~Executer();
    Executer(const Executer&) = delete;
    Executer& operator=(const Executer&) = delete;

    // Loads a module (binding imports by name); false with LastErrorMessage() on failure.
    bool Load(Module m);
    bool LoadBytes(std::string_view bytes);
    //! Makes the loaded program as it was right after loading, for another
    //! run: objects the script created and never freed are destroyed, the
    //! global variables get their initial values again, and the error,
    //! exception, debugger and interrupt state is cleared. False while a run
    //! is in progress, when nothing is loaded, or when the initial values fail
    //! (see LastErrorMessage).
    bool Reset();
    //! Binds a script's external routine declaration to code; raises (an
    //! Exception with the reason) when it cannot. Without a resolver, a module
    //! with external routines does not load.
    using ExternalResolver = std::function<HostFn(const ImportRef& aImport)>;
    void SetExternalResolver(ExternalResolver aResolver) { externalResolver_ = std::move(aResolver); }
    bool Loaded() const { return mod_ != nullptr; }
    const Module* GetModule() const { return mod_.get(); }

    bool HasProcedure(std::string_view name) const;
    std::vector<std::string> Procedures() const; // all but the engine's own (!MAIN, !INIT)

    // Runs a procedure; var arguments are written back (also on failure); the
    // function result goes to result. False on failure: see the Last… accessors.
    bool Run(std::string_view name, std::vector<Arg>& args, Arg* result = nullptr);
    bool Run(std::string_view name) {
        std::vector<Arg> none;
        return Run(name, none);
    }
    // Calls a procedure value held by the host.
    bool Call(const ScriptMethod& m, std::vector<Arg>& args, Arg* result = nullptr);

    ErrorCode LastError() const { return err_; }
    const std::string& LastErrorMessage() const { return errMsg_; }
    const ErrorPosition& LastErrorPosition() const { return errPos_; }
    // The exception that ended the failed run (host exceptions keep their class).
    std::exception_ptr LastException() const { return errExc_; }
    const Exception* LastExceptionObject() const;
    [[noreturn]] void RethrowLastException() const;

    // Global variables, by name ignoring case.
    bool SetVarToInstance(std::string_view name, void* object);
    bool SetGlobal(std::string_view name, const Variant& v);
    bool GetGlobal(std::string_view name, Variant& v) const;

    // Object handles. Objects made by the script (constructors) are owned by
    // it; others are borrowed and forgotten when the outermost run ends unless
    // bound to a global variable.
    int64_t HandleFor(void* object, const HostClass* cls, bool owned);
    void* Deref(int64_t handle, const HostClass* expected) const; // raises on a stale handle
    void ForgetObject(void* object);
    // aObject now lives inside aOwner (a node added to a tree): its handles,
    // and those of what lives inside it, die when the script frees aOwner.
    void SetPartOf(void* aObject, const void* aOwner);
    // The object now belongs to the host (a script handed it to an owner):
    // its handles stay valid, but neither Free's owner nor the executer's
    // end destroys it any more.
    void Disown(void* object);
    const HostClass* FindClass(std::string_view name) const;

    // Debugging
    void SetDebugHooks(DebugHooks h) { hooks_ = std::move(h); }
    void SetBreakpoint(const std::string& unit, uint32_t row);
    void ClearBreakpoint(const std::string& unit, uint32_t row);
    void ClearBreakpoints();
    void Pause() { stepMode_ = Step::Into; }
    void StepInto() {
        stepMode_ = Step::Into;
        paused_ = false;
    }
    void StepOver();
    //! Runs on until the routine paused in has returned to its caller.
    void StepOut();
    void Resume() {
        stepMode_ = Step::None;
        paused_ = false;
    }
    void Stop() {
        stopRequested_ = true;
        paused_ = false;
    }
    // Stopping a run from the host, safe to call from any thread: the run in
    // progress (or, when none is running, the next one) raises "Script
    // stopped" (ErrorCode::Stopped) in its own thread at its next backward
    // jump or call, past the script's exception handlers. The request ends
    // with the outermost run.
    void Interrupt() noexcept;
    //! The same once aDeadline has passed: a time limit for a run.
    void InterruptAt(std::chrono::steady_clock::time_point aDeadline) noexcept;
    //! A stop or a deadline is pending.
    bool InterruptRequested() const noexcept { return attention_.load(std::memory_order_acquire); }
    //! A stop was asked for or the deadline has passed: a long host call (a
    //! wait, a long conversion) polls it and, when it holds, calls `RaiseStop`.
    bool StopDue() const noexcept;
    //! Ends the run from inside a host call as a stop does ("Script stopped",
    //! ErrorCode::Stopped, past the script's exception handlers).
    [[noreturn]] void RaiseStop();
    bool Executing() const { return depth_ > 0; }
    bool Paused() const { return paused_; }
    bool HasBreakpoints() const { return !breakpoints_.empty(); }
    std::vector<FrameInfo> CallStack() const;
    // A variable in scope of the innermost frame (locals, parameters, globals).
    bool GetVar(std::string_view name, VarInfo& out) const;
    //! A field of a record variable in scope: aPath holds the field
    //! positions from the variable down (a record inside a record); false
    //! when the variable is unknown or a step is no record field.
    bool GetVarField(std::string_view name, const std::vector<int>& aPath, VarInfo& out) const;

    // Exception objects seen by scripts
    struct ExcObj {
        std::exception_ptr ptr;
        Exception* view = nullptr; // the exception inside ptr, when it is one of ours
        std::string message;       // for foreign exceptions
    };
    ExcObj* ExceptionFromHandle(int64_t h) const;
    int64_t CreateExceptionObject(std::exception_ptr p) { return MakeException(std::move(p)); }
    std::string ExceptionMessage(const ExcObj& e) const;

private:
    friend class HostCall;
    struct Frame {
        int proc;
        //! Registers 1 .. release - 1 are released on return (0: the
        //! procedure has no managed registers).
        uint32_t release;
        Slot* base;
        const Instr* pc; // saved pc (next instruction) while calling
        //! The try blocks open when the frame was entered: set for the first
        //! frame of a run (the one errors unwind to), not by calls inside it.
        size_t handlersAtEntry;
    };
    // The call frames of the runs: one array made with the executer, so that
    // a call pushes without a capacity check and a frame never moves.
    class FrameStack {
    public:
        explicit FrameStack(size_t aCapacity)
            : data_(new Frame[aCapacity]), top_(data_.get()), end_(data_.get() + aCapacity) {}
        bool empty() const { return top_ == data_.get(); }
        bool full() const { return top_ == end_; }
        size_t size() const { return static_cast<size_t>(top_ - data_.get()); }
        Frame& back() { return top_[-1]; }
        const Frame& back() const { return top_[-1]; }
        Frame& operator[](size_t i) { return data_[i]; }
        const Frame& operator[](size_t i) const { return data_[i]; }
        const Frame* begin() const { return data_.get(); }
        const Frame* end() const { return top_; }
        //! A new top frame whose fields the caller sets; the caller checks full() first.
        Frame& push_uninitialised() { return *top_++; }
        void pop_back() { --top_; }
        void clear() { top_ = data_.get(); }

    private:
        std::unique_ptr<Frame[]> data_;
        Frame* top_;
        Frame* end_;
    };
    struct Handler {
        size_t frame;
        int kind; // 0 except, 1 finally
        const Instr* target;
        size_t finStack, excStack;
        size_t top; // first register the handler clears
    };
    struct FinEntry {
        size_t frame;
        const Instr* ret; // nullptr: re-raise pending
        std::exception_ptr pending;
    };
    struct HandleEntry {
        void* ptr = nullptr;
        const HostClass* cls = nullptr;
        uint32_t gen = 1;
        bool live = false, owned = false, bound = false, isExc = false;
        const void* partOf = nullptr; // the object this one lives inside
    };
    enum class Step { None, Into, Over, Out };
    // What a call needs of a procedure, in one place (made at load).
    struct ProcEntry {
        const Instr* code = nullptr;
        const uint16_t* managedLocals = nullptr;
        uint32_t managedCount = 0;
        uint16_t frameSize = 1;
        //! The frame's release count (see Frame): frameSize when the
        //! procedure releases its registers on return, else 0.
        uint32_t release = 0;
        //! One flag per instruction, set on the lines that hold a breakpoint
        //! (null: none in this procedure), so that the check before each
        //! line is one test and a procedure without breakpoints pays nothing.
        const uint8_t* breakAt = nullptr;
    };

    void Execute(size_t stopFrame);
    void RunLoop(size_t stopFrame);
    bool HandleError(std::exception_ptr e, size_t stopFrame);
    void Call(int proc, Slot* base);
    //! The frame of a call of aProc at aBase, checked against the stack's
    //! limits; the caller fills in handlersAtEntry where it is read.
    Frame& PushFrame(int aProc, Slot* aBase);
    void PopFrame();
    void ReleaseFrame(const Proc& p, Slot* base, bool keepResult);
    [[noreturn]] void Throw(ErrorCode c, const std::string& msg);
    void HostCallOp(const Instr& in, Slot* base);
    void DebugLine(const Instr* pc);
    void BuildBreakpointFlags();
    void Fail(std::exception_ptr e);
    void EndRun();
    //! Frees what the runs left: global values, stack slots, handles and the objects the script owns.
    void DestroyRunState();
    //! Fresh global variables and their initial values.
    bool InitGlobals();
    void ClearStopState();
    Slot ArgToSlot(const Arg& a, const ProcParam& p);
    Arg SlotToArg(const Slot& s, VKind k, const std::string& typeName) const;
    int64_t NewHandle(void* ptr, const HostClass* cls, bool owned, bool isExc);
    void FreeHandle(int64_t h);
    //! Forgets the handles of everything that lives inside aOwner, at any depth.
    void ForgetPartsOf(const void* aOwner);
    //! What aObject lives inside at the top (itself when nothing).
    const void* OwnerRoot(const void* aObject) const;
    //! Sets (or, with nullptr, clears) what handle aIndex lives inside.
    void SetHandlePartOf(uint32_t aIndex, const void* aOwner);
    const HandleEntry* Entry(int64_t h) const;
    void VarArith(const Instr& in, int op, Slot* base);
    //! Raises "Script stopped" when an interrupt is due.
    void CheckInterrupt();
    HeapObj* ToVariant(const Slot& s, VKind k);
    [[noreturn]] void RethrowPending();
    int64_t MakeException(std::exception_ptr p);
    std::string SlotText(const Slot& s, VKind k) const;
    //! The slot of a variable in scope of the innermost frame, with its kind and type name.
    const Slot* FindVarSlot(std::string_view name, VKind& kind, std::string& typeName) const;
    ErrorPosition PositionOf(int proc, const Instr* pc) const;

    std::vector<const Registry*> regs_;
    std::unique_ptr<Module> mod_;
    std::vector<const HostFn*> imports_;
    std::vector<ProcEntry> procEntries_;
    std::vector<std::unique_ptr<HostFn>> externals_; // bindings the resolver made
    ExternalResolver externalResolver_;
    std::vector<const HostClass*> importClass_;
    std::vector<const HostClass*> classes_;
    std::vector<Slot> globals_;
    Slot* stack_ = nullptr;     // kStackSlots slots, mapped on demand
    Slot* stackHigh_ = nullptr; // end of the part ever used
    FrameStack frames_;
    std::vector<Handler> handlers_;
    std::vector<FinEntry> fins_;
    std::vector<int64_t> excs_; // exceptions being handled (handles)
    std::vector<HandleEntry> handles_;
    std::vector<uint32_t> freeHandles_;
    std::vector<StrObj*> kstr_;
    ErrorPosition pendingPos_;
    std::unordered_multimap<void*, uint32_t> byPtr_;
    std::unordered_multimap<const void*, uint32_t> byOwner_; // partOf -> handles
    const Instr* pc_ = nullptr;                              // saved by instructions that may raise
    int depth_ = 0;
    bool inited_ = false;

    ErrorCode err_ = ErrorCode::None;
    std::string errMsg_;
    ErrorPosition errPos_;
    std::exception_ptr errExc_;

    DebugHooks hooks_;
    std::vector<std::pair<uint16_t, uint32_t>> breakpoints_;
    std::vector<std::string> bpUnits_;
    // the storage of ProcEntry::breakAt per procedure; rebuilt at the next
    // line after the breakpoints or the module changed
    std::vector<std::vector<uint8_t>> bpAt_;
    bool bpStale_ = true;
    Step stepMode_ = Step::None;
    size_t stepFrame_ = 0;
    bool paused_ = false, stopRequested_ = false;
    // set by another thread: whether a stop or a deadline is pending (the
    // one flag the run loop reads), the stop itself and the deadline in
    // steady-clock ticks (0: none)
    std::atomic<bool> attention_{false};
    std::atomic<bool> interrupted_{false};
    std::atomic<int64_t> deadline_{0};
    uint32_t lastRow_ = 0;
};

} // namespace vor::pascal
