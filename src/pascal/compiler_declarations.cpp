// The compiler: host declarations, constants, types, variables and routines
// (nested and external ones too), and the top level of a script.
#include "pascal/parser.hpp"
#include "pascal/peephole.hpp"

#include <cctype>

namespace vor::pascal::detail {

// ======================================================================
// declarations
// ======================================================================

Type* Parser::TypeRefByName(const std::string& name, SrcPos at) {
    // Gives back a type in every case, so callers can dereference the result. A name that is
    // missing or is no type yields tErr_. For script text the error is reported at the given
    // position, while in host mode only the error count goes up and no message is added here.
    std::string up = UpperName(name);
    Sym* s = Find(up);
    if (s && s->k == Sym::K::Type) return s->t;
    if (!hostMode_)
        Error(at, "Unknown type '" + name + "'");
    else
        ++errors_;
    return tErr_;
}

// Finds or builds the module's layout entry for a record or array and remembers its index in
// t->layout, so each type gets one entry however often it is asked for. Other kinds give -1 and
// are not remembered. Value types inside are laid out by recursion first.
int32_t Parser::LayoutOf(Type* t) {
    if (t->layout >= 0) return t->layout;
    Layout l;
    if (t->k == TK::Record) {
        l.kind = Layout::Kind::Record;
        for (auto& f : t->fields) {
            l.fields.push_back(KindOf(f.second));
            l.sub.push_back(IsValueType(f.second) ? LayoutOf(f.second) : -1);
        }
    } else if (t->k == TK::SArray || t->k == TK::DArray || t->k == TK::OpenArray || t->k == TK::ConstArray) {
        l.kind = t->k == TK::SArray ? Layout::Kind::StaticArray : Layout::Kind::DynArray;
        // An "array of const" has no element type of its own; its elements are laid out as
        // variants.
        Type* el = t->k == TK::ConstArray ? tVar_ : t->elem;
        l.elem = KindOf(el);
        l.elemSub = IsValueType(el) ? LayoutOf(el) : -1;
        if (t->k == TK::SArray) {
            // The bounds are inclusive, so array[1..10] counts 10 - 1 + 1 = 10. The limit of 16 *
            // 1024 * 1024 = 16777216 elements also keeps the cast to int32_t below in range; a
            // refused array goes on with a count of 0.
            int64_t n = t->hi - t->lo + 1;
            if (n < 0 || n > 16 * 1024 * 1024) {
                Error("Array too large");
                n = 0;
            }
            l.count = static_cast<int32_t>(n);
            l.low = t->lo;
        }
    } else {
        return -1;
    }
    // The index must be taken here, after the loops above: laying out nested types appends to the
    // same list, so an index taken at the start could belong to an inner type.
    t->layout = static_cast<int32_t>(mod_.layouts.size());
    mod_.layouts.push_back(std::move(l));
    return t->layout;
}

// Decides whether a later host routine replaces an earlier one. Types are compared by identity,
// and of the modes only var counts: P(const A: Integer) equals P(A: Integer), while P(var A:
// Integer) differs. Names, defaults and result types play no part.
static bool SameParams(const Sig* a, const Sig* b) {
    if (a->params.size() != b->params.size()) return false;
    for (size_t i = 0; i < a->params.size(); ++i)
        if (a->params[i].t != b->params[i].t ||
            (a->params[i].mode == ParamMode::Var) != (b->params[i].mode == ParamMode::Var))
            return false;
    return true;
}

// The upper-case name a host declaration gives: the first identifier of a
// type, constant or variable, the one after "procedure" or "function" of a
// routine. Empty when the text does not start that way.
static std::string DeclaredName(std::string_view text, bool routine) {
    // Works on the raw characters without the lexer, so a host routine can be filed under its name
    // without being parsed. "function Pos(S: string)" gives FUNCTION for the first word and then
    // POS. A text that starts with anything else, such as a comment, gives an empty name, and the
    // caller then takes the slower path of reading everything.
    size_t i = 0;
    auto word = [&] {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        const size_t from = i;
        if (i < text.size() && (std::isalpha(static_cast<unsigned char>(text[i])) || text[i] == '_'))
            while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_'))
                ++i;
        return UpperName(text.substr(from, i - from));
    };
    if (routine) {
        const std::string keyword = word();
        if (keyword != "PROCEDURE" && keyword != "FUNCTION") return {};
    }
    return word();
}

// Enters one registry into the global scope: the classes first, then the other declarations in
// their order. With lazy set, routines whose names are still free are only filed in
// pendingRoutines_ and are parsed once their name matters. Later registrations win over earlier
// ones.
void Parser::HostDeclarations(const Registry& r, bool lazy) {
    // Classes come first so that the declarations below can name any class of this registry,
    // wherever it was registered. Only the names are entered here; ParseClass reads the members
    // later.
    for (auto& c : r.Classes()) {
        std::string up = UpperName(c->Name());
        ClassInfo* ci = FindClass(up);
        if (!ci) {
            auto owned = std::make_unique<ClassInfo>();
            ci = owned.get();
            classes_[up] = std::move(owned);
            ci->name = up;
            ci->type = NewType(TK::Class, up);
            ci->type->cls = up;
            if (opt_.symbols) spelling_.emplace(up, c->Name());
            Sym* s = NewSym(Sym::K::Type);
            s->t = ci->type;
            globals_.syms[up] = s;
        }
        // A class registered again keeps its ClassInfo and Type, so types that already refer to it
        // stay the same, but it takes the host class and parent of the later registration.
        // Clearing parsed makes ParseClass read the new members on top of those already gathered.
        ci->hc = c.get();
        ci->parent = UpperName(c->ParentName());
        // TObject is the root: with an empty parent the walk in FindMember ends here, whatever
        // parent the host names.
        if (up == "TOBJECT") ci->parent.clear();
        ci->parsed = false;
    }
    for (auto& d : r.Decls()) {
        if (d.kind == Registry::Decl::Kind::Routine) {
            std::string up = DeclaredName(d.text, true);
            // Only a name that is still free can wait. If the name is taken, the routine has to be
            // read now, so that it replaces or overloads in the order of declaration.
            if (lazy && !up.empty() && globals_.syms.find(up) == globals_.syms.end()) {
                // The list holds pointers to the registry's own texts, in declaration order. The
                // registry must therefore stay alive and unchanged until they have been read.
                pendingRoutines_[up].push_back(&d.text);
                continue;
            }
            // what was declared before under the name is read first: the later declaration wins
            if (up.empty())
                ReadAllPendingRoutines();
            else
                ReadPendingRoutines(up);
            HostRoutine(d.text);
            continue;
        }
        // A name in use, or one a routine not read yet may take in its heading,
        // changes what earlier declarations meant: those are read first.
        if (!pendingRoutines_.empty()) {
            std::string up = DeclaredName(d.text, false);
            if (up.empty() || globals_.syms.count(up) || pendingRoutines_.count(up)) ReadAllPendingRoutines();
        }
        bool ok = true;
        switch (d.kind) {
        case Registry::Decl::Kind::Type:
            ok = WithText(d.text, [&] {
                std::string name = ExpectIdent();
                if (opt_.symbols) spelling_.emplace(UpperName(name), name);
                Expect(Tok::Eq);
                // The name is passed down so that a newly built type carries it. An alias such as
                // "TCount = Integer" gets the existing Integer type back instead, and both names
                // then count as the same type wherever types are compared by pointer.
                Type* t = TypeSpec(UpperName(name));
                Sym* s = NewSym(Sym::K::Type);
                if (t->name.empty())
                    t->name = UpperName(name);
                else if (t->name != UpperName(name) && t->k != TK::Class) {
                    // an alias keeps the target's identity
                }
                s->t = t;
                globals_.syms[UpperName(name)] = s;
            });
            break;
        case Registry::Decl::Kind::Constant:
            ok = WithText(d.text, [&] {
                std::string name = ExpectIdent();
                Type* want = nullptr;
                if (Accept(Tok::Colon)) want = TypeSpec();
                Expect(Tok::Eq);
                Type* t = nullptr;
                Exp e = ConstExpr(&t);
                // With a declared type the value is converted first, so the symbol below takes
                // both type and value from the converted expression.
                if (want) e = Convert(e, want, tok_.pos);
                Sym* s = NewSym(Sym::K::Const);
                s->t = e.t;
                s->iv = e.iv;
                s->fv = e.fv;
                s->sv = e.sv;
                globals_.syms[UpperName(name)] = s;
            });
            break;
        case Registry::Decl::Kind::Variable:
            ok = WithText(d.text, [&] {
                std::string name = ExpectIdent();
                Expect(Tok::Colon);
                Type* t = TypeSpec();
                std::string up = UpperName(name);
                Sym* old = Find(up);
                if (old && old->k == Sym::K::GVar) return; // declared twice: one slot
                Sym* s = NewSym(Sym::K::GVar);
                s->t = t;
                // The index has to be read before the push_back below, as it is the position the
                // new entry will get.
                s->idx = static_cast<int>(mod_.globals.size());
                GlobalInfo g;
                g.name = up;
                g.kind = KindOf(t);
                g.typeName = t->k == TK::Class ? t->cls : TypeName(t);
                g.layout = IsValueType(t) ? LayoutOf(t) : -1;
                g.hostVar = true;
                mod_.globals.push_back(g);
                globals_.syms[up] = s;
            });
            break;
        // Routines were dealt with before the switch and never get here.
        case Registry::Decl::Kind::Routine:
            break;
        }
        // A host declaration that can't be read costs a warning, and the remaining ones are still
        // entered. It carries position 0:0 because it has no place in the script.
        if (!ok) {
            comp_.AddMessage(Message::Kind::Warning, opt_.mainUnit, 0, 0, "Invalid declaration " + d.text);
        }
    }
}

// Declares one host routine from its text; a name declared before with the
// same parameters is replaced (the later wins), others become overloads.
void Parser::HostRoutine(const std::string& text) {
    bool ok = WithText(text, [&] {
        // Remembered before Accept moves past the keyword, as Heading needs to know whether a
        // result type must follow.
        bool isFunc = tok_.tok == Tok::Function;
        if (!Accept(Tok::Procedure) && !Accept(Tok::Function)) {
            ++errors_;
            return;
        }
        std::string name;
        Sig* sig = Heading(&name, isFunc);
        std::string up = UpperName(name);
        auto it = globals_.syms.find(up);
        // Only a symbol whose first overload comes from the host is extended. Anything else under
        // the name, a constant for instance, is replaced by a fresh symbol, so host and script
        // overloads are not mixed in one set.
        Sym* s = it != globals_.syms.end() && it->second->k == Sym::K::Proc && !it->second->ovl.empty() &&
                         it->second->ovl[0].host
                     ? it->second
                     : nullptr;
        if (!s) {
            s = NewSym(Sym::K::Proc);
            globals_.syms[up] = s;
        }
        Overload o;
        o.sig = sig;
        o.host = true;
        o.name = up;
        o.written = name;
        o.decl = text;
        // the same parameter count replaces an earlier declaration (the later wins)
        bool replaced = false;
        // Equality is decided by SameParams, thus by types and not by count alone. P(A: Integer)
        // followed by P(const A: Integer) leaves one overload, the later; a P(A: string) after
        // that makes two.
        for (auto& old : s->ovl)
            if (SameParams(old.sig, sig)) {
                old = o;
                replaced = true;
            }
        if (!replaced) s->ovl.push_back(o);
    });
    if (!ok) comp_.AddMessage(Message::Kind::Warning, opt_.mainUnit, 0, 0, "Invalid declaration " + text);
}

// Parses the texts filed under one upper-case name and enters them as global routines. Does
// nothing when none are waiting, so it may be called for any name.
void Parser::ReadPendingRoutines(const std::string& up) {
    auto it = pendingRoutines_.find(up);
    if (it == pendingRoutines_.end()) return;
    // The texts are moved out and the entry erased before anything is parsed. Reading a heading
    // looks up type names; should that lead back here for the same name, nothing is left to read
    // twice, and no iterator into a changed map is used.
    std::vector<const std::string*> texts = std::move(it->second);
    pendingRoutines_.erase(it);
    if (globals_.syms.count(up)) return; // declared over since, as a routine would have been
    // the types a heading names are the global ones, whatever routine the script is in
    FuncState* saved = fs_;
    fs_ = &mainFs_;
    for (const std::string* t : texts)
        HostRoutine(*t);
    fs_ = saved;
}

void Parser::ReadAllPendingRoutines() {
    // Starts over from the first entry each time instead of iterating, because each call erases
    // its entry and may cause others to be read. The name is copied since its key disappears with
    // the entry. The loop ends because each round removes at least one entry.
    while (!pendingRoutines_.empty()) {
        std::string up = pendingRoutines_.begin()->first;
        ReadPendingRoutines(up);
    }
}

// Members of host classes are read when a script first uses the class.
void Parser::ParseClass(ClassInfo* ci) {
    // Reads methods first and properties second from the host class into ci->members, keyed by
    // upper-case name. A class that has been read, or that has no host class, is left as it is.
    if (ci->parsed) return;
    // Set before the members are read, so that a nested request for the same class returns at once
    // instead of starting over.
    ci->parsed = true;
    if (!ci->hc) return;
    for (auto& m : ci->hc->Methods()) {
        bool ok = WithText(m.decl, [&] {
            Member mem;
            // False for a constructor, so its heading needs no result type; the class itself is
            // filled in as the result below.
            bool isFunc = tok_.tok == Tok::Function;
            if (Accept(Tok::Constructor))
                mem.k = Member::K::Ctor;
            else if (!Accept(Tok::Procedure) && !Accept(Tok::Function)) {
                ++errors_;
                return;
            }
            std::string name;
            mem.sig = Heading(&name, isFunc);
            mem.name = UpperName(name);
            mem.written = name;
            mem.decl = m.decl;
            if (mem.k == Member::K::Ctor) mem.sig->result = ci->type;
            auto& list = ci->members[mem.name];
            bool replaced = false;
            // For methods the number of parameters alone decides. A second Add with one parameter
            // replaces the first even if the types differ, while an Add with two parameters
            // becomes an overload. Properties in the list are passed over.
            for (auto& old : list)
                if (old.k != Member::K::Prop && old.sig->params.size() == mem.sig->params.size()) {
                    old = mem;
                    replaced = true;
                }
            if (!replaced) list.push_back(mem);
        });
        if (!ok)
            comp_.AddMessage(Message::Kind::Warning, opt_.mainUnit, 0, 0, "Invalid declaration " + m.decl);
    }
    for (auto& p : ci->hc->Properties()) {
        bool ok = WithText(p.decl, [&] {
            Member mem;
            mem.k = Member::K::Prop;
            // The word "property" may be left out of a host declaration.
            Accept(Tok::Property);
            mem.written = ExpectIdent();
            mem.name = UpperName(mem.written);
            // A property is described like a function: its indexes are the parameters and its type
            // is the result. "Cells[X, Y: Integer]: string" thus has two Integer parameters and a
            // string result.
            mem.sig = NewSig();
            if (Accept(Tok::LBrack)) {
                do {
                    std::vector<std::string> names;
                    // Accepted for the sake of the syntax; the mode is not recorded in the
                    // parameter.
                    Accept(Tok::Const);
                    do
                        names.push_back(ExpectIdent());
                    while (Accept(Tok::Comma));
                    Expect(Tok::Colon);
                    Type* t = TypeSpec();
                    for (auto& n : names) {
                        Param pr;
                        pr.name = n;
                        pr.t = t;
                        mem.sig->params.push_back(pr);
                    }
                } while (Accept(Tok::Semi));
                Expect(Tok::RBrack);
            }
            Expect(Tok::Colon);
            mem.sig->result = TypeSpec();
            // With "Items: TObject Integer" the result is TObject and a single Integer parameter
            // named INDEX is added, as if the index had been written in brackets.
            if (tok_.tok == Tok::Ident) { // short form "Name: Type IndexType"
                Param pr;
                pr.name = "INDEX";
                pr.t = TypeSpec();
                mem.sig->params.push_back(pr);
            }
            mem.writable = p.writable;
            mem.isDefault = p.isDefault;
            mem.decl = p.decl;
            // Assigns the whole list, so a property displaces any method or earlier property of
            // the same name in this class.
            ci->members[mem.name] = {mem};
            // Points at the copy kept in the map, since mem itself is gone when the lambda ends.
            if (mem.isDefault) ci->defaultProp = &ci->members[mem.name][0];
        });
        if (!ok)
            comp_.AddMessage(Message::Kind::Warning, opt_.mainUnit, 0, 0, "Invalid declaration " + p.decl);
    }
}

Member* Parser::FindMember(ClassInfo* ci, const std::string& up) {
    // Walks from the class towards the root, reading each class on the way, so the member nearest
    // to ci hides those of its ancestors. An unknown parent ends the walk with null. The limit of
    // 64 steps ends it when parents form a circle.
    for (int guard = 0; ci && guard < 64; ++guard) {
        ParseClass(ci);
        auto it = ci->members.find(up);
        // Only the first overload is returned; a caller that needs the others has to look at the
        // list itself.
        if (it != ci->members.end() && !it->second.empty()) return &it->second[0];
        if (ci->parent.empty()) break;
        ci = FindClass(ci->parent);
    }
    return nullptr;
}

// Heading -> name [ '(' params ')' ] [ ':' type ] [ ';' directives ]
Sig* Parser::Heading(std::string* name, bool isFunction) {
    // Reads name, parameters and result. The semicolon and the directives after it are left to the
    // caller. For procedural types name is null, as these have none. The result is set for
    // functions only, and other code here tells functions from procedures by it.
    Sig* sig = NewSig();
    if (name) *name = ExpectIdent();
    if (Accept(Tok::LParen)) {
        // Empty parentheses are allowed and mean the same as none.
        if (tok_.tok != Tok::RParen) ParamList(sig);
        Expect(Tok::RParen);
    }
    if (isFunction) {
        Expect(Tok::Colon);
        sig->result = TypeSpec();
    }
    return sig;
}

// ParamList -> group { ';' group }    group -> [const|var|out] ident {',' ident} ':' type ['=' const]
void Parser::ParamList(Sig* sig) {
    // Each round reads one group, whose names share mode, type and default. Parameters are
    // appended in written order, which is the order in which ProcBody later hands out registers.
    do {
        // Allows a semicolon right before the closing parenthesis.
        if (tok_.tok == Tok::RParen) break;
        ParamMode mode = ParamMode::Value;
        if (Accept(Tok::Const))
            mode = ParamMode::Const;
        else if (Accept(Tok::Var))
            mode = ParamMode::Var;
        else if (Accept(Tok::Out))
            mode = ParamMode::Out;
        std::vector<std::string> names;
        do
            names.push_back(ExpectIdent());
        while (Accept(Tok::Comma));
        // Stands in for the type when none is written, so that the parameter can still be added
        // after the error.
        Type* t = tErr_;
        if (Accept(Tok::Colon)) {
            // Must be caught here and not left to TypeSpec: in a parameter "array of T" means an
            // open array, which accepts arrays of any length, whereas TypeSpec would build a
            // dynamic array type.
            if (tok_.tok == Tok::Array) {
                Next();
                Expect(Tok::Of);
                if (Accept(Tok::Const)) {
                    // The one shared type is used, so each "array of const" compares equal to
                    // every other.
                    t = tConstArr_;
                } else {
                    t = NewType(TK::OpenArray);
                    t->elem = TypeSpec();
                    t->name = "ARRAY OF " + TypeName(t->elem);
                }
            } else {
                t = TypeSpec();
            }
        } else {
            Error("Untyped parameters are not supported");
        }
        Param p;
        p.mode = mode;
        p.t = t;
        // A default has to be constant. It is converted to the parameter's type once and goes to
        // all names of the group: "A, B: Integer = 5" gives both a default of 5.
        if (Accept(Tok::Eq)) {
            Exp e = ConstExpr();
            e = Convert(e, t, prev_.pos);
            p.hasDefault = true;
            p.di = e.iv;
            p.df = e.fv;
            p.ds = e.sv;
        }
        for (auto& n : names) {
            p.name = n;
            sig->params.push_back(p);
        }
    } while (Accept(Tok::Semi));
}

// Parses a type and returns it, never null: tErr_ takes its place after a failure. The name is
// given only to a type built here; a reference returns the existing type with its own name.
Type* Parser::TypeSpec(const std::string& name) {
    // Element, field and parameter types come back here by recursion. The limit keeps a deeply
    // nested declaration from exhausting the stack; the rest up to the semicolon is then skipped.
    DepthGuard guard(*this);
    if (depth_ > kMaxDepth) {
        Error("Type nested too deeply");
        SkipTo({Tok::Semi});
        return tErr_;
    }
    SrcPos at = tok_.pos;
    switch (tok_.tok) {
    case Tok::Ident: {
        std::string up = UpperName(tok_.text);
        Sym* s = Find(up);
        // An identifier can start either a subrange or a type name, and only the symbol it stands
        // for tells which. A constant must be a lower bound.
        if (s && s->k == Sym::K::Const) { // subrange lo..hi
            Exp lo = ConstExpr();
            Expect(Tok::DotDot);
            Exp hi = ConstExpr();
            Type* t = NewType(lo.t->k == TK::Enum   ? TK::Enum
                              : lo.t->k == TK::Char ? TK::Char
                                                    : TK::Int,
                              name);
            // The full list of names is kept, so an ordinal means the same name in both types: for
            // (Red, Green, Blue) the subrange Red..Green has lo 0 and hi 1 but still three names.
            if (lo.t->k == TK::Enum) t->names = lo.t->names;
            t->lo = lo.iv;
            t->hi = hi.iv;
            return t;
        }
        Next();
        if (up == "STRING" && Accept(Tok::LBrack)) { // string[n]: a string cut to n characters
            SrcPos lenAt = tok_.pos;
            Exp n = ConstExpr();
            Expect(Tok::RBrack);
            // Lengths 1 to 255 are accepted, so string[20] gets maxLen 20. After the error,
            // parsing goes on with the plain string type.
            if (n.t->k != TK::Int || n.iv < 1 || n.iv > 255) {
                Error(lenAt, "String length must lie between 1 and 255");
                return tStr_;
            }
            Type* t = NewType(TK::String, name);
            t->maxLen = static_cast<int>(n.iv);
            return t;
        }
        // The identifier has already been passed, so its spelling is now in prev_. A plain
        // "string" without a bracket comes this way too.
        return TypeRefByName(prev_.text, at);
    }
    case Tok::LParen: { // enumeration
        Next();
        Type* t = NewType(TK::Enum, name);
        // The ordinal of the next member. An explicit value moves the count: (A, B = 5, C) gives
        // 0, 5 and 6, and hi becomes 6.
        int64_t v = 0;
        do {
            std::string n = ExpectIdent();
            if (Accept(Tok::Eq)) v = ConstExpr().iv;
            t->names.push_back(n);
            if (opt_.symbols) spelling_.emplace(UpperName(n), n);
            Sym* s = NewSym(Sym::K::Const);
            s->t = t;
            s->iv = v++;
            // Members belong to the scope around the type and not to the type itself. Outside a
            // routine they go straight into the globals, replacing what stood there; inside one
            // they are declared as local constants.
            if (hostMode_ || !fs_ || fs_ == &mainFs_)
                globals_.syms[UpperName(n)] = s;
            else
                Declare(n, s, true);
        } while (Accept(Tok::Comma));
        Expect(Tok::RParen);
        t->lo = 0;
        t->hi = v - 1;
        return t;
    }
    case Tok::Set: {
        Next();
        Expect(Tok::Of);
        Type* t = NewType(TK::Set, name);
        t->elem = TypeSpec();
        // Chosen from the element type, as a set with large ordinals needs the other
        // representation.
        t->big = NeedsBigSet(t->elem);
        if (t->elem->k == TK::Enum && t->elem->hi > bigset::kMaxMember)
            Error(at, "Sets may have at most 256 members");
        return t;
    }
    case Tok::Array: {
        Next();
        if (Accept(Tok::LBrack)) {
            // array[lo..hi, ...] of T
            std::vector<std::pair<int64_t, int64_t>> dims;
            do {
                if (tok_.tok == Tok::Ident) {
                    Sym* s = Find(UpperName(tok_.text));
                    // An ordinal type can serve as a whole dimension: array[Byte] runs from 0 to
                    // 255, the bounds Run gives that type.
                    if (s && s->k == Sym::K::Type && IsOrdinal(s->t)) {
                        Next();
                        dims.push_back({s->t->lo, s->t->hi});
                        // In a do-while loop this jumps to the condition, so the comma is still
                        // tested and a further dimension can follow.
                        continue;
                    }
                }
                Exp lo = ConstExpr();
                Expect(Tok::DotDot);
                Exp hi = ConstExpr();
                dims.push_back({lo.iv, hi.iv});
            } while (Accept(Tok::Comma));
            Expect(Tok::RBrack);
            Expect(Tok::Of);
            Type* el = TypeSpec();
            // Built from the last dimension outwards: array[1..2, 0..4] of T becomes array[1..2]
            // of array[0..4] of T. Only the outermost array receives the declared name; the inner
            // ones stay nameless.
            for (size_t i = dims.size(); i-- > 0;) {
                Type* t = NewType(TK::SArray, i == 0 ? name : std::string());
                t->elem = el;
                t->lo = dims[i].first;
                t->hi = dims[i].second;
                // A static array needs at least one element: array[3..3] is fine and array[3..2]
                // is refused.
                if (t->hi < t->lo) Error(at, "Invalid array bounds");
                el = t;
            }
            return el;
        }
        Expect(Tok::Of);
        if (Accept(Tok::Const)) return tConstArr_;
        Type* t = NewType(TK::DArray, name);
        t->elem = TypeSpec();
        return t;
    }
    case Tok::Record: {
        Next();
        Type* t = NewType(TK::Record, name);
        while (tok_.tok == Tok::Ident) {
            std::vector<std::string> names;
            do
                names.push_back(ExpectIdent());
            while (Accept(Tok::Comma));
            Expect(Tok::Colon);
            Type* ft = TypeSpec();
            for (auto& n : names) {
                // Compares upper-case names with all fields entered so far. As each name is
                // entered before the next is checked, this also catches a repeat within one group,
                // such as "A, a: Integer".
                for (auto& f : t->fields)
                    if (f.first == UpperName(n)) Error(prev_.pos, "Duplicate identifier '" + n + "'");
                t->fields.push_back({UpperName(n), ft});
                if (opt_.symbols) spelling_.emplace(UpperName(n), n);
            }
            // The semicolon after the last field may be missing; without one the record has to
            // end.
            if (!Accept(Tok::Semi)) break;
        }
        Expect(Tok::End);
        return t;
    }
    case Tok::Procedure:
    case Tok::Function: {
        bool isFunc = tok_.tok == Tok::Function;
        Next();
        Type* t = NewType(TK::ProcT, name);
        t->sig = Heading(nullptr, isFunc);
        if (Accept(Tok::Of)) {
            // OBJECT is no keyword to the lexer and arrives as an identifier, so its text is
            // compared.
            if (tok_.tok == Tok::Ident && UpperName(tok_.text) == "OBJECT")
                Next();
            else
                Error("'OBJECT' expected");
            t->sig->ofObject = true;
        }
        return t;
    }
    // A literal or a minus sign can only begin a subrange, such as 1..10, -5..5 or 'a'..'z'. The
    // lower bound decides whether it ranges over characters or integers.
    case Tok::Int:
    case Tok::Minus:
    case Tok::Str: {
        Exp lo = ConstExpr();
        Expect(Tok::DotDot);
        Exp hi = ConstExpr();
        Type* t = NewType(lo.t->k == TK::Char ? TK::Char : TK::Int, name);
        t->lo = lo.iv;
        t->hi = hi.iv;
        return t;
    }
    default:
        Error("Type expected");
        // Consumes the offending token so that the caller doesn't meet it again.
        Next();
        return tErr_;
    }
}

// Runs the normal expression parser and accepts the outcome only if it folded to a constant. The
// parser may emit code while doing so, so it works on a scratch function state that is dropped
// afterwards and the real routine's code and registers stay untouched.
Exp Parser::ConstExpr(Type** tOut) {
    FuncState* saved = fs_;
    FuncState scratch;
    Proc scratchProc;
    scratch.proc = &scratchProc;
    if (saved && saved != &mainFs_) scratch.scope = saved->scope; // local constants are visible
    fs_ = &scratch;
    SrcPos at = tok_.pos;
    Exp e = Expr();
    fs_ = saved;
    if (e.k != EK::Const || !e.tj.empty() || !e.fj.empty()) { // jumps belong to code that is thrown away
        Error(at, "Constant expression expected");
        e = ErrExp();
    }
    // On failure this is the type of the error expression, so the caller gets a type in either
    // case.
    if (tOut) *tOut = e.t;
    return e;
}

// Compiles each named unit on the spot, before the rest of the script, into the same module and
// global scope.
void Parser::UsesClause() {
    // uses -> USES ident {',' ident} ';'
    do {
        SrcPos at = tok_.pos;
        std::string name = ExpectIdent();
        std::string up = UpperName(name);
        bool seen = false;
        for (auto& u : usedUnits_)
            if (u == up) seen = true;
        if (seen) continue;
        // Entered before the unit is read, so two units that use each other don't load each other
        // forever: the second mention finds the name and is skipped.
        usedUnits_.push_back(up);
        std::string text;
        bool found = false;
        // The text comes from a callback of the host, which may throw. The exception becomes a
        // compile error at the unit's name, and the remaining names are still read.
        try {
            found = opt_.unitSource && opt_.unitSource(name, text);
        } catch (const std::exception& e) {
            Error(at, e.what());
            continue;
        }
        if (!found) {
            // the engine's own routines stand for these units: naming one adds nothing
            if (up == "SYSTEM" || up == "SYSUTILS" || up == "VARIANTS") continue;
            Error(at, "Unit '" + name + "' not found");
            continue;
        }
        // The unit's index is its position in mod_.units and has to be taken before the push. The
        // lexer receives it along with the text, and included files get further indexes through
        // the callback below.
        uint16_t unit = static_cast<uint16_t>(mod_.units.size());
        mod_.units.push_back(name);
        // Parsing needs the lexer and both tokens, so all three are put aside and restored after
        // the unit. The using text then goes on exactly at the comma or semicolon behind the name.
        auto savedLex = std::move(lex_);
        Token savedTok = tok_, savedPrev = prev_;
        lex_ = std::make_unique<Lexer>(
            text, unit, &opt_.defines, opt_.include,
            [this](const std::string& n) {
                mod_.units.push_back(n);
                return static_cast<uint16_t>(mod_.units.size() - 1);
            },
            [this](SrcPos p, const std::string& m) { Error(p, m); });
        Next();
        if (Accept(Tok::Unit)) {
            ExpectIdent();
            Expect(Tok::Semi);
        }
        TopLevel();
        // The count must be fetched while lex_ is still the unit's lexer.
        lines += lex_->Lines();
        lex_ = std::move(savedLex);
        tok_ = savedTok;
        prev_ = savedPrev;
    } while (Accept(Tok::Comma));
    Expect(Tok::Semi);
}

void Parser::ConstSection() {
    // const -> CONST { ident [':' type] '=' constexpr ';' }
    while (tok_.tok == Tok::Ident) {
        std::string name = ExpectIdent();
        SrcPos at = prev_.pos;
        Type* want = nullptr;
        if (Accept(Tok::Colon)) want = TypeSpec();
        Expect(Tok::Eq);
        Exp e = ConstExpr();
        if (want) e = Convert(e, want, at);
        Sym* s = NewSym(Sym::K::Const);
        s->t = e.t;
        s->iv = e.iv;
        s->fv = e.fv;
        s->sv = e.sv;
        // Declare is not given a position, so prev_ is set back to the name; by now it stood at
        // the end of the value.
        prev_.pos = at;
        Declare(name, s, fs_ != &mainFs_);
        if (!Accept(Tok::Semi)) {
            Error("';' expected");
            // After a missing semicolon, skips to the next one or to a word that starts another
            // section, so that one mistake doesn't spoil the declarations that follow.
            SkipTo({Tok::Semi, Tok::Begin, Tok::Var, Tok::Procedure, Tok::Function, Tok::Type});
            Accept(Tok::Semi);
        }
    }
}

void Parser::TypeSection() {
    // type -> TYPE { ident '=' typespec ';' }
    while (tok_.tok == Tok::Ident) {
        std::string name = ExpectIdent();
        SrcPos at = prev_.pos;
        Expect(Tok::Eq);
        // The name is declared only after its type is complete, so a definition can refer to types
        // declared before it but not to the one being defined.
        Type* t = TypeSpec(UpperName(name));
        if (t->name.empty()) t->name = UpperName(name);
        Sym* s = NewSym(Sym::K::Type);
        s->t = t;
        prev_.pos = at;
        Declare(name, s, fs_ != &mainFs_);
        if (!Accept(Tok::Semi)) {
            Error("';' expected");
            SkipTo({Tok::Semi, Tok::Begin, Tok::Var, Tok::Procedure, Tok::Function, Tok::Const});
            Accept(Tok::Semi);
        }
    }
}

// Declares local variables as registers of the current routine, or global ones as entries of
// mod_.globals. The loop ends at the first token that is no identifier, normally the word that
// opens the next section.
void Parser::VarSection(bool local) {
    // var -> VAR { ident {',' ident} ':' type ['=' constexpr] ';' }
    while (tok_.tok == Tok::Ident) {
        std::vector<std::pair<std::string, SrcPos>> names;
        do {
            std::string n = ExpectIdent();
            names.push_back({n, prev_.pos});
        } while (Accept(Tok::Comma));
        Expect(Tok::Colon);
        Type* t = TypeSpec();
        bool hasInit = false;
        Exp init;
        if (Accept(Tok::Eq)) {
            // The initial value is read and converted once for the whole group. Each variable then
            // works on its own copy, because turning an expression into a register changes it.
            init = ConstExpr();
            init = Convert(init, t, prev_.pos);
            hasInit = true;
        }
        for (auto& [n, at] : names) {
            if (local) {
                Sym* s = NewSym(Sym::K::LVar);
                s->t = t;
                // Records the owning routine, so that a nested routine's use can be told from a
                // use in the routine itself.
                s->fs = fs_;
                s->idx = AllocReg();
                // Everything below nlocals is a named variable and temporaries start above it;
                // EndProc passes this boundary on as firstTemp. It has to move with every local
                // that is added.
                fs_->nlocals = fs_->nactive;
                prev_.pos = at;
                Declare(n, s, true);
                if (opt_.symbols) symLocals_[fs_->procIdx].emplace_back(n, t);
                LocalInfo li{UpperName(n), static_cast<uint16_t>(s->idx), KindOf(t), TypeName(t), false};
                fs_->proc->locals.push_back(li);
                if (IsManaged(KindOf(t))) {
                    fs_->proc->managed = true;
                    fs_->proc->managedLocals.push_back(static_cast<uint16_t>(s->idx));
                }
                // Records and other value types need their storage before first use. The
                // instruction is emitted at the declaration, so it runs ahead of the routine's
                // statements.
                if (IsValueType(t)) EmitBx(Op::NEWVAL, s->idx, LayoutOf(t));
                if (hasInit) {
                    Exp c = init;
                    // Emitted into the routine itself, so a local gets its initial value anew on
                    // every call.
                    ToRegAt(c, s->idx);
                }
            } else {
                Sym* s = NewSym(Sym::K::GVar);
                s->t = t;
                s->idx = static_cast<int>(mod_.globals.size());
                GlobalInfo g;
                g.name = UpperName(n);
                g.kind = KindOf(t);
                g.typeName = t->k == TK::Class ? t->cls : TypeName(t);
                g.layout = IsValueType(t) ? LayoutOf(t) : -1;
                mod_.globals.push_back(g);
                prev_.pos = at;
                Declare(n, s, false);
                if (hasInit) {
                    FuncState* saved = fs_;
                    // Initial values of globals are collected in the !INIT procedure, whatever is
                    // being compiled at the moment. They are added in order of declaration,
                    // including those from units.
                    fs_ = &initFs_;
                    Exp c = init;
                    int r = ToReg(c);
                    EmitBx(IsManaged(KindOf(t)) ? Op::SETGM : Op::SETG, r, s->idx);
                    FreeExp(c);
                    fs_ = saved;
                }
            }
        }
        if (!Accept(Tok::Semi)) {
            Error("';' expected");
            SkipTo({Tok::Semi, Tok::Begin, Tok::Var, Tok::Procedure, Tok::Function, Tok::Const, Tok::Type});
            Accept(Tok::Semi);
        }
    }
}

// Prepares the registers of a new routine. Register 0 is reserved even for procedures, so the
// first parameter gets register 1. The state only points at the Proc; whoever moves the Proc has
// to set the pointer again.
void Parser::StartProc(FuncState& f, Proc& p) {
    f.proc = &p;
    f.nactive = 1; // register 0 holds the result
    f.nlocals = 1;
    f.maxreg = 1;
    f.managedReg.assign(1, false);
}

// Closes a routine once its last statement has been compiled. Works on f and not on the current
// routine, which is why fs_ is switched for the emitting calls and put back.
void Parser::EndProc(FuncState& f) {
    FuncState* saved = fs_;
    fs_ = &f;
    // All pending exit jumps are directed at the RET that follows, so each way out of the routine
    // passes this one instruction.
    PatchList(f.exits, Here());
    Emit(Op::RET);
    // Comes after the last Emit and after the patching, when the code is complete and its jumps
    // have their targets.
    TidyCode(*f.proc, f.dropped);
    f.dropped.clear();
    f.proc->frameSize = static_cast<uint16_t>(std::max(f.maxreg, 1));
    f.proc->firstTemp = static_cast<uint16_t>(f.nlocals);
    fs_ = saved;
}

// Maps a type to the code the verification callback expects. Booleans are reported with the
// enumeration code, and everything without a code of its own, integers, floats and records alike,
// as kValue.
static int BaseCode(const Type* t) {
    switch (t->k) {
    case TK::Class:
        return ProcInfo::kClass;
    case TK::String:
        return ProcInfo::kString;
    case TK::Enum:
        return ProcInfo::kEnum;
    case TK::Bool:
        return ProcInfo::kEnum;
    default:
        return ProcInfo::kValue;
    }
}

// Describes the routine to the host's callback and turns a refusal into a compile error. ProcDecl
// calls it for top-level routines that have a body, not for nested ones and not for bare forward
// headings.
void Parser::Verify(const std::string& name, Sig* sig) {
    if (!opt_.verify) return;
    ProcInfo info;
    info.name = name;
    for (auto& p : sig->params)
        info.params.push_back(
            ProcInfo::Param{p.name, p.mode, BaseCode(p.t), p.t->k == TK::Class ? p.t->cls : TypeName(p.t)});
    info.isFunction = sig->result != nullptr;
    if (sig->result) {
        info.resultBaseType = BaseCode(sig->result);
        info.resultType = sig->result->k == TK::Class ? sig->result->cls : TypeName(sig->result);
    }
    std::string err;
    bool ok;
    try {
        ok = opt_.verify(info, err);
    } catch (const std::exception& e) {
        // An exception counts as a refusal, with its text as the reason.
        ok = false;
        err = e.what();
    }
    if (!ok) Error(prev_.pos, err.empty() ? "Verification of " + name + " failed" : err);
}

// Matches a body with its forward declaration. Stricter than SameParams, as all modes must agree,
// and both must be functions or both procedures. The result types themselves are not compared, nor
// are parameter names.
static bool SameSig(const Sig* a, const Sig* b) {
    if (a->params.size() != b->params.size()) return false;
    if ((a->result == nullptr) != (b->result == nullptr)) return false;
    for (size_t i = 0; i < a->params.size(); ++i)
        if (a->params[i].t != b->params[i].t || a->params[i].mode != b->params[i].mode) return false;
    return true;
}

// procdecl -> (PROCEDURE|FUNCTION) heading ';' {directive ';'} (FORWARD | block ';')
void Parser::ProcDecl(bool isFunction, bool /*isCtor*/) {
    // The caller has already consumed the keyword, so this is the position of the name.
    SrcPos at = tok_.pos;
    std::string name;
    Sig* sig = Heading(&name, isFunction);
    Expect(Tok::Semi);
    bool forward = false, external = false;
    // Without a NAME part the external symbol is the routine's own name, in the script's spelling.
    std::string extLib, extSym = name;
    SrcPos extAt = at;
    // Directives are ordinary identifiers and may come in any order. The first unknown word ends
    // the loop and is left for whatever follows the heading.
    for (;;) {
        if (tok_.tok != Tok::Ident) break;
        std::string d = UpperName(tok_.text);
        if (d == "EXTERNAL") {
            // external 'library' [name 'symbol'] [;] — calling conventions may follow
            external = true;
            extAt = tok_.pos;
            Next();
            if (tok_.tok == Tok::Str) {
                extLib = tok_.text;
                Next();
            } else {
                Error("Library name expected");
            }
            if (tok_.tok == Tok::Ident && UpperName(tok_.text) == "NAME") {
                Next();
                if (tok_.tok == Tok::Str) {
                    extSym = tok_.text;
                    Next();
                } else {
                    Error("Routine name expected");
                }
            }
            Accept(Tok::Semi);
            continue;
        }
        // Apart from FORWARD these words are accepted and otherwise ignored.
        if (d == "FORWARD")
            forward = true;
        else if (d != "OVERLOAD" && d != "STDCALL" && d != "REGISTER" && d != "CDECL" && d != "PASCAL" &&
                 d != "SAFECALL")
            break;
        Next();
        Expect(Tok::Semi);
    }
    FuncState* outer = fs_;
    // set while a routine's declarations are read
    FuncState* parent = outer == &mainFs_ || outer == &initFs_ ? nullptr : outer;
    if (inInterface_ && !parent) forward = true; // a unit's interface lists headings only
    // An external routine has no block, so it is finished here.
    if (external) {
        ExternalDecl(name, sig, extLib, extSym, parent != nullptr, extAt);
        return;
    }
    std::string up = UpperName(name);
    Sym* s = nullptr;
    if (parent) {
        // Only the enclosing routine's own scope is searched, so a nested routine may hide a
        // global one of the same name.
        auto it = parent->scope.syms.find(up);
        if (it != parent->scope.syms.end()) s = it->second;
        if (s && s->k != Sym::K::Proc) {
            Error(at, "Duplicate identifier '" + name + "'");
            s = nullptr;
        }
    } else {
        s = Find(up);
    }
    Overload* target = nullptr;
    // Overloads are added only to routines of the script. A name that belongs to a host routine
    // gets a new symbol instead, which takes the host's place.
    if (s && s->k == Sym::K::Proc && !(s->ovl.size() && s->ovl[0].host)) {
        for (auto& o : s->ovl)
            if (!o.defined && SameSig(o.sig, sig)) target = &o;
        // No open forward declaration fits. A body whose signature is already defined is a
        // duplicate; with different parameters it becomes a further overload below.
        if (!target && !forward) {
            for (auto& o : s->ovl)
                if (SameSig(o.sig, sig) && o.defined) {
                    Error(at, "Duplicate identifier '" + name + "'");
                    break;
                }
        }
    } else {
        s = NewSym(Sym::K::Proc);
        prev_.pos = at;
        if (parent)
            parent->scope.syms[up] = s;
        else
            Declare(name, s, false);
    }
    if (!target) {
        Overload o;
        o.sig = sig;
        o.name = up;
        o.written = name;
        o.index = static_cast<int>(mod_.procs.size());
        o.parentFs = parent;
        Proc p;
        // a nested routine is named after its enclosing one, so that it is no entry point
        p.name = parent ? parent->proc->name + "." + name : name;
        p.isFunction = isFunction;
        for (auto& pr : sig->params)
            p.params.push_back(MakeParam(pr));
        // A nested routine gets one hidden parameter after the declared ones, the link to its
        // enclosing routine. ProcBody reserves the matching register at the same place, right
        // after the parameters, and the two must agree.
        if (parent) p.params.push_back(ProcParam{"!LINK", ParamMode::Value, VKind::Int, "", -1});
        if (sig->result) {
            p.resultKind = KindOf(sig->result);
            p.resultType = sig->result->k == TK::Class ? sig->result->cls : TypeName(sig->result);
            p.resultLayout = IsValueType(sig->result) ? LayoutOf(sig->result) : -1;
        }
        // This may move all entries of the list, so Proc pointers held by enclosing routines are
        // stale until ProcBody sets them again after the nested declaration. The enclosing name is
        // therefore read above, before the push.
        mod_.procs.push_back(std::move(p));
        s->ovl.push_back(o);
        target = &s->ovl.back();
    } else {
        sig = target->sig; // the forward declaration's parameter names stay
    }
    // The entry and its index exist from now on, so calls can be compiled before the body is
    // known. The body later fills the same entry.
    if (forward) return;
    target->defined = true;
    if (!parent) Verify(name, sig);
    // The body is compiled from a copy, so it doesn't depend on the overload list staying in place
    // meanwhile.
    Overload o = *target;
    ProcBody(s, o, name);
    fs_ = outer;
}

// Compiles the body of a declared routine into its entry. Registers are given out in a fixed
// order: 0 for the result, then the parameters, the link of a nested routine and the local
// variables. For F(A, B) with one local these are 0, 1, 2 and 3.
void Parser::ProcBody(Sym* /*sym*/, Overload& o, const std::string& name) {
    FuncState f;
    Proc* proc = &mod_.procs[static_cast<size_t>(o.index)];
    StartProc(f, *proc);
    f.procIdx = o.index;
    f.result = o.sig->result;
    f.parent = o.parentFs;
    FuncState* saved = fs_;
    fs_ = &f;
    proc->code.clear();
    proc->lines.clear();
    proc->locals.clear();
    if (o.sig->result) {
        // The result is an ordinary local named RESULT in register 0. As it is in the scope before
        // the parameters, a function's parameter named Result is reported as a duplicate.
        Sym* r = NewSym(Sym::K::LVar);
        r->t = o.sig->result;
        r->fs = &f;
        r->idx = 0;
        f.scope.syms["RESULT"] = r;
        proc->locals.push_back(LocalInfo{"RESULT", 0, KindOf(r->t), TypeName(r->t), false});
        if (IsManaged(KindOf(r->t))) proc->managed = true;
        if (IsValueType(r->t)) EmitBx(Op::NEWVAL, 0, LayoutOf(r->t));
    }
    std::vector<int> outs;
    for (auto& p : o.sig->params) {
        Sym* s = NewSym(Sym::K::LVar);
        s->t = p.t;
        s->fs = &f;
        s->idx = AllocReg();
        s->byRef = p.mode == ParamMode::Var || p.mode == ParamMode::Out;
        s->readOnly = p.mode == ParamMode::Const;
        f.nlocals = f.nactive;
        // A var or out parameter holds a reference to the caller's variable and not a value of its
        // own, so it doesn't make the routine managed.
        if (IsManaged(KindOf(p.t)) && !s->byRef) proc->managed = true;
        std::string up = UpperName(p.name);
        if (f.scope.syms.count(up)) Error("Duplicate identifier '" + p.name + "'");
        f.scope.syms[up] = s;
        proc->locals.push_back(
            LocalInfo{up, static_cast<uint16_t>(s->idx), KindOf(p.t), TypeName(p.t), s->byRef});
        if (p.mode == ParamMode::Out && IsManaged(KindOf(p.t)) && !IsValueType(p.t)) outs.push_back(s->idx);
    }
    if (f.parent) {
        f.linkReg = AllocReg();
        f.nlocals = f.nactive;
    }
    // out parameters of managed types start empty
    for (int r : outs) {
        // Stores an empty value through the reference into the caller's variable. This happens
        // before local initial values and statements, so the routine can't see what the caller had
        // left there.
        int t = AllocReg();
        Emit(Op::CLEAR, t);
        Emit(Op::STREFM, r, t);
        FreeReg(t);
    }
    // local declarations
    for (;;) {
        if (Accept(Tok::Var))
            VarSection(true);
        else if (Accept(Tok::Const))
            ConstSection();
        else if (Accept(Tok::Type))
            TypeSection();
        else if (tok_.tok == Tok::Procedure || tok_.tok == Tok::Function) {
            bool isFn = tok_.tok == Tok::Function;
            Next();
            ProcDecl(isFn, false);
            // the new procedure may have moved the list the enclosing ones point into
            for (FuncState* a = &f; a; a = a->parent)
                a->proc = &mod_.procs[static_cast<size_t>(a->procIdx)];
            // The local pointer has to follow as well, since it pointed into the same list.
            proc = f.proc;
        } else
            break;
    }
    // nested routines declared forward need their body before the enclosing one's
    for (auto& [n, s] : f.scope.syms)
        if (s->k == Sym::K::Proc)
            for (auto& o : s->ovl)
                if (o.parentFs == &f && !o.defined) Error("Unsatisfied forward declaration '" + o.name + "'");
    // Without a BEGIN there is no block to compile. Parsing resumes at the next BEGIN, or at the
    // next routine, which TopLevel can then read.
    if (tok_.tok != Tok::Begin) {
        Error("'BEGIN' expected");
        SkipTo({Tok::Begin, Tok::Procedure, Tok::Function, Tok::Eof});
    }
    if (tok_.tok == Tok::Begin) {
        Block();
        if (!Accept(Tok::Semi)) {
            // A period after the routine's END is accepted in place of the semicolon.
            if (tok_.tok == Tok::Dot)
                Next();
            else
                Error("';' expected");
        }
    }
    (void)name;
    EndProc(f);
    fs_ = saved;
}

// Reads declarations in any order until the text ends or a bare "end." closes it. It serves the
// script as well as each used unit, for which UsesClause has switched the lexer.
void Parser::TopLevel() {
    for (;;) {
        switch (tok_.tok) {
        case Tok::Eof:
            return;
        case Tok::Uses:
            Next();
            UsesClause();
            break;
        case Tok::Const:
            Next();
            ConstSection();
            break;
        case Tok::Type:
            Next();
            TypeSection();
            break;
        case Tok::Var:
            Next();
            VarSection(false);
            break;
        case Tok::Procedure:
        case Tok::Function: {
            bool f = tok_.tok == Tok::Function;
            Next();
            ProcDecl(f, false);
            break;
        }
        case Tok::Interface:
            // While this is set, ProcDecl treats top-level headings as forward declarations, whose
            // bodies are expected later.
            inInterface_ = true;
            Next();
            break;
        case Tok::Implementation:
            inInterface_ = false;
            Next();
            break;
        case Tok::Initialization:
        case Tok::Begin: {
            // main block: compiled, never run implicitly
            bool init = tok_.tok == Tok::Initialization;
            FuncState* saved = fs_;
            // Main blocks and initialization parts of all units are added to the same !MAIN code
            // as the script's own, in the order they are read.
            fs_ = &mainFs_;
            LineMark(tok_.pos);
            if (init) {
                Next();
                StatementList({Tok::End, Tok::Finalization});
                if (Accept(Tok::Finalization)) StatementList({Tok::End});
                Expect(Tok::End);
            } else {
                Block();
            }
            fs_ = saved;
            if (!Accept(Tok::Dot)) Accept(Tok::Semi);
            break;
        }
        // A unit without a main block ends this way.
        case Tok::End:
            Next();
            if (!Accept(Tok::Dot)) Error("'.' expected");
            return;
        default:
            Error("Declaration expected but '" +
                  (tok_.tok == Tok::Ident ? tok_.text : std::string(TokName(tok_.tok))) + "' found");
            // Consumed before skipping, so the loop moves on even if SkipTo would stop at once.
            Next();
            SkipTo({Tok::Procedure, Tok::Function, Tok::Var, Tok::Const, Tok::Type, Tok::Begin, Tok::Uses});
        }
    }
}

// Compiles a whole script. The order is fixed: basic types and builtins, the two reserved
// procedures, the host declarations that refer to those types, and then the script. Errors are
// counted along the way, and the result is true only if there were none.
bool Parser::Run(const std::string& text) {
    mod_ = Module();
    // The script itself is unit 0, the number its lexer is given below.
    mod_.units.push_back(opt_.mainUnit);
    auto basic = [&](const char* name, TK k, int bits = 64, bool sign = true) {
        Type* t = NewType(k, name);
        t->bits = bits;
        t->sign = sign;
        Sym* s = NewSym(Sym::K::Type);
        s->t = t;
        globals_.syms[name] = s;
        return t;
    };
    // These four types have no symbol, so a script can't name them. They serve the parser for
    // errors, missing results, nil and "array of const".
    tErr_ = NewType(TK::Error, "?");
    tVoid_ = NewType(TK::Void, "VOID");
    tNil_ = NewType(TK::Nil, "NIL");
    tConstArr_ = NewType(TK::ConstArray, "ARRAY OF CONST");
    tInt_ = basic("INTEGER", TK::Int, 32);
    tInt_->lo = INT32_MIN;
    tInt_->hi = INT32_MAX;
    // Both names share one symbol and so one type. LongInt and Integer are equal in every
    // comparison by pointer, unlike Cardinal and LongWord, which get separate types below.
    globals_.syms["LONGINT"] = globals_.syms["INTEGER"];
    tInt64_ = basic("INT64", TK::Int, 64);
    tInt64_->lo = INT64_MIN;
    tInt64_->hi = INT64_MAX;
    struct {
        const char* n;
        int bits;
        bool sign;
        int64_t lo, hi;
    } ints[] = {{"BYTE", 8, false, 0, 255},
                {"SHORTINT", 8, true, -128, 127},
                {"WORD", 16, false, 0, 65535},
                {"SMALLINT", 16, true, -32768, 32767},
                {"CARDINAL", 32, false, 0, UINT32_MAX},
                {"LONGWORD", 32, false, 0, UINT32_MAX}};
    for (auto& i : ints) {
        Type* t = basic(i.n, TK::Int, i.bits, i.sign);
        t->lo = i.lo;
        t->hi = i.hi;
    }
    tBool_ = basic("BOOLEAN", TK::Bool, 8, false);
    tBool_->hi = 1;
    tBool_->names = {"False", "True"};
    tChar_ = basic("CHAR", TK::Char, 8, false);
    tChar_->hi = 255;
    globals_.syms["ANSICHAR"] = globals_.syms["CHAR"];
    globals_.syms["WIDECHAR"] = globals_.syms["CHAR"];
    tDouble_ = basic("DOUBLE", TK::Float);
    // All floating-point names lead to the same type, so Single brings no smaller range or
    // precision than Double.
    globals_.syms["SINGLE"] = globals_.syms["EXTENDED"] = globals_.syms["REAL"] = globals_.syms["DOUBLE"];
    tDate_ = basic("TDATETIME", TK::Float);
    // A type of its own with the same kind as Double; the flag is what marks its values as dates.
    tDate_->dt = true;
    globals_.syms["TDATE"] = globals_.syms["TTIME"] = globals_.syms["TDATETIME"];
    tCur_ = basic("CURRENCY", TK::Currency);
    tStr_ = basic("STRING", TK::String);
    globals_.syms["ANSISTRING"] = globals_.syms["WIDESTRING"] = globals_.syms["UNICODESTRING"] =
        globals_.syms["SHORTSTRING"] = globals_.syms["STRING"];
    tVar_ = basic("VARIANT", TK::Variant);
    globals_.syms["OLEVARIANT"] = globals_.syms["VARIANT"];
    for (auto [n, v] : {std::pair{"TRUE", 1}, std::pair{"FALSE", 0}}) {
        Sym* s = NewSym(Sym::K::Const);
        s->t = tBool_;
        s->iv = v;
        globals_.syms[n] = s;
    }
    static const char* const builtins[] = {"LENGTH", "SETLENGTH", "HIGH",     "LOW",    "INC",   "DEC",
                                           "ORD",    "CHR",       "ASSIGNED", "EXIT",   "BREAK", "CONTINUE",
                                           "SUCC",   "PRED",      "INCLUDE",  "EXCLUDE"};
    // A builtin is known by its position in the table: LENGTH is 0 and EXIT is 9. The order must
    // agree with the code that acts on idx, so an entry can't be moved or inserted on its own.
    for (int i = 0; i < static_cast<int>(sizeof(builtins) / sizeof(builtins[0])); ++i) {
        Sym* s = NewSym(Sym::K::Builtin);
        s->idx = i;
        globals_.syms[builtins[i]] = s;
    }
    // procedures 0 (!MAIN, the main block) and 1 (!INIT, global initial values)
    mod_.procs.resize(2);
    // Both are built outside mod_.procs, whose first two places are only reserved. Thus the
    // pointers in mainFs_ and initFs_ stay valid while script routines make the list grow.
    mainProc_.name = "!MAIN";
    initProc_.name = "!INIT";
    StartProc(mainFs_, mainProc_);
    StartProc(initFs_, initProc_);
    fs_ = &mainFs_;

    // the basic types and constants (Double, Integer, True …) are the engine's, as if from a
    // unit around the script: a script may declare its own Double in their place
    for (auto& [n, sym] : globals_.syms)
        if (sym->k == Sym::K::Type || sym->k == Sym::K::Const) systemSyms_.insert(sym);
    // The system registry is read lazily, so routines the script doesn't touch need not be parsed.
    // This comes after systemSyms_ is filled, so host types are not counted among the basic ones.
    HostDeclarations(SystemRegistry(), true);
    // Taken after the system registry has entered the class. A later registry that registers
    // TObject again keeps this Type, so the pointer stays right.
    tObj_ = FindClass("TOBJECT") ? FindClass("TOBJECT")->type : tErr_;
    for (const Registry* r : opt_.registries)
        if (r) HostDeclarations(*r);

    lex_ = std::make_unique<Lexer>(
        text, 0, &opt_.defines, opt_.include,
        [this](const std::string& n) {
            mod_.units.push_back(n);
            return static_cast<uint16_t>(mod_.units.size() - 1);
        },
        [this](SrcPos p, const std::string& m) { Error(p, m); });
    Next();
    if (Accept(Tok::Program) || Accept(Tok::Unit)) {
        ExpectIdent();
        Expect(Tok::Semi);
    }
    TopLevel();
    // TopLevel also returns at a bare "end.", so there may be text left that no declaration
    // accounts for.
    if (tok_.tok != Tok::Eof) Error("Unexpected text after the end");
    lines += lex_->Lines();
    // forward declarations without a body
    for (auto& [n, s] : globals_.syms)
        if (s->k == Sym::K::Proc)
            for (auto& o : s->ovl)
                if (!o.host && !o.defined) {
                    std::string u = n;
                    comp_.AddMessage(Message::Kind::Error, opt_.mainUnit, 0, 0,
                                     "Unsatisfied forward declaration '" + u + "'");
                    ++errors_;
                }
    // procedure 0 and 1: close them (locals of !MAIN are none)
    EndProc(mainFs_);
    // Closed only after all text has been read, as every unit and global variable may still add
    // code to these two.
    EndProc(initFs_);
    mod_.procs[0] = std::move(mainProc_);
    mod_.procs[1] = std::move(initProc_);
    // Done on failure as well, so that the caller gets the symbols of a script with errors.
    if (opt_.symbols) ExportSymbols(*opt_.symbols);
    return errors_ == 0;
}

} // namespace vor::pascal::detail
