// The process-wide script libraries and what their bindings share. Each
// Declare… function fills the declarations of one library; the bound C++
// functions receive the script's objects through checked handles.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pascal/executer.hpp"
#include "pascal/host.hpp"

namespace vor {

class TcTransaction;

//! "IFPS": the standard classes (strings, streams, data sets and fields),
//! the raise routines, named variables, value lists and integer lists.
void DeclareBaseLibrary(pascal::Registry& r);
//! "IFPS_DB": database, transaction, query, query fields and parameters.
void DeclareDatabaseLibrary(pascal::Registry& r);
//! The statement helpers (CreateDS, CreateDSF, OpenDS, OpenDSF, ExecSQL,
//! ExecSQLF, ExecQry, ExecQryF, CreateQry, CreateQryF) as routines on the
//! transaction aTransaction gives; the …F forms bind their values.
void DeclareStatementRoutines(pascal::Registry& r,
                              std::function<TcTransaction&(pascal::HostCall&)> aTransaction);
//! The same, each call run through aAround (which calls the helper it is
//! given, once or again).
void DeclareStatementRoutines(
    pascal::Registry& r, std::function<TcTransaction&(pascal::HostCall&)> aTransaction,
    std::function<void(pascal::HostCall&, const std::function<void(pascal::HostCall&)>&)> aAround);
//! "IFPS_Utils": general string, number, file, date and stream routines.
void DeclareUtilsLibrary(pascal::Registry& r);
//! "SCRIPTER_CLASSES": caches and settings.
void DeclareClassesLibrary(pascal::Registry& r);
//! "SCRIPTER_XML": the XML node tree and its routines.
void DeclareXMLLibrary(pascal::Registry& r);

namespace script_binding {

template <class T> T& Self(pascal::HostCall& c) {
    return *static_cast<T*>(c.Self());
}
//! Argument i as an object of class T; a nil one raises a script error.
template <class T> T& Ref(pascal::HostCall& c, size_t i) {
    void* p = c.Obj(i);
    if (!p) throw pascal::EScriptError(pascal::ErrorCode::NilObject, "Access to a nil object");
    return *static_cast<T*>(p);
}
//! Hands the script an object that is now its own: it is freed by the
//! script's Free or, at the latest, with the script's executer.
inline void ReturnOwned(pascal::HostCall& c, void* aObject, const std::string& aClass) {
    c.Return(c.Exec().HandleFor(aObject, c.Exec().FindClass(aClass), true));
}
//! Raises the script's range error unless 0 <= aIndex < aCount.
inline size_t CheckedIndex(int64_t aIndex, size_t aCount) {
    if (aIndex < 0 || static_cast<size_t>(aIndex) >= aCount)
        throw pascal::EScriptError(pascal::ErrorCode::RangeError,
                                   "List index out of bounds (" + std::to_string(aIndex) + ")");
    return static_cast<size_t>(aIndex);
}
//! A read-only list class over a program's std::vector<std::unique_ptr<T>>:
//! `Count` and the default `Objects[aIndex]`, whose elements scripts get as
//! aElement objects (aAsScriptObject: the pointer they are bound as).
template <class T>
pascal::HostClass& DeclareOwnedList(
    pascal::Registry& r, const std::string& aName, const std::string& aElement,
    void* (*aAsScriptObject)(T*) = [](T* aItem) -> void* { return aItem; }) {
    using TList = std::vector<std::unique_ptr<T>>;
    auto& list = r.AddClass(aName, "TObject");
    list.AddProperty("Count: Integer", false,
                     [](pascal::HostCall& c) { c.Return(static_cast<int64_t>(Self<TList>(c).size())); });
    list.AddProperty(
        "Objects[aIndex: Integer]: " + aElement, false,
        [aElement, aAsScriptObject](pascal::HostCall& c) {
            auto& items = Self<TList>(c);
            c.ReturnObj(aAsScriptObject(items[CheckedIndex(c.Int(0), items.size())].get()), aElement);
        },
        {}, true);
    return list;
}
template <class T> void DestroyAs(pascal::HostClass& aClass) {
    aClass.SetDestroy([](void* p) { delete static_cast<T*>(p); });
}

} // namespace script_binding
} // namespace vor
