// The last pass over a procedure's byte code; see peephole.hpp.
#include "pascal/peephole.hpp"

#include <cstdint>
#include <iterator>

namespace vor::pascal {

JumpForm JumpFormOf(Op op) {
    switch (op) {
    case Op::JMP:
    case Op::JT:
    case Op::JF:
    case Op::TRY:
    case Op::FINCALL:
        return JumpForm::Bx;
    case Op::JEQI:
    case Op::JNEI:
    case Op::JLTI:
    case Op::JLEI:
    case Op::JGTI:
    case Op::JGEI:
    case Op::JEQIK:
    case Op::JNEIK:
    case Op::JLTIK:
    case Op::JLEIK:
    case Op::JGTIK:
    case Op::JGEIK:
    case Op::JEQKT:
    case Op::JNEKT:
    case Op::JLTKT:
    case Op::JLEKT:
    case Op::JGTKT:
    case Op::JGEKT:
    case Op::FORI:
    case Op::FORD:
    case Op::EXCON:
        return JumpForm::SC;
    default:
        return JumpForm::None;
    }
}

namespace {

// The compare-and-jumps of a register with a register, in the order of the
// fused instructions of each fetch.
constexpr Op kCompareJumps[] = {Op::JEQI, Op::JNEI, Op::JLTI, Op::JLEI, Op::JGTI, Op::JGEI};
constexpr Op kFusedDirect[] = {Op::GEJEQ, Op::GEJNE, Op::GEJLT, Op::GEJLE, Op::GEJGT, Op::GEJGE};
constexpr Op kFusedThroughRef[] = {Op::GRJEQ, Op::GRJNE, Op::GRJLT, Op::GRJLE, Op::GRJGT, Op::GRJGE};
constexpr Op kStepDirect[] = {Op::IGEJEQ, Op::IGEJNE, Op::IGEJLT, Op::IGEJLE, Op::IGEJGT, Op::IGEJGE};
constexpr Op kStepThroughRef[] = {Op::IGRJEQ, Op::IGRJNE, Op::IGRJLT, Op::IGRJLE, Op::IGRJGT, Op::IGRJGE};
constexpr Op kWhileDirect[] = {Op::WGEJEQ, Op::WGEJNE, Op::WGEJLT, Op::WGEJLE, Op::WGEJGT, Op::WGEJGE};
constexpr Op kWhileThroughRef[] = {Op::WGRJEQ, Op::WGRJNE, Op::WGRJLT, Op::WGRJLE, Op::WGRJGT, Op::WGRJGE};
// the compare that holds where the one at the same place in kCompareJumps fails
constexpr size_t kOpposite[] = {1, 0, 5, 4, 3, 2};

} // namespace

Op FusedElementJump(Op aFetch, Op aJump) {
    if (aFetch != Op::GETE && aFetch != Op::GETER) return Op::NOP;
    for (size_t i = 0; i < std::size(kCompareJumps); ++i)
        if (kCompareJumps[i] == aJump) return aFetch == Op::GETE ? kFusedDirect[i] : kFusedThroughRef[i];
    return Op::NOP;
}

Op JumpOfFused(Op aFused) {
    for (size_t i = 0; i < std::size(kCompareJumps); ++i)
        if (kFusedDirect[i] == aFused || kFusedThroughRef[i] == aFused) return kCompareJumps[i];
    return Op::NOP;
}

Op StepAndFusedFetch(Op aFused) {
    for (size_t i = 0; i < std::size(kCompareJumps); ++i) {
        if (kFusedDirect[i] == aFused) return kStepDirect[i];
        if (kFusedThroughRef[i] == aFused) return kStepThroughRef[i];
    }
    return Op::NOP;
}

Op FusedFetchOfStep(Op aStep) {
    for (size_t i = 0; i < std::size(kCompareJumps); ++i) {
        if (kStepDirect[i] == aStep) return kFusedDirect[i];
        if (kStepThroughRef[i] == aStep) return kFusedThroughRef[i];
    }
    return Op::NOP;
}

bool IsScanLoop(const Instr* aWords) {
    const Instr& step = aWords[0];
    const Instr& fetch = aWords[1];
    const Instr& jump = aWords[2];
    const uint16_t index = step.a, element = fetch.a, other = jump.b, array = fetch.b;
    return step.b == index && fetch.c == index && jump.a == element && jump.sC() == -3 && index != element &&
           index != other && index != array && element != other && element != array && other != array;
}

Op WhileOfFused(Op aFused) {
    // the fused fetches are one run of the list: most instructions leave here
    if (aFused < Op::GEJEQ || aFused > Op::GRJGE) return Op::NOP;
    for (size_t i = 0; i < std::size(kCompareJumps); ++i) {
        if (kFusedDirect[i] == aFused) return kWhileDirect[i];
        if (kFusedThroughRef[i] == aFused) return kWhileThroughRef[i];
    }
    return Op::NOP;
}

Op FusedOfWhile(Op aWhile) {
    for (size_t i = 0; i < std::size(kCompareJumps); ++i) {
        if (kWhileDirect[i] == aWhile) return kFusedDirect[i];
        if (kWhileThroughRef[i] == aWhile) return kFusedThroughRef[i];
    }
    return Op::NOP;
}

bool IsWhileScan(const Instr* aWords, Op aFused) {
    for (size_t i = 0; i < std::size(kCompareJumps); ++i) {
        const bool direct = kFusedDirect[i] == aFused;
        if (!direct && kFusedThroughRef[i] != aFused) continue;
        const Instr &test = aWords[0], &leave = aWords[1], &loop = aWords[2], &fetch = aWords[3],
                    &back = aWords[4];
        const Op loopOp = (direct ? kStepDirect : kStepThroughRef)[kOpposite[i]];
        return leave.op == kCompareJumps[i] && leave.a == test.a && leave.sC() == 3 && loop.op == loopOp &&
               fetch.op == (direct ? kFusedDirect : kFusedThroughRef)[kOpposite[i]] && fetch.a == test.a &&
               fetch.b == test.b && fetch.c == test.c && back.op == kCompareJumps[kOpposite[i]] &&
               back.b == leave.b && IsScanLoop(&loop);
    }
    return false;
}

Op SwapOfFetch(Op aFetch) {
    return aFetch == Op::GETE ? Op::SWAPE : aFetch == Op::GETER ? Op::SWAPER : Op::NOP;
}

Op FetchOfSwap(Op aSwap) {
    return aSwap == Op::SWAPE ? Op::GETE : aSwap == Op::SWAPER ? Op::GETER : Op::NOP;
}

bool IsSwap(const Instr* aWords, Op aFetch) {
    const Op store = aFetch == Op::GETE ? Op::SETE : aFetch == Op::GETER ? Op::SETER : Op::NOP;
    if (store == Op::NOP) return false;
    const Instr &first = aWords[0], &second = aWords[1], &third = aWords[2], &fourth = aWords[3];
    const uint16_t t = first.a, array = first.b, i = first.c, u = second.a, j = second.c;
    if (second.op != aFetch || second.b != array) return false;
    if (third.op != store || third.a != array || third.b != i || third.c != u) return false;
    if (fourth.op != store || fourth.a != array || fourth.b != j || fourth.c != t) return false;
    return t != u && t != array && t != i && t != j && u != array && u != i && u != j;
}

namespace {

// Jumps that may go straight to where a jump they land on goes: the ones
// that do nothing else on the way (a loop step, a try or a finally call
// keep their target).
bool Threadable(Op op) {
    return op == Op::JMP || op == Op::JT || op == Op::JF ||
           (JumpFormOf(op) == JumpForm::SC && op != Op::FORI && op != Op::FORD && op != Op::EXCON);
}

// The compare-and-jump with its operands swapped: the same test.
Op MirroredJump(Op op) {
    switch (op) {
    case Op::JLTI:
        return Op::JGTI;
    case Op::JGTI:
        return Op::JLTI;
    case Op::JLEI:
        return Op::JGEI;
    case Op::JGEI:
        return Op::JLEI;
    default: // = and <> read the same both ways
        return op;
    }
}

int64_t TargetOf(const Instr& in, int64_t at) {
    return at + 1 + (JumpFormOf(in.op) == JumpForm::Bx ? in.Bx() : in.sC());
}

// Points the jump at aTarget; false when the offset does not fit its field.
bool SetTarget(Instr& in, int64_t at, int64_t aTarget) {
    const int64_t off = aTarget - (at + 1);
    if (JumpFormOf(in.op) == JumpForm::Bx) {
        if (off < INT32_MIN || off > INT32_MAX) return false;
        const auto u = static_cast<uint32_t>(static_cast<int32_t>(off));
        in.b = static_cast<uint16_t>(u & 0xFFFF);
        in.c = static_cast<uint16_t>(u >> 16);
        return true;
    }
    if (off < INT16_MIN || off > INT16_MAX) return false;
    in.c = static_cast<uint16_t>(static_cast<int16_t>(off));
    return true;
}

// Takes the dropped instructions out of aProc's code: aPlace is where each
// one that stays goes, and every jump follows.
void TakeOut(Proc& aProc, const std::vector<bool>& aDrop, const std::vector<int64_t>& aPlace) {
    std::vector<Instr>& code = aProc.code;
    const auto n = static_cast<int64_t>(code.size());
    std::vector<Instr> out;
    std::vector<LineInfo> lines;
    out.reserve(static_cast<size_t>(aPlace[static_cast<size_t>(n)]));
    lines.reserve(out.capacity());
    for (int64_t i = 0; i < n; ++i) {
        if (aDrop[static_cast<size_t>(i)]) continue;
        Instr in = code[static_cast<size_t>(i)];
        if (JumpFormOf(in.op) != JumpForm::None) {
            const int64_t t = TargetOf(in, i);
            // offsets only shrink here, so they still fit their fields
            if (t >= 0 && t <= n)
                SetTarget(in, aPlace[static_cast<size_t>(i)], aPlace[static_cast<size_t>(t)]);
        }
        out.push_back(in);
        if (static_cast<size_t>(i) < aProc.lines.size()) lines.push_back(aProc.lines[static_cast<size_t>(i)]);
    }
    code = std::move(out);
    if (lines.size() == code.size()) aProc.lines = std::move(lines);
}

} // namespace

void TidyCode(Proc& aProc, const std::vector<int>& aDropped) {
    std::vector<Instr>& code = aProc.code;
    const auto n = static_cast<int64_t>(code.size());
    std::vector<bool> drop(static_cast<size_t>(n), false);
    for (int d : aDropped)
        if (d >= 0 && d < n && code[static_cast<size_t>(d)].op == Op::NOP)
            drop[static_cast<size_t>(d)] = true;

    // Jumps onto jumps go on at once (a few links at most: chains are short
    // and a loop of jumps must not hold the pass up); a jump onto a return
    // returns; a jump to the next instruction goes.
    constexpr int kMostLinks = 8;
    for (int64_t i = 0; i < n; ++i) {
        Instr& in = code[static_cast<size_t>(i)];
        if (!Threadable(in.op)) continue;
        int64_t t = TargetOf(in, i);
        for (int links = 0; links < kMostLinks && t >= 0 && t < n; ++links) {
            const Instr& at = code[static_cast<size_t>(t)];
            if (at.op != Op::JMP || drop[static_cast<size_t>(t)]) break;
            const int64_t next = TargetOf(at, t);
            if (next == t) break; // a jump onto itself
            t = next;
        }
        if (t < 0 || t >= n) continue;
        if (in.op == Op::JMP && code[static_cast<size_t>(t)].op == Op::RET) {
            in = Instr{Op::RET, 0, 0, 0};
            continue;
        }
        Instr moved = in;
        if (SetTarget(moved, i, t)) in = moved;
        if (in.op == Op::JMP && t == i + 1) drop[static_cast<size_t>(i)] = true;
    }

    // Where jumps land, and where a finally block comes back to: an
    // instruction there starts a path of its own and is not merged into the
    // one before it.
    std::vector<bool> target(static_cast<size_t>(n) + 1, false);
    for (int64_t i = 0; i < n; ++i) {
        const Instr& in = code[static_cast<size_t>(i)];
        if (JumpFormOf(in.op) != JumpForm::None) {
            const int64_t t = TargetOf(in, i);
            if (t >= 0 && t <= n) target[static_cast<size_t>(t)] = true;
        }
        if (in.op == Op::FINCALL) target[static_cast<size_t>(i) + 1] = true;
    }

    // Two scalar moves into neighbouring registers (arguments of a call, as
    // a rule) are one instruction; it makes them in the same order.
    for (int64_t i = 0; i + 1 < n; ++i) {
        Instr& first = code[static_cast<size_t>(i)];
        const Instr& second = code[static_cast<size_t>(i + 1)];
        if (first.op != Op::MOVE || second.op != Op::MOVE || drop[static_cast<size_t>(i)] ||
            drop[static_cast<size_t>(i + 1)] || target[static_cast<size_t>(i + 1)] || second.a != first.a + 1)
            continue;
        first = Instr{Op::MOVE2, first.a, first.b, second.b};
        drop[static_cast<size_t>(i + 1)] = true;
        ++i;
    }

    // An element fetch into the register a compare-and-jump right after it
    // tests: one instruction does both (the jump stays as the next word).
    // A jump that tests the element as its second operand is turned round
    // first (x < e is e > x).
    for (int64_t i = 0; i + 1 < n; ++i) {
        Instr& fetch = code[static_cast<size_t>(i)];
        Instr& jump = code[static_cast<size_t>(i + 1)];
        if (drop[static_cast<size_t>(i)] || FusedElementJump(fetch.op, jump.op) == Op::NOP) continue;
        if (jump.a != fetch.a && jump.b == fetch.a) {
            jump.b = jump.a;
            jump.a = fetch.a;
            jump.op = MirroredJump(jump.op);
        }
        if (jump.a == fetch.a) fetch.op = FusedElementJump(fetch.op, jump.op);
    }

    // A sum stored into one of its operands (x := x + y) adds to it in place.
    for (int64_t i = 0; i < n; ++i) {
        Instr& in = code[static_cast<size_t>(i)];
        if (in.op != Op::ADDI || (in.a != in.b && in.a != in.c)) continue;
        in = Instr{Op::ADDTO, in.a, in.a == in.b ? in.c : in.b, 0};
    }

    // A constant added to the register that a fused element fetch right
    // after it takes as its index (the step of a scan such as
    // while a[i] < p do Inc(i)): one instruction does the add as well. The
    // fetch and its jump stay, for whatever jumps to them.
    for (int64_t i = 0; i + 1 < n; ++i) {
        Instr& step = code[static_cast<size_t>(i)];
        const Instr& fetch = code[static_cast<size_t>(i + 1)];
        if (step.op != Op::ADDIK || drop[static_cast<size_t>(i)] || fetch.c != step.a) continue;
        const Op fused = StepAndFusedFetch(fetch.op);
        if (fused != Op::NOP) step.op = fused;
    }

    // The test of a while loop whose body steps the index of the element
    // it tests (while a[i] < p do Inc(i)), which leaves the loop when it
    // fails, and the step-and-fetch with its jump back after it, are one
    // instruction that runs the whole loop, when the step steps its own index
    // and the loop reads none of the registers it writes.
    for (int64_t i = 0; i + 4 < n; ++i) {
        Instr& test = code[static_cast<size_t>(i)];
        const Op whileOp = WhileOfFused(test.op);
        bool kept = whileOp != Op::NOP;
        for (int64_t k = 1; kept && k <= 4; ++k)
            kept = !drop[static_cast<size_t>(i + k)];
        if (kept && IsWhileScan(&test, test.op)) test.op = whileOp;
    }

    // Take the dropped instructions out: every place moves down by the number
    // of dropped ones before it, and a jump to a dropped one lands on the
    // next that stays.
    std::vector<int64_t> place(static_cast<size_t>(n) + 1);
    int64_t kept = 0;
    for (int64_t i = 0; i < n; ++i) {
        place[static_cast<size_t>(i)] = kept;
        if (!drop[static_cast<size_t>(i)]) ++kept;
    }
    place[static_cast<size_t>(n)] = kept;
    if (kept != n) TakeOut(aProc, drop, place);

    // Two elements swapped through a variable (t := a[i]; a[i] := a[j];
    // a[j] := t) are one instruction; the three words after it stay, for
    // whatever jumps to them. This runs on the code without the emptied
    // fetches, which lie between the words as the generator left them.
    for (size_t i = 0; i + 3 < code.size(); ++i) {
        Instr& first = code[i];
        const Op swap = SwapOfFetch(first.op);
        if (swap == Op::NOP || !IsSwap(&first, first.op)) continue;
        first.op = swap;
        i += 3;
    }
}

} // namespace vor::pascal
