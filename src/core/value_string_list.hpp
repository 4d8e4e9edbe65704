// A sorted name/value list with unique names compared without regard to the
// case of ASCII letters (XML attributes, configuration values). Not locked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/lists.hpp"
#include "core/strings.hpp"

namespace vor {

class TcValueStringlist {
public:
    int32_t Count() const noexcept { return static_cast<int32_t>(fList.size()); }
    void Clear() noexcept { fList.clear(); }

    //! Splits "name=value" at the first "=" (both trimmed); an existing name
    //! gets the new value. Returns the entry's index.
    int32_t Add(std::string_view aNameAndValue);
    //! Adds the entry; an existing name keeps its value. Returns the index.
    int32_t Add(std::string_view aName, std::string_view aValue);
    int32_t Add(std::string_view aName, const char* aValue) { return Add(aName, std::string_view(aValue)); }
    int32_t Add(std::string_view aName, int32_t aValue);
    //! `Add` of each name=value line.
    void AddStrings(const TStringList& aStrings);
    //! `Add`(name, value) of each entry: names present keep their values.
    void AddList(const TcValueStringlist& aList);
    //! `SetValue` of each entry: names present are overwritten.
    void SetList(const TcValueStringlist& aList);
    void Assign(const TcValueStringlist& aList);

    //! Raises a plain `Exception` "No value defined for %s." when absent.
    const std::string& GetValue(std::string_view aName) const;
    const std::string& Values(std::string_view aName) const { return GetValue(aName); }
    //! Overwrites, or adds when absent.
    void SetValue(std::string_view aName, std::string_view aValue);

    // Index access raises `EListError` outside 0 to Count - 1.
    const std::string& GetName(int32_t aIndex) const { return At(aIndex).Name; }
    const std::string& Names(int32_t aIndex) const { return GetName(aIndex); }
    const std::string& GetValueByIndex(int32_t aIndex) const { return At(aIndex).Value; }
    void SetValueByIndex(int32_t aIndex, std::string_view aValue);
    //! "name=value".
    std::string GetString(int32_t aIndex) const;
    std::string Strings(int32_t aIndex) const { return GetString(aIndex); }
    void Delete(int32_t aIndex);

    //! Binary search; aIndex is the position found or where the name would go.
    bool Find(std::string_view aName, int32_t& aIndex) const noexcept;
    int32_t IndexOf(std::string_view aName) const noexcept;
    bool HasName(std::string_view aName) const noexcept { return IndexOf(aName) >= 0; }

    //! All entries as name=value lines joined by CR LF (no final line break).
    std::string Text() const;
    //! Adds each line's name and value with `Add`(name, value): the list is
    //! not cleared, and names present keep their values.
    void SetText(std::string_view aText);

private:
    struct Entry {
        std::string Name;
        std::string Value;
    };
    const Entry& At(int32_t aIndex) const;

    std::vector<Entry> fList;
};

} // namespace vor
