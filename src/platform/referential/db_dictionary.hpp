// The spell-checker's word list kept in the database (`Orv$Dictionary`): a
// word added is stored unverified through the transaction wrapper it was
// initialised with.
#pragma once

#include <string_view>

#include "core/spelling_dictionary.hpp"

namespace vor {

class TcVorTransaction;

class TcDBDictionary : public TcDictionary {
public:
    void Init(TcVorTransaction& aVorTransaction) { fVorTransaction = &aVorTransaction; }
    TcVorTransaction* VorTransaction() const noexcept { return fVorTransaction; }

    //! Replaces the list by the stored words, each with its verified flag.
    void LoadFromDatabase();
    //! Adds the word to the list and stores it with `Verified` 'N'.
    void AddWord(std::string_view aWord, bool aVerified) override;

private:
    TcVorTransaction& Transaction() const;
    TcVorTransaction* fVorTransaction = nullptr;
};

//! The process-wide dictionary, made on first use and freed at program end.
TcDBDictionary& GetDBDictionary();

} // namespace vor
