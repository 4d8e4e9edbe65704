// The metadata derivation: names of domains, tables and columns from their
// identifiers, display defaults, the lookup-table flag and the "SYS_"
// lookups of tables, and the column flags (key column, generator,
// calculated in the background).
#include <algorithm>

#include "core/exceptions.hpp"
#include "core/text_routines.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "memdb/memdb_types.hpp"
#include "transform/metadata_sync.hpp"
#include "transform/text_builders.hpp"

namespace vor {

// ---- the pass order ------------------------------------------------------------------

void TcCompareBase::Execute() {
    // The first passes run from domains down to columns, the second passes back up. For the
    // derivation the order matters: the domain pass drops the old lookups and clears the links to
    // them, and the table pass then creates new ones and links the domains again. Swapped, the new
    // links would be lost.
    HandleDomainsPass1();
    HandleTablesPass1();
    HandleColumnsPass1();
    HandleConstraints();
    HandleColumnsPass2();
    HandleTablesPass2();
    HandleDomainsPass2();
}

// Reports a running count without a total; the callback is optional.
void TcCompareBase::Step() {
    ++fSteps;
    if (OnProgress) OnProgress(fSteps);
}

// ---- names --------------------------------------------------------------------------

namespace {

bool IsSeparator(char aChar) {
    return aChar == ' ' || aChar == '$' || aChar == '_';
}

bool IsCapital(char aChar) {
    return aChar >= 'A' && aChar <= 'Z';
}

//! The first occurrence of each word (upper-cased text) becomes its replacement.
bool ReplaceWords(std::string& aText, const TWordPairs& aPairs) {
    bool replaced = false;
    for (const auto& [word, replacement] : aPairs) {
        // An empty word would be found at position 0 and put its replacement in front of the text.
        if (word.empty()) continue;
        // The search is redone on the current text, so a later pair can match inside an earlier
        // replacement and the order of the pairs counts. A match may lie anywhere, also inside a
        // longer word: NR with replacement Number turns ORDERNR into ORDERNumber. The position is
        // applied to aText itself, which relies on UpperCase keeping the length.
        const size_t at = UpperCase(aText).find(UpperCase(word));
        if (at == std::string::npos) continue;
        aText.replace(at, word.size(), replacement);
        replaced = true;
    }
    return replaced;
}

} // namespace

// Turns an identifier into a readable name in two stages: first the text as a whole is respelled
// from the dictionary, the synonyms and the abbreviations, each of them optional when null, then
// it is cut into words at separators and capitals. OrderLine becomes Order Line, and CUSTOMER_ID
// is cut into CUSTOMER and ID before its case is adjusted.
std::string DeriveName(std::string_view aIdentifier, const TcDictionary* aDictionary,
                       const TWordPairs* aSynonyms, bool aPrefixes, const TWordPairs* aAbbreviations) {
    std::string text(aIdentifier);
    bool spelled = false;
    if (aDictionary != nullptr) {
        const int index = aDictionary->IndexOf(UpperCase(text));
        if (index >= 0) {
            text = aDictionary->CorrectSpelling(index);
            spelled = true;
        }
    }
    if (aSynonyms != nullptr && ReplaceWords(text, *aSynonyms)) spelled = true;
    if (aAbbreviations != nullptr && ReplaceWords(text, *aAbbreviations)) spelled = true;
    std::string result, word;
    auto addWord = [&] {
        // Several separators in a row, or one at the end, therefore add no extra spaces.
        if (word.empty()) return;
        if (!result.empty()) result += ' ';
        result += word;
        word.clear();
    };
    // With aPrefixes, a dollar sign turns all that was collected so far into a prefix. ORV is
    // dropped, so Orv$Name gives Name; another prefix is put in brackets, so ABC$Name gives (ABC)
    // Name. Without aPrefixes the sign only separates words. The word before it must already be in
    // result, so addWord runs first.
    auto separator = [&](char aChar) {
        if (aChar != '$' || !aPrefixes) return;
        result = CompareText(result, "ORV") == 0 ? std::string() : "(" + Trim(result) + ")";
    };
    for (size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if (word.empty()) {
            if (!IsSeparator(c)) {
                word += c;
            } else {
                separator(c);
            }
        } else if (IsSeparator(c)) {
            addWord();
            separator(c);
        } else if (!IsCapital(c)) {
            word += c;
        } else {
            // a run of capitals stays one word; its last capital starts the next word
            // when lower-case letters follow
            const bool last = k + 1 == text.size();
            // In SQLName the L is followed by a capital and joins SQL, while the N is followed by
            // a lower-case letter and starts Name. In OrderID the D is the last character and
            // stays with the I.
            const bool nextEnds = !last && (IsCapital(text[k + 1]) || IsSeparator(text[k + 1]));
            if (IsCapital(word.back()) && (nextEnds || last)) {
                word += c;
            } else {
                addWord();
                word += c;
            }
        }
    }
    addWord();
    // Once the dictionary or a replacement has supplied the spelling, its capitals are kept;
    // otherwise the case is adjusted here.
    return spelled ? result : LowerFirstUpper(result);
}

// Puts a yes/no name in the form of a question: "Is active" loses its first two letters, is
// trimmed to "active" and comes back as "Active?". A name that does not start with IS is returned
// unchanged.
std::string QuestionName(const std::string& aName) {
    if (aName.size() < 2 || CompareText(aName.substr(0, 2), "IS") != 0) return aName;
    std::string rest = Trim(aName.substr(2));
    if (!rest.empty() && rest[0] >= 'a' && rest[0] <= 'z') rest[0] = static_cast<char>(rest[0] - 'a' + 'A');
    return rest + "?";
}

// The audit names count in every table. ID counts only with aIDValue, for which HandleColumnsPass1
// passes whether the table has a generator.
bool IsSystemColumn(const std::string& aName, bool aIDValue) {
    for (const char* audit : {"DatumTijd_invoer", "DatumTijd_wijziging", "DateTime_insertion",
                              "DateTime_creation", "DateTime_modification"})
        if (CompareText(aName, audit) == 0) return true;
    return CompareText(aName, "ID") == 0 && aIDValue;
}

// ---- the derivation -------------------------------------------------------------------

TcDeriveMetaData::TcDeriveMetaData(TcTransaction& aTA, std::vector<std::string> aScriptFolders,
                                   std::string aLanguage)
    : TcCompareBase(aTA), fScriptFolders(std::move(aScriptFolders)), fLanguage(std::move(aLanguage)) {}

void TcDeriveMetaData::Execute() {
    // ReplaceWords applies the pairs in list order, so SeqNr decides which replacement comes
    // first. The lists are appended to and not emptied, so a second run on the same object would
    // load the pairs twice.
    for (auto q = fTA.ExecQry("SELECT Upper(Word) Word, Abbreviation FROM Orv$Abbreviation ORDER BY SeqNr ");
         !q->Eof(); q->Next())
        fAbbreviations.emplace_back(q->Fields(0).AsString(), q->Fields(1).AsString());
    for (auto q = fTA.ExecQry("SELECT Upper(Word) Word, Synonym FROM Orv$Synonym ORDER BY SeqNr "); !q->Eof();
         q->Next())
        fSynonyms.emplace_back(q->Fields(0).AsString(), q->Fields(1).AsString());
    for (auto q = fTA.ExecQry("SELECT Word, Verified FROM Orv$Dictionary"); !q->Eof(); q->Next())
        fDictionary.AddWord(Trim(q->Fields(0).AsString()), Trim(q->Fields(1).AsString()) == "Y");
    // Words already stored in Orv$Dictionary are enough to go on without script folders; only when
    // both are lacking does the run stop, before any pass has changed a row.
    if (fScriptFolders.empty() && fDictionary.Count() == 0)
        RaiseDeveloperError(
            "Cannot update the dictionary without a DatabaseScriptFolder or SystemDatabaseScriptFolder.");
    if (!fScriptFolders.empty()) fDictionary.ScanSQLScripts(fScriptFolders);
    TcCompareBase::Execute();
}

// Tables with one of the two prefixes are English whatever the configured language. For the others
// only the exact text "NL" selects Dutch; an empty or unknown setting falls back to "EN".
std::string TcDeriveMetaData::LanguageOfTable(const std::string& aIdentifier) const {
    const std::string upper = UpperCase(aIdentifier);
    if (upper.rfind("ORV$", 0) == 0 || upper.rfind("ODB$", 0) == 0) return "EN";
    return fLanguage == "NL" ? "NL" : "EN";
}

void TcDeriveMetaData::HandleDomainsPass1() {
    // Domains refer to cached queries, so they let go before the delete below. The link is cleared
    // for every domain, and HandleTablesPass1 sets it again for the domains of primary key
    // columns.
    fTA.ExecSQL("UPDATE Orv$Domain SET Orv$CachedQuery = NULL");
    fTA.ExecSQL("DELETE FROM Orv$CachedQuery WHERE Identifier LIKE 'SYS_%' ESCAPE '#'");
    // One statement serves all rows and its parameters are filled again for each of them. That is
    // why an absent default is cleared explicitly: otherwise the value of the previous domain
    // could be written again.
    auto update = fTA.CreateQry(
        "UPDATE Orv$Domain SET Name=:Name, DisplayLength=:DisplayLength,    DisplayHeight=:DisplayHeight, "
        "DisplayFormat=:DisplayFormat,    EditFormat=:EditFormat, DefaultValue=:DefaultValue WHERE ID=:ID");
    for (auto q =
             fTA.ExecQry("SELECT ID, Identifier, Length_, Scale_, Datatype, IBDefaultValue FROM Orv$Domain ");
         !q->Eof(); q->Next()) {
        const std::string identifier = Trim(q->Fields(1).AsString());
        const TDisplayDefaults defaults =
            DeriveDisplayDefaults(StrToLogicalDatatype(Trim(q->Fields(4).AsString())),
                                  q->Fields(2).IsNull() ? 0 : q->Fields(2).AsInteger(),
                                  q->Fields(3).IsNull() ? 0 : q->Fields(3).AsInteger());
        // Domain names use the dictionary only; without prefix handling a dollar sign is just a
        // word break.
        update->ParamByName("Name").SetAsString(
            DeriveName(identifier, &fDictionary, nullptr, false, nullptr));
        update->ParamByName("DisplayLength").SetAsInteger(defaults.DisplayLength);
        update->ParamByName("DisplayHeight").SetAsInteger(defaults.DisplayHeight);
        update->ParamByName("DisplayFormat").SetAsString(defaults.DisplayFormat);
        update->ParamByName("EditFormat")
            .SetAsString(UpperCase(identifier) == "ORV$IDENTIFIER" ? "*!" : defaults.EditFormat);
        const std::string defaultValue = StripDefaultKeyword(q->Fields(5).AsString());
        if (defaultValue.empty()) {
            update->ParamByName("DefaultValue").Clear();
        } else {
            update->ParamByName("DefaultValue").SetAsString(defaultValue);
        }
        update->ParamByName("ID").SetAsInteger(q->Fields(0).AsInteger());
        update->Execute();
        Step();
    }
}

// The comparison is exact, so the identifier has to be in upper case, as LookupCandidateColumns
// delivers it.
bool IsLookupKeyName(const std::string& aIdentifier) {
    for (const char* name : {"CODE", "ID", "NAAM", "NAME"})
        if (aIdentifier == name) return true;
    return false;
}

// Judges the first two columns and ignores the rest. CODE and DESCRIPTION, both unique, make a
// lookup; the same pair with a non-unique DESCRIPTION does not. The size is tested first, so that
// both elements exist when they are read.
bool LooksLikeLookupColumns(const std::vector<TLookupCandidateColumn>& aColumns) {
    if (aColumns.size() < 2 || !aColumns[0].Unique || !aColumns[1].Unique) return false;
    if (!IsLookupKeyName(aColumns[0].Identifier)) return false;
    for (const char* name : {"NAME", "NAAM", "DESCRIPTION", "OMSCHRIJVING", "IDENTIFIER"})
        if (aColumns[1].Identifier == name) return true;
    return false;
}

// The outer join keeps columns without an index, which then count as not unique. The order by
// SeqNr is essential, because LooksLikeLookupColumns goes by position.
std::vector<TLookupCandidateColumn> LookupCandidateColumns(TcTransaction& aTA, int32_t aTableID) {
    std::vector<TLookupCandidateColumn> columns;
    for (auto q = aTA.ExecQry(
             Format("SELECT C.Identifier, C.Orv$Index, I.Unique_ FROM Orv$Column C      LEFT OUTER "
                    "JOIN Orv$Index I ON C.Orv$Index = I.ID WHERE C.Orv$Table=%d ORDER BY C.SeqNr ",
                    {aTableID}));
         !q->Eof(); q->Next())
        columns.push_back(
            {UpperCase(TrimRight(q->Fields(0).AsString())), Trim(q->Fields(2).AsString()) == "Y"});
    return columns;
}

bool TcDeriveMetaData::QualifiesAsLookupTable(int32_t aTableID) {
    const std::vector<TLookupCandidateColumn> columns = LookupCandidateColumns(fTA, aTableID);
    if (LooksLikeLookupColumns(columns)) return true;
    // The single-column case is optional and asks only for a key-like name; uniqueness is not
    // tested.
    return CreateLookupFromSingleColumnTable && columns.size() == 1 && IsLookupKeyName(columns[0].Identifier);
}

// Selects the first two columns by SeqNr. A table with only CODE selects it twice, the second time
// as CODE2, so the result still has two columns. Without columns the text is empty and the caller
// creates no lookup.
std::string TcDeriveMetaData::BuildLookupTableSQL(int32_t aTableID, const std::string& aTableIdentifier) {
    std::vector<std::string> columns;
    for (auto q = fTA.ExecQry(
             Format("SELECT Identifier FROM Orv$Column WHERE Orv$Table=%d ORDER BY SeqNr", {aTableID}));
         !q->Eof(); q->Next())
        columns.push_back(Trim(q->Fields(0).AsString()));
    if (columns.empty()) return {};
    if (columns.size() == 1)
        return "SELECT " + columns[0] + ", " + columns[0] + " " + columns[0] + "2 \r\nFROM " +
               aTableIdentifier;
    return "SELECT " + columns[0] + ", " + columns[1] + " \r\nFROM " + aTableIdentifier;
}

// Builds, by recursion, an expression that shows a row by its alternate key. Each call adds its
// table to aFrom and its key columns to aExpression; a foreign key column is replaced by the
// alternate key of the table it refers to. If table A has the key (CUSTOMER, NR) and the customer
// table B has the key CODE, the result is B.CODE || '.' || A.NR. The alias and the visited keys
// are shared by all levels.
void TcDeriveMetaData::BuildAlternateKeyExpression(int32_t aTableID,
                                                   std::vector<int32_t>& aVisitedForeignKeys,
                                                   const std::string& aJoinCondition, char& aAlias,
                                                   std::string& aFrom, std::string& aExpression) {
    // A copy is needed: deeper calls advance aAlias, while later columns of this table still need
    // its own letter.
    const std::string alias(1, aAlias);
    std::string keyColumn, table;
    {
        auto q = fTA.ExecQry(
            Format("SELECT    C.Identifier ColumnIdentifier,    T.Identifier TableIdentifier FROM    "
                   "Orv$Index I    JOIN Orv$IndexColumn IC ON IC.Orv$Index=I.ID    JOIN Orv$Column C "
                   "ON IC.Orv$Column=C.ID    JOIN Orv$Table T ON I.Orv$Table=T.ID WHERE    "
                   "I.Orv$Table=%d AND    I.Primary_='Y' AND    I.Unique_='Y' ",
                   {aTableID}));
        // A table without a primary key adds neither a join nor a part to the expression.
        if (q->Eof()) return;
        keyColumn = Trim(q->Fields(0).AsString());
        table = Trim(q->Fields(1).AsString());
    }
    struct TKeyColumn {
        std::string Identifier, Required;
        int32_t ForeignKey, RefTable;
    };
    std::vector<TKeyColumn> keyColumns;
    {
        // The alternate key is a unique index that is not primary; if there are several, the first
        // one returned is used. Its columns are read in SeqNr order, which becomes their order in
        // the expression.
        auto index = fTA.ExecQry(Format("SELECT    I.ID FROM    Orv$Index I WHERE    I.Orv$Table=%d AND    "
                                        "I.Primary_='N' AND    I.Unique_='Y' ",
                                        {aTableID}));
        if (!index->Eof())
            for (auto q = fTA.ExecQry(Format(
                     "SELECT    C.Identifier ColumnIdentifier,    C.Orv$ForeignKey ForeignKeyID,    "
                     "C.Required,    "
                     "FK.Orv$RefTable RefTableID FROM    Orv$Index I    JOIN Orv$IndexColumn IC ON "
                     "IC.Orv$Index=I.ID "
                     "   JOIN Orv$Column C ON IC.Orv$Column=C.ID    LEFT OUTER JOIN Orv$ForeignKey FK ON "
                     "C.Orv$ForeignKey=FK.ID WHERE    I.ID=%d ORDER BY IC.SeqNr",
                     {index->Fields(0).AsInteger()}));
                 !q->Eof(); q->Next())
                keyColumns.push_back({Trim(q->Fields(0).AsString()), Trim(q->Fields(2).AsString()),
                                      q->Fields(1).IsNull() ? 0 : q->Fields(1).AsInteger(),
                                      q->Fields(3).IsNull() ? 0 : q->Fields(3).AsInteger()});
    }
    // An empty join condition marks the starting table. Other tables are joined on their primary
    // key: alias B with key ID and condition A.CITY gives B.ID=A.CITY. The table is added before
    // any recursion, so a join only names aliases that stand earlier in the text.
    if (aJoinCondition.empty()) {
        aFrom += "   " + table + " " + alias + " \r\n";
    } else {
        const bool outer = !keyColumns.empty() && keyColumns[0].Required == "N";
        aFrom += std::string("   ") + (outer ? "LEFT OUTER JOIN" : "JOIN") + " " + table + " " + alias +
                 " ON " + alias + "." + keyColumn + "=" + aJoinCondition + " \r\n";
    }
    auto addPart = [&](const std::string& aPart) {
        aExpression += (aExpression.empty() ? "" : " || '.' || ") + aPart;
    };
    // Without an alternate key the primary key column stands in for it.
    if (keyColumns.empty()) {
        addPart(alias + "." + keyColumn);
        return;
    }
    for (const TKeyColumn& column : keyColumns) {
        const bool visited = std::find(aVisitedForeignKeys.begin(), aVisitedForeignKeys.end(),
                                       column.ForeignKey) != aVisitedForeignKeys.end();
        // The letters limit the statement to 26 tables, A to Z. A foreign key that is already
        // visited, or found when the letters have run out, contributes its own column value
        // instead.
        if (column.ForeignKey != 0 && !visited && aAlias < 'Z') {
            // each foreign key is followed once, so cycles end
            aVisitedForeignKeys.push_back(column.ForeignKey);
            // The called level reads its own letter from aAlias at its start, so the step has to
            // come before the call.
            ++aAlias;
            BuildAlternateKeyExpression(column.RefTable, aVisitedForeignKeys, alias + "." + column.Identifier,
                                        aAlias, aFrom, aExpression);
        } else {
            addPart(alias + "." + column.Identifier);
        }
    }
}

// Needs a primary key of type SIN or INT and a second unique index. If either is lacking it
// returns false and leaves aSQL empty, which is what HandleTablesPass1 tests.
bool TcDeriveMetaData::BuildDisplayRuleSQL(int32_t aTableID, std::string& aSQL, int32_t& aDisplayLength) {
    aSQL.clear();
    aDisplayLength = 10;
    std::string keyColumn;
    {
        auto q = fTA.ExecQry(
            Format("SELECT    D.Datatype,    C.Identifier FROM    Orv$Index I    JOIN Orv$IndexColumn "
                   "IC ON IC.Orv$Index=I.ID    JOIN Orv$Column C ON IC.Orv$Column=C.ID    JOIN "
                   "Orv$Domain D ON C.Orv$Domain=D.ID WHERE    I.Orv$Table=%d AND    I.Primary_='Y' "
                   "AND    I.Unique_='Y' ",
                   {aTableID}));
        if (q->Eof()) return false;
        const std::string datatype = Trim(q->Fields(0).AsString());
        if (datatype != "SIN" && datatype != "INT") return false;
        keyColumn = Trim(q->Fields(1).AsString());
    }
    if (fTA.ExecQry(
               Format("SELECT ID, Orv$Table FROM Orv$Index WHERE    Orv$Table=%d AND    Unique_='Y' AND    "
                      "Primary_='N' ",
                      {aTableID}))
            ->Eof())
        return false;
    std::vector<int32_t> visited;
    // The WHERE clause below names the starting table as A, so the recursion has to begin with
    // this letter.
    char alias = 'A';
    std::string from, expression;
    BuildAlternateKeyExpression(aTableID, visited, {}, alias, from, expression);
    aSQL =
        "SELECT \r\n   " + expression + "\r\nFROM \r\n" + from + "WHERE \r\n   A." + keyColumn + "=:KeyValue";
    try {
        // The length is measured on the data, over all rows and without the key condition. A
        // longest text of 12 gives 12, one of 57 is cut to 40, and an empty table yields NULL and
        // keeps the 10 set above.
        auto q = fTA.ExecQry("SELECT \r\n   Max(Char_Length(" + expression + "))\r\nFROM \r\n" + from);
        if (!q->Eof() && !q->Fields(0).IsNull()) aDisplayLength = std::min(q->Fields(0).AsInteger(), 40);
    } catch (const Exception&) {
        // A measuring query that fails does not stop the derivation; the display rule is still
        // returned, with the default length.
        aDisplayLength = 10;
    }
    return true;
}

// Works in two rounds over a list read beforehand: the first sets names and flags and remembers
// which tables are lookups, the second uses that to build one SYS_ query per table where possible.
void TcDeriveMetaData::HandleTablesPass1() {
    struct TTable {
        int32_t ID;
        std::string Identifier;
        bool Lookup;
    };
    std::vector<TTable> tables;
    auto update =
        fTA.CreateQry("UPDATE Orv$Table SET Name=:Name, Pluralname=:Pluralname,    Orv$Language=:Language, "
                      "FullTableScanAllowed=:FullTableScanAllowed WHERE ID=:ID");
    for (auto q = fTA.ExecQry("SELECT ID, Identifier FROM Orv$Table "); !q->Eof(); q->Next())
        tables.push_back({q->Fields(0).AsInteger(), Trim(q->Fields(1).AsString()), false});
    for (TTable& table : tables) {
        const std::string name = DeriveName(table.Identifier, &fDictionary, &fSynonyms, false, nullptr);
        update->ParamByName("Name").SetAsString(name);
        update->ParamByName("Pluralname").SetAsString(name);
        update->ParamByName("Language").SetAsString(LanguageOfTable(table.Identifier));
        update->ParamByName("FullTableScanAllowed").SetAsString("N");
        update->ParamByName("ID").SetAsInteger(table.ID);
        update->Execute();
        table.Lookup = QualifiesAsLookupTable(table.ID);
        if (table.Lookup)
            fTA.ExecSQL(Format("UPDATE Orv$Table SET FullTableScanAllowed='Y' WHERE ID=%d", {table.ID}));
        Step();
    }
    for (const TTable& table : tables) {
        const std::string identifier = "SYS_" + table.Identifier;
        auto existing = fTA.CreateQry("SELECT ID FROM Orv$CachedQuery WHERE Identifier=:Identifier");
        existing->ParamByName("Identifier").SetAsString(identifier);
        existing->Open();
        if (!existing->Eof()) {
            const int32_t id = existing->Fields(0).AsInteger();
            // The order of this list matters: the four tables that can refer to the cached query
            // are cleared before its row is deleted.
            for (const char* sql :
                 {"UPDATE Orv$Domain SET Orv$CachedQuery=NULL WHERE Orv$CachedQuery=%d",
                  "UPDATE Orv$CustomDomain SET Orv$CachedQuery=NULL WHERE Orv$CachedQuery=%d",
                  "UPDATE Orv$Column SET Orv$CachedQuery=NULL WHERE Orv$CachedQuery=%d",
                  "UPDATE Orv$CustomColumn SET Orv$CachedQuery=NULL WHERE Orv$CachedQuery=%d",
                  "DELETE FROM Orv$CachedQuery WHERE ID=%d"})
                fTA.ExecSQL(Format(sql, {id}));
        }
        std::string sql;
        int32_t displayLength = 0;
        if (table.Lookup) {
            sql = BuildLookupTableSQL(table.ID, table.Identifier);
        } else {
            BuildDisplayRuleSQL(table.ID, sql, displayLength);
        }
        // No columns, or no suitable keys, means no cached query, and the domain links stay empty
        // for this table.
        if (sql.empty()) continue;
        auto insert =
            fTA.CreateQry("INSERT INTO Orv$CachedQuery (ID, Identifier, Orv$CachedQueryType, SQL, "
                          "DisplayLength, AddAllowed) VALUES (:ID, :Identifier, :Type, :SQL, :DisplayLength, "
                          ":AddAllowed)");
        insert->ParamByName("Identifier").SetAsString(identifier);
        // The statement of a C row reads the whole table, that of an L row fetches one row by
        // :KeyValue. Only the latter has a measured display length; for C it is stored as NULL.
        insert->ParamByName("Type").SetAsString(table.Lookup ? "C" : "L");
        insert->ParamByName("SQL").SetAsString(sql);
        if (table.Lookup) {
            insert->ParamByName("DisplayLength").Clear();
        } else {
            insert->ParamByName("DisplayLength").SetAsInteger(displayLength);
        }
        insert->ParamByName("AddAllowed").SetAsString(table.Lookup ? "N" : "Y");
        const int64_t lookupID = insert->GetIDAndExecute("gOrv$CachedQuery");
        // The new query is attached to the domain of the primary key columns, not to the columns.
        // If tables share such a domain, the one handled last determines its link.
        for (auto q = fTA.ExecQry(
                 Format("SELECT    D.ID DomainID FROM    Orv$Column C    JOIN Orv$Table T ON "
                        "C.Orv$Table=T.ID    JOIN Orv$Domain D ON C.Orv$Domain=D.ID    JOIN Orv$Index "
                        "I ON C.Orv$Index=I.ID WHERE    T.ID=%d AND    I.Primary_='Y' ",
                        {table.ID}));
             !q->Eof(); q->Next())
            fTA.ExecSQL(Format("UPDATE Orv$Domain SET Orv$CachedQuery=%d WHERE ID=%d",
                               {static_cast<int32_t>(lookupID), q->Fields(0).AsInteger()}));
    }
}

void TcDeriveMetaData::HandleColumnsPass1() {
    struct TColumn {
        int32_t ID, Table, Domain;
        std::string Identifier, Default;
    };
    std::vector<TColumn> columns;
    // The sort keeps the columns of a table together with the lowest SeqNr first; the loop below
    // depends on this to notice a new table and its first column.
    for (auto q = fTA.ExecQry(
             "SELECT ID, Identifier, Orv$Table, Orv$Domain, IBDefaultValue FROM Orv$Column ORDER BY "
             "Orv$Table, SeqNr ");
         !q->Eof(); q->Next())
        columns.push_back({q->Fields(0).AsInteger(), q->Fields(2).AsInteger(),
                           q->Fields(3).IsNull() ? 0 : q->Fields(3).AsInteger(),
                           Trim(q->Fields(1).AsString()), q->Fields(4).AsString()});
    auto update = fTA.CreateQry(
        "UPDATE Orv$Column SET Name=:Name, Shortname=:Shortname,    SuppressLookup=:SuppressLookup, "
        "CalculatedInBackground=:CalculatedInBackground,    IBGenerator=:IBGenerator, "
        "UseGenerator=:UseGenerator, "
        "DefaultValue=:DefaultValue WHERE ID=:ID");
    int32_t table = -1, keyColumn = 0;
    std::string generator;
    for (const TColumn& column : columns) {
        if (column.Table != table) {
            // the key column is the table's first column when it is linked to a primary index
            table = column.Table;
            // Only the first column is tested, so a primary key further on leaves keyColumn at 0,
            // meaning none. The inner joins also rule out a first column without a domain or an
            // index.
            keyColumn =
                fTA.ExecQry(Format("SELECT    C.ID ID FROM    Orv$Column C    JOIN Orv$Table T ON "
                                   "C.Orv$Table=T.ID    JOIN Orv$Domain D ON C.Orv$Domain=D.ID    JOIN "
                                   "Orv$Index I ON C.Orv$Index=I.ID WHERE    C.ID=%d AND    I.Primary_='Y' ",
                                   {column.ID}))
                        ->Eof()
                    ? 0
                    : column.ID;
            // The generator is expected to be named G plus the table identifier, as in GORDERS for
            // ORDERS. It is looked up once per table, and an empty text means there is none.
            auto q = fTA.ExecQry(
                Format("SELECT    RDB$GENERATOR_NAME FROM    RDB$GENERATORS WHERE    "
                       "RDB$GENERATOR_NAME = 'G'||(SELECT Identifier FROM Orv$Table WHERE ID=%d) ",
                       {table}));
            generator = q->Eof() ? std::string() : Trim(q->Fields(0).AsString());
        }
        std::string datatype;
        if (column.Domain != 0) {
            auto q = fTA.ExecQry(Format("SELECT Datatype FROM Orv$Domain WHERE ID=%d", {column.Domain}));
            if (!q->Eof()) datatype = Trim(q->Fields(0).AsString());
        }
        const bool isKey = column.ID == keyColumn;
        const std::string name =
            QuestionName(DeriveName(column.Identifier, &fDictionary, &fSynonyms, true, nullptr));
        // Differs from the full name only in the abbreviations, which are applied after the
        // synonyms.
        const std::string shortName =
            QuestionName(DeriveName(column.Identifier, &fDictionary, &fSynonyms, true, &fAbbreviations));
        update->ParamByName("Name").SetAsString(name);
        update->ParamByName("Shortname").SetAsString(shortName);
        update->ParamByName("SuppressLookup").SetAsString(isKey ? "Y" : "N");
        update->ParamByName("CalculatedInBackground")
            .SetAsString(IsSystemColumn(column.Identifier, !generator.empty()) ? "Y" : "N");
        // All three conditions are needed: a key column in a table with a generator but of another
        // datatype gets no generator, and a non-key column never does.
        const bool usesGenerator = isKey && !generator.empty() && (datatype == "SIN" || datatype == "INT");
        if (usesGenerator) {
            update->ParamByName("IBGenerator").SetAsString(generator);
        } else {
            update->ParamByName("IBGenerator").Clear();
        }
        update->ParamByName("UseGenerator").SetAsString(usesGenerator ? "Y" : "N");
        const std::string defaultValue = StripDefaultKeyword(column.Default);
        if (defaultValue.empty()) {
            update->ParamByName("DefaultValue").Clear();
        } else {
            update->ParamByName("DefaultValue").SetAsString(defaultValue);
        }
        update->ParamByName("ID").SetAsInteger(column.ID);
        update->Execute();
        Step();
    }
}

} // namespace vor
