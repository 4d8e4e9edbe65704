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
#include "pascal/executer_internal.hpp"
#include "pascal/lexer.hpp"

namespace vor::pascal {

using namespace detail;

// ---- the loop

#define R(x) base[(x)]
// The dispatch has already moved pc on, so the saved value is the word after the one being run. It
// has to be stored before anything that can throw: pc lives only in this function, and an
// exception leaving the loop finds nothing but f->pc. Between two saves f->pc is stale.
#define PROTECT() (f->pc = pc)

// computed gotos: a GCC extension, used for the dispatch of the loop
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"

void Executer::RunLoop(size_t stopFrame) {
    // f, pc and base mirror the top frame so that instructions work on locals. Whatever changes
    // the top frame has to bring all three up to date, as CALL, RET and RELOAD do.
    Frame* f = &frames_.back();
    // the frame whose return ends this loop
    const Frame* const runFrame = &frames_[stopFrame];
    // RET finds the end of this run by comparing frame addresses, so the elements of frames_ must
    // not move while the loop runs. A nested run has its own runFrame and leaves the frames below
    // it alone.
    const Instr* pc = f->pc;
    Slot* base = f->base;
    const Module& M = *mod_;
    const std::vector<Layout>& L = M.layouts;
// Reads the three locals again from the top frame. pc comes from f->pc, so this is right only
// after a PROTECT or another store of the frame's pc; otherwise it would go back to an old
// position.
#define RELOAD()                                                                                             \
    do {                                                                                                     \
        f = &frames_.back();                                                                                 \
        pc = f->pc;                                                                                          \
        base = f->base;                                                                                      \
    } while (0)

    // Table and labels both come from the order of VOR_PASCAL_OPCODES, and an opcode is used as
    // the index with no range check. A new opcode in that list needs a CASE here, or its label is
    // missing and the file does not compile.
    static const void* const jump[] = {
#define VOR_PASCAL_LABEL(n) &&L_##n,
        VOR_PASCAL_OPCODES(VOR_PASCAL_LABEL)
#undef VOR_PASCAL_LABEL
    };
    const Instr* ip;
    // Only one step is kept. In nested loops the outer step replaces the inner one, which costs
    // the inner loop one read of its offset when it starts again. The offset of a given word is
    // fixed, so the kept target cannot go stale.
    const Instr* loopAt = nullptr; // the loop step taken last
    const Instr* loopTo = nullptr; // and where it went
    // The first point counts 1 down to 0 and looks; the budget is then 1024, so the next look
    // comes 1024 points later. A short run that is already asked to stop is thus noticed at its
    // first jump back or call.
    int32_t budget = 1;            // the first backward jump or call looks at once
// ip stays on the word being run while pc already names the next one. Jump offsets therefore count
// from the word after the jump: 0 falls through and -1 would run the jump again.
#define DISPATCH()                                                                                           \
    do {                                                                                                     \
        ip = pc++;                                                                                           \
        goto* jump[static_cast<size_t>(ip->op)];                                                             \
    } while (0)
#define CASE(n) L_##n:
// Backward jumps and calls are where a run that the host stops ends. They
// count down a budget and look at the stop flag (and the clock) when it runs
// out only, so that a time limit costs a loop or a call next to nothing.
#define INTERRUPT_POINT()                                                                                    \
    do {                                                                                                     \
        if (--budget == 0) [[unlikely]] {                                                                    \
            budget = kPollInterval + 1;                                                                      \
            if (attention_.load(std::memory_order_relaxed)) {                                                \
                PROTECT();                                                                                   \
                CheckInterrupt();                                                                            \
            }                                                                                                \
        }                                                                                                    \
    } while (0)
// Only a negative offset counts against the budget, as forward jumps alone cannot keep a run
// going. The look at the stop flag comes before pc moves, so an interruption is placed at the jump
// and not at its target. The local hides the dispatch table of the same name, so DISPATCH cannot
// be used inside this macro.
#define JUMP(offset)                                                                                         \
    do {                                                                                                     \
        const int32_t jump = (offset);                                                                       \
        if (jump < 0) INTERRUPT_POINT();                                                                     \
        pc += jump;                                                                                          \
    } while (0)
// A for loop's step goes back to where it went the round before without
// reading its offset again (the last step taken and its target are kept):
// where the next round starts then does not wait for a load from the code.
#define LOOP_BACK(offset)                                                                                    \
    do {                                                                                                     \
        if (ip == loopAt) [[likely]] {                                                                       \
            pc = loopTo;                                                                                     \
            DISPATCH();                                                                                      \
        } else {                                                                                             \
            pc += (offset);                                                                                  \
            loopAt = ip;                                                                                     \
            loopTo = pc;                                                                                     \
        }                                                                                                    \
    } while (0)
#define NEXT DISPATCH()

    DISPATCH();

    CASE(NOP) NEXT;
    CASE(MOVE) SetScalar(R(ip->a), R(ip->b).i); // the target may still hold a string temp
    NEXT;
    CASE(MOVE2) {
        Slot* d = &R(ip->a);
        SetScalar(d[0], R(ip->b).i);
        SetScalar(d[1], R(ip->c).i); // after the first: it may read what that wrote
        NEXT;
    }
    // Strings and arrays are shared: both registers end up with the same object, and the
    // instructions that change one in place look at its count first. Records go through MOVEREC
    // instead, because assigning a record in Pascal copies it.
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
        // A tagged slot holds a counted object. Writing the number over it without clearing would
        // lose that reference, so every store into a register that may hold a temporary clears
        // first.
        if (d.tag) ClearSlot(d);
        d.d = M.kfloats[static_cast<size_t>(ip->Bx())];
        NEXT;
    }
    // An empty constant is loaded as nil, the same form a string result starts with, so '' needs
    // no object. Code that reads strings must therefore go through StrOf and not through p.
    CASE(LOADS)
    SetShared(R(ip->a), kstr_[static_cast<size_t>(ip->Bx())]->s.empty()
                            ? nullptr
                            : kstr_[static_cast<size_t>(ip->Bx())]);
    NEXT;
    CASE(CLEAR) ClearSlot(R(ip->a));
    NEXT;
    CASE(NEWVAL) SetOwned(R(ip->a), NewValue(L, ip->Bx()));
    NEXT;
    // Scalars travel as the raw 8 bytes of the slot. There is no separate load or move for real
    // numbers, they use these instructions too.
    CASE(GETG) SetScalar(R(ip->a), globals_[static_cast<size_t>(ip->Bx())].i);
    NEXT;
    CASE(GETGM) SetShared(R(ip->a), globals_[static_cast<size_t>(ip->Bx())].p);
    NEXT;
    // Unlike the load, this stores without clearing, so it may be used only for a global that
    // never holds a counted object. SETGM and SETGREC are the ones for managed values.
    CASE(SETG) globals_[static_cast<size_t>(ip->Bx())].i = R(ip->a).i;
    NEXT;
    CASE(SETGM) SetShared(globals_[static_cast<size_t>(ip->Bx())], R(ip->a).p);
    NEXT;
    CASE(SETGREC) SetOwned(globals_[static_cast<size_t>(ip->Bx())], CloneValue(L, R(ip->a).p));
    NEXT;
    // Integer arithmetic goes through uint64_t so that it wraps: the largest int64 plus 1 gives
    // the smallest. Done on signed values, the overflow would be undefined in C++. The target is
    // written without clearing, so it must not be a register that holds a counted object at this
    // point.
    CASE(ADDI)
    R(ip->a).i = static_cast<int64_t>(static_cast<uint64_t>(R(ip->b).i) + static_cast<uint64_t>(R(ip->c).i));
    NEXT;
    CASE(ADDTO)
    R(ip->a).i = static_cast<int64_t>(static_cast<uint64_t>(R(ip->a).i) + static_cast<uint64_t>(R(ip->b).i));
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
        // The smallest int64 divided by -1 has no int64 result, and the C++ division is undefined
        // there (on x86 it traps). It is turned into a script error before the division is
        // reached.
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
        // The remainder would be 0 on paper, but C++ leaves % undefined for the same pair of
        // operands that breaks the division, so mod raises the same error as div.
        if (y == -1 && R(ip->b).i == INT64_MIN) {
            PROTECT();
            Throw(ErrorCode::IntOverflow, "Integer overflow");
        }
        R(ip->a).i = R(ip->b).i % y;
        NEXT;
    }
    // the constant is never 0 or -1 (the loader makes sure): no checks
    CASE(MULK)
    R(ip->a).i =
        static_cast<int64_t>(static_cast<uint64_t>(R(ip->b).i) * static_cast<uint64_t>(M.kints[ip->c]));
    NEXT;
    CASE(DIVK) R(ip->a).i = R(ip->b).i / M.kints[ip->c];
    NEXT;
    CASE(MODK) R(ip->a).i = R(ip->b).i % M.kints[ip->c];
    NEXT;
    // by 2^k: a negative dividend is moved up by 2^k - 1 first, so that the
    // shift rounds toward zero as div does; mod keeps the dividend's sign
    CASE(DIVP) {
        const int64_t x = R(ip->b).i;
        const uint32_t k = ip->c & 63;
        // x >> 63 is all ones for a negative x and 0 otherwise, so the bias is 2^k - 1 or 0
        // without a branch. With x = -7 and k = 2 the bias is 3, and -4 >> 2 gives -1, which is -7
        // div 4; a bare shift of -7 would give -2.
        const uint64_t bias = static_cast<uint64_t>(x >> 63) & ((uint64_t(1) << k) - 1);
        const int64_t q = static_cast<int64_t>(static_cast<uint64_t>(x) + bias) >> k;
        // The bits of c from 8 up say whether the divisor is negative and must be 0 or 1. With 1,
        // neg is -1, and (q xor -1) + 1 is -q: for -7 div -4 the quotient -1 becomes 1. With 0 the
        // xor and the subtraction change nothing.
        const int64_t neg = -static_cast<int64_t>(ip->c >> 8);
        R(ip->a).i = static_cast<int64_t>((static_cast<uint64_t>(q) ^ static_cast<uint64_t>(neg)) -
                                          static_cast<uint64_t>(neg));
        NEXT;
    }
    CASE(MODP) {
        const int64_t x = R(ip->b).i;
        const uint64_t mask = (uint64_t(1) << ip->c) - 1;
        // For x = -7 and c = 2 mask and bias are 3: (-7 + 3) and 3 is 0, less the bias gives -3,
        // which is -7 mod 4. For x = 7 the bias is 0 and the result is 3. The shift takes c whole
        // here, so it must be below 64.
        const uint64_t bias = static_cast<uint64_t>(x >> 63) & mask;
        R(ip->a).i = static_cast<int64_t>(((static_cast<uint64_t>(x) + bias) & mask) - bias);
        NEXT;
    }
    CASE(MULIK)
    R(ip->a).i = static_cast<int64_t>(static_cast<uint64_t>(R(ip->b).i) * static_cast<uint64_t>(ip->sC()));
    NEXT;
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
        // C++ leaves a shift by a negative count or by 64 and more undefined, so those counts give
        // 0 here. The left shift is done unsigned so that bits may fall off the top.
        R(ip->a).i = (s < 0 || s > 63) ? 0 : static_cast<int64_t>(static_cast<uint64_t>(R(ip->b).i) << s);
        NEXT;
    }
    CASE(SHRI) {
        int64_t s = R(ip->c).i;
        // The shift is logical, on the unsigned bits: zeros come in from the left, so -1 shr 60
        // gives 15 and not -1.
        R(ip->a).i = (s < 0 || s > 63) ? 0 : static_cast<int64_t>(static_cast<uint64_t>(R(ip->b).i) >> s);
        NEXT;
    }
    CASE(NEGI) R(ip->a).i = static_cast<int64_t>(0 - static_cast<uint64_t>(R(ip->b).i));
    NEXT;
    CASE(NOTI) R(ip->a).i = ~R(ip->b).i;
    NEXT;
    // Boolean not needs its own instruction: ~1 is -2, which JT would still take as true.
    CASE(NOTB) R(ip->a).i = R(ip->b).i ? 0 : 1;
    NEXT;
    CASE(TRUNCI) {
        int bits = ip->c & 0xFF;
        bool sign = (ip->c & 256) != 0;
        // c holds the width in its low byte and 256 for a signed type. For 8 bits signed, 200 is
        // kept as 200, its bit 7 is set, and the bits above are filled in to give -56; unsigned it
        // stays 200. The width has to be 1 to 63, since a shift by 64 is undefined.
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
        // Floating point division would quietly give an infinity or NaN here; the script gets an
        // error instead. The test holds for -0.0 as well, which compares equal to 0.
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
        // Currency values are integers counting ten-thousandths, so a product carries the factor
        // 10000 twice and one of them is divided out. The 128-bit product has room for any two
        // int64 operands.
        __int128 v = static_cast<__int128>(R(ip->b).i) * R(ip->c).i;
        __int128 q = v / 10000, r = v % 10000;
        // Rounds halves away from zero on both sides. 1.5 times 0.0001 is 15000 * 1: q = 1 and r =
        // 5000 make 2, which is 0.0002; with -1.5 the same steps give -2. The remainder has the
        // sign of the product, hence the two tests.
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
        // The dividend is scaled up first, or the four decimals would be lost. 1 divided by 3 is
        // 10000 * 10000 / 30000 = 3333, which is 0.3333. The integer division cuts toward zero, so
        // 2 divided by 3 gives 0.6666.
        R(ip->a).i = static_cast<int64_t>(static_cast<__int128>(R(ip->b).i) * 10000 / R(ip->c).i);
        NEXT;
    }
    // Only equal, not equal, less and less-or-equal exist as value comparisons, here and for reals
    // and strings. A greater-than needs its operands swapped.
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
        // The result is taken before the target is touched: the target may be one of the operands,
        // and SetScalar would release the string still being compared.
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
    // The forms ending in K compare with a small signed constant held in the word itself. Those
    // ending in KT, further down, find theirs in the module's integer table, with b as the index.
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
    CASE(JEQKT) if (R(ip->a).i == M.kints[ip->b]) JUMP(ip->sC());
    NEXT;
    CASE(JNEKT) if (R(ip->a).i != M.kints[ip->b]) JUMP(ip->sC());
    NEXT;
    CASE(JLTKT) if (R(ip->a).i < M.kints[ip->b]) JUMP(ip->sC());
    NEXT;
    CASE(JLEKT) if (R(ip->a).i <= M.kints[ip->b]) JUMP(ip->sC());
    NEXT;
    CASE(JGTKT) if (R(ip->a).i > M.kints[ip->b]) JUMP(ip->sC());
    NEXT;
    CASE(JGEKT) if (R(ip->a).i >= M.kints[ip->b]) JUMP(ip->sC());
    NEXT;
    // The limit is tested before the step, so the counter never goes past it: at 3 of 3 the loop
    // ends with the counter still 3, and a limit of the largest int64 cannot overflow. This is the
    // step at the end of a round only; whether the first round runs at all is not decided here.
    // FORD mirrors it downward.
    CASE(FORI) if (R(ip->a).i < R(ip->b).i) {
        ++R(ip->a).i;
        // LOOP_BACK does not go through JUMP, so the step has to count itself against the budget.
        // Without this a long for loop could not be stopped. The counter is already stepped when
        // the stop flag is looked at.
        INTERRUPT_POINT();
        LOOP_BACK(ip->sC());
    }
    NEXT;
    CASE(FORD) if (R(ip->a).i > R(ip->b).i) {
        --R(ip->a).i;
        INTERRUPT_POINT();
        LOOP_BACK(ip->sC());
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
        // Written as a negated test so that NaN fails it too, as every comparison with NaN is
        // false. The bounds lie just inside the int64 range, which keeps llround below within what
        // it can return.
        if (!(v > -9.2e18 && v < 9.2e18)) {
            PROTECT();
            Throw(ErrorCode::RangeError, "Floating point value out of currency range");
        }
        // llround takes halves away from zero, the same rule as the currency product in MULC.
        R(ip->a).i = std::llround(v);
        NEXT;
    }
    CASE(TRUNCS) {
        Slot& s = R(ip->b);
        // Cuts a string to at most c bytes. One that is too long becomes a new object, as the old
        // one may be held elsewhere; one that fits is shared, and if it is already in the target
        // register there is nothing to do.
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
        // v refers into the object held by R(b), which may be the target register too. Each branch
        // therefore finishes its conversion before it writes d, which also leaves the target as it
        // was when a conversion raises.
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
            // Takes the first byte only, and an empty text gives character 0. The cast keeps bytes
            // from 128 up positive, as characters are held as 0 to 255.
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
        // The operator sits in the a field of the following word. That word is data and must be
        // stepped over, or it would be dispatched as an instruction.
        int op = pc->a;
        ++pc;
        VarArith(*ip, op, base);
        NEXT;
    }
    CASE(CONCAT) {
        const std::string& x = StrOf(R(ip->b));
        const std::string& y = StrOf(R(ip->c));
        // Joining with an empty string shares the other operand and copies nothing. The tests of p
        // matter when both are empty: an operand that is nil has no object to share, so two nil
        // strings go on to the join.
        if (y.empty() && R(ip->b).p)
            SetShared(R(ip->a), R(ip->b).p);
        else if (x.empty() && R(ip->c).p)
            SetShared(R(ip->a), R(ip->c).p);
        else {
            // The length check stays off the normal path: the pc is saved and CheckStringLength
            // called only once the sum is over the limit.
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
            // The text grows in place only if this slot is its sole holder, so a loop that adds to
            // one string does not copy it each round. tag is tested first because a nil string has
            // no object whose count could be read. With other holders, or a register appended to
            // itself, a new string is built and the others keep the old text.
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
        // String positions start at 1, so 0 is out of bounds and position n is byte n - 1. The
        // test for i < 1 has to come first: after it the cast to unsigned cannot change the value.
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
        // Copy on write: if another slot shares the text, or this one does not own it, the slot
        // gets its own copy before the byte is changed. The bounds check above has already ruled
        // out an empty string, so s->p is not nil here.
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
        // A nil dynamic array is a valid array of length 0, not an error.
        int64_t n = a ? static_cast<int64_t>(a->size) : 0;
        SetScalar(R(ip->a), n);
        NEXT;
    }
    CASE(SETLENS) {
        Slot* s = R(ip->a).ref;
        int64_t n = R(ip->b).i;
        // A length of zero or less leaves the variable nil, the usual form of ''.
        if (n <= 0)
            ClearSlot(*s);
        else {
            if (static_cast<uint64_t>(n) > kMaxStringLength) {
                PROTECT();
                CheckStringLength(static_cast<uint64_t>(n));
            }
            // The resize is done on a copy, so other holders of the old text keep their length.
            // Growing fills up with spaces: 'ab' set to 4 becomes 'ab' and two spaces.
            std::string v = StrOf(*s);
            v.resize(static_cast<size_t>(n), ' ');
            SetOwned(*s, NewStr(std::move(v)));
        }
        NEXT;
    }
    CASE(SETLENA) {
        Slot* s = R(ip->a).ref;
        int64_t n = R(ip->b).i;
        // Lengths run from 0 to 16777216. The check comes before any allocation and before the old
        // array is touched, so a refused length leaves the array as it was.
        if (n < 0 || n > (1ll << 24)) {
            PROTECT();
            Throw(ErrorCode::RangeError, "Invalid array length");
        }
        const Layout& l = L[ip->c];
        auto* a = static_cast<ArrObj*>(s->p);
        // A variable with no array yet gets a new one with every element initialised, and the slot
        // takes it over only once it is filled.
        if (!a || !s->tag) {
            a = ArrObj::Make(&l, static_cast<size_t>(n));
            InitElements(L, l, a->begin(), a->end());
            SetOwned(*s, a);
            NEXT;
        }
        if (a->rc > 1) {
            // Another variable holds the same array, so this one is given its own copy first.
            // Resizing in place would change the length seen through the other variable.
            auto* c = static_cast<ArrObj*>(CloneValue(L, a));
            // a dynamic array's clone shares its elements; make it unique here
            SetOwned(*s, c);
            a = c;
        }
        const size_t old = a->size;
        // When the array shrinks, the elements cut off must let go of their objects while they are
        // still part of it; after Resize they can no longer be reached. When it grows, this loop
        // does not run.
        for (size_t i = static_cast<size_t>(n); i < old; ++i)
            ClearSlot(a->Elems()[i]);
        a = ArrObj::Resize(a, static_cast<size_t>(n));
        s->p = a; // the array may have moved; the slot still owns it
        // Only the new tail is initialised: growing from 3 to 5 touches elements 3 and 4 and keeps
        // 0 to 2.
        if (static_cast<size_t>(n) > old) InitElements(L, l, a->Elems() + old, a->end());
        NEXT;
    }
    CASE(NEWARR) {
        const Layout& l = L[ip->c];
        const int64_t n = R(ip->b).i;
        if (n < 0 || n > (1ll << 24)) {
            PROTECT();
            Throw(ErrorCode::RangeError, "Invalid array length");
        }
        auto* a = ArrObj::Make(&l, static_cast<size_t>(n));
        InitElements(L, l, a->begin(), a->end());
        SetOwned(R(ip->a), a);
        NEXT;
    }
// el := element R[idxReg] of the array object arrObj, bounds checked
#define ELEM_AT(arrObj, index)                                                                               \
    auto* arr = static_cast<ArrObj*>(arrObj);                                                                \
    const int64_t ix = (index);                                                                              \
    if (!arr || static_cast<uint64_t>(ix) >= arr->size) [[unlikely]] {                                       \
        PROTECT();                                                                                           \
        Throw(ErrorCode::RangeError,                                                                         \
              "Index out of bounds (" + std::to_string(IndexAsWritten(arr, ix)) + ")");                      \
    }                                                                                                        \
    Slot& el = arr->Elems()[static_cast<size_t>(ix)];
// The ELEM macros declare arr, ix and el in the block they stand in, so each case that uses one
// needs its own braces. ix counts from 0, and one unsigned compare covers both ends, since -1
// becomes a number above any size. Only the message goes back to the script's numbering: in an
// array declared from 5, a bad ix of 5 is reported as 10.
#define ELEM_OF(arrObj, idxReg) ELEM_AT(arrObj, R(idxReg).i)
#define ELEM(arrReg, idxReg) ELEM_OF(R(arrReg).p, idxReg)
    CASE(GETE) {
        ELEM(ip->b, ip->c);
        // el points into the array, and the array may be held by the target register itself; the
        // value has to be out before SetScalar lets go of it.
        int64_t v = el.i;
        SetScalar(R(ip->a), v);
        NEXT;
    }
    CASE(GETER) {
        ELEM_OF(R(ip->b).ref->p, ip->c);
        SetScalar(R(ip->a), el.i);
        NEXT;
    }
    CASE(SETER) {
        // The array is reached through a reference to the variable that holds it, so one more step
        // is taken than in SETE. The store does not clear, so it fits only elements that are
        // scalars.
        ELEM_OF(R(ip->a).ref->p, ip->b);
        el.i = R(ip->c).i;
        NEXT;
    }
// t := A[i]; u := A[j]; A[i] := u; A[j] := t at once: ip is the first word
// (t A i), the second names u and j. An index error is the fetch's that
// fails, at its word, with t set when only j is out of bounds, as the words
// one by one would leave it.
#define SWAP_ELEMS(arrObj)                                                                                   \
    do {                                                                                                     \
        auto* const swapped = static_cast<ArrObj*>(arrObj);                                                  \
        const Instr* const second = pc;                                                                      \
        const uint64_t i = static_cast<uint64_t>(R(ip->c).i), j = static_cast<uint64_t>(R(second->c).i);     \
        const uint64_t size = swapped ? swapped->size : 0;                                                   \
        if (i >= size || j >= size) [[unlikely]] {                                                           \
            if (i < size) {                                                                                  \
                SetScalar(R(ip->a), swapped->Elems()[i].i);                                                  \
                pc = second + 1;                                                                             \
            }                                                                                                \
            ELEM_AT(swapped, static_cast<int64_t>(i < size ? j : i));                                        \
            (void)el;                                                                                        \
        }                                                                                                    \
        Slot* const elems = swapped->Elems();                                                                \
        const int64_t vi = elems[i].i, vj = elems[j].i;                                                      \
        SetScalar(R(ip->a), vi);                                                                             \
        SetScalar(R(second->a), vj);                                                                         \
        elems[i].i = vj;                                                                                     \
        elems[j].i = vi;                                                                                     \
        pc += 3;                                                                                             \
    } while (0)
    CASE(SWAPE) {
        // Both elements are read before either is written: with A = [7, 9], i = 0 and j = 1, t
        // gets 7, u gets 9 and A becomes [9, 7]. The three words that follow stay in the code and
        // are skipped. SWAPER differs only in reaching the array through a reference.
        SWAP_ELEMS(R(ip->b).p);
        NEXT;
    }
    CASE(SWAPER) {
        SWAP_ELEMS(R(ip->b).ref->p);
        NEXT;
    }
#undef SWAP_ELEMS
// An element fetch done together with the compare-and-jump in the next word
// (which stays in the code as it was, for anything that jumps to it): the
// element is compared as fetched, not read back from its register.
#define ELEM_JUMP_AT(arrObj, index, cmp)                                                                     \
    do {                                                                                                     \
        ELEM_AT(arrObj, index);                                                                              \
        const int64_t v = el.i;                                                                              \
        SetScalar(R(ip->a), v);                                                                              \
        const Instr* j = pc++;                                                                               \
        if (v cmp R(j->b).i) JUMP(j->sC());                                                                  \
    } while (0)
// Each fused fetch, and the step of its index before it done together with
// it (I and the fetch's name; the fetch is the next word): the fetch takes
// the index as the step made it, not read back from its register.
#define ELEM_JUMP(name, arrObj, cmp, opposite)                                                               \
    CASE(name) {                                                                                             \
        ELEM_JUMP_AT(arrObj, R(ip->c).i, cmp);                                                               \
        NEXT;                                                                                                \
    }                                                                                                        \
    CASE(I##name) {                                                                                          \
        const int64_t index = static_cast<int64_t>(static_cast<uint64_t>(R(ip->b).i) +                       \
                                                   static_cast<uint64_t>(static_cast<int64_t>(ip->sC())));   \
        R(ip->a).i = index;                                                                                  \
        ip = pc++;                                                                                           \
        ELEM_JUMP_AT(arrObj, index, cmp);                                                                    \
        NEXT;                                                                                                \
    }                                                                                                        \
    /* the test before the loop, then the loop (the step-and-fetch in the next three words) with what the    \
       test read */                                                                                          \
    CASE(W##name) {                                                                                          \
        ELEM_AT(arrObj, R(ip->c).i);                                                                         \
        const int64_t first = el.i;                                                                          \
        SetScalar(R(ip->a), first);                                                                          \
        const Instr* const leave = pc++;                                                                     \
        if (first cmp R(leave->b).i) {                                                                       \
            pc += leave->sC();                                                                               \
            NEXT;                                                                                            \
        }                                                                                                    \
        Slot& indexReg = R(pc->a);                                                                           \
        const uint64_t step = static_cast<uint64_t>(static_cast<int64_t>(pc->sC()));                         \
        ip = pc + 1;                                                                                         \
        const Instr* const j = pc + 2;                                                                       \
        pc += 3;                                                                                             \
        SCAN_LOOP(arr, ix, opposite);                                                                        \
        NEXT;                                                                                                \
    }
// The scan loop of a while loop's test done with it: step, fetch, compare
// and go back, round after round, with the index, the array and the value
// compared with in locals (nothing in the loop writes their registers) until
// the compare fails or the index leaves the array. The index reaches its register when the loop ends, on an
// index error and before a look at the stop flag, so that the script and the debugger see it as the three
// words would have left it (the element, a temporary, when the loop ends and before the look). ip is the
// fetch, j the jump; every round counts down the budget as the jump back would.
#define SCAN_LOOP(array, startIndex, cmp)                                                                    \
    do {                                                                                                     \
        ArrObj* const scanned = (array);                                                                     \
        const int64_t other = R(j->b).i;                                                                     \
        const Slot* const elems = scanned ? scanned->Elems() : nullptr;                                      \
        const uint64_t size = scanned ? scanned->size : 0;                                                   \
        int64_t index = (startIndex);                                                                        \
        int64_t v;                                                                                           \
        for (;;) {                                                                                           \
            index = static_cast<int64_t>(static_cast<uint64_t>(index) + step);                               \
            if (static_cast<uint64_t>(index) >= size) [[unlikely]] {                                         \
                indexReg.i = index;                                                                          \
                pc = j;                                                                                      \
                ELEM_AT(scanned, index);                                                                     \
                (void)el;                                                                                    \
            }                                                                                                \
            v = elems[index].i;                                                                              \
            if (!(v cmp other)) break;                                                                       \
            if (--budget == 0) [[unlikely]] {                                                                \
                indexReg.i = index;                                                                          \
                SetScalar(R(ip->a), v);                                                                      \
                budget = 1;                                                                                  \
                INTERRUPT_POINT();                                                                           \
            }                                                                                                \
        }                                                                                                    \
        indexReg.i = index;                                                                                  \
        SetScalar(R(ip->a), v);                                                                              \
    } while (0)
    // Each line makes three instructions: the fetch with its jump, the same with the index step
    // before it (I), and a whole scan loop (W). The last argument must be the exact opposite of
    // the third: one leaves the loop, the other keeps it going. For GEJGE, scanning [1, 3, 8] from
    // index 0 for a value not below 5: 1 >= 5 fails, then 3 < 5 goes on, 8 < 5 ends it, with the
    // index at 2. The GEJ forms find the array in a register, the GRJ forms through a reference.
    ELEM_JUMP(GEJEQ, R(ip->b).p, ==, !=)
    ELEM_JUMP(GEJNE, R(ip->b).p, !=, ==)
    ELEM_JUMP(GEJLT, R(ip->b).p, <, >=)
    ELEM_JUMP(GEJLE, R(ip->b).p, <=, >)
    ELEM_JUMP(GEJGT, R(ip->b).p, >, <=)
    ELEM_JUMP(GEJGE, R(ip->b).p, >=, <)
    ELEM_JUMP(GRJEQ, R(ip->b).ref->p, ==, !=)
    ELEM_JUMP(GRJNE, R(ip->b).ref->p, !=, ==)
    ELEM_JUMP(GRJLT, R(ip->b).ref->p, <, >=)
    ELEM_JUMP(GRJLE, R(ip->b).ref->p, <=, >)
    ELEM_JUMP(GRJGT, R(ip->b).ref->p, >, <=)
    ELEM_JUMP(GRJGE, R(ip->b).ref->p, >=, <)
#undef ELEM_JUMP
#undef ELEM_JUMP_AT
#undef SCAN_LOOP
    CASE(GETEF) {
        ELEM(ip->b, ip->c);
        const auto* rec = static_cast<const RecObj*>(el.p);
        // The field number is in the a field of the next word, which is stepped over once the
        // access is known to be good. Element and field are read in one go, so the record need not
        // be put in a register in between.
        const uint16_t field = pc->a;
        if (!rec || field >= rec->fields.size()) [[unlikely]] {
            PROTECT();
            Throw(ErrorCode::NilObject, "Access to an unallocated record");
        }
        const int64_t v = rec->fields[field].i; // before the target, which may hold the array, lets go
        ++pc;
        SetScalar(R(ip->a), v);
        NEXT;
    }
    CASE(SETEF) {
        ELEM(ip->a, ip->b);
        auto* rec = static_cast<RecObj*>(el.p);
        const uint16_t field = pc->a;
        if (!rec || field >= rec->fields.size()) [[unlikely]] {
            PROTECT();
            Throw(ErrorCode::NilObject, "Access to an unallocated record");
        }
        // The data word is skipped only after both checks; an error is raised with the saved pc
        // still at that word, as in GETEF.
        ++pc;
        rec->fields[field].i = R(ip->c).i;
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
        // The element gets a copy of the record, so that later changes to the source do not show
        // in the array. SETEM above shares instead, which suits strings and arrays.
        SetOwned(el, CloneValue(L, R(ip->c).p));
        NEXT;
    }
    CASE(ADDRE) {
        ELEM(ip->b, ip->c);
        // A reference is a bare address and adds no count to the array. It is good only as long as
        // the array lives and is not resized, since SETLENA may move the elements.
        R(ip->a).ref = &el;
        NEXT;
    }
// Declares rec in the surrounding block, as the ELEM macros do with theirs. A nil record and a
// field number beyond the record's fields give the same error.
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
        // The copy is complete before SetOwned lets go of the old field value, so the source may
        // be that very value.
        SetOwned(rec->fields[ip->b], CloneValue(L, R(ip->c).p));
        NEXT;
    }
    CASE(ADDRF) {
        FIELD(ip->b, ip->c);
        R(ip->a).ref = &rec->fields[ip->c];
        NEXT;
    }
    // The reference points at a register of the running frame, so it is good until that frame
    // returns. It can be handed down to calls made from here, whose frames lie above this one.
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
        // A small set is a 64-bit mask with member b at bit b. A value outside 0 to 63 is simply
        // not in the set, whereas building a set from it, in SETBIT, is an error. With members 1
        // and 3 the mask is 10: bit 3 gives 1, bit 2 gives 0.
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
        // Testing lo against 0 and hi against 63 is enough to keep every shift in the loop below
        // valid. A range written backward, such as 5..3, raises nothing and gives the empty set;
        // 2..4 gives 4 + 8 + 16 = 28.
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
    // True when the left set has no member that the right one lacks, so the empty set is a subset
    // of every set.
    CASE(SUBSET) R(ip->a).i = (R(ip->b).i & ~R(ip->c).i) == 0;
    NEXT;
    CASE(SETDIFF) R(ip->a).i = R(ip->b).i & ~R(ip->c).i;
    NEXT;
    CASE(CALL) {
        INTERRUPT_POINT();
        // This is the return address: RET in the called procedure picks up the caller's frame and
        // goes on from its pc.
        f->pc = pc;
        // The new frame starts at the caller's R(a), so the two overlap. Whatever the caller put
        // in R(a + 1) and up is already in the callee's slots 1 and up, and the callee's slot 0,
        // its result, is the caller's R(a) after the return. Nothing is copied either way.
        f = &PushFrame(ip->Bx(), base + ip->a);
        pc = f->pc;
        base = f->base;
        NEXT;
    }
    CASE(CALLPTR) {
        INTERRUPT_POINT();
        PROTECT();
        // A procedure value is the procedure's index plus 1, as LOADPROC makes it, which leaves 0
        // for nil. The range is checked because the number comes from a register, and PushFrame
        // uses the index unchecked.
        int64_t v = R(ip->b).i;
        if (v <= 0 || static_cast<size_t>(v) > M.procs.size())
            Throw(ErrorCode::NilObject, "Call of a nil procedure value");
        f = &PushFrame(static_cast<int>(v - 1), base + ip->a);
        pc = f->pc;
        base = f->base;
        NEXT;
    }
    CASE(HCALL) {
        PROTECT();
        HostCallOp(*ip, base);
        // The frame is read afresh, since the locals are not relied on across the call into the
        // host.
        RELOAD();
        pc = f->pc;
        // A constructor call is followed by one more word that is not an instruction to run; other
        // calls go straight on.
        if (M.imports[ip->c].kind == ImportRef::Kind::Constructor) ++pc;
        NEXT;
    }
    CASE(RET) {
        // The release starts at 1: slot 0 holds the result, which stays behind for the caller in
        // the register it shares with this frame. The tag test skips slots that hold plain
        // scalars.
        for (uint32_t i = 1; i < f->release; ++i)
            if (base[i].tag) ClearSlot(base[i]);
        frames_.pop_back();
        // After the pop f is used as an address only. If it is the frame this loop was started
        // for, the run is over; otherwise the caller's frame lies directly below.
        if (f == runFrame) return;
        --f; // the caller's frame is the one below
        pc = f->pc;
        base = f->base;
        NEXT;
    }
    CASE(LOADPROC) R(ip->a).i = ip->Bx() + 1;
    NEXT;
    CASE(ISCLS) {
        const HandleEntry* e = Entry(R(ip->b).i);
        const HostClass* c = classes_[ip->c];
        // An is test never raises: nil, a handle with no entry and a class that is not known all
        // give false.
        SetScalar(R(ip->a), e && c && e->cls && e->cls->InheritsFrom(c));
        NEXT;
    }
    CASE(ASCLS) {
        // nil may be cast to any class and passes through unchanged. Everything else must be a
        // live handle of that class or of one derived from it.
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
        // The object itself is not used here; the call is made for its check alone, so that a bad
        // reference is met at this line.
        Deref(R(ip->a).i, nullptr);
        NEXT;
    }
    CASE(FREEOBJ) {
        // Freeing nil does nothing, as with Free in Pascal.
        int64_t h = R(ip->a).i;
        if (h != 0) {
            PROTECT();
            const HandleEntry* e = Entry(h);
            if (!e) Throw(ErrorCode::NilObject, "Invalid object reference");
            if (!e->isExc) {
                // Only what the script owns is destroyed; freeing an object the
                // host owns (a field of a query, a node of a tree) just lets go of it.
                void* ptr = e->ptr;
                // ptr, the owned flag and the class are copied out of the entry now, because e is
                // not to be used once ForgetObject or FreeHandle has dealt with it.
                const bool owned = e->owned;
                const HostClass* c = owned ? e->cls : nullptr;
                if (owned)
                    ForgetObject(ptr);
                else
                    FreeHandle(h);
                // Walks up from the object's class to the nearest one that has a Destroy and runs
                // that one only. For an object the host owns c is null, so nothing is destroyed.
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
    // Records where to go on and how deep the stacks of finally blocks and caught exceptions are,
    // so that both can be cut back to this state when an exception lands here. a packs two values,
    // the lowest bit and the rest: 5 gives 1 and 2. The address counts from the next word, like a
    // jump. Each TRY that ends normally is undone by POPTRY.
    CASE(TRY)
    handlers_.push_back(Handler{frames_.size() - 1, ip->a & 1, pc + ip->Bx(), fins_.size(), excs_.size(),
                                static_cast<size_t>(ip->a >> 1)});
    NEXT;
    CASE(POPTRY) handlers_.pop_back();
    NEXT;
    // Runs a finally block like a small subroutine: the address after this word is kept in fins_,
    // then pc moves to the block. The null at the end means that no exception is waiting.
    CASE(FINCALL) fins_.push_back(FinEntry{frames_.size() - 1, pc, nullptr});
    pc += ip->Bx();
    NEXT;
    CASE(FINRET) {
        // The end of a finally block has two ways out. With a return address the block was entered
        // by FINCALL and goes on there; without one it was entered because of an exception, which
        // now continues on its way.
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
        // One on-clause: if the current exception is of the class or derived from it, its handle
        // goes to R(a) and the handler that follows runs. Otherwise pc jumps by the offset in c. A
        // class that is not known matches nothing.
        if (e && c && e->cls && e->cls->InheritsFrom(c))
            R(ip->a).i = excs_.back();
        else
            pc += ip->sC();
        NEXT;
    }
    CASE(EXCEND) {
        // The handler is done, so the exception object goes with it. An empty stack is accepted.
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
        // The exception_ptr is copied out first, because x belongs to the handle freed on the next
        // line. The copy keeps the C++ exception alive until it is thrown again.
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
        // Raising an exception that is being handled takes it off the stack of caught ones. Its
        // handle is freed below, and left in excs_ it would be freed a second time when the
        // handler ends.
        for (size_t i = 0; i < excs_.size(); ++i)
            if (excs_[i] == h) {
                excs_.erase(excs_.begin() + static_cast<long>(i));
                break;
            }
        FreeHandle(h);
        std::rethrow_exception(p);
    }
    CASE(LINE) {
        // With no debugger, no hooks and no stop request a line mark costs only these tests. The
        // pc is saved before DebugLine, so that what looks at the frame sees this line.
        if (hooks_.onLine || hooks_.onIdle || !breakpoints_.empty() || stepMode_ != Step::None ||
            stopRequested_) {
            PROTECT();
            DebugLine(pc);
        }
        NEXT;
    }
    CASE(ERROR) {
        // A fixed error placed in the code: a is the error code and Bx the message in the module's
        // string table. There is no NEXT, since Throw does not return.
        PROTECT();
        Throw(static_cast<ErrorCode>(ip->a), M.kstrings[static_cast<size_t>(ip->Bx())]);
    }
    CASE(ADDRUP) {
        // Moves a reference on by c slots, so 2 gives the third slot counted from the one R(b)
        // refers to. It is worked out before d is cleared, as both may be the same register.
        Slot* p = R(ip->b).ref + ip->c;
        Slot& d = R(ip->a);
        if (d.tag) ClearSlot(d);
        d.ref = p;
        NEXT;
    }
    CASE(BSETBIT) {
        {
            // The inner braces end the life of r before NEXT, which leaves by a computed goto;
            // such a jump may skip the destructors of the scope it leaves. The same goes for every
            // local here that has a destructor.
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
            // Large sets are held in string objects, so the string moves and releases serve for
            // them as well. The result is built before the target is written, as the target may be
            // one of the operands.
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
    CASE(BSETXOR) {
        {
            std::string r = bigset::SymDiff(StrOf(R(ip->b)), StrOf(R(ip->c)));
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
            // Turns a 64-bit mask into the string form, so that a small set can be used together
            // with large ones.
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
    // Returns a new object that the caller has to take over, as TOVAR does with SetOwned. Kinds
    // with no variant form leave the switch and end in the error below.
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
        // Only a nil object has a variant form, Null. A live object reference raises the
        // conversion error.
        if (s.i == 0) return new VarObj(Variant::Null());
        break;
    default:
        break;
    }
    Throw(ErrorCode::ConvertError, "Cannot convert to a variant");
}

// Called by FINRET when a finally block that an exception had entered is done. It never returns.
// The top entry of fins_ must hold an exception, as rethrowing a null pointer is undefined; the
// pointer is copied before the pop destroys the entry.
void Executer::RethrowPending() {
    std::exception_ptr p = fins_.back().pending;
    fins_.pop_back();
    std::rethrow_exception(p);
}

// Carries out one operation on two variants, the comparisons first and arithmetic after them, and
// leaves a boolean scalar or a new variant in R(a). x and y refer into registers, and the target
// may be one of them, so it is written last on every path. The caller has saved the pc, since
// conversions and checks here can raise.
void Executer::VarArith(const Instr& in, int op, Slot* base) {
    const Variant& x = VarOf(R(in.b));
    const Variant& y = VarOf(R(in.c));
    Tok t = static_cast<Tok>(op);
    auto isNum = [](const Variant& v) { return v.IsNumeric() || v.Type() == VarType::Boolean; };
    if (t == Tok::Eq || t == Tok::Ne || t == Tok::Lt || t == Tok::Le || t == Tok::Gt || t == Tok::Ge) {
        int c;
        if (x.IsNull() || y.IsNull()) {
            // Null equals only Null. The ordered comparisons are false as soon as one side is
            // Null, so even Null >= Null is false, and the value of c matters to = and <> alone.
            c = x.IsNull() && y.IsNull() ? 0 : (x.IsNull() ? -1 : 1);
            if (t != Tok::Eq && t != Tok::Ne) {
                SetScalar(R(in.a), 0);
                return;
            }
        } else if (isNum(x) != isNum(y)) {
            // a text against a number compares as numbers
            double a = x.AsDouble(), b = y.AsDouble();
            // So '10' against 9 is greater, while as text '10' would come before '9'. Booleans
            // count as numbers here.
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
    // Null on either side makes the result Null, and this is tested first: Null div 0 gives Null
    // and not a division error.
    if (x.IsNull() || y.IsNull()) {
        r = Variant::Null();
    } else if (t == Tok::Plus && x.Type() == VarType::String && y.Type() == VarType::String) {
        // Plus joins only when both sides are strings. '1' + 2 goes on to the numeric part and
        // gives 3, while '1' + '2' gives '12'.
        const std::string a = x.AsString(), b = y.AsString();
        CheckStringLength(uint64_t(a.size()) + b.size());
        r = Variant(a + b);
    } else if (t == Tok::Div || t == Tok::Mod || t == Tok::And || t == Tok::Or || t == Tok::Xor ||
               t == Tok::Shl || t == Tok::Shr) {
        // These operators work on whole numbers only, so both sides are converted, whatever their
        // type. The checks that follow guard the same two cases as DIVI and MODI.
        int64_t a = x.AsInt64(), b = y.AsInt64();
        if ((t == Tok::Div || t == Tok::Mod) && b == 0) Throw(ErrorCode::DivByZero, "Division by zero");
        if ((t == Tok::Div || t == Tok::Mod) && b == -1 && a == INT64_MIN)
            Throw(ErrorCode::IntOverflow, "Integer overflow");
        // A shift count is taken modulo 64 here, so shl by 65 shifts by 1; SHLI and SHRI give 0
        // for such a count.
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
                // A string counts as an integer if it reads as one: '12' does, '1.5' does not and
                // sends the whole operation to the real branch.
                return TryStrToInt64(v.AsString(), tmp);
            }
            return false;
        };
        // The slash always divides as reals, so 7 / 2 is 3.5 even for two integers. The other
        // operators stay in integers when both sides are, which keeps large values exact; after
        // plus and minus, what is left is taken as a multiplication.
        if (t != Tok::Slash && isInt(x) && isInt(y)) {
            int64_t a = x.AsInt64(), b = y.AsInt64();
            r = Variant(t == Tok::Plus ? a + b : t == Tok::Minus ? a - b : a * b);
        } else {
            double a = x.AsDouble(), b = y.AsDouble();
            // Only the slash can divide by zero in this branch, so the other operators accept a
            // right side of 0.
            if (t == Tok::Slash && b == 0) Throw(ErrorCode::DivByZero, "Division by zero");
            r = Variant(t == Tok::Plus ? a + b : t == Tok::Minus ? a - b : t == Tok::Star ? a * b : a / b);
        }
    }
    // The new variant is complete before the old content of R(a) is released, which may be x or y.
    SetOwned(R(in.a), new VarObj(std::move(r)));
}

#undef R

} // namespace vor::pascal
