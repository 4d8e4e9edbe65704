// A compiled program: procedures with their byte code, constants, layouts,
// globals, debug information and the names of the host imports it needs.
// Modules stream to and from bytes; see module.cpp for the format.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pascal/opcodes.hpp"
#include "pascal/value.hpp"

namespace vor::pascal {

enum class ParamMode : uint8_t { Value, Const, Var, Out };

struct ProcParam {
    std::string name;
    ParamMode mode = ParamMode::Value;
    VKind kind = VKind::Int;
    std::string typeName; // declared type name (upper case), for host values and the debugger
    int32_t layout = -1;
};

struct LocalInfo { // a named variable of a procedure, for the debugger
    std::string name;
    uint16_t reg = 0;
    VKind kind = VKind::Int;
    std::string typeName;
    bool byRef = false;
};

struct LineInfo {
    uint16_t unit = 0;
    uint16_t col = 0;
    uint32_t row = 0;
};

struct Proc {
    std::string name; // as declared
    std::vector<ProcParam> params;
    bool isFunction = false;
    VKind resultKind = VKind::Int;
    std::string resultType;
    int32_t resultLayout = -1;
    uint16_t frameSize = 1;
    bool managed = false;                // has managed registers: releases on exit
    std::vector<uint16_t> managedLocals; // emptied on entry
    uint16_t firstTemp = 1;
    std::vector<Instr> code;
    std::vector<LineInfo> lines; // one per instruction
    std::vector<LocalInfo> locals;
};

struct GlobalInfo {
    std::string name;
    VKind kind = VKind::Int;
    std::string typeName;
    int32_t layout = -1;
    bool hostVar = false; // declared by the host
};

// An import resolved when the module is loaded into an executer.
struct ImportRef {
    // External: a routine of a shared object, declared by the script with
    // `external 'library' [name 'symbol']`; bound by the executer's
    // external resolver, which the host supplies
    enum class Kind : uint8_t { Routine, Method, Getter, Setter, Constructor, External } kind = Kind::Routine;
    std::string cls;  // class name (upper case) for members; External: the library as written
    std::string name; // routine, method or property name (upper case); External: the symbol as written
    // routines, methods, constructors: the host declaration the compiler chose
    // (same-named overloads are bound by it)
    std::string decl;
    std::vector<ProcParam>
        params; // after the object for members; index arguments, then the value for setters
    bool isFunction = false;
    VKind resultKind = VKind::Int;
    std::string resultType;
};

struct Module {
    static constexpr uint32_t kFormatVersion = 4;

    std::vector<std::string> units; // unit names; 0 is the main unit
    std::vector<Proc> procs;        // 0 is "!MAIN": initialises the globals
    std::vector<int64_t> kints;
    std::vector<double> kfloats;
    std::vector<std::string> kstrings;
    std::vector<Layout> layouts;
    std::vector<GlobalInfo> globals;
    std::vector<ImportRef> imports;
    std::vector<std::string> classes; // class names (upper case) used by is/as/on

    std::string Save() const;
    // Throws vor::Exception on malformed data or another format version.
    static Module Load(std::string_view bytes);

    int FindProc(std::string_view name) const; // case-insensitive; -1 when absent
};

std::string UpperName(std::string_view s);
//! Routines nested in routines are named "Outer.Inner": no entry points.
inline bool IsNestedProcName(std::string_view s) {
    return s.find('.') != std::string_view::npos;
}

// One instruction per line: index, opcode, A, B, C (for tests and tools).
std::string Disassemble(const Module& m, int proc);

} // namespace vor::pascal
