// The spell checker of memo frames: Hunspell with one dictionary (its .dic
// and the .aff beside it) and the custom words added to it. Words go in and
// come out as UTF-8; a dictionary in another encoding is converted at this
// boundary.
#pragma once

#include <memory>
#include <string>
#include <vector>

class Hunspell;

namespace vor {

class TcBaseSession;

class TcSpellChecker {
public:
    //! Loads the dictionary aDicFile (its .aff beside it); `EUser` when
    //! either file cannot be read.
    explicit TcSpellChecker(const std::string& aDicFile);
    ~TcSpellChecker();
    TcSpellChecker(const TcSpellChecker&) = delete;
    TcSpellChecker& operator=(const TcSpellChecker&) = delete;

    bool Spell(const std::string& aWord) const;
    //! Replacements for a word, best first (empty: none found).
    std::vector<std::string> Suggest(const std::string& aWord) const;
    //! A word the checker accepts from now on (for this run).
    void AddWord(const std::string& aWord);

private:
    std::string ToDictionary(const std::string& aWord) const;
    std::string FromDictionary(const std::string& aWord) const;

    std::unique_ptr<Hunspell> fHunspell;
    bool fUtf8 = true;
};

//! Where a dictionary name is found: the name itself when that file
//! exists, else in the program's folder, else in the system's folder of
//! Hunspell dictionaries (where "EN.dic" and "NL.dic" stand for the
//! system's "en_US.dic" and "nl.dic"); empty when nowhere.
std::string ResolveDictionaryFile(const std::string& aName, const std::string& aProgramFolder);

//! The spell checker of a session: the dictionary of the database
//! registry's COMMON/HunspellDictionary (default the language code +
//! ".dic"), with the lines of the configuration item
//! "DICTIONARY_CUSTOMWORDS_" + language code as custom words; null when no
//! dictionary is found. The desktop session keeps it (`GetSpellCheck`).
std::unique_ptr<TcSpellChecker> MakeSessionSpellChecker(TcBaseSession& aSession);

} // namespace vor
