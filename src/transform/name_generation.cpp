/*
 * Turns identifiers into readable names through word-pair lists, and learns the usual spelling of
 * words from SQL scripts. Both classes keep a sorted, case-insensitive word list whose object slot
 * holds an index into a vector beside it. A learning run goes from ScanFiles through ScanFile to
 * AddWord, which counts spellings in memory; StoreRules then writes the chosen spelling of each
 * word that has no CAS rule yet.
 */
#include "transform/name_generation.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/exceptions.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"

namespace vor {

namespace {

// The pointer merely carries a number and must not be dereferenced or freed. An index stays right
// when the vector beside the list grows, where the address of an element would not.
void* IndexObject(size_t aIndex) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(aIndex));
}

size_t ObjectIndex(void* aObject) {
    return static_cast<size_t>(reinterpret_cast<intptr_t>(aObject));
}

// Find needs the sorted order. Ignoring duplicates lets StoreRules add the existing rules without
// looking for repeats.
TStringList SortedWordList() {
    TStringList list;
    list.SetSorted(true);
    list.SetCaseSensitive(false);
    list.SetDuplicates(TStringList::TDuplicates::dupIgnore);
    return list;
}

// Digits may continue a word but not start one, so "3D" is learned as "D". Only ASCII letters
// count; a byte of an accented letter ends the word.
bool IsWordStart(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '$' || c == '_';
}

bool IsWordChar(char c) noexcept {
    return IsWordStart(c) || (c >= '0' && c <= '9');
}

} // namespace

TcWordPairList::TcWordPairList() : fWords(SortedWordList()) {}

void TcWordPairList::Add(std::string_view aWord, std::string_view aReplacement) {
    const std::string word = UpperCase(aWord);
    int index;
    // Leaving before the push keeps the first replacement and adds no vector entry that no word
    // points to.
    if (fWords.Find(word, index)) return;
    fReplacementWords.emplace_back(aReplacement);
    fWords.AddObject(word, IndexObject(fReplacementWords.size() - 1));
}

std::string TcWordPairList::Replace(std::string_view aWord) const {
    int index;
    if (!fWords.Find(aWord, index)) return std::string(aWord);
    return fReplacementWords[ObjectIndex(fWords.Objects(index))];
}

std::string TcWordPairList::ReplaceAsSubstring(std::string_view aStr) const {
    std::string text(aStr);
    for (int k = 0; k < fWords.Count(); ++k) {
        const std::string& word = fWords[k];
        if (word.empty()) continue;
        // The text is upper-cased again for each word because earlier replacements changed it. The
        // position is then used in the text itself, so UpperCase must keep the length. With CUST
        // for "Customer" and NR for "Number", CUST_NR becomes Customer_NR, then Customer_Number.
        const size_t at = UpperCase(text).find(word);
        if (at == std::string::npos) continue;
        text = text.substr(0, at) + fReplacementWords[ObjectIndex(fWords.Objects(k))] +
               text.substr(at + word.size());
    }
    return text;
}

std::string IdentifierToName(std::string_view aIdentifier, const TcWordPairList* aCorrectWordCases,
                             const TcWordPairList* aSynonyms, const TcWordPairList* aAbbreviations) {
    std::string result(aIdentifier);
    if (aCorrectWordCases != nullptr) result = aCorrectWordCases->Replace(result);
    if (aSynonyms != nullptr) result = aSynonyms->ReplaceAsSubstring(result);
    if (aAbbreviations != nullptr) result = aAbbreviations->ReplaceAsSubstring(result);
    // Compared before the separators go, so that an underscore alone does not count as a change:
    // ORDER_LINE without a rule gives "Order line", while a rule's own capitals are kept.
    const bool changed = result != aIdentifier;
    for (char& c : result)
        if (c == '_' || c == '$') c = ' ';
    if (!changed) {
        result = LowerCase(result);
        if (!result.empty() && result[0] >= 'a' && result[0] <= 'z')
            result[0] = static_cast<char>(result[0] - 32);
    }
    return result;
}

// ---- the dictionary builder --------------------------------------------------------

TcDictionaryBuilder::TcDictionaryBuilder(IcTransaction& aTA) : fTA(aTA), fWords(SortedWordList()) {}

void TcDictionaryBuilder::AddWord(std::string_view aWord) {
    const std::string key = UpperCase(aWord);
    int index;
    if (!fWords.Find(key, index)) {
        // The bound counts distinct words with case ignored; further spellings of a known word
        // still get in.
        if (fWords.Count() >= cMaxWords) RaiseUserErrorFmt("More than %d words to learn.", {cMaxWords});
        fSpellings.push_back({{std::string(aWord), 1}});
        fWords.AddObject(key, IndexObject(fSpellings.size() - 1));
        return;
    }
    std::vector<TSpelling>& spellings = fSpellings[ObjectIndex(fWords.Objects(index))];
    for (TSpelling& spelling : spellings)
        if (spelling.Text == aWord) {
            ++spelling.Count;
            return;
        }
    spellings.push_back({std::string(aWord), 1});
}

std::string TcDictionaryBuilder::ChosenSpelling(std::string_view aWord) const {
    int index;
    if (!fWords.Find(aWord, index)) return {};
    const std::vector<TSpelling>& spellings = fSpellings[ObjectIndex(fWords.Objects(index))];
    const TSpelling* best = &spellings.front();
    // Only a strictly higher count replaces the candidate, so the earliest spelling wins a tie.
    for (const TSpelling& spelling : spellings)
        if (spelling.Count > best->Count) best = &spelling;
    return best->Text;
}

void TcDictionaryBuilder::ScanFile(const std::string& aFileName) {
    std::ifstream in(aFileName, std::ios::binary);
    if (!in) RaiseUserErrorFmt("Cannot open file %s.", {aFileName});
    bool skipping = false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string trimmed = Trim(line);
        // Skipping starts before the line is scanned and ends after it, so the marker lines
        // themselves teach no words, and a comment opened and closed on one line affects that line
        // alone.
        if (SameText(trimmed, "// DICT OFF") || line.compare(0, 2, "/*") == 0) skipping = true;
        if (!skipping) {
            size_t i = 0;
            while (i < line.size()) {
                if (IsWordStart(line[i])) {
                    const size_t start = i;
                    while (i < line.size() && IsWordChar(line[i]))
                        ++i;
                    AddWord(std::string_view(line).substr(start, i - start));
                    continue;
                }
                if (line[i] == '/' && i + 1 < line.size() && line[i + 1] == '/') break;
                ++i;
            }
        }
        if (SameText(trimmed, "// DICT ON") ||
            (line.size() >= 2 && line.compare(line.size() - 2, 2, "*/") == 0))
            skipping = false;
    }
}

void TcDictionaryBuilder::ScanFiles(const std::string& aFolder) {
    std::vector<std::string> files;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives no files instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(aFolder, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.size() > 4 && SameText(name.substr(name.size() - 4), ".SQL"))
            files.push_back(entry.path().string());
    }
    // Directory order is unspecified, and the order of reading decides ties between spellings;
    // sorting makes the result repeatable.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files)
        ScanFile(file);
}

void TcDictionaryBuilder::StoreRules() {
    TStringList existing = SortedWordList();
    for (auto query = fTA.ExecQry("SELECT OldText FROM Orv$NameGenerationRule WHERE Type_='CAS'");
         !query->Eof(); query->Next())
        existing.Add(query->Fields(0).AsString());
    std::unique_ptr<TcQuery> insert = fTA.CreateQry(
        "INSERT INTO Orv$NameGenerationRule (Type_, OldText, NewText) VALUES ('CAS', :OldText, :NewText)");
    for (int k = 0; k < fWords.Count(); ++k) {
        int index;
        if (existing.Find(fWords[k], index)) continue;
        insert->ParamByName("OldText").SetAsString(fWords[k]);
        insert->ParamByName("NewText").SetAsString(ChosenSpelling(fWords[k]));
        insert->Execute();
    }
}

void TcDictionaryBuilder::ScanFolder(const std::string& aFolder, bool aClearDB) {
    // The delete must come before StoreRules, which skips words that already have a rule. Nothing
    // is committed here, so the outcome rests with the owner of the transaction.
    if (aClearDB) fTA.ExecSQL("DELETE FROM Orv$NameGenerationRule WHERE Type_='CAS'");
    ScanFiles(aFolder);
    StoreRules();
}

} // namespace vor
