// Name generation: the word-pair lists of the rules Orv$NameGenerationRule
// (abbreviations, replacements and correct cases) that turn an identifier
// into a readable name, and the dictionary builder that learns the preferred
// spelling of words from SQL script files and stores it as case rules.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/strings.hpp"

namespace vor {

class IcTransaction;

//! An ordered dictionary of word pairs: each word (upper-cased, first one
//! wins) carries the replacement it was added with.
class TcWordPairList {
public:
    TcWordPairList();
    void Add(std::string_view aWord, std::string_view aReplacement);
    //! The replacement of the whole word (case ignored), or the word unchanged.
    std::string Replace(std::string_view aWord) const;
    //! For each word in sorted order, its first occurrence in the text (case
    //! ignored, in the text as already replaced) becomes its replacement.
    std::string ReplaceAsSubstring(std::string_view aStr) const;
    int Count() const noexcept { return fWords.Count(); }

private:
    TStringList fWords; //!< sorted, case-insensitive; object = index into fReplacementWords
    std::vector<std::string> fReplacementWords;
};

//! The readable name of an identifier by the three rule lists (any of them
//! may be null): the correct case of the whole identifier, then synonyms and
//! abbreviations inside it; "_", "$" and blanks become blanks; when no rule
//! changed anything the text is lower-cased with its first letter upper-cased.
std::string IdentifierToName(std::string_view aIdentifier, const TcWordPairList* aCorrectWordCases,
                             const TcWordPairList* aSynonyms, const TcWordPairList* aAbbreviations);

//! Learns spellings from the SQL files of a folder and writes them as CAS rules.
class TcDictionaryBuilder {
public:
    //! The transaction the CAS rules are read and written on (not owned).
    explicit TcDictionaryBuilder(IcTransaction& aTA);
    //! The whole learning run: with aClearDB every CAS rule is deleted first.
    void ScanFolder(const std::string& aFolder, bool aClearDB);
    void ScanFiles(const std::string& aFolder);
    void ScanFile(const std::string& aFileName);
    //! Counts one occurrence of a spelling.
    void AddWord(std::string_view aWord);
    //! The spelling chosen for a word: the most frequent, the earliest among equals.
    std::string ChosenSpelling(std::string_view aWord) const;
    //! Inserts a CAS rule for every learned word without one.
    void StoreRules();
    //! Bound of the words learned in one run; more raise a user error.
    static constexpr int cMaxWords = 1'000'000;

private:
    struct TSpelling {
        std::string Text;
        int Count;
    };
    IcTransaction& fTA;
    TStringList fWords; //!< sorted upper-cased words; object = index into fSpellings
    std::vector<std::vector<TSpelling>> fSpellings;
};

} // namespace vor
