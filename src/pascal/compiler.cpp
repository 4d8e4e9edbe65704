// Single-pass compiler: recursive descent over the token stream, emitting
// register byte code as it goes (in the manner of a Lua-style code
// generator). Expressions are described by Exp values that are "discharged"
// into registers when needed; boolean operators keep true/false jump lists
// so that `and`/`or` short-circuit.
#include "pascal/parser.hpp"

namespace vor::pascal {

namespace detail {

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

Sym* Parser::Find(const std::string& up) {
    for (FuncState* f = fs_ != &mainFs_ ? fs_ : nullptr; f; f = f->parent) {
        auto it = f->scope.syms.find(up);
        if (it != f->scope.syms.end()) return it->second;
    }
    auto it = globals_.syms.find(up);
    if (it == globals_.syms.end() && pendingRoutines_.count(up)) {
        ReadPendingRoutines(up);
        it = globals_.syms.find(up);
    }
    return it == globals_.syms.end() ? nullptr : it->second;
}

void Parser::Declare(const std::string& name, Sym* s, bool local) {
    std::string up = UpperName(name);
    if (opt_.symbols) spelling_.emplace(up, name);
    // a script routine may stand in for a host routine of the same name: that one is read first
    if (!local) ReadPendingRoutines(up);
    auto& tab = local ? fs_->scope.syms : globals_.syms;
    auto it = tab.find(up);
    if (it != tab.end() && !hostMode_ && !local) {
        Sym* old = it->second;
        // a script may redeclare what a host declared (routines are overridden)
        bool hostOld = old->k == Sym::K::Proc && !old->ovl.empty() && old->ovl[0].host;
        if (!hostOld && old->k != Sym::K::Builtin && !systemSyms_.count(old))
            Error(prev_.pos, "Duplicate identifier '" + name + "'");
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

// The GETEM that fetched the record element in temp aReg, when the element
// can be read again where its field is read: nothing since has written the
// array's, the index's or the temp's register, and no call ran (which could
// change the array). -1 when there is none.
int Parser::ElementFetchOf(int aReg) const {
    const std::vector<Instr>& code = fs_->proc->code;
    constexpr size_t kLookBack = 24;
    for (size_t i = code.size(), seen = 0; i-- > 0 && seen < kLookBack; ++seen) {
        const Instr& in = code[i];
        if (in.op == Op::CALL || in.op == Op::CALLPTR || in.op == Op::HCALL) return -1;
        if (in.a != aReg) continue;
        if (in.op != Op::GETEM) return -1;
        for (size_t k = i + 1; k < code.size(); ++k)
            if ((code[k].a == in.b || code[k].a == in.c) && code[k].op != Op::NOP) return -1;
        return static_cast<int>(i);
    }
    return -1;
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

// Leaves the value of e in some register: a variable's own register when it
// is a plain local, otherwise a temp. hint is a preferred free register.
int Parser::ToReg(Exp& e, int hint) {
    const bool decided = e.tj.empty() && e.fj.empty();
    switch (e.k) {
    case EK::Reg:
    case EK::Temp:
        if (decided) return e.r;
        break;
    default:
        break;
    }
    int r;
    switch (e.k) {
    case EK::Reg: // the last operand of an and/or: its variable keeps its value
        r = AllocReg();
        Emit(Op::MOVE, r, e.r);
        break;
    case EK::Temp:
        r = e.r;
        break;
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
        Instr* prev = fs_->proc->code.empty() ? nullptr : &fs_->proc->code.back();
        if (op == Op::GETE && bTemp && r == b && prev && prev->op == Op::LDREFM && prev->a == b) {
            // the array was just fetched through a reference (a var parameter):
            // one instruction reads the element through it
            prev->op = Op::GETER;
            prev->c = static_cast<uint16_t>(c);
            lastResultPc_ = Here() - 1;
        } else if (Instr* fetch = e.refPc >= 0 ? &fs_->proc->code[static_cast<size_t>(e.refPc)] : nullptr;
                   op == Op::GETE && bTemp && r == b && fetch && fetch->op == Op::LDREFM && fetch->a == b) {
            // the array was fetched through a reference before its index was
            // worked out: leave that fetch (and the release of what it held) out
            // and read the element through the reference
            fetch->op = Op::NOP;
            fetch->a = fetch->b = fetch->c = 0;
            fs_->dropped.push_back(e.refPc);
            Emit(Op::GETER, r, e.baseR, c);
            lastResultPc_ = Here() - 1;
        } else {
            Emit(op, r, b, c);
            // a scalar element of a local array: an assignment may write it
            // straight into its variable
            if (op == Op::GETE && !bTemp) lastResultPc_ = Here() - 1;
        }
        if (cTemp && c != r) FreeReg(c);
        if (static_cast<size_t>(r) < fs_->managedReg.size()) fs_->managedReg[static_cast<size_t>(r)] = false;
        if (op == Op::GETEM) MarkManaged(r, e.t);
        break;
    }
    case EK::Field: {
        int b = e.r;
        Op op = IsValueType(e.t) ? Op::GETFM : IsManaged(KindOf(e.t)) ? Op::GETFM : Op::GETF;
        if (op == Op::GETF && b >= fs_->nlocals && !e.keepBase) {
            if (const int fetch = ElementFetchOf(b); fetch >= 0) {
                // a scalar field of a record element: read from the element at
                // once, without holding the record in between
                const Instr at = fs_->proc->code[static_cast<size_t>(fetch)];
                fs_->proc->code[static_cast<size_t>(fetch)] = Instr{Op::NOP, 0, 0, 0};
                fs_->dropped.push_back(fetch);
                Emit(Op::GETEF, b, at.b, at.c);
                Emit(Op::NOP, e.r2);
                r = b;
                if (static_cast<size_t>(r) < fs_->managedReg.size())
                    fs_->managedReg[static_cast<size_t>(r)] = false;
                break;
            }
        }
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
        EmitCmpJump(cop, b, c, imm, iv, 2);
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
        return ToReg(e); // a boolean still decided by jumps gets its value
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

// Whether the array or record of an element or field is held by a temporary
// reference to a variable's value (a global, a field, an element) rather
// than by a value of its own (a call's result, which dies with its temporary).
bool Parser::HeldByTemporary(const Exp& e) const {
    const int b = e.r;
    return b >= fs_->nlocals && static_cast<size_t>(b) < fs_->managedReg.size() &&
           fs_->managedReg[static_cast<size_t>(b)] && e.viaVariable;
}

// The address of an element or field whose base b is such a temporary: taken
// while the temporary still holds the value, then the temporary lets go (the
// variable keeps the value alive) and the address takes the base's place;
// aIndexReg (or -1) is freed with it.
int Parser::AddressThroughTemporary(Op aOp, int b, int c, int aIndexReg) {
    int a = AllocReg();
    Emit(aOp, a, b, c);
    Emit(Op::CLEAR, b);
    fs_->managedReg[static_cast<size_t>(b)] = false;
    Emit(Op::MOVE, b, a);
    FreeReg(a);
    if (aIndexReg > b) FreeReg(aIndexReg);
    return b;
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
        if (HeldByTemporary(e)) {
            r = AddressThroughTemporary(Op::ADDRE, b, c, c);
            break;
        }
        FreeExp(e);
        r = AllocReg();
        Emit(Op::ADDRE, r, b, c);
        break;
    }
    case EK::Field: {
        int b = e.r;
        if (!e.keepBase && HeldByTemporary(e)) {
            r = AddressThroughTemporary(Op::ADDRF, b, e.r2, -1);
            break;
        }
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

int Parser::EmitCmpJump(CmpOp aCop, int aReg, int aOther, bool aImm, int64_t aConst, int aOffset) {
    if (!aImm) return Emit(CmpJumpOp(aCop, false), aReg, aOther, aOffset);
    if (aConst >= INT16_MIN && aConst <= INT16_MAX)
        return Emit(CmpJumpOp(aCop, true), aReg,
                    static_cast<int>(static_cast<uint16_t>(static_cast<int16_t>(aConst))), aOffset);
    mod_.kints.push_back(aConst);
    return Emit(CmpJumpTableOp(aCop), aReg, static_cast<int>(mod_.kints.size() - 1), aOffset);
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
        int j = EmitCmpJump(cop, b, c, imm, iv, 0);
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
        int j = EmitCmpJump(cop, b, c, imm, iv, 0);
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

int Parser::Import(ImportRef::Kind k, const std::string& cls, const std::string& name, Sig* sig,
                   const std::string& aDecl) {
    std::string key = std::to_string(static_cast<int>(k)) + ":" + cls + "." + name + ":" + aDecl;
    auto it = importIdx_.find(key);
    if (it != importIdx_.end()) return it->second;
    ImportRef ref;
    ref.kind = k;
    ref.cls = cls;
    ref.name = name;
    ref.decl = aDecl;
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

} // namespace detail

using detail::Parser;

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
