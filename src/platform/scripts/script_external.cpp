/*
 * Lets scripts call C functions of shared objects through libffi. Binding is done once: the
 * declared types become C types, the symbol is looked up and a call description is prepared, all
 * kept in one record that the returned callable shares. Each call then copies the script's
 * arguments into C cells, runs the function, writes by-reference values back and converts the
 * result. The C function cannot be checked against the declaration, so the two must agree.
 */
#include "platform/scripts/script_external.hpp"

#include <dlfcn.h>
#include <ffi.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "pascal/executer.hpp"
#include "platform/scripts/script_libraries.hpp"

namespace vor {

namespace {

enum class CType { I8, U8, I16, U16, I32, U32, I64, F64, Str };

// Type names are compared in upper case, so they must arrive that way. An integer type with no
// name of its own here, such as an enumeration, crosses as 32 bits signed; a kind without a C
// counterpart raises an error while binding, before anything is called.
CType TypeOf(pascal::VKind aKind, const std::string& aTypeName) {
    using pascal::VKind;
    switch (aKind) {
    case VKind::Bool:
    case VKind::Char:
        return CType::U8;
    case VKind::Double:
    case VKind::DateTime:
        return CType::F64;
    case VKind::String:
        return CType::Str;
    case VKind::Int:
        if (aTypeName == "INT64") return CType::I64;
        if (aTypeName == "CARDINAL" || aTypeName == "LONGWORD") return CType::U32;
        if (aTypeName == "WORD") return CType::U16;
        if (aTypeName == "SMALLINT") return CType::I16;
        if (aTypeName == "BYTE") return CType::U8;
        if (aTypeName == "SHORTINT") return CType::I8;
        return CType::I32; // Integer, enumerations, subranges
    default:
        RaiseDeveloperErrorFmt("Type %s cannot pass to an external routine", {aTypeName});
    }
}

ffi_type* FfiType(CType t) {
    switch (t) {
    case CType::I8:
        return &ffi_type_sint8;
    case CType::U8:
        return &ffi_type_uint8;
    case CType::I16:
        return &ffi_type_sint16;
    case CType::U16:
        return &ffi_type_uint16;
    case CType::I32:
        return &ffi_type_sint32;
    case CType::U32:
        return &ffi_type_uint32;
    case CType::I64:
        return &ffi_type_sint64;
    case CType::F64:
        return &ffi_type_double;
    case CType::Str:
        return &ffi_type_pointer;
    }
    return &ffi_type_void;
}

// One C value of any of the types above.
union Cell {
    int8_t i8;
    uint8_t u8;
    int16_t i16;
    uint16_t u16;
    int32_t i32;
    uint32_t u32;
    int64_t i64;
    double f64;
    const char* str;
    void* ptr;
    ffi_arg ret; // the result of a call, widened to a register
};

// Fills the one member that fits t. Integers are narrowed without a range check, keeping the low
// bits: 300 passed as a Byte arrives as 44.
void Put(Cell& c, CType t, const pascal::HostCall& call, size_t i) {
    switch (t) {
    case CType::I8:
        c.i8 = static_cast<int8_t>(call.Int(i));
        break;
    case CType::U8:
        c.u8 = static_cast<uint8_t>(call.Int(i));
        break;
    case CType::I16:
        c.i16 = static_cast<int16_t>(call.Int(i));
        break;
    case CType::U16:
        c.u16 = static_cast<uint16_t>(call.Int(i));
        break;
    case CType::I32:
        c.i32 = static_cast<int32_t>(call.Int(i));
        break;
    case CType::U32:
        c.u32 = static_cast<uint32_t>(call.Int(i));
        break;
    case CType::I64:
        c.i64 = call.Int(i);
        break;
    case CType::F64:
        c.f64 = call.Float(i);
        break;
    case CType::Str:
        // Only the pointer is stored, so the text must stay alive in the call until the C function
        // has returned.
        c.str = call.Str(i).c_str();
        break;
    }
}

// Reads back a by-reference value, for which the C function wrote just the width of its type. The
// member read decides the sign: a byte with all bits set is -1 as I8 and 255 as U8.
int64_t IntOf(const Cell& c, CType t) {
    switch (t) {
    case CType::I8:
        return c.i8;
    case CType::U8:
        return c.u8;
    case CType::I16:
        return c.i16;
    case CType::U16:
        return c.u16;
    case CType::I32:
        return c.i32;
    case CType::U32:
        return c.u32;
    default:
        return c.i64;
    }
}

// libffi widens a result narrower than a register to ffi_arg.
int64_t ResultInt(const Cell& c, CType t) {
    // The cast works on the whole register value, so it finds the low bits on either byte order;
    // reading i8 or i16 from the union would not.
    switch (t) {
    case CType::I8:
        return static_cast<int8_t>(c.ret);
    case CType::U8:
        return static_cast<uint8_t>(c.ret);
    case CType::I16:
        return static_cast<int16_t>(c.ret);
    case CType::U16:
        return static_cast<uint16_t>(c.ret);
    case CType::I32:
        return static_cast<int32_t>(c.ret);
    case CType::U32:
        return static_cast<uint32_t>(c.ret);
    default:
        return c.i64;
    }
}

// After ffi_prep_cif, cif points into the buffer of ffiTypes, so that vector must not change or go
// away while the binding is in use.
struct Binding {
    void* fn = nullptr;
    std::vector<CType> types;
    std::vector<bool> byRef;
    std::vector<ffi_type*> ffiTypes;
    bool hasResult = false;
    CType result = CType::I32;
    pascal::VKind resultKind = pascal::VKind::Int;
    ffi_cif cif{};
};

void Call(const Binding& b, pascal::HostCall& call) {
    const size_t n = b.types.size();
    // Sized up front because args points into values and values points into targets; growing
    // either vector later would leave those pointers dangling.
    std::vector<Cell> values(n), targets(n);
    std::vector<void*> args(n);
    for (size_t i = 0; i < n; ++i) {
        if (b.byRef[i]) {
            Put(targets[i], b.types[i], call, i);
            // libffi wants the address of each argument, and here the argument is itself a
            // pointer. For a var Integer holding 5, args[i] leads to values[i], whose ptr leads to
            // targets[i], where i32 is 5.
            values[i].ptr = &targets[i];
        } else {
            Put(values[i], b.types[i], call, i);
        }
        args[i] = &values[i];
    }
    // A whole Cell, since libffi may write a full ffi_arg even for a one-byte result.
    Cell result{};
    ffi_call(const_cast<ffi_cif*>(&b.cif), FFI_FN(b.fn), &result, args.data());
    // Copies by-reference values back to the script. Strings cannot occur here, as binding refuses
    // them by reference.
    for (size_t i = 0; i < n; ++i) {
        if (!b.byRef[i]) continue;
        if (b.types[i] == CType::F64)
            call.SetFloat(i, targets[i].f64);
        else
            call.SetInt(i, IntOf(targets[i], b.types[i]));
    }
    if (!b.hasResult) return;
    switch (b.result) {
    case CType::F64:
        call.ReturnFloat(result.f64);
        break;
    case CType::Str:
        // A null text becomes an empty string; constructing std::string from a null pointer would
        // be undefined.
        call.ReturnStr(result.str ? std::string(result.str) : std::string());
        break;
    default:
        if (b.resultKind == pascal::VKind::Bool)
            call.ReturnBool(ResultInt(result, b.result) != 0);
        else
            call.Return(ResultInt(result, b.result));
    }
}

} // namespace

// Works on the last path part only. "libs/foo.dll" loses its ending, splits into "libs/" and
// "foo", and the folder is put before what ExternalLibraryFileName makes of "foo". "libfoo.so" and
// "libfoo.so.2" already name files and come back unchanged.
std::string SharedObjectFileName(std::string_view aLibraryName) {
    std::string name(aLibraryName);
    if (name.size() > 4 && SameText(name.substr(name.size() - 4), ".dll")) name.resize(name.size() - 4);
    size_t slash = name.find_last_of('/');
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    bool isFile = (base.size() > 3 && base.compare(base.size() - 3, 3, ".so") == 0) ||
                  base.find(".so.") != std::string::npos;
    if (isFile) return name;
    std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    return folder + ExternalLibraryFileName(base);
}

pascal::HostFn BindExternalRoutine(TcScriptLibraries& aLibraries, const pascal::ImportRef& aImport) {
    auto b = std::make_shared<Binding>();
    for (const auto& p : aImport.params) {
        b->types.push_back(TypeOf(p.kind, p.typeName));
        bool byRef = p.mode == pascal::ParamMode::Var || p.mode == pascal::ParamMode::Out;
        // The write-back after a call handles numbers only, so a string that the C function could
        // replace is refused at binding time.
        if (byRef && b->types.back() == CType::Str)
            RaiseDeveloperErrorFmt("Type %s cannot pass to an external routine", {p.typeName});
        b->byRef.push_back(byRef);
        b->ffiTypes.push_back(byRef ? &ffi_type_pointer : FfiType(b->types.back()));
    }
    b->hasResult = aImport.isFunction;
    b->resultKind = aImport.resultKind;
    if (b->hasResult) b->result = TypeOf(aImport.resultKind, aImport.resultType);
    // an external script library the scripts loaded already, else a plain shared object
    void* module = nullptr;
    if (TcScriptLibrary* library = aLibraries.HasLibrary(aImport.cls)) module = library->fModuleHandle;
    if (!module) module = aLibraries.OpenSharedObject(SharedObjectFileName(aImport.cls));
    dlerror();
    b->fn = dlsym(module, aImport.name.c_str());
    if (!b->fn) RaiseDeveloperErrorFmt("Function %s not found in library %s", {aImport.name, aImport.cls});
    if (ffi_prep_cif(&b->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(b->types.size()),
                     b->hasResult ? FfiType(b->result) : &ffi_type_void, b->ffiTypes.data()) != FFI_OK)
        RaiseDeveloperErrorFmt("Function %s of library %s cannot be called", {aImport.name, aImport.cls});
    // The captured shared pointer keeps the record alive for every copy of the callable. It does
    // not hold the library, so the shared object has to stay loaded as long as the routine can be
    // called.
    return [b](pascal::HostCall& aCall) { Call(*b, aCall); };
}

} // namespace vor
