/*
 * Turns the symbols of a compiled script into a table the editor can search, and links the
 * script's executer with the debugging window side. A compile writes to fSymbols; LoadFromCompiler
 * then builds items that fItems owns, with fIndex leading from owner and name hashes to the first
 * such item and fTypeInfos from type hashes to base type codes. Lookups, completion and parameter
 * hints work on that table and find nothing before a load. The debugger commands keep no run state
 * of their own: they ask the script for its executer and do nothing while there is none.
 */
#include "platform/scripts/script_debugger.hpp"

#include <cctype>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "platform/scripts/script.hpp"

namespace vor {

namespace {

// Ends walks that would otherwise run forever if types referred to each other in a circle.
constexpr int kMaxDepth = 64; // ancestor chains and nested lookups

// The owner fills the upper 32 bits and the name the lower 32, so equal member names of different
// types get different keys. Owner 0 stands for the top level.
uint64_t IndexKey(uint32_t aOwner, uint32_t aHash) {
    return (static_cast<uint64_t>(aOwner) << 32) | aHash;
}

bool IsWordChar(char c) {
    // The cast matters: a negative char passed to isalnum is undefined behaviour, and bytes above
    // 127 are negative where char is signed.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

std::string Trimmed(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return std::string(s.substr(b, e - b));
}

// The texts of one compile's types and declarations.
class TSymbolTexts {
public:
    // Only a reference is kept, so the symbols must outlive this object. LoadFromCompiler uses it
    // as a local, which meets that.
    explicit TSymbolTexts(const pascal::Symbols& aSymbols) : fSymbols(aSymbols) {}
    // Negative and too large indexes both give null, so callers can pass the "no type" index
    // without checking it first.
    const pascal::SymType* Type(int i) const {
        return i >= 0 && static_cast<size_t>(i) < fSymbols.types.size()
                   ? &fSymbols.types[static_cast<size_t>(i)]
                   : nullptr;
    }
    // A named type gives its name. An unnamed array is spelled out through its elements, so an
    // array of arrays of Integer reads "ARRAY OF ARRAY OF Integer". An unknown index gives an
    // empty text.
    std::string TypeText(int i, int aDepth = 0) const {
        const pascal::SymType* t = Type(i);
        if (!t || aDepth > kMaxDepth) return {};
        if (!t->name.empty()) return t->name;
        if (t->baseType == pascal::btArray) return "ARRAY OF " + TypeText(t->elem, aDepth + 1);
        if (t->baseType == pascal::btRecord) return "RECORD";
        if (t->baseType == pascal::btEnum) return "ENUM";
        return {};
    }
    // An unnamed type hashes to 0, just like a missing one, because NameHash of an empty text is
    // 0. Callers therefore read 0 as "no type to look up".
    uint32_t TypeHash(int i) const {
        const pascal::SymType* t = Type(i);
        return t ? NameHash(t->name) : 0;
    }
    // Serves both texts of a routine. For a parameter a: Integer, a VAR parameter b: String and a
    // Boolean result, the completion form is " (a: Integer; VAR b: String): Boolean", and the hint
    // form puts each parameter in quotes, separated by commas and without parentheses. With
    // neither parameters nor result the text is empty.
    std::string FormatDeclaration(const pascal::SymHeading& aDecl, std::string_view aQuote,
                                  std::string_view aSep, bool aWithParentheses) const {
        std::string r;
        if (aDecl.params.empty() && aDecl.result < 0) return r;
        if (!aDecl.params.empty()) {
            if (aWithParentheses) r += " (";
            for (size_t i = 0; i < aDecl.params.size(); ++i) {
                const pascal::SymParam& p = aDecl.params[i];
                if (i > 0) r += aSep;
                r += aQuote;
                if (p.mode == pascal::ParamMode::Out) r += "OUT ";
                if (p.mode == pascal::ParamMode::Var) r += "VAR ";
                r += p.name;
                std::string type = TypeText(p.type);
                if (!type.empty()) r += ": " + type;
                r += aQuote;
            }
            if (aWithParentheses) r += ")";
        }
        if (aDecl.result >= 0) r += ": " + TypeText(aDecl.result);
        return r;
    }
    //! ReturnType, ReturnTypeHash and HasAttributes of a symbol of type i.
    void SetType(TcScriptDebugItem& aItem, int i) const {
        const pascal::SymType* t = Type(i);
        if (!t) return;
        aItem.ReturnType = static_cast<uint8_t>(t->baseType);
        aItem.ReturnTypeHash = NameHash(t->name);
        aItem.HasAttributes = t->baseType == pascal::btRecord || t->baseType == pascal::btClass;
    }

private:
    const pascal::Symbols& fSymbols;
};

} // namespace

// Case is folded byte by byte, so "AB" and "ab" agree: 'a' gives 97, then 97 * 128 + 98 = 12514.
// Different names can share a hash, and the lookups compare hashes only, not the names.
uint32_t NameHash(std::string_view aName) noexcept {
    uint32_t h = 0;
    for (char c : aName) {
        auto b = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
        h = ((h << 7) | (h >> 25)) + b;
    }
    return h;
}

// On a miss aBaseType keeps its old value.
bool TcScriptDebugHashMap::FindHash(uint32_t aHash, int& aBaseType) const {
    auto it = fList.find(aHash);
    if (it == fList.end()) return false;
    aBaseType = it->second;
    return true;
}

// ---- the symbol table ---------------------------------------------------------

void TcScriptDebugInfo::Clear() {
    fItems.clear();
    fIndex.clear();
    fTypeInfos.Clear();
}

// ParentHash must be set before the call, since it becomes part of the index key. The result is
// null for a rejected name, and the item is then freed.
TcScriptDebugItem* TcScriptDebugInfo::Add(std::unique_ptr<TcScriptDebugItem> aItem) {
    const std::string& id = aItem->Identifier;
    if (id.empty() || id[0] == ' ' || id[0] == '!' || id[0] == '_') return nullptr;
    aItem->IdentifierHash = NameHash(id);
    // emplace keeps an existing entry, so the first item of a pair wins in lookups; later
    // duplicates still stand in fItems and show up in completion. The raw pointer stays valid when
    // fItems grows, as only the unique_ptr moves and not the item.
    fIndex.emplace(IndexKey(aItem->ParentHash, aItem->IdentifierHash), aItem.get());
    fItems.push_back(std::move(aItem));
    return fItems.back().get();
}

// The order of the steps decides what a name means: the first top-level item of a hash wins, so a
// local hides a global of the same name, and a script routine hides a host routine. The load frees
// the old items, so pointers got from earlier lookups must not be used afterwards.
void TcScriptDebugInfo::LoadFromCompiler(const pascal::Symbols& aSymbols) {
    Clear();
    TSymbolTexts texts(aSymbols);
    auto var = [&](const pascal::SymVar& aVar) {
        auto item = std::make_unique<TcScriptDebugItem>();
        item->Identifier = aVar.name;
        item->Type_ = sdptVar;
        std::string type = texts.TypeText(aVar.type);
        item->OrgParams = ": " + type;
        texts.SetType(*item, aVar.type);
        Add(std::move(item));
    };
    // Used for free routines (aParent 0) and for class members (aParent the hash of the class
    // name). It hands on the result of Add, which is null for a rejected name.
    auto routine = [&](const std::string& aName, const pascal::SymHeading& aHeading, uint32_t aParent,
                       TcScriptDebuggerItemType aKind) {
        auto item = std::make_unique<TcScriptDebugItem>();
        item->Identifier = aName;
        item->ParentHash = aParent;
        item->Type_ = aKind;
        item->OrgParams = texts.FormatDeclaration(aHeading, "", "; ", true);
        item->Params = texts.FormatDeclaration(aHeading, "\"", ", ", false);
        // A procedure keeps type hash 0, so it drops out of completion when a type is expected.
        if (aHeading.result >= 0) texts.SetType(*item, aHeading.result);
        return Add(std::move(item));
    };
    // 1. the locals of every script routine
    for (const pascal::SymRoutine& p : aSymbols.procs)
        for (const pascal::SymVar& v : p.locals)
            var(v);
    // 2. the parameters (and result) of the last routine
    if (aSymbols.procs.size() > 1) {
        const pascal::SymRoutine& last = aSymbols.procs.back();
        for (const pascal::SymParam& p : last.heading.params)
            var(pascal::SymVar{p.name, p.type});
        // Makes "result" findable like a variable, with the type the routine returns.
        if (last.heading.result >= 0) var(pascal::SymVar{"result", last.heading.result});
    }
    // 3. the globals
    for (const pascal::SymVar& v : aSymbols.globals)
        var(v);
    // 4. the script's routines (the main block first, left out), 5. the host's
    for (size_t i = 1; i < aSymbols.procs.size(); ++i) {
        const pascal::SymRoutine& p = aSymbols.procs[i];
        // Such a routine would otherwise become a top-level item and be offered everywhere.
        if (pascal::IsNestedProcName(p.name)) continue; // reached only inside its routine
        routine(p.name, p.heading, 0, p.heading.result >= 0 ? sdptFunction : sdptProcedure);
    }
    for (const pascal::SymRoutine& p : aSymbols.imports)
        routine(p.name, p.heading, 0, p.heading.result >= 0 ? sdptFunction : sdptProcedure);
    // 6. the constants
    for (const pascal::SymConst& c : aSymbols.consts) {
        auto item = std::make_unique<TcScriptDebugItem>();
        item->Identifier = c.name;
        item->Type_ = sdptConstant;
        item->OrgParams = ": " + texts.TypeText(c.type);
        texts.SetType(*item, c.type);
        item->Nr = c.valueWord;
        Add(std::move(item));
    }
    // 7. the types with their fields and members
    std::vector<std::pair<TcScriptDebugItem*, const pascal::SymType*>> classes;
    // Types are entered under the hash of their own name, the same value that variables, fields
    // and results carry as ReturnTypeHash. That shared value links a symbol to its type.
    for (int index : aSymbols.namedTypes) {
        const pascal::SymType* t = texts.Type(index);
        if (!t || t->name.empty()) continue;
        const uint32_t hash = NameHash(t->name);
        // Done before Add, so the base type code is known even when Add rejects the name.
        fTypeInfos.Insert(hash, t->baseType);
        auto item = std::make_unique<TcScriptDebugItem>();
        item->Identifier = t->name;
        item->Type_ = sdptType;
        item->ReturnTypeHash = hash;
        item->ReturnType = static_cast<uint8_t>(t->baseType);
        item->HasAttributes = t->baseType == pascal::btRecord || t->baseType == pascal::btClass;
        // A type name followed by "(" is a cast; this text is its hint, and ScanParameters accepts
        // type items for the same reason.
        item->Params = "\"CastValue\"";
        // SubType is the next stop of FindMember. For a named array of records the search goes
        // from the array to its element type, so a field is found after an index. Other kinds keep
        // 0, which ends the walk.
        if (t->baseType == pascal::btSet || t->baseType == pascal::btArray)
            item->SubType = texts.TypeHash(t->elem);
        else if (t->baseType == pascal::btClass)
            item->SubType = texts.TypeHash(t->ancestor);
        TcScriptDebugItem* typeItem = Add(std::move(item));
        // Without a type item its fields and members are left out too.
        if (!typeItem) continue;
        if (t->baseType == pascal::btRecord) {
            for (size_t f = 0; f < t->fields.size(); ++f) {
                const pascal::SymVar& field = t->fields[f];
                auto fi = std::make_unique<TcScriptDebugItem>();
                fi->Identifier = field.name;
                fi->Type_ = sdptField;
                fi->ParentHash = hash;
                fi->OrgParams = ": " + texts.TypeText(field.type);
                fi->Nr = static_cast<int32_t>(f);
                // An unnamed array has no item of its own to pass through, so the field takes the
                // element's type hash directly and a following ".Name" is looked up in the element
                // type. ReturnType stays 0 in that case.
                const pascal::SymType* ft = texts.Type(field.type);
                if (ft && !ft->name.empty())
                    texts.SetType(*fi, field.type);
                else if (ft && ft->baseType == pascal::btArray)
                    fi->ReturnTypeHash = texts.TypeHash(ft->elem);
                Add(std::move(fi));
            }
        } else if (t->baseType == pascal::btClass) {
            for (const pascal::SymMember& m : t->members) {
                // Properties count as fields. A method is a function or a procedure depending on
                // whether it has a result, and index 0 is a valid result type.
                TcScriptDebuggerItemType kind = m.kind == pascal::SymMember::Kind::Property ? sdptField
                                                : m.kind == pascal::SymMember::Kind::Constructor
                                                    ? sdptConstructor
                                                : m.heading.result >= 0 ? sdptFunction
                                                                        : sdptProcedure;
                TcScriptDebugItem* mi = routine(m.name, m.heading, hash, kind);
                if (mi && m.isDefault) typeItem->DefaultProperty = mi;
            }
            classes.emplace_back(typeItem, t);
        }
    }
    // a class without its own default property takes its nearest ancestor's
    for (auto& [item, type] : classes) {
        if (item->DefaultProperty) continue;
        TcScriptDebugItem* ancestor = item;
        for (int guard = 0; guard < kMaxDepth && ancestor->SubType != 0; ++guard) {
            // The call overwrites ancestor with the next class up, which is what moves the loop
            // on. A SubType without an item ends the search.
            if (!FindItem(ancestor->SubType, ancestor)) break;
            if (ancestor->DefaultProperty) {
                item->DefaultProperty = ancestor->DefaultProperty;
                break;
            }
        }
    }
}

// Sees only items entered with owner 0. aItem is left alone when nothing is found.
bool TcScriptDebugInfo::FindItem(uint32_t aHash, TcScriptDebugItem*& aItem) const {
    auto it = fIndex.find(IndexKey(0, aHash));
    if (it == fIndex.end()) return false;
    aItem = it->second;
    return true;
}

// Looks in aOwnerHash itself first, then follows SubType upwards, so a member of a class hides an
// inherited one of the same name. With owner 0 there is just one lookup, at the top level.
TcScriptDebugItem* TcScriptDebugInfo::FindMember(std::string_view aName, uint32_t aOwnerHash) const {
    const uint32_t hash = NameHash(aName);
    for (int guard = 0; guard < kMaxDepth; ++guard) {
        auto it = fIndex.find(IndexKey(aOwnerHash, hash));
        if (it != fIndex.end()) return it->second;
        TcScriptDebugItem* owner = nullptr;
        if (aOwnerHash == 0 || !FindItem(aOwnerHash, owner) || owner->SubType == 0) return nullptr;
        aOwnerHash = owner->SubType;
    }
    return nullptr;
}

// Gives what an index such as "[0]" after the item yields. A class value with a default property
// leads to that property, whose type then serves for the next part. An array value stays as it is,
// and FindMember reaches its elements through SubType.
TcScriptDebugItem* TcScriptDebugInfo::Indexed(TcScriptDebugItem* aItem) const {
    TcScriptDebugItem* type = nullptr;
    if (aItem->HasAttributes && FindItem(aItem->ReturnTypeHash, type) && type->DefaultProperty)
        return type->DefaultProperty;
    return aItem;
}

// Resolves the text that FindIdentifier cuts out of a line. aItem is written only on success.
bool TcScriptDebugInfo::FindItem(std::string_view aName, TcScriptDebugItem*& aItem) const {
    const size_t dot = aName.find('.'), paren = aName.find('('), bracket = aName.find('[');
    if (dot == std::string_view::npos || (paren != std::string_view::npos && paren < dot)) {
        bool indexed = false;
        std::string_view name = aName;
        // The bracket that comes first decides: "Items[0]" is an indexed Items, while in
        // "Foo(a[1])" the index belongs to the argument and the result is Foo itself.
        if (paren != std::string_view::npos && (bracket == std::string_view::npos || paren < bracket))
            name = aName.substr(0, paren);
        else if (bracket != std::string_view::npos) {
            name = aName.substr(0, bracket);
            indexed = true;
        }
        TcScriptDebugItem* item = nullptr;
        if (!FindItem(NameHash(Trimmed(name)), item)) return false;
        aItem = indexed ? Indexed(item) : item;
        return true;
    }
    // Each part is looked up in the type of the part before. For "List.Items[0].Name", List is
    // found at the top level, Items in List's type, the index may switch to a default property,
    // and Name is searched in the type that results.
    uint32_t owner = 0;
    TcScriptDebugItem* item = nullptr;
    size_t from = 0;
    for (;;) {
        size_t next = aName.find('.', from);
        std::string_view part =
            aName.substr(from, next == std::string_view::npos ? std::string_view::npos : next - from);
        bool indexed = false;
        size_t b = part.find('[');
        if (b != std::string_view::npos) {
            part = part.substr(0, b);
            indexed = true;
        }
        // The index was cut off before, so "Get(1)[2]" shrinks to "Get(1)" and then to "Get",
        // still marked as indexed.
        size_t p = part.find('(');
        if (p != std::string_view::npos) part = part.substr(0, p);
        item = FindMember(Trimmed(part), owner);
        if (!item) return false;
        if (indexed) item = Indexed(item);
        owner = item->ReturnTypeHash;
        if (next == std::string_view::npos) break;
        from = next + 1;
    }
    aItem = item;
    return true;
}

// Reads backwards from aEndPos. In "x := List.Items[i+1]" the bracket group is skipped by depth,
// the dot joins Items to List, and the scan stops at "=". The result keeps the blank before List,
// so the caller trims it.
std::string TcScriptDebugInfo::FindIdentifier(std::string_view aLine, size_t aEndPos) {
    // A position behind the end of the line counts as its end.
    aEndPos = std::min(aEndPos, aLine.size());
    int depth = 0;
    // Blanks around a dot belong to the chain, but a blank between two words ends it. In "if Foo"
    // the blank sets wordEnded and the "f" stops the scan; in "Foo . Bar" the dot resets both
    // flags, so Foo is still taken.
    bool wordEnded = false, freshPart = true;
    size_t i = aEndPos;
    while (i > 0) {
        const char c = aLine[i - 1];
        const bool allowed = IsWordChar(c) || c == ' ' || c == '(' || c == ')' || c == '.' || c == '[' ||
                             c == ']' || depth > 0;
        if (!allowed) break;
        if (c == ')' || c == ']') {
            ++depth;
        } else if (c == '(' || c == '[') {
            // An opening bracket without its partner encloses the expression and does not belong
            // to it: "Max(a" gives "a".
            if (depth == 0) break;
            --depth;
        } else if (c == '.') {
            wordEnded = false;
            freshPart = true;
        } else if (c == ' ') {
            if (!freshPart) wordEnded = true;
        } else {
            if (wordEnded) break;
            freshPart = false;
        }
        --i;
    }
    if (depth > 0) return {};
    return std::string(aLine.substr(i, aEndPos - i));
}

// Walks back from the caret, across earlier lines if needed, to the opening parenthesis around it.
// In "Foo(Bar(1, 2), x" with the caret at the end, the comma before x counts, the one inside Bar's
// parentheses is skipped because depth is 1, and the result is Foo with argument number 1.
bool TcScriptDebugInfo::ScanParameters(const std::vector<std::string>& aLines, int aCaretLine, int aCaretCol,
                                       TcScriptDebugItem*& aItem, int& aArgumentNr) const {
    if (aCaretLine < 0 || static_cast<size_t>(aCaretLine) >= aLines.size()) return false;
    int commas = 0;
    int depth = 0; // closing brackets being skipped
    for (int line = aCaretLine; line >= 0; --line) {
        const std::string& text = aLines[static_cast<size_t>(line)];
        // The caret column is clamped to 0 and to the length of its line, as a caret may stand
        // beyond the text. Earlier lines are read from their ends.
        size_t i = line == aCaretLine ? std::min(static_cast<size_t>(std::max(aCaretCol, 0)), text.size())
                                      : text.size();
        while (i > 0) {
            const char c = text[--i];
            if (c == ')') {
                ++depth;
            } else if (c == '(') {
                if (depth > 0) {
                    --depth;
                    continue;
                }
                std::string name = Trimmed(FindIdentifier(text, i));
                TcScriptDebugItem* item = nullptr;
                // A parenthesis that only groups, or follows something that cannot be called, is
                // no match; the scan goes on outwards to the next one.
                if (!name.empty() && FindItem(name, item) &&
                    (item->Type_ == sdptProcedure || item->Type_ == sdptFunction || item->Type_ == sdptType ||
                     item->Type_ == sdptConstructor)) {
                    aItem = item;
                    aArgumentNr = commas;
                    return true;
                }
            } else if (c == ',' && depth == 0) {
                ++commas;
            }
        }
    }
    return false;
}

// The order of the arguments matters: aP1 is the expected code and aP2 the candidate's. Expected 7
// accepts 1, but expected 1 does not accept 7. Codes 13, 16 and 27 match anything from either
// side, code 12 only as the expected one.
bool TcScriptDebugInfo::BaseTypeCompatible(int aP1, int aP2) noexcept {
    auto in = [](int v, std::initializer_list<int> set) {
        for (int s : set)
            if (s == v) return true;
        return false;
    };
    auto isInt = [&](int v) { return (v >= 1 && v <= 6) || v == 17; };
    const std::initializer_list<int> texts = {10, 14, 18, 19, 20};
    if (aP1 == 21 && aP2 == 21) return true;
    if (in(aP1, {13, 16, 27}) || in(aP2, {13, 16, 27}) || aP1 == 12) return true;
    if (isInt(aP1) && isInt(aP2)) return true;
    if (in(aP1, {7, 8, 9, 24}) && ((aP2 >= 1 && aP2 <= 9) || aP2 == 17 || aP2 == 24)) return true;
    if ((aP1 == 10 || aP1 == 14) && in(aP2, texts)) return true;
    if (aP1 == aP2 && in(aP1, {18, 23, 11, 129})) return true;
    if (aP1 == 20 && (aP2 == 18 || aP2 == 20)) return true;
    if (aP1 == 19 && in(aP2, texts)) return true;
    return false;
}

bool TcScriptDebugInfo::TypeHashCompatible(uint32_t aExpected, uint32_t aCandidate,
                                           std::string_view aExpectedName) const {
    // Hash 0 means no named type, so it matches nothing, not even another 0.
    if (aExpected == 0 || aCandidate == 0) return false;
    if (aExpected == aCandidate) return true;
    int expected = 0, candidate = 0;
    // A type absent from the type list cannot be judged and counts as not fitting.
    if (!fTypeInfos.FindHash(aExpected, expected) || !fTypeInfos.FindHash(aCandidate, candidate))
        return false;
    if (BaseTypeCompatible(expected, candidate)) {
        // distinct records or enumerations never match
        if (expected == 11 || expected == 129) return aExpected == aCandidate;
        return true;
    }
    TcScriptDebugItem* item = nullptr;
    return !aExpectedName.empty() && FindItem(aExpectedName, item) && item->SubType != 0;
}

// Tells whether something reachable through the owner fits, so that completion can offer a value
// whose own type does not. Every level scans the whole table, which is why the depth limit is low;
// members and ancestors use it up together.
bool TcScriptDebugInfo::HasCompatibleMember(uint32_t aExpected, uint32_t aOwnerHash, int aDepth) const {
    if (aExpected == 0 || aOwnerHash == 0 || aDepth > 8) return false;
    for (const auto& item : fItems) {
        // A constructor does not count as a way to a fitting value.
        if (item->Type_ == sdptConstructor) continue;
        if (item->ParentHash == aOwnerHash) {
            if (TypeHashCompatible(aExpected, item->ReturnTypeHash, {})) return true;
            // a member of the owner's own type would lead round in circles
            if (item->HasAttributes && item->IdentifierHash != aOwnerHash &&
                HasCompatibleMember(aExpected, item->IdentifierHash, aDepth + 1))
                return true;
        }
        if (item->IdentifierHash == aOwnerHash && item->SubType != 0 && item->SubType != aOwnerHash &&
            HasCompatibleMember(aExpected, item->SubType, aDepth + 1))
            return true;
    }
    return false;
}

// Ancestors are filled first, so in the lists inherited members stand before the owner's own. The
// recursion uses the same mask and expected type.
void TcScriptDebugInfo::Fill(TcCompletionProposal& aProposal, uint32_t aMask, uint32_t aExpected,
                             std::string_view aExpectedName, uint32_t aOwnerHash, int aDepth) const {
    TcScriptDebugItem* owner = nullptr;
    TcScriptDebugItem* ancestor = nullptr;
    if (aOwnerHash != 0 && aDepth < kMaxDepth && FindItem(aOwnerHash, owner) && owner->SubType != 0 &&
        FindItem(owner->SubType, ancestor))
        Fill(aProposal, aMask, aExpected, aExpectedName, owner->SubType, aDepth + 1);
    // Indexed by the item kind, so the order must follow TcScriptDebuggerItemType. The check in
    // the loop keeps a kind beyond the table from reading past its end.
    static const char* const kKinds[] = {"PROCEDURE ", "FUNCTION ", "TYPE ",       "VAR ",
                                         "CONST ",     "FIELD ",    "CONSTRUCTOR "};
    for (const auto& item : fItems) {
        if (item->Type_ > sdptConstructor)
            RaiseInternalError("TcScriptDebugger.FillAutoComplete", "Unknown type");
        if (!(aMask & KindBit(item->Type_)) || item->ParentHash != aOwnerHash) continue;
        // Items with members pass even when their type does not fit, because one of their members
        // may; that is decided below.
        if (aExpected != 0 && !item->HasAttributes && item->ReturnTypeHash != aExpected &&
            !TypeHashCompatible(aExpected, item->ReturnTypeHash, aExpectedName))
            continue;
        const std::string kind = kKinds[item->Type_];
        std::string line;
        // An item that fits is shown with its declaration. One with members and another type gets
        // "..." after its name instead, to show that the choice has to go on to a member.
        if (!item->HasAttributes || aExpected == 0 || item->ReturnTypeHash == aExpected)
            line = kind + "\\column{}\\style{+B}" + item->Identifier + "\\style{-B}" + item->OrgParams;
        else if (HasCompatibleMember(aExpected, item->ReturnTypeHash))
            line = kind + "\\column{}\\style{+B}" + item->Identifier + "...\\style{-B}";
        else
            continue;
        // Both lists grow together, so one index gives the line shown and the identifier to
        // insert.
        aProposal.InsertList.push_back(item->Identifier);
        aProposal.ItemList.push_back(std::move(line));
    }
}

void TcScriptDebugInfo::FillAutoComplete(TcCompletionProposal& aProposal, uint32_t aMask,
                                         std::string_view aExpectedType, uint32_t aOwnerHash) const {
    aProposal.ItemList.clear();
    aProposal.InsertList.clear();
    // An empty type name gives 0, which switches off the type filter.
    const uint32_t expected = NameHash(aExpectedType);
    Fill(aProposal, aMask, expected, aExpectedType, aOwnerHash, 0);
    // If nothing fits the expected type, the popup shows the whole selection rather than staying
    // empty.
    if (aProposal.InsertList.empty() && expected != 0) Fill(aProposal, aMask, 0, {}, aOwnerHash, 0);
}

// ---- the debugger engine --------------------------------------------------------

TcScriptDebugger::TcScriptDebugger(TcScript& aScript) : fScript(aScript), fDebugInfo(new TcScriptDebugInfo) {}

TcScriptDebugger::~TcScriptDebugger() {
    // After GetDebugInfo the table belongs to the caller, and deleting it here would free it
    // twice.
    if (fMaintainDebugInfo) delete fDebugInfo;
}

void TcScriptDebugger::GetDebugInfo(std::unique_ptr<TcScriptDebugInfo>& aDebugInfo) {
    // A second handover would give the same table two owners.
    if (!fMaintainDebugInfo)
        RaiseInternalError("TcScriptDebugger.GetDebugInfo", "The symbol table was handed over");
    // fDebugInfo keeps pointing to the table, so the next compile can still fill it. That pointer
    // dangles once the new owner frees the table.
    aDebugInfo.reset(fDebugInfo);
    fMaintainDebugInfo = false;
}

void TcScriptDebugger::LoadFromCompiler() {
    if (fDebugInfo) fDebugInfo->LoadFromCompiler(fSymbols);
    // The items hold their own copies of names and texts, so the symbols can go. Clearing them
    // also starts the next compile with an empty sink.
    fSymbols.Clear();
}

// Asked for anew on every call and not stored; callers have to reckon with null.
pascal::Executer* TcScriptDebugger::Executer() const {
    return fScript.GetDebugCompExec();
}

// The hooks hold this debugger's address, so it must live as long as the executer can call them.
// They read OnLineInfo and OnIdle when they fire, so the handlers may be set or replaced after
// attaching.
void TcScriptDebugger::Attach(pascal::Executer& aExecuter) {
    pascal::DebugHooks hooks;
    hooks.onLine = [this](const std::string& aUnit, uint32_t aRow, uint16_t aCol) {
        if (OnLineInfo) OnLineInfo(aUnit, aRow, aCol, false);
    };
    hooks.onPause = [this](const std::string& aUnit, uint32_t aRow, uint16_t aCol) {
        if (OnLineInfo) OnLineInfo(aUnit, aRow, aCol, true);
    };
    hooks.onIdle = [this] {
        if (OnIdle) OnIdle();
    };
    aExecuter.SetDebugHooks(std::move(hooks));
}

// False also when there is no executer.
bool TcScriptDebugger::GetVar(std::string_view aName, pascal::VarInfo& aInfo) const {
    pascal::Executer* e = Executer();
    return e && e->GetVar(aName, aInfo);
}

void TcScriptDebugger::ClearBreakPoints() {
    if (pascal::Executer* e = Executer()) e->ClearBreakpoints();
}

void TcScriptDebugger::SetBreakPoint(const std::string& aUnit, uint32_t aCodeLine) {
    if (pascal::Executer* e = Executer()) e->SetBreakpoint(aUnit, aCodeLine);
}

void TcScriptDebugger::StepInto() {
    if (pascal::Executer* e = Executer()) e->StepInto();
}

void TcScriptDebugger::StepOver() {
    if (pascal::Executer* e = Executer()) e->StepOver();
}

void TcScriptDebugger::StepOut() {
    if (pascal::Executer* e = Executer()) e->StepOut();
}

void TcScriptDebugger::Resume() {
    if (pascal::Executer* e = Executer()) e->Resume();
}

void TcScriptDebugger::Pause() {
    if (pascal::Executer* e = Executer()) e->Pause();
}

void TcScriptDebugger::Stop() {
    pascal::Executer* e = Executer();
    // Without a running script there is nothing to end, so neither request is sent.
    if (!e || !e->Executing()) return;
    // at the next line; a loop whose body has no line of its own stops at its jump back
    e->Stop();
    e->Interrupt();
}

bool TcScriptDebugger::Executing() const {
    pascal::Executer* e = Executer();
    return e && e->Executing();
}

bool TcScriptDebugger::Paused() const {
    pascal::Executer* e = Executer();
    return e && e->Paused();
}

std::vector<pascal::FrameInfo> TcScriptDebugger::CallStack() const {
    pascal::Executer* e = Executer();
    return e ? e->CallStack() : std::vector<pascal::FrameInfo>{};
}

} // namespace vor
