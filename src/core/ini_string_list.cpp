/*
 * Keeps an ini text in memory as an ordered list of sections, each with a name and its whole
 * lines; a line is split at '=' only when it is read. DoAssign rebuilds the list from lines of
 * whatever source, and DoText turns it back into text. Lookups go through FindSection and
 * FindIdent, which take the first match. These helpers create no Guard: the methods that call them
 * do so first, and the integer and bool methods leave it to ReadString and WriteString.
 */
#include "core/ini_string_list.hpp"

#include <filesystem>

#include "core/streams.hpp"
#include "core/strings.hpp"
#include "core/text_routines.hpp"

namespace vor {

// Removes the byte order mark as well, since a mark left in front of the first line would keep
// DoAssign from recognising a section header there.
std::string DecodeTextFile(const std::string& aBytes) {
    if (aBytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return aBytes.substr(3);
    if (aBytes.size() >= 2 &&
        (aBytes.compare(0, 2, "\xFF\xFE") == 0 || aBytes.compare(0, 2, "\xFE\xFF") == 0)) {
        const bool le = aBytes[0] == '\xFF';
        std::u16string units;
        // Starts behind the mark and takes two bytes at a time, ignoring a single one left at the
        // end. 41 00 in little-endian and 00 41 in big-endian order both give 0x0041.
        for (size_t i = 2; i + 1 < aBytes.size(); i += 2) {
            auto a = static_cast<unsigned char>(aBytes[i]), b = static_cast<unsigned char>(aBytes[i + 1]);
            units.push_back(static_cast<char16_t>(le ? (a | (b << 8)) : ((a << 8) | b)));
        }
        return Utf16ToUtf8(units);
    }
    // a file without a mark is UTF-8 when it reads as such (as Linux editors
    // and the scripts write it), else ANSI
    if (IsValidUtf8(aBytes) && HasMultiByteUtf8(aBytes)) return aBytes;
    return AnsiToUtf8(aBytes);
}

namespace {

// Without '=' the whole line is the name. The result is a view into aLine, which must outlive it.
std::string_view IdentOf(std::string_view aLine) noexcept {
    return TrimView(aLine.substr(0, aLine.find('=')));
}

} // namespace

TcIniStringList::Section* TcIniStringList::FindSection(std::string_view aSection) noexcept {
    for (auto& s : fSections)
        if (SameText(s->Name, aSection)) return s.get();
    return nullptr;
}

// The reference survives the adding of other sections, because the vector holds pointers. It ends
// when the section is erased or the list is cleared or rebuilt.
TcIniStringList::Section& TcIniStringList::EnsureSection(std::string_view aSection) {
    if (Section* s = FindSection(aSection)) return *s;
    fSections.push_back(std::make_unique<Section>(Section{std::string(aSection), {}}));
    return *fSections.back();
}

int32_t TcIniStringList::FindIdent(const TStringList& aLines, std::string_view aIdent) noexcept {
    const std::string_view ident = TrimView(aIdent);
    for (int32_t i = 0; i < aLines.Count(); ++i)
        if (SameText(IdentOf(aLines[i]), ident)) return i;
    return -1;
}

void TcIniStringList::DoAssign(const std::vector<std::string>& aLines) {
    fSections.clear();
    Section* current = nullptr;
    for (const auto& raw : aLines) {
        const std::string line = Trim(raw);
        // Blank lines and ';' comments are not stored, so saving a loaded file writes it without
        // them.
        if (line.empty() || line[0] == ';') continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            // Added without a search, so a repeated header makes a second section of that name.
            // DoText writes both, but FindSection reaches only the first.
            fSections.push_back(std::make_unique<Section>(Section{line.substr(1, line.size() - 2), {}}));
            current = fSections.back().get();
            continue;
        }
        if (!current) current = &EnsureSection("");
        current->Lines.Add(line);
    }
}

void TcIniStringList::Assign(const TStringList& aStrings) {
    Guard guard(*this);
    std::vector<std::string> lines;
    for (const auto& item : aStrings)
        lines.push_back(item.Str);
    DoAssign(lines);
}

void TcIniStringList::SetText(std::string_view aText) {
    Guard guard(*this);
    DoAssign(SplitLines(aText));
}

void TcIniStringList::LoadFromFile(const std::string& aFileName) {
    Guard guard(*this);
    std::error_code ec;
    // A missing file is not an error: the list becomes empty and its former content is gone. The
    // error_code form keeps is_regular_file from throwing.
    if (aFileName.empty() || !std::filesystem::is_regular_file(aFileName, ec)) {
        fSections.clear();
        return;
    }
    DoAssign(SplitLines(DecodeTextFile(LoadFileToString(aFileName))));
}

std::string TcIniStringList::DoText() const {
    std::string r;
    for (size_t i = 0; i < fSections.size(); ++i) {
        if (i) r += "\r\n";
        r += "[" + fSections[i]->Name + "]\r\n";
        for (const auto& line : fSections[i]->Lines)
            r += line.Str + "\r\n";
    }
    return r;
}

std::string TcIniStringList::Text() {
    Guard guard(*this);
    return DoText();
}

void TcIniStringList::SaveToFile(const std::string& aFileName) {
    if (aFileName.empty()) return;
    Guard guard(*this);
    SaveStringToFile(aFileName, Utf8ToAnsi(DoText()));
}

TStringList TcIniStringList::Sections() {
    Guard guard(*this);
    TStringList names;
    for (const auto& s : fSections)
        names.Add(s->Name);
    return names;
}

void TcIniStringList::Clear() {
    Guard guard(*this);
    fSections.clear();
}

void TcIniStringList::EraseSection(std::string_view aSection) {
    Guard guard(*this);
    for (auto it = fSections.begin(); it != fSections.end(); ++it) {
        if (SameText((*it)->Name, aSection)) {
            // Erasing invalidates the iterator, so the loop must end here; a later section of the
            // same name stays.
            fSections.erase(it);
            return;
        }
    }
}

void TcIniStringList::RenameSection(std::string_view aSection, std::string_view aNewSection) {
    Guard guard(*this);
    if (Section* s = FindSection(aSection)) s->Name = aNewSection;
}

std::string TcIniStringList::ReadString(std::string_view aSection, std::string_view aIdent,
                                        std::string_view aDefault) {
    Guard guard(*this);
    Section* s = FindSection(aSection);
    const int32_t i = s ? FindIdent(s->Lines, aIdent) : -1;
    if (i < 0) return std::string(aDefault);
    const std::string& line = s->Lines[i];
    const size_t eq = line.find('=');
    // A line without '=' is an entry with an empty value, not a missing one, so aDefault is not
    // used. Only the first '=' splits: "a=b=c" gives "b=c".
    return eq == std::string::npos ? std::string() : Trim(std::string_view(line).substr(eq + 1));
}

int32_t TcIniStringList::ReadInteger(std::string_view aSection, std::string_view aIdent, int32_t aDefault) {
    const std::string value = ReadString(aSection, aIdent, "");
    int32_t result; // the number reader takes "0x1F" as hexadecimal
    return TryStrToInt(value, result) ? result : aDefault;
}

bool TcIniStringList::ReadBool(std::string_view aSection, std::string_view aIdent, bool aDefault) {
    // Only 1 is true: a stored 2 reads as false even if aDefault is true, while text that is no
    // number gives aDefault.
    return ReadInteger(aSection, aIdent, aDefault ? 1 : 0) == 1;
}

void TcIniStringList::WriteString(std::string_view aSection, std::string_view aIdent,
                                  std::string_view aValue) {
    Guard guard(*this);
    Section& s = EnsureSection(aSection);
    std::string line(aIdent);
    // An empty value is stored as the bare name, which ReadString reads back as empty.
    if (!aValue.empty()) {
        line += '=';
        line += aValue;
    }
    // An existing entry is replaced as a whole line in its old place; a new one goes to the end.
    const int32_t i = FindIdent(s.Lines, aIdent);
    if (i >= 0)
        s.Lines.Put(i, std::move(line));
    else
        s.Lines.Add(line);
}

void TcIniStringList::WriteInteger(std::string_view aSection, std::string_view aIdent, int32_t aValue) {
    WriteString(aSection, aIdent, IntToStr(aValue));
}

void TcIniStringList::WriteIdentValue(std::string_view aSection, std::string_view aIdentValue) {
    std::string ident, value;
    SplitString(aIdentValue, "=", ident, value);
    WriteString(aSection, ident, value);
}

void TcIniStringList::DeleteItem(std::string_view aSection, std::string_view aIdent) {
    Guard guard(*this);
    if (Section* s = FindSection(aSection)) {
        const int32_t i = FindIdent(s->Lines, aIdent);
        if (i >= 0) s->Lines.Delete(i);
    }
}

// Hands out the stored lines themselves, so the caller's changes are changes to this list. A
// missing section is created.
TStringList& TcIniStringList::GetSection(std::string_view aSection) {
    Guard guard(*this);
    return EnsureSection(aSection).Lines;
}

void TcIniStringList::ReadSection(std::string_view aSection, TStringList& aStrings) {
    Guard guard(*this);
    // Emptied before the section is read, so aStrings must not be the section's own list from
    // GetSection.
    aStrings.Clear();
    for (const auto& line : EnsureSection(aSection).Lines)
        aStrings.Add(IdentOf(line.Str));
}

void TcIniStringList::ReadSectionValues(std::string_view aSection, TStringList& aStrings) {
    Guard guard(*this);
    aStrings.Clear();
    // Copies whole lines, where ReadSection gives names only. A missing section is not created and
    // leaves aStrings empty.
    if (Section* s = FindSection(aSection)) aStrings.AddStrings(s->Lines);
}

} // namespace vor
