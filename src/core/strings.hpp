// Text helpers shared by every module. Text is UTF-8 in std::string; case
// rules change the ASCII letters only, as the system's names require.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vor {

std::string UpperCase(std::string_view aText);
std::string LowerCase(std::string_view aText);
inline char UpCase(char c) noexcept {
    return (c >= 'a' && c <= 'z') ? char(c - 32) : c;
}
inline char LoCase(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}
//! Equal ignoring the case of ASCII letters.
bool SameText(std::string_view a, std::string_view b) noexcept;
//! <0, 0, >0 comparing with ASCII letters upper-cased.
int CompareText(std::string_view a, std::string_view b) noexcept;
//! <0, 0, >0 comparing bytes.
int CompareStr(std::string_view a, std::string_view b) noexcept;
bool StartsText(std::string_view aPrefix, std::string_view aText) noexcept;
bool EndsText(std::string_view aSuffix, std::string_view aText) noexcept;
bool StartsStr(std::string_view aPrefix, std::string_view aText) noexcept;
//! Position of aSub in aText counting from 1; 0 when absent.
size_t Pos(std::string_view aSub, std::string_view aText, size_t aOffset = 1) noexcept;

//! Remove characters up to and including the space at the ends.
std::string Trim(std::string_view aText);
std::string TrimLeft(std::string_view aText);
std::string TrimRight(std::string_view aText);
std::string_view TrimView(std::string_view aText) noexcept;

std::string IntToStr(int64_t aValue);
std::string IntToHex(uint64_t aValue, int aDigits);
//! Decimal (with sign, spaces around) or hexadecimal ("$1F", "0x1F").
bool TryStrToInt(std::string_view aText, int32_t& aValue) noexcept;
bool TryStrToInt64(std::string_view aText, int64_t& aValue) noexcept;
//! Raise `EConvertError` "'%s' is not a valid integer value".
int32_t StrToInt(std::string_view aText);
int64_t StrToInt64(std::string_view aText);
int32_t StrToIntDef(std::string_view aText, int32_t aDefault) noexcept;
int64_t StrToInt64Def(std::string_view aText, int64_t aDefault) noexcept;
//! Decimal separator "." (or the format settings' one), exponent allowed.
bool TryStrToFloat(std::string_view aText, double& aValue) noexcept;
//! Raises `EConvertError` "'%s' is not a valid floating point value".
double StrToFloat(std::string_view aText);

//! Surrounds with single quotes, doubling the quotes inside.
std::string QuotedStr(std::string_view aText);
//! An SQL name as a quoted identifier: surrounded by double quotes, the
//! double quotes inside doubled.
std::string QuotedSqlName(std::string_view aName);
//! A name that stands unquoted in an SQL statement as one name without
//! changing what the statement does: a letter, then letters, digits, "_"
//! and "$", at most 63 characters.
bool IsPlainSqlIdentifier(std::string_view aName) noexcept;
std::string StringReplace(std::string_view aText, std::string_view aOld, std::string_view aNew,
                          bool aAll = true, bool aIgnoreCase = false);

//! Windows-1252 <-> UTF-8 at the boundary of "ANSI" files and streams.
//! Characters outside the code page become '?'.
std::string Utf8ToAnsi(std::string_view aUtf8);
std::string AnsiToUtf8(std::string_view aAnsi);
bool IsValidUtf8(std::string_view aText) noexcept;
//! True when the text holds at least one multi-byte UTF-8 sequence.
bool HasMultiByteUtf8(std::string_view aText) noexcept;
//! The UTF-8 bytes of one code point (not checked: below 0x110000, no surrogate).
void AppendUtf8(std::string& aOut, char32_t aCode);
std::u16string Utf8ToUtf16(std::string_view aUtf8);
std::string Utf16ToUtf8(std::u16string_view aUtf16);

//! Lines of a text split at CR LF, LF or CR; a final line break adds no line.
std::vector<std::string> SplitLines(std::string_view aText);

//! An ordered list of strings, each with an optional object pointer (not
//! owned): the general string list the modules pass around.
class TStringList {
public:
    enum class TDuplicates { dupIgnore, dupAccept, dupError };
    struct Item {
        std::string Str;
        void* Obj = nullptr;
    };

    TStringList() = default;
    TStringList(std::initializer_list<std::string_view> aItems);

    int Count() const noexcept { return static_cast<int>(fItems.size()); }
    bool Empty() const noexcept { return fItems.empty(); }
    const std::string& operator[](int aIndex) const { return Get(aIndex); }
    const std::string& Get(int aIndex) const;
    void Put(int aIndex, std::string aValue);
    void* Objects(int aIndex) const;
    void SetObject(int aIndex, void* aObject);

    int Add(std::string_view aValue) { return AddObject(aValue, nullptr); }
    int AddObject(std::string_view aValue, void* aObject);
    void Insert(int aIndex, std::string_view aValue, void* aObject = nullptr);
    void Delete(int aIndex);
    void Clear() noexcept { fItems.clear(); }
    void Exchange(int a, int b);
    void Assign(const TStringList& aOther);
    void AddStrings(const TStringList& aOther);

    //! Index of the first equal string (case as `CaseSensitive`), -1 when absent.
    int IndexOf(std::string_view aValue) const;
    int IndexOfObject(const void* aObject) const;
    //! Binary search of a sorted list: true when found; aIndex is the position.
    bool Find(std::string_view aValue, int& aIndex) const;

    bool Sorted() const noexcept { return fSorted; }
    void SetSorted(bool aValue);
    void Sort();
    TDuplicates Duplicates() const noexcept { return fDuplicates; }
    void SetDuplicates(TDuplicates aValue) noexcept { fDuplicates = aValue; }
    bool CaseSensitive() const noexcept { return fCaseSensitive; }
    void SetCaseSensitive(bool aValue);

    //! Name=value access.
    std::string Names(int aIndex) const;
    std::string ValueFromIndex(int aIndex) const;
    int IndexOfName(std::string_view aName) const;
    std::string Values(std::string_view aName) const;
    void SetValue(std::string_view aName, std::string_view aValue);

    //! Every line followed by CR LF.
    std::string Text() const;
    //! Replaces the content with the lines of the text.
    void SetText(std::string_view aText);
    std::string CommaText() const;
    std::string DelimitedText(char aDelimiter) const;

    const std::vector<Item>& Items() const noexcept { return fItems; }
    auto begin() const noexcept { return fItems.begin(); }
    auto end() const noexcept { return fItems.end(); }

private:
    int Compare(std::string_view a, std::string_view b) const noexcept;

    std::vector<Item> fItems;
    bool fSorted = false;
    bool fCaseSensitive = false;
    TDuplicates fDuplicates = TDuplicates::dupIgnore;
};

} // namespace vor
