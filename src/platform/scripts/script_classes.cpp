// The library "SCRIPTER_CLASSES": key caches, settings and the generic list for scripts.
// Scripts receive these objects from the program; they make none.
#include "core/cache.hpp"
#include "platform/scripts/script_bindings.hpp"

namespace vor {

using pascal::HostCall;
using namespace script_binding;

void DeclareClassesLibrary(pascal::Registry& r) {
    // The script name of the platform's generic object lists, so that they can be passed on.
    r.AddClass("TcGenericList", "TObject");
    auto& cache = r.AddClass("TcCache", "TObject");
    cache.AddMethod("PROCEDURE SetValue(aIdentifier, aKey, aValue: String);",
                    [](HostCall& c) { Self<TcCache>(c).SetValue(c.Str(0), c.Str(1), c.Str(2)); });
    cache.AddMethod("FUNCTION GetValue(aIdentifier, aKey: String; VAR aValue: String): Boolean;",
                    [](HostCall& c) {
                        std::string value;
                        bool found = Self<TcCache>(c).GetValue(c.Str(0), c.Str(1), value);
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
