// The compiler: assignment compatibility, conversions, and the binary
// operators and comparisons.
#include "pascal/parser.hpp"

namespace vor::pascal::detail {

// Parses and compiles a call of the built-in named by id, starting after its name. Break, Continue
// and Exit are handled first because their parentheses are absent or optional. For the rest, the
// first argument is parsed here, before the switch, so each case starts with `a` ready and must
// itself consume any further arguments and the closing parenthesis. Statement-like built-ins
// return a Void expression, the others a constant, a temp or a pending comparison.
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
        // BranchOut must come before the jump, since code placed after an unconditional jump would
        // not run on this path. The jump has no target yet. It is queued on the innermost loop, in
        // separate lists because Break and Continue land in different places.
        BranchOut(fs_->loops.back().tryDepth);
        int j = Jump();
        (id == bBreak ? fs_->loops.back().breaks : fs_->loops.back().continues).push_back(j);
        return voidExp();
    }
    // Exit(value) stores into register 0, which holds the function result, and then leaves like a
    // plain Exit. The assignment comes before BranchOut and the jump so that the result is in
    // place when control leaves the body.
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
        // The length of a static array is known from its bounds, so no code is emitted for it:
        // bounds 3..7 give 7 - 3 + 1 = 5. The operand's registers are released because its value
        // is not needed.
        if (a.t->k == TK::SArray) {
            FreeExp(a);
            return MakeConst(tInt_, a.t->hi - a.t->lo + 1);
        }
        if (a.k == EK::Const && (a.t->k == TK::String || a.t->k == TK::Char))
            return MakeConst(tInt_, static_cast<int64_t>(a.sv.size()));
        // `str` is taken before the Char operand is converted. It picks between LENS and LENA and
        // also lets the converted operand pass the type test below.
        bool str = a.t->k == TK::String || a.t->k == TK::Char;
        if (a.t->k == TK::Char) a = Convert(std::move(a), tStr_, at);
        if (!str && a.t->k != TK::DArray && a.t->k != TK::OpenArray && a.t->k != TK::ConstArray) {
            if (a.t != tErr_) Error(at, "Type mismatch");
            return ErrExp();
        }
        int r = ToReg(a);
        // The result may overwrite the operand only when that is a temp at or above nlocals.
        // Registers below nlocals belong to variables, and writing the length there would destroy
        // the variable.
        int d = (a.k == EK::Temp && r >= fs_->nlocals) ? r : AllocReg();
        Emit(str ? Op::LENS : Op::LENA, d, r);
        // The reused register now holds an integer, so it must no longer be flagged as holding a
        // managed value.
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
        // Bounds of an ordinal come from its type, so a type name works as well as a value. 64-bit
        // integers take the limits of int64_t instead of the type's lo and hi.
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
            // Strings count from 1 and dynamic, open and const arrays from 0, so Low is a constant
            // here and needs no code.
            if (id == bLow) {
                FreeExp(a);
                return MakeConst(tInt_, t->k == TK::String ? 1 : 0);
            }
            int r = ToReg(a);
            int d = (a.k == EK::Temp && r >= fs_->nlocals) ? r : AllocReg();
            Emit(t->k == TK::String ? Op::LENS : Op::LENA, d, r);
            if (d == r) fs_->managedReg[static_cast<size_t>(d)] = false;
            // The last index of an array is its length minus one, so an empty array gives -1. A
            // string skips this step because its last index equals its length. The -1 travels as a
            // 16-bit two's complement operand, 0xFFFF.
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
        // Ord and Chr change only the type; the register or constant keeps its number and no
        // instruction is emitted. A Chr constant also needs its text in sv, because string folding
        // and comparison read sv and not iv: Chr(65) gets "A".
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
        // Freeing the operand before allocating lets the result take over a temp's register. ADDIK
        // can read and write the same register, and a variable's own register stays unchanged.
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
        // The answer is left as a pending comparison "register <> 0", so the code that consumes it
        // decides how to use it. imm says that the right side is the constant in iv and not a
        // register.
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
        // For a dynamic array the tested value is its length, so an array with no elements counts
        // as not assigned.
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
        // Inc and Dec may leave out the step, but Include and Exclude need a member. An error
        // expression stands in for it so that parsing can go on to the closing parenthesis.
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
            // A variable living in a register with a small constant step needs one instruction.
            // The range leaves out -32768 because Dec negates the step and +32768 does not fit in
            // 16 bits. Dec(i, 5) becomes ADDIK with -5.
            if (a.k == EK::Reg && step.k == EK::Const && step.iv > -32768 && step.iv < 32768) {
                int16_t k = static_cast<int16_t>(id == bInc ? step.iv : -step.iv);
                Emit(Op::ADDIK, a.r, a.r, static_cast<uint16_t>(k));
                return voidExp();
            }
            // general form: a := a +/- step through the variable's address
            int addr = AddrOf(a, at);
            int v = AllocReg();
            Emit(Op::LDREF, v, addr);
            // The step goes into its own register here, covering constants too large for ADDIK as
            // well as computed steps. The sum is built in v and then written back through the same
            // address.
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
        // The member is converted to the set's element type, so a member of another kind is
        // reported like any other conversion error.
        step = Convert(std::move(step), a.t->elem, at);
        // A big set is a bitmap string held as a managed value; a small one is a 64-bit mask in a
        // plain register. The flag therefore selects the load, store and set instructions
        // together, and these must agree.
        bool big = a.t->big;
        Type* st = a.t;
        int addr = AddrOf(a, at);
        int v = AllocReg();
        Emit(big ? Op::LDREFM : Op::LDREF, v, addr);
        MarkManaged(v, st);
        int s = ToReg(step);
        // A one-member set is built first and then merged in or removed. With the small set mask 5
        // (members 0 and 2), Include of 3 combines 5 with 8 and stores 13; Exclude of 2 removes 4
        // and stores 1.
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
        // The new length is brought to 64 bits whatever integer type was written, so both
        // instructions below take the same operand. The array form also gets the type's layout,
        // which the string form has no use for.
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
        // Any integer width is accepted here. Range and truncation are dealt with in Convert,
        // which sees the value itself.
        return from->k == TK::Int;
    case TK::Float:
        return IsNumeric(from);
    case TK::Currency:
        return IsNumeric(from);
    case TK::String:
        return from->k == TK::String || from->k == TK::Char;
    case TK::Char:
        // A quoted literal of one character may be typed as a string, so a constant of length 1 is
        // accepted as a Char. A string variable is not, whatever it holds.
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
        // Objects may move only towards an ancestor class. The other direction needs an explicit
        // cast, which Convert compiles as a checked one.
        return from->k == TK::Nil || (from->k == TK::Class && InheritsFrom(from->cls, to->cls));
    case TK::ProcT:
        return from->k == TK::Nil || from->k == TK::ProcT;
    case TK::DArray:
        // Dynamic arrays match by the identity of their element type, while open arrays below need
        // only the same element kind and also take static arrays.
        return from->k == TK::Nil || (from->k == TK::DArray && from->elem == to->elem);
    case TK::OpenArray:
        return (from->k == TK::DArray || from->k == TK::OpenArray || from->k == TK::SArray) &&
               KindOf(from->elem) == KindOf(to->elem);
    case TK::ConstArray:
        return from->k == TK::ConstArray;
    case TK::Record:
    case TK::SArray:
        // Records and static arrays match by identity: two separately declared types with the same
        // contents do not fit each other.
        return from == to;
    default:
        return false;
    }
}

static bool SameShape(const Sig* a, const Sig* b);

// Turns e into an expression of type `to`, emitting an instruction only if the representation
// changes; otherwise just the type is replaced. The tests run in a fixed order: length-limited
// strings, set sizes, routine references and variants come first, then constants, then register
// values. What matches nothing ends in the error at the bottom. Error types pass through without a
// message.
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
    // Emits a one-operand conversion of e. It works on the captured e, so callers that have built
    // another expression must move it back into e first. It also takes the pending jump lists away
    // from e, so a boolean that still has some must be put into a register beforehand.
    auto unary = [&](Op op, int c = 0) {
        std::vector<int> tj = std::move(e.tj), fj = std::move(e.fj);
        int r = ToReg(e);
        // A temp is converted in place. A variable's register must survive, so its value is
        // converted into a newly allocated one.
        int d = (e.k == EK::Temp && r >= fs_->nlocals) ? r : (FreeExp(e), AllocReg());
        if (e.k == EK::Temp && r >= fs_->nlocals && d == r) {
        }
        Emit(op, d, r, c);
        // The managed flag is cleared for the old content and then set again by MarkManaged if the
        // new type needs it: a converted string temp that becomes a plain number must not keep it.
        if (static_cast<size_t>(d) < fs_->managedReg.size()) fs_->managedReg[static_cast<size_t>(d)] = false;
        Exp x;
        x.k = EK::Temp;
        x.r = d;
        x.t = to;
        MarkManaged(d, to);
        // Holds the index of the instruction that produced the result, so it has to be set before
        // anything else is emitted.
        lastResultPc_ = Here() - 1;
        return x;
    };
    TK f = from->k, t = to->k;
    if (f == TK::String && t == TK::String && !to->maxLen) return retag(e);
    // A target with a maximum length needs cutting, unless the source's own limit is already small
    // enough: string[10] into string[20] is only retagged. Constants are cut at compile time, so
    // 'Hello' into string[3] becomes 'Hel'. Other values get TRUNCS with the limit as operand.
    if (t == TK::String && to->maxLen && (f == TK::String || f == TK::Char)) {
        if (f == TK::String && from->maxLen && from->maxLen <= to->maxLen) return retag(e);
        Exp s = f == TK::Char ? Convert(std::move(e), tStr_, at, explicitCast) : std::move(e);
        if (s.k == EK::Const) {
            if (s.sv.size() > static_cast<size_t>(to->maxLen)) s.sv.resize(static_cast<size_t>(to->maxLen));
            s.t = to;
            return s;
        }
        e = std::move(s);
        return unary(Op::TRUNCS, to->maxLen);
    }
    // Small and big sets are stored differently, so changing size means changing representation.
    // Constants are rewritten between the mask in iv and the bitmap in sv; narrowing one works
    // only if every member is at most 63. At run time only widening is possible.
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
    // A routine's name carries its index in iv. It becomes a procedure value only after the
    // parameters have been compared, because a call through the value is compiled from the target
    // type alone.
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
        if (f == TK::Record || f == TK::SArray || f == TK::DArray || f == TK::Void || f == TK::Class ||
            (f == TK::Set && from->big)) {
            Error(at, "Incompatible types: '" + TypeName(from) + "' and '" + TypeName(to) + "'");
            return ErrExp();
        }
        if (f == TK::Nil) return unary(Op::TOVAR, static_cast<int>(VKind::Object));
        // A constant Char goes into a variant as a string. Its text is already in sv, so a change
        // of type is enough; `from` changes too because the kind passed to TOVAR is taken from it.
        if (e.k == EK::Const && f == TK::Char) {
            e.t = tStr_;
            from = tStr_;
        }
        // A condition may still exist only as a comparison or as pending jumps. It has to become a
        // value in a register here, because unary drops the jump lists.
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
        // The target kind is passed as an operand because the variant's actual content is known
        // only at run time.
        return unary(Op::FROMVAR, static_cast<int>(KindOf(to)));
    }
    if (e.k == EK::Const) {
        if ((t == TK::Int || t == TK::Enum || t == TK::Bool || t == TK::Char) &&
            (f == TK::Int || f == TK::Char || f == TK::Enum || f == TK::Bool)) {
            // Constants of different ordinal kinds need a cast: an integer constant does not
            // become a Char or an Enum by itself. Enums are accepted when they share their names.
            if (f != t && !explicitCast && !(f == TK::Int && t == TK::Int) &&
                !(t == TK::Enum && f == TK::Enum && from->names == to->names)) {
                Error(at, "Incompatible types: '" + TypeName(from) + "' and '" + TypeName(to) + "'");
                return ErrExp();
            }
            // Without a cast, a constant must lie within the target's bounds: 12 into the subrange
            // 0..9 is reported. The hi > lo test skips types that carry no usable bounds, and
            // 64-bit targets are not checked.
            if (t == TK::Int && !explicitCast && to->bits < 64 && (e.iv < to->lo || e.iv > to->hi) &&
                to->hi > to->lo)
                Error(at, "Constant expression violates subrange bounds");
            if (t == TK::Char) e.sv = std::string(1, static_cast<char>(e.iv));
            return retag(e);
        }
        if (f == TK::Int && (t == TK::Float || t == TK::Currency)) {
            // Floating and currency constants are read from fv, so it must be filled when the type
            // changes. iv keeps the integer.
            e.fv = static_cast<double>(e.iv);
            return retag(e);
        }
        if ((f == TK::Float || f == TK::Currency) && (t == TK::Float || t == TK::Currency)) return retag(e);
        if (f == TK::Char && t == TK::String) return retag(e);
        if (f == TK::String && t == TK::Char && e.sv.size() == 1) {
            // The cast to unsigned char keeps characters from 128 upwards positive, so their
            // ordinal value lies in 0..255.
            e.iv = static_cast<unsigned char>(e.sv[0]);
            return retag(e);
        }
        if (f == TK::Set && t == TK::Set) return retag(e);
        if (f == TK::Nil && (t == TK::Class || t == TK::ProcT || t == TK::DArray || t == TK::String))
            return retag(e);
    }
    if (f == TK::Int && t == TK::Int) {
        // Only targets below 32 bits are cut, and only if the source is wider or differs in sign.
        // The operand holds the width, plus 256 for a signed target: signed 8-bit gives 264,
        // unsigned 8-bit gives 8. Other integer conversions emit nothing.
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
        // Going to an ancestor needs no code, as the object reference stays the same. Going
        // elsewhere needs a cast written in the source and a run-time check against the class
        // index; without the cast it reaches the error below.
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
    // An open array parameter takes the array as it is. Only the element kind is compared here, so
    // the elements themselves are not converted.
    if ((f == TK::DArray || f == TK::SArray || f == TK::OpenArray) && t == TK::OpenArray &&
        KindOf(from->elem) == KindOf(to->elem))
        return retag(e);
    if (f == TK::DArray && t == TK::DArray && from->elem == to->elem) return retag(e);
    // A cast between ordinals, or from a class or set to an ordinal, keeps the bits in the
    // register and changes only the type. Implicit conversions never reach this reading.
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
        // Var and Out both pass a reference, so they count as the same mode here. Const and value
        // parameters likewise fall together as not by reference.
        bool rx = x.mode == ParamMode::Var || x.mode == ParamMode::Out,
             ry = y.mode == ParamMode::Var || y.mode == ParamMode::Out;
        if (rx != ry || KindOf(x.t) != KindOf(y.t)) return false;
        // Equal kinds are not enough for value types, because two such types may differ in content
        // or size; these must be the very same type.
        if (IsValueType(x.t) && x.t != y.t) return false;
    }
    return true;
}

// Picks the integer type with more bits. On a tie the first one wins, so the order of the
// arguments decides which type's sign is kept.
static Type* Wider(Type* a, Type* b) {
    return a->bits >= b->bits ? a : b;
}

// Compiles a binary operator in stages: choose an operation class and result type, fold constants,
// convert the operands, try the short forms with a constant, and finally emit a two-register
// instruction. Both operands are owned by this method, so each path has to free them or reuse
// their registers. Comparisons and `in` go through Compare instead.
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
    // Symmetric difference exists only for sets. The test comes before the variant case, which
    // would otherwise accept the operator for any operand beside a variant.
    if (op == Tok::SymDiff && (ta->k != TK::Set || tb->k != TK::Set)) return mismatch();
    // choose the operation's type
    Type* rt = nullptr;
    enum { kInt, kFloat, kCur, kStr, kSet, kVar, kBool } cls;
    // A variant on either side decides the class before the other operand is looked at, because
    // the actual operation is then chosen at run time.
    if (ta->k == TK::Variant || tb->k == TK::Variant) {
        cls = kVar;
        rt = tVar_;
    } else if ((op == Tok::Plus) && (ta->k == TK::String || ta->k == TK::Char) &&
               (tb->k == TK::String || tb->k == TK::Char)) {
        // Two Chars joined by + also give a string; there is no character arithmetic.
        cls = kStr;
        rt = tStr_;
    } else if (ta->k == TK::Set && tb->k == TK::Set &&
               (op == Tok::Plus || op == Tok::Minus || op == Tok::Star || op == Tok::SymDiff)) {
        cls = kSet;
        // An unnamed set type, such as that of a set literal, gives way to the other operand's
        // type. If the sizes differ, the big type wins regardless of names, as it can hold both
        // operands.
        rt = ta->name.empty() ? tb : ta;
        if (ta->big != tb->big) rt = ta->big ? ta : tb;
        if (rt->big) {
            a = Convert(std::move(a), rt, at);
            b = Convert(std::move(b), rt, at);
            // Big constants are combined as bitmaps here and return at once. The general folding
            // below works on iv and so serves only small sets.
            if (a.k == EK::Const && b.k == EK::Const)
                return MakeConst(rt, 0, 0,
                                 op == Tok::Plus      ? bigset::Union(a.sv, b.sv)
                                 : op == Tok::Minus   ? bigset::Diff(a.sv, b.sv)
                                 : op == Tok::SymDiff ? bigset::SymDiff(a.sv, b.sv)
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
            // Operands narrower than 32 bits are computed as tInt_, so 200 + 100 in two 8-bit
            // variables gives 300. The branch for sums and products further down also replaces an
            // unsigned result type.
            if (rt->bits < 32) rt = tInt_;
        } else if (op == Tok::Slash) {
            // The slash is floating even between integers: 7 / 2 is 3.5, while the integer
            // quotient comes from div.
            cls = kFloat;
            rt = tDouble_;
        } else if (ta->k == TK::Float || tb->k == TK::Float) {
            cls = kFloat;
            // Adding to or subtracting from a date keeps the date type, but a product with one is
            // an ordinary number.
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
                // Arithmetic is done on unsigned values, where overflow wraps in 64 bits; signed
                // overflow would be undefined in C++. For sets the same tokens mean union,
                // difference and intersection of masks.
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
                // The quotient would be 2 to the power 63, one more than int64_t can hold, and the
                // division itself is undefined in C++. Mod is rejected for the same operands.
                if (x == INT64_MIN && y == -1) {
                    Error(at, "Integer overflow");
                    return ErrExp();
                }
                // C++ division truncates towards zero, so -7 div 2 gives -3 and -7 mod 2 gives -1.
                r = op == Tok::Div ? x / y : x % y;
                break;
            case Tok::And:
                r = x & y;
                break;
            case Tok::Or:
                r = x | y;
                break;
            case Tok::Xor:
            case Tok::SymDiff:
                r = x ^ y;
                break;
            case Tok::Shl:
                // The mask test catches counts below 0 and above 63, for which a C++ shift is
                // undefined; the result is then 0. Shr goes through unsigned and fills with zeros,
                // so -1 shr 60 gives 15.
                r = (y & ~63) ? 0 : static_cast<int64_t>(static_cast<uint64_t>(x) << y);
                break;
            case Tok::Shr:
                r = (y & ~63) ? 0 : static_cast<int64_t>(static_cast<uint64_t>(x) >> y);
                break;
            default:
                break;
            }
            Type* t = rt;
            // A folded result outside the signed 32-bit range is widened: 2000000000 + 2000000000
            // becomes 4000000000 of type tInt64_.
            if (cls == kInt && (r < INT32_MIN || r > INT32_MAX)) t = tInt64_;
            return MakeConst(t, r);
        }
        // Integer constants keep their value in iv and the others in fv, so each side is read
        // according to its own type. Currency is folded in double too.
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
    // Currency is an integer scaled by 10000, so multiplying it by a plain integer already gives a
    // correctly scaled result: 1.5 * 3 is 15000 * 3 = 45000, which is 4.5. Converting the integer
    // to currency would scale it a second time, so both conversions are skipped.
    bool curMulInt = cls == kCur && op == Tok::Star && (ta->k == TK::Int || tb->k == TK::Int);
    if (opT && !curMulInt) {
        // An operand that is already floating is left alone, so a date keeps its own type and does
        // not pass through Convert.
        if (!(cls == kFloat && a.t->k == TK::Float)) a = Convert(std::move(a), opT, at);
        if (!(cls == kFloat && b.t->k == TK::Float)) b = Convert(std::move(b), opT, at);
    }
    if (cls == kStr && a.k == EK::Const && a.t->k != TK::String) a.t = tStr_;
    // An operation of a register and an integer constant in one instruction:
    // ADDIK and MULIK for small constants, MULK, DIVK and MODK for others
    // (from the table; a divisor of 0 or -1 keeps its run-time checks).
    // a constant on the left of a sum or a product goes to the right, where the
    // forms with a constant take it (3 * n + 1 is one multiply by 3)
    if (cls == kInt && (op == Tok::Plus || op == Tok::Star) && a.k == EK::Const && b.k != EK::Const)
        std::swap(a, b);
    const bool small = op == Tok::Plus || op == Tok::Minus || op == Tok::Star;
    // -32768 is left out because subtraction is emitted as adding the negated constant, and +32768
    // has no 16-bit form. The table limit below keeps the constant's index within 16 bits.
    const bool fits = b.k == EK::Const && b.iv > -32768 && b.iv < 32768;
    const bool byTable = (op == Tok::Star || op == Tok::Div || op == Tok::Mod) && b.k == EK::Const &&
                         (op == Tok::Star || (b.iv != 0 && b.iv != -1)) && mod_.kints.size() < 0xFFFF;
    if (cls == kInt && ((small && fits) || byTable)) {
        int ra = ToReg(a);
        int d = (a.k == EK::Temp && ra >= fs_->nlocals) ? ra : AllocReg();
        if (small && fits) {
            int16_t k = static_cast<int16_t>(op == Tok::Minus ? -b.iv : b.iv);
            Emit(op == Tok::Star ? Op::MULIK : Op::ADDIK, d, ra, static_cast<uint16_t>(k));
        } else {
            // The magnitude is formed in unsigned arithmetic, so the smallest 64-bit number, whose
            // positive value does not fit in int64_t, works as well.
            const uint64_t magnitude =
                b.iv < 0 ? 0 - static_cast<uint64_t>(b.iv) : static_cast<uint64_t>(b.iv);
            // A power of two has a single bit set, so clearing its lowest bit leaves 0: 8 & 7 is
            // 0, but 6 & 5 is 4. Zero would pass too, but byTable has already ruled it out for div
            // and mod.
            if (op != Tok::Star && (magnitude & (magnitude - 1)) == 0) {
                // by a power of two: shifts, a division takes several times as long
                int k = 0;
                while ((uint64_t(1) << k) != magnitude)
                    ++k;
                // The operand is the shift count, plus 256 for a negative divisor: div by 8 gives
                // 3, by -8 gives 259. Mod ignores the sign because the remainder follows the
                // dividend: 7 mod -4 and 7 mod 4 are both 3.
                if (op == Tok::Div && b.iv < 0) k |= 256;
                Emit(op == Tok::Div ? Op::DIVP : Op::MODP, d, ra, k);
                lastResultPc_ = Here() - 1;
                Exp x;
                x.k = EK::Temp;
                x.r = d;
                x.t = rt;
                return x;
            }
            // The instruction carries the index of the entry just added, not the constant itself.
            // Equal constants used twice get separate entries.
            mod_.kints.push_back(b.iv);
            Emit(op == Tok::Star  ? Op::MULK
                 : op == Tok::Div ? Op::DIVK
                                  : Op::MODK,
                 d, ra, static_cast<int>(mod_.kints.size() - 1));
        }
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
    // With two temps the lower register receives the result and the higher one is freed after the
    // instruction, which still has to read it: operands in 7 and 8 leave the result in 7. If
    // neither is a temp, a new register is needed so that no variable is overwritten.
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
    // Booleans share the integer instructions, since And, Or and Xor work equally on 0 and 1.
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
        // Sums of scaled values stay correctly scaled, so the integer instructions serve. A
        // product of two scaled values carries the factor 10000 twice and therefore needs MULC.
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
            o = op == Tok::Plus      ? Op::BSETOR
                : op == Tok::Minus   ? Op::BSETDIFF
                : op == Tok::SymDiff ? Op::BSETXOR
                                     : Op::BSETAND;
        else
            o = op == Tok::Plus      ? Op::ORI
                : op == Tok::Minus   ? Op::SETDIFF
                : op == Tok::SymDiff ? Op::XORI
                                     : Op::ANDI;
        break;
    case kVar:
        o = Op::VARITH;
        varOp = static_cast<int>(op);
        break;
    }
    // No instruction was found for this operator and class, so the operands count as incompatible.
    if (o == Op::NOP) return mismatch();
    Emit(o, d, ra, rb);
    // This must stay ahead of the NOP below, so that the recorded position is that of the
    // operation itself.
    lastResultPc_ = Here() - 1;
    // VARITH has no room for the operator, so the token follows in the operand of a NOP. The two
    // must stay adjacent.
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
    // Strings, variants and big sets leave a managed value in d, which the register's flag has to
    // show from now on.
    MarkManaged(d, rt);
    return x;
}

// Compiles a comparison or `in` to one of three forms: a constant, a boolean temp written by an
// instruction (strings, floats, variants, subsets, membership), or a pending EK::Cmp for values
// compared as plain integers. The type cases are tried in order, and small sets and currency fall
// through to the integer part at the end after setting ordA and ordB.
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
    // Emits a comparison that writes its boolean to a register, reusing operand temps as Binary
    // does. The result is never managed, so the flag left by a string or set operand is cleared.
    // aTemp and bTemp must describe ra and rb in the order passed.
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
        // a >= b is the same as b <= a. The temp flags are swapped along with the registers, or
        // the wrong register would be reused or freed.
        if (c == CmpOp::GE) std::swap(ra, rb), std::swap(aT, bT);
        return boolTemp(Op::BSUBSET, ra, rb, aT, bT);
    }
    // Objects, nil and procedure values are compared by the value in their register, so two
    // objects are equal only if they are the same one.
    bool ordA = IsOrdinal(ta) || ta->k == TK::Class || ta->k == TK::Nil || ta->k == TK::ProcT;
    bool ordB = IsOrdinal(tb) || tb->k == TK::Class || tb->k == TK::Nil || tb->k == TK::ProcT;
    if (ta->k == TK::Variant || tb->k == TK::Variant) {
        if (ta->k == TK::Nil || tb->k == TK::Nil) return mismatch();
        a = Convert(std::move(a), tVar_, at);
        b = Convert(std::move(b), tVar_, at);
        int ra = ToReg(a), rb = ToReg(b);
        bool aT = a.k == EK::Temp && ra >= fs_->nlocals, bT = b.k == EK::Temp && rb >= fs_->nlocals;
        int d = aT && bT ? std::min(ra, rb) : aT ? ra : bT ? rb : AllocReg();
        // Variants use the arithmetic instruction for comparisons as well, with the token in the
        // following NOP. The result is a plain boolean, hence the cleared flag after it.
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
    // At least one side must be a String. Two Chars are left to the integer comparison at the end,
    // which needs no conversion to strings.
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
        // Only "less" and "less or equal" have instructions, so > and >= exchange the operands: a
        // > b is compiled as b < a.
        if (c == CmpOp::GT || c == CmpOp::GE) std::swap(ra, rb), std::swap(aT, bT);
        return boolTemp(o, ra, rb, aT, bT);
    }
    if (ta->k == TK::Set && tb->k == TK::Set) {
        if (c == CmpOp::EQ || c == CmpOp::NE) {
            // Small sets are masks in plain registers, so equality can go on to the integer
            // comparison below. The orderings mean subset and superset, and strict ones are
            // rejected.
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
            // The operands are exchanged instead of negating the opposite test. With a NaN every
            // ordering is false, and a negated one would come out true.
            if (c == CmpOp::GT || c == CmpOp::GE) std::swap(ra, rb), std::swap(aT, bT);
            return boolTemp(o, ra, rb, aT, bT);
        }
        a = Convert(std::move(a), tCur_, at);
        b = Convert(std::move(b), tCur_, at);
        if (a.k == EK::Const) {
            // A currency constant carries its value in fv, but the code below compares iv. It is
            // scaled by 10000 to match the run-time form: 1.25 becomes 12500. Rounding matters
            // because a decimal fraction may be held slightly below its true value.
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
        // Both sides being comparable as integers is not enough: the kinds must also agree, so an
        // Enum against an Int is rejected. Nil and currency are the exceptions, the latter having
        // been brought to one scale above.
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
        // Exchanging the sides mirrors the relation and does not negate it: 5 < n becomes n > 5,
        // and equality stays as it is. The table is indexed by the enumerator's number, so it
        // relies on CmpOp being declared in the order EQ, NE, LT, LE, GT, GE from 0.
        static const CmpOp mirror[] = {CmpOp::EQ, CmpOp::NE, CmpOp::GT, CmpOp::GE, CmpOp::LT, CmpOp::LE};
        c = mirror[static_cast<int>(c)];
    }
    Exp x;
    x.k = EK::Cmp;
    x.t = tBool_;
    x.cop = c;
    x.r = ToReg(a);
    // an integer constant goes into the word, or into the table when it is larger
    // (while i <= 200000 is one instruction), while the table has room
    if (b.k == EK::Const && ((b.iv >= INT16_MIN && b.iv <= INT16_MAX) ||
                             (IsOrdinal(b.t) && IsOrdinal(a.t) && mod_.kints.size() < 0xFFFF))) {
        // The constant takes no register, which r2 = -1 shows. Only its value is recorded here; no
        // table entry is added at this point.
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

} // namespace vor::pascal::detail
