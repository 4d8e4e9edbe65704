// Host declarations and bindings, and the engine's own system library:
// TObject, Exception and the usual built-in routines.
#include "pascal/host.hpp"

#include <cmath>

#include "core/date_time.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "pascal/executer.hpp"

namespace vor::pascal {

const HostClass* HostClass::Parent() const {
    // A class without a parent, or naming itself as its parent, is a root. The second test keeps
    // walks up the line from circling on one class.
    if (parent_.empty() || UpperName(parent_) == UpperName(name_)) return nullptr;
    // A direct link wins over lookup by name. Next comes the class's own registry, and last the
    // system one, which lets host classes descend from TObject or Exception without declaring
    // them.
    if (parentClass_) return parentClass_;
    if (const HostClass* c = owner_->FindClass(parent_)) return c;
    if (owner_ != &SystemRegistry()) return SystemRegistry().FindClass(parent_);
    return nullptr;
}

// A class counts as its own ancestor. The ancestor must not be null, since its name is read;
// callers such as Deref and HandleFor test for that first.
bool HostClass::InheritsFrom(const HostClass* ancestor) const {
    // Bounds the walk if parents form a ring, such as A under B under A: after 64 steps the answer
    // is false.
    int guard = 0;
    for (const HostClass* c = this; c && guard < 64; c = c->Parent(), ++guard) {
        if (c == ancestor) return true;
        if (UpperName(c->Name()) == UpperName(ancestor->Name())) return true; // same name in another registry
    }
    return false;
}

// Returns the class itself so that declarations can be chained, as BuildSystem does. A method may
// come without a function, like Free there.
HostClass& HostClass::AddMethod(std::string decl, HostFn fn) {
    methods_.push_back(Method{std::move(decl), std::move(fn)});
    return *this;
}

HostClass& HostClass::AddProperty(std::string decl, bool writable, HostFn get, HostFn set, bool isDefault) {
    props_.push_back(Property{std::move(decl), writable, isDefault, std::move(get), std::move(set)});
    return *this;
}

HostClass& HostClass::SetDestroy(std::function<void(void*)> destroy) {
    destroy_ = std::move(destroy);
    return *this;
}

// Gives just the function set on this class, without looking at its parents. It is empty if
// SetDestroy was not called.
const std::function<void(void*)>& HostClass::Destroy() const {
    return destroy_;
}

// Types, constants, variables and routines share one list, which keeps them in the order they were
// added.
void Registry::AddType(std::string text) {
    decls_.push_back(Decl{Decl::Kind::Type, std::move(text), {}});
}
void Registry::AddConstant(std::string text) {
    decls_.push_back(Decl{Decl::Kind::Constant, std::move(text), {}});
}
void Registry::AddVariable(std::string decl) {
    decls_.push_back(Decl{Decl::Kind::Variable, std::move(decl), {}});
}

// Takes the second word of a declaration, in the form UpperName gives: "function IntToStr(Value:
// Int64): String" yields the name IntToStr. With fewer than two words the result is empty.
static std::string RoutineName(const std::string& decl) {
    size_t i = 0;
    auto word = [&]() {
        while (i < decl.size() && !isalpha(static_cast<unsigned char>(decl[i])) && decl[i] != '_')
            ++i;
        size_t b = i;
        while (i < decl.size() && (isalnum(static_cast<unsigned char>(decl[i])) || decl[i] == '_'))
            ++i;
        return UpperName(decl.substr(b, i - b));
    };
    // Skips the leading keyword, function or procedure.
    word();
    return word();
}

void Registry::AddRoutine(std::string decl, HostFn fn) {
    // The name must be taken before decl is moved into the list.
    std::string name = RoutineName(decl);
    decls_.push_back(Decl{Decl::Kind::Routine, std::move(decl), std::move(fn)});
    // The last routine bound under a name wins this map, so a plain lookup of Abs finds the
    // Extended overload and not the Int64 one. A declaration without a function is listed but does
    // not displace a bound one.
    if (decls_.back().fn) routineByName_[name] = decls_.size() - 1;
}

// Adding a known name returns the existing class, so its methods can be extended in several
// places. Its parent changes only when a non-empty one is passed.
HostClass& Registry::AddClass(const std::string& name, const std::string& parent) {
    std::string up = UpperName(name);
    auto it = classByName_.find(up);
    if (it != classByName_.end()) {
        if (!parent.empty()) it->second->SetParent(parent);
        return *it->second;
    }
    // Classes are held by pointer, so references returned earlier stay valid as the list grows.
    // TObject is created as a root whatever parent is given.
    classes_.push_back(std::make_unique<HostClass>(this, name, up == "TOBJECT" ? std::string() : parent));
    classByName_[up] = classes_.back().get();
    return *classes_.back();
}

const HostClass* Registry::FindClass(std::string_view name) const {
    auto it = classByName_.find(UpperName(name));
    return it == classByName_.end() ? nullptr : it->second;
}

const HostFn* Registry::FindRoutine(std::string_view name) const {
    auto it = routineByName_.find(UpperName(name));
    return it == routineByName_.end() ? nullptr : &decls_[it->second].fn;
}

// Picks one overload by its full declaration, which the lookup by name alone cannot do. The search
// runs backwards, so of two equal declarations the later one is found.
const HostFn* Registry::FindRoutine(std::string_view name, std::string_view aDecl) const {
    std::string up = UpperName(name);
    for (auto it = decls_.rbegin(); it != decls_.rend(); ++it)
        if (it->kind == Decl::Kind::Routine && it->fn && SameDeclaration(it->text, aDecl) &&
            RoutineName(it->text) == up)
            return &it->fn;
    return nullptr;
}

// Counts only routines with a function, so overloads add up: Abs gives 2 in the system registry.
size_t Registry::RoutineCount(std::string_view name) const {
    std::string up = UpperName(name);
    size_t n = 0;
    for (auto& d : decls_)
        if (d.kind == Decl::Kind::Routine && d.fn && RoutineName(d.text) == up) ++n;
    return n;
}

// Compares declarations without regard to case, whitespace or trailing semicolons, so "function
// Odd(X:Int64):Boolean;" matches "function Odd(X: Int64): Boolean". Parameter names and default
// values still have to agree.
bool SameDeclaration(std::string_view a, std::string_view b) {
    auto trim = [](std::string_view s) {
        while (!s.empty() && (isspace(static_cast<unsigned char>(s.back())) || s.back() == ';'))
            s.remove_suffix(1);
        return s;
    };
    a = trim(a);
    b = trim(b);
    size_t i = 0, j = 0;
    for (;;) {
        while (i < a.size() && isspace(static_cast<unsigned char>(a[i])))
            ++i;
        while (j < b.size() && isspace(static_cast<unsigned char>(b[j])))
            ++j;
        // Whitespace has been skipped on both sides by now, so the texts match only if both end
        // together. A text that is merely the start of the other does not.
        if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
        if (toupper(static_cast<unsigned char>(a[i])) != toupper(static_cast<unsigned char>(b[j])))
            return false;
        ++i;
        ++j;
    }
}

namespace {

// Index counts from 1, so CopyStr("Hello", 2, 3) gives "ell". An index below 1 is raised to 1
// without shortening count: 0 and 2 give "He".
std::string CopyStr(const std::string& s, int64_t index, int64_t count) {
    if (index < 1) index = 1;
    // An index past the end has to be caught here, because substr throws when its start lies
    // beyond the string.
    if (count <= 0 || static_cast<uint64_t>(index) > s.size()) return {};
    return s.substr(static_cast<size_t>(index - 1),
                    static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(s.size()))));
}

// Gives the class the constructor was called on, so that an exception created as EAbort carries
// that name although the constructor is declared on Exception.
std::string ClassOf(HostCall& c) {
    return c.SelfClass() ? c.SelfClass()->Name() : std::string("Exception");
}

void BuildSystem(Registry& r) {
    // A plain TObject has no data. Its constructor allocates a single char just to have a distinct
    // address for the handle, and the destroy function must delete it as the same type.
    r.AddClass("TObject", "")
        .AddMethod("constructor Create", [](HostCall& c) { c.ReturnObj(new char(0), ""); })
        .AddMethod("procedure Free")
        .AddMethod("function ClassName: String",
                   [](HostCall& c) { c.ReturnStr(c.SelfClass() ? c.SelfClass()->Name() : "TObject"); })
        .SetDestroy([](void* p) { delete static_cast<char*>(p); });
    // An Exception handle points to an ExcObj and not to a host object. The constructors therefore
    // pass the value from CreateExceptionObject through Return, since ReturnObj would go through
    // HandleFor and record the pointer as a host object.
    r.AddClass("Exception", "TObject")
        .AddMethod("constructor Create(const Msg: String)",
                   [](HostCall& c) {
                       // The exception is built but not thrown here; make_exception_ptr only wraps
                       // it.
                       std::exception_ptr p = std::make_exception_ptr(ScriptException(c.Str(0), ClassOf(c)));
                       c.Return(c.Exec().CreateExceptionObject(p));
                   })
        .AddMethod("constructor CreateFmt(const Msg: String; const Args: array of const)",
                   [](HostCall& c) {
                       // The message is formatted at construction, so later changes to the
                       // arguments do not affect it.
                       std::exception_ptr p =
                           std::make_exception_ptr(ScriptException(Format(c.Str(0), c.Array(1)), ClassOf(c)));
                       c.Return(c.Exec().CreateExceptionObject(p));
                   })
        .AddProperty(
            "Message: String", true,
            [](HostCall& c) {
                auto* x = static_cast<Executer::ExcObj*>(c.Self());
                c.ReturnStr(c.Exec().ExceptionMessage(*x));
            },
            [](HostCall& c) {
                auto* x = static_cast<Executer::ExcObj*>(c.Self());
                // ExceptionMessage prefers the view, so a new message has to be written to the
                // exception itself when there is one. The text in the ExcObj counts only without a
                // view.
                if (x->view)
                    x->view->SetMessage(c.Str(0));
                else
                    x->message = c.Str(0);
            });
    // These add nothing of their own beyond a name and Exception as parent. MakeException looks
    // classes up by such names, and one that is missing shows up as plain Exception.
    for (const char* n : {"EAbort", "EConvertError", "EVariantError", "EDivByZero", "ERangeError",
                          "EInvalidCast", "EAccessViolation", "EStackOverflow", "EScriptError"})
        r.AddClass(n, "Exception");

    // The functions read arguments by position, counted from 0. The parameter order in the text
    // and the indices in the function must therefore change together.
    r.AddRoutine("function IntToStr(Value: Int64): String",
                 [](HostCall& c) { c.ReturnStr(IntToStr(c.Int(0))); });
    r.AddRoutine("function StrToInt(const S: String): Int64",
                 [](HostCall& c) { c.Return(StrToInt64(c.Str(0))); });
    // Default is passed on as the second argument, so bad text can yield it instead of an error as
    // in StrToInt.
    r.AddRoutine("function StrToIntDef(const S: String; Default: Int64): Int64",
                 [](HostCall& c) { c.Return(StrToInt64Def(c.Str(0), c.Int(1))); });
    r.AddRoutine("function IntToHex(Value: Int64; Digits: Integer): String", [](HostCall& c) {
        // A negative value goes in as its two's complement bits, so -1 is converted as the largest
        // unsigned 64-bit number.
        c.ReturnStr(IntToHex(static_cast<uint64_t>(c.Int(0)), static_cast<int>(c.Int(1))));
    });
    // Goes through Variant so that the text is the same as when a variant holding the number is
    // turned into a string.
    r.AddRoutine("function FloatToStr(Value: Extended): String",
                 [](HostCall& c) { c.ReturnStr(Variant(c.Float(0)).AsString()); });
    r.AddRoutine("function CurrToStr(Value: Currency): String",
                 [](HostCall& c) { c.ReturnStr(Variant::FromCurrency(c.CurrencyScaled(0)).AsString()); });
    r.AddRoutine("function StrToFloat(const S: String): Extended",
                 [](HostCall& c) { c.ReturnFloat(StrToFloat(c.Str(0))); });
    r.AddRoutine("function BoolToStr(B: Boolean): String",
                 [](HostCall& c) { c.ReturnStr(c.Bool(0) ? "True" : "False"); });
    r.AddRoutine("function Format(const Fmt: String; const Args: array of const): String",
                 [](HostCall& c) { c.ReturnStr(Format(c.Str(0), c.Array(1))); });
    r.AddRoutine("function UpperCase(const S: String): String",
                 [](HostCall& c) { c.ReturnStr(UpperCase(c.Str(0))); });
    r.AddRoutine("function LowerCase(const S: String): String",
                 [](HostCall& c) { c.ReturnStr(LowerCase(c.Str(0))); });
    r.AddRoutine("function Trim(const S: String): String", [](HostCall& c) { c.ReturnStr(Trim(c.Str(0))); });
    r.AddRoutine("function TrimLeft(const S: String): String",
                 [](HostCall& c) { c.ReturnStr(TrimLeft(c.Str(0))); });
    r.AddRoutine("function TrimRight(const S: String): String",
                 [](HostCall& c) { c.ReturnStr(TrimRight(c.Str(0))); });
    r.AddRoutine("function QuotedStr(const S: String): String",
                 [](HostCall& c) { c.ReturnStr(QuotedStr(c.Str(0))); });
    r.AddRoutine("function SameText(const A, B: String): Boolean",
                 [](HostCall& c) { c.ReturnBool(SameText(c.Str(0), c.Str(1))); });
    r.AddRoutine("function CompareText(const A, B: String): Integer",
                 [](HostCall& c) { c.Return(CompareText(c.Str(0), c.Str(1))); });
    r.AddRoutine("function CompareStr(const A, B: String): Integer",
                 [](HostCall& c) { c.Return(CompareStr(c.Str(0), c.Str(1))); });
    r.AddRoutine("function Pos(const SubStr, S: String): Integer",
                 [](HostCall& c) { c.Return(static_cast<int64_t>(Pos(c.Str(0), c.Str(1)))); });
    // Without a Count the default asks for more than the string holds, and CopyStr cuts it down,
    // which copies to the end.
    r.AddRoutine("function Copy(const S: String; Index: Integer; Count: Integer = 2147483647): String",
                 [](HostCall& c) { c.ReturnStr(CopyStr(c.Str(0), c.Int(1), c.Int(2))); });
    r.AddRoutine("procedure Delete(var S: String; Index, Count: Integer)", [](HostCall& c) {
        std::string s = c.Str(0);
        int64_t i = c.Int(1), n = c.Int(2);
        // An index outside the string or a count below 1 leaves S untouched. A count that runs too
        // far stops at the end: deleting 10 characters from position 4 of "Hello" leaves "Hel".
        if (i >= 1 && n > 0 && static_cast<uint64_t>(i) <= s.size()) {
            s.erase(static_cast<size_t>(i - 1), static_cast<size_t>(n));
            c.SetStr(0, s);
        }
    });
    r.AddRoutine("procedure Insert(const Source: String; var S: String; Index: Integer)", [](HostCall& c) {
        std::string s = c.Str(1);
        // The combined length is checked before the string grows. The sum is taken in 64 bits.
        CheckStringLength(uint64_t(s.size()) + c.Str(0).size());
        // An index out of range is moved to the nearest end: for "abc", 0 inserts at the front and
        // 99 becomes 4, which appends.
        int64_t i = std::clamp<int64_t>(c.Int(2), 1, static_cast<int64_t>(s.size()) + 1);
        s.insert(static_cast<size_t>(i - 1), c.Str(0));
        c.SetStr(1, s);
    });
    r.AddRoutine("function StringOfChar(Ch: Char; Count: Integer): String", [](HostCall& c) {
        // A negative count gives an empty string. It must be raised to 0 before the cast to
        // unsigned, which would turn it into a huge length.
        const int64_t count = std::max<int64_t>(c.Int(1), 0);
        CheckStringLength(static_cast<uint64_t>(count));
        // A Char argument arrives as its integer code.
        c.ReturnStr(std::string(static_cast<size_t>(count), static_cast<char>(c.Int(0))));
    });
    // Cuts towards zero, so -2.7 gives -2.
    r.AddRoutine("function Trunc(X: Extended): Int64",
                 [](HostCall& c) { c.Return(static_cast<int64_t>(std::trunc(c.Float(0)))); });
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    r.AddRoutine("function Round(X: Extended): Int64",
                 [](HostCall& c) { c.Return(static_cast<int64_t>(std::nearbyint(c.Float(0)))); });
    r.AddRoutine("function Int(X: Extended): Extended",
                 [](HostCall& c) { c.ReturnFloat(std::trunc(c.Float(0))); });
    // The fraction keeps the sign of X, so -2.75 gives -0.75 and Int plus Frac gives X back.
    r.AddRoutine("function Frac(X: Extended): Extended",
                 [](HostCall& c) { c.ReturnFloat(c.Float(0) - std::trunc(c.Float(0))); });
    // The Int64 overload keeps integers out of double, which cannot hold every value above 2 to
    // the 53rd. Sqr has two overloads for the same reason.
    r.AddRoutine("function Abs(X: Int64): Int64",
                 [](HostCall& c) { c.Return(c.Int(0) < 0 ? -c.Int(0) : c.Int(0)); });
    r.AddRoutine("function Abs(X: Extended): Extended",
                 [](HostCall& c) { c.ReturnFloat(std::fabs(c.Float(0))); });
    r.AddRoutine("function Sqr(X: Int64): Int64", [](HostCall& c) { c.Return(c.Int(0) * c.Int(0)); });
    r.AddRoutine("function Sqr(X: Extended): Extended",
                 [](HostCall& c) { c.ReturnFloat(c.Float(0) * c.Float(0)); });
    r.AddRoutine("function Sqrt(X: Extended): Extended",
                 [](HostCall& c) { c.ReturnFloat(std::sqrt(c.Float(0))); });
    // Testing the lowest bit also works for negative numbers, where X % 2 would give -1.
    r.AddRoutine("function Odd(X: Int64): Boolean", [](HostCall& c) { c.ReturnBool(c.Int(0) & 1); });
    r.AddRoutine("function VarIsNull(const V: Variant): Boolean",
                 [](HostCall& c) { c.ReturnBool(c.Var(0).IsNull()); });
    // Null becomes an empty string before AsString is asked for one.
    r.AddRoutine("function VarToStr(const V: Variant): String",
                 [](HostCall& c) { c.ReturnStr(c.Var(0).IsNull() ? "" : c.Var(0).AsString()); });
    r.AddRoutine("function Null: Variant", [](HostCall& c) { c.ReturnVar(Variant::Null()); });
    // A TDateTime travels as a floating-point number, so the date routines use Float and
    // ReturnFloat.
    r.AddRoutine("function Now: TDateTime", [](HostCall& c) { c.ReturnFloat(Now()); });
    r.AddRoutine("function Date: TDateTime", [](HostCall& c) { c.ReturnFloat(Date()); });
    r.AddRoutine("function EncodeDate(Year, Month, Day: Word): TDateTime", [](HostCall& c) {
        c.ReturnFloat(
            EncodeDate(static_cast<int>(c.Int(0)), static_cast<int>(c.Int(1)), static_cast<int>(c.Int(2))));
    });
    r.AddRoutine("function FormatDateTime(const Fmt: String; DateTime: TDateTime): String",
                 [](HostCall& c) { c.ReturnStr(FormatDateTime(c.Str(0), c.Float(1))); });
    r.AddRoutine("function IsLeapYear(Year: Word): Boolean",
                 [](HostCall& c) { c.ReturnBool(IsLeapYear(static_cast<int>(c.Int(0)))); });
    r.AddRoutine("function DateToStr(D: TDateTime): String",
                 [](HostCall& c) { c.ReturnStr(DateToStr(c.Float(0))); });
}

} // namespace

// Builds the registry on the first call, and C++ makes that initialization happen once even with
// several threads. The object is deliberately not freed, so HostClass pointers into it stay valid
// until the process ends.
const Registry& SystemRegistry() {
    static const Registry* r = [] {
        auto* reg = new Registry;
        BuildSystem(*reg);
        return reg;
    }();
    return *r;
}

} // namespace vor::pascal
