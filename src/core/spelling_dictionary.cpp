/*
 * Gathers identifier spellings from SQL scripts into a vector kept sorted by upper-cased word. A
 * folder scan hands each file to the line scanner, which cuts out the identifiers and reports each
 * one as an occurrence. The first occurrence adds an entry, and later ones can only change that
 * entry's alternative. Lookup and insertion both use binary search, so the order must hold after
 * each change.
 */
#include "core/spelling_dictionary.hpp"

#include <algorithm>

#include "core/file_iterator.hpp"
#include "core/streams.hpp"

namespace vor {

namespace {

bool IsWordStart(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}
bool IsWordChar(char c) noexcept {
    return IsWordStart(c) || (c >= '0' && c <= '9');
}

} // namespace

int TcDictionary::IndexOf(std::string_view aWord) const {
    const std::string key = UpperCase(aWord);
    const auto it = std::lower_bound(fWords.begin(), fWords.end(), key,
                                     [](const Entry& e, const std::string& k) { return e.Word < k; });
    // lower_bound gives the first word not below the key, which may be a different word or the
    // end, so equality is checked too.
    return it != fWords.end() && it->Word == key ? static_cast<int>(it - fWords.begin()) : -1;
}

void TcDictionary::AddWord(std::string_view aWord, bool aVerified) {
    std::string key = UpperCase(aWord);
    const auto it = std::lower_bound(fWords.begin(), fWords.end(), key,
                                     [](const Entry& e, const std::string& k) { return e.Word < k; });
    if (it != fWords.end() && it->Word == key) return; // a word is listed once
    auto info = std::make_unique<TcDictionary_WordInfo>();
    info->CorrectWord = aWord;
    info->Verified = aVerified;
    // Inserting at the position found keeps the vector sorted.
    fWords.insert(it, Entry{std::move(key), std::move(info)});
}

void TcDictionary::ClearWords() {
    fWords.clear();
    fNrAlternatives = 0;
}

// An entry counts once in fNrAlternatives however many spellings follow, and the last differing
// one stays. Meeting Name, NAME, name leaves Name correct, name as the alternative and a count of
// 1.
void TcDictionary::DictionaryAddOccurrence(std::string_view aWord) {
    const int index = IndexOf(aWord);
    if (index < 0) {
        AddWord(aWord, false);
        return;
    }
    TcDictionary_WordInfo& info = *fWords[static_cast<size_t>(index)].Info;
    if (info.Verified || info.CorrectWord == aWord) return;
    if (info.Alternative.empty()) ++fNrAlternatives;
    info.Alternative = aWord;
}

void TcDictionary::DictionaryScanFile(const std::string& aFileName) {
    bool skip = false;
    for (const std::string& line : SplitLines(LoadFileToString(aFileName))) {
        const std::string trimmed = Trim(line);
        // Set before the line is scanned and cleared after it, so the opening and closing lines
        // are skipped as well.
        if (SameText(trimmed, "// DICT OFF") || line.rfind("/*", 0) == 0) skip = true;
        if (!skip) {
            for (size_t i = 0; i < line.size();) {
                if (line.compare(i, 2, "//") == 0) break; // the rest is a comment
                // A digit cannot start a word, so 12ab yields ab while x1 stays whole.
                if (!IsWordStart(line[i])) {
                    ++i;
                    continue;
                }
                const size_t start = i;
                while (i < line.size() && IsWordChar(line[i]))
                    ++i;
                DictionaryAddOccurrence(std::string_view(line).substr(start, i - start));
            }
        }
        if ((line.size() >= 2 && line.compare(line.size() - 2, 2, "*/") == 0) ||
            SameText(trimmed, "// DICT ON"))
            skip = false;
    }
}

void TcDictionary::DictionaryScanFolder(const std::string& aFolder) {
    TStringList files;
    ScanFolder(aFolder, "*.SQL", files, false);
    // An empty folder gets no slash, which would otherwise turn the names into paths from the
    // root.
    const std::string folder = aFolder.empty() || aFolder.back() == '/' ? aFolder : aFolder + "/";
    for (const auto& file : files)
        DictionaryScanFile(folder + file.Str);
}

void TcDictionary::ScanSQLScripts(const std::vector<std::string>& aFolders) {
    for (const auto& folder : aFolders)
        if (!folder.empty()) DictionaryScanFolder(folder);
}

void TcDictionary::ScanSQLScripts(const TStringList& aFolders) {
    for (const auto& folder : aFolders)
        if (!folder.Str.empty()) DictionaryScanFolder(folder.Str);
}

} // namespace vor
