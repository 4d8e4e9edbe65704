// The compiler's parser, shared by the files that implement it:
// compiler.cpp (infrastructure and code generation), compiler_declarations.cpp,
// compiler_statements.cpp, compiler_expressions.cpp and compiler_operators.cpp.
// Internal to the engine.
#pragma once

#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "pascal/big_set.hpp"
#include "pascal/compiler.hpp"

namespace vor::pascal::detail {

enum class TK : uint8_t {
    Error,
    Void,
    Int,
    Bool,
    Char,
    Enum,
    Set,
    Float,
    Currency,
    String,
    Variant,
    Record,
    SArray,
    DArray,
    OpenArray,
    ConstArray,
    Class,
    Nil,
    ProcT
};

struct Type;
struct Param {
    std::string name;
    ParamMode mode = ParamMode::Value;
    Type* t = nullptr;
    bool hasDefault = false;
    int64_t di = 0;
    double df = 0;
    std::string ds;
};
struct Sig {
    std::vector<Param> params;
    Type* result = nullptr; // nullptr: procedure
    bool ofObject = false;
};

struct Type {
    TK k = TK::Error;
    std::string name; // upper case, empty for anonymous types
    int bits = 64;
    bool sign = true;
    bool dt = false; // TDateTime
    int64_t lo = 0, hi = 0;
    Type* elem = nullptr;
    std::vector<std::string> names;
    std::vector<std::pair<std::string, Type*>> fields;
    int32_t layout = -1;
    std::string cls; // class name, upper case
    Sig* sig = nullptr;
    bool big = false; // a set of more than 64 members: a bitmap (big_set.hpp)
    int maxLen = 0;   // string[maxLen]: what is stored is cut to that many characters
};

inline VKind KindOf(const Type* t) {
    switch (t->k) {
    case TK::Bool:
        return VKind::Bool;
    case TK::Char:
        return VKind::Char;
    case TK::Float:
        return t->dt ? VKind::DateTime : VKind::Double;
    case TK::Currency:
        return VKind::Currency;
    case TK::String:
        return VKind::String;
    case TK::Variant:
        return VKind::Variant;
    case TK::Record:
        return VKind::Record;
    case TK::SArray:
    case TK::DArray:
    case TK::OpenArray:
    case TK::ConstArray:
        return VKind::Array;
    case TK::Class:
    case TK::Nil:
        return VKind::Object;
    case TK::ProcT:
        return VKind::Proc;
    case TK::Set:
        return t->big ? VKind::String : VKind::Int;
    default:
        return VKind::Int;
    }
}

// Sets of Char, Byte and of enumerations or subranges reaching past 63 are
// bitmaps of up to 256 members; other sets are 64-bit masks.
inline bool NeedsBigSet(const Type* elem) {
    if (!elem) return false;
    if (elem->k == TK::Char) return true;
    return (elem->k == TK::Enum || elem->k == TK::Int) && elem->lo >= 0 && elem->hi > 63 &&
           elem->hi <= bigset::kMaxMember;
}
inline bool IsOrdinal(const Type* t) {
    return t->k == TK::Int || t->k == TK::Bool || t->k == TK::Char || t->k == TK::Enum;
}
inline bool IsNumeric(const Type* t) {
    return t->k == TK::Int || t->k == TK::Float || t->k == TK::Currency;
}
inline bool IsValueType(const Type* t) {
    return t->k == TK::Record || t->k == TK::SArray;
}

struct ClassInfo;
struct Sym;
struct FuncState;

struct Overload {
    Sig* sig = nullptr;
    int index = -1; // procedure index (script) or import index (host; -1 until used)
    bool host = false;
    bool defined = false; // script: body seen
    std::string decl;     // host: declaration text
    std::string name;
    std::string written; // the name as declared
    // a routine nested in another: the enclosing routine, whose frame the
    // callee reaches through a hidden last parameter (its static link)
    FuncState* parentFs = nullptr;
    // an external routine: the library and the symbol its declaration names
    std::string extLib, extSym;
};

struct Sym {
    enum class K { Const, Type, GVar, LVar, Proc, EnumVal, Builtin, Unit } k;
    Type* t = nullptr;
    int64_t iv = 0;
    double fv = 0;
    std::string sv;
    int idx = 0; // global slot, register, builtin id
    bool byRef = false;
    bool readOnly = false;
    std::vector<Overload> ovl;
    FuncState* fs = nullptr; // LVar: the routine whose frame holds it
};

struct Member {
    enum class K { Method, Ctor, Prop } k = K::Method;
    std::string name;
    std::string written; // the name as declared
    Sig* sig = nullptr;  // method: parameters and result; property: index parameters and type in result
    bool writable = false;
    bool isDefault = false;
    std::string decl;
    int import = -1, setImport = -1;
    bool isFree = false, isClassName = false;
};

struct ClassInfo {
    const HostClass* hc = nullptr;
    std::string name; // upper case
    std::string parent;
    Type* type = nullptr;
    bool parsed = false;
    std::unordered_map<std::string, std::vector<Member>> members;
    Member* defaultProp = nullptr;
};

enum class EK {
    None,
    Const,
    Reg,
    Temp,
    Global,
    Ref,
    Elem,
    Field,
    StrChar,
    Prop,
    Cmp,
    TypeRef,
    ProcRef,
    Void
};

enum class CmpOp { EQ, NE, LT, LE, GT, GE };

struct Exp {
    EK k = EK::None;
    Type* t = nullptr;
    int r = -1, r2 = -1;
    int64_t iv = 0;
    double fv = 0;
    std::string sv;
    CmpOp cop = CmpOp::EQ;
    bool imm = false; // Cmp against a small constant in iv
    Sym* sym = nullptr;
    Member* mem = nullptr;
    std::vector<int> idxRegs; // property index arguments
    int selfReg = -1;
    std::vector<int> tj, fj; // jump lists
    bool readOnly = false;
    bool keepBase = false;    // the base register belongs to a WITH, not to this expression
    EK baseK = EK::None;      // StrChar: how to reach the string variable
    bool viaVariable = false; // Elem, Field: the array or record belongs to a variable
    int baseR = -1;
    int refPc = -1; // Elem: pc of the LDREFM that fetched the array through the reference in baseR
};

enum Builtin {
    bLength,
    bSetLength,
    bHigh,
    bLow,
    bInc,
    bDec,
    bOrd,
    bChr,
    bAssigned,
    bExit,
    bBreak,
    bContinue,
    bSucc,
    bPred,
    bInclude,
    bExclude
};

struct LoopCtx {
    std::vector<int> breaks, continues;
    size_t tryDepth;
};
struct TryCtx {
    bool isFinally;
    bool inHandler;            // an except block: leaving it ends the handling
    std::vector<int> finCalls; // FINCALLs to patch to the finally block
};

struct Scope {
    std::unordered_map<std::string, Sym*> syms;
};

struct FuncState {
    Proc* proc = nullptr;
    FuncState* parent = nullptr; // the enclosing routine of a nested one
    int linkReg = -1;            // nested: register holding the enclosing frame's base
    int procIdx = 0;
    int nactive = 0, nlocals = 0, maxreg = 1;
    std::vector<bool> managedReg;
    std::vector<int> dropped; // emptied instructions the last pass takes out
    Type* result = nullptr;
    std::vector<LoopCtx> loops;
    std::vector<TryCtx> tries;
    std::vector<int> exits;
    Scope scope;
    std::vector<std::pair<int, Type*>> withs; // register, record/class type
    std::vector<bool> withReadOnly;           // the subject is a constant (a const parameter)
};

class Parser {
public:
    Parser(Compiler& c, const CompileOptions& o, Module& m) : comp_(c), opt_(o), mod_(m) {}
    ~Parser() {
        for (auto* p : types_)
            delete p;
        for (auto* p : syms_)
            delete p;
        for (auto* p : sigs_)
            delete p;
    }
    bool Run(const std::string& text);
    uint64_t lines = 0;

private:
    // ---- infrastructure
    Compiler& comp_;
    const CompileOptions& opt_;
    Module& mod_;
    std::unique_ptr<Lexer> lex_;
    Token tok_;
    Token prev_;
    int errors_ = 0;
    bool hostMode_ = false;
    std::vector<Type*> types_;
    std::vector<Sym*> syms_;
    std::vector<Sig*> sigs_;
    Scope globals_;
    // what the engine itself declares before the script: a script's own global may shadow it
    std::unordered_set<const Sym*> systemSyms_;
    // host routines declared but not read yet, by name, in declaration order
    std::unordered_map<std::string, std::vector<const std::string*>> pendingRoutines_;
    std::unordered_map<std::string, std::unique_ptr<ClassInfo>> classes_;
    std::map<std::string, int> importIdx_;
    std::map<std::string, int> stringK_;
    std::vector<std::string> usedUnits_;
    // for the symbol table (CompileOptions::symbols): names as first declared,
    // and the variables of each script routine's var sections
    std::unordered_map<std::string, std::string> spelling_;
    std::unordered_map<int, std::vector<std::pair<std::string, Type*>>> symLocals_;
    void ExportSymbols(Symbols& out);
    FuncState* fs_ = nullptr;
    FuncState mainFs_, initFs_;
    Proc mainProc_, initProc_;
    Type *tErr_, *tVoid_, *tInt_, *tInt64_, *tBool_, *tChar_, *tDouble_, *tCur_, *tStr_, *tVar_, *tNil_,
        *tDate_, *tConstArr_, *tObj_;
    SrcPos lastLine_{0xFFFF, 0, 0};
    bool inInterface_ = false;
    // nesting of expressions and statements, bounded so that hostile input
    // cannot exhaust the stack of the recursive descent
    static constexpr int kMaxDepth = 400;
    int depth_ = 0;
    struct DepthGuard {
        Parser& p;
        explicit DepthGuard(Parser& x) : p(x) { ++p.depth_; }
        ~DepthGuard() { --p.depth_; }
    };
    int lastResultPc_ = -1; // pc of the single instruction that computed the last temp
    // the set type an assignment or argument expects, for the set constructors in its value
    Type* setHint_ = nullptr;
    struct SetHintScope {
        Parser& p;
        Type* saved;
        SetHintScope(Parser& x, Type* t) : p(x), saved(x.setHint_) {
            p.setHint_ = t && t->k == TK::Set ? t : nullptr;
        }
        ~SetHintScope() { p.setHint_ = saved; }
    };
    Exp MemberAccess(Exp self, Member* m, ClassInfo* ci, bool isClassRef);
    void PlaceArg(const Param& p, int slot);
    bool TestAgainAtTheEnd(int aTop, int aBody, const std::vector<int>& aExits);
    bool BorrowsValue(const Exp& e) const;
    void BranchOut(size_t toDepth);
    bool Retarget(Exp& v, int local);
    bool AppendChain(Exp& v, int local);
    int ElementFetchOf(int aReg) const;

    Type* NewType(TK k, std::string name = {}) {
        Type* t = new Type;
        t->k = k;
        t->name = std::move(name);
        types_.push_back(t);
        return t;
    }
    Sym* NewSym(Sym::K k) {
        Sym* s = new Sym;
        s->k = k;
        syms_.push_back(s);
        return s;
    }
    Sig* NewSig() {
        Sig* s = new Sig;
        sigs_.push_back(s);
        return s;
    }

    void Error(SrcPos p, const std::string& text);
    void Error(const std::string& text) { Error(tok_.pos, text); }
    void Next() {
        prev_ = tok_;
        tok_ = lex_->Next();
    }
    bool Accept(Tok t) {
        if (tok_.tok != t) return false;
        Next();
        return true;
    }
    void Expect(Tok t) {
        if (!Accept(t)) Error(std::string("'") + TokName(t) + "' expected");
    }
    std::string ExpectIdent() {
        if (tok_.tok != Tok::Ident) {
            Error("Identifier expected");
            return "?";
        }
        std::string s = tok_.text;
        Next();
        return s;
    }
    void SkipTo(std::initializer_list<Tok> stops);
    // Runs fn over another text (a host declaration), then returns to the script.
    template <class F> bool WithText(const std::string& text, F fn);

    Sym* Find(const std::string& up);
    void Declare(const std::string& name, Sym* s, bool local);
    ClassInfo* FindClass(const std::string& up);
    void ParseClass(ClassInfo* ci);
    Member* FindMember(ClassInfo* ci, const std::string& up);
    bool InheritsFrom(const std::string& cls, const std::string& anc);

    // ---- declarations
    // Declares what a registry offers. The engine's own routines (lazy) are
    // read when a script first names them: most scripts use few of them.
    void HostDeclarations(const Registry& r, bool lazy = false);
    void HostRoutine(const std::string& text);
    void ReadPendingRoutines(const std::string& up);
    void ReadAllPendingRoutines();
    void TopLevel();
    void UsesClause();
    void ConstSection();
    void TypeSection();
    void VarSection(bool local);
    void ProcDecl(bool isFunction, bool isCtor);
    // nested routines: the base of an enclosing frame into register r, and
    // the address of an enclosing routine's variable
    void FrameBaseInto(FuncState* target, int r);
    void ExternalDecl(const std::string& name, Sig* sig, const std::string& lib, const std::string& sym,
                      bool nested, SrcPos at);
    Exp OuterVar(Sym* s);
    //! The result variable of the function (this routine or one it is nested
    //! in) that s names; nullptr when s names no function being compiled.
    Sym* ResultOfFunctionNamed(Sym* s);
    Sig* Heading(std::string* name, bool isFunction);
    void ParamList(Sig* sig);
    Type* TypeSpec(const std::string& name = {});
    Type* TypeRefByName(const std::string& name, SrcPos at);
    int32_t LayoutOf(Type* t);
    void ProcBody(Sym* sym, Overload& o, const std::string& name);
    void Verify(const std::string& name, Sig* sig);

    // ---- statements
    void Block();
    void StatementList(std::initializer_list<Tok> ends);
    void Statement();
    void AssignOrCall();
    void IfStat();
    void WhileStat();
    void RepeatStat();
    void ForStat();
    void CaseStat();
    void TryStat();
    void RaiseStat();
    void WithStat();
    void LineMark(SrcPos p);

    // ---- expressions
    Exp Expr(int hint = -1);
    Exp SimpleExpr(int hint);
    Exp Term(int hint);
    Exp Factor(int hint);
    Exp Designator(int hint);
    void SettleBoolean(Exp& a);
    // a compare-and-jump of register aReg with register aOther, or with the
    // constant aConst when aImm (in the word, or from the table when larger)
    int EmitCmpJump(CmpOp aCop, int aReg, int aOther, bool aImm, int64_t aConst, int aOffset);
    static bool NeedsArguments(const Sig& sig);
    Exp ProcValue(Sym* s, SrcPos at);
    Exp Primary(int hint);
    Exp SetConstructor(Type* want);
    Exp ArrayConstructor(Type* want);
    Exp CallArgs(Sym* sym, Exp* self, ClassInfo* ctorClass, int hint);
    Exp CallBuiltin(int id, SrcPos at, int hint);
    Exp Binary(Tok op, Exp a, Exp b, SrcPos at, int hint);
    Exp Compare(Tok op, Exp a, Exp b, SrcPos at, int hint);
    Exp Selector(Exp e, int hint);
    Exp Convert(Exp e, Type* to, SrcPos at, bool explicitCast = false);
    bool Assignable(Type* from, Type* to, const Exp* e = nullptr);
    void Assign(Exp& lv, Exp v, SrcPos at);
    Exp ConstExpr(Type** t = nullptr);

    // ---- code generation
    int Emit(Op op, int a = 0, int b = 0, int c = 0);
    int EmitBx(Op op, int a, int32_t bx);
    int Here() const { return static_cast<int>(fs_->proc->code.size()); }
    void Patch(int at, int target);
    void PatchList(std::vector<int>& l, int target) {
        for (int j : l)
            Patch(j, target);
        l.clear();
    }
    int Jump() { return EmitBx(Op::JMP, 0, 0); }
    int AllocReg(int n = 1);
    // Sets the first free register; the frame grows to hold everything below it.
    void SetTop(int top) {
        fs_->nactive = top;
        if (top > fs_->maxreg) fs_->maxreg = top;
        if (fs_->managedReg.size() < static_cast<size_t>(fs_->maxreg))
            fs_->managedReg.resize(static_cast<size_t>(fs_->maxreg));
    }
    void FreeReg(int r);
    void FreeExp(Exp& e);
    void MarkManaged(int r, Type* t);
    int ToReg(Exp& e, int hint = -1); // any register holding the value
    void ToRegAt(Exp& e, int r);      // exactly register r
    int ToTemp(Exp& e);               // a temp register (not a variable's)
    int AddrOf(Exp& e, SrcPos at);    // a temp holding the address of a variable
    bool HeldByTemporary(const Exp& e) const;
    int AddressThroughTemporary(Op aOp, int b, int c, int aIndexReg);
    void GoIfTrue(Exp& e);
    void GoIfFalse(Exp& e);
    void LoadConst(Exp& e, int r);
    int StrConst(const std::string& s);
    // aDecl: the host declaration the compiler chose among same-named ones
    int Import(ImportRef::Kind k, const std::string& cls, const std::string& name, Sig* sig,
               const std::string& aDecl = {});
    ProcParam MakeParam(const Param& p);
    void StartProc(FuncState& f, Proc& p);
    void EndProc(FuncState& f);
    Exp MakeConst(Type* t, int64_t iv, double fv = 0, std::string sv = {}) {
        Exp e;
        e.k = EK::Const;
        e.t = t;
        e.iv = iv;
        e.fv = fv;
        e.sv = std::move(sv);
        return e;
    }
    Exp ErrExp() {
        Exp e;
        e.k = EK::Const;
        e.t = tErr_;
        return e;
    }
    std::string TypeName(Type* t);
    Overload* Resolve(Sym* sym, std::vector<Exp>& args, SrcPos at, const std::string& name);
    int ClassIndex(const std::string& up);
};

template <class F> bool Parser::WithText(const std::string& text, F fn) {
    std::unique_ptr<Lexer> saved = std::move(lex_);
    Token savedTok = tok_, savedPrev = prev_;
    bool savedHost = hostMode_;
    int savedErrors = errors_;
    hostMode_ = true;
    errors_ = 0;
    lex_ = std::make_unique<Lexer>(text, 0, nullptr, nullptr, nullptr,
                                   [this](SrcPos, const std::string&) { ++errors_; });
    Next();
    fn();
    bool ok = errors_ == 0;
    lex_ = std::move(saved);
    tok_ = savedTok;
    prev_ = savedPrev;
    hostMode_ = savedHost;
    errors_ = savedErrors;
    return ok;
}

inline Op CmpJumpOp(CmpOp c, bool imm) {
    static const Op reg[] = {Op::JEQI, Op::JNEI, Op::JLTI, Op::JLEI, Op::JGTI, Op::JGEI};
    static const Op k[] = {Op::JEQIK, Op::JNEIK, Op::JLTIK, Op::JLEIK, Op::JGTIK, Op::JGEIK};
    return imm ? k[static_cast<int>(c)] : reg[static_cast<int>(c)];
}

// the compare-and-jump with an integer constant of the table
inline Op CmpJumpTableOp(CmpOp c) {
    static const Op t[] = {Op::JEQKT, Op::JNEKT, Op::JLTKT, Op::JLEKT, Op::JGTKT, Op::JGEKT};
    return t[static_cast<int>(c)];
}

inline CmpOp Negate(CmpOp c) {
    static const CmpOp n[] = {CmpOp::NE, CmpOp::EQ, CmpOp::GE, CmpOp::GT, CmpOp::LE, CmpOp::LT};
    return n[static_cast<int>(c)];
}

} // namespace vor::pascal::detail
