// The host interface: what the embedding program declares to scripts
// (types, constants, classes with methods and properties, routines, global
// variables), each given by its Pascal declaration text, and the C++
// functions bound to them. Declarations are read by the compiler; bindings
// are resolved by name (ignoring case) when a module is loaded.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/variant.hpp"

namespace vor::pascal {

class HostCall;
class Executer;
using HostFn = std::function<void(HostCall&)>;

class Registry;

//! A class the host offers to scripts. It does not own or know the C++
//! objects; the bound functions receive them as void* through checked handles.
class HostClass {
public:
    struct Method {
        std::string decl; // "FUNCTION Find(aFieldValue: String): TcmRecord;"
        HostFn fn;
    };
    struct Property {
        std::string decl; // "Variables[aName: String]: TcVariable" or "Count: Integer"
        bool writable = false;
        bool isDefault = false;
        HostFn get, set; // set receives the index arguments, then the value
    };

    HostClass(Registry* owner, std::string name, std::string parent)
        : owner_(owner), name_(std::move(name)), parent_(std::move(parent)) {}

    const std::string& Name() const { return name_; }
    const std::string& ParentName() const { return parent_; }
    void SetParent(std::string parent) { parent_ = std::move(parent); }
    const HostClass* Parent() const; // looked up when asked: classes may be completed late
    //! The parent when it lives in a registry the class's own does not reach (a class
    //! added per script to a class of a shared registry).
    void SetParentClass(const HostClass* aParent) { parentClass_ = aParent; }
    bool InheritsFrom(const HostClass* ancestor) const;

    HostClass& AddMethod(std::string decl, HostFn fn = {});
    HostClass& AddProperty(std::string decl, bool writable, HostFn get, HostFn set = {},
                           bool isDefault = false);
    // Called when a script frees an object of this class (or a descendant without its own).
    HostClass& SetDestroy(std::function<void(void*)> destroy);

    const std::vector<Method>& Methods() const { return methods_; }
    const std::vector<Property>& Properties() const { return props_; }
    const std::function<void(void*)>& Destroy() const;

private:
    Registry* owner_;
    std::string name_, parent_;
    const HostClass* parentClass_ = nullptr;
    std::vector<Method> methods_;
    std::vector<Property> props_;
    std::function<void(void*)> destroy_;
};

//! A set of host declarations and bindings. An executer and a compiler are
//! given a list of registries; later ones override earlier declarations of
//! the same name.
class Registry {
public:
    struct Decl {
        enum class Kind { Type, Constant, Routine, Variable } kind;
        std::string text;
        HostFn fn;
    };

    Registry() = default;
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // "TColor = Integer", "TMsgDlgButtons = set of TMsgDlgBtn", "TDialogResumeEvent = procedure(...) of
    // object"
    void AddType(std::string text);
    // "MAXINT: Integer = 2147483647" or "cName = 'x'"
    void AddConstant(std::string text);
    // "PROCEDURE EUsr(CONST aMessage: String);"
    void AddRoutine(std::string decl, HostFn fn = {});
    // "Rules: TcRules"
    void AddVariable(std::string decl);
    // Declares a class, or returns the one already declared (its parent is updated when given).
    HostClass& AddClass(const std::string& name, const std::string& parent = "TObject");

    const HostClass* FindClass(std::string_view name) const;
    const std::vector<Decl>& Decls() const { return decls_; }
    const std::vector<std::unique_ptr<HostClass>>& Classes() const { return classes_; }
    // The binding of a routine, found by name ignoring case (the last declaration wins).
    const HostFn* FindRoutine(std::string_view name) const;
    //! The binding of the routine declared by aDecl (compared ignoring case
    //! and blanks) under that name; nullptr when none is.
    const HostFn* FindRoutine(std::string_view name, std::string_view aDecl) const;
    //! How many bound routines carry that name (overloads).
    size_t RoutineCount(std::string_view name) const;

private:
    friend class HostClass;
    std::vector<Decl> decls_;
    std::vector<std::unique_ptr<HostClass>> classes_;
    std::map<std::string, HostClass*> classByName_;
    std::map<std::string, size_t> routineByName_;
};

// The engine's own declarations: TObject, Exception and the built-in routines
// (IntToStr, Copy, Format, ...). Shared, immutable, first in every list.
const Registry& SystemRegistry();

//! Whether two declaration texts declare the same thing: equal ignoring
//! case, blanks and a final ';'.
bool SameDeclaration(std::string_view a, std::string_view b);

} // namespace vor::pascal
