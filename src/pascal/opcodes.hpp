// Byte-code instruction set of the script virtual machine.
// Every instruction is 64 bits: a 16-bit opcode and three 16-bit operands
// A, B, C. Bx is B and C read as one signed 32-bit value (B low half).
// sC is C read as a signed 16-bit value (used for jumps and small literals).
// R[x] is register x of the current frame, G[x] global slot x, K[x] a constant.
#pragma once
#include <cstdint>

namespace vor::pascal {

// Grep "ORDER OP" when changing this list: names and the VM's jump table
// are generated from it.
#define VOR_PASCAL_OPCODES(X)                                                                                \
    X(NOP)      /*                 nothing                                      */                           \
    X(MOVE)     /* A B    R[A] := R[B] (scalar)                                 */                           \
    X(MOVEM)    /* A B    R[A] := R[B] (managed: add reference, release old)    */                           \
    X(MOVEREC)  /* A B    R[A] := deep copy of R[B] (record, static array)      */                           \
    X(LOADI)    /* A Bx   R[A].i := Bx                                          */                           \
    X(LOADK)    /* A Bx   R[A].i := K[Bx] (64-bit integer constant)             */                           \
    X(LOADF)    /* A Bx   R[A].d := K[Bx] (double constant)                     */                           \
    X(LOADS)    /* A Bx   R[A] := string constant Bx                            */                           \
    X(CLEAR)    /* A      R[A] := empty managed value                           */                           \
    X(NEWVAL)   /* A Bx   R[A] := fresh record/static array of layout Bx        */                           \
    X(GETG)     /* A Bx   R[A] := G[Bx] (scalar)                                */                           \
    X(GETGM)    /* A Bx   R[A] := G[Bx] (managed)                               */                           \
    X(SETG)     /* A Bx   G[Bx] := R[A] (scalar)                                */                           \
    X(SETGM)    /* A Bx   G[Bx] := R[A] (managed)                               */                           \
    X(SETGREC)  /* A Bx   G[Bx] := deep copy of R[A]                            */                           \
    X(ADDI)     /* A B C  R[A] := R[B] + R[C]                                   */                           \
    X(SUBI)     /* A B C  R[A] := R[B] - R[C]                                   */                           \
    X(MULI)     /* A B C  R[A] := R[B] * R[C]                                   */                           \
    X(DIVI)     /* A B C  R[A] := R[B] div R[C] (raises on zero)                */                           \
    X(MODI)     /* A B C  R[A] := R[B] mod R[C] (raises on zero)                */                           \
    X(ADDIK)    /* A B sC R[A] := R[B] + sC                                     */                           \
    X(ANDI)     /* A B C  bitwise and                                           */                           \
    X(ORI)      /* A B C  bitwise or                                            */                           \
    X(XORI)     /* A B C  bitwise xor                                           */                           \
    X(SHLI)     /* A B C  shift left                                            */                           \
    X(SHRI)     /* A B C  logical shift right                                   */                           \
    X(NEGI)     /* A B    R[A] := -R[B]                                         */                           \
    X(NOTI)     /* A B    R[A] := not R[B] (bitwise)                            */                           \
    X(NOTB)     /* A B    R[A] := not R[B] (boolean)                            */                           \
    X(TRUNCI)   /* A B C  R[A] := R[B] narrowed to C: low 8 bits size, bit 8 signed */                       \
    X(ADDF)     /* A B C  floating point                                        */                           \
    X(SUBF)     /* A B C                                                        */                           \
    X(MULF)     /* A B C                                                        */                           \
    X(DIVF)     /* A B C  (raises on zero)                                      */                           \
    X(NEGF)     /* A B                                                          */                           \
    X(MULC)     /* A B C  currency * currency                                   */                           \
    X(DIVC)     /* A B C  currency / currency                                   */                           \
    X(EQI)      /* A B C  R[A] := R[B] = R[C] (integers, ordinals)              */                           \
    X(NEI)      /* A B C                                                        */                           \
    X(LTI)      /* A B C                                                        */                           \
    X(LEI)      /* A B C                                                        */                           \
    X(EQF)      /* A B C  doubles                                               */                           \
    X(NEF)      /* A B C                                                        */                           \
    X(LTF)      /* A B C                                                        */                           \
    X(LEF)      /* A B C                                                        */                           \
    X(EQS)      /* A B C  strings                                               */                           \
    X(NES)      /* A B C                                                        */                           \
    X(LTS)      /* A B C                                                        */                           \
    X(LES)      /* A B C                                                        */                           \
    X(JMP)      /* Bx     pc += Bx                                              */                           \
    X(JT)       /* A Bx   if R[A] then pc += Bx                                 */                           \
    X(JF)       /* A Bx   if not R[A] then pc += Bx                             */                           \
    X(JEQI)     /* A B sC if R[A] = R[B] then pc += sC                          */                           \
    X(JNEI)     /* A B sC                                                       */                           \
    X(JLTI)     /* A B sC                                                       */                           \
    X(JLEI)     /* A B sC                                                       */                           \
    X(JGTI)     /* A B sC                                                       */                           \
    X(JGEI)     /* A B sC                                                       */                           \
    X(JEQIK)    /* A sB sC if R[A] = sB then pc += sC                           */                           \
    X(JNEIK)    /* A sB sC                                                      */                           \
    X(JLTIK)    /* A sB sC                                                      */                           \
    X(JLEIK)    /* A sB sC                                                      */                           \
    X(JGTIK)    /* A sB sC                                                      */                           \
    X(JGEIK)    /* A sB sC                                                      */                           \
    X(FORI)     /* A B sC if R[A] < R[B] then R[A]++, pc += sC                  */                           \
    X(FORD)     /* A B sC if R[A] > R[B] then R[A]--, pc += sC                  */                           \
    X(I2F)      /* A B    R[A].d := R[B].i                                      */                           \
    X(I2C)      /* A B    integer to currency                                   */                           \
    X(C2F)      /* A B    currency to double                                    */                           \
    X(F2C)      /* A B    double to currency (rounded)                          */                           \
    X(CH2S)     /* A B    char to string                                        */                           \
    X(TOVAR)    /* A B C  R[A] := variant of R[B], C = value kind               */                           \
    X(FROMVAR)  /* A B C  R[A] := R[B] converted to value kind C                */                           \
    X(VARITH)   /* A B C  variant operation; the next word holds the operator   */                           \
    X(CONCAT)   /* A B C  R[A] := R[B] + R[C] (strings)                         */                           \
    X(APPEND)   /* A B    R[A] := R[A] + R[B], in place when not shared         */                           \
    X(STRCH)    /* A B C  R[A] := R[B][R[C]] (char, 1-based, checked)           */                           \
    X(STRSETCH) /* A B C  R[A] is a slot address: its string[R[B]] := R[C]      */                           \
    X(LENS)     /* A B    R[A] := Length(R[B]) (string)                         */                           \
    X(LENA)     /* A B    R[A] := Length(R[B]) (dynamic array)                  */                           \
    X(SETLENS)  /* A B    R[A] is a slot address: SetLength(string, R[B])       */                           \
    X(SETLENA)  /* A B C  R[A] is a slot address: SetLength(array of layout C, R[B]) */                      \
    X(NEWARR)   /* A B C  R[A] := new dynamic array of layout C, R[B] elements */                            \
    X(GETE)     /* A B C  R[A] := R[B][R[C]] (scalar element, checked)          */                           \
    X(GETEM)    /* A B C  managed element                                       */                           \
    X(SETE)     /* A B C  R[A][R[B]] := R[C] (scalar)                           */                           \
    X(SETEM)    /* A B C  managed                                               */                           \
    X(SETEREC)  /* A B C  deep copy                                             */                           \
    X(GETF)     /* A B C  R[A] := R[B].field C (scalar)                         */                           \
    X(GETFM)    /* A B C                                                        */                           \
    X(SETF)     /* A B C  R[A].field B := R[C]                                  */                           \
    X(SETFM)    /* A B C                                                        */                           \
    X(SETFREC)  /* A B C                                                        */                           \
    X(ADDRR)    /* A B    R[A] := address of R[B]                               */                           \
    X(ADDRG)    /* A Bx   R[A] := address of G[Bx]                              */                           \
    X(ADDRE)    /* A B C  R[A] := address of R[B][R[C]]                         */                           \
    X(ADDRF)    /* A B C  R[A] := address of R[B].field C                       */                           \
    X(LDREF)    /* A B    R[A] := R[B]^ (scalar)                                */                           \
    X(LDREFM)   /* A B    managed                                               */                           \
    X(STREF)    /* A B    R[A]^ := R[B] (scalar)                                */                           \
    X(STREFM)   /* A B    managed                                               */                           \
    X(STREFREC) /* A B    deep copy                                             */                           \
    X(INSET)    /* A B C  R[A] := R[B] in R[C] (set of up to 64 members)       */                            \
    X(SETBIT)   /* A B    R[A] := [R[B]]                                        */                           \
    X(SETRANGE) /* A B C  R[A] := [R[B]..R[C]]                                  */                           \
    X(SUBSET)   /* A B C  R[A] := R[B] <= R[C]                                  */                           \
    X(SETDIFF)  /* A B C  R[A] := R[B] - R[C]                                   */                           \
    X(CALL)     /* A Bx   call script procedure Bx with its frame at R[A]       */                           \
    X(CALLPTR)  /* A B    call the procedure value in R[B], frame at R[A]       */                           \
    X(HCALL)    /* A Bx   call host routine Bx; result R[A], arguments from R[A+1] */                        \
    X(RET)      /*        return from the procedure                             */                           \
    X(LOADPROC) /* A Bx   R[A] := procedure value of procedure Bx               */                           \
    X(ISCLS)    /* A B C  R[A] := R[B] is class C                               */                           \
    X(ASCLS)    /* A B C  R[A] := R[B] as class C (checked)                     */                           \
    X(CHKOBJ)   /* A      raise unless R[A] is a live object                    */                           \
    X(FREEOBJ)  /* A      free the object R[A] (nil does nothing)              */                            \
    X(TRY)     /* A Bx   enter a try block: A bit 0 = 0 except, 1 finally, A >> 1 first register the handler \
                  clears; handler at pc + Bx */                                                              \
    X(POPTRY)  /*        leave the innermost try block normally                */                            \
    X(FINCALL) /* Bx     run the finally block at pc + Bx, then come back      */                            \
    X(FINRET)  /*        end of a finally block                                */                            \
    X(EXCON)   /* A B sC if the current exception is class B: R[A] := it, else pc += sC */                   \
    X(EXCEND)  /*        end of an except block: the exception is handled     */                             \
    X(RERAISE) /*        raise the current exception again                     */                            \
    X(RAISE)   /* A      raise the exception object R[A]                       */                            \
    X(LINE)    /*        statement start: line event, breakpoints, stepping   */                             \
    X(ERROR)   /* A Bx   raise run-time error A with string constant Bx        */                            \
    X(ADDRUP)  /* A B C  R[A] := address of slot C of the frame whose base R[B] holds (nested routines) */   \
    X(BSETBIT) /* A B    R[A] := [R[B]] (set of up to 256 members: a managed bitmap) */                      \
    X(BSETRANGE) /* A B C R[A] := [R[B]..R[C]] (bitmap)                       */                             \
    X(BSETOR)    /* A B C  R[A] := R[B] + R[C] (bitmaps)                         */                          \
    X(BSETAND)   /* A B C  R[A] := R[B] * R[C]                                   */                          \
    X(BSETDIFF)  /* A B C R[A] := R[B] - R[C]                                   */                           \
    X(BINSET)    /* A B C  R[A] := R[B] in R[C] (bitmap)                         */                          \
    X(BSUBSET)   /* A B C  R[A] := R[B] <= R[C] (bitmaps)                        */                          \
    X(SETWIDEN)  /* A B   R[A] := bitmap of the 64-member set R[B]              */                           \
    X(TRUNCS)    /* A B C R[A] := R[B] cut to C characters (string[C])         */                            \
    X(GETER)     /* A B C R[A] := R[B]^[R[C]] (scalar element of the array R[B] refers to) */                \
    X(MULIK)     /* A B sC R[A] := R[B] * sC                                    */                           \
    X(SETER)     /* A B C R[A]^[R[B]] := R[C] (scalar element of the array R[A] refers to) */                \
    X(MOVE2)     /* A B C R[A] := R[B], then R[A+1] := R[C] (scalars)          */                            \
    /* GETE (GE..) or GETER (GR..) and the compare-and-jump of R[A] in the next word, done at once;          \
       the next word is that jump, kept as it was */                                                         \
    X(GEJEQ)                                                                                                 \
    X(GEJNE)                                                                                                 \
    X(GEJLT)                                                                                                 \
    X(GEJLE)                                                                                                 \
    X(GEJGT)                                                                                                 \
    X(GEJGE)                                                                                                 \
    X(GRJEQ)                                                                                                 \
    X(GRJNE)                                                                                                 \
    X(GRJLT)                                                                                                 \
    X(GRJLE)                                                                                                 \
    X(GRJGT)                                                                                                 \
    X(GRJGE)                                                                                                 \
    X(MULK) /* A B C R[A] := R[B] * K[C] (an integer constant)             */                                \
    X(DIVK) /* A B C R[A] := R[B] div K[C] (a constant neither 0 nor -1)   */                                \
    X(MODK) /* A B C R[A] := R[B] mod K[C] (a constant neither 0 nor -1)   */                                \
    /* ADDIK whose result the fused element fetch in the next word takes as its index (I + the fetch's       \
       name): the add, the fetch and its compare-and-jump done at once; both next words stay as they were */ \
    X(IGEJEQ)                                                                                                \
    X(IGEJNE)                                                                                                \
    X(IGEJLT)                                                                                                \
    X(IGEJLE)                                                                                                \
    X(IGEJGT)                                                                                                \
    X(IGEJGE)                                                                                                \
    X(IGRJEQ)                                                                                                \
    X(IGRJNE)                                                                                                \
    X(IGRJLT)                                                                                                \
    X(IGRJLE)                                                                                                \
    X(IGRJGT)                                                                                                \
    X(IGRJGE)                                                                                                \
    X(ADDTO) /* A B   R[A] := R[A] + R[B] (an ADDI into one of its operands)   */                            \
    /* GETE (SWAPE) or GETER (SWAPER) t A i, then the three next words: u := A[j]; A[i] := u; A[j] := t,     \
       done at once (the two elements swapped); t, u, A, i and j as those words name them, t and u neither   \
       A, i nor j and not the same; the three words stay as they were */                                     \
    X(SWAPE)                                                                                                 \
    X(SWAPER)                                                                                                \
    /* A fused fetch (W + its name) whose jump leaves a while loop past the loop right after it: a           \
       step-and-fetch (IGEJxx, IGRJxx) whose jump goes back to it, stepping its own index (A = B), of the    \
       same element, array, index and value and with the opposite compare; the index, the element, the       \
       value compared with and the array four registers. The test and the whole loop at once, the loop run   \
       with them held in the machine's registers (while a[i] < p do Inc(i)); the words after it stay */      \
    X(WGEJEQ)                                                                                                \
    X(WGEJNE)                                                                                                \
    X(WGEJLT)                                                                                                \
    X(WGEJLE)                                                                                                \
    X(WGEJGT)                                                                                                \
    X(WGEJGE)                                                                                                \
    X(WGRJEQ)                                                                                                \
    X(WGRJNE)                                                                                                \
    X(WGRJLT)                                                                                                \
    X(WGRJLE)                                                                                                \
    X(WGRJGT)                                                                                                \
    X(WGRJGE)                                                                                                \
    X(JEQKT)   /* A B sC  jump when R[A] = K[B] (an integer constant of the table) */                        \
    X(JNEKT)   /* A B sC                                                        */                           \
    X(JLTKT)   /* A B sC                                                        */                           \
    X(JLEKT)   /* A B sC                                                        */                           \
    X(JGTKT)   /* A B sC                                                        */                           \
    X(JGEKT)   /* A B sC                                                        */                           \
    X(BSETXOR) /* A B C R[A] := R[B] >< R[C] (bitmaps: the members of one only) */                           \
    X(GETEF)   /* A B C R[A] := R[B][R[C]].field (scalar; the next word, a NOP, holds the field in A) */     \
    X(SETEF)   /* A B C R[A][R[B]].field := R[C] (scalar; the next word, a NOP, holds the field in A) */     \
    X(DIVP)    /* A B C R[A] := R[B] div 2^(C & 63), negated when C has bit 8 (a divisor of -2^k) */         \
    X(MODP)    /* A B C R[A] := R[B] mod 2^C                                                        */

enum class Op : uint16_t {
#define VOR_PASCAL_ENUM(n) n,
    VOR_PASCAL_OPCODES(VOR_PASCAL_ENUM)
#undef VOR_PASCAL_ENUM
        Count_
};

const char* OpName(Op op);

struct Instr {
    Op op;
    uint16_t a, b, c;
    int32_t Bx() const {
        return static_cast<int32_t>(static_cast<uint32_t>(b) | (static_cast<uint32_t>(c) << 16));
    }
    int16_t sB() const { return static_cast<int16_t>(b); }
    int16_t sC() const { return static_cast<int16_t>(c); }
};
static_assert(sizeof(Instr) == 8);

} // namespace vor::pascal
