// The symbol table of one compile, as the compiler held it just before it
// freed its tables: the script's procedures with their locals, the host
// routines, the global variables, the constants and every named type with
// its record fields or class members. The editor's completion, parameter
// hints and watches read it. Names keep the case of their declaration.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pascal/module.hpp"

namespace vor::pascal {

//! Base type codes as the platform's debugger tools know them.
enum BaseTypeCode : int {
    btNone = 0,
    btU8 = 1,
    btS8 = 2,
    btU16 = 3,
    btS16 = 4,
    btU32 = 5,
    btS32 = 6,
    btSingle = 7,
    btDouble = 8,
    btExtended = 9,
    btString = 10,
    btRecord = 11,
    btArray = 12,
    btPointer = 13,
    btPChar = 14,
    btVariant = 16,
    btS64 = 17,
    btChar = 18,
    btWideString = 19,
    btWideChar = 20,
    btProcPtr = 21,
    btSet = 23,
    btCurrency = 24,
    btClass = 25,
    btNotificationVariant = 27,
    btUnicodeString = 28,
    btEnum = 129,
};

struct SymParam {
    std::string name;
    ParamMode mode = ParamMode::Value;
    int type = -1; //!< index into Symbols::types; -1 untyped
};

//! A routine's heading: parameters and result.
struct SymHeading {
    std::vector<SymParam> params;
    int result = -1; //!< -1 for a procedure
};

struct SymVar {
    std::string name;
    int type = -1;
};

struct SymRoutine {
    std::string name;
    SymHeading heading;
    std::vector<SymVar> locals; //!< script routines: the variables of their var sections
};

struct SymConst {
    std::string name;
    int type = -1;
    int32_t valueWord = 0; //!< an ordinal's value cut to 32 bits; 0 for others
};

struct SymMember {
    enum class Kind { Method, Constructor, Property } kind = Kind::Method;
    std::string name;
    SymHeading heading; //!< a property: its index parameters, and its type as result
    bool isDefault = false;
};

struct SymType {
    std::string name; //!< as declared; empty for an anonymous type
    int baseType = btNone;
    int elem = -1;                  //!< array element type, set base type
    int ancestor = -1;              //!< class: the parent class's type
    std::vector<SymVar> fields;     //!< record fields in order
    std::vector<SymMember> members; //!< class members (methods, constructors, properties)
};

struct Symbols {
    std::vector<SymType> types;      //!< every type the entries below refer to
    std::vector<int> namedTypes;     //!< the types declared by name (script, host, engine)
    std::vector<SymRoutine> procs;   //!< script routines in compile order, the main block first
    std::vector<SymRoutine> imports; //!< host routines
    std::vector<SymVar> globals;
    std::vector<SymConst> consts;
    void Clear() { *this = Symbols(); }
};

} // namespace vor::pascal
