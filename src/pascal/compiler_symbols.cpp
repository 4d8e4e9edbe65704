// The compiler: the symbol table it hands out at the end of a compile
// (CompileOptions::symbols), made from its own tables before they are freed.
#include <algorithm>
#include <functional>
#include <unordered_map>

#include "pascal/parser.hpp"

namespace vor::pascal::detail {

namespace {

// Signed and unsigned integers map separately up to 32 bits, so an unsigned 16-bit type gives
// btU16; anything wider becomes btS64 whatever its sign. Several kinds share one answer: Bool
// counts as an enumeration, all four array kinds as btArray, and Nil as a class.
int BaseTypeOf(const Type* t) {
    switch (t->k) {
    case TK::Int:
        if (t->bits <= 8) return t->sign ? btS8 : btU8;
        if (t->bits <= 16) return t->sign ? btS16 : btU16;
        if (t->bits <= 32) return t->sign ? btS32 : btU32;
        return btS64;
    case TK::Bool:
    case TK::Enum:
        return btEnum;
    case TK::Char:
        return btChar;
    case TK::Float:
        return btDouble;
    case TK::Currency:
        return btCurrency;
    case TK::String:
        return btString;
    case TK::Variant:
        return btVariant;
    case TK::Record:
        return btRecord;
    case TK::SArray:
    case TK::DArray:
    case TK::OpenArray:
    case TK::ConstArray:
        return btArray;
    case TK::Class:
    case TK::Nil:
        return btClass;
    case TK::ProcT:
        return btProcPtr;
    case TK::Set:
        return btSet;
    default:
        return btNone;
    }
}

} // namespace

void Parser::ExportSymbols(Symbols& out) {
    out.Clear();
    // what is read only when a script names it is read now: completion lists it all
    ReadAllPendingRoutines();
    for (auto& [name, ci] : classes_)
        ParseClass(ci.get());
    // the engine's own types, spelled as scripts usually write them
    for (const char* n :
         {"Integer", "Int64", "Byte", "ShortInt", "Word", "SmallInt", "Cardinal", "LongWord", "Boolean",
          "Char", "Double", "TDateTime", "Currency", "String", "Variant", "TObject"})
        spelling_.emplace(UpperName(n), n);
    // Types are told apart by their address, so a Type object met twice gives the same position in
    // out.types, and two objects with equal names get an entry each.
    std::unordered_map<const Type*, int> index;
    auto spelled = [&](const std::string& up) {
        auto it = spelling_.find(up);
        return it != spelling_.end() ? it->second : up;
    };
    // types are added before what they refer to is filled in, so that
    // recursive references (a class whose method returns the class) end
    std::function<int(Type*)> typeIndex = [&](Type* t) -> int {
        // -1 stands for no type. A procedure's result and an element type that is not set both end
        // up here, so readers of the table must test for it before indexing.
        if (!t || t->k == TK::Error || t->k == TK::Void) return -1;
        auto it = index.find(t);
        if (it != index.end()) return it->second;
        const int i = static_cast<int>(out.types.size());
        index.emplace(t, i);
        // An empty entry holds the place while the type is worked out. Nested calls append behind
        // it, so position i stays right although the elements may move in memory.
        out.types.emplace_back();
        // Built as a local and moved in at the end: the nested typeIndex calls grow out.types, and
        // a reference to its element would dangle after a reallocation.
        SymType st;
        st.baseType = BaseTypeOf(t);
        // Open and const arrays are exported without a name even when their Type carries one.
        const bool anonymous = t->name.empty() || t->k == TK::OpenArray || t->k == TK::ConstArray;
        if (!anonymous) st.name = spelled(t->k == TK::Class ? t->cls : t->name);
        if (t->k == TK::SArray || t->k == TK::DArray || t->k == TK::OpenArray || t->k == TK::Set)
            st.elem = typeIndex(t->elem);
        if (t->k == TK::Record)
            for (auto& [fieldName, fieldType] : t->fields)
                st.fields.push_back(SymVar{spelled(fieldName), typeIndex(fieldType)});
        // Stored before the class part below, which only adds ancestor and members to the entry
        // through its index.
        out.types[static_cast<size_t>(i)] = std::move(st);
        if (t->k == TK::Class) {
            ClassInfo* ci = FindClass(t->cls);
            if (ci) {
                if (!ci->parent.empty())
                    if (ClassInfo* parent = FindClass(ci->parent)) {
                        // Taken into a local first, because the call can reallocate out.types;
                        // element i is looked up only after that.
                        int ancestor = typeIndex(parent->type);
                        out.types[static_cast<size_t>(i)].ancestor = ancestor;
                    }
                std::vector<SymMember> members;
                // Fills in the parameters only; the caller sets the result, so that a member
                // without a signature gets -1 as well.
                auto heading = [&](const Sig* aSig) {
                    SymHeading h;
                    if (!aSig) return h;
                    for (auto& p : aSig->params)
                        h.params.push_back(SymParam{p.name, p.mode, typeIndex(p.t)});
                    return h;
                };
                for (auto& [memberName, list] : ci->members)
                    for (auto& m : list) {
                        SymMember sm;
                        sm.kind = m.k == Member::K::Ctor   ? SymMember::Kind::Constructor
                                  : m.k == Member::K::Prop ? SymMember::Kind::Property
                                                           : SymMember::Kind::Method;
                        sm.name = m.written.empty() ? m.name : m.written;
                        sm.heading = heading(m.sig);
                        sm.heading.result = m.sig ? typeIndex(m.sig->result) : -1;
                        sm.isDefault = m.isDefault;
                        members.push_back(std::move(sm));
                    }
                // the order of declaration is lost in the member map: by name is stable
                std::sort(members.begin(), members.end(), [](const SymMember& a, const SymMember& b) {
                    // Compared in upper case, so the way a member was written does not decide its
                    // place.
                    return UpperName(a.name) < UpperName(b.name);
                });
                out.types[static_cast<size_t>(i)].members = std::move(members);
            }
        }
        return i;
    };
    // Unlike the helper for class members, this one sets the result too. Without a signature the
    // heading keeps its default values.
    auto heading = [&](const Sig* aSig) {
        SymHeading h;
        if (!aSig) return h;
        for (auto& p : aSig->params)
            h.params.push_back(SymParam{p.name, p.mode, typeIndex(p.t)});
        h.result = typeIndex(aSig->result);
        return h;
    };

    // script routines in compile order (the main block first, then the rest)
    std::vector<const Overload*> byIndex(mod_.procs.size(), nullptr);
    // One sorted copy serves both passes below, which gives imports, globals, constants and named
    // types a fixed order by name.
    std::vector<std::pair<std::string, const Sym*>> sorted(globals_.syms.begin(), globals_.syms.end());
    std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [name, s] : sorted) {
        if (s->k != Sym::K::Proc) continue;
        for (auto& o : s->ovl) {
            // Host overloads become imports right here, in name order. Script overloads are only
            // noted under their index in mod_.procs, so that the loop below can list them in that
            // order.
            if (o.host) {
                SymRoutine r;
                r.name = o.written.empty() ? o.name : o.written;
                r.heading = heading(o.sig);
                out.imports.push_back(std::move(r));
            } else if (o.index >= 0 && static_cast<size_t>(o.index) < byIndex.size()) {
                byIndex[static_cast<size_t>(o.index)] = &o;
            }
        }
    }
    for (size_t i = 0; i < mod_.procs.size(); ++i) {
        // Skipping this entry shifts the rest: mod_.procs 0, 2, 3 become out.procs 0, 1, 2.
        // Positions in the two lists must not be mixed.
        if (i == 1) continue; // the initial values of the globals: no routine of the author's
        SymRoutine r;
        r.name = mod_.procs[i].name;
        // A routine without an overload among the globals keeps the default heading and is still
        // listed with its locals.
        if (const Overload* o = byIndex[i]) r.heading = heading(o->sig);
        auto locals = symLocals_.find(static_cast<int>(i));
        if (locals != symLocals_.end())
            for (auto& [n, t] : locals->second)
                r.locals.push_back(SymVar{n, typeIndex(t)});
        out.procs.push_back(std::move(r));
    }
    for (auto& [name, s] : sorted) {
        if (systemSyms_.count(s) && s->k == Sym::K::Const) continue; // True and False
        switch (s->k) {
        case Sym::K::GVar:
            out.globals.push_back(SymVar{spelled(name), typeIndex(s->t)});
            break;
        case Sym::K::Const: {
            SymConst c;
            c.name = spelled(name);
            c.type = typeIndex(s->t);
            // Only ordinal values are carried, as 32 bits; a constant of another type gets 0 here
            // and is described by name and type alone.
            c.valueWord = IsOrdinal(s->t) ? static_cast<int32_t>(s->iv) : 0;
            out.consts.push_back(std::move(c));
            break;
        }
        case Sym::K::Type:
            // an alias names the type it stands for once more
            if (UpperName(s->t->k == TK::Class ? s->t->cls : s->t->name) == name) {
                const int i = typeIndex(s->t);
                if (i >= 0) out.namedTypes.push_back(i);
            }
            break;
        default:
            break;
        }
    }
}

} // namespace vor::pascal::detail
