// The compiler: statements.
#include "pascal/parser.hpp"
#include "pascal/peephole.hpp"

namespace vor::pascal::detail {

// ======================================================================
// statements
// ======================================================================

void Parser::LineMark(SrcPos p) {
    // Without debug info no LINE instructions exist at all. With it, a second mark for the same
    // row and unit is dropped only while the previous instruction is itself a LINE, so code
    // already emitted for that row does not suppress a new mark.
    if (!opt_.debugInfo) return;
    if (p.row == lastLine_.row && p.unit == lastLine_.unit && fs_ && !fs_->proc->code.empty() &&
        fs_->proc->code.back().op == Op::LINE)
        return;
    lastLine_ = p;
    // The position reaches Emit through prev_, so prev_ is swapped just for this one instruction.
    // It has to be put back, as later code reads prev_ as the last token consumed.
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

// Parses statements up to one of the tokens in ends, which is left unconsumed: the caller expects
// it and so can tell which one came. An empty list is valid, and end of file stops the loop
// whatever ends holds.
void Parser::StatementList(std::initializer_list<Tok> ends) {
    for (;;) {
        for (Tok t : ends)
            if (tok_.tok == t) return;
        if (tok_.tok == Tok::Eof) return;
        // The error count is taken before the statement so that a statement which already reported
        // something does not also produce "';' expected".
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
        // A semicolon resumes with the next statement and a token from ends returns to the caller.
        // Any other stopping token, such as an ELSE inside a BEGIN block, is consumed here;
        // otherwise the loop would meet it again and never advance.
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
    // Nested statements come back through this method, so the depth check bounds the recursion.
    // Past the limit the rest of the statement is skipped instead of parsed.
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
    // An empty statement. The token is not consumed, because it belongs to the statement list or
    // the construct around it.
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
        // The offending token is consumed so that parsing advances even when nothing could be made
        // of it.
        Next();
    }
    // every temp of a statement is released at its end
    while (fs_->nactive > top)
        FreeReg(fs_->nactive - 1);
}

// Parses the designator first and decides afterwards: with ':=' behind it, it is the target of a
// store; without, only a call or a property read may stand alone. The calls themselves are
// compiled by Designator.
void Parser::AssignOrCall() {
    SrcPos at = tok_.pos;
    Exp lv = Designator(-1);
    if (Accept(Tok::Assign)) {
        // The error does not stop the parse. The right-hand side is still compiled and handed to
        // Assign, so its own errors are reported and the tokens are consumed.
        if (lv.readOnly || lv.k == EK::Const || lv.k == EK::Temp || lv.k == EK::TypeRef ||
            lv.k == EK::ProcRef || lv.k == EK::Void) {
            if (lv.t != tErr_) Error(at, "Left side cannot be assigned to");
        }
        // A plain register variable is offered as the place to compute the value, which lets
        // Assign find the work already done. A by-reference variable gets no hint, since its
        // register holds a reference that the result would overwrite.
        int hint = (lv.k == EK::Reg && !(lv.sym && lv.sym->byRef)) ? lv.r : -1;
        SetHintScope sh(*this, lv.t);
        Exp v = Expr(hint);
        Assign(lv, std::move(v), at);
        return;
    }
    if (lv.k == EK::Prop) { // a property read as a statement: call the getter
        ToReg(lv);
    } else if (lv.k == EK::ProcRef) {
        // a procedural variable called without arguments is handled in Designator; a
        // routine named without the arguments it needs is no statement
        if (lv.sym && lv.sym->k == Sym::K::Proc) Error(at, "Not enough actual parameters");
    } else if (lv.k != EK::Void && lv.k != EK::Temp && lv.t != tErr_) {
        Error(at, "Statement expected");
    }
    FreeExp(lv);
}

// Converts v to the type of the target, then stores it according to the kind of lv. Most kinds
// have three store instructions: one for value types such as records, one for managed types and
// one for plain scalars. The value test comes first, so it wins if both would apply. Registers
// held by v and lv are freed on the way out.
void Parser::Assign(Exp& lv, Exp v, SrcPos at) {
    v = Convert(std::move(v), lv.t, at);
    // A condition may still exist only as a comparison or as pending true and false jumps. It must
    // become a value in a register before it can be stored.
    if (!v.tj.empty() || !v.fj.empty() || v.k == EK::Cmp) ToReg(v);
    VKind k = KindOf(lv.t);
    bool managed = IsManaged(k), value = IsValueType(lv.t);
    switch (lv.k) {
    case EK::Reg: {
        if (lv.sym && lv.sym->byRef) {
            Exp ref = lv;
            ref.k = EK::Ref;
            // The register of a by-reference variable holds a reference, so the store goes through
            // it. The register belongs to the variable and is therefore not freed.
            int r = ToReg(v);
            Emit(value ? Op::STREFREC : managed ? Op::STREFM : Op::STREF, lv.r, r);
            FreeExp(v);
            break;
        }
        if (v.k == EK::Temp && v.r == lv.r) break;           // computed in place
        if (v.k == EK::Elem && !value && !managed) ToReg(v); // the element may be read straight into lv
        // From here the cheapest way that works is taken: redirect the value into lv.r, append to
        // a string in place, load a constant directly, and last of all evaluate into some register
        // and move it.
        if (Retarget(v, lv.r)) break;
        if (k == VKind::String && AppendChain(v, lv.r)) break;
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
        // For a global, lv.r is an index that goes into the wide operand, not a register, so there
        // is nothing of lv to free.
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
        // refPc is the position of the instruction that fetched the array, or negative if there
        // was none. The opcode and its target register are both checked before that instruction is
        // rewritten.
        Instr* fetch = lv.refPc >= 0 ? &fs_->proc->code[static_cast<size_t>(lv.refPc)] : nullptr;
        if (!value && !managed && fetch && fetch->op == Op::LDREFM && fetch->a == lv.r) {
            // the array is a var parameter: store through its reference and
            // leave out the fetch (and the release of what it held)
            fetch->op = Op::NOP;
            // The fetch is overwritten, not erased: erasing it would shift every later instruction
            // and invalidate positions already recorded for jumps. Its position is noted in
            // dropped. The managed flag of the register is cleared before FreeExp, because the
            // array no longer arrives there.
            fetch->a = fetch->b = fetch->c = 0;
            fs_->dropped.push_back(lv.refPc);
            if (static_cast<size_t>(lv.r) < fs_->managedReg.size())
                fs_->managedReg[static_cast<size_t>(lv.r)] = false;
            Emit(Op::SETER, lv.baseR, lv.r2, r);
        } else {
            Emit(value ? Op::SETEREC : managed ? Op::SETEM : Op::SETE, lv.r, lv.r2, r);
        }
        FreeExp(v);
        FreeExp(lv);
        break;
    }
    case EK::Field: {
        int r = ToReg(v);
        // The shortcut is limited to scalar fields whose base is a temporary, that is a register
        // at or above nlocals, and whose base nobody else still needs. A local record has to be
        // changed in its own register.
        if (!value && !managed && lv.r >= fs_->nlocals && !lv.keepBase) {
            if (const int fetch = ElementFetchOf(lv.r); fetch >= 0) {
                // a scalar field of a record element: stored into the element at
                // once, without holding the record in between
                const Instr at = fs_->proc->code[static_cast<size_t>(fetch)];
                // The fetch was copied first because its b and c operands, the array and the
                // index, are still needed for the SETEF below.
                fs_->proc->code[static_cast<size_t>(fetch)] = Instr{Op::NOP, 0, 0, 0};
                fs_->dropped.push_back(fetch);
                Emit(Op::SETEF, at.b, at.c, r);
                // SETEF already uses its three operands for array, index and value, so the field
                // travels in the a operand of the instruction behind it. The two must stay
                // adjacent.
                Emit(Op::NOP, lv.r2);
                if (static_cast<size_t>(lv.r) < fs_->managedReg.size())
                    fs_->managedReg[static_cast<size_t>(lv.r)] = false;
                FreeExp(v);
                FreeExp(lv);
                break;
            }
        }
        Emit(value ? Op::SETFREC : managed ? Op::SETFM : Op::SETF, lv.r, lv.r2, r);
        FreeExp(v);
        FreeExp(lv);
        break;
    }
    case EK::StrChar: {
        // lv.sym holds the string variable; its address is in lv.selfReg
        int r = ToReg(v);
        // A negative selfReg means no address has been computed yet. It is built here, from the
        // global index or from the register of the variable, in a temporary that is freed first
        // because it was allocated last.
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
        // The setter is imported on the first assignment and its number kept in the member, so
        // later assignments reuse it. Its signature is the index parameters followed by VALUE: a
        // property with one index gets a setter with two parameters.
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
        // With self in register 5 and two index arguments, the value must land in 5 + 1 + 2 = 8,
        // directly behind them, because HCALL finds its arguments by position from self.
        ToRegAt(v, slot);
        Emit(Op::HCALL, lv.selfReg, lv.selfReg, m->setImport);
        // The managed flags of the value and the index arguments are cleared before their
        // registers are freed. The registers go back from the highest down, with self last.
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
        // Targets that cannot be stored to end up here. AssignOrCall has reported them already, so
        // only the value is released.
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
    // After GoIfTrue a true condition falls through into the THEN branch, while c.fj lists the
    // jumps taken when it is false; their targets are patched once known.
    GoIfTrue(c);
    std::vector<int> f = std::move(c.fj);
    Expect(Tok::Then);
    Statement();
    if (Accept(Tok::Else)) {
        // The jump that ends the THEN branch is emitted before the false jumps are patched, so
        // that they land behind it, at the start of the ELSE branch.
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
    // Forgetting the last mark forces a LINE at top even if the previous instruction is a LINE for
    // the same row. Otherwise the mark would lie before the loop and run once instead of with each
    // test.
    lastLine_ = SrcPos{0xFFFF, 0, 0};
    LineMark(line);
    SrcPos at = tok_.pos;
    Exp c = Expr();
    c = Convert(std::move(c), tBool_, at);
    GoIfTrue(c);
    std::vector<int> f = std::move(c.fj);
    // The instructions from top up to body are exactly the test, which is the range
    // TestAgainAtTheEnd may copy.
    int body = Here();
    Expect(Tok::Do);
    // The context collects the jumps of break and continue. It also records how many try blocks
    // were open outside the loop, which separates them from those opened in its body.
    fs_->loops.push_back(LoopCtx{{}, {}, fs_->tries.size()});
    Statement();
    LoopCtx l = std::move(fs_->loops.back());
    fs_->loops.pop_back();
    int test = Here();
    // If the test was copied, continue goes to the copy, which starts at test. If not, a jump back
    // to top closes the loop and continue goes to top. The exits are patched after this, so they
    // land behind whichever was emitted.
    if (!TestAgainAtTheEnd(top, body, f)) {
        Patch(Jump(), top);
        test = top;
    }
    PatchList(l.continues, test);
    PatchList(f, Here());
    PatchList(l.breaks, Here());
}

namespace {
// The conditional jumps with a 16-bit offset and their opposites.
Op InvertedJump(Op op) {
    // The opposite of "less" is "greater or equal": JLTI pairs with JGEI, not JGTI, or equal
    // operands would take the wrong way.
    switch (op) {
    case Op::JEQI:
        return Op::JNEI;
    case Op::JNEI:
        return Op::JEQI;
    case Op::JLTI:
        return Op::JGEI;
    case Op::JGEI:
        return Op::JLTI;
    case Op::JLEI:
        return Op::JGTI;
    case Op::JGTI:
        return Op::JLEI;
    case Op::JEQIK:
        return Op::JNEIK;
    case Op::JNEIK:
        return Op::JEQIK;
    case Op::JLTIK:
        return Op::JGEIK;
    case Op::JGEIK:
        return Op::JLTIK;
    case Op::JEQKT:
        return Op::JNEKT;
    case Op::JNEKT:
        return Op::JEQKT;
    case Op::JLTKT:
        return Op::JGEKT;
    case Op::JGEKT:
        return Op::JLTKT;
    case Op::JLEKT:
        return Op::JGTKT;
    case Op::JGTKT:
        return Op::JLEKT;
    case Op::JLEIK:
        return Op::JGTIK;
    case Op::JGTIK:
        return Op::JLEIK;
    default:
        // NOP tells the caller that the instruction has no opposite here, and the test is then not
        // copied.
        return Op::NOP;
    }
}

bool IsJump(Op op) {
    return JumpFormOf(op) != JumpForm::None;
}
} // namespace

// A while loop whose test is a few straight instructions ending in one
// compare-and-jump repeats the test after the body, with the jump turned
// round to the body: one jump fewer on every round.
bool Parser::TestAgainAtTheEnd(int aTop, int aBody, const std::vector<int>& aExits) {
    constexpr int kMostCopied = 8;
    const int n = aBody - aTop;
    // The only exit must be the last instruction of the test. With the test at 10 to 12 and the
    // body at 13, n is 3 and the single exit has to be at 12. A condition with several exits, as
    // from a short-circuit AND, is refused.
    if (n < 1 || n > kMostCopied || aExits.size() != 1 || aExits[0] != aBody - 1) return false;
    Proc* p = fs_->proc;
    const Instr last = p->code[static_cast<size_t>(aBody - 1)];
    const Op inverted = InvertedJump(last.op);
    if (inverted == Op::NOP) return false;
    // A jump inside the test holds a relative offset, which would point elsewhere in the copy.
    for (int i = aTop; i < aBody - 1; ++i)
        if (IsJump(p->code[static_cast<size_t>(i)].op)) return false;
    // The offset counts from behind the jump. With the body at 13, the copy starting at 40 and n =
    // 3, it is 13 - 43 = -30; it has to fit 16 bits.
    if (aBody - (Here() + n) < INT16_MIN) return false;
    // The range is copied out first, since push_back may move the very storage it would be
    // reading. Code and lines are extended together to keep one line entry per instruction.
    const std::vector<Instr> code(p->code.begin() + aTop, p->code.begin() + aBody);
    const std::vector<LineInfo> lines(p->lines.begin() + aTop, p->lines.begin() + aBody);
    for (size_t i = 0; i < code.size(); ++i) {
        p->code.push_back(code[i]);
        p->lines.push_back(lines[i]);
    }
    // The original jump leaves the loop when the test fails; the copy enters the body when it
    // holds, so JGEIK becomes JLTIK. Patch then replaces the copied offset, and a failed test
    // falls out of the loop.
    p->code.back().op = inverted;
    Patch(Here() - 1, aBody);
    return true;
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
    // Continue goes to the test, not to top, so the UNTIL condition is still evaluated.
    PatchList(l.continues, Here());
    lastLine_ = SrcPos{0xFFFF, 0, 0};
    LineMark(prev_.pos);
    SrcPos at = tok_.pos;
    Exp c = Expr();
    c = Convert(std::move(c), tBool_, at);
    GoIfTrue(c);
    // A false condition goes back to the body and a true one falls through, so the body runs at
    // least once.
    PatchList(c.fj, top);
    PatchList(l.breaks, Here());
}

// for -> FOR ident ':=' expr (TO|DOWNTO) expr DO stat
void Parser::ForStat() {
    Next();
    SrcPos at = tok_.pos;
    std::string name = ExpectIdent();
    Sym* s = Find(UpperName(name));
    // The loop instructions work on the variable's own register. This rules out by-reference
    // variables, globals and locals of an enclosing routine.
    if (!s || s->k != Sym::K::LVar || s->byRef || s->fs != fs_) {
        if (!s)
            Error(at, "Unknown identifier '" + name + "'");
        else
            Error(at, "For loop control variable must be a local variable");
        // The header is skipped, but the body is still compiled so that its errors are found too.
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
    // The limit gets a register of its own that stays reserved through the whole loop. It is
    // evaluated once, after the start value has been assigned, and changes made in the body to
    // variables it used have no effect on it.
    int lim = AllocReg();
    Exp b = Expr();
    b = Convert(std::move(b), s->t, at);
    ToRegAt(b, lim);
    SetTop(lim + 1);
    Expect(Tok::Do);
    // This test before the first round allows for zero rounds: "for i := 5 to 3" leaves at once
    // because 5 > 3. With DOWNTO the comparison is reversed.
    int skip = Emit(down ? Op::JLTI : Op::JGTI, v, lim, 0);
    int body = Here();
    fs_->loops.push_back(LoopCtx{{}, {}, fs_->tries.size()});
    Statement();
    LoopCtx l = std::move(fs_->loops.back());
    fs_->loops.pop_back();
    // Continue lands on the FORI or FORD instruction, so the variable still advances.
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
    // Only string selectors are compared with EQS; a Char is treated as an ordinal like integers
    // and enumerations.
    bool isStr = sel.t->k == TK::String || sel.t->k == TK::Char;
    if (sel.t->k == TK::Char) isStr = false;
    if (!isStr && !IsOrdinal(sel.t) && sel.t != tErr_) Error(at, "Ordinal type required");
    // The selector is evaluated once and kept in r, which every label test below reads.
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
                    // k holds first the lower and then the upper bound. For 3..7 a selector of 2
                    // skips ahead because 2 < 3, while 5 passes and hits because 5 <= 7. A
                    // reversed range such as 7..3 matches nothing.
                    LoadConst(lo, k);
                    int skip = Emit(Op::JLTI, r, k, 0);
                    LoadConst(hi, k);
                    hits.push_back(Emit(Op::JLEI, r, k, 0));
                    Patch(skip, Here());
                    FreeReg(k);
                } else if (lo.iv >= INT16_MIN && lo.iv <= INT16_MAX) {
                    // A label that fits 16 bits is put into the instruction itself and needs no
                    // register. It is stored as its unsigned bit pattern, so -1 goes in as 65535.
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
        // If no label matched, control arrives here and jumps to the next arm. The hits are
        // patched behind this jump, to the start of the statement.
        int next = Jump();
        PatchList(hits, Here());
        Statement();
        // Each arm ends with a jump past the whole CASE, so control does not run on into the label
        // tests of the next arm.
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
    // Whether this is EXCEPT or FINALLY is known only after the body, so TRY is emitted with the
    // kind bit clear and completed later.
    StatementList({Tok::Except, Tok::Finally});
    if (Accept(Tok::Finally)) {
        fs_->tries[depth - 1].isFinally = true;
        // With 5 active registers A was 5 << 1 = 10 and now becomes 11.
        fs_->proc->code[static_cast<size_t>(t)].a |= 1;
        // exits inside the body were emitted while the kind was still unknown: they
        // registered FINCALLs in the context
        TryCtx ctx = std::move(fs_->tries.back());
        // The context is removed before the FINALLY part is compiled, so an exit written there
        // does not count as leaving this try again.
        fs_->tries.pop_back();
        // The FINALLY code exists once and is reached in three ways: by a FINCALL at the normal
        // end of the body, by the FINCALLs of early exits, and through the TRY target on an
        // exception. FINRET ends it, and the normal path then takes the jump behind it.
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
    // A body that ends normally closes the try and jumps over all handlers.
    Emit(Op::POPTRY);
    int j = Jump();
    Patch(t, Here());
    std::vector<int> ends;
    fs_->tries.push_back(TryCtx{false, true, {}}); // inside a handler: exits end the handling
    // ON is no keyword to the scanner; it arrives as an identifier and is recognised by its text,
    // in any case.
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
            // er receives the exception object, whether or not the handler names it. When the
            // class does not match, EXCON jumps to the next handler, or to the ELSE or RERAISE
            // after the last one.
            int er = AllocReg();
            int test = Emit(Op::EXCON, er, ClassIndex(ucls), 0);
            Sym* old = nullptr;
            std::string uvar = UpperName(var);
            // The handler variable is visible only inside its own statement. A symbol of the same
            // name is saved and put back afterwards; without one the entry is erased.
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
            // The handling is ended before the jump out, on the path of the matching handler only.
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
            // No handler matched and there is no ELSE, so the exception is passed on outwards.
            Emit(Op::RERAISE);
        }
    } else {
        StatementList({Tok::End});
        Emit(Op::EXCEND);
    }
    // The handler context stays open until all handlers and the ELSE part are compiled, because
    // RaiseStat looks for it when it meets a bare RAISE.
    fs_->tries.pop_back();
    Expect(Tok::End);
    PatchList(ends, Here());
    Patch(j, Here());
}

// raise -> RAISE [expr]
void Parser::RaiseStat() {
    Next();
    // RAISE without an object is recognised by the token that follows it.
    if (tok_.tok == Tok::Semi || tok_.tok == Tok::End || tok_.tok == Tok::Else || tok_.tok == Tok::Until) {
        bool inHandler = false;
        // Any enclosing level counts, so a bare RAISE is also accepted in a try block nested
        // inside a handler.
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
            // In a do-while loop continue goes to the condition, so a following comma is still
            // accepted and the remaining designators are parsed.
            continue;
        }
        int r;
        if (e.t->k == TK::Record && e.k == EK::Reg && !(e.sym && e.sym->byRef)) {
            r = e.r; // a local record: its register holds it
        } else {
            r = ToTemp(e);
            // The temporary stays reserved while the body is compiled, since fields named there
            // are reached through this register. Statement releases it when the whole WITH ends.
            SetTop(std::max(fs_->nactive, r + 1));
        }
        // withs and withReadOnly grow and shrink together. Designators after the first are parsed
        // with the earlier ones already open, so in "with a, b" the b may be a field of a.
        fs_->withs.push_back({r, e.t});
        fs_->withReadOnly.push_back(e.readOnly);
        ++n;
    } while (Accept(Tok::Comma));
    Expect(Tok::Do);
    int top = fs_->nactive;
    Statement();
    (void)top;
    // Only entries actually pushed are removed: n does not count designators that were rejected.
    for (size_t i = 0; i < n; ++i) {
        fs_->withs.pop_back();
        fs_->withReadOnly.pop_back();
    }
}

} // namespace vor::pascal::detail
