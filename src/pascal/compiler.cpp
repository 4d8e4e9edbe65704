// Single-pass compiler: recursive descent over the token stream, emitting
// register byte code as it goes (in the manner of a Lua-style code
// generator). Expressions are described by Exp values that are "discharged"
// into registers when needed; boolean operators keep true/false jump lists
// so that `and`/`or` short-circuit.
#include "pascal/compiler.hpp"

#include "pascal/big_set.hpp"

#include <cmath>
#include <map>
#include <unordered_map>

namespace vor::pascal {

namespace {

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
};

VKind KindOf(const Type* t) {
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
bool NeedsBigSet(const Type* elem) {
    if (!elem) return false;
    if (elem->k == TK::Char) return true;
    return (elem->k == TK::Enum || elem->k == TK::Int) && elem->lo >= 0 && elem->hi > 63 &&
           elem->hi <= bigset::kMaxMember;
}
bool IsOrdinal(const Type* t) {
    return t->k == TK::Int || t->k == TK::Bool || t->k == TK::Char || t->k == TK::Enum;
}
bool IsNumeric(const Type* t) {
    return t->k == TK::Int || t->k == TK::Float || t->k == TK::Currency;
}
bool IsValueType(const Type* t) {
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
    Sig* sig = nullptr; // method: parameters and result; property: index parameters and type in result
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
    bool keepBase = false; // the base register belongs to a WITH, not to this expression
    EK baseK = EK::None;   // StrChar: how to reach the string variable
    int baseR = -1;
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
    std::unordered_map<std::string, std::unique_ptr<ClassInfo>> classes_;
    std::map<std::string, int> importIdx_;
    std::map<std::string, int> stringK_;
    std::vector<std::string> usedUnits_;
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
    void BranchOut(size_t toDepth);
    bool Retarget(Exp& v, int local);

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
    void HostDeclarations(const Registry& r);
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
    void GoIfTrue(Exp& e);
    void GoIfFalse(Exp& e);
    void LoadConst(Exp& e, int r);
    int StrConst(const std::string& s);
    int Import(ImportRef::Kind k, const std::string& cls, const std::string& name, Sig* sig);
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

} // namespace

namespace {

// ======================================================================
// infrastructure
// ======================================================================

void Parser::Error(SrcPos p, const std::string& text) {
    if (hostMode_) {
        ++errors_;
        return;
    }
    if (errors_ > 0 && !comp_.Messages().empty()) {
        const Message& m = comp_.Messages().back();
        if (m.row == p.row && m.col == p.col) return; // one message per position
    }
    ++errors_;
    if (errors_ > 100) return;
    std::string unit = p.unit < mod_.units.size() ? mod_.units[p.unit] : opt_.mainUnit;
    comp_.AddMessage(Message::Kind::Error, unit, p.row, p.col, text);
}

void Parser::SkipTo(std::initializer_list<Tok> stops) {
    while (tok_.tok != Tok::Eof) {
        for (Tok t : stops)
            if (tok_.tok == t) return;
        Next();
    }
}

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

Sym* Parser::Find(const std::string& up) {
    for (FuncState* f = fs_ != &mainFs_ ? fs_ : nullptr; f; f = f->parent) {
        auto it = f->scope.syms.find(up);
        if (it != f->scope.syms.end()) return it->second;
    }
    auto it = globals_.syms.find(up);
    return it == globals_.syms.end() ? nullptr : it->second;
}

void Parser::Declare(const std::string& name, Sym* s, bool local) {
    std::string up = UpperName(name);
    auto& tab = local ? fs_->scope.syms : globals_.syms;
    auto it = tab.find(up);
    if (it != tab.end() && !hostMode_ && !local) {
        Sym* old = it->second;
        // a script may redeclare what a host declared (routines are overridden)
        bool hostOld = old->k == Sym::K::Proc && !old->ovl.empty() && old->ovl[0].host;
        if (!hostOld && old->k != Sym::K::Builtin) Error(prev_.pos, "Duplicate identifier '" + name + "'");
    } else if (it != tab.end() && local) {
        Error(prev_.pos, "Duplicate identifier '" + name + "'");
    }
    tab[up] = s;
}

ClassInfo* Parser::FindClass(const std::string& up) {
    auto it = classes_.find(up);
    return it == classes_.end() ? nullptr : it->second.get();
}

bool Parser::InheritsFrom(const std::string& cls, const std::string& anc) {
    std::string c = cls;
    for (int guard = 0; guard < 64 && !c.empty(); ++guard) {
        if (c == anc) return true;
        ClassInfo* ci = FindClass(c);
        if (!ci) return false;
        c = ci->parent;
    }
    return false;
}

int Parser::ClassIndex(const std::string& up) {
    for (size_t i = 0; i < mod_.classes.size(); ++i)
        if (mod_.classes[i] == up) return static_cast<int>(i);
    mod_.classes.push_back(up);
    return static_cast<int>(mod_.classes.size() - 1);
}

std::string Parser::TypeName(Type* t) {
    if (!t->name.empty()) return t->name;
    switch (t->k) {
    case TK::Int:
        return "INTEGER";
    case TK::Set:
        return t->elem ? "SET OF " + TypeName(t->elem) : "SET";
    case TK::Record:
        return "RECORD";
    case TK::SArray:
    case TK::DArray:
    case TK::OpenArray:
        return "ARRAY OF " + TypeName(t->elem);
    case TK::ConstArray:
        return "ARRAY OF CONST";
    case TK::Nil:
        return "NIL";
    case TK::ProcT:
        return "PROCEDURE";
    case TK::Enum:
        return "ENUMERATION";
    case TK::Void:
        return "VOID";
    default:
        return "?";
    }
}

// ======================================================================
// code generation helpers
// ======================================================================

int Parser::Emit(Op op, int a, int b, int c) {
    Proc* p = fs_->proc;
    p->code.push_back(
        Instr{op, static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(c)});
    SrcPos at = prev_.pos;
    p->lines.push_back(LineInfo{at.unit, at.col, at.row});
    return static_cast<int>(p->code.size() - 1);
}

int Parser::EmitBx(Op op, int a, int32_t bx) {
    auto u = static_cast<uint32_t>(bx);
    return Emit(op, a, static_cast<int>(u & 0xFFFF), static_cast<int>(u >> 16));
}

void Parser::Patch(int at, int target) {
    Instr& in = fs_->proc->code[static_cast<size_t>(at)];
    int off = target - (at + 1);
    switch (in.op) {
    case Op::JMP:
    case Op::JT:
    case Op::JF:
    case Op::TRY:
    case Op::FINCALL: {
        auto u = static_cast<uint32_t>(off);
        in.b = static_cast<uint16_t>(u & 0xFFFF);
        in.c = static_cast<uint16_t>(u >> 16);
        break;
    }
    default:
        if (off < INT16_MIN || off > INT16_MAX) Error("Procedure too large");
        in.c = static_cast<uint16_t>(static_cast<int16_t>(off));
    }
}

int Parser::AllocReg(int n) {
    int r = fs_->nactive;
    fs_->nactive += n;
    if (fs_->nactive > 60000) {
        Error("Expression too complex");
        SetTop(60000 - n);
        r = fs_->nactive - n;
    }
    if (fs_->nactive > fs_->maxreg) fs_->maxreg = fs_->nactive;
    if (fs_->managedReg.size() < static_cast<size_t>(fs_->maxreg))
        fs_->managedReg.resize(static_cast<size_t>(fs_->maxreg));
    return r;
}

void Parser::MarkManaged(int r, Type* t) {
    if (r >= fs_->nlocals && IsManaged(KindOf(t))) {
        if (fs_->managedReg.size() <= static_cast<size_t>(r))
            fs_->managedReg.resize(static_cast<size_t>(r) + 1);
        fs_->managedReg[static_cast<size_t>(r)] = true;
        fs_->proc->managed = true;
    }
}

void Parser::FreeReg(int r) {
    if (r < fs_->nlocals || r < 0) return;
    if (r == fs_->nactive - 1) {
        fs_->nactive--;
        if (static_cast<size_t>(r) < fs_->managedReg.size() && fs_->managedReg[static_cast<size_t>(r)]) {
            Emit(Op::CLEAR, r);
            fs_->managedReg[static_cast<size_t>(r)] = false;
        }
    }
}

void Parser::FreeExp(Exp& e) {
    switch (e.k) {
    case EK::Temp:
    case EK::Ref:
        FreeReg(e.r);
        break;
    case EK::Elem:
    case EK::StrChar:
    case EK::Cmp:
        if (e.r2 > e.r) {
            if (!(e.k == EK::Cmp && e.imm)) FreeReg(e.r2);
            FreeReg(e.r);
        } else {
            FreeReg(e.r);
            if (!(e.k == EK::Cmp && e.imm)) FreeReg(e.r2);
        }
        break;
    case EK::Field:
        if (!e.keepBase) FreeReg(e.r);
        break;
    case EK::Prop:
        for (auto it = e.idxRegs.rbegin(); it != e.idxRegs.rend(); ++it)
            FreeReg(*it);
        FreeReg(e.selfReg);
        break;
    default:
        break;
    }
    e.k = EK::None;
}

int Parser::StrConst(const std::string& s) {
    auto it = stringK_.find(s);
    if (it != stringK_.end()) return it->second;
    int i = static_cast<int>(mod_.kstrings.size());
    mod_.kstrings.push_back(s);
    stringK_[s] = i;
    return i;
}

void Parser::LoadConst(Exp& e, int r) {
    switch (e.t->k) {
    case TK::Float:
        mod_.kfloats.push_back(e.fv);
        EmitBx(Op::LOADF, r, static_cast<int32_t>(mod_.kfloats.size() - 1));
        break;
    case TK::Currency: {
        auto v = static_cast<int64_t>(std::llround(e.fv * 10000.0));
        mod_.kints.push_back(v);
        EmitBx(Op::LOADK, r, static_cast<int32_t>(mod_.kints.size() - 1));
        break;
    }
    case TK::String:
        EmitBx(Op::LOADS, r, StrConst(e.sv));
        MarkManaged(r, e.t);
        break;
    case TK::Set:
        if (!e.t->big) goto scalar;
        EmitBx(Op::LOADS, r, StrConst(e.sv));
        MarkManaged(r, e.t);
        break;
    case TK::Variant: {
        // constants of variant type are strings or numbers converted at run time
        Exp s = MakeConst(tStr_, 0, 0, e.sv);
        EmitBx(Op::LOADS, r, StrConst(e.sv));
        Emit(Op::TOVAR, r, r, static_cast<int>(VKind::String));
        MarkManaged(r, e.t);
        break;
    }
    case TK::Nil:
    case TK::Class:
    case TK::ProcT:
        EmitBx(Op::LOADI, r, 0);
        break;
    default:
    scalar:
        if (e.iv >= INT32_MIN && e.iv <= INT32_MAX) {
            EmitBx(Op::LOADI, r, static_cast<int32_t>(e.iv));
        } else {
            mod_.kints.push_back(e.iv);
            EmitBx(Op::LOADK, r, static_cast<int32_t>(mod_.kints.size() - 1));
        }
    }
}

static Op CmpJumpOp(CmpOp c, bool imm) {
    static const Op reg[] = {Op::JEQI, Op::JNEI, Op::JLTI, Op::JLEI, Op::JGTI, Op::JGEI};
    static const Op k[] = {Op::JEQIK, Op::JNEIK, Op::JLTIK, Op::JLEIK, Op::JGTIK, Op::JGEIK};
    return imm ? k[static_cast<int>(c)] : reg[static_cast<int>(c)];
}
static CmpOp Negate(CmpOp c) {
    static const CmpOp n[] = {CmpOp::NE, CmpOp::EQ, CmpOp::GE, CmpOp::GT, CmpOp::LE, CmpOp::LT};
    return n[static_cast<int>(c)];
}

// Leaves the value of e in some register: a variable's own register when it
// is a plain local, otherwise a temp. hint is a preferred free register.
int Parser::ToReg(Exp& e, int hint) {
    switch (e.k) {
    case EK::Reg:
        return e.r;
    case EK::Temp:
        return e.r;
    default:
        break;
    }
    int r;
    switch (e.k) {
    case EK::Const: {
        r = hint >= 0 ? hint : AllocReg();
        if (hint >= 0 && hint >= fs_->nactive) {
            AllocReg(hint - fs_->nactive + 1);
        }
        LoadConst(e, r);
        break;
    }
    case EK::Global: {
        r = hint >= 0 && hint == fs_->nactive ? AllocReg() : (hint >= 0 ? hint : AllocReg());
        // records and arrays on the way to a field or element are held by a
        // reference too, so a call in between cannot free them under us
        Op op = IsManaged(KindOf(e.t)) ? Op::GETGM : Op::GETG;
        EmitBx(op, r, e.r);
        if (op == Op::GETGM) MarkManaged(r, e.t);
        break;
    }
    case EK::Ref: {
        r = e.r >= fs_->nlocals ? e.r : AllocReg(); // load in place over a temp address
        Op op = IsManaged(KindOf(e.t)) ? Op::LDREFM : Op::LDREF;
        Emit(op, r, e.r);
        if (op == Op::LDREFM) MarkManaged(r, e.t);
        break;
    }
    case EK::Elem:
    case EK::StrChar: {
        int b = e.r, c = e.r2;
        Op op = e.k == EK::StrChar       ? Op::STRCH
                : IsValueType(e.t)       ? Op::GETEM
                : IsManaged(KindOf(e.t)) ? Op::GETEM
                                         : Op::GETE;
        // the element replaces the array (or index) temp: the VM releases what it held
        bool bTemp = b >= fs_->nlocals, cTemp = c >= fs_->nlocals;
        r = bTemp ? b : cTemp ? c : AllocReg();
        Emit(op, r, b, c);
        if (cTemp && c != r) FreeReg(c);
        if (static_cast<size_t>(r) < fs_->managedReg.size()) fs_->managedReg[static_cast<size_t>(r)] = false;
        if (op == Op::GETEM) MarkManaged(r, e.t);
        break;
    }
    case EK::Field: {
        int b = e.r;
        Op op = IsValueType(e.t) ? Op::GETFM : IsManaged(KindOf(e.t)) ? Op::GETFM : Op::GETF;
        r = b >= fs_->nlocals && !e.keepBase ? b : AllocReg();
        Emit(op, r, b, e.r2);
        if (static_cast<size_t>(r) < fs_->managedReg.size()) fs_->managedReg[static_cast<size_t>(r)] = false;
        if (op == Op::GETFM) MarkManaged(r, e.t);
        break;
    }
    case EK::Prop: {
        // getter call: the result replaces self
        Member* m = e.mem;
        int slot = e.selfReg;
        Emit(Op::HCALL, slot, slot, m->import);
        for (int q = slot; q < fs_->nactive; ++q)
            fs_->managedReg[static_cast<size_t>(q)] = false;
        SetTop(slot + 1);
        r = slot;
        MarkManaged(r, e.t);
        break;
    }
    case EK::Cmp: {
        int b = e.r, c = e.r2;
        CmpOp cop = e.cop;
        bool imm = e.imm;
        int64_t iv = e.iv;
        FreeExp(e);
        r = AllocReg();
        if (imm)
            Emit(CmpJumpOp(cop, true), b, static_cast<int>(static_cast<uint16_t>(static_cast<int16_t>(iv))),
                 2);
        else
            Emit(CmpJumpOp(cop, false), b, c, 2);
        EmitBx(Op::LOADI, r, 0);
        int j = Jump();
        int t = EmitBx(Op::LOADI, r, 1);
        Patch(j, t + 1);
        break;
    }
    case EK::Void:
    case EK::None:
    case EK::TypeRef:
    case EK::ProcRef:
        if (e.t != tErr_) Error(prev_.pos, "Expression expected");
        r = AllocReg();
        break;
    default:
        r = AllocReg();
    }
    e.k = EK::Temp;
    e.r = r;
    if (!e.tj.empty() || !e.fj.empty()) {
        // a boolean in r, with jumps that decide it elsewhere
        int j = Jump();
        int tl = EmitBx(Op::LOADI, r, 1);
        int j2 = Jump();
        int fl = EmitBx(Op::LOADI, r, 0);
        PatchList(e.tj, tl);
        PatchList(e.fj, fl);
        Patch(j, fl + 1);
        Patch(j2, fl + 1);
    }
    return r;
}

int Parser::ToTemp(Exp& e) {
    if (e.k == EK::Temp) {
        ToReg(e);
        return e.r;
    }
    if (e.k == EK::Reg) {
        int r = AllocReg();
        Op op = IsValueType(e.t) ? Op::MOVEREC : IsManaged(KindOf(e.t)) ? Op::MOVEM : Op::MOVE;
        Emit(op, r, e.r);
        MarkManaged(r, e.t);
        e.k = EK::Temp;
        e.r = r;
        return r;
    }
    return ToReg(e);
}

// Puts the value exactly into register r (which is the next free register or
// an allocated one); owned references for managed values.
void Parser::ToRegAt(Exp& e, int r) {
    if (e.k == EK::Const) {
        if (r >= fs_->nactive) AllocReg(r - fs_->nactive + 1);
        LoadConst(e, r);
        e.k = EK::Temp;
        e.r = r;
        return;
    }
    int s = ToReg(e, r);
    if (s == r) {
        // a borrowed value type becomes an owned copy
        return;
    }
    if (r >= fs_->nactive) AllocReg(r - fs_->nactive + 1);
    Op op = IsValueType(e.t) ? Op::MOVEREC : IsManaged(KindOf(e.t)) ? Op::MOVEM : Op::MOVE;
    Emit(op, r, s);
    MarkManaged(r, e.t);
    FreeExp(e);
    e.k = EK::Temp;
    e.r = r;
}

int Parser::AddrOf(Exp& e, SrcPos at) {
    int r;
    switch (e.k) {
    case EK::Reg:
        if (e.sym && e.sym->byRef) {
            r = AllocReg();
            Emit(Op::MOVE, r, e.r);
        } else {
            r = AllocReg();
            Emit(Op::ADDRR, r, e.r);
        }
        break;
    case EK::Global:
        r = AllocReg();
        EmitBx(Op::ADDRG, r, e.r);
        break;
    case EK::Ref:
        r = e.r;
        break;
    case EK::Elem: {
        int b = e.r, c = e.r2;
        FreeExp(e);
        r = AllocReg();
        Emit(Op::ADDRE, r, b, c);
        break;
    }
    case EK::Field: {
        int b = e.r;
        FreeExp(e);
        r = AllocReg();
        Emit(Op::ADDRF, r, b, e.r2);
        break;
    }
    default:
        Error(at, "Variable required");
        r = AllocReg();
    }
    e.k = EK::Ref;
    e.r = r;
    return r;
}

// Falls through when e is true; jumps (e.fj) when false.
void Parser::GoIfTrue(Exp& e) {
    if (e.k == EK::Cmp) {
        int b = e.r, c = e.r2;
        bool imm = e.imm;
        CmpOp cop = Negate(e.cop);
        int64_t iv = e.iv;
        std::vector<int> tj = std::move(e.tj), fj = std::move(e.fj);
        FreeExp(e);
        int j = imm ? Emit(CmpJumpOp(cop, true), b,
                           static_cast<int>(static_cast<uint16_t>(static_cast<int16_t>(iv))), 0)
                    : Emit(CmpJumpOp(cop, false), b, c, 0);
        fj.push_back(j);
        PatchList(tj, Here());
        e.k = EK::Void;
        e.fj = std::move(fj);
        return;
    }
    if (e.k == EK::Const && e.t->k == TK::Bool) {
        if (!e.iv) e.fj.push_back(Jump());
        PatchList(e.tj, Here());
        e.k = EK::Void;
        return;
    }
    if (e.k == EK::Void) { // pure jump lists
        PatchList(e.tj, Here());
        return;
    }
    std::vector<int> tj = std::move(e.tj), fj = std::move(e.fj);
    e.tj.clear();
    e.fj.clear();
    int r = ToReg(e);
    FreeExp(e);
    fj.push_back(EmitBx(Op::JF, r, 0));
    PatchList(tj, Here());
    e.k = EK::Void;
    e.fj = std::move(fj);
}

// Falls through when e is false; jumps (e.tj) when true.
void Parser::GoIfFalse(Exp& e) {
    if (e.k == EK::Cmp) {
        int b = e.r, c = e.r2;
        bool imm = e.imm;
        CmpOp cop = e.cop;
        int64_t iv = e.iv;
        std::vector<int> tj = std::move(e.tj), fj = std::move(e.fj);
        FreeExp(e);
        int j = imm ? Emit(CmpJumpOp(cop, true), b,
                           static_cast<int>(static_cast<uint16_t>(static_cast<int16_t>(iv))), 0)
                    : Emit(CmpJumpOp(cop, false), b, c, 0);
        tj.push_back(j);
        PatchList(fj, Here());
        e.k = EK::Void;
        e.tj = std::move(tj);
        return;
    }
    if (e.k == EK::Const && e.t->k == TK::Bool) {
        if (e.iv) e.tj.push_back(Jump());
        PatchList(e.fj, Here());
        e.k = EK::Void;
        return;
    }
    if (e.k == EK::Void) {
        PatchList(e.fj, Here());
        return;
    }
    std::vector<int> tj = std::move(e.tj), fj = std::move(e.fj);
    e.tj.clear();
    e.fj.clear();
    int r = ToReg(e);
    FreeExp(e);
    tj.push_back(EmitBx(Op::JT, r, 0));
    PatchList(fj, Here());
    e.k = EK::Void;
    e.tj = std::move(tj);
}

int Parser::Import(ImportRef::Kind k, const std::string& cls, const std::string& name, Sig* sig) {
    std::string key = std::to_string(static_cast<int>(k)) + ":" + cls + "." + name;
    auto it = importIdx_.find(key);
    if (it != importIdx_.end()) return it->second;
    ImportRef ref;
    ref.kind = k;
    ref.cls = cls;
    ref.name = name;
    if (sig) {
        for (auto& p : sig->params)
            ref.params.push_back(MakeParam(p));
        ref.isFunction = sig->result != nullptr;
        if (sig->result) {
            ref.resultKind = KindOf(sig->result);
            ref.resultType = sig->result->k == TK::Class ? sig->result->cls : TypeName(sig->result);
        }
    }
    int i = static_cast<int>(mod_.imports.size());
    mod_.imports.push_back(std::move(ref));
    importIdx_[key] = i;
    return i;
}

ProcParam Parser::MakeParam(const Param& p) {
    ProcParam pp;
    pp.name = p.name;
    pp.mode = p.mode;
    pp.kind = KindOf(p.t);
    pp.typeName = p.t->k == TK::Class ? p.t->cls : TypeName(p.t);
    pp.layout = p.t->layout;
    return pp;
}

} // namespace

namespace {

// ======================================================================
// declarations
// ======================================================================

Type* Parser::TypeRefByName(const std::string& name, SrcPos at) {
    std::string up = UpperName(name);
    Sym* s = Find(up);
    if (s && s->k == Sym::K::Type) return s->t;
    if (!hostMode_)
        Error(at, "Unknown type '" + name + "'");
    else
        ++errors_;
    return tErr_;
}

int32_t Parser::LayoutOf(Type* t) {
    if (t->layout >= 0) return t->layout;
    Layout l;
    if (t->k == TK::Record) {
        l.kind = Layout::Kind::Record;
        for (auto& f : t->fields) {
            l.fields.push_back(KindOf(f.second));
            l.sub.push_back(IsValueType(f.second) ? LayoutOf(f.second) : -1);
        }
    } else if (t->k == TK::SArray || t->k == TK::DArray || t->k == TK::OpenArray || t->k == TK::ConstArray) {
        l.kind = t->k == TK::SArray ? Layout::Kind::StaticArray : Layout::Kind::DynArray;
        Type* el = t->k == TK::ConstArray ? tVar_ : t->elem;
        l.elem = KindOf(el);
        l.elemSub = IsValueType(el) ? LayoutOf(el) : -1;
        if (t->k == TK::SArray) {
            int64_t n = t->hi - t->lo + 1;
            if (n < 0 || n > 16 * 1024 * 1024) {
                Error("Array too large");
                n = 0;
            }
            l.count = static_cast<int32_t>(n);
            l.low = t->lo;
        }
    } else {
        return -1;
    }
    t->layout = static_cast<int32_t>(mod_.layouts.size());
    mod_.layouts.push_back(std::move(l));
    return t->layout;
}

static bool SameParams(const Sig* a, const Sig* b) {
    if (a->params.size() != b->params.size()) return false;
    for (size_t i = 0; i < a->params.size(); ++i)
        if (a->params[i].t != b->params[i].t ||
            (a->params[i].mode == ParamMode::Var) != (b->params[i].mode == ParamMode::Var))
            return false;
    return true;
}

void Parser::HostDeclarations(const Registry& r) {
    for (auto& c : r.Classes()) {
        std::string up = UpperName(c->Name());
        ClassInfo* ci = FindClass(up);
        if (!ci) {
            auto owned = std::make_unique<ClassInfo>();
            ci = owned.get();
            classes_[up] = std::move(owned);
            ci->name = up;
            ci->type = NewType(TK::Class, up);
            ci->type->cls = up;
            Sym* s = NewSym(Sym::K::Type);
            s->t = ci->type;
            globals_.syms[up] = s;
        }
        ci->hc = c.get();
        ci->parent = UpperName(c->ParentName());
        if (up == "TOBJECT") ci->parent.clear();
        ci->parsed = false;
    }
    for (auto& d : r.Decls()) {
        bool ok = true;
        switch (d.kind) {
        case Registry::Decl::Kind::Type:
            ok = WithText(d.text, [&] {
                std::string name = ExpectIdent();
                Expect(Tok::Eq);
                Type* t = TypeSpec(UpperName(name));
                Sym* s = NewSym(Sym::K::Type);
                if (t->name.empty())
                    t->name = UpperName(name);
                else if (t->name != UpperName(name) && t->k != TK::Class) {
                    // an alias keeps the target's identity
                }
                s->t = t;
                globals_.syms[UpperName(name)] = s;
            });
            break;
        case Registry::Decl::Kind::Constant:
            ok = WithText(d.text, [&] {
                std::string name = ExpectIdent();
                Type* want = nullptr;
                if (Accept(Tok::Colon)) want = TypeSpec();
                Expect(Tok::Eq);
                Type* t = nullptr;
                Exp e = ConstExpr(&t);
                if (want) e = Convert(e, want, tok_.pos);
                Sym* s = NewSym(Sym::K::Const);
                s->t = e.t;
                s->iv = e.iv;
                s->fv = e.fv;
                s->sv = e.sv;
                globals_.syms[UpperName(name)] = s;
            });
            break;
        case Registry::Decl::Kind::Routine:
            ok = WithText(d.text, [&] {
                bool isFunc = tok_.tok == Tok::Function;
                if (!Accept(Tok::Procedure) && !Accept(Tok::Function)) {
                    ++errors_;
                    return;
                }
                std::string name;
                Sig* sig = Heading(&name, isFunc);
                std::string up = UpperName(name);
                auto it = globals_.syms.find(up);
                Sym* s = it != globals_.syms.end() && it->second->k == Sym::K::Proc &&
                                 !it->second->ovl.empty() && it->second->ovl[0].host
                             ? it->second
                             : nullptr;
                if (!s) {
                    s = NewSym(Sym::K::Proc);
                    globals_.syms[up] = s;
                }
                Overload o;
                o.sig = sig;
                o.host = true;
                o.name = up;
                o.decl = d.text;
                // the same parameter count replaces an earlier declaration (the later wins)
                bool replaced = false;
                for (auto& old : s->ovl)
                    if (SameParams(old.sig, sig)) {
                        old = o;
                        replaced = true;
                    }
                if (!replaced) s->ovl.push_back(o);
            });
            break;
        case Registry::Decl::Kind::Variable:
            ok = WithText(d.text, [&] {
                std::string name = ExpectIdent();
                Expect(Tok::Colon);
                Type* t = TypeSpec();
                std::string up = UpperName(name);
                Sym* old = Find(up);
                if (old && old->k == Sym::K::GVar) return; // declared twice: one slot
                Sym* s = NewSym(Sym::K::GVar);
                s->t = t;
                s->idx = static_cast<int>(mod_.globals.size());
                GlobalInfo g;
                g.name = up;
                g.kind = KindOf(t);
                g.typeName = t->k == TK::Class ? t->cls : TypeName(t);
                g.layout = IsValueType(t) ? LayoutOf(t) : -1;
                g.hostVar = true;
                mod_.globals.push_back(g);
                globals_.syms[up] = s;
            });
            break;
        }
        if (!ok) {
            comp_.AddMessage(Message::Kind::Warning, opt_.mainUnit, 0, 0, "Invalid declaration " + d.text);
        }
    }
}

// Members of host classes are read when a script first uses the class.
void Parser::ParseClass(ClassInfo* ci) {
    if (ci->parsed) return;
    ci->parsed = true;
    if (!ci->hc) return;
    for (auto& m : ci->hc->Methods()) {
        bool ok = WithText(m.decl, [&] {
            Member mem;
            bool isFunc = tok_.tok == Tok::Function;
            if (Accept(Tok::Constructor))
                mem.k = Member::K::Ctor;
            else if (!Accept(Tok::Procedure) && !Accept(Tok::Function)) {
                ++errors_;
                return;
            }
            std::string name;
            mem.sig = Heading(&name, isFunc);
            mem.name = UpperName(name);
            mem.decl = m.decl;
            if (mem.k == Member::K::Ctor) mem.sig->result = ci->type;
            auto& list = ci->members[mem.name];
            bool replaced = false;
            for (auto& old : list)
                if (old.k != Member::K::Prop && old.sig->params.size() == mem.sig->params.size()) {
                    old = mem;
                    replaced = true;
                }
            if (!replaced) list.push_back(mem);
        });
        if (!ok)
            comp_.AddMessage(Message::Kind::Warning, opt_.mainUnit, 0, 0, "Invalid declaration " + m.decl);
    }
    for (auto& p : ci->hc->Properties()) {
        bool ok = WithText(p.decl, [&] {
            Member mem;
            mem.k = Member::K::Prop;
            Accept(Tok::Property);
            mem.name = UpperName(ExpectIdent());
            mem.sig = NewSig();
            if (Accept(Tok::LBrack)) {
                do {
                    std::vector<std::string> names;
                    Accept(Tok::Const);
                    do
                        names.push_back(ExpectIdent());
                    while (Accept(Tok::Comma));
                    Expect(Tok::Colon);
                    Type* t = TypeSpec();
                    for (auto& n : names) {
                        Param pr;
                        pr.name = n;
                        pr.t = t;
                        mem.sig->params.push_back(pr);
                    }
                } while (Accept(Tok::Semi));
                Expect(Tok::RBrack);
            }
            Expect(Tok::Colon);
            mem.sig->result = TypeSpec();
            if (tok_.tok == Tok::Ident) { // short form "Name: Type IndexType"
                Param pr;
                pr.name = "INDEX";
                pr.t = TypeSpec();
                mem.sig->params.push_back(pr);
            }
            mem.writable = p.writable;
            mem.isDefault = p.isDefault;
            mem.decl = p.decl;
            ci->members[mem.name] = {mem};
            if (mem.isDefault) ci->defaultProp = &ci->members[mem.name][0];
        });
        if (!ok)
            comp_.AddMessage(Message::Kind::Warning, opt_.mainUnit, 0, 0, "Invalid declaration " + p.decl);
    }
}

Member* Parser::FindMember(ClassInfo* ci, const std::string& up) {
    for (int guard = 0; ci && guard < 64; ++guard) {
        ParseClass(ci);
        auto it = ci->members.find(up);
        if (it != ci->members.end() && !it->second.empty()) return &it->second[0];
        if (ci->parent.empty()) break;
        ci = FindClass(ci->parent);
    }
    return nullptr;
}

// Heading -> name [ '(' params ')' ] [ ':' type ] [ ';' directives ]
Sig* Parser::Heading(std::string* name, bool isFunction) {
    Sig* sig = NewSig();
    if (name) *name = ExpectIdent();
    if (Accept(Tok::LParen)) {
        if (tok_.tok != Tok::RParen) ParamList(sig);
        Expect(Tok::RParen);
    }
    if (isFunction) {
        Expect(Tok::Colon);
        sig->result = TypeSpec();
    }
    return sig;
}

// ParamList -> group { ';' group }    group -> [const|var|out] ident {',' ident} ':' type ['=' const]
void Parser::ParamList(Sig* sig) {
    do {
        if (tok_.tok == Tok::RParen) break;
        ParamMode mode = ParamMode::Value;
        if (Accept(Tok::Const))
            mode = ParamMode::Const;
        else if (Accept(Tok::Var))
            mode = ParamMode::Var;
        else if (Accept(Tok::Out))
            mode = ParamMode::Out;
        std::vector<std::string> names;
        do
            names.push_back(ExpectIdent());
        while (Accept(Tok::Comma));
        Type* t = tErr_;
        if (Accept(Tok::Colon)) {
            if (tok_.tok == Tok::Array) {
                Next();
                Expect(Tok::Of);
                if (Accept(Tok::Const)) {
                    t = tConstArr_;
                } else {
                    t = NewType(TK::OpenArray);
                    t->elem = TypeSpec();
                    t->name = "ARRAY OF " + TypeName(t->elem);
                }
            } else {
                t = TypeSpec();
            }
        } else {
            Error("Untyped parameters are not supported");
        }
        Param p;
        p.mode = mode;
        p.t = t;
        if (Accept(Tok::Eq)) {
            Exp e = ConstExpr();
            e = Convert(e, t, prev_.pos);
            p.hasDefault = true;
            p.di = e.iv;
            p.df = e.fv;
            p.ds = e.sv;
        }
        for (auto& n : names) {
            p.name = n;
            sig->params.push_back(p);
        }
    } while (Accept(Tok::Semi));
}

Type* Parser::TypeSpec(const std::string& name) {
    DepthGuard guard(*this);
    if (depth_ > kMaxDepth) {
        Error("Type nested too deeply");
        SkipTo({Tok::Semi});
        return tErr_;
    }
    SrcPos at = tok_.pos;
    switch (tok_.tok) {
    case Tok::Ident: {
        std::string up = UpperName(tok_.text);
        Sym* s = Find(up);
        if (s && s->k == Sym::K::Const) { // subrange lo..hi
            Exp lo = ConstExpr();
            Expect(Tok::DotDot);
            Exp hi = ConstExpr();
            Type* t = NewType(lo.t->k == TK::Enum   ? TK::Enum
                              : lo.t->k == TK::Char ? TK::Char
                                                    : TK::Int,
                              name);
            if (lo.t->k == TK::Enum) t->names = lo.t->names;
            t->lo = lo.iv;
            t->hi = hi.iv;
            return t;
        }
        Next();
        if (up == "STRING" && Accept(Tok::LBrack)) { // string[n]: a length limit we do not keep
            ConstExpr();
            Expect(Tok::RBrack);
        }
        return TypeRefByName(prev_.text, at);
    }
    case Tok::LParen: { // enumeration
        Next();
        Type* t = NewType(TK::Enum, name);
        int64_t v = 0;
        do {
            std::string n = ExpectIdent();
            if (Accept(Tok::Eq)) v = ConstExpr().iv;
            t->names.push_back(n);
            Sym* s = NewSym(Sym::K::Const);
            s->t = t;
            s->iv = v++;
            if (hostMode_ || !fs_ || fs_ == &mainFs_)
                globals_.syms[UpperName(n)] = s;
            else
                Declare(n, s, true);
        } while (Accept(Tok::Comma));
        Expect(Tok::RParen);
        t->lo = 0;
        t->hi = v - 1;
        return t;
    }
    case Tok::Set: {
        Next();
        Expect(Tok::Of);
        Type* t = NewType(TK::Set, name);
        t->elem = TypeSpec();
        t->big = NeedsBigSet(t->elem);
        if (t->elem->k == TK::Enum && t->elem->hi > bigset::kMaxMember)
            Error(at, "Sets may have at most 256 members");
        return t;
    }
    case Tok::Array: {
        Next();
        if (Accept(Tok::LBrack)) {
            // array[lo..hi, ...] of T
            std::vector<std::pair<int64_t, int64_t>> dims;
            do {
                if (tok_.tok == Tok::Ident) {
                    Sym* s = Find(UpperName(tok_.text));
                    if (s && s->k == Sym::K::Type && IsOrdinal(s->t)) {
                        Next();
                        dims.push_back({s->t->lo, s->t->hi});
                        continue;
                    }
                }
                Exp lo = ConstExpr();
                Expect(Tok::DotDot);
                Exp hi = ConstExpr();
                dims.push_back({lo.iv, hi.iv});
            } while (Accept(Tok::Comma));
            Expect(Tok::RBrack);
            Expect(Tok::Of);
            Type* el = TypeSpec();
            for (size_t i = dims.size(); i-- > 0;) {
                Type* t = NewType(TK::SArray, i == 0 ? name : std::string());
                t->elem = el;
                t->lo = dims[i].first;
                t->hi = dims[i].second;
                if (t->hi < t->lo) Error(at, "Invalid array bounds");
                el = t;
            }
            return el;
        }
        Expect(Tok::Of);
        if (Accept(Tok::Const)) return tConstArr_;
        Type* t = NewType(TK::DArray, name);
        t->elem = TypeSpec();
        return t;
    }
    case Tok::Record: {
        Next();
        Type* t = NewType(TK::Record, name);
        while (tok_.tok == Tok::Ident) {
            std::vector<std::string> names;
            do
                names.push_back(ExpectIdent());
            while (Accept(Tok::Comma));
            Expect(Tok::Colon);
            Type* ft = TypeSpec();
            for (auto& n : names) {
                for (auto& f : t->fields)
                    if (f.first == UpperName(n)) Error(prev_.pos, "Duplicate identifier '" + n + "'");
                t->fields.push_back({UpperName(n), ft});
            }
            if (!Accept(Tok::Semi)) break;
        }
        Expect(Tok::End);
        return t;
    }
    case Tok::Procedure:
    case Tok::Function: {
        bool isFunc = tok_.tok == Tok::Function;
        Next();
        Type* t = NewType(TK::ProcT, name);
        t->sig = Heading(nullptr, isFunc);
        if (Accept(Tok::Of)) {
            if (tok_.tok == Tok::Ident && UpperName(tok_.text) == "OBJECT")
                Next();
            else
                Error("'OBJECT' expected");
            t->sig->ofObject = true;
        }
        return t;
    }
    case Tok::Int:
    case Tok::Minus:
    case Tok::Str: {
        Exp lo = ConstExpr();
        Expect(Tok::DotDot);
        Exp hi = ConstExpr();
        Type* t = NewType(lo.t->k == TK::Char ? TK::Char : TK::Int, name);
        t->lo = lo.iv;
        t->hi = hi.iv;
        return t;
    }
    default:
        Error("Type expected");
        Next();
        return tErr_;
    }
}

Exp Parser::ConstExpr(Type** tOut) {
    FuncState* saved = fs_;
    FuncState scratch;
    Proc scratchProc;
    scratch.proc = &scratchProc;
    if (saved && saved != &mainFs_) scratch.scope = saved->scope; // local constants are visible
    fs_ = &scratch;
    SrcPos at = tok_.pos;
    Exp e = Expr();
    fs_ = saved;
    if (e.k != EK::Const || !e.tj.empty() || !e.fj.empty()) { // jumps belong to code that is thrown away
        Error(at, "Constant expression expected");
        e = ErrExp();
    }
    if (tOut) *tOut = e.t;
    return e;
}

void Parser::UsesClause() {
    // uses -> USES ident {',' ident} ';'
    do {
        SrcPos at = tok_.pos;
        std::string name = ExpectIdent();
        std::string up = UpperName(name);
        bool seen = false;
        for (auto& u : usedUnits_)
            if (u == up) seen = true;
        if (seen) continue;
        usedUnits_.push_back(up);
        std::string text;
        bool found = false;
        try {
            found = opt_.unitSource && opt_.unitSource(name, text);
        } catch (const std::exception& e) {
            Error(at, e.what());
            continue;
        }
        if (!found) {
            Error(at, "Unit '" + name + "' not found");
            continue;
        }
        uint16_t unit = static_cast<uint16_t>(mod_.units.size());
        mod_.units.push_back(name);
        auto savedLex = std::move(lex_);
        Token savedTok = tok_, savedPrev = prev_;
        lex_ = std::make_unique<Lexer>(
            text, unit, &opt_.defines, opt_.include,
            [this](const std::string& n) {
                mod_.units.push_back(n);
                return static_cast<uint16_t>(mod_.units.size() - 1);
            },
            [this](SrcPos p, const std::string& m) { Error(p, m); });
        Next();
        if (Accept(Tok::Unit)) {
            ExpectIdent();
            Expect(Tok::Semi);
        }
        TopLevel();
        lines += lex_->Lines();
        lex_ = std::move(savedLex);
        tok_ = savedTok;
        prev_ = savedPrev;
    } while (Accept(Tok::Comma));
    Expect(Tok::Semi);
}

void Parser::ConstSection() {
    // const -> CONST { ident [':' type] '=' constexpr ';' }
    while (tok_.tok == Tok::Ident) {
        std::string name = ExpectIdent();
        SrcPos at = prev_.pos;
        Type* want = nullptr;
        if (Accept(Tok::Colon)) want = TypeSpec();
        Expect(Tok::Eq);
        Exp e = ConstExpr();
        if (want) e = Convert(e, want, at);
        Sym* s = NewSym(Sym::K::Const);
        s->t = e.t;
        s->iv = e.iv;
        s->fv = e.fv;
        s->sv = e.sv;
        prev_.pos = at;
        Declare(name, s, fs_ != &mainFs_);
        if (!Accept(Tok::Semi)) {
            Error("';' expected");
            SkipTo({Tok::Semi, Tok::Begin, Tok::Var, Tok::Procedure, Tok::Function, Tok::Type});
            Accept(Tok::Semi);
        }
    }
}

void Parser::TypeSection() {
    // type -> TYPE { ident '=' typespec ';' }
    while (tok_.tok == Tok::Ident) {
        std::string name = ExpectIdent();
        SrcPos at = prev_.pos;
        Expect(Tok::Eq);
        Type* t = TypeSpec(UpperName(name));
        if (t->name.empty()) t->name = UpperName(name);
        Sym* s = NewSym(Sym::K::Type);
        s->t = t;
        prev_.pos = at;
        Declare(name, s, fs_ != &mainFs_);
        if (!Accept(Tok::Semi)) {
            Error("';' expected");
            SkipTo({Tok::Semi, Tok::Begin, Tok::Var, Tok::Procedure, Tok::Function, Tok::Const});
            Accept(Tok::Semi);
        }
    }
}

void Parser::VarSection(bool local) {
    // var -> VAR { ident {',' ident} ':' type ['=' constexpr] ';' }
    while (tok_.tok == Tok::Ident) {
        std::vector<std::pair<std::string, SrcPos>> names;
        do {
            std::string n = ExpectIdent();
            names.push_back({n, prev_.pos});
        } while (Accept(Tok::Comma));
        Expect(Tok::Colon);
        Type* t = TypeSpec();
        bool hasInit = false;
        Exp init;
        if (Accept(Tok::Eq)) {
            init = ConstExpr();
            init = Convert(init, t, prev_.pos);
            hasInit = true;
        }
        for (auto& [n, at] : names) {
            if (local) {
                Sym* s = NewSym(Sym::K::LVar);
                s->t = t;
                s->fs = fs_;
                s->idx = AllocReg();
                fs_->nlocals = fs_->nactive;
                prev_.pos = at;
                Declare(n, s, true);
                LocalInfo li{UpperName(n), static_cast<uint16_t>(s->idx), KindOf(t), TypeName(t), false};
                fs_->proc->locals.push_back(li);
                if (IsManaged(KindOf(t))) {
                    fs_->proc->managed = true;
                    fs_->proc->managedLocals.push_back(static_cast<uint16_t>(s->idx));
                }
                if (IsValueType(t)) EmitBx(Op::NEWVAL, s->idx, LayoutOf(t));
                if (hasInit) {
                    Exp c = init;
                    ToRegAt(c, s->idx);
                }
            } else {
                Sym* s = NewSym(Sym::K::GVar);
                s->t = t;
                s->idx = static_cast<int>(mod_.globals.size());
                GlobalInfo g;
                g.name = UpperName(n);
                g.kind = KindOf(t);
                g.typeName = t->k == TK::Class ? t->cls : TypeName(t);
                g.layout = IsValueType(t) ? LayoutOf(t) : -1;
                mod_.globals.push_back(g);
                prev_.pos = at;
                Declare(n, s, false);
                if (hasInit) {
                    FuncState* saved = fs_;
                    fs_ = &initFs_;
                    Exp c = init;
                    int r = ToReg(c);
                    EmitBx(IsManaged(KindOf(t)) ? Op::SETGM : Op::SETG, r, s->idx);
                    FreeExp(c);
                    fs_ = saved;
                }
            }
        }
        if (!Accept(Tok::Semi)) {
            Error("';' expected");
            SkipTo({Tok::Semi, Tok::Begin, Tok::Var, Tok::Procedure, Tok::Function, Tok::Const, Tok::Type});
            Accept(Tok::Semi);
        }
    }
}

} // namespace

namespace {

void Parser::StartProc(FuncState& f, Proc& p) {
    f.proc = &p;
    f.nactive = 1; // register 0 holds the result
    f.nlocals = 1;
    f.maxreg = 1;
    f.managedReg.assign(1, false);
}

void Parser::EndProc(FuncState& f) {
    FuncState* saved = fs_;
    fs_ = &f;
    PatchList(f.exits, Here());
    Emit(Op::RET);
    f.proc->frameSize = static_cast<uint16_t>(std::max(f.maxreg, 1));
    f.proc->firstTemp = static_cast<uint16_t>(f.nlocals);
    fs_ = saved;
}

static int BaseCode(const Type* t) {
    switch (t->k) {
    case TK::Class:
        return ProcInfo::kClass;
    case TK::String:
        return ProcInfo::kString;
    case TK::Enum:
        return ProcInfo::kEnum;
    case TK::Bool:
        return ProcInfo::kEnum;
    default:
        return ProcInfo::kValue;
    }
}

void Parser::Verify(const std::string& name, Sig* sig) {
    if (!opt_.verify) return;
    ProcInfo info;
    info.name = name;
    for (auto& p : sig->params)
        info.params.push_back(
            ProcInfo::Param{p.name, p.mode, BaseCode(p.t), p.t->k == TK::Class ? p.t->cls : TypeName(p.t)});
    info.isFunction = sig->result != nullptr;
    if (sig->result) {
        info.resultBaseType = BaseCode(sig->result);
        info.resultType = sig->result->k == TK::Class ? sig->result->cls : TypeName(sig->result);
    }
    std::string err;
    bool ok;
    try {
        ok = opt_.verify(info, err);
    } catch (const std::exception& e) {
        ok = false;
        err = e.what();
    }
    if (!ok) Error(prev_.pos, err.empty() ? "Verification of " + name + " failed" : err);
}

static bool SameSig(const Sig* a, const Sig* b) {
    if (a->params.size() != b->params.size()) return false;
    if ((a->result == nullptr) != (b->result == nullptr)) return false;
    for (size_t i = 0; i < a->params.size(); ++i)
        if (a->params[i].t != b->params[i].t || a->params[i].mode != b->params[i].mode) return false;
    return true;
}

// procdecl -> (PROCEDURE|FUNCTION) heading ';' {directive ';'} (FORWARD | block ';')
void Parser::ProcDecl(bool isFunction, bool /*isCtor*/) {
    SrcPos at = tok_.pos;
    std::string name;
    Sig* sig = Heading(&name, isFunction);
    Expect(Tok::Semi);
    bool forward = false, external = false;
    std::string extLib, extSym = name;
    SrcPos extAt = at;
    for (;;) {
        if (tok_.tok != Tok::Ident) break;
        std::string d = UpperName(tok_.text);
        if (d == "EXTERNAL") {
            // external 'library' [name 'symbol'] [;] — calling conventions may follow
            external = true;
            extAt = tok_.pos;
            Next();
            if (tok_.tok == Tok::Str) {
                extLib = tok_.text;
                Next();
            } else {
                Error("Library name expected");
            }
            if (tok_.tok == Tok::Ident && UpperName(tok_.text) == "NAME") {
                Next();
                if (tok_.tok == Tok::Str) {
                    extSym = tok_.text;
                    Next();
                } else {
                    Error("Routine name expected");
                }
            }
            Accept(Tok::Semi);
            continue;
        }
        if (d == "FORWARD")
            forward = true;
        else if (d != "OVERLOAD" && d != "STDCALL" && d != "REGISTER" && d != "CDECL" && d != "PASCAL" &&
                 d != "SAFECALL")
            break;
        Next();
        Expect(Tok::Semi);
    }
    FuncState* outer = fs_;
    // set while a routine's declarations are read
    FuncState* parent = outer == &mainFs_ || outer == &initFs_ ? nullptr : outer;
    if (inInterface_ && !parent) forward = true; // a unit's interface lists headings only
    if (external) {
        ExternalDecl(name, sig, extLib, extSym, parent != nullptr, extAt);
        return;
    }
    std::string up = UpperName(name);
    Sym* s = nullptr;
    if (parent) {
        auto it = parent->scope.syms.find(up);
        if (it != parent->scope.syms.end()) s = it->second;
        if (s && s->k != Sym::K::Proc) {
            Error(at, "Duplicate identifier '" + name + "'");
            s = nullptr;
        }
    } else {
        s = Find(up);
    }
    Overload* target = nullptr;
    if (s && s->k == Sym::K::Proc && !(s->ovl.size() && s->ovl[0].host)) {
        for (auto& o : s->ovl)
            if (!o.defined && SameSig(o.sig, sig)) target = &o;
        if (!target && !forward) {
            for (auto& o : s->ovl)
                if (SameSig(o.sig, sig) && o.defined) {
                    Error(at, "Duplicate identifier '" + name + "'");
                    break;
                }
        }
    } else {
        s = NewSym(Sym::K::Proc);
        prev_.pos = at;
        if (parent)
            parent->scope.syms[up] = s;
        else
            Declare(name, s, false);
    }
    if (!target) {
        Overload o;
        o.sig = sig;
        o.name = up;
        o.index = static_cast<int>(mod_.procs.size());
        o.parentFs = parent;
        Proc p;
        // a nested routine is named after its enclosing one, so that it is no entry point
        p.name = parent ? parent->proc->name + "." + name : name;
        p.isFunction = isFunction;
        for (auto& pr : sig->params)
            p.params.push_back(MakeParam(pr));
        if (parent) p.params.push_back(ProcParam{"!LINK", ParamMode::Value, VKind::Int, "", -1});
        if (sig->result) {
            p.resultKind = KindOf(sig->result);
            p.resultType = sig->result->k == TK::Class ? sig->result->cls : TypeName(sig->result);
            p.resultLayout = IsValueType(sig->result) ? LayoutOf(sig->result) : -1;
        }
        mod_.procs.push_back(std::move(p));
        s->ovl.push_back(o);
        target = &s->ovl.back();
    } else {
        sig = target->sig; // the forward declaration's parameter names stay
    }
    if (forward) return;
    target->defined = true;
    if (!parent) Verify(name, sig);
    Overload o = *target;
    ProcBody(s, o, name);
    fs_ = outer;
}

void Parser::ProcBody(Sym* /*sym*/, Overload& o, const std::string& name) {
    FuncState f;
    Proc* proc = &mod_.procs[static_cast<size_t>(o.index)];
    StartProc(f, *proc);
    f.procIdx = o.index;
    f.result = o.sig->result;
    f.parent = o.parentFs;
    FuncState* saved = fs_;
    fs_ = &f;
    proc->code.clear();
    proc->lines.clear();
    proc->locals.clear();
    if (o.sig->result) {
        Sym* r = NewSym(Sym::K::LVar);
        r->t = o.sig->result;
        r->fs = &f;
        r->idx = 0;
        f.scope.syms["RESULT"] = r;
        proc->locals.push_back(LocalInfo{"RESULT", 0, KindOf(r->t), TypeName(r->t), false});
        if (IsManaged(KindOf(r->t))) proc->managed = true;
        if (IsValueType(r->t)) EmitBx(Op::NEWVAL, 0, LayoutOf(r->t));
    }
    std::vector<int> outs;
    for (auto& p : o.sig->params) {
        Sym* s = NewSym(Sym::K::LVar);
        s->t = p.t;
        s->fs = &f;
        s->idx = AllocReg();
        s->byRef = p.mode == ParamMode::Var || p.mode == ParamMode::Out;
        s->readOnly = p.mode == ParamMode::Const;
        f.nlocals = f.nactive;
        if (IsManaged(KindOf(p.t)) && !s->byRef) proc->managed = true;
        std::string up = UpperName(p.name);
        if (f.scope.syms.count(up)) Error("Duplicate identifier '" + p.name + "'");
        f.scope.syms[up] = s;
        proc->locals.push_back(
            LocalInfo{up, static_cast<uint16_t>(s->idx), KindOf(p.t), TypeName(p.t), s->byRef});
        if (p.mode == ParamMode::Out && IsManaged(KindOf(p.t)) && !IsValueType(p.t)) outs.push_back(s->idx);
    }
    if (f.parent) {
        f.linkReg = AllocReg();
        f.nlocals = f.nactive;
    }
    // out parameters of managed types start empty
    for (int r : outs) {
        int t = AllocReg();
        Emit(Op::CLEAR, t);
        Emit(Op::STREFM, r, t);
        FreeReg(t);
    }
    // local declarations
    for (;;) {
        if (Accept(Tok::Var))
            VarSection(true);
        else if (Accept(Tok::Const))
            ConstSection();
        else if (Accept(Tok::Type))
            TypeSection();
        else if (tok_.tok == Tok::Procedure || tok_.tok == Tok::Function) {
            bool isFn = tok_.tok == Tok::Function;
            Next();
            ProcDecl(isFn, false);
            // the new procedure may have moved the list the enclosing ones point into
            for (FuncState* a = &f; a; a = a->parent)
                a->proc = &mod_.procs[static_cast<size_t>(a->procIdx)];
            proc = f.proc;
        } else
            break;
    }
    if (tok_.tok != Tok::Begin) {
        Error("'BEGIN' expected");
        SkipTo({Tok::Begin, Tok::Procedure, Tok::Function, Tok::Eof});
    }
    if (tok_.tok == Tok::Begin) {
        Block();
        if (!Accept(Tok::Semi)) {
            if (tok_.tok == Tok::Dot)
                Next();
            else
                Error("';' expected");
        }
    }
    (void)name;
    EndProc(f);
    fs_ = saved;
}

void Parser::TopLevel() {
    for (;;) {
        switch (tok_.tok) {
        case Tok::Eof:
            return;
        case Tok::Uses:
            Next();
            UsesClause();
            break;
        case Tok::Const:
            Next();
            ConstSection();
            break;
        case Tok::Type:
            Next();
            TypeSection();
            break;
        case Tok::Var:
            Next();
            VarSection(false);
            break;
        case Tok::Procedure:
        case Tok::Function: {
            bool f = tok_.tok == Tok::Function;
            Next();
            ProcDecl(f, false);
            break;
        }
        case Tok::Interface:
            inInterface_ = true;
            Next();
            break;
        case Tok::Implementation:
            inInterface_ = false;
            Next();
            break;
        case Tok::Initialization:
        case Tok::Begin: {
            // main block: compiled, never run implicitly
            bool init = tok_.tok == Tok::Initialization;
            FuncState* saved = fs_;
            fs_ = &mainFs_;
            LineMark(tok_.pos);
            if (init) {
                Next();
                StatementList({Tok::End, Tok::Finalization});
                if (Accept(Tok::Finalization)) StatementList({Tok::End});
                Expect(Tok::End);
            } else {
                Block();
            }
            fs_ = saved;
            if (!Accept(Tok::Dot)) Accept(Tok::Semi);
            break;
        }
        case Tok::End:
            Next();
            if (!Accept(Tok::Dot)) Error("'.' expected");
            return;
        default:
            Error("Declaration expected but '" +
                  (tok_.tok == Tok::Ident ? tok_.text : std::string(TokName(tok_.tok))) + "' found");
            Next();
            SkipTo({Tok::Procedure, Tok::Function, Tok::Var, Tok::Const, Tok::Type, Tok::Begin, Tok::Uses});
        }
    }
}

bool Parser::Run(const std::string& text) {
    mod_ = Module();
    mod_.units.push_back(opt_.mainUnit);
    auto basic = [&](const char* name, TK k, int bits = 64, bool sign = true) {
        Type* t = NewType(k, name);
        t->bits = bits;
        t->sign = sign;
        Sym* s = NewSym(Sym::K::Type);
        s->t = t;
        globals_.syms[name] = s;
        return t;
    };
    tErr_ = NewType(TK::Error, "?");
    tVoid_ = NewType(TK::Void, "VOID");
    tNil_ = NewType(TK::Nil, "NIL");
    tConstArr_ = NewType(TK::ConstArray, "ARRAY OF CONST");
    tInt_ = basic("INTEGER", TK::Int, 32);
    tInt_->lo = INT32_MIN;
    tInt_->hi = INT32_MAX;
    globals_.syms["LONGINT"] = globals_.syms["INTEGER"];
    tInt64_ = basic("INT64", TK::Int, 64);
    tInt64_->lo = INT64_MIN;
    tInt64_->hi = INT64_MAX;
    struct {
        const char* n;
        int bits;
        bool sign;
        int64_t lo, hi;
    } ints[] = {{"BYTE", 8, false, 0, 255},
                {"SHORTINT", 8, true, -128, 127},
                {"WORD", 16, false, 0, 65535},
                {"SMALLINT", 16, true, -32768, 32767},
                {"CARDINAL", 32, false, 0, UINT32_MAX},
                {"LONGWORD", 32, false, 0, UINT32_MAX}};
    for (auto& i : ints) {
        Type* t = basic(i.n, TK::Int, i.bits, i.sign);
        t->lo = i.lo;
        t->hi = i.hi;
    }
    tBool_ = basic("BOOLEAN", TK::Bool, 8, false);
    tBool_->hi = 1;
    tBool_->names = {"False", "True"};
    tChar_ = basic("CHAR", TK::Char, 8, false);
    tChar_->hi = 255;
    globals_.syms["ANSICHAR"] = globals_.syms["CHAR"];
    globals_.syms["WIDECHAR"] = globals_.syms["CHAR"];
    tDouble_ = basic("DOUBLE", TK::Float);
    globals_.syms["SINGLE"] = globals_.syms["EXTENDED"] = globals_.syms["REAL"] = globals_.syms["DOUBLE"];
    tDate_ = basic("TDATETIME", TK::Float);
    tDate_->dt = true;
    globals_.syms["TDATE"] = globals_.syms["TTIME"] = globals_.syms["TDATETIME"];
    tCur_ = basic("CURRENCY", TK::Currency);
    tStr_ = basic("STRING", TK::String);
    globals_.syms["ANSISTRING"] = globals_.syms["WIDESTRING"] = globals_.syms["UNICODESTRING"] =
        globals_.syms["SHORTSTRING"] = globals_.syms["STRING"];
    tVar_ = basic("VARIANT", TK::Variant);
    globals_.syms["OLEVARIANT"] = globals_.syms["VARIANT"];
    for (auto [n, v] : {std::pair{"TRUE", 1}, std::pair{"FALSE", 0}}) {
        Sym* s = NewSym(Sym::K::Const);
        s->t = tBool_;
        s->iv = v;
        globals_.syms[n] = s;
    }
    static const char* const builtins[] = {"LENGTH", "SETLENGTH", "HIGH",     "LOW",    "INC",   "DEC",
                                           "ORD",    "CHR",       "ASSIGNED", "EXIT",   "BREAK", "CONTINUE",
                                           "SUCC",   "PRED",      "INCLUDE",  "EXCLUDE"};
    for (int i = 0; i < static_cast<int>(sizeof(builtins) / sizeof(builtins[0])); ++i) {
        Sym* s = NewSym(Sym::K::Builtin);
        s->idx = i;
        globals_.syms[builtins[i]] = s;
    }
    // procedures 0 (!MAIN, the main block) and 1 (!INIT, global initial values)
    mod_.procs.resize(2);
    mainProc_.name = "!MAIN";
    initProc_.name = "!INIT";
    StartProc(mainFs_, mainProc_);
    StartProc(initFs_, initProc_);
    fs_ = &mainFs_;

    HostDeclarations(SystemRegistry());
    tObj_ = FindClass("TOBJECT") ? FindClass("TOBJECT")->type : tErr_;
    for (const Registry* r : opt_.registries)
        if (r) HostDeclarations(*r);

    lex_ = std::make_unique<Lexer>(
        text, 0, &opt_.defines, opt_.include,
        [this](const std::string& n) {
            mod_.units.push_back(n);
            return static_cast<uint16_t>(mod_.units.size() - 1);
        },
        [this](SrcPos p, const std::string& m) { Error(p, m); });
    Next();
    if (Accept(Tok::Program) || Accept(Tok::Unit)) {
        ExpectIdent();
        Expect(Tok::Semi);
    }
    TopLevel();
    if (tok_.tok != Tok::Eof) Error("Unexpected text after the end");
    lines += lex_->Lines();
    // forward declarations without a body
    for (auto& [n, s] : globals_.syms)
        if (s->k == Sym::K::Proc)
            for (auto& o : s->ovl)
                if (!o.host && !o.defined) {
                    std::string u = n;
                    comp_.AddMessage(Message::Kind::Error, opt_.mainUnit, 0, 0,
                                     "Unsatisfied forward declaration '" + u + "'");
                    ++errors_;
                }
    // procedure 0 and 1: close them (locals of !MAIN are none)
    EndProc(mainFs_);
    EndProc(initFs_);
    mod_.procs[0] = std::move(mainProc_);
    mod_.procs[1] = std::move(initProc_);
    return errors_ == 0;
}

} // namespace

namespace {

// ======================================================================
// statements
// ======================================================================

void Parser::LineMark(SrcPos p) {
    if (!opt_.debugInfo) return;
    if (p.row == lastLine_.row && p.unit == lastLine_.unit && fs_ && !fs_->proc->code.empty() &&
        fs_->proc->code.back().op == Op::LINE)
        return;
    lastLine_ = p;
    Token saved = prev_;
    prev_.pos = p;
    Emit(Op::LINE);
    prev_ = saved;
}

// block -> BEGIN statlist END
void Parser::Block() {
    Expect(Tok::Begin);
    StatementList({Tok::End});
    Expect(Tok::End);
}

void Parser::StatementList(std::initializer_list<Tok> ends) {
    for (;;) {
        for (Tok t : ends)
            if (tok_.tok == t) return;
        if (tok_.tok == Tok::Eof) return;
        int before = errors_;
        Statement();
        if (Accept(Tok::Semi)) continue;
        bool atEnd = false;
        for (Tok t : ends)
            if (tok_.tok == t) atEnd = true;
        if (atEnd || tok_.tok == Tok::Eof) return;
        if (errors_ == before) Error("';' expected");
        // recover: skip to the next statement boundary
        SkipTo({Tok::Semi, Tok::End, Tok::Until, Tok::Except, Tok::Finally, Tok::Else});
        if (!Accept(Tok::Semi)) {
            bool stop = false;
            for (Tok t : ends)
                if (tok_.tok == t) stop = true;
            if (!stop) Next();
            if (stop) return;
        }
    }
}

void Parser::Statement() {
    DepthGuard guard(*this);
    if (depth_ > kMaxDepth) {
        Error("Statement nested too deeply");
        SkipTo({Tok::Semi, Tok::Eof});
        return;
    }
    SrcPos at = tok_.pos;
    int top = fs_->nactive;
    switch (tok_.tok) {
    case Tok::Begin:
        Block();
        break;
    case Tok::If:
        LineMark(at);
        IfStat();
        break;
    case Tok::While: // the loops mark their lines themselves: once per test
        WhileStat();
        break;
    case Tok::Repeat:
        RepeatStat();
        break;
    case Tok::For:
        LineMark(at);
        ForStat();
        break;
    case Tok::Case:
        LineMark(at);
        CaseStat();
        break;
    case Tok::Try:
        TryStat();
        break;
    case Tok::Raise:
        LineMark(at);
        RaiseStat();
        break;
    case Tok::With:
        LineMark(at);
        WithStat();
        break;
    case Tok::Semi:
    case Tok::End:
    case Tok::Until:
    case Tok::Else:
    case Tok::Except:
    case Tok::Finally:
        break;
    case Tok::Ident:
    case Tok::LParen:
        LineMark(at);
        AssignOrCall();
        break;
    default:
        Error("Statement expected but '" + std::string(TokName(tok_.tok)) + "' found");
        Next();
    }
    // every temp of a statement is released at its end
    while (fs_->nactive > top)
        FreeReg(fs_->nactive - 1);
}

void Parser::AssignOrCall() {
    SrcPos at = tok_.pos;
    Exp lv = Designator(-1);
    if (Accept(Tok::Assign)) {
        if (lv.readOnly || lv.k == EK::Const || lv.k == EK::Temp || lv.k == EK::TypeRef ||
            lv.k == EK::ProcRef || lv.k == EK::Void) {
            if (lv.t != tErr_) Error(at, "Left side cannot be assigned to");
        }
        int hint = (lv.k == EK::Reg && !(lv.sym && lv.sym->byRef)) ? lv.r : -1;
        SetHintScope sh(*this, lv.t);
        Exp v = Expr(hint);
        Assign(lv, std::move(v), at);
        return;
    }
    if (lv.k == EK::Prop) { // a property read as a statement: call the getter
        ToReg(lv);
    } else if (lv.k == EK::ProcRef) {
        // procedural variable called without arguments is handled in Designator
    } else if (lv.k != EK::Void && lv.k != EK::Temp && lv.t != tErr_) {
        Error(at, "Statement expected");
    }
    FreeExp(lv);
}

void Parser::Assign(Exp& lv, Exp v, SrcPos at) {
    v = Convert(std::move(v), lv.t, at);
    if (!v.tj.empty() || !v.fj.empty() || v.k == EK::Cmp) ToReg(v);
    VKind k = KindOf(lv.t);
    bool managed = IsManaged(k), value = IsValueType(lv.t);
    switch (lv.k) {
    case EK::Reg: {
        if (lv.sym && lv.sym->byRef) {
            Exp ref = lv;
            ref.k = EK::Ref;
            int r = ToReg(v);
            Emit(value ? Op::STREFREC : managed ? Op::STREFM : Op::STREF, lv.r, r);
            FreeExp(v);
            break;
        }
        if (v.k == EK::Temp && v.r == lv.r) break; // computed in place
        if (Retarget(v, lv.r)) break;
        if (v.k == EK::Const) {
            LoadConst(v, lv.r);
            break;
        }
        int r = ToReg(v);
        if (r != lv.r) Emit(value ? Op::MOVEREC : managed ? Op::MOVEM : Op::MOVE, lv.r, r);
        FreeExp(v);
        break;
    }
    case EK::Global: {
        int r = ToReg(v);
        EmitBx(value ? Op::SETGREC : managed ? Op::SETGM : Op::SETG, r, lv.r);
        FreeExp(v);
        break;
    }
    case EK::Ref: {
        int r = ToReg(v);
        Emit(value ? Op::STREFREC : managed ? Op::STREFM : Op::STREF, lv.r, r);
        FreeExp(v);
        FreeExp(lv);
        break;
    }
    case EK::Elem: {
        int r = ToReg(v);
        Emit(value ? Op::SETEREC : managed ? Op::SETEM : Op::SETE, lv.r, lv.r2, r);
        FreeExp(v);
        FreeExp(lv);
        break;
    }
    case EK::Field: {
        int r = ToReg(v);
        Emit(value ? Op::SETFREC : managed ? Op::SETFM : Op::SETF, lv.r, lv.r2, r);
        FreeExp(v);
        FreeExp(lv);
        break;
    }
    case EK::StrChar: {
        // lv.sym holds the string variable; its address is in lv.selfReg
        int r = ToReg(v);
        if (lv.selfReg < 0) {
            int addr = AllocReg();
            if (lv.baseK == EK::Global)
                EmitBx(Op::ADDRG, addr, lv.baseR);
            else
                Emit(Op::ADDRR, addr, lv.baseR);
            Emit(Op::STRSETCH, addr, lv.r2, r);
            FreeReg(addr);
            FreeExp(v);
            FreeReg(lv.r2);
            FreeReg(lv.r);
            break;
        }
        Emit(Op::STRSETCH, lv.selfReg, lv.r2, r);
        FreeExp(v);
        FreeReg(lv.r2);
        FreeReg(lv.r);
        FreeReg(lv.selfReg);
        break;
    }
    case EK::Prop: {
        Member* m = lv.mem;
        if (!m->writable) {
            Error(at, "Property is read-only");
            FreeExp(v);
            FreeExp(lv);
            break;
        }
        if (m->setImport < 0) {
            Sig* s = NewSig();
            s->params = m->sig->params;
            Param val;
            val.name = "VALUE";
            val.t = m->sig->result;
            s->params.push_back(val);
            ClassInfo* ci = FindClass(lv.sv);
            m->setImport = Import(ImportRef::Kind::Setter, ci ? ci->name : lv.sv, m->name, s);
        }
        // the value follows self and the index arguments, wherever the
        // right-hand side left the top
        int slot = lv.selfReg + 1 + static_cast<int>(lv.idxRegs.size());
        ToRegAt(v, slot);
        Emit(Op::HCALL, lv.selfReg, lv.selfReg, m->setImport);
        fs_->managedReg[static_cast<size_t>(slot)] = false;
        FreeReg(slot);
        for (int i = static_cast<int>(lv.idxRegs.size()) - 1; i >= 0; --i) {
            fs_->managedReg[static_cast<size_t>(lv.idxRegs[static_cast<size_t>(i)])] = false;
            FreeReg(lv.idxRegs[static_cast<size_t>(i)]);
        }
        FreeReg(lv.selfReg);
        break;
    }
    default:
        FreeExp(v);
        break;
    }
}

// if -> IF expr THEN stat [ELSE stat]
void Parser::IfStat() {
    Next();
    SrcPos at = tok_.pos;
    Exp c = Expr();
    c = Convert(std::move(c), tBool_, at);
    GoIfTrue(c);
    std::vector<int> f = std::move(c.fj);
    Expect(Tok::Then);
    Statement();
    if (Accept(Tok::Else)) {
        int j = Jump();
        PatchList(f, Here());
        Statement();
        Patch(j, Here());
    } else {
        PatchList(f, Here());
    }
}

// while -> WHILE expr DO stat
void Parser::WhileStat() {
    SrcPos line = tok_.pos;
    Next();
    int top = Here();
    lastLine_ = SrcPos{0xFFFF, 0, 0};
    LineMark(line);
    SrcPos at = tok_.pos;
    Exp c = Expr();
    c = Convert(std::move(c), tBool_, at);
    GoIfTrue(c);
    std::vector<int> f = std::move(c.fj);
    Expect(Tok::Do);
    fs_->loops.push_back(LoopCtx{{}, {}, fs_->tries.size()});
    Statement();
    LoopCtx l = std::move(fs_->loops.back());
    fs_->loops.pop_back();
    Patch(Jump(), top);
    PatchList(l.continues, top);
    PatchList(f, Here());
    PatchList(l.breaks, Here());
}

// repeat -> REPEAT statlist UNTIL expr
void Parser::RepeatStat() {
    Next();
    int top = Here();
    fs_->loops.push_back(LoopCtx{{}, {}, fs_->tries.size()});
    StatementList({Tok::Until});
    Expect(Tok::Until);
    LoopCtx l = std::move(fs_->loops.back());
    fs_->loops.pop_back();
    PatchList(l.continues, Here());
    lastLine_ = SrcPos{0xFFFF, 0, 0};
    LineMark(prev_.pos);
    SrcPos at = tok_.pos;
    Exp c = Expr();
    c = Convert(std::move(c), tBool_, at);
    GoIfTrue(c);
    PatchList(c.fj, top);
    PatchList(l.breaks, Here());
}

// for -> FOR ident ':=' expr (TO|DOWNTO) expr DO stat
void Parser::ForStat() {
    Next();
    SrcPos at = tok_.pos;
    std::string name = ExpectIdent();
    Sym* s = Find(UpperName(name));
    if (!s || s->k != Sym::K::LVar || s->byRef || s->fs != fs_) {
        if (!s)
            Error(at, "Unknown identifier '" + name + "'");
        else
            Error(at, "For loop control variable must be a local variable");
        SkipTo({Tok::Do});
        Accept(Tok::Do);
        Statement();
        return;
    }
    if (!IsOrdinal(s->t)) Error(at, "Ordinal type required");
    int v = s->idx;
    Expect(Tok::Assign);
    Exp a = Expr(v);
    Exp lvv;
    lvv.k = EK::Reg;
    lvv.t = s->t;
    lvv.r = v;
    lvv.sym = s;
    Assign(lvv, std::move(a), at);
    bool down = false;
    if (Accept(Tok::Downto))
        down = true;
    else
        Expect(Tok::To);
    int lim = AllocReg();
    Exp b = Expr();
    b = Convert(std::move(b), s->t, at);
    ToRegAt(b, lim);
    SetTop(lim + 1);
    Expect(Tok::Do);
    int skip = Emit(down ? Op::JLTI : Op::JGTI, v, lim, 0);
    int body = Here();
    fs_->loops.push_back(LoopCtx{{}, {}, fs_->tries.size()});
    Statement();
    LoopCtx l = std::move(fs_->loops.back());
    fs_->loops.pop_back();
    PatchList(l.continues, Here());
    int back = Emit(down ? Op::FORD : Op::FORI, v, lim, 0);
    Patch(back, body);
    Patch(skip, Here());
    PatchList(l.breaks, Here());
    FreeReg(lim);
}

// case -> CASE expr OF { labels ':' stat ';' } [ELSE statlist] END
void Parser::CaseStat() {
    Next();
    SrcPos at = tok_.pos;
    Exp sel = Expr();
    bool isStr = sel.t->k == TK::String || sel.t->k == TK::Char;
    if (sel.t->k == TK::Char) isStr = false;
    if (!isStr && !IsOrdinal(sel.t) && sel.t != tErr_) Error(at, "Ordinal type required");
    int r = ToTemp(sel);
    Expect(Tok::Of);
    std::vector<int> ends;
    while (tok_.tok != Tok::Else && tok_.tok != Tok::End && tok_.tok != Tok::Eof) {
        std::vector<int> hits;
        do {
            SrcPos lat = tok_.pos;
            Exp lo = ConstExpr();
            if (isStr) {
                lo = Convert(std::move(lo), tStr_, lat);
                int k = AllocReg();
                LoadConst(lo, k);
                int b = AllocReg();
                Emit(Op::EQS, b, r, k);
                hits.push_back(EmitBx(Op::JT, b, 0));
                FreeReg(b);
                FreeReg(k);
            } else {
                lo = Convert(std::move(lo), sel.t, lat);
                if (Accept(Tok::DotDot)) {
                    Exp hi = ConstExpr();
                    hi = Convert(std::move(hi), sel.t, lat);
                    // lo <= sel <= hi
                    int k = AllocReg();
                    LoadConst(lo, k);
                    int skip = Emit(Op::JLTI, r, k, 0);
                    LoadConst(hi, k);
                    hits.push_back(Emit(Op::JLEI, r, k, 0));
                    Patch(skip, Here());
                    FreeReg(k);
                } else if (lo.iv >= INT16_MIN && lo.iv <= INT16_MAX) {
                    hits.push_back(Emit(Op::JEQIK, r,
                                        static_cast<int>(static_cast<uint16_t>(static_cast<int16_t>(lo.iv))),
                                        0));
                } else {
                    int k = AllocReg();
                    LoadConst(lo, k);
                    hits.push_back(Emit(Op::JEQI, r, k, 0));
                    FreeReg(k);
                }
            }
        } while (Accept(Tok::Comma));
        Expect(Tok::Colon);
        int next = Jump();
        PatchList(hits, Here());
        Statement();
        ends.push_back(Jump());
        Patch(next, Here());
        if (!Accept(Tok::Semi)) break;
    }
    if (Accept(Tok::Else)) StatementList({Tok::End});
    Expect(Tok::End);
    PatchList(ends, Here());
    FreeExp(sel);
}

// try -> TRY statlist (EXCEPT handlers | FINALLY statlist) END
void Parser::TryStat() {
    Next();
    // A: bit 0 the kind, above it the first register the handler may clear
    int t = EmitBx(Op::TRY, std::min(fs_->nactive, 32767) << 1, 0);
    fs_->tries.push_back(TryCtx{false, false, {}});
    size_t depth = fs_->tries.size();
    StatementList({Tok::Except, Tok::Finally});
    if (Accept(Tok::Finally)) {
        fs_->tries[depth - 1].isFinally = true;
        fs_->proc->code[static_cast<size_t>(t)].a |= 1;
        // exits inside the body were emitted while the kind was still unknown: they
        // registered FINCALLs in the context
        TryCtx ctx = std::move(fs_->tries.back());
        fs_->tries.pop_back();
        Emit(Op::POPTRY);
        int fc = EmitBx(Op::FINCALL, 0, 0);
        int j = Jump();
        int fin = Here();
        Patch(t, fin);
        Patch(fc, fin);
        for (int c : ctx.finCalls)
            Patch(c, fin);
        StatementList({Tok::End});
        Emit(Op::FINRET);
        Patch(j, Here());
        Expect(Tok::End);
        return;
    }
    Expect(Tok::Except);
    TryCtx ctx = std::move(fs_->tries.back());
    fs_->tries.pop_back();
    // exits from the body only pop the try; patch their FINCALLs away
    for (int c : ctx.finCalls)
        fs_->proc->code[static_cast<size_t>(c)].op = Op::NOP;
    Emit(Op::POPTRY);
    int j = Jump();
    Patch(t, Here());
    std::vector<int> ends;
    fs_->tries.push_back(TryCtx{false, true, {}}); // inside a handler: exits end the handling
    if (tok_.tok == Tok::Ident && UpperName(tok_.text) == "ON") {
        while (tok_.tok == Tok::Ident && UpperName(tok_.text) == "ON") {
            Next();
            SrcPos at = tok_.pos;
            std::string first = ExpectIdent();
            std::string var, cls = first;
            if (Accept(Tok::Colon)) {
                var = first;
                cls = ExpectIdent();
            }
            std::string ucls = UpperName(cls);
            if (!FindClass(ucls)) Error(at, "Unknown type '" + cls + "'");
            int er = AllocReg();
            int test = Emit(Op::EXCON, er, ClassIndex(ucls), 0);
            Sym* old = nullptr;
            std::string uvar = UpperName(var);
            if (!var.empty()) {
                auto it = fs_->scope.syms.find(uvar);
                if (it != fs_->scope.syms.end()) old = it->second;
                Sym* s = NewSym(Sym::K::LVar);
                s->t = FindClass(ucls) ? FindClass(ucls)->type : tErr_;
                s->fs = fs_;
                s->idx = er;
                fs_->scope.syms[uvar] = s;
            }
            Expect(Tok::Do);
            Statement();
            if (!var.empty()) {
                if (old)
                    fs_->scope.syms[uvar] = old;
                else
                    fs_->scope.syms.erase(uvar);
            }
            FreeReg(er);
            Emit(Op::EXCEND);
            ends.push_back(Jump());
            Patch(test, Here());
            if (!Accept(Tok::Semi)) break;
        }
        if (Accept(Tok::Else)) {
            StatementList({Tok::End});
            Emit(Op::EXCEND);
            ends.push_back(Jump());
        } else {
            Emit(Op::RERAISE);
        }
    } else {
        StatementList({Tok::End});
        Emit(Op::EXCEND);
    }
    fs_->tries.pop_back();
    Expect(Tok::End);
    PatchList(ends, Here());
    Patch(j, Here());
}

// raise -> RAISE [expr]
void Parser::RaiseStat() {
    Next();
    if (tok_.tok == Tok::Semi || tok_.tok == Tok::End || tok_.tok == Tok::Else || tok_.tok == Tok::Until) {
        bool inHandler = false;
        for (auto& t : fs_->tries)
            if (t.inHandler) inHandler = true;
        if (!inHandler) Error(prev_.pos, "Re-raising an exception is only allowed in an exception handler");
        Emit(Op::RERAISE);
        return;
    }
    SrcPos at = tok_.pos;
    Exp e = Expr();
    if (e.t->k != TK::Class && e.t != tErr_) Error(at, "Exception object expected");
    int r = ToReg(e);
    Emit(Op::RAISE, r);
    FreeExp(e);
}

// with -> WITH designator {',' designator} DO stat
void Parser::WithStat() {
    Next();
    size_t n = 0;
    do {
        SrcPos at = tok_.pos;
        Exp e = Designator(-1);
        if (e.t->k != TK::Record && e.t->k != TK::Class) {
            if (e.t != tErr_) Error(at, "Record or object expected");
            FreeExp(e);
            continue;
        }
        int r;
        if (e.t->k == TK::Record && e.k == EK::Reg && !(e.sym && e.sym->byRef)) {
            r = e.r; // a local record: its register holds it
        } else {
            r = ToTemp(e);
            SetTop(std::max(fs_->nactive, r + 1));
        }
        fs_->withs.push_back({r, e.t});
        fs_->withReadOnly.push_back(e.readOnly);
        ++n;
    } while (Accept(Tok::Comma));
    Expect(Tok::Do);
    int top = fs_->nactive;
    Statement();
    (void)top;
    for (size_t i = 0; i < n; ++i) {
        fs_->withs.pop_back();
        fs_->withReadOnly.pop_back();
    }
}

} // namespace

namespace {

// ======================================================================
// expressions
// ======================================================================

static bool IsRelOp(Tok t) {
    return t == Tok::Eq || t == Tok::Ne || t == Tok::Lt || t == Tok::Le || t == Tok::Gt || t == Tok::Ge ||
           t == Tok::In || t == Tok::Is;
}

// expr -> simpleexpr [relop simpleexpr]
Exp Parser::Expr(int hint) {
    DepthGuard guard(*this);
    if (depth_ > kMaxDepth) {
        Error("Expression too complex");
        SkipTo({Tok::Semi, Tok::End});
        return ErrExp();
    }
    Exp a = SimpleExpr(IsRelOp(tok_.tok) ? -1 : hint);
    while (IsRelOp(tok_.tok)) {
        Tok op = tok_.tok;
        SrcPos at = tok_.pos;
        Next();
        if (op == Tok::Is) {
            std::string cls = UpperName(ExpectIdent());
            if (!FindClass(cls)) Error(prev_.pos, "Unknown type '" + prev_.text + "'");
            if (a.t->k != TK::Class && a.t != tErr_) Error(at, "Object expected");
            int r = ToReg(a);
            FreeExp(a);
            int d = AllocReg();
            Emit(Op::ISCLS, d, r, ClassIndex(cls));
            a = Exp();
            a.k = EK::Temp;
            a.r = d;
            a.t = tBool_;
            continue;
        }
        if (op == Tok::In && tok_.tok == Tok::LBrack) {
            // x in [a, b..c]: tested member by member, so any ordinal range works
            Next();
            int x = ToReg(a);
            Type* et = a.t;
            Exp res;
            res.k = EK::Const;
            res.t = tBool_;
            res.iv = 0;
            std::vector<int> hits;
            while (tok_.tok != Tok::RBrack && tok_.tok != Tok::Eof) {
                Exp lo = SimpleExpr(-1);
                lo = Convert(std::move(lo), et, at);
                int lr = ToReg(lo);
                if (Accept(Tok::DotDot)) {
                    Exp hi = SimpleExpr(-1);
                    hi = Convert(std::move(hi), et, at);
                    int hr = ToReg(hi);
                    int skip = Emit(Op::JLTI, x, lr, 0);
                    hits.push_back(Emit(Op::JLEI, x, hr, 0));
                    Patch(skip, Here());
                    FreeExp(hi);
                } else {
                    hits.push_back(Emit(Op::JEQI, x, lr, 0));
                }
                FreeExp(lo);
                if (!Accept(Tok::Comma)) break;
            }
            Expect(Tok::RBrack);
            FreeExp(a);
            res.k = EK::Const;
            res.iv = 0;
            res.tj = std::move(hits);
            a = std::move(res);
            continue;
        }
        Exp b = SimpleExpr(-1);
        a = Compare(op, std::move(a), std::move(b), at, hint);
    }
    return a;
}

// simpleexpr -> [+|-] term { (+|-|OR|XOR) term }
Exp Parser::SimpleExpr(int hint) {
    SrcPos at = tok_.pos;
    Exp a;
    if (Accept(Tok::Minus)) {
        a = Term(-1);
        if (a.k == EK::Const) {
            if (a.t->k == TK::Float || a.t->k == TK::Currency)
                a.fv = -a.fv;
            else if (a.t->k == TK::Int)
                a.iv = -a.iv;
            else
                Error(at, "Number expected");
        } else if (IsNumeric(a.t) || a.t->k == TK::Variant) {
            Exp z = MakeConst(a.t->k == TK::Variant ? tInt_ : a.t, 0, 0);
            a = Binary(Tok::Minus, std::move(z), std::move(a), at, -1);
        } else if (a.t != tErr_) {
            Error(at, "Number expected");
        }
    } else {
        Accept(Tok::Plus);
        a = Term(-1);
    }
    while (tok_.tok == Tok::Plus || tok_.tok == Tok::Minus || tok_.tok == Tok::Or || tok_.tok == Tok::Xor) {
        Tok op = tok_.tok;
        SrcPos opAt = tok_.pos;
        Next();
        if (op == Tok::Or && a.t->k == TK::Bool) {
            a = Convert(std::move(a), tBool_, opAt);
            GoIfFalse(a);
            Exp b = Term(-1);
            b = Convert(std::move(b), tBool_, opAt);
            b.tj.insert(b.tj.end(), a.tj.begin(), a.tj.end());
            a = std::move(b);
            continue;
        }
        Exp b = Term(-1);
        bool last =
            !(tok_.tok == Tok::Plus || tok_.tok == Tok::Minus || tok_.tok == Tok::Or || tok_.tok == Tok::Xor);
        a = Binary(op, std::move(a), std::move(b), opAt, last ? hint : -1);
    }
    return a;
}

// term -> factor { (*|/|DIV|MOD|AND|SHL|SHR|AS) factor }
Exp Parser::Term(int hint) {
    Exp a = Factor(-1);
    for (;;) {
        Tok op = tok_.tok;
        if (op != Tok::Star && op != Tok::Slash && op != Tok::Div && op != Tok::Mod && op != Tok::And &&
            op != Tok::Shl && op != Tok::Shr && op != Tok::As)
            break;
        SrcPos at = tok_.pos;
        Next();
        if (op == Tok::As) {
            std::string cls = UpperName(ExpectIdent());
            ClassInfo* ci = FindClass(cls);
            if (!ci) Error(prev_.pos, "Unknown type '" + prev_.text + "'");
            if (a.t->k != TK::Class && a.t->k != TK::Nil && a.t != tErr_) Error(at, "Object expected");
            int r = ToReg(a);
            FreeExp(a);
            int d = AllocReg();
            Emit(Op::ASCLS, d, r, ClassIndex(cls));
            a = Exp();
            a.k = EK::Temp;
            a.r = d;
            a.t = ci ? ci->type : tErr_;
            continue;
        }
        if (op == Tok::And && a.t->k == TK::Bool) {
            GoIfTrue(a);
            Exp b = Factor(-1);
            b = Convert(std::move(b), tBool_, at);
            b.fj.insert(b.fj.end(), a.fj.begin(), a.fj.end());
            a = std::move(b);
            continue;
        }
        Exp b = Factor(-1);
        a = Binary(op, std::move(a), std::move(b), at, hint);
    }
    return a;
}

// factor -> NOT factor | '@' ident | '(' expr ')' | literal | NIL | '[' set ']' | designator
Exp Parser::Factor(int hint) {
    DepthGuard guard(*this);
    if (depth_ > kMaxDepth) {
        Error("Expression too complex");
        SkipTo({Tok::Semi, Tok::End});
        return ErrExp();
    }
    SrcPos at = tok_.pos;
    switch (tok_.tok) {
    case Tok::Int: {
        Exp e = MakeConst(tok_.ival >= INT32_MIN && tok_.ival <= INT32_MAX ? tInt_ : tInt64_, tok_.ival);
        Next();
        return e;
    }
    case Tok::Float: {
        Exp e = MakeConst(tDouble_, 0, tok_.fval);
        Next();
        return e;
    }
    case Tok::Str: {
        Exp e;
        if (tok_.text.size() == 1)
            e = MakeConst(tChar_, static_cast<unsigned char>(tok_.text[0]), 0, tok_.text);
        else
            e = MakeConst(tStr_, 0, 0, tok_.text);
        Next();
        return e;
    }
    case Tok::Nil:
        Next();
        return MakeConst(tNil_, 0);
    case Tok::Not: {
        Next();
        Exp e = Factor(-1);
        if (e.k == EK::Const) {
            if (e.t->k == TK::Bool)
                e.iv = !e.iv;
            else if (e.t->k == TK::Int)
                e.iv = ~e.iv;
            else
                Error(at, "Type mismatch");
            std::swap(e.tj, e.fj);
            return e;
        }
        if (e.t->k == TK::Bool) {
            if (e.k == EK::Cmp) {
                e.cop = Negate(e.cop);
                std::swap(e.tj, e.fj);
                return e;
            }
            std::vector<int> tj = std::move(e.tj), fj = std::move(e.fj);
            e.tj.clear();
            e.fj.clear();
            int r = ToReg(e);
            FreeExp(e);
            int d = AllocReg();
            Emit(Op::NOTB, d, r);
            Exp n;
            n.k = EK::Temp;
            n.r = d;
            n.t = tBool_;
            n.tj = std::move(fj);
            n.fj = std::move(tj);
            return n;
        }
        if (e.t->k == TK::Int) {
            int r = ToReg(e);
            FreeExp(e);
            int d = AllocReg();
            Emit(Op::NOTI, d, r);
            Exp n;
            n.k = EK::Temp;
            n.r = d;
            n.t = tInt64_;
            return n;
        }
        if (e.t->k == TK::Variant) {
            e = Convert(std::move(e), tBool_, at);
            int r = ToReg(e);
            FreeExp(e);
            int d = AllocReg();
            Emit(Op::NOTB, d, r);
            Exp n;
            n.k = EK::Temp;
            n.r = d;
            n.t = tBool_;
            return n;
        }
        if (e.t != tErr_) Error(at, "Type mismatch");
        return e;
    }
    case Tok::At: {
        Next();
        std::string name = ExpectIdent();
        Sym* s = Find(UpperName(name));
        if (!s || s->k != Sym::K::Proc || s->ovl.empty() || s->ovl[0].host) {
            Error(prev_.pos, s ? "Procedure expected" : "Unknown identifier '" + name + "'");
            return ErrExp();
        }
        if (s->ovl[0].parentFs) {
            Error(prev_.pos, "A nested routine cannot be used as a procedure value");
            return ErrExp();
        }
        Exp e;
        e.k = EK::ProcRef;
        e.sym = s;
        e.t = NewType(TK::ProcT);
        e.t->sig = s->ovl[0].sig;
        e.iv = s->ovl[0].index;
        return e;
    }
    case Tok::LParen: {
        Next();
        Exp e = Expr(hint);
        Expect(Tok::RParen);
        return Selector(std::move(e), hint);
    }
    case Tok::LBrack:
        return SetConstructor(nullptr);
    case Tok::Ident:
        return Designator(hint);
    default:
        Error("Expression expected but '" + std::string(TokName(tok_.tok)) + "' found");
        switch (tok_.tok) { // leave the words that close a construct for its parser
        case Tok::Semi:
        case Tok::End:
        case Tok::Eof:
        case Tok::Do:
        case Tok::Then:
        case Tok::Of:
        case Tok::To:
        case Tok::Downto:
        case Tok::Else:
        case Tok::Until:
        case Tok::Except:
        case Tok::Finally:
        case Tok::RParen:
        case Tok::RBrack:
        case Tok::Comma:
        case Tok::Colon:
        case Tok::Assign:
            break;
        default:
            Next();
        }
        return ErrExp();
    }
}

// setconstructor -> '[' [elem {',' elem}] ']'    elem -> expr ['..' expr]
// Constant members are folded at compile time; the others are or-ed into a
// register that starts empty. Whether the set is a 64-bit mask or a bitmap
// follows the wanted type, or else the type of the first member.
Exp Parser::SetConstructor(Type* want) {
    SrcPos at = tok_.pos;
    Expect(Tok::LBrack);
    Type* st = want;
    Type* et = want ? want->elem : nullptr;
    Type* hint = setHint_;
    SetHintScope members(*this, nullptr);
    bool big = want && want->big;
    bool decided = want != nullptr;
    // plain Integer members: a constructor of constants is a bitmap when a member passes 63
    bool intMembers = false;
    bool allConst = true;
    uint64_t mask = 0;
    std::string bits;
    int r = AllocReg();
    auto decide = [&]() {
        if (decided) return;
        decided = true;
        if (intMembers) big = bits.size() > 8;
    };
    while (tok_.tok != Tok::RBrack && tok_.tok != Tok::Eof) {
        Exp lo = Expr();
        if (!et) {
            et = lo.t;
            if (hint && hint->elem &&
                (hint->elem->k == et->k ||
                 (IsOrdinal(et) && KindOf(hint->elem) == KindOf(et) && hint->elem->k != TK::Enum))) {
                st = hint;
                // Integer members are not narrowed to the element type: out of range, they raise
                if (!(et->k == TK::Int && hint->elem->k == TK::Int)) et = hint->elem;
                big = hint->big;
                decided = true;
            } else if (NeedsBigSet(et) || et->k != TK::Int) {
                big = NeedsBigSet(et);
                decided = true;
            } else {
                intMembers = true;
            }
        }
        lo = Convert(std::move(lo), et, at);
        Exp hi;
        bool range = Accept(Tok::DotDot);
        if (range) {
            hi = Expr();
            hi = Convert(std::move(hi), et, at);
        }
        if (lo.k == EK::Const && (!range || hi.k == EK::Const)) {
            int64_t a = lo.iv, b = range ? hi.iv : lo.iv;
            if (big || !decided) {
                std::string m;
                if (!bigset::Range(a, b, m))
                    Error(at, "Set members must lie between 0 and 255");
                else
                    bits = bigset::Union(bits, m);
            } else if (a < 0 || b > 63) {
                Error(at, "Set members must lie between 0 and 63");
            } else {
                for (int64_t i = a; i <= b; ++i)
                    mask |= 1ull << i;
            }
        } else {
            if (!decided) {
                decide();
                if (!big) mask = bigset::ToMask(bits).value_or(0);
            }
            if (allConst) {
                if (big) {
                    Emit(Op::CLEAR, r);
                    fs_->managedReg[static_cast<size_t>(r)] = true;
                    fs_->proc->managed = true;
                } else {
                    EmitBx(Op::LOADI, r, 0);
                }
                allConst = false;
            }
            int lr = ToReg(lo);
            int t = AllocReg();
            if (range) {
                int hr = ToReg(hi);
                Emit(big ? Op::BSETRANGE : Op::SETRANGE, t, lr, hr);
                FreeExp(hi);
            } else {
                Emit(big ? Op::BSETBIT : Op::SETBIT, t, lr);
            }
            if (big) {
                fs_->managedReg[static_cast<size_t>(t)] = true;
                Emit(Op::BSETOR, r, r, t);
            } else {
                Emit(Op::ORI, r, r, t);
            }
            FreeReg(t);
            FreeExp(lo);
        }
        if (!Accept(Tok::Comma)) break;
    }
    Expect(Tok::RBrack);
    if (!decided) {
        decide();
        if (!big) mask = bigset::ToMask(bits).value_or(0);
    }
    if (!st) {
        st = NewType(TK::Set);
        st->elem = et ? et : tInt_;
        st->big = big;
    }
    if (allConst) {
        FreeReg(r);
        return MakeConst(st, static_cast<int64_t>(mask), 0, bits);
    }
    Exp e;
    e.k = EK::Temp;
    e.r = r;
    e.t = st;
    if (big && !bits.empty()) {
        int k = AllocReg();
        EmitBx(Op::LOADS, k, StrConst(bits));
        fs_->managedReg[static_cast<size_t>(k)] = true;
        Emit(Op::BSETOR, r, r, k);
        FreeReg(k);
    } else if (!big && mask) {
        int k = AllocReg();
        Exp c = MakeConst(tInt64_, static_cast<int64_t>(mask));
        LoadConst(c, k);
        Emit(Op::ORI, r, r, k);
        FreeReg(k);
    }
    return e;
}

// Builds an open array or array of const value from '[' ... ']'.
Exp Parser::ArrayConstructor(Type* want) {
    SrcPos at = tok_.pos;
    Expect(Tok::LBrack);
    Type* el = want->k == TK::ConstArray ? tVar_ : want->elem;
    int r = AllocReg();
    int n = AllocReg();
    int lenAt = EmitBx(Op::LOADI, n, 0);
    int32_t layout = LayoutOf(want);
    Emit(Op::NEWARR, r, n, layout);
    MarkManaged(r, want);
    int count = 0;
    while (tok_.tok != Tok::RBrack && tok_.tok != Tok::Eof) {
        Exp v = Expr();
        v = Convert(std::move(v), el, at);
        int vr = ToReg(v);
        int ir = AllocReg();
        EmitBx(Op::LOADI, ir, count);
        Emit(IsValueType(el) ? Op::SETEREC : IsManaged(KindOf(el)) ? Op::SETEM : Op::SETE, r, ir, vr);
        FreeReg(ir);
        FreeExp(v);
        ++count;
        if (!Accept(Tok::Comma)) break;
    }
    Expect(Tok::RBrack);
    fs_->proc->code[static_cast<size_t>(lenAt)].b = static_cast<uint16_t>(count);
    FreeReg(n);
    Exp e;
    e.k = EK::Temp;
    e.r = r;
    e.t = want;
    return e;
}

} // namespace

namespace {

// designator -> primary { selector }
Exp Parser::Designator(int hint) {
    Exp e = Primary(hint);
    return Selector(std::move(e), hint);
}

Exp Parser::Primary(int hint) {
    SrcPos at = tok_.pos;
    std::string name = tok_.text;
    std::string up = UpperName(name);
    Next();
    // fields and members of WITH subjects come first
    for (auto it = fs_->withs.rbegin(); it != fs_->withs.rend(); ++it) {
        Type* t = it->second;
        if (t->k == TK::Record) {
            for (size_t i = 0; i < t->fields.size(); ++i)
                if (t->fields[i].first == up) {
                    Exp e;
                    e.k = EK::Field;
                    e.r = it->first;
                    e.r2 = static_cast<int>(i);
                    e.t = t->fields[i].second;
                    e.keepBase = true;
                    e.readOnly = fs_->withReadOnly[fs_->withs.size() - 1 -
                                                   static_cast<size_t>(it - fs_->withs.rbegin())];
                    return e;
                }
        } else if (t->k == TK::Class) {
            ClassInfo* ci = FindClass(t->cls);
            if (Member* m = ci ? FindMember(ci, up) : nullptr) {
                Exp self;
                self.k = EK::Reg;
                self.r = it->first;
                self.t = t;
                return MemberAccess(std::move(self), m, ci, false);
            }
        }
    }
    Sym* s = Find(up);
    if (!s) {
        Error(at, "Unknown identifier '" + name + "'");
        if (tok_.tok == Tok::LParen) { // skip the arguments
            int depth = 0;
            do {
                if (tok_.tok == Tok::LParen) ++depth;
                if (tok_.tok == Tok::RParen) --depth;
                Next();
            } while (depth > 0 && tok_.tok != Tok::Eof && tok_.tok != Tok::Semi);
        }
        return ErrExp();
    }
    Exp e;
    e.sym = s;
    switch (s->k) {
    case Sym::K::Const:
        return MakeConst(s->t, s->iv, s->fv, s->sv);
    case Sym::K::EnumVal:
        return MakeConst(s->t, s->iv);
    case Sym::K::Type:
        if (tok_.tok == Tok::LParen) { // a cast
            Next();
            Exp v = Expr();
            Expect(Tok::RParen);
            return Convert(std::move(v), s->t, at, true);
        }
        e.k = EK::TypeRef;
        e.t = s->t;
        return e;
    case Sym::K::GVar:
        e.k = EK::Global;
        e.r = s->idx;
        e.t = s->t;
        return e;
    case Sym::K::LVar:
        if (s->fs && s->fs != fs_) return OuterVar(s);
        e.k = s->byRef ? EK::Ref : EK::Reg;
        e.r = s->idx;
        e.t = s->t;
        e.readOnly = s->readOnly;
        return e;
    case Sym::K::Proc:
        return CallArgs(s, nullptr, nullptr, hint);
    case Sym::K::Builtin:
        return CallBuiltin(s->idx, at, hint);
    default:
        return ErrExp();
    }
}

// A borrowed register holding the record/array/string value of e.
static bool IsLocalValue(const Exp& e) {
    return e.k == EK::Reg;
}

Exp Parser::Selector(Exp e, int /*hint*/) {
    for (;;) {
        SrcPos at = tok_.pos;
        if (tok_.tok == Tok::Dot) {
            Next();
            std::string name = ExpectIdent();
            std::string up = UpperName(name);
            if (e.t->k == TK::Record) {
                int idx = -1;
                for (size_t i = 0; i < e.t->fields.size(); ++i)
                    if (e.t->fields[i].first == up) idx = static_cast<int>(i);
                if (idx < 0) {
                    Error(prev_.pos, "Unknown identifier '" + name + "'");
                    FreeExp(e);
                    e = ErrExp();
                    continue;
                }
                int base = IsLocalValue(e) ? e.r : ToReg(e);
                bool ro = e.readOnly;
                Type* ft = e.t->fields[static_cast<size_t>(idx)].second;
                e = Exp();
                e.k = EK::Field;
                e.r = base;
                e.r2 = idx;
                e.t = ft;
                e.readOnly = ro;
                continue;
            }
            if (e.t->k == TK::Class || (e.k == EK::TypeRef && e.t->k == TK::Class)) {
                ClassInfo* ci = FindClass(e.t->cls);
                Member* m = ci ? FindMember(ci, up) : nullptr;
                if (!m) {
                    Error(prev_.pos, "Unknown identifier '" + name + "'");
                    FreeExp(e);
                    e = ErrExp();
                    continue;
                }
                bool isClassRef = e.k == EK::TypeRef;
                e = MemberAccess(std::move(e), m, ci, isClassRef);
                continue;
            }
            if (e.t != tErr_) Error(at, "Record, object or class type required");
            FreeExp(e);
            e = ErrExp();
            continue;
        }
        if (tok_.tok == Tok::LBrack) {
            Next();
            if (e.t->k == TK::Class) {
                ClassInfo* ci = FindClass(e.t->cls);
                Member* m = nullptr;
                for (ClassInfo* c = ci; c && !m; c = c->parent.empty() ? nullptr : FindClass(c->parent)) {
                    ParseClass(c);
                    m = c->defaultProp;
                }
                if (!m) {
                    Error(at, "Class has no default property");
                    SkipTo({Tok::RBrack, Tok::Semi});
                    Accept(Tok::RBrack);
                    FreeExp(e);
                    e = ErrExp();
                    continue;
                }
                // re-enter as an indexed property access
                e = MemberAccess(std::move(e), m, ci, false);
                continue;
            }
            do {
                if (e.t->k == TK::String) {
                    Exp idx = Expr();
                    idx = Convert(std::move(idx), tInt64_, at);
                    Exp res;
                    res.k = EK::StrChar;
                    res.t = tChar_;
                    res.readOnly = e.readOnly;
                    res.baseK = e.k;
                    res.baseR = e.r;
                    res.selfReg = -1;
                    if (e.k == EK::Reg || e.k == EK::Global) {
                        res.r = ToReg(e);
                    } else {
                        // reach the string through its address, kept for an assignment
                        res.selfReg = AddrOf(e, at);
                        res.r = AllocReg();
                        Emit(Op::LDREFM, res.r, res.selfReg);
                        MarkManaged(res.r, tStr_);
                    }
                    res.r2 = ToReg(idx);
                    e = std::move(res);
                    continue;
                }
                if (e.t->k == TK::SArray || e.t->k == TK::DArray || e.t->k == TK::OpenArray ||
                    e.t->k == TK::ConstArray) {
                    Type* el = e.t->k == TK::ConstArray ? tVar_ : e.t->elem;
                    int64_t lo = e.t->k == TK::SArray ? e.t->lo : 0;
                    bool ro = e.readOnly;
                    int base = IsLocalValue(e) ? e.r : ToReg(e);
                    Exp idx = Expr();
                    idx = Convert(std::move(idx), tInt64_, at);
                    int ir;
                    if (idx.k == EK::Const) {
                        idx.iv -= lo;
                        ir = ToReg(idx);
                    } else {
                        ir = lo != 0 ? ToTemp(idx) : ToReg(idx);
                        if (lo != 0) {
                            if (lo >= -32767 && lo <= 32767)
                                Emit(Op::ADDIK, ir, ir,
                                     static_cast<int>(static_cast<uint16_t>(static_cast<int16_t>(-lo))));
                            else {
                                int k = AllocReg();
                                Exp c = MakeConst(tInt64_, lo);
                                LoadConst(c, k);
                                Emit(Op::SUBI, ir, ir, k);
                                FreeReg(k);
                            }
                        }
                    }
                    e = Exp();
                    e.k = EK::Elem;
                    e.r = base;
                    e.r2 = ir;
                    e.t = el;
                    e.readOnly = ro;
                    continue;
                }
                if (e.t != tErr_) Error(at, "Array type required");
                Expr();
                FreeExp(e);
                e = ErrExp();
            } while (Accept(Tok::Comma));
            Expect(Tok::RBrack);
            continue;
        }
        if (tok_.tok == Tok::LParen && e.t->k == TK::ProcT && e.k != EK::ProcRef) {
            // call through a procedure value
            Sig* sig = e.t->sig;
            int pr = ToReg(e);
            int base = AllocReg();
            Next();
            size_t n = 0;
            while (tok_.tok != Tok::RParen && tok_.tok != Tok::Eof) {
                if (n < sig->params.size())
                    PlaceArg(sig->params[n], base + 1 + static_cast<int>(n));
                else
                    Expr();
                ++n;
                if (!Accept(Tok::Comma)) break;
            }
            Expect(Tok::RParen);
            if (n != sig->params.size())
                Error(at,
                      n < sig->params.size() ? "Not enough actual parameters" : "Too many actual parameters");
            Emit(Op::CALLPTR, base, pr);
            for (int r = base + 1; r < fs_->nactive; ++r)
                fs_->managedReg[static_cast<size_t>(r)] = false;
            SetTop(base + 1);
            FreeExp(e);
            Exp res;
            res.k = sig->result ? EK::Temp : EK::Void;
            res.r = base;
            res.t = sig->result ? sig->result : tVoid_;
            if (sig->result)
                MarkManaged(base, sig->result);
            else
                FreeReg(base);
            e = std::move(res);
            continue;
        }
        if (tok_.tok == Tok::Caret) {
            Error("Pointers are not supported");
            Next();
            continue;
        }
        return e;
    }
}

// Method call, property access or constructor call on self (an object, or a
// class reference for constructors).
Exp Parser::MemberAccess(Exp self, Member* m, ClassInfo* ci, bool isClassRef) {
    SrcPos at = prev_.pos;
    std::string cls = ci ? ci->name : std::string();
    // the class that declares the member, for binding
    ClassInfo* decl = ci;
    for (ClassInfo* c = ci; c; c = c->parent.empty() ? nullptr : FindClass(c->parent)) {
        ParseClass(c);
        bool found = false;
        for (auto& [n, list] : c->members)
            for (auto& mm : list)
                if (&mm == m) found = true;
        if (found) {
            decl = c;
            break;
        }
    }
    std::string dcls = decl ? decl->name : cls;
    if (m->k == Member::K::Ctor) {
        if (!isClassRef) {
            Error(at, "Constructors are called on a class");
        }
        FreeExp(self);
        if (m->import < 0) m->import = Import(ImportRef::Kind::Constructor, dcls, m->name, m->sig);
        int base = AllocReg();
        size_t n = 0;
        auto& ps = m->sig->params;
        if (Accept(Tok::LParen)) {
            while (tok_.tok != Tok::RParen && tok_.tok != Tok::Eof) {
                if (n < ps.size())
                    PlaceArg(ps[n], base + static_cast<int>(n));
                else
                    Expr();
                ++n;
                if (!Accept(Tok::Comma)) break;
            }
            Expect(Tok::RParen);
        }
        for (; n < ps.size() && ps[n].hasDefault; ++n) {
            Exp c = MakeConst(ps[n].t, ps[n].di, ps[n].df, ps[n].ds);
            ToRegAt(c, base + static_cast<int>(n));
        }
        if (n != ps.size())
            Error(at, n < ps.size() ? "Not enough actual parameters" : "Too many actual parameters");
        if (fs_->nactive <= base) AllocReg();
        Emit(Op::HCALL, base, base, m->import);
        // the constructed object is of the class named, not the declaring one
        ImportRef& ir = mod_.imports[static_cast<size_t>(m->import)];
        (void)ir;
        for (int r = base; r < fs_->nactive; ++r)
            fs_->managedReg[static_cast<size_t>(r)] = false;
        SetTop(base + 1);
        Exp res;
        res.k = EK::Temp;
        res.r = base;
        res.t = ci ? ci->type : tErr_;
        // constructors inherited from an ancestor still make the named class:
        // the class index rides in the instruction after the call
        Emit(Op::NOP, ClassIndex(cls));
        return res;
    }
    if (isClassRef) {
        Error(at, "Object reference required");
        return ErrExp();
    }
    if (m->name == "FREE" && !m->sig->result && m->sig->params.empty() && dcls == "TOBJECT") {
        int r = ToReg(self);
        Emit(Op::FREEOBJ, r);
        FreeExp(self);
        Exp v;
        v.k = EK::Void;
        v.t = tVoid_;
        return v;
    }
    // self goes to a fresh slot followed by the arguments
    int slot;
    if (self.k == EK::Temp && self.r == fs_->nactive - 1) {
        slot = self.r;
    } else {
        slot = AllocReg();
        ToRegAt(self, slot);
    }
    if (m->k == Member::K::Prop) {
        auto& ps = m->sig->params;
        Exp p;
        p.k = EK::Prop;
        p.t = m->sig->result;
        p.mem = m;
        p.selfReg = slot;
        p.sv = dcls;
        if (!ps.empty()) {
            // index arguments: '[' already consumed for default properties
            bool open = prev_.tok == Tok::LBrack || Accept(Tok::LBrack);
            if (!open) Error("'[' expected");
            size_t n = 0;
            while (tok_.tok != Tok::RBrack && tok_.tok != Tok::Eof) {
                int r = slot + 1 + static_cast<int>(n);
                if (n < ps.size())
                    PlaceArg(ps[n], r);
                else
                    Expr();
                p.idxRegs.push_back(r);
                ++n;
                if (!Accept(Tok::Comma)) break;
            }
            Expect(Tok::RBrack);
            if (n != ps.size())
                Error(at, n < ps.size() ? "Not enough actual parameters" : "Too many actual parameters");
        }
        if (m->import < 0) m->import = Import(ImportRef::Kind::Getter, dcls, m->name, m->sig);
        return p;
    }
    // method
    if (m->import < 0) m->import = Import(ImportRef::Kind::Method, dcls, m->name, m->sig);
    auto& ps = m->sig->params;
    size_t n = 0;
    if (Accept(Tok::LParen)) {
        while (tok_.tok != Tok::RParen && tok_.tok != Tok::Eof) {
            if (n < ps.size())
                PlaceArg(ps[n], slot + 1 + static_cast<int>(n));
            else
                Expr();
            ++n;
            if (!Accept(Tok::Comma)) break;
        }
        Expect(Tok::RParen);
    }
    for (; n < ps.size() && ps[n].hasDefault; ++n) {
        Exp c = MakeConst(ps[n].t, ps[n].di, ps[n].df, ps[n].ds);
        ToRegAt(c, slot + 1 + static_cast<int>(n));
    }
    if (n != ps.size())
        Error(at, n < ps.size() ? "Not enough actual parameters" : "Too many actual parameters");
    Emit(Op::HCALL, slot, slot, m->import);
    for (int r = slot; r < fs_->nactive; ++r)
        fs_->managedReg[static_cast<size_t>(r)] = false;
    SetTop(slot + 1);
    Exp res;
    if (m->sig->result) {
        res.k = EK::Temp;
        res.r = slot;
        res.t = m->sig->result;
        MarkManaged(slot, res.t);
    } else {
        res.k = EK::Void;
        res.t = tVoid_;
        FreeReg(slot);
    }
    return res;
}

// Compiles one argument into register slot (the next free register).
void Parser::PlaceArg(const Param& p, int slot) {
    SrcPos at = tok_.pos;
    if (fs_->nactive > slot) {
        // slot must be the top; anything above was a leftover
    }
    if (p.mode == ParamMode::Var || p.mode == ParamMode::Out) {
        Exp e = Expr();
        // the callee writes through the address: the slot must hold exactly
        // what the parameter's type holds
        bool same = e.t == tErr_ || p.t == tErr_ || e.t == p.t;
        if (!same && KindOf(e.t) == KindOf(p.t)) {
            if (p.t->k == TK::OpenArray)
                same = (e.t->k == TK::DArray || e.t->k == TK::OpenArray) &&
                       KindOf(e.t->elem) == KindOf(p.t->elem) && !IsValueType(e.t->elem);
            else if (KindOf(p.t) == VKind::Array || KindOf(p.t) == VKind::Record)
                same = Assignable(e.t, p.t) && Assignable(p.t, e.t);
            else if (p.t->k == TK::Class)
                same = e.t->k == TK::Class && e.t->cls == p.t->cls;
            else
                same = true;
        }
        if (!same) Error(at, "Types of actual and formal var parameters must be identical");
        if (e.readOnly) Error(at, "Constant object cannot be passed as var parameter");
        int r = AddrOf(e, at);
        if (r != slot) {
            if (fs_->nactive <= slot) AllocReg(slot - fs_->nactive + 1);
            Emit(Op::MOVE, slot, r);
            FreeExp(e);
        }
        SetTop(slot + 1);
        return;
    }
    Exp e;
    SetHintScope sh(*this, p.t);
    if ((p.t->k == TK::OpenArray || p.t->k == TK::ConstArray) && tok_.tok == Tok::LBrack)
        e = ArrayConstructor(p.t);
    else
        e = Expr();
    e = Convert(std::move(e), p.t, at);
    if (p.mode == ParamMode::Const && IsValueType(p.t) && (e.k == EK::Reg || e.k == EK::Global)) {
        // a const record or static array is shared, not copied: the callee cannot
        // change it, and the reference keeps it alive whatever the caller's
        // variable goes through meanwhile
        if (fs_->nactive <= slot) AllocReg(slot - fs_->nactive + 1);
        if (e.k == EK::Reg)
            Emit(Op::MOVEM, slot, e.r);
        else
            EmitBx(Op::GETGM, slot, e.r);
        MarkManaged(slot, p.t);
        SetTop(slot + 1);
        return;
    }
    ToRegAt(e, slot);
    SetTop(slot + 1);
}

Overload* Parser::Resolve(Sym* sym, std::vector<Exp>& args, SrcPos at, const std::string& name) {
    Overload* best = nullptr;
    int bestScore = -1;
    for (auto& o : sym->ovl) {
        auto& ps = o.sig->params;
        if (args.size() > ps.size()) continue;
        bool ok = true;
        int score = 0;
        for (size_t i = 0; i < ps.size() && ok; ++i) {
            if (i >= args.size()) {
                ok = ps[i].hasDefault;
                continue;
            }
            if (args[i].t == ps[i].t)
                score += 2;
            else if (KindOf(args[i].t) == KindOf(ps[i].t))
                score += 1;
            else if (!Assignable(args[i].t, ps[i].t, &args[i]))
                ok = false;
        }
        if (ok && score > bestScore) {
            best = &o;
            bestScore = score;
        }
    }
    if (!best)
        Error(at, "There is no overloaded version of '" + name + "' that can be called with these arguments");
    return best;
}

// A routine of a shared object: called like a host routine, bound when the
// code is loaded by the host's resolver. Only plain values cross: ordinals,
// floats and strings (read-only), and ordinals and floats by reference.
void Parser::ExternalDecl(const std::string& name, Sig* sig, const std::string& lib, const std::string& sym,
                          bool nested, SrcPos at) {
    if (nested) {
        Error(at, "External routines must be declared outside routines");
        return;
    }
    auto plain = [](const Type* t, bool byRef) {
        bool scalar =
            t->k == TK::Int || t->k == TK::Bool || t->k == TK::Char || t->k == TK::Enum || t->k == TK::Float;
        return scalar || (t->k == TK::String && !byRef);
    };
    for (auto& p : sig->params)
        if (!plain(p.t, p.mode == ParamMode::Var || p.mode == ParamMode::Out))
            Error(at, "Type " + TypeName(p.t) + " of parameter " + p.name +
                          " cannot pass to an external routine");
    if (sig->result && !plain(sig->result, false))
        Error(at, "Type " + TypeName(sig->result) + " cannot be the result of an external routine");
    std::string up = UpperName(name);
    Sym* s = NewSym(Sym::K::Proc);
    Overload o;
    o.sig = sig;
    o.host = true;
    o.name = up;
    o.extLib = lib;
    o.extSym = sym;
    s->ovl.push_back(o);
    prev_.pos = at;
    Declare(name, s, false);
}

// The frame of an enclosing routine is reached along the static links: each
// nested routine's link register holds the base of its parent's frame.
void Parser::FrameBaseInto(FuncState* target, int r) {
    if (target == fs_) {
        Emit(Op::ADDRR, r, 0);
        return;
    }
    FuncState* f = fs_;
    Emit(Op::MOVE, r, f->linkReg);
    for (f = f->parent; f && f != target; f = f->parent) {
        Emit(Op::ADDRUP, r, r, f->linkReg);
        Emit(Op::LDREF, r, r);
    }
}

// A variable of an enclosing routine, used like a var parameter: its address
// in a temp register.
Exp Parser::OuterVar(Sym* s) {
    int r = AllocReg();
    FrameBaseInto(s->fs, r);
    Emit(Op::ADDRUP, r, r, s->idx);
    if (s->byRef) Emit(Op::LDREF, r, r);
    Exp e;
    e.k = EK::Ref;
    e.r = r;
    e.t = s->t;
    e.readOnly = s->readOnly;
    return e;
}

// call -> name [ '(' args ')' ]
Exp Parser::CallArgs(Sym* sym, Exp* /*self*/, ClassInfo* /*ctorClass*/, int /*hint*/) {
    SrcPos at = prev_.pos;
    std::string name = prev_.text;
    Overload* o = &sym->ovl[0];
    bool host = o->host;
    int base = AllocReg();
    int first = host ? base : base + 1;
    size_t n = 0;
    if (sym->ovl.size() == 1) {
        auto& ps = o->sig->params;
        if (Accept(Tok::LParen)) {
            while (tok_.tok != Tok::RParen && tok_.tok != Tok::Eof) {
                if (n < ps.size())
                    PlaceArg(ps[n], first + static_cast<int>(n));
                else {
                    Exp x = Expr();
                    FreeExp(x);
                }
                ++n;
                if (!Accept(Tok::Comma)) break;
            }
            Expect(Tok::RParen);
        }
        for (; n < ps.size() && ps[n].hasDefault; ++n) {
            Exp c = MakeConst(ps[n].t, ps[n].di, ps[n].df, ps[n].ds);
            ToRegAt(c, first + static_cast<int>(n));
            SetTop(first + static_cast<int>(n) + 1);
        }
        if (n != ps.size())
            Error(at, n < ps.size() ? "Not enough actual parameters" : "Too many actual parameters");
    } else {
        // overloads: compile the arguments, pick the best match, convert in place
        std::vector<Exp> args;
        if (Accept(Tok::LParen)) {
            while (tok_.tok != Tok::RParen && tok_.tok != Tok::Eof) {
                int slot = first + static_cast<int>(args.size());
                Exp e = Expr();
                if (e.k != EK::Const) ToRegAt(e, slot);
                SetTop(slot + 1);
                args.push_back(std::move(e));
                if (!Accept(Tok::Comma)) break;
            }
            Expect(Tok::RParen);
        }
        o = Resolve(sym, args, at, name);
        if (!o) {
            SetTop(base + 1);
            FreeReg(base);
            return ErrExp();
        }
        host = o->host;
        auto& ps = o->sig->params;
        for (size_t i = 0; i < args.size(); ++i) {
            int slot = first + static_cast<int>(i);
            Exp e = Convert(std::move(args[i]), ps[i].t, at);
            int top = fs_->nactive;
            SetTop(slot + 1);
            if (e.k == EK::Const)
                LoadConst(e, slot);
            else if (e.k != EK::Temp || e.r != slot)
                ToRegAt(e, slot);
            MarkManaged(slot, ps[i].t);
            SetTop(std::max(top, slot + 1));
        }
        n = args.size();
        for (; n < ps.size() && ps[n].hasDefault; ++n) {
            Exp c = MakeConst(ps[n].t, ps[n].di, ps[n].df, ps[n].ds);
            SetTop(first + static_cast<int>(n));
            ToRegAt(c, first + static_cast<int>(n));
        }
        SetTop(std::max(fs_->nactive, first + static_cast<int>(n)));
    }
    if (host) {
        if (o->index < 0)
            o->index = o->extLib.empty() ? Import(ImportRef::Kind::Routine, "", o->name, o->sig)
                                         : Import(ImportRef::Kind::External, o->extLib, o->extSym, o->sig);
        if (fs_->nactive <= base) AllocReg();
        Emit(Op::HCALL, base, base, o->index);
    } else {
        if (o->parentFs) {
            int link = first + static_cast<int>(o->sig->params.size());
            SetTop(std::max(fs_->nactive, link + 1));
            FrameBaseInto(o->parentFs, link);
        }
        EmitBx(Op::CALL, base, o->index);
    }
    for (int r = base; r < fs_->nactive; ++r)
        fs_->managedReg[static_cast<size_t>(r)] = false;
    SetTop(base + 1);
    Exp res;
    if (o->sig->result) {
        res.k = EK::Temp;
        res.r = base;
        res.t = o->sig->result;
        MarkManaged(base, res.t);
    } else {
        res.k = EK::Void;
        res.t = tVoid_;
        FreeReg(base);
    }
    return res;
}

// When the value to store into a local was just computed into the top temp
// by one instruction, that instruction writes the local directly instead;
// `s := s + x` on strings becomes an in-place APPEND.
bool Parser::Retarget(Exp& v, int local) {
    if (v.k != EK::Temp || v.r < fs_->nlocals || v.r != fs_->nactive - 1 || lastResultPc_ != Here() - 1 ||
        !v.tj.empty() || !v.fj.empty())
        return false;
    Instr& last = fs_->proc->code.back();
    if (last.a != v.r) return false;
    switch (last.op) {
    case Op::CONCAT:
        if (last.b == local && last.c != local) {
            last.op = Op::APPEND;
            last.a = static_cast<uint16_t>(local);
            last.b = last.c;
            last.c = 0;
            break;
        }
        last.a = static_cast<uint16_t>(local);
        break;
    case Op::ADDI:
    case Op::SUBI:
    case Op::MULI:
    case Op::DIVI:
    case Op::MODI:
    case Op::ADDIK:
    case Op::ANDI:
    case Op::ORI:
    case Op::XORI:
    case Op::SHLI:
    case Op::SHRI:
    case Op::ADDF:
    case Op::SUBF:
    case Op::MULF:
    case Op::DIVF:
    case Op::MULC:
    case Op::I2F:
    case Op::I2C:
    case Op::C2F:
    case Op::F2C:
    case Op::CH2S:
    case Op::TOVAR:
    case Op::FROMVAR:
    case Op::SETDIFF:
        last.a = static_cast<uint16_t>(local);
        break;
    default:
        return false;
    }
    bool twoRegs = last.op != Op::APPEND && last.op != Op::ADDIK && last.op != Op::TOVAR &&
                   last.op != Op::FROMVAR && last.op != Op::I2F && last.op != Op::I2C && last.op != Op::C2F &&
                   last.op != Op::F2C && last.op != Op::CH2S;
    bool operand = last.b == v.r || (twoRegs && last.c == v.r);
    if (!operand && static_cast<size_t>(v.r) < fs_->managedReg.size())
        fs_->managedReg[static_cast<size_t>(v.r)] = false;
    lastResultPc_ = -1;
    FreeReg(v.r);
    v.k = EK::None;
    return true;
}

// Leaves the enclosing try blocks down to toDepth, as Exit/Break/Continue do.
void Parser::BranchOut(size_t toDepth) {
    for (size_t i = fs_->tries.size(); i-- > toDepth;) {
        TryCtx& t = fs_->tries[i];
        if (t.inHandler) {
            Emit(Op::EXCEND);
        } else {
            Emit(Op::POPTRY);
            t.finCalls.push_back(EmitBx(Op::FINCALL, 0, 0));
        }
    }
}

} // namespace

namespace {

Exp Parser::CallBuiltin(int id, SrcPos at, int /*hint*/) {
    auto voidExp = [&] {
        Exp v;
        v.k = EK::Void;
        v.t = tVoid_;
        return v;
    };
    if (id == bBreak || id == bContinue) {
        if (fs_->loops.empty()) {
            Error(at, std::string(id == bBreak ? "BREAK" : "CONTINUE") + " outside a loop");
            return voidExp();
        }
        BranchOut(fs_->loops.back().tryDepth);
        int j = Jump();
        (id == bBreak ? fs_->loops.back().breaks : fs_->loops.back().continues).push_back(j);
        return voidExp();
    }
    if (id == bExit) {
        if (Accept(Tok::LParen)) {
            if (!fs_->result) Error(at, "Procedures have no result");
            Exp v = Expr();
            Expect(Tok::RParen);
            if (fs_->result) {
                Exp lv;
                lv.k = EK::Reg;
                lv.r = 0;
                lv.t = fs_->result;
                Assign(lv, std::move(v), at);
            }
        }
        BranchOut(0);
        fs_->exits.push_back(Jump());
        return voidExp();
    }
    Expect(Tok::LParen);
    std::vector<Exp> args;
    Exp a = Expr();
    Exp res;
    switch (id) {
    case bLength: {
        Expect(Tok::RParen);
        if (a.t->k == TK::SArray) {
            FreeExp(a);
            return MakeConst(tInt_, a.t->hi - a.t->lo + 1);
        }
        if (a.k == EK::Const && (a.t->k == TK::String || a.t->k == TK::Char))
            return MakeConst(tInt_, static_cast<int64_t>(a.sv.size()));
        bool str = a.t->k == TK::String || a.t->k == TK::Char;
        if (a.t->k == TK::Char) a = Convert(std::move(a), tStr_, at);
        if (!str && a.t->k != TK::DArray && a.t->k != TK::OpenArray && a.t->k != TK::ConstArray) {
            if (a.t != tErr_) Error(at, "Type mismatch");
            return ErrExp();
        }
        int r = ToReg(a);
        int d = (a.k == EK::Temp && r >= fs_->nlocals) ? r : AllocReg();
        Emit(str ? Op::LENS : Op::LENA, d, r);
        if (d == r) fs_->managedReg[static_cast<size_t>(d)] = false;
        res.k = EK::Temp;
        res.r = d;
        res.t = tInt_;
        return res;
    }
    case bHigh:
    case bLow: {
        Expect(Tok::RParen);
        Type* t = a.t;
        if (a.k == EK::TypeRef || IsOrdinal(t)) {
            FreeExp(a);
            if (t->k == TK::Int && t->bits == 64) return MakeConst(t, id == bHigh ? INT64_MAX : INT64_MIN);
            return MakeConst(t, id == bHigh ? t->hi : t->lo);
        }
        if (t->k == TK::SArray) {
            FreeExp(a);
            return MakeConst(tInt_, id == bHigh ? t->hi : t->lo);
        }
        if (t->k == TK::DArray || t->k == TK::OpenArray || t->k == TK::ConstArray || t->k == TK::String) {
            if (id == bLow) {
                FreeExp(a);
                return MakeConst(tInt_, t->k == TK::String ? 1 : 0);
            }
            int r = ToReg(a);
            int d = (a.k == EK::Temp && r >= fs_->nlocals) ? r : AllocReg();
            Emit(t->k == TK::String ? Op::LENS : Op::LENA, d, r);
            if (d == r) fs_->managedReg[static_cast<size_t>(d)] = false;
            if (t->k != TK::String) Emit(Op::ADDIK, d, d, static_cast<uint16_t>(static_cast<int16_t>(-1)));
            res.k = EK::Temp;
            res.r = d;
            res.t = tInt_;
            return res;
        }
        if (t != tErr_) Error(at, "Type mismatch");
        return ErrExp();
    }
    case bOrd:
    case bChr: {
        Expect(Tok::RParen);
        if (id == bOrd && !IsOrdinal(a.t) && a.t != tErr_) Error(at, "Ordinal type required");
        if (id == bChr && a.t->k != TK::Int && a.t != tErr_) Error(at, "Type mismatch");
        if (a.t->k == TK::Variant) a = Convert(std::move(a), tInt_, at);
        a.t = id == bOrd ? tInt_ : tChar_;
        if (a.k == EK::Const && id == bChr) a.sv = std::string(1, static_cast<char>(a.iv));
        return a;
    }
    case bSucc:
    case bPred: {
        Expect(Tok::RParen);
        if (!IsOrdinal(a.t)) Error(at, "Ordinal type required");
        if (a.k == EK::Const) {
            a.iv += id == bSucc ? 1 : -1;
            return a;
        }
        Type* t = a.t;
        int r = ToReg(a);
        FreeExp(a);
        int d = AllocReg();
        Emit(Op::ADDIK, d, r, static_cast<uint16_t>(static_cast<int16_t>(id == bSucc ? 1 : -1)));
        res.k = EK::Temp;
        res.r = d;
        res.t = t;
        return res;
    }
    case bAssigned: {
        Expect(Tok::RParen);
        if (a.t->k != TK::Class && a.t->k != TK::ProcT && a.t->k != TK::DArray && a.t != tErr_)
            Error(at, "Type mismatch");
        int r = ToReg(a);
        res.k = EK::Cmp;
        res.cop = CmpOp::NE;
        res.r = r;
        res.imm = true;
        res.iv = 0;
        res.t = tBool_;
        if (a.k == EK::Temp) {
            // keep the temp alive until the comparison is used
            res.r2 = -1;
        }
        if (a.t->k == TK::DArray) {
            int d = AllocReg();
            Emit(Op::LENA, d, r);
            res.r = d;
        }
        return res;
    }
    case bInc:
    case bDec:
    case bInclude:
    case bExclude: {
        Exp step;
        bool hasStep = Accept(Tok::Comma);
        if (hasStep) step = Expr();
        if (!hasStep && (id == bInclude || id == bExclude)) {
            Error(at, "Not enough actual parameters");
            step = ErrExp();
        }
        Expect(Tok::RParen);
        if (a.readOnly) Error(at, "Left side cannot be assigned to");
        if (id == bInc || id == bDec) {
            if (!IsOrdinal(a.t) && a.t != tErr_) {
                Error(at, "Ordinal type required");
                return voidExp();
            }
            if (!hasStep) step = MakeConst(tInt_, 1);
            step = Convert(std::move(step), tInt64_, at);
            if (a.k == EK::Reg && step.k == EK::Const && step.iv > -32768 && step.iv < 32768) {
                int16_t k = static_cast<int16_t>(id == bInc ? step.iv : -step.iv);
                Emit(Op::ADDIK, a.r, a.r, static_cast<uint16_t>(k));
                return voidExp();
            }
            // general form: a := a +/- step through the variable's address
            int addr = AddrOf(a, at);
            int v = AllocReg();
            Emit(Op::LDREF, v, addr);
            int s = ToReg(step);
            Emit(id == bInc ? Op::ADDI : Op::SUBI, v, v, s);
            FreeExp(step);
            Emit(Op::STREF, addr, v);
            FreeReg(v);
            FreeExp(a);
            return voidExp();
        }
        if (a.t->k != TK::Set) {
            Error(at, "Set type required");
            return voidExp();
        }
        step = Convert(std::move(step), a.t->elem, at);
        bool big = a.t->big;
        Type* st = a.t;
        int addr = AddrOf(a, at);
        int v = AllocReg();
        Emit(big ? Op::LDREFM : Op::LDREF, v, addr);
        MarkManaged(v, st);
        int s = ToReg(step);
        int bit = AllocReg();
        Emit(big ? Op::BSETBIT : Op::SETBIT, bit, s);
        MarkManaged(bit, st);
        if (big)
            Emit(id == bInclude ? Op::BSETOR : Op::BSETDIFF, v, v, bit);
        else
            Emit(id == bInclude ? Op::ORI : Op::SETDIFF, v, v, bit);
        FreeReg(bit);
        FreeExp(step);
        Emit(big ? Op::STREFM : Op::STREF, addr, v);
        FreeReg(v);
        FreeExp(a);
        return voidExp();
    }
    case bSetLength: {
        Expect(Tok::Comma);
        Exp n = Expr();
        Expect(Tok::RParen);
        n = Convert(std::move(n), tInt64_, at);
        Type* t = a.t;
        if (t->k != TK::String && t->k != TK::DArray) {
            if (t != tErr_) Error(at, "Type mismatch");
            return voidExp();
        }
        int addr = AddrOf(a, at);
        int nr = ToReg(n);
        if (t->k == TK::String)
            Emit(Op::SETLENS, addr, nr);
        else
            Emit(Op::SETLENA, addr, nr, LayoutOf(t));
        FreeExp(n);
        FreeExp(a);
        return voidExp();
    }
    default:
        Expect(Tok::RParen);
        return ErrExp();
    }
}

// ---- types and conversions

bool Parser::Assignable(Type* from, Type* to, const Exp* e) {
    if (from == to || from == tErr_ || to == tErr_) return true;
    if (to->k == TK::Variant)
        return from->k != TK::Record && from->k != TK::SArray && from->k != TK::DArray && from->k != TK::Void;
    if (from->k == TK::Variant)
        return to->k != TK::Record && to->k != TK::Class && to->k != TK::SArray && to->k != TK::DArray;
    switch (to->k) {
    case TK::Int:
        return from->k == TK::Int;
    case TK::Float:
        return IsNumeric(from);
    case TK::Currency:
        return IsNumeric(from);
    case TK::String:
        return from->k == TK::String || from->k == TK::Char;
    case TK::Char:
        return from->k == TK::Char || (e && e->k == EK::Const && from->k == TK::String && e->sv.size() == 1);
    case TK::Bool:
        return from->k == TK::Bool;
    case TK::Enum:
        return from->k == TK::Enum && (from->names == to->names);
    case TK::Set:
        // members of the same kind; the empty set [] fits every set
        return from->k == TK::Set && (!from->elem || !to->elem || from->elem->k == to->elem->k ||
                                      (e && e->k == EK::Const && e->iv == 0 && e->sv.empty()));
    case TK::Class:
        return from->k == TK::Nil || (from->k == TK::Class && InheritsFrom(from->cls, to->cls));
    case TK::ProcT:
        return from->k == TK::Nil || from->k == TK::ProcT;
    case TK::DArray:
        return from->k == TK::Nil || (from->k == TK::DArray && from->elem == to->elem);
    case TK::OpenArray:
        return (from->k == TK::DArray || from->k == TK::OpenArray || from->k == TK::SArray) &&
               KindOf(from->elem) == KindOf(to->elem);
    case TK::ConstArray:
        return from->k == TK::ConstArray;
    case TK::Record:
    case TK::SArray:
        return from == to;
    default:
        return false;
    }
}

static bool SameShape(const Sig* a, const Sig* b);

Exp Parser::Convert(Exp e, Type* to, SrcPos at, bool explicitCast) {
    if (!e.t) e.t = tErr_; // an argument that was never there
    if (!to) to = tErr_;
    Type* from = e.t;
    if (from == to || to == tErr_ || from == tErr_) {
        if (from == tErr_) e.t = to;
        return e;
    }
    auto retag = [&](Exp x) {
        x.t = to;
        return x;
    };
    auto unary = [&](Op op, int c = 0) {
        std::vector<int> tj = std::move(e.tj), fj = std::move(e.fj);
        int r = ToReg(e);
        int d = (e.k == EK::Temp && r >= fs_->nlocals) ? r : (FreeExp(e), AllocReg());
        if (e.k == EK::Temp && r >= fs_->nlocals && d == r) {
        }
        Emit(op, d, r, c);
        if (static_cast<size_t>(d) < fs_->managedReg.size()) fs_->managedReg[static_cast<size_t>(d)] = false;
        Exp x;
        x.k = EK::Temp;
        x.r = d;
        x.t = to;
        MarkManaged(d, to);
        lastResultPc_ = Here() - 1;
        return x;
    };
    TK f = from->k, t = to->k;
    if (f == TK::Set && t == TK::Set && from->big != to->big) {
        if (!Assignable(from, to, &e)) {
            Error(at, "Incompatible types: '" + TypeName(from) + "' and '" + TypeName(to) + "'");
            return ErrExp();
        }
        if (e.k == EK::Const) {
            if (to->big) {
                e.sv = bigset::FromMask(static_cast<uint64_t>(e.iv));
            } else if (auto m = bigset::ToMask(e.sv)) {
                e.iv = static_cast<int64_t>(*m);
            } else {
                Error(at, "Set members must lie between 0 and 63");
            }
            return retag(e);
        }
        if (to->big) return unary(Op::SETWIDEN);
        Error(at, "Incompatible types: '" + TypeName(from) + "' and '" + TypeName(to) + "'");
        return ErrExp();
    }
    if (e.k == EK::ProcRef) {
        if (t == TK::ProcT) {
            if (!SameShape(from->sig, to->sig)) {
                Error(at,
                      "Incompatible types: the procedure's parameters differ from '" + TypeName(to) + "'");
                return ErrExp();
            }
            int d = AllocReg();
            EmitBx(Op::LOADPROC, d, static_cast<int32_t>(e.iv));
            Exp x;
            x.k = EK::Temp;
            x.r = d;
            x.t = to;
            return x;
        }
    }
    if (t == TK::Variant) {
        if (f == TK::Record || f == TK::SArray || f == TK::DArray || f == TK::Void || f == TK::Class) {
            Error(at, "Incompatible types: '" + TypeName(from) + "' and '" + TypeName(to) + "'");
            return ErrExp();
        }
        if (f == TK::Nil) return unary(Op::TOVAR, static_cast<int>(VKind::Object));
        if (e.k == EK::Const && f == TK::Char) {
            e.t = tStr_;
            from = tStr_;
        }
        if (from->k == TK::Bool && (!e.tj.empty() || !e.fj.empty() || e.k == EK::Cmp)) {
            ToReg(e);
        }
        return unary(Op::TOVAR, static_cast<int>(KindOf(from)));
    }
    if (f == TK::Variant) {
        if (t == TK::Record || t == TK::SArray || t == TK::DArray || t == TK::Class) {
            Error(at, "Incompatible types: '" + TypeName(from) + "' and '" + TypeName(to) + "'");
            return ErrExp();
        }
        return unary(Op::FROMVAR, static_cast<int>(KindOf(to)));
    }
    if (e.k == EK::Const) {
        if ((t == TK::Int || t == TK::Enum || t == TK::Bool || t == TK::Char) &&
            (f == TK::Int || f == TK::Char || f == TK::Enum || f == TK::Bool)) {
            if (f != t && !explicitCast && !(f == TK::Int && t == TK::Int) &&
                !(t == TK::Enum && f == TK::Enum && from->names == to->names)) {
                Error(at, "Incompatible types: '" + TypeName(from) + "' and '" + TypeName(to) + "'");
                return ErrExp();
            }
            if (t == TK::Int && !explicitCast && to->bits < 64 && (e.iv < to->lo || e.iv > to->hi) &&
                to->hi > to->lo)
                Error(at, "Constant expression violates subrange bounds");
            if (t == TK::Char) e.sv = std::string(1, static_cast<char>(e.iv));
            return retag(e);
        }
        if (f == TK::Int && (t == TK::Float || t == TK::Currency)) {
            e.fv = static_cast<double>(e.iv);
            return retag(e);
        }
        if ((f == TK::Float || f == TK::Currency) && (t == TK::Float || t == TK::Currency)) return retag(e);
        if (f == TK::Char && t == TK::String) return retag(e);
        if (f == TK::String && t == TK::Char && e.sv.size() == 1) {
            e.iv = static_cast<unsigned char>(e.sv[0]);
            return retag(e);
        }
        if (f == TK::Set && t == TK::Set) return retag(e);
        if (f == TK::Nil && (t == TK::Class || t == TK::ProcT || t == TK::DArray || t == TK::String))
            return retag(e);
    }
    if (f == TK::Int && t == TK::Int) {
        if (to->bits < 32 && (from->bits > to->bits || from->sign != to->sign))
            return unary(Op::TRUNCI, to->bits | (to->sign ? 256 : 0));
        return retag(e);
    }
    if (f == TK::Int && t == TK::Float) return unary(Op::I2F);
    if (f == TK::Int && t == TK::Currency) return unary(Op::I2C);
    if (f == TK::Currency && t == TK::Float) return unary(Op::C2F);
    if (f == TK::Float && t == TK::Currency) return unary(Op::F2C);
    if (f == TK::Char && t == TK::String) return unary(Op::CH2S);
    if (f == TK::Set && t == TK::Set) return retag(e);
    if (f == TK::Enum && t == TK::Enum && from->names == to->names) return retag(e);
    if (f == TK::Nil && (t == TK::Class || t == TK::ProcT || t == TK::DArray)) return retag(e);
    if (f == TK::Class && t == TK::Class) {
        if (InheritsFrom(from->cls, to->cls)) return retag(e);
        if (explicitCast) { // T(x): a checked cast
            int r = ToReg(e);
            FreeExp(e);
            int d = AllocReg();
            Emit(Op::ASCLS, d, r, ClassIndex(to->cls));
            Exp x;
            x.k = EK::Temp;
            x.r = d;
            x.t = to;
            return x;
        }
    }
    if (f == TK::ProcT && t == TK::ProcT && SameShape(from->sig, to->sig)) return retag(e);
    if ((f == TK::DArray || f == TK::SArray || f == TK::OpenArray) && t == TK::OpenArray &&
        KindOf(from->elem) == KindOf(to->elem))
        return retag(e);
    if (f == TK::DArray && t == TK::DArray && from->elem == to->elem) return retag(e);
    if (explicitCast) {
        bool ordF = IsOrdinal(from) || f == TK::Class || f == TK::Set;
        bool ordT = IsOrdinal(to) || t == TK::Set;
        if (ordF && ordT) return retag(e);
        if (f == TK::Float && t == TK::Float) return retag(e);
    }
    Error(at, "Incompatible types: '" + TypeName(from) + "' and '" + TypeName(to) + "'");
    FreeExp(e);
    return ErrExp();
}

// Procedure values must match their type's parameters exactly as the frame sees them.
static bool SameShape(const Sig* a, const Sig* b) {
    if (!a || !b || a->params.size() != b->params.size() || (a->result == nullptr) != (b->result == nullptr))
        return false;
    if (a->result && KindOf(a->result) != KindOf(b->result)) return false;
    for (size_t i = 0; i < a->params.size(); ++i) {
        const Param &x = a->params[i], &y = b->params[i];
        bool rx = x.mode == ParamMode::Var || x.mode == ParamMode::Out,
             ry = y.mode == ParamMode::Var || y.mode == ParamMode::Out;
        if (rx != ry || KindOf(x.t) != KindOf(y.t)) return false;
        if (IsValueType(x.t) && x.t != y.t) return false;
    }
    return true;
}

static Type* Wider(Type* a, Type* b) {
    return a->bits >= b->bits ? a : b;
}

Exp Parser::Binary(Tok op, Exp a, Exp b, SrcPos at, int /*hint*/) {
    if (!a.t) a.t = tErr_;
    if (!b.t) b.t = tErr_;
    Type *ta = a.t, *tb = b.t;
    if (ta == tErr_ || tb == tErr_) {
        FreeExp(b);
        FreeExp(a);
        return ErrExp();
    }
    auto mismatch = [&]() {
        Error(at, "Incompatible types: '" + TypeName(ta) + "' and '" + TypeName(tb) + "'");
        FreeExp(b);
        FreeExp(a);
        return ErrExp();
    };
    // choose the operation's type
    Type* rt = nullptr;
    enum { kInt, kFloat, kCur, kStr, kSet, kVar, kBool } cls;
    if (ta->k == TK::Variant || tb->k == TK::Variant) {
        cls = kVar;
        rt = tVar_;
    } else if ((op == Tok::Plus) && (ta->k == TK::String || ta->k == TK::Char) &&
               (tb->k == TK::String || tb->k == TK::Char)) {
        cls = kStr;
        rt = tStr_;
    } else if (ta->k == TK::Set && tb->k == TK::Set &&
               (op == Tok::Plus || op == Tok::Minus || op == Tok::Star)) {
        cls = kSet;
        rt = ta->name.empty() ? tb : ta;
        if (ta->big != tb->big) rt = ta->big ? ta : tb;
        if (rt->big) {
            a = Convert(std::move(a), rt, at);
            b = Convert(std::move(b), rt, at);
            if (a.k == EK::Const && b.k == EK::Const)
                return MakeConst(rt, 0, 0,
                                 op == Tok::Plus    ? bigset::Union(a.sv, b.sv)
                                 : op == Tok::Minus ? bigset::Diff(a.sv, b.sv)
                                                    : bigset::Intersect(a.sv, b.sv));
        }
    } else if (ta->k == TK::Bool && tb->k == TK::Bool &&
               (op == Tok::And || op == Tok::Or || op == Tok::Xor)) {
        cls = kBool;
        rt = tBool_;
    } else if (IsNumeric(ta) && IsNumeric(tb)) {
        if (op == Tok::Div || op == Tok::Mod || op == Tok::And || op == Tok::Or || op == Tok::Xor ||
            op == Tok::Shl || op == Tok::Shr) {
            if (ta->k != TK::Int || tb->k != TK::Int) return mismatch();
            cls = kInt;
            rt = Wider(ta, tb);
            if (rt->bits < 32) rt = tInt_;
        } else if (op == Tok::Slash) {
            cls = kFloat;
            rt = tDouble_;
        } else if (ta->k == TK::Float || tb->k == TK::Float) {
            cls = kFloat;
            rt = (ta->dt || tb->dt) && op != Tok::Star ? tDate_ : tDouble_;
        } else if (ta->k == TK::Currency || tb->k == TK::Currency) {
            cls = kCur;
            rt = tCur_;
        } else {
            cls = kInt;
            rt = Wider(ta, tb);
            if (rt->bits < 32 || !rt->sign) rt = ta->bits == 64 || tb->bits == 64 ? tInt64_ : tInt_;
        }
    } else {
        return mismatch();
    }
    // constant folding
    if (a.k == EK::Const && b.k == EK::Const && cls != kVar) {
        if (cls == kStr) return MakeConst(tStr_, 0, 0, a.sv + b.sv);
        if (cls == kInt || cls == kSet || cls == kBool) {
            int64_t x = a.iv, y = b.iv, r = 0;
            switch (op) {
            case Tok::Plus:
                r = cls == kSet ? (x | y)
                                : static_cast<int64_t>(static_cast<uint64_t>(x) + static_cast<uint64_t>(y));
                break;
            case Tok::Minus:
                r = cls == kSet ? (x & ~y)
                                : static_cast<int64_t>(static_cast<uint64_t>(x) - static_cast<uint64_t>(y));
                break;
            case Tok::Star:
                r = cls == kSet ? (x & y)
                                : static_cast<int64_t>(static_cast<uint64_t>(x) * static_cast<uint64_t>(y));
                break;
            case Tok::Div:
            case Tok::Mod:
                if (y == 0) {
                    Error(at, "Division by zero");
                    return ErrExp();
                }
                if (x == INT64_MIN && y == -1) {
                    Error(at, "Integer overflow");
                    return ErrExp();
                }
                r = op == Tok::Div ? x / y : x % y;
                break;
            case Tok::And:
                r = x & y;
                break;
            case Tok::Or:
                r = x | y;
                break;
            case Tok::Xor:
                r = x ^ y;
                break;
            case Tok::Shl:
                r = (y & ~63) ? 0 : static_cast<int64_t>(static_cast<uint64_t>(x) << y);
                break;
            case Tok::Shr:
                r = (y & ~63) ? 0 : static_cast<int64_t>(static_cast<uint64_t>(x) >> y);
                break;
            default:
                break;
            }
            Type* t = rt;
            if (cls == kInt && (r < INT32_MIN || r > INT32_MAX)) t = tInt64_;
            return MakeConst(t, r);
        }
        double x = a.t->k == TK::Int ? static_cast<double>(a.iv) : a.fv;
        double y = b.t->k == TK::Int ? static_cast<double>(b.iv) : b.fv;
        double r = 0;
        switch (op) {
        case Tok::Plus:
            r = x + y;
            break;
        case Tok::Minus:
            r = x - y;
            break;
        case Tok::Star:
            r = x * y;
            break;
        case Tok::Slash:
            if (y == 0) {
                Error(at, "Division by zero");
                return ErrExp();
            }
            r = x / y;
            break;
        default:
            break;
        }
        return MakeConst(rt, 0, r);
    }
    // convert operands
    Type* opT = cls == kVar     ? tVar_
                : cls == kStr   ? tStr_
                : cls == kFloat ? tDouble_
                : cls == kCur   ? tCur_
                                : nullptr;
    bool curMulInt = cls == kCur && op == Tok::Star && (ta->k == TK::Int || tb->k == TK::Int);
    if (opT && !curMulInt) {
        if (!(cls == kFloat && a.t->k == TK::Float)) a = Convert(std::move(a), opT, at);
        if (!(cls == kFloat && b.t->k == TK::Float)) b = Convert(std::move(b), opT, at);
    }
    if (cls == kStr && a.k == EK::Const && a.t->k != TK::String) a.t = tStr_;
    // ADDIK for small constants
    if (cls == kInt && (op == Tok::Plus || op == Tok::Minus) && b.k == EK::Const && b.iv > -32768 &&
        b.iv < 32768) {
        int ra = ToReg(a);
        int d = (a.k == EK::Temp && ra >= fs_->nlocals) ? ra : AllocReg();
        int16_t k = static_cast<int16_t>(op == Tok::Plus ? b.iv : -b.iv);
        Emit(Op::ADDIK, d, ra, static_cast<uint16_t>(k));
        lastResultPc_ = Here() - 1;
        Exp x;
        x.k = EK::Temp;
        x.r = d;
        x.t = rt;
        return x;
    }
    int ra = ToReg(a);
    int rb = ToReg(b);
    bool aTemp = a.k == EK::Temp && ra >= fs_->nlocals;
    bool bTemp = b.k == EK::Temp && rb >= fs_->nlocals;
    int d;
    if (aTemp && bTemp)
        d = std::min(ra, rb);
    else if (aTemp)
        d = ra;
    else if (bTemp)
        d = rb;
    else
        d = AllocReg();
    Op o = Op::NOP;
    int varOp = -1;
    switch (cls) {
    case kInt:
    case kBool:
        switch (op) {
        case Tok::Plus:
            o = Op::ADDI;
            break;
        case Tok::Minus:
            o = Op::SUBI;
            break;
        case Tok::Star:
            o = Op::MULI;
            break;
        case Tok::Div:
            o = Op::DIVI;
            break;
        case Tok::Mod:
            o = Op::MODI;
            break;
        case Tok::And:
            o = Op::ANDI;
            break;
        case Tok::Or:
            o = Op::ORI;
            break;
        case Tok::Xor:
            o = Op::XORI;
            break;
        case Tok::Shl:
            o = Op::SHLI;
            break;
        case Tok::Shr:
            o = Op::SHRI;
            break;
        default:
            break;
        }
        break;
    case kFloat:
        o = op == Tok::Plus ? Op::ADDF : op == Tok::Minus ? Op::SUBF : op == Tok::Star ? Op::MULF : Op::DIVF;
        if (a.t->k == TK::Int || a.t->k == TK::Currency || b.t->k == TK::Int || b.t->k == TK::Currency) {
        }
        break;
    case kCur:
        o = op == Tok::Plus    ? Op::ADDI
            : op == Tok::Minus ? Op::SUBI
            : op == Tok::Star  ? (curMulInt ? Op::MULI : Op::MULC)
                               : Op::DIVC;
        break;
    case kStr:
        o = Op::CONCAT;
        break;
    case kSet:
        if (rt->big)
            o = op == Tok::Plus ? Op::BSETOR : op == Tok::Minus ? Op::BSETDIFF : Op::BSETAND;
        else
            o = op == Tok::Plus ? Op::ORI : op == Tok::Minus ? Op::SETDIFF : Op::ANDI;
        break;
    case kVar:
        o = Op::VARITH;
        varOp = static_cast<int>(op);
        break;
    }
    if (o == Op::NOP) return mismatch();
    Emit(o, d, ra, rb);
    lastResultPc_ = Here() - 1;
    if (varOp >= 0) Emit(Op::NOP, varOp);
    // free the operand temp that is not the destination
    if (aTemp && bTemp)
        FreeReg(std::max(ra, rb));
    else if (!aTemp && !bTemp) {
    }
    Exp x;
    x.k = EK::Temp;
    x.r = d;
    x.t = rt;
    MarkManaged(d, rt);
    return x;
}

Exp Parser::Compare(Tok op, Exp a, Exp b, SrcPos at, int /*hint*/) {
    if (!a.t) a.t = tErr_;
    if (!b.t) b.t = tErr_;
    Type *ta = a.t, *tb = b.t;
    if (ta == tErr_ || tb == tErr_) {
        FreeExp(b);
        FreeExp(a);
        return ErrExp();
    }
    CmpOp c = op == Tok::Eq   ? CmpOp::EQ
              : op == Tok::Ne ? CmpOp::NE
              : op == Tok::Lt ? CmpOp::LT
              : op == Tok::Le ? CmpOp::LE
              : op == Tok::Gt ? CmpOp::GT
                              : CmpOp::GE;
    auto mismatch = [&]() {
        Error(at, "Incompatible types: '" + TypeName(ta) + "' and '" + TypeName(tb) + "'");
        FreeExp(b);
        FreeExp(a);
        return ErrExp();
    };
    auto boolTemp = [&](Op o, int ra, int rb, bool aTemp, bool bTemp) {
        int d = aTemp && bTemp ? std::min(ra, rb) : aTemp ? ra : bTemp ? rb : AllocReg();
        Emit(o, d, ra, rb);
        if (aTemp && bTemp) FreeReg(std::max(ra, rb));
        if (static_cast<size_t>(d) < fs_->managedReg.size()) fs_->managedReg[static_cast<size_t>(d)] = false;
        Exp x;
        x.k = EK::Temp;
        x.r = d;
        x.t = tBool_;
        return x;
    };
    if (op == Tok::In) {
        if (tb->k != TK::Set || !IsOrdinal(ta)) return mismatch();
        if (tb->big && a.k == EK::Const && b.k == EK::Const) return MakeConst(tBool_, bigset::In(a.iv, b.sv));
        int ra = ToReg(a), rb = ToReg(b);
        return boolTemp(tb->big ? Op::BINSET : Op::INSET, ra, rb, a.k == EK::Temp && ra >= fs_->nlocals,
                        b.k == EK::Temp && rb >= fs_->nlocals);
    }
    if (ta->k == TK::Set && tb->k == TK::Set && (ta->big || tb->big)) {
        // bitmaps: equal sets are equal strings
        Type* st = ta->big ? ta : tb;
        a = Convert(std::move(a), st, at);
        b = Convert(std::move(b), st, at);
        int ra = ToReg(a), rb = ToReg(b);
        bool aT = a.k == EK::Temp && ra >= fs_->nlocals, bT = b.k == EK::Temp && rb >= fs_->nlocals;
        if (c == CmpOp::EQ || c == CmpOp::NE)
            return boolTemp(c == CmpOp::EQ ? Op::EQS : Op::NES, ra, rb, aT, bT);
        if (c != CmpOp::LE && c != CmpOp::GE) return mismatch();
        if (c == CmpOp::GE) std::swap(ra, rb), std::swap(aT, bT);
        return boolTemp(Op::BSUBSET, ra, rb, aT, bT);
    }
    bool ordA = IsOrdinal(ta) || ta->k == TK::Class || ta->k == TK::Nil || ta->k == TK::ProcT;
    bool ordB = IsOrdinal(tb) || tb->k == TK::Class || tb->k == TK::Nil || tb->k == TK::ProcT;
    if (ta->k == TK::Variant || tb->k == TK::Variant) {
        if (ta->k == TK::Nil || tb->k == TK::Nil) return mismatch();
        a = Convert(std::move(a), tVar_, at);
        b = Convert(std::move(b), tVar_, at);
        int ra = ToReg(a), rb = ToReg(b);
        bool aT = a.k == EK::Temp && ra >= fs_->nlocals, bT = b.k == EK::Temp && rb >= fs_->nlocals;
        int d = aT && bT ? std::min(ra, rb) : aT ? ra : bT ? rb : AllocReg();
        Emit(Op::VARITH, d, ra, rb);
        Emit(Op::NOP, static_cast<int>(op));
        if (aT && bT) FreeReg(std::max(ra, rb));
        fs_->managedReg[static_cast<size_t>(d)] = false;
        Exp x;
        x.k = EK::Temp;
        x.r = d;
        x.t = tBool_;
        return x;
    }
    bool strA = ta->k == TK::String || ta->k == TK::Char, strB = tb->k == TK::String || tb->k == TK::Char;
    if (strA && strB && (ta->k == TK::String || tb->k == TK::String)) {
        if (a.k == EK::Const && b.k == EK::Const) {
            int r = a.sv.compare(b.sv);
            bool v = c == CmpOp::EQ   ? r == 0
                     : c == CmpOp::NE ? r != 0
                     : c == CmpOp::LT ? r < 0
                     : c == CmpOp::LE ? r <= 0
                     : c == CmpOp::GT ? r > 0
                                      : r >= 0;
            return MakeConst(tBool_, v);
        }
        a = Convert(std::move(a), tStr_, at);
        b = Convert(std::move(b), tStr_, at);
        int ra = ToReg(a), rb = ToReg(b);
        bool aT = a.k == EK::Temp && ra >= fs_->nlocals, bT = b.k == EK::Temp && rb >= fs_->nlocals;
        Op o = c == CmpOp::EQ                       ? Op::EQS
               : c == CmpOp::NE                     ? Op::NES
               : (c == CmpOp::LT || c == CmpOp::GT) ? Op::LTS
                                                    : Op::LES;
        if (c == CmpOp::GT || c == CmpOp::GE) std::swap(ra, rb), std::swap(aT, bT);
        return boolTemp(o, ra, rb, aT, bT);
    }
    if (ta->k == TK::Set && tb->k == TK::Set) {
        if (c == CmpOp::EQ || c == CmpOp::NE) {
            ordA = ordB = true;
        } else if (c == CmpOp::LE || c == CmpOp::GE) {
            int ra = ToReg(a), rb = ToReg(b);
            bool aT = a.k == EK::Temp && ra >= fs_->nlocals, bT = b.k == EK::Temp && rb >= fs_->nlocals;
            if (c == CmpOp::GE) std::swap(ra, rb), std::swap(aT, bT);
            return boolTemp(Op::SUBSET, ra, rb, aT, bT);
        } else {
            return mismatch();
        }
    }
    if ((IsNumeric(ta) && IsNumeric(tb)) && (ta->k != TK::Int || tb->k != TK::Int)) {
        if (ta->k == TK::Float || tb->k == TK::Float) {
            if (a.k == EK::Const && b.k == EK::Const) {
                double x = ta->k == TK::Int ? static_cast<double>(a.iv) : a.fv,
                       y = tb->k == TK::Int ? static_cast<double>(b.iv) : b.fv;
                bool v = c == CmpOp::EQ   ? x == y
                         : c == CmpOp::NE ? x != y
                         : c == CmpOp::LT ? x < y
                         : c == CmpOp::LE ? x <= y
                         : c == CmpOp::GT ? x > y
                                          : x >= y;
                return MakeConst(tBool_, v);
            }
            a = Convert(std::move(a), tDouble_, at);
            b = Convert(std::move(b), tDouble_, at);
            int ra = ToReg(a), rb = ToReg(b);
            bool aT = a.k == EK::Temp && ra >= fs_->nlocals, bT = b.k == EK::Temp && rb >= fs_->nlocals;
            Op o = c == CmpOp::EQ                       ? Op::EQF
                   : c == CmpOp::NE                     ? Op::NEF
                   : (c == CmpOp::LT || c == CmpOp::GT) ? Op::LTF
                                                        : Op::LEF;
            if (c == CmpOp::GT || c == CmpOp::GE) std::swap(ra, rb), std::swap(aT, bT);
            return boolTemp(o, ra, rb, aT, bT);
        }
        a = Convert(std::move(a), tCur_, at);
        b = Convert(std::move(b), tCur_, at);
        if (a.k == EK::Const) {
            a.iv = static_cast<int64_t>(std::llround(a.fv * 10000));
            a.t = tInt64_;
        }
        if (b.k == EK::Const) {
            b.iv = static_cast<int64_t>(std::llround(b.fv * 10000));
            b.t = tInt64_;
        }
        ordA = ordB = true;
    }
    if (!(ordA && ordB) && !(ta->k == TK::Set && tb->k == TK::Set)) return mismatch();
    if (ordA && ordB) {
        bool okTypes = (ta->k == tb->k) || (ta->k == TK::Nil || tb->k == TK::Nil) ||
                       (ta->k == TK::Int && tb->k == TK::Int) ||
                       (ta->k == TK::Currency || tb->k == TK::Currency) ||
                       (ta->k == TK::Class && tb->k == TK::Class);
        if (ta->k == TK::Char && tb->k == TK::Char) okTypes = true;
        if (!okTypes && !(ta->k == TK::Set || tb->k == TK::Set)) return mismatch();
    }
    if (a.k == EK::Const && b.k == EK::Const) {
        int64_t x = a.iv, y = b.iv;
        bool v = c == CmpOp::EQ   ? x == y
                 : c == CmpOp::NE ? x != y
                 : c == CmpOp::LT ? x < y
                 : c == CmpOp::LE ? x <= y
                 : c == CmpOp::GT ? x > y
                                  : x >= y;
        return MakeConst(tBool_, v);
    }
    if (a.k == EK::Const) { // constant on the left: mirror
        std::swap(a, b);
        static const CmpOp mirror[] = {CmpOp::EQ, CmpOp::NE, CmpOp::GT, CmpOp::GE, CmpOp::LT, CmpOp::LE};
        c = mirror[static_cast<int>(c)];
    }
    Exp x;
    x.k = EK::Cmp;
    x.t = tBool_;
    x.cop = c;
    x.r = ToReg(a);
    if (b.k == EK::Const && b.iv >= INT16_MIN && b.iv <= INT16_MAX) {
        x.imm = true;
        x.iv = b.iv;
        x.r2 = -1;
    } else {
        x.r2 = ToReg(b);
    }
    // temps of the operands stay allocated until the comparison is consumed
    if (!(a.k == EK::Temp && x.r >= fs_->nlocals)) {
        if (x.r2 >= 0 && !(b.k == EK::Temp && x.r2 >= fs_->nlocals)) {
        }
    }
    return x;
}

} // namespace

// ======================================================================
// public interface
// ======================================================================

std::string Message::Full() const {
    const char* k = kind == Kind::Error ? "Error" : kind == Kind::Warning ? "Warning" : "Hint";
    return std::string("[") + k + "] " + unit + "(" + std::to_string(row) + ":" + std::to_string(col) +
           "): " + text;
}

Compiler::Compiler() = default;
Compiler::~Compiler() = default;

void Compiler::AddMessage(Message::Kind kind, const std::string& unit, uint32_t row, uint16_t col,
                          const std::string& text) {
    messages_.push_back(Message{kind, unit, row, col, text});
}

std::string Compiler::MessagesText() const {
    std::string s;
    for (auto& m : messages_)
        s += m.Full() + "\r\n";
    return s;
}

bool Compiler::Compile(const std::string& text, const CompileOptions& options, Module& out) {
    messages_.clear();
    Parser p(*this, options, out);
    bool ok = p.Run(text);
    lines_ = p.lines;
    for (auto& m : messages_)
        if (m.kind == Message::Kind::Error) ok = false;
    return ok;
}

} // namespace vor::pascal
