/*
 * Keeps a word list in memory together with its database table: loading replaces the list by the
 * stored rows, and adding a word writes to both. Init has to supply the transaction first,
 * otherwise either operation ends in an internal error.
 */
#include "platform/referential/db_dictionary.hpp"

#include <memory>

#include "core/exceptions.hpp"
#include "db/query.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor {

TcVorTransaction& TcDBDictionary::Transaction() const {
    if (!fVorTransaction) RaiseInternalError("TcDBDictionary", "No transaction.");
    return *fVorTransaction;
}

void TcDBDictionary::LoadFromDatabase() {
    ClearWords();
    auto query = Transaction().CreateQry("SELECT ID, Word, Verified FROM Orv$Dictionary ORDER BY Word");
    query->Open();
    while (!query->Eof()) {
        // the base class only lists the word: loading stores nothing again
        TcDictionary::AddWord(query->FieldByName("Word").AsString(),
                              query->FieldByName("Verified").AsString() == "Y");
        query->Next();
    }
}

void TcDBDictionary::AddWord(std::string_view aWord, bool aVerified) {
    TcDictionary::AddWord(aWord, aVerified);
    auto insert = Transaction().CreateQry("INSERT INTO Orv$Dictionary (Word, Verified) VALUES (:Word, 'N')");
    insert->ParamByName("Word").SetAsString(std::string(aWord));
    insert->Execute();
}

TcDBDictionary& GetDBDictionary() {
    // A function-local static is initialised once, even when several threads make the first call
    // together.
    static const std::unique_ptr<TcDBDictionary> dictionary = std::make_unique<TcDBDictionary>();
    return *dictionary;
}

} // namespace vor
