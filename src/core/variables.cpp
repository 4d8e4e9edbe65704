/*
 * Implements named values and the list that owns them. A variable's name is upper-cased on
 * creation, and the list finds variables by a scan that ignores case. Most additions pass through
 * AddVariable, where fIgnoreDuplicates decides whether a known name is reused or raises an error;
 * fAddOnNonExistence makes a lookup by name create what it does not find. The variables are held
 * through unique_ptr, so a reference to one stays valid while the list grows, until that variable
 * is deleted.
 */
#include "core/variables.hpp"

#include "core/exceptions.hpp"
#include "core/text_routines.hpp"

namespace vor {

// ---- TcVariable ----

TcVariable::TcVariable(std::string_view aName) : fName(UpperCase(aName)) {}

// Returns the first whole UTF-8 character, not the first byte: for "éa" the loop steps over the
// continuation byte and two bytes are returned. An empty value gives a space, so the result is not
// empty.
std::string TcVariable::AsChar() const {
    const std::string s = AsString();
    if (s.empty()) return " ";
    size_t n = 1;
    while (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        ++n;
    return s.substr(0, n);
}

void TcVariable::SetNameIsValue(std::string_view aText) {
    std::string name, value;
    SplitString(aText, "=", name, value);
    fName = UpperCase(name);
    SetAsString(value);
}

// ---- TcVariables ----

TcVariable& TcVariables::Variable(int32_t aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) throw EListError(Format("List index out of bounds (%d)", {aIndex}));
    return *fList[static_cast<size_t>(aIndex)];
}

// Returns the first match in list order, or null; the list keeps ownership.
TcVariable* TcVariables::FindVariable(std::string_view aName) const noexcept {
    for (const auto& v : fList)
        if (SameText(v->Name(), aName)) return v.get();
    return nullptr;
}

// With fAddOnNonExistence set, even a lookup can lengthen the list.
TcVariable& TcVariables::ByName(std::string_view aName) {
    if (TcVariable* v = FindVariable(aName)) return *v;
    if (fAddOnNonExistence) return AddVariable(aName);
    RaiseDeveloperErrorFmt("Variable %s not found.", {aName});
}

TcVariable& TcVariables::AddVariable(std::string_view aName) {
    if (TcVariable* v = FindVariable(aName)) {
        if (fIgnoreDuplicates) return *v;
        RaiseDeveloperErrorFmt("Variable %s already exists.", {aName});
    }
    return Add(std::make_unique<TcVariable>(aName));
}

TcVariable& TcVariables::Add(std::string_view aName, std::string_view aValue) {
    TcVariable& v = AddVariable(aName);
    v.SetAsString(aValue);
    return v;
}

TcVariable& TcVariables::Add(std::string_view aName, int32_t aValue) {
    TcVariable& v = AddVariable(aName);
    v.SetAsInteger(aValue);
    return v;
}

// Takes ownership and appends without looking for the name, so fIgnoreDuplicates has no say here.
// With two equal names, lookups find the earlier one.
TcVariable& TcVariables::Add(std::unique_ptr<TcVariable> aVariable) {
    fList.push_back(std::move(aVariable));
    return *fList.back();
}

TcVariable& TcVariables::AddNameIsValue(std::string_view aText) {
    // The starting name is only a placeholder; the next call replaces it with the part before "=".
    auto v = std::make_unique<TcVariable>("_Tmp$VariableName");
    v->SetNameIsValue(aText);
    return Add(std::move(v));
}

TcVariable& TcVariables::AddOrUpdate(std::string_view aName, std::string_view aValue) {
    // With fIgnoreDuplicates set no search is needed here, because Add then returns the existing
    // variable and sets its value. Otherwise Add would raise for a known name.
    if (!fIgnoreDuplicates) {
        if (TcVariable* v = FindVariable(aName)) {
            v->SetAsString(aValue);
            return *v;
        }
    }
    return Add(aName, aValue);
}

void TcVariables::Delete(std::string_view aName) {
    // ByName settles the case of an unknown name: it raises, or with fAddOnNonExistence creates a
    // variable that is deleted at once.
    Delete(&ByName(aName));
}

void TcVariables::Delete(const TcVariable* aVariable) {
    for (auto it = fList.begin(); it != fList.end(); ++it) {
        // Compares addresses, not names; a pointer that is not in the list changes nothing.
        if (it->get() == aVariable) {
            fList.erase(it);
            return;
        }
    }
}

// A name already present raises, or with fIgnoreDuplicates takes the incoming value. Merge
// overwrites whatever the flag says.
void TcVariables::AddVariables(const TcVariables& aVariables) {
    for (const auto& v : aVariables.fList)
        AddVariable(v->Name()).SetAsVariant(v->AsVariant());
}

void TcVariables::Assign(const TcVariables& aVariables) {
    // Without this test, clearing the list would also empty the source.
    if (this == &aVariables) return;
    Clear();
    AddVariables(aVariables);
}

// When a name occurs twice, the second line raises, or with fIgnoreDuplicates replaces the first
// value.
void TcVariables::Assign(const TStringList& aStrings) {
    Clear();
    for (const auto& line : aStrings) {
        std::string name, value;
        SplitString(line.Str, "=", name, value);
        AddVariable(name).SetAsString(value);
    }
}

void TcVariables::Merge(const TcVariables& aVariables) {
    if (this == &aVariables) return;
    for (const auto& v : aVariables.fList) {
        TcVariable* mine = FindVariable(v->Name());
        (mine ? *mine : AddVariable(v->Name())).SetAsVariant(v->AsVariant());
    }
}

// Layout: the count, then for each variable its name, a null flag and, only when not null, its
// value as text. LoadFromStream must read in the same order.
void TcVariables::SaveToStream(TStream& aStream) const {
    aStream.WriteInt32(Count());
    for (const auto& v : fList) {
        WriteStringToStream(aStream, v->Name());
        aStream.WriteBool(v->IsNull());
        if (!v->IsNull()) WriteStringToStream(aStream, v->AsString());
    }
}

void TcVariables::LoadFromStream(TStream& aStream) {
    // The list is not cleared first: loaded variables join those present, under the duplicate rule
    // of AddVariable.
    const int32_t count = aStream.ReadInt32();
    if (count < 0) RaiseUserError("Error reading stream");
    for (int32_t i = 0; i < count; ++i) {
        const std::string name = ReadStringFromStream(aStream, 0);
        // A null variable has no value in the stream, so reading one here would swallow the next
        // name. Other values come back through SetAsString, whatever they were before saving.
        if (aStream.ReadBool())
            AddVariable(name);
        else
            Add(name, ReadStringFromStream(aStream, 0));
    }
}

} // namespace vor
