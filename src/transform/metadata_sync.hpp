// Metadata synchronisation beside the transformation engine: the catalogue
// update (`TcUpdateMetaData`) brings the physical model rows in line with a
// database changed outside the platform and marks each row with its delta
// state, and the derivation (`TcDeriveMetaData`) gives new tables and
// columns their names, display settings, lookup flags and "SYS_" lookups.
// Both run on one transaction, which the caller commits at the end or
// rolls back as a whole; both walk their passes in the order of
// `TcCompareBase`.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/spelling_dictionary.hpp"
#include "core/strings.hpp"

namespace vor {

class TcTransaction;

//! Delta states of the model rows: missing (deleted at the end), new, unchanged, changed.
constexpr char cDeltaMissing = 'M', cDeltaNew = 'N', cDeltaUnchanged = 'U', cDeltaChanged = 'C';

class TcCompareBase {
public:
    explicit TcCompareBase(TcTransaction& aTA) : fTA(aTA) {}
    virtual ~TcCompareBase() = default;
    TcCompareBase(const TcCompareBase&) = delete;
    TcCompareBase& operator=(const TcCompareBase&) = delete;

    //! Pass 1 of each kind inserts and updates, pass 2 deletes; the
    //! constraints come between, so columns go only after the keys were read again.
    virtual void Execute();
    //! Called with the number of steps done so far (a progress bar).
    std::function<void(int32_t aSteps)> OnProgress;

protected:
    virtual void HandleDomainsPass1() {}
    virtual void HandleTablesPass1() {}
    virtual void HandleColumnsPass1() {}
    virtual void HandleConstraints() {}
    virtual void HandleColumnsPass2() {}
    virtual void HandleTablesPass2() {}
    virtual void HandleDomainsPass2() {}
    void Step();

    TcTransaction& fTA;
    int32_t fNrOfDomains = 0, fNrOfTables = 0, fNrOfColumns = 0, fNrOfIndexes = 0;
    int32_t fSteps = 0;
};

//! The catalogue update of the physical model, for the whole database or one table.
class TcUpdateMetaData : public TcCompareBase {
public:
    TcUpdateMetaData(TcTransaction& aTA, const std::string& aTableName, int32_t aMetaVersion);
    std::string Title(const std::string& aDatabaseName) const;
    std::string DeveloperLogActionName() const;
    int32_t NrSteps();
    //! Messages shown to the developer without stopping the run.
    std::function<void(const std::string& aMessage)> OnMessage;

protected:
    void HandleDomainsPass1() override;
    void HandleTablesPass1() override;
    void HandleColumnsPass1() override;
    void HandleConstraints() override;
    void HandleColumnsPass2() override;
    void HandleTablesPass2() override;
    void HandleDomainsPass2() override;

private:
    std::string InternalIdentifierColumn() const {
        return fMetaVersion < 6 ? "InternalIdentifier" : "SyncIdentifier";
    }
    void HandleIndexes();
    void HandleForeignKeys();
    //! Deletes the rows of the table still marked missing.
    void DeleteMissing(const std::string& aTable, const std::string& aScope);
    std::string fSingleTableName;
    int32_t fMetaVersion;
};

using TWordPairs = std::vector<std::pair<std::string, std::string>>;

//! The display name of an identifier: the dictionary's spelling, synonyms,
//! abbreviations, then cut into words at blanks, "$", "_" and capitals;
//! with aPrefixes a part before "$" becomes "(part)" ("ORV" is dropped).
std::string DeriveName(std::string_view aIdentifier, const TcDictionary* aDictionary,
                       const TWordPairs* aSynonyms, bool aPrefixes, const TWordPairs* aAbbreviations);
//! A table whose first two columns are a unique CODE, ID, NAAM or NAME and a
//! unique NAME, NAAM, DESCRIPTION, OMSCHRIJVING or IDENTIFIER is a lookup table.
struct TLookupCandidateColumn {
    std::string Identifier; //!< upper case, no trailing blanks
    bool Unique = false;
};
bool IsLookupKeyName(const std::string& aIdentifier);
bool LooksLikeLookupColumns(const std::vector<TLookupCandidateColumn>& aColumns);
//! The columns of a table in SeqNr order, each with whether its own index is unique.
std::vector<TLookupCandidateColumn> LookupCandidateColumns(TcTransaction& aTA, int32_t aTableID);
//! "IS..." names become questions: IS_ACTIVE's name "Is active" gives "Active?".
std::string QuestionName(const std::string& aName);
//! The audit date-time columns always, "ID" when the table's generator exists.
bool IsSystemColumn(const std::string& aName, bool aIDValue);

//! Names, display settings, lookups and column flags derived for the physical model.
class TcDeriveMetaData : public TcCompareBase {
public:
    //! aScriptFolders feed the dictionary; aLanguage is the session's language code ("EN", "NL").
    TcDeriveMetaData(TcTransaction& aTA, std::vector<std::string> aScriptFolders, std::string aLanguage);
    void Execute() override;
    //! The lookups may be made from tables of a single code or name column.
    bool CreateLookupFromSingleColumnTable = true;

protected:
    void HandleDomainsPass1() override;
    void HandleTablesPass1() override;
    void HandleColumnsPass1() override;

private:
    bool QualifiesAsLookupTable(int32_t aTableID);
    std::string BuildLookupTableSQL(int32_t aTableID, const std::string& aTableIdentifier);
    bool BuildDisplayRuleSQL(int32_t aTableID, std::string& aSQL, int32_t& aDisplayLength);
    void BuildAlternateKeyExpression(int32_t aTableID, std::vector<int32_t>& aVisitedForeignKeys,
                                     const std::string& aJoinCondition, char& aAlias, std::string& aFrom,
                                     std::string& aExpression);
    std::string LanguageOfTable(const std::string& aIdentifier) const;

    std::vector<std::string> fScriptFolders;
    std::string fLanguage;
    TcDictionary fDictionary;
    TWordPairs fSynonyms, fAbbreviations;
};

} // namespace vor
