// The library "SCRIPTER_CLASSES": object lists, key caches, settings and the
// generic list for scripts. Scripts receive these objects from the program;
// they make none.
#include "core/cache.hpp"
#include "core/format.hpp"
#include "platform/scripts/script_bindings.hpp"
#include "platform/scripts/script_lists.hpp"

namespace vor {

using pascal::HostCall;
using namespace script_binding;

namespace {

// Gives scripts access to the program's object lists, key cache and settings. Each binding finds
// its host object with Self, reads the arguments by position from the call and sends the answer
// back through it. The list bindings also keep ownership in step between list and script: an
// object put in by Add or by assignment is disowned by the script, one taken out is handed over to
// it, and one that is killed is first forgotten by the executer. Indexes a script passes go
// through CheckedIndex, and objects through Element, before the list is changed.
int32_t CheckedIndex(const IcScriptList& aList, int64_t aIndex) {
    if (aIndex < 0 || aIndex >= aList.Count())
        RaiseDeveloperErrorFmt("List index out of bounds (%d)", {aIndex});
    return static_cast<int32_t>(aIndex);
}

//! Argument i as an element of the list: an object of another class is refused.
void* Element(HostCall& c, const IcScriptList& aList, size_t i) {
    // Objects travel as integer handles, with 0 for nil. Add, Kill, Remove and IndexOf all come
    // through here, so even looking up nil raises instead of reporting that nothing was found.
    int64_t handle = c.Int(i);
    if (handle == 0) RaiseDeveloperError("A list cannot hold nil");
    return c.Exec().Deref(handle, c.Exec().FindClass(aList.ElementClass()));
}

//! An object the list let go of is the script's from now on.
void HandOver(HostCall& c, const IcScriptList& aList, void* aObject) {
    // The handle gets the list's element class, the only type known here for the bare pointer.
    // Call this after the object has left the list, or the list and the script would both own it.
    c.Exec().HandleFor(aObject, c.Exec().FindClass(aList.ElementClass()), true);
}

void Kill(HostCall& c, IcScriptList& aList, int32_t aIndex) {
    // The executer must forget the object while Get can still deliver its pointer; after KillAt
    // the index means another element or none.
    c.Exec().ForgetObject(aList.Get(aIndex));
    aList.KillAt(aIndex);
}

void DeclareLists(pascal::Registry& r) {
    auto add = [](HostCall& c) {
        IcScriptList& list = Self<IcScriptList>(c);
        void* object = Element(c, list, 0);
        // Add comes before Disown, so when Add raises, the script still owns the object.
        int32_t index = list.Add(object);
        c.Exec().Disown(object);
        c.Return(index);
    };
    auto& base = r.AddClass("TcBaseList", "TObject");
    base.AddMethod("FUNCTION Add(aObject: TObject): Integer;", add);
    // Each object keeps one owner: the objects of aList move over to this
    // list in their order (aList is left empty), since two lists that both
    // free what they hold cannot share them.
    base.AddMethod("PROCEDURE AddList(aList: TcBaseList);", [](HostCall& c) {
        IcScriptList& list = Self<IcScriptList>(c);
        IcScriptList& other = Ref<IcScriptList>(c, 0);
        // Without this check the loop below would put back each object it takes out, and Count
        // would never reach zero.
        if (&other == &list) RaiseDeveloperError("A list cannot be added to itself");
        const pascal::HostClass* to = c.Exec().FindClass(list.ElementClass());
        const pascal::HostClass* from = c.Exec().FindClass(other.ElementClass());
        // An empty source passes whatever its class. Otherwise both element classes must be known
        // and the source's must inherit from the target's, so the target never receives an object
        // of a foreign class.
        if (other.Count() > 0 && (!to || !from || !from->InheritsFrom(to)))
            RaiseDeveloperErrorFmt("A list of %s cannot take the objects of a list of %s",
                                   {list.ElementClass(), other.ElementClass()});
        // Taking element 0 each time keeps the order: A, B added to a list holding X gives X, A,
        // B. A failure midway leaves the objects moved so far in this list. No handle changes
        // owner, as a list owns the object before and after.
        while (other.Count() > 0) {
            list.Add(other.Get(0)); // when Add raises, the object stays where it was
            other.RemoveAt(0);
        }
    });
    base.AddMethod("PROCEDURE KillAt(CONST aIndex: Integer);", [](HostCall& c) {
        IcScriptList& list = Self<IcScriptList>(c);
        Kill(c, list, CheckedIndex(list, c.Int(0)));
    });
    base.AddMethod("FUNCTION Kill(CONST aObject: TObject): Integer;", [](HostCall& c) {
        IcScriptList& list = Self<IcScriptList>(c);
        // The answer is the index the object had before it was killed; a negative one means it was
        // not in the list and nothing happened.
        int32_t index = list.IndexOf(Element(c, list, 0));
        if (index >= 0) Kill(c, list, index);
        c.Return(index);
    });
    base.AddMethod("PROCEDURE KillAll;", [](HostCall& c) {
        IcScriptList& list = Self<IcScriptList>(c);
        // Counting down from the end, 2, 1, 0 for three objects, keeps the indexes still to come
        // valid while elements disappear.
        for (int32_t i = list.Count(); i-- > 0;)
            Kill(c, list, i);
    });
    base.AddMethod("PROCEDURE RemoveAt(CONST aIndex: Integer);", [](HostCall& c) {
        IcScriptList& list = Self<IcScriptList>(c);
        int32_t index = CheckedIndex(list, c.Int(0));
        // The pointer is fetched first, since the index no longer leads to the object once it is
        // removed.
        void* object = list.Get(index);
        list.RemoveAt(index);
        HandOver(c, list, object);
    });
    base.AddMethod("FUNCTION Remove(CONST aObject: TObject): Integer;", [](HostCall& c) {
        IcScriptList& list = Self<IcScriptList>(c);
        void* object = Element(c, list, 0);
        int32_t index = list.IndexOf(object);
        // An object that is not in the list is not handed over, so its ownership stays as it was.
        if (index >= 0) {
            list.RemoveAt(index);
            HandOver(c, list, object);
        }
        c.Return(index);
    });
    base.AddMethod("PROCEDURE RemoveAll;", [](HostCall& c) {
        IcScriptList& list = Self<IcScriptList>(c);
        for (int32_t i = list.Count(); i-- > 0;) {
            void* object = list.Get(i);
            list.RemoveAt(i);
            HandOver(c, list, object);
        }
    });
    base.AddMethod("FUNCTION IndexOf(CONST aObject: TObject): Integer;", [](HostCall& c) {
        IcScriptList& list = Self<IcScriptList>(c);
        c.Return(list.IndexOf(Element(c, list, 0)));
    });
    base.AddProperty("Count: Integer", false, [](HostCall& c) { c.Return(Self<IcScriptList>(c).Count()); });

    auto& list = r.AddClass("TcList", "TcBaseList");
    list.AddMethod("FUNCTION Add(aObject: TObject): Integer;", add);
    list.AddProperty(
        "Objects[aIndex: Integer]: TObject", true,
        [](HostCall& c) {
            IcScriptList& l = Self<IcScriptList>(c);
            c.ReturnObj(l.Get(CheckedIndex(l, c.Int(0))), l.ElementClass());
        },
        [](HostCall& c) {
            IcScriptList& l = Self<IcScriptList>(c);
            int32_t index = CheckedIndex(l, c.Int(0));
            void* object = Element(c, l, 1);
            void* old = l.Get(index);
            // Assigning the object already in place must end here; going on would hand the script
            // an object that the list still holds.
            if (old == object) return;
            l.Set(index, object);
            c.Exec().Disown(object);
            HandOver(c, l, old);
        },
        true);
}

} // namespace

void DeclareClassesLibrary(pascal::Registry& r) {
    DeclareLists(r);
    // The script name of the platform's generic object lists, so that they can be passed on.
    r.AddClass("TcGenericList", "TObject");
    auto& cache = r.AddClass("TcCache", "TObject");
    cache.AddMethod("PROCEDURE SetValue(aIdentifier, aKey, aValue: String);",
                    [](HostCall& c) { Self<TcCache>(c).SetValue(c.Str(0), c.Str(1), c.Str(2)); });
    cache.AddMethod("FUNCTION GetValue(aIdentifier, aKey: String; VAR aValue: String): Boolean;",
                    [](HostCall& c) {
                        std::string value;
                        bool found = Self<TcCache>(c).GetValue(c.Str(0), c.Str(1), value);
                        // Argument 2 is both input and output: on a miss its own value is written
                        // back, so the script's variable keeps what it had.
                        c.SetStr(2, found ? value : c.Str(2));
                        c.ReturnBool(found);
                    });
    cache.AddMethod("PROCEDURE Clear;", [](HostCall& c) { Self<TcCache>(c).Clear(); });
    cache.AddMethod("PROCEDURE SetValidity(aIdentifier: String; aNrOfSeconds: Integer);", [](HostCall& c) {
        Self<TcCache>(c).SetValidity(c.Str(0), static_cast<int32_t>(c.Int(1)));
    });

    auto& settings = r.AddClass("TcSettings", "TObject");
    settings.AddMethod("FUNCTION HasSetting(aKey: String): Boolean;",
                       [](HostCall& c) { c.ReturnBool(Self<TcSettings>(c).HasSetting(c.Str(0))); });
    settings.AddProperty(
        "AsString[aKey: String]: String", true,
        [](HostCall& c) { c.ReturnStr(Self<TcSettings>(c).GetAsString(c.Str(0))); },
        [](HostCall& c) { Self<TcSettings>(c).SetAsString(c.Str(0), c.Str(1)); });
    settings.AddProperty(
        "AsBoolean[aKey: String]: Boolean", true,
        [](HostCall& c) { c.ReturnBool(Self<TcSettings>(c).GetAsBoolean(c.Str(0))); },
        [](HostCall& c) { Self<TcSettings>(c).SetAsBoolean(c.Str(0), c.Bool(1)); });
    settings.AddProperty(
        "AsInteger[aKey: String]: Integer", true,
        [](HostCall& c) { c.Return(Self<TcSettings>(c).GetAsInteger(c.Str(0))); },
        [](HostCall& c) { Self<TcSettings>(c).SetAsInteger(c.Str(0), static_cast<int32_t>(c.Int(1))); });
}

} // namespace vor
