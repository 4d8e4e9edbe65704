// The compiler: expressions, set and array constructors, designators,
// member access, calls and the built-in routines.
#include "pascal/parser.hpp"

namespace vor::pascal::detail {

// ======================================================================
// expressions
// ======================================================================

static bool IsRelOp(Tok t) {
    return t == Tok::Eq || t == Tok::Ne || t == Tok::Lt || t == Tok::Le || t == Tok::Gt || t == Tok::Ge ||
           t == Tok::In || t == Tok::Is;
}

// expr -> simpleexpr [relop simpleexpr]
// A comparison or an and/or whose value its jumps still decide gets its value
// in a register before the other operand's code: that code may jump (an and
// or or in it) past where the value would be made later.
void Parser::SettleBoolean(Exp& a) {
    // The lists tj and fj hold emitted jumps that still have no target: tj for those taken when
    // the value is true, fj for those taken when it is false. An operand with neither and no open
    // comparison passes through here without any code.
    if (a.k == EK::Cmp || !a.tj.empty() || !a.fj.empty()) ToReg(a);
}

// Comparisons are taken one at a time from the left, so `a < b = c` is read as `(a < b) = c`, and
// the result of each round becomes the left operand of the next. The hint goes to Compare; right
// operands are parsed with -1.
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
            // The operand is released before the result register is taken, so the result may land
            // in the same register. That is fine because one instruction reads r and writes d, but
            // nothing may be emitted between the release and that instruction.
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
            // The answer is built as the constant False with true jumps hanging from it. Falling
            // past the last test means no member matched, and every test that matches leaves
            // through an entry of hits, which becomes tj. `x in []` therefore comes out as a plain
            // False.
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
                    // For `5..9`, x = 3 takes this jump past the upper test to the next member, x
                    // = 7 falls through and is caught by the JLEI, and x = 12 passes both. The
                    // target 0 is a placeholder until Patch fills it in after the second jump
                    // exists.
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
            // x is compared by every member test, so its register can be released only here, after
            // the last member was compiled. Releasing it earlier would let a member expression
            // overwrite it.
            FreeExp(a);
            res.k = EK::Const;
            res.iv = 0;
            res.tj = std::move(hits);
            a = std::move(res);
            continue;
        }
        SettleBoolean(a);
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
        // The sign covers the whole first term and nothing more: `-a * b` is `-(a * b)`, while `-a
        // + b` negates only a. The terms after it are joined by the loop below.
        a = Term(-1);
        if (a.k == EK::Const) {
            if (a.t->k == TK::Float || a.t->k == TK::Currency)
                a.fv = -a.fv;
            else if (a.t->k == TK::Int)
                a.iv = -a.iv;
            else
                Error(at, "Number expected");
        } else if (IsNumeric(a.t) || a.t->k == TK::Variant) {
            // A value known only at run time is negated as `0 - a`. The zero gets the operand's
            // own type so that Binary sees two operands of one type; a Variant operand gets an
            // Integer zero instead.
            Exp z = MakeConst(a.t->k == TK::Variant ? tInt_ : a.t, 0, 0);
            a = Binary(Tok::Minus, std::move(z), std::move(a), at, -1);
        } else if (a.t != tErr_) {
            Error(at, "Number expected");
        }
    } else {
        Accept(Tok::Plus);
        a = Term(-1);
    }
    auto adding = [this] {
        return tok_.tok == Tok::Plus || tok_.tok == Tok::Minus || tok_.tok == Tok::Or ||
               tok_.tok == Tok::Xor || tok_.tok == Tok::SymDiff;
    };
    while (adding()) {
        Tok op = tok_.tok;
        SrcPos opAt = tok_.pos;
        Next();
        // Boolean `or` is short-circuit. After GoIfFalse only a false left side reaches the code
        // of b, and the exits for a true one wait in a.tj. They are added to b.tj, so in `p or q
        // or r` the exits of p and q end up on the final result. A left operand of another type
        // goes to Binary instead.
        if (op == Tok::Or && a.t->k == TK::Bool) {
            a = Convert(std::move(a), tBool_, opAt);
            GoIfFalse(a);
            Exp b = Term(-1);
            b = Convert(std::move(b), tBool_, opAt);
            b.tj.insert(b.tj.end(), a.tj.begin(), a.tj.end());
            a = std::move(b);
            continue;
        }
        SettleBoolean(a);
        Exp b = Term(-1);
        // This must be asked after b is parsed, when tok_ is the next operator. Only the final
        // operation gets the hint: in `a + b + c` the first sum gets -1, as it is merely an
        // operand of the second.
        bool last = !adding();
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
            // With an unknown class the result takes the error type. Later checks let that type
            // pass without a message, so one wrong name does not cause a chain of errors.
            a.t = ci ? ci->type : tErr_;
            continue;
        }
        if (op == Tok::And && a.t->k == TK::Bool) {
            // The mirror image of `or` in SimpleExpr: b is reached only when a is true, and the
            // exits taken when a is false wait in a.fj until they join those of b. Integer
            // operands skip this and get a bitwise operation from Binary, with both sides
            // evaluated.
            GoIfTrue(a);
            Exp b = Factor(-1);
            b = Convert(std::move(b), tBool_, at);
            b.fj.insert(b.fj.end(), a.fj.begin(), a.fj.end());
            a = std::move(b);
            continue;
        }
        SettleBoolean(a);
        Exp b = Factor(-1);
        a = Binary(op, std::move(a), std::move(b), at, hint);
    }
    return a;
}

// factor -> NOT factor | '@' ident | '(' expr ')' | literal | NIL | '[' set ']' | designator
Exp Parser::Factor(int hint) {
    // Factor needs a depth check of its own besides the one in Expr, because `not not not x` calls
    // Factor again directly and never passes through Expr.
    DepthGuard guard(*this);
    if (depth_ > kMaxDepth) {
        Error("Expression too complex");
        SkipTo({Tok::Semi, Tok::End});
        return ErrExp();
    }
    SrcPos at = tok_.pos;
    switch (tok_.tok) {
    case Tok::Int: {
        // A literal outside the 32-bit range gets the Int64 type: 2147483647 is still an Integer
        // constant, 2147483648 is not.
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
        // A literal of exactly one character is a Char that keeps its text as well: 'A' has iv 65
        // and the text "A". The cast to unsigned char keeps codes above 127 positive. Empty and
        // longer literals are strings.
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
            // Even a constant can carry jumps, so they must be swapped too. `x in [1, 2]` is the
            // constant False with two true jumps; its negation is the constant True whose two
            // jumps now mean false.
            std::swap(e.tj, e.fj);
            return e;
        }
        if (e.t->k == TK::Bool) {
            if (e.k == EK::Cmp) {
                // The comparison has not become a value yet, so it is enough to turn the operator
                // into its opposite and swap the exits. No register or NOTB is needed.
                e.cop = Negate(e.cop);
                std::swap(e.tj, e.fj);
                return e;
            }
            // The jumps are taken off before ToReg, which would otherwise settle them into the
            // register as well. Only the value on the fall-through path is inverted by NOTB; the
            // detached jumps come back with their meanings exchanged.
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
            // For a Variant, `not` is a logical operation whatever the value holds at run time: it
            // is converted to Boolean first, and the result is a Boolean, not an integer with its
            // bits inverted.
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
        // The operand of @ must be a routine with script code, so host routines are refused. For
        // an overloaded name the first overload is both the one tested here and the one ProcValue
        // takes.
        if (!s || s->k != Sym::K::Proc || s->ovl.empty() || s->ovl[0].host) {
            Error(prev_.pos, s ? "Procedure expected" : "Unknown identifier '" + name + "'");
            return ErrExp();
        }
        return ProcValue(s, prev_.pos);
    }
    case Tok::LParen: {
        Next();
        Exp e = Expr(hint);
        Expect(Tok::RParen);
        // A parenthesised expression can be followed by selectors, as in `(x as TFoo).Name`, so it
        // goes through the same loop as a designator.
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
            // A token that closes no construct is consumed here so that parsing moves forward. If
            // it stayed, a caller that tries again would meet the same token and report it again.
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
    // The wanted type is copied before the scope on the next line clears it for the members.
    // Without that, a set constructor inside a member expression would pick up the type meant for
    // this outer set.
    Type* hint = setHint_;
    SetHintScope members(*this, nullptr);
    bool big = want && want->big;
    bool decided = want != nullptr;
    // plain Integer members: a constructor of constants is a bitmap when a member passes 63
    bool intMembers = false;
    bool allConst = true;
    uint64_t mask = 0;
    std::string bits;
    // The result register is taken before any member is compiled, so the members' temporaries lie
    // above it and can be released while it stays. It is handed back at the end if the whole set
    // turns out to be constant.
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
            // The first member decides whether the wanted type is used. It must be of the same
            // type kind as the element type or, enumerations aside, an ordinal with the same value
            // kind. If it fits neither way, the set gets a type built from the member itself.
            if (hint && hint->elem &&
                (hint->elem->k == et->k ||
                 (IsOrdinal(et) && KindOf(hint->elem) == KindOf(et) && hint->elem->k != TK::Enum))) {
                st = hint;
                // Integer members are not narrowed to the element type: out of range, they raise
                if (!(et->k == TK::Int && hint->elem->k == TK::Int)) et = hint->elem;
                big = hint->big;
                decided = true;
            } else if (NeedsBigSet(et) || et->k != TK::Int) {
                // Other than for plain integers, the member type alone settles the form, so it is
                // fixed at once. Integer members leave it open, because their type says nothing
                // about how large the values are.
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
            // While the form is open, constants are collected as a bitmap, which can hold 0 to
            // 255. If the mask wins later, the collected bits are turned into it, so no member has
            // to be parsed twice.
            if (big || !decided) {
                std::string m;
                if (!bigset::Range(a, b, m))
                    Error(at, "Set members must lie between 0 and 255");
                else
                    bits = bigset::Union(bits, m);
            } else if (a < 0 || b > 63) {
                Error(at, "Set members must lie between 0 and 63");
            } else {
                // `[1..3]` sets bits 1, 2 and 3, giving the mask 14. A reversed range such as
                // `5..3` runs the loop zero times and adds nothing. The bounds check above keeps
                // the shift count below 64.
                for (int64_t i = a; i <= b; ++i)
                    mask |= 1ull << i;
            }
        } else {
            // The first member known only at run time forces the decision, since code must now be
            // emitted for one form or the other. Only the constants read so far count: with plain
            // integers and no wanted type, `[1, 70, n]` becomes a bitmap, whereas in `[1, n, 70]`
            // the mask is already chosen at n and 70 is reported.
            if (!decided) {
                decide();
                if (!big) mask = bigset::ToMask(bits).value_or(0);
            }
            // The register is cleared only when the first run-time member turns up. Constants are
            // never or-ed in one by one; they gather in mask or bits and are added by a single
            // instruction after the closing bracket.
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
        // An empty constructor for which no type is wanted has no member to take a type from, so
        // its elements count as Integer.
        st->elem = et ? et : tInt_;
        st->big = big;
    }
    // No set code was emitted for a fully constant constructor, so the reserved register can
    // simply be returned. The constant carries both the mask and the bitmap text, and big in its
    // type tells which of them applies.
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
    // The length is not known until the closing bracket, so it is loaded as 0 and overwritten with
    // the count afterwards. The position is kept as an index because a pointer into the code
    // vector would not survive its growth.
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
        // The store depends on the element type: records and static arrays use SETEREC, other
        // managed elements SETEM, and plain values SETE. The index register is taken after the
        // value, so it is released first.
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

// designator -> primary { selector }
bool Parser::NeedsArguments(const Sig& sig) {
    for (auto& p : sig.params)
        if (!p.hasDefault) return true;
    return false;
}

Exp Parser::ProcValue(Sym* s, SrcPos at) {
    // A nested routine expects a link to its parent's frame after its parameters, as CallArgs
    // passes it. A call through a procedure value places only the arguments, so such a routine
    // could not reach its outer variables.
    if (s->ovl[0].parentFs) {
        Error(at, "A nested routine cannot be used as a procedure value");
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
                    // The base register belongs to the WITH statement and serves every field named
                    // in its body. The flag marks it as not owned by this expression, so that
                    // using one field does not give the register up.
                    e.keepBase = true;
                    // The loop runs from the innermost subject outwards, but withReadOnly is
                    // indexed from the outermost. With three subjects, the second one visited has
                    // distance 1 and index 3 - 1 - 1 = 1.
                    e.readOnly = fs_->withReadOnly[fs_->withs.size() - 1 -
                                                   static_cast<size_t>(it - fs_->withs.rbegin())];
                    return e;
                }
        } else if (t->k == TK::Class) {
            ClassInfo* ci = FindClass(t->cls);
            if (Member* m = ci ? FindMember(ci, up) : nullptr) {
                // The subject is passed as Reg, not Temp, so MemberAccess copies it into a new
                // slot. As a Temp on top of the registers it would be used as the call slot
                // itself, and the result would overwrite the WITH subject.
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
        // The depth count makes the skip end at the matching parenthesis, so `foo(g(1), 2)` is
        // passed over as a whole. A semicolon or the end of input stops it when the closing
        // parenthesis is absent.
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
        // The register of a var parameter holds an address rather than the value, so it is read
        // and written as a Ref. An ordinary local is its register.
        e.k = s->byRef ? EK::Ref : EK::Reg;
        e.r = s->idx;
        e.t = s->t;
        e.readOnly = s->readOnly;
        return e;
    case Sym::K::Proc:
        // `Name := value` inside function Name (or a routine nested in it) sets its result
        if (tok_.tok == Tok::Assign)
            if (Sym* r = ResultOfFunctionNamed(s)) {
                if (r->fs != fs_) return OuterVar(r);
                e.sym = r;
                e.k = EK::Reg;
                e.r = r->idx;
                e.t = r->t;
                return e;
            }
        // a script routine named without its arguments where it needs some is its value (as
        // after @): a routine passed to a procedural parameter or assigned to a variable
        if (tok_.tok != Tok::LParen && s->ovl.size() == 1 && !s->ovl[0].host &&
            NeedsArguments(*s->ovl[0].sig))
            return ProcValue(s, at);
        // Parentheses are optional in a call, so a bare name gets here too, and CallArgs fills in
        // any defaults. This is why a routine that can be called without arguments needs @ to be
        // taken as a value.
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

// Whether the value of e belongs to a variable (a local, a global, a var
// parameter, or an element or field of one), not to a temporary of its own.
static bool BelongsToVariable(const Exp& e) {
    // The property is handed down a chain of selectors. For a global v, `v.a[1].b` still belongs
    // to v, because each step passes viaVariable on; for `f().a` the chain starts at a temporary,
    // so the answer stays false.
    return e.k == EK::Reg || e.k == EK::Global || e.k == EK::Ref ||
           ((e.k == EK::Elem || e.k == EK::Field) && e.viaVariable);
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
                // This has to be worked out before ToReg and before e is replaced below, since
                // both change the kind it is judged by.
                const bool viaVariable = BelongsToVariable(e);
                // A local is used in its own register without a copy. Anything else is loaded
                // first, and for a record in a variable that load is a shared reference, as
                // described at BorrowsValue, so the base still stands for the variable's record.
                int base = IsLocalValue(e) ? e.r : ToReg(e);
                bool ro = e.readOnly;
                Type* ft = e.t->fields[static_cast<size_t>(idx)].second;
                e = Exp();
                e.k = EK::Field;
                e.r = base;
                e.r2 = idx;
                e.t = ft;
                e.readOnly = ro;
                e.viaVariable = viaVariable;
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
                // This is read before the call because e is moved into a parameter there, and C++
                // does not fix the order in which arguments are evaluated.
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
            // For a class with a default property, MemberAccess recognises its index list by prev_
            // still being this '['. No token may be consumed between this line and that call.
            Next();
            if (e.t->k == TK::Class) {
                ClassInfo* ci = FindClass(e.t->cls);
                Member* m = nullptr;
                for (ClassInfo* c = ci; c && !m; c = c->parent.empty() ? nullptr : FindClass(c->parent)) {
                    // Each class is parsed before its members are looked at. The search goes from
                    // the object's own class towards its ancestors and stops at the first default
                    // property, so a descendant's property hides an inherited one.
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
                // MemberAccess has consumed the closing bracket together with the indexes, so this
                // goes round the outer loop and skips the Expect at the end of the bracket case.
                continue;
            }
            // `a[i, j]` is compiled as `a[i][j]`: each comma indexes the element produced by the
            // round before. A `continue` in this body jumps to the loop condition, which accepts
            // the comma, and not to the start of the body.
            do {
                if (e.t->k == TK::String) {
                    Exp idx = Expr();
                    idx = Convert(std::move(idx), tInt64_, at);
                    Exp res;
                    res.k = EK::StrChar;
                    res.t = tChar_;
                    res.readOnly = e.readOnly;
                    res.baseK = e.k;
                    // The kind and register the string was read from are saved because e is
                    // replaced below, and a character expression that is assigned to has to find
                    // its string again. A selfReg of -1 means no address was taken.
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
                    const bool viaVariable = BelongsToVariable(e);
                    const bool viaRef = e.k == EK::Ref && !IsLocalValue(e);
                    const int refSrc = e.r;
                    int base = IsLocalValue(e) ? e.r : ToReg(e);
                    int refPc = -1;
                    // The load through the reference can be recognised only now, while it is still
                    // the last instruction; the index expression below emits more code. Its
                    // position goes into refPc, and -1 means the array was reached some other way.
                    // The test on nlocals makes sure base is a temporary.
                    if (viaRef && base >= fs_->nlocals && !fs_->proc->code.empty() &&
                        fs_->proc->code.back().op == Op::LDREFM && fs_->proc->code.back().a == base &&
                        fs_->proc->code.back().b == refSrc)
                        refPc = Here() - 1;
                    Exp idx = Expr();
                    idx = Convert(std::move(idx), tInt64_, at);
                    int ir;
                    // Element registers count from 0, so the lower bound is taken off here. In an
                    // array [5..9] the constant index 7 becomes 2 at compile time, with no
                    // instruction for the subtraction.
                    if (idx.k == EK::Const) {
                        idx.iv -= lo;
                        ir = ToReg(idx);
                    } else {
                        // With a bound other than 0 the index is about to be changed in place, so
                        // it must sit in a temporary. With ToReg, `a[i]` could get the register of
                        // i itself, and the subtraction would alter the variable.
                        ir = lo != 0 ? ToTemp(idx) : ToReg(idx);
                        if (lo != 0) {
                            // The negated bound has to fit a signed 16-bit operand: a bound of 5
                            // is stored as -5, the bit pattern 0xFFFB. The lower limit is -32767
                            // because the negation of -32768 would not fit. Larger bounds are
                            // loaded into a register and subtracted.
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
                    e.viaVariable = viaVariable;
                    e.refPc = refPc;
                    e.baseR = refSrc;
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
            // The arguments go into the registers right after base, and the result comes back in
            // base itself. The procedure value stays in pr below them until the call has been
            // emitted.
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
            // Every argument must be written out in a call through a procedure value. Defaults are
            // not filled in here, unlike in CallArgs and MemberAccess.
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
    // The declaring class is found by comparing the address of the member, not its name, so a
    // member redeclared in a descendant is not mistaken for the inherited one. Imports are bound
    // under the declaring class, which lets all its descendants share one entry.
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
        // The import index is stored in the member, so the table gets one entry at the first use
        // and later calls reuse it. A negative index means not yet imported.
        if (m->import < 0) m->import = Import(ImportRef::Kind::Constructor, dcls, m->name, m->sig, m->decl);
        // A constructor has no object to pass, so its first argument goes into base itself, and
        // the new object replaces it there. Methods differ: they keep self in the first slot.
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
        // Defaults fill the slots after the arguments given. With parameters (a; b = 1; c = 2) and
        // the single argument 5, b and c are loaded as 1 and 2. The loop stops at the first
        // parameter without a default, and the check after it reports the gap.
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
    // Only the parameterless Free declared in TObject itself becomes the FREEOBJ instruction,
    // without an import. A class that declares its own Free has another declaring class and goes
    // through the ordinary method call below.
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
    // The arguments must follow self without a gap, so self is used where it stands only if it is
    // a temporary on top of the registers. Any other self is copied to a new top slot, which also
    // keeps the call result from overwriting a variable.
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
        // No call is emitted for a property here. The expression only records where self and the
        // indexes wait, so the code that uses it can still turn it into a read or an assignment.
        // Those registers must stay untouched until then.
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
    if (m->import < 0) m->import = Import(ImportRef::Kind::Method, dcls, m->name, m->sig, m->decl);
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
    // Self and the arguments are read from slot upwards, and the result arrives in slot, replacing
    // self. That is why the marks of all these registers are cleared first and slot is marked
    // again only if the result needs it.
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
        // Different type objects can still match here. Records and arrays must be assignable in
        // both directions, and an open array accepts only arrays whose elements have the same kind
        // and are not value types. Classes must be the very same one: given a descendant's
        // variable, the callee could store an object of the parent class in it.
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
            // The call expects the address exactly in slot, so registers are reserved up to and
            // including it. With 5 active registers and slot 6, that takes 6 - 5 + 1 = 2 more.
            if (fs_->nactive <= slot) AllocReg(slot - fs_->nactive + 1);
            Emit(Op::MOVE, slot, r);
            FreeExp(e);
        }
        SetTop(slot + 1);
        return;
    }
    Exp e;
    // The parameter's type becomes the wanted type for set constructors in the argument, so `[1,
    // 2]` takes the form the callee expects. For an open array parameter the same bracket starts
    // an array instead, which the next test sorts out.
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
    // The question must be asked before ToRegAt, which turns e into a value in slot and so loses
    // where it came from.
    bool borrowed = BorrowsValue(e);
    ToRegAt(e, slot);
    // Source and target are the same register on purpose: the shared reference just loaded into
    // slot is replaced by a copy that the call has to itself.
    if (borrowed) Emit(Op::MOVEREC, slot, slot);
    SetTop(slot + 1);
}

// A record or static array read from a variable, a field, an element or
// through a reference is loaded as a shared reference: a value parameter
// needs a copy of its own, or the callee would change the caller's value.
// (A local register is copied by ToRegAt already.)
bool Parser::BorrowsValue(const Exp& e) const {
    return IsValueType(e.t) && (e.k == EK::Global || e.k == EK::Ref || e.k == EK::Elem || e.k == EK::Field);
}

// Each argument scores 2 for the identical type, 1 for the same value kind and 0 if it is merely
// assignable; one that cannot be assigned rules the overload out. An Integer argument thus prefers
// an Integer parameter to a Double one. Parameters without an argument need a default and score
// nothing.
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
        // With the strict comparison the overload declared first wins a tie. The starting score of
        // -1 lets a match worth 0 be chosen, such as a call without arguments.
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
    // Marking the overload as a host routine makes CallArgs lay out its arguments for HCALL. A
    // non-empty extLib then selects the External kind of import, which is registered at the first
    // call and not by the declaration.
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
    // For the current routine the base of the frame is simply the address of its register 0, so no
    // link has to be followed.
    if (target == fs_) {
        Emit(Op::ADDRR, r, 0);
        return;
    }
    FuncState* f = fs_;
    Emit(Op::MOVE, r, f->linkReg);
    // Say C is nested in B and B in A, and C wants the frame of A. The MOVE puts the base of B in
    // r; one round then takes the address of B's link register and loads from it the base of A,
    // and the loop stops at A.
    for (f = f->parent; f && f != target; f = f->parent) {
        Emit(Op::ADDRUP, r, r, f->linkReg);
        Emit(Op::LDREF, r, r);
    }
}

// A variable of an enclosing routine, used like a var parameter: its address
// in a temp register.
Sym* Parser::ResultOfFunctionNamed(Sym* s) {
    // The search goes from the current routine outwards and skips procedures, which have no
    // result. Matching by routine index rather than by name keeps overloads apart: only the one
    // whose body encloses this point can have its result set.
    for (FuncState* f = fs_; f; f = f->parent) {
        if (!f->result) continue;
        for (auto& o : s->ovl)
            if (!o.host && o.index == f->procIdx) {
                auto it = f->scope.syms.find("RESULT");
                return it != f->scope.syms.end() ? it->second : nullptr;
            }
    }
    return nullptr;
}

// The address is the base of the owning frame plus the variable's register number there. The
// result is a Ref in a temporary of the current routine, so reads and assignments reach the outer
// variable itself and not a copy.
Exp Parser::OuterVar(Sym* s) {
    int r = AllocReg();
    FrameBaseInto(s->fs, r);
    Emit(Op::ADDRUP, r, r, s->idx);
    // The register of an outer var parameter holds an address already, so ADDRUP has produced the
    // address of an address. One load brings it down to the variable it refers to.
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
    // A script routine keeps base free for the result and gets its arguments from base + 1, while
    // a host routine finds its first argument in base. In both cases the result is read from base
    // after the call.
    int first = host ? base : base + 1;
    size_t n = 0;
    if (sym->ovl.size() == 1) {
        auto& ps = o->sig->params;
        if (Accept(Tok::LParen)) {
            while (tok_.tok != Tok::RParen && tok_.tok != Tok::Eof) {
                if (n < ps.size())
                    PlaceArg(ps[n], first + static_cast<int>(n));
                else {
                    // Surplus arguments are compiled and dropped so that the parser keeps its
                    // place up to the closing parenthesis. They still count in n, which brings the
                    // message about too many parameters.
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
        // Whether each argument shares a variable's record or array is noted while its origin is
        // still known. The decision to copy has to wait until Resolve has chosen an overload,
        // since it depends on the mode of the parameter.
        std::vector<bool> borrowed;
        if (Accept(Tok::LParen)) {
            while (tok_.tok != Tok::RParen && tok_.tok != Tok::Eof) {
                int slot = first + static_cast<int>(args.size());
                Exp e = Expr();
                borrowed.push_back(BorrowsValue(e));
                // Constants are not loaded yet, so that they can be converted at compile time once
                // the parameter types are known. Their slot is still reserved by SetTop, which
                // keeps the following arguments in the right registers.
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
            if (ps[i].mode == ParamMode::Value && borrowed[i]) Emit(Op::MOVEREC, slot, slot);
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
        // Host and external routines enter the import table at their first call, and the index is
        // kept in the overload for the later ones. Declaring such a routine adds no entry by
        // itself.
        if (o->index < 0)
            o->index = o->extLib.empty() ? Import(ImportRef::Kind::Routine, "", o->name, o->sig, o->decl)
                                         : Import(ImportRef::Kind::External, o->extLib, o->extSym, o->sig);
        if (fs_->nactive <= base) AllocReg();
        Emit(Op::HCALL, base, base, o->index);
    } else {
        if (o->parentFs) {
            // The static link travels as a hidden argument after the last parameter. With base 10
            // and two parameters, the arguments are in 11 and 12 and the link in 13. It holds the
            // frame base of the routine that encloses the callee, which need not be the caller.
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
    // Only the newest instruction may be redirected, and only if v is the top temporary above the
    // locals. With pending jumps the value could also be reached along a path that skips this
    // instruction, and the local would then stay unset.
    if (v.k != EK::Temp || v.r < fs_->nlocals || v.r != fs_->nactive - 1 || lastResultPc_ != Here() - 1 ||
        !v.tj.empty() || !v.fj.empty())
        return false;
    Instr& last = fs_->proc->code.back();
    if (last.a != v.r) return false;
    switch (last.op) {
    case Op::CONCAT:
        // `CONCAT t, s, x` turns into `APPEND s, x`, so the right operand moves from c to b.
        // Adding s to itself is left as a CONCAT that writes to s, because an append would read
        // the string it is extending.
        if (last.b == local && last.c != local) {
            last.op = Op::APPEND;
            last.a = static_cast<uint16_t>(local);
            last.b = last.c;
            last.c = 0;
            break;
        }
        last.a = static_cast<uint16_t>(local);
        break;
    // These instructions use a purely as their destination, so changing it is enough. An opcode
    // that is not listed is refused and stored by a separate move. One added here whose c is not a
    // register must also be excluded in twoRegs below.
    case Op::ADDI:
    case Op::SUBI:
    case Op::MULI:
    case Op::DIVI:
    case Op::MODI:
    case Op::ADDIK:
    case Op::MULIK:
    case Op::MULK:
    case Op::DIVK:
    case Op::MODK:
    case Op::DIVP:
    case Op::MODP:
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
    case Op::GETE:  // only ever marked when the array is a local, not a temp
    case Op::GETER: // the array through a reference: no temp holds it
        last.a = static_cast<uint16_t>(local);
        break;
    default:
        return false;
    }
    // For the excluded opcodes c is a constant or unused, so it must not be compared with a
    // register number. In an ADDIK that adds 12, the 12 would otherwise look like a use of
    // register 12.
    bool twoRegs = last.op != Op::APPEND && last.op != Op::ADDIK && last.op != Op::MULIK &&
                   last.op != Op::MULK && last.op != Op::DIVK && last.op != Op::MODK && last.op != Op::DIVP &&
                   last.op != Op::MODP && last.op != Op::TOVAR && last.op != Op::FROMVAR &&
                   last.op != Op::I2F && last.op != Op::I2C && last.op != Op::C2F && last.op != Op::F2C &&
                   last.op != Op::CH2S;
    bool operand = last.b == v.r || (twoRegs && last.c == v.r);
    // The temporary can also be an operand. Redirecting `CONCAT 9, 9, 10` to local 3 leaves the
    // left string in register 9, so its mark must stay for it to be released. If the temporary was
    // only the destination, it never received a value and loses the mark.
    if (!operand && static_cast<size_t>(v.r) < fs_->managedReg.size())
        fs_->managedReg[static_cast<size_t>(v.r)] = false;
    // The instruction now belongs to the local, so it must not be taken for a fresh temporary
    // result again. Setting v to None tells the caller that nothing is left to store.
    lastResultPc_ = -1;
    FreeReg(v.r);
    v.k = EK::None;
    return true;
}

// `s := s + a + b ...` on a local string: the parts after s are joined
// first (short copies) and appended to s in place at the end, instead of s
// being copied once per part, which made building a string in a loop take
// time growing with the square of its length. s is read at the end instead
// of before the parts, so the parts' code may neither write s nor take an
// address (a var argument, a nested routine's frame), and s is changed only
// after every part was computed, as before.
bool Parser::AppendChain(Exp& v, int local) {
    if (v.k != EK::Temp || v.r < fs_->nlocals || !v.tj.empty() || !v.fj.empty()) return false;
    std::vector<Instr>& code = fs_->proc->code;
    // the last join, followed only by the release of other temps
    size_t last = code.size();
    // Releases of other temporaries after the last join do not affect the result, so they are
    // stepped over. A release of v itself ends the scan, and the test below then rejects the
    // chain.
    while (last > 0 && code[last - 1].op == Op::CLEAR && code[last - 1].a != v.r)
        --last;
    if (last == 0 || code[last - 1].op != Op::CONCAT || code[last - 1].a != v.r) return false;
    --last;
    // back along the joins to the one that starts with s
    size_t first = last;
    // The left operand of each join leads to the one before it. For `s + a + b` the last join
    // reads t and b; the nearest earlier instruction with t in its a field must be the join that
    // reads s and a. If that one is not a CONCAT, or the operand is a local, the value was not
    // built as a chain from s.
    while (code[first].b != local) {
        const uint16_t t = code[first].b;
        if (t < fs_->nlocals || t == code[first].c) return false;
        size_t i = first;
        while (i > 0 && code[i - 1].a != t)
            --i;
        if (i == 0 || code[i - 1].op != Op::CONCAT) return false;
        first = i - 1;
    }
    // A chain that begins with `s + s` is refused, as its first part would be the very string
    // being extended.
    if (code[first].c == local) return false;
    // The check starts after the first join because the code before it already ran before s was
    // read. Any later instruction naming s in its a field counts as a write, even if it only
    // reads. ADDRR also catches calls of routines nested here, since their link is made with it.
    for (size_t i = first + 1; i < code.size(); ++i) {
        const Instr& in = code[i];
        if (in.a == local || in.op == Op::ADDRR || in.op == Op::CALLPTR) return false;
    }
    Instr& start = code[first];
    // With s in register 3, a in 4 and the temporary 9, `CONCAT 9, 3, 4` becomes `APPEND 3, 4`.
    // Retarget does not take this form when releases follow the join, as the join is then no
    // longer the last instruction.
    if (first == last) {
        // s + a alone, its temps released after it
        start.op = Op::APPEND;
        start.b = start.c;
        start.c = 0;
        start.a = static_cast<uint16_t>(local);
        // the temp holds nothing now unless it is the part appended
        if (start.b != v.r && static_cast<size_t>(v.r) < fs_->managedReg.size())
            fs_->managedReg[static_cast<size_t>(v.r)] = false;
        FreeReg(v.r);
        v.k = EK::None;
        return true;
    }
    // The first join now only has to bring its part into the temporary. If the part is there
    // already, the instruction becomes a NOP instead of being erased, so that jump targets and
    // stored code positions stay valid; dropped records its place.
    if (start.a == start.c) {
        start.op = Op::NOP;
        start.a = start.b = start.c = 0;
        fs_->dropped.push_back(static_cast<int>(first));
    } else {
        start.op = Op::MOVEM;
        start.b = start.c;
        start.c = 0;
    }
    // With s in 3, a in 4, b in 5 and the temporary 9, `CONCAT 9, 3, 4` and `CONCAT 9, 9, 5` have
    // become `MOVEM 9, 4` and `CONCAT 9, 9, 5`. This append then adds the joined a and b to s.
    Emit(Op::APPEND, local, v.r);
    FreeExp(v);
    v.k = EK::None;
    return true;
}

// Leaves the enclosing try blocks down to toDepth, as Exit/Break/Continue do.
void Parser::BranchOut(size_t toDepth) {
    // The blocks are left from the innermost outwards: with three open and toDepth 1, index 2
    // comes before index 1. The list itself is not shortened, because the source after the Exit or
    // Break still lies inside these blocks.
    for (size_t i = fs_->tries.size(); i-- > toDepth;) {
        TryCtx& t = fs_->tries[i];
        // A block whose handler is being compiled is left by ending the exception. In any other
        // block the try entry is popped first and its FINCALL follows, so the cleanup no longer
        // runs under the block it belongs to.
        if (t.inHandler) {
            Emit(Op::EXCEND);
        } else {
            Emit(Op::POPTRY);
            // The target is not known while the block is still being compiled. The call is emitted
            // with 0 and its position is stored in the block's finCalls, so that it can be
            // completed later.
            t.finCalls.push_back(EmitBx(Op::FINCALL, 0, 0));
        }
    }
}

} // namespace vor::pascal::detail
