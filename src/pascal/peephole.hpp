// The last pass over a procedure's byte code: jumps that land on a jump go
// straight to its target, a jump to a return returns, two scalar moves into
// neighbouring registers become one instruction, an element fetch and the
// compare-and-jump of it are done at once (and with the step of its index
// before it; a while loop's test and a scan loop of that step after it are
// one instruction that runs the whole loop), two elements swapped through a
// variable are one instruction, a sum stored into one of its operands adds in
// place, and the instructions the code generator left out are taken out of
// the code, with every jump offset and the line table following.
#pragma once
#include <vector>

#include "pascal/module.hpp"

namespace vor::pascal {

//! How an instruction names the place it jumps to: not at all, by Bx or by sC.
enum class JumpForm { None, Bx, SC };
JumpForm JumpFormOf(Op op);

//! The instruction that fetches an element (GETE, GETER) and does the
//! compare-and-jump aJump of it at once; NOP when there is none.
Op FusedElementJump(Op aFetch, Op aJump);
//! The compare-and-jump a fused element fetch does; NOP for other instructions.
Op JumpOfFused(Op aFused);
//! The instruction that adds a constant to the index of the fused element
//! fetch aFused and does that fetch at once; NOP for other instructions.
Op StepAndFusedFetch(Op aFused);
//! The fused element fetch such an instruction does; NOP for other instructions.
Op FusedFetchOfStep(Op aStep);

//! aWords (a step-and-fetch, its fetch and its jump) make a scan loop that
//! one instruction may run: the jump goes back to the step, which steps its
//! own index, and the index, the element, the value compared with and the
//! array are four registers.
bool IsScanLoop(const Instr* aWords);
//! The fused element fetch aFused done with the scan loop after it (see
//! IsWhileScan); NOP for other instructions. FusedOfWhile goes the other way.
Op WhileOfFused(Op aFused);
Op FusedOfWhile(Op aWhile);
//! aWords are the fused fetch aFused, its jump, which leaves past a scan
//! loop (IsScanLoop) in the next three words, and that loop, a step-and-fetch
//! of the same element, array, index and value whose compare holds where
//! aFused's fails.
bool IsWhileScan(const Instr* aWords, Op aFused);
//! The swap that starts with the element fetch aFetch (GETE, GETER); NOP
//! for other instructions. FetchOfSwap goes the other way.
Op SwapOfFetch(Op aFetch);
Op FetchOfSwap(Op aSwap);
//! aWords are t := A[i]; u := A[j]; A[i] := u; A[j] := t with the fetch
//! aFetch and its store, t and u neither A, i nor j and not the same.
bool IsSwap(const Instr* aWords, Op aFetch);

//! Tidies aProc's code; aDropped are positions of instructions to take out
//! (emptied fetches): nothing may jump into the middle of what it changes
//! except through the jumps it rewrites.
void TidyCode(Proc& aProc, const std::vector<int>& aDropped);

} // namespace vor::pascal
