// A sorted word list of identifier spellings gathered from SQL scripts: the
// first spelling met of a word is its correct one; a different later spelling
// is recorded as its alternative.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/strings.hpp"

namespace vor {

struct TcDictionary_WordInfo {
    std::string CorrectWord;
    std::string Alternative; //!< empty when none
    bool Verified = false;
};

class TcDictionary {
public:
    TcDictionary() = default;
    virtual ~TcDictionary() = default;
    TcDictionary(const TcDictionary&) = delete;
    TcDictionary& operator=(const TcDictionary&) = delete;

    //! Scans every "*.sql" file (any case) of each non-empty folder.
    void ScanSQLScripts(const std::vector<std::string>& aFolders);
    void ScanSQLScripts(const TStringList& aFolders);
    //! Adds the word upper-cased with an entry (correct spelling aWord, no alternative).
    virtual void AddWord(std::string_view aWord, bool aVerified);
    //! Frees all entries and empties the list.
    void ClearWords();

    void DictionaryScanFolder(const std::string& aFolder);
    //! Takes the identifiers of a script; skips /* ... */ blocks that start a
    //! line, the rest of a line after "//", and lines between "// DICT OFF"
    //! and "// DICT ON".
    void DictionaryScanFile(const std::string& aFileName);
    void DictionaryAddOccurrence(std::string_view aWord);

    int Count() const noexcept { return static_cast<int>(fWords.size()); }
    //! The upper-cased word at aIndex (sorted order).
    const std::string& Strings(int aIndex) const { return fWords.at(static_cast<size_t>(aIndex)).Word; }
    const TcDictionary_WordInfo& Info(int aIndex) const {
        return *fWords.at(static_cast<size_t>(aIndex)).Info;
    }
    //! Position of a word (ignoring case), -1 when absent.
    int IndexOf(std::string_view aWord) const;
    const std::string& GetCorrectSpelling(int aIndex) const { return Info(aIndex).CorrectWord; }
    const std::string& CorrectSpelling(int aIndex) const { return GetCorrectSpelling(aIndex); }
    int NrAlternatives() const noexcept { return fNrAlternatives; }

private:
    struct Entry {
        std::string Word;
        std::unique_ptr<TcDictionary_WordInfo> Info;
    };
    std::vector<Entry> fWords;
    int fNrAlternatives = 0;
};

} // namespace vor
