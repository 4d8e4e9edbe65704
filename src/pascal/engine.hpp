// The script engine in one include: compiler, executer, host interface.
//
// Design, in short:
// - lexer.cpp reads tokens and handles the conditional directives and
//   includes; the compiler (parser.hpp, compiler*.cpp) parses in one pass
//   and emits register byte code (opcodes.hpp, one documented table); executer.cpp is the VM, the checked
//   object handles, exceptions and the debugging hooks; module.cpp streams
//   compiled code; host.cpp holds host declarations and the system library.
// - Registers are 16-byte slots: scalars (every ordinal, Int64, floats,
//   Currency as int64 scaled by 10000, object handles) live in the slot;
//   strings, variants, arrays and records are reference-counted heap objects
//   whose slot carries a tag while it owns a reference. Integer arithmetic
//   has its own opcodes and never boxes; compare-and-jump is fused.
// - Strings are UTF-8, as everywhere in the system: Length, Copy, Pos and
//   s[i] count bytes, which is exact for ASCII text. Integer arithmetic is
//   64-bit; stores into Byte, ShortInt, Word and SmallInt wrap.
// - Objects are never raw pointers in script registers: a handle is an
//   index plus a generation into the executer's table, so a freed or forged
//   reference raises "Invalid object reference". Objects a script creates are
//   its own (destroyed by Free, or with the executer); objects the host hands
//   in are forgotten when the outermost run ends, unless bound to a global.
// - Routines nested in routines reach the enclosing routines' variables
//   through static links: a hidden last parameter holds the base of the
//   enclosing frame, and an outer variable is used like a var parameter.
//   A nested routine is named "Outer.Inner" and is no entry point.
// - Sets of up to 64 members are 64-bit masks; larger ones (set of Char,
//   set of Byte) are bitmaps in managed strings (big_set.hpp).
// - `external` routines are imports that the host's resolver binds when the
//   code is loaded; the engine itself opens no library.
// - Loaded byte code is checked for structure (registers, jumps, indexes);
//   it is trusted to come from this compiler for the types of its values.
#pragma once

#include "pascal/compiler.hpp"
#include "pascal/executer.hpp"
#include "pascal/host.hpp"
#include "pascal/module.hpp"
