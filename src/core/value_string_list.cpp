/*
 * Keeps name/value entries in one vector sorted by name, with lookups by binary search. Find is
 * the centre: it gives either the entry's position or the place where a new one belongs, and each
 * insertion uses that place at once, which keeps the order and the names unique. The ways of
 * adding differ in what happens to a name already present: some overwrite its value, others leave
 * it.
 */
#include "core/value_string_list.hpp"

#include "core/exceptions.hpp"
#include "core/text_routines.hpp"

namespace vor {

// The common range check for index access. It returns a const entry, so the methods that change
// the list call it for the check alone and then go to fList.
const TcValueStringlist::Entry& TcValueStringlist::At(int32_t aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) throw EListError(Format("List index out of bounds (%d)", {aIndex}));
    return fList[static_cast<size_t>(aIndex)];
}

bool TcValueStringlist::Find(std::string_view aName, int32_t& aIndex) const noexcept {
    return BinarySearch(
        Count(), [&](int32_t i) { return CompareText(fList[static_cast<size_t>(i)].Name, aName); }, aIndex);
}

int32_t TcValueStringlist::IndexOf(std::string_view aName) const noexcept {
    int32_t index;
    return Find(aName, index) ? index : -1;
}

// Unlike the overload with two arguments, this one overwrites. The entry keeps the spelling of its
// name from when it was added, and a text without "=" becomes a name with an empty value.
int32_t TcValueStringlist::Add(std::string_view aNameAndValue) {
    std::string name, value;
    SplitString(aNameAndValue, "=", name, value);
    int32_t index;
    if (Find(name, index))
        fList[static_cast<size_t>(index)].Value = std::move(value);
    else
        fList.insert(fList.begin() + index, Entry{std::move(name), std::move(value)});
    return index;
}

// Takes the name as it is, without trimming. Find must run right before the insertion, since any
// change to the list can make the index stale.
int32_t TcValueStringlist::Add(std::string_view aName, std::string_view aValue) {
    int32_t index;
    if (!Find(aName, index))
        fList.insert(fList.begin() + index, Entry{std::string(aName), std::string(aValue)});
    return index;
}

int32_t TcValueStringlist::Add(std::string_view aName, int32_t aValue) {
    return Add(aName, std::string_view(IntToStr(aValue)));
}

void TcValueStringlist::AddStrings(const TStringList& aStrings) {
    for (const auto& line : aStrings)
        Add(std::string_view(line.Str));
}

void TcValueStringlist::AddList(const TcValueStringlist& aList) {
    if (this == &aList) return;
    for (const auto& e : aList.fList)
        Add(e.Name, std::string_view(e.Value));
}

void TcValueStringlist::SetList(const TcValueStringlist& aList) {
    if (this == &aList) return;
    for (const auto& e : aList.fList)
        SetValue(e.Name, e.Value);
}

void TcValueStringlist::Assign(const TcValueStringlist& aList) {
    if (this == &aList) return;
    fList = aList.fList;
}

// The reference points into the vector, so it holds only until entries are added or removed.
const std::string& TcValueStringlist::GetValue(std::string_view aName) const {
    int32_t index;
    if (!Find(aName, index)) throw Exception(Format("No value defined for %s.", {aName}));
    return fList[static_cast<size_t>(index)].Value;
}

void TcValueStringlist::SetValue(std::string_view aName, std::string_view aValue) {
    int32_t index;
    if (Find(aName, index))
        fList[static_cast<size_t>(index)].Value = aValue;
    else
        fList.insert(fList.begin() + index, Entry{std::string(aName), std::string(aValue)});
}

void TcValueStringlist::SetValueByIndex(int32_t aIndex, std::string_view aValue) {
    At(aIndex);
    fList[static_cast<size_t>(aIndex)].Value = aValue;
}

std::string TcValueStringlist::GetString(int32_t aIndex) const {
    const Entry& e = At(aIndex);
    return e.Name + "=" + e.Value;
}

void TcValueStringlist::Delete(int32_t aIndex) {
    At(aIndex);
    fList.erase(fList.begin() + aIndex);
}

// The result can be read back with SetText, but blanks around names and values are then trimmed
// away.
std::string TcValueStringlist::Text() const {
    std::string r;
    for (size_t i = 0; i < fList.size(); ++i) {
        if (i) r += "\r\n";
        r += fList[i].Name;
        r += '=';
        r += fList[i].Value;
    }
    return r;
}

// The first value given for a name wins: "a=1" and then "A=2" on an empty list leave a=1, while
// AddStrings with the same lines leaves a=2.
void TcValueStringlist::SetText(std::string_view aText) {
    for (const auto& line : SplitLines(aText)) {
        std::string name, value;
        SplitString(line, "=", name, value);
        Add(name, std::string_view(value));
    }
}

} // namespace vor
