// The platform's services on a Firebird database.
#include "firebird/services/database_vor.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

#include "core/date_time.hpp"
#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "firebird/fb_query_field.hpp"
#include "firebird/services/dataset_ibx.hpp"
#include "firebird/services/ibx_dataset_connection.hpp"

namespace vor {

namespace {

// Atomic because it is one pointer for the whole program: SetSQLScriptRunner stores it and
// ExecuteSQLScript reads it, possibly on different threads. The runner is not owned, so it must
// outlive its registration and any script still running on it.
std::atomic<ISQLScriptRunner*> gSQLScriptRunner{nullptr};

// LogException compares this with the error's main code, while the next two are searched for by
// HasErrorCode when a lost connection is tested for.
constexpr int64_t kLockConflict = 335544345;
constexpr int64_t kNetworkError = 335544721;
constexpr int64_t kConnectionShutdown = 335544741;
// The engine could not read or write the database file (a full disk): the
// administrator's matter, told to the user in the engine's own words.
constexpr int64_t kIOError = 335544344;
// Security service answers that end a user operation without change.
constexpr int64_t kSilentUserError1 = 335544563;
constexpr int64_t kSilentUserError2 = 335544792;

// The prefixes for constraint errors end with the opening quote, so their length is also the
// position where the constraint name starts. ConstraintName relies on that; dropping the quote
// here would give it an empty name.
const char* const kUniquePrefix = "violation of PRIMARY or UNIQUE KEY constraint \"";
const char* const kLockPrefix = "lock conflict on no wait transaction";
// Firebird 3 reports a row held by another transaction under "nowait" as an
// update conflict of this form; it is the same situation for the user.
const char* const kUpdateConflictPrefix = "deadlock\r\nupdate conflicts with concurrent update";
// An update conflict arrives as a deadlock that carries the second code as well. LogException
// wants both, so that a deadlock of another kind is still logged.
constexpr int64_t kDeadlock = 335544336;
constexpr int64_t kUpdateConflict = 335544451;
const char* const kForeignPrefix = "violation of FOREIGN KEY constraint \"";
const char* const kExceptionPrefix = "exception ";

// Cuts a server message into its lines. There is at least one line in the result: an empty text
// gives one empty string, and a text ending in a line break gives an empty last line. Callers
// therefore only check for the higher indexes they use.
std::vector<std::string> SplitCRLF(const std::string& aText) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = aText.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(aText.substr(start));
            return lines;
        }
        lines.push_back(aText.substr(start, end - start));
        start = end + 2;
    }
}

//! "a", "a and b", "a, b and c" (Dutch "en").
std::string JoinNames(const std::vector<std::string>& aNames, bool aEnglish) {
    std::string text;
    for (size_t i = 0; i < aNames.size(); ++i) {
        if (i > 0) {
            text += (i + 1 == aNames.size()) ? (aEnglish ? " and " : " en ") : ", ";
        }
        text += aNames[i];
    }
    return text;
}

//! The quoted name after a prefix ("...constraint \"NAME\" on ...").
std::string ConstraintName(const std::string& aMessage, size_t aPrefixLength) {
    // The caller has matched the prefix already, so aPrefixLength lies within the message and
    // substr cannot throw. Without a closing quote the rest of the message is taken as the name.
    const size_t end = aMessage.find('"', aPrefixLength);
    return aMessage.substr(aPrefixLength, end == std::string::npos ? std::string::npos : end - aPrefixLength);
}

// Looks for a code in an InterBase error through HasCode, which can match a code other than the
// main one; for other EIBError objects only the main code is compared. An exception of another
// type has no code and answers false.
bool HasErrorCode(const std::exception& aException, int64_t aCode) {
    if (const auto* error = dynamic_cast<const EIBInterBaseError*>(&aException)) {
        return error->HasCode(aCode);
    }
    const auto* error = dynamic_cast<const EIBError*>(&aException);
    return error && error->IBErrorCode() == aCode;
}

// Tells the user operations that the security service ended the request in a way they treat as
// "nothing changed": they return quietly instead of raising.
bool IsSilentUserError(const EIBError& aError) {
    return HasErrorCode(aError, kSilentUserError1) || HasErrorCode(aError, kSilentUserError2);
}

// Turns a unique key violation into a sentence naming the fields. It returns false only while the
// metadata cannot supply the index; once the columns are found it ends by raising. With a dataset
// the names and their visibility come from that dataset, without one from the metadata, where each
// column found counts as visible.
bool TranslateUnique(const std::string& aMessage, bool aEnglish, IDatabaseErrorMetadata* aMetadata,
                     IErrorDataset* aMDS) {
    if (!aMetadata) {
        return false;
    }
    std::vector<int64_t> columnIDs;
    if (!aMetadata->FindIndexColumns(ConstraintName(aMessage, std::strlen(kUniquePrefix)), columnIDs)) {
        return false;
    }
    std::vector<std::string> shown;
    std::vector<int64_t> shownIDs;
    std::vector<std::string> hidden;
    for (int64_t id : columnIDs) {
        std::string name;
        if (aMDS) {
            bool visible = false;
            if (!aMDS->FindColumn(id, name, visible)) {
                // A key column that the dataset does not have is left out of the message, as the
                // user has no field to connect it with.
                continue;
            }
            if (visible) {
                shown.push_back(name);
                shownIDs.push_back(id);
            } else {
                hidden.push_back(name);
            }
        } else if (aMetadata->FindColumnName(id, name)) {
            shown.push_back(name);
            shownIDs.push_back(id);
        }
    }
    // The visible fields are what the user can change, the hidden ones are the scope within which
    // they must be unique. With Code and Year visible and Company hidden the text becomes "The
    // combination of fields Code and Year must be unique for every Company." With nothing visible
    // the hidden names are listed as the combination itself.
    std::string message;
    if (shown.empty()) {
        message = aEnglish ? "The combination of fields " + JoinNames(hidden, true) + " must be unique."
                           : "De combinatie van de velden " + JoinNames(hidden, false) + " moet uniek zijn.";
    } else {
        if (shown.size() == 1) {
            message = aEnglish ? "The field " + shown[0] + " must be " : "Het veld " + shown[0] + " moet ";
        } else {
            message = aEnglish ? "The combination of fields " + JoinNames(shown, true) + " must be "
                               : "De combinatie van de velden " + JoinNames(shown, false) + " moet ";
        }
        if (hidden.empty()) {
            message += aEnglish ? "unique." : "uniek zijn.";
        } else if (hidden.size() == 1) {
            message += aEnglish ? "unique for every " + hidden[0] + "."
                                : "uniek zijn voor iedere " + hidden[0] + ".";
        } else {
            message += aEnglish ? "unique for every combination of " + JoinNames(hidden, true) + "."
                                : "uniek zijn voor iedere combinatie van " + JoinNames(hidden, false) + ".";
        }
    }
    // With exactly one visible field the dataset can point at the culprit, so it focuses that
    // column and raises the message itself. FieldError does not return; the general error below
    // serves the other cases.
    if (aMDS && shownIDs.size() == 1) {
        aMDS->FieldError(shownIDs[0], message);
    }
    RaiseUserError(message);
}

// Words a foreign key violation according to what the user was doing. In the key, the base side is
// the table that holds the reference and the ref side is the table referred to. The names are
// looked up first, since each wording needs a different part of them; a missing table name makes
// the function return false.
bool TranslateForeignKey(const std::string& aMessage, bool aEnglish, IDatabaseErrorMetadata* aMetadata,
                         IErrorDataset* aMDS, TDatabaseUpdateKind aUpdateKind) {
    if (!aMetadata) {
        return false;
    }
    IDatabaseErrorMetadata::TForeignKey key;
    if (!aMetadata->FindForeignKey(ConstraintName(aMessage, std::strlen(kForeignPrefix)), key)) {
        return false;
    }
    std::string baseTable, baseColumn, refTable, refColumn;
    const bool hasBaseTable = aMetadata->FindTableName(key.BaseTableID, baseTable);
    const bool hasBaseColumn = aMetadata->FindColumnName(key.BaseColumnID, baseColumn);
    const bool hasRefTable = aMetadata->FindTableName(key.RefTableID, refTable);
    const bool hasRefColumn = aMetadata->FindColumnName(key.RefColumnID, refColumn);
    const std::string mainTable = aMDS ? aMDS->MainTableName() : std::string();
    // On a delete the referring rows are the obstacle, so the base table and column must be known.
    // The removed thing is called by the dataset's main table if that has a name, else by the
    // referenced table, else "?". It fills two of the four places, which is why it is passed
    // twice.
    if (aUpdateKind == dukDelete) {
        if (!hasBaseTable || !hasBaseColumn) {
            return false;
        }
        const std::string deleted = !mainTable.empty() ? mainTable : hasRefTable ? refTable : "?";
        RaiseUserErrorFmt(
            aEnglish ? "%s cannot be removed. The table %s contains data referencing this %s. "
                       "[Referencing field: %s]"
                     : "%s kan niet verwijderd worden. De tabel %s bevat nog gegevens die naar deze %s "
                       "verwijzen. [Verwijzend veld: %s]",
            {deleted, baseTable, deleted, baseColumn});
    }
    if (!hasRefTable || !hasBaseTable) {
        return false;
    }
    // A column the metadata lacks shows as "?".
    if (!hasBaseColumn) {
        baseColumn.assign(1, '?');
    }
    if (!hasRefColumn) {
        refColumn.assign(1, '?');
    }
    // Only a change made through a dataset can be described as a record that "cannot be
    // submitted". Without a dataset, or with an unknown update kind, the neutral text below names
    // both ends of the reference. The arguments follow the order of the %s marks, which has to
    // stay the same in both languages.
    if (aUpdateKind != dukUnknown && aMDS) {
        RaiseUserErrorFmt(aEnglish
                              ? "%s cannot be submitted. The reference from %s to %s is incorrect. "
                                "[Referencing field: %s]"
                              : "%s kan niet ingevoerd worden omdat de verwijzing van %s naar %s niet klopt. "
                                "[Verwijzend veld: %s]",
                          {mainTable, baseTable, refTable, baseColumn});
    }
    RaiseUserErrorFmt(aEnglish ? "This action violates the reference from %s.%s to %s.%s"
                               : "Deze actie schendt de verwijzing van %s.%s naar %s.%s.",
                      {baseTable, baseColumn, refTable, refColumn});
}

} // namespace

// Replaces the runner for later calls; a script that has already fetched its runner goes on with
// the old one.
void SetSQLScriptRunner(ISQLScriptRunner* aRunner) noexcept {
    gSQLScriptRunner = aRunner;
}

// Recognises an error first by how its message begins and then by its code. A translated error
// leaves as an exception, so a caller that gets false back knows that nothing was raised. Unique
// and foreign key errors need aMetadata; the lock, exception and I/O cases work with a null one.
bool TranslateDatabaseError(const EDatabaseError& aError, TLanguage aLanguage,
                            IDatabaseErrorMetadata* aMetadata, IErrorDataset* aMDS,
                            TDatabaseUpdateKind aUpdateKind) {
    const std::string& message = aError.Message();
    const bool english = aLanguage == lEN;
    if (StartsStr(kUniquePrefix, message)) {
        return TranslateUnique(message, english, aMetadata, aMDS);
    }
    if (StartsStr(kLockPrefix, message) || StartsStr(kUpdateConflictPrefix, message)) {
        const std::string table = aMDS ? aMDS->MainTableName() : std::string();
        std::string text;
        if (aMDS) {
            text =
                english
                    ? "This " + table + " is currently edited by another user. Please try again later."
                    : "Deze " + table +
                          " wordt momenteel bewerkt door een van de gebruikers van het systeem, probeer het "
                          "later nogmaals.";
        } else {
            text = english ? "The data is currently edited by another user. Please try again later."
                           : "De gegevens worden momenteel bewerkt door een van de gebruikers van het "
                             "systeem, probeer "
                             "het later nogmaals.";
        }
        // The first two lines of the server's text are replaced by the sentence above, and
        // whatever follows is kept as detail. For an update conflict those two are "deadlock" and
        // "update conflicts with concurrent update", so the detail starts at index 2.
        const std::vector<std::string> lines = SplitCRLF(message);
        for (size_t i = 2; i < lines.size(); ++i) {
            text += "\r\n" + lines[i];
        }
        RaiseUserError(text);
    }
    if (StartsStr(kForeignPrefix, message)) {
        return TranslateForeignKey(message, english, aMetadata, aMDS, aUpdateKind);
    }
    if (StartsStr(kExceptionPrefix, message)) {
        // The text of a database exception stands on the third line, after the "exception" line
        // and the exception's name: "exception 7", "E_LIMIT", "Limit reached" shows only "Limit
        // reached". A message of fewer than three lines is shown whole.
        const std::vector<std::string> lines = SplitCRLF(message);
        RaiseUserError(lines.size() < 3 ? message : lines[2]);
    }
    if (HasErrorCode(aError, kIOError)) {
        RaiseUserError(message);
    }
    // This error comes from the client side and not from the server: an update was reported as
    // failed, so it is recognised by type and code instead of by message text.
    if (const auto* client = dynamic_cast<const EIBClientError*>(&aError);
        client && client->IBErrorCode() == ibxeUpdateFailed) {
        RaiseUserError(
            english ? "The update could not be performed. Probably another user updated the data. "
                      "Please refresh the data and try again."
                    : "De wijziging kon niet doorgevoerd worden. Waarschijnlijk heeft een andere "
                      "gebruiker de gegevens aangepast. Haal de gegevens opnieuw op en probeer nogmaals.");
    }
    return false;
}

// ------------------------------------------------- system table metadata

int64_t TcFbSystemTableErrorMetadata::TableID(const std::string& aTable) {
    // An ID is the position in fTables plus one: the first table gets 1, the second 2. The list
    // may only grow at its end, since removing or sorting entries would make IDs already handed
    // out point at other tables.
    for (size_t i = 0; i < fTables.size(); ++i) {
        if (fTables[i] == aTable) {
            return static_cast<int64_t>(i) + 1;
        }
    }
    fTables.push_back(aTable);
    return static_cast<int64_t>(fTables.size());
}

// Works as TableID does, but on the pair of table and column, so that columns with the same name
// in two tables get separate IDs.
int64_t TcFbSystemTableErrorMetadata::ColumnID(const std::string& aTable, const std::string& aColumn) {
    for (size_t i = 0; i < fColumns.size(); ++i) {
        if (fColumns[i].first == aTable && fColumns[i].second == aColumn) {
            return static_cast<int64_t>(i) + 1;
        }
    }
    fColumns.emplace_back(aTable, aColumn);
    return static_cast<int64_t>(fColumns.size());
}

// Resolves a name in two steps, because the server's messages name a constraint while the columns
// are stored per index. It first looks for a constraint and takes the index behind it; failing
// that, the name is tried as that of an index. False means it is neither. The read runs in a
// read-only transaction of its own.
bool TcFbSystemTableErrorMetadata::IndexColumns(const std::string& aName, std::string& aTable,
                                                std::vector<std::string>& aColumns) {
    std::unique_ptr<TcTransaction> transaction = fDatabase.CreateTransaction();
    transaction->SetTransactionMode(tmReadOnly);
    // Stays as it is when the name turns out to be an index; a constraint replaces it with the
    // name of its own index, which may differ.
    std::string index = aName;
    {
        auto query = transaction->CreateQry("SELECT RDB$RELATION_NAME, RDB$INDEX_NAME FROM "
                                            "RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = :NAME");
        query->ParamByName("NAME").SetAsString(aName);
        query->Open();
        if (!query->Eof()) {
            // System table names can come back padded with blanks. Untrimmed they would show in
            // messages and would not match the names stored under an ID.
            aTable = TrimRight(query->Fields(0).AsString());
            index = TrimRight(query->Fields(1).AsString());
        } else {
            auto indexQuery = transaction->CreateQry(
                "SELECT RDB$RELATION_NAME FROM RDB$INDICES WHERE RDB$INDEX_NAME = :NAME");
            indexQuery->ParamByName("NAME").SetAsString(aName);
            indexQuery->Open();
            if (indexQuery->Eof()) {
                transaction->Commit();
                return false;
            }
            aTable = TrimRight(indexQuery->Fields(0).AsString());
        }
    }
    // The order by position matters: FindIndexColumns promises index order, and FindForeignKey
    // takes the first column of each side as the one to show.
    auto segments = transaction->CreateQry("SELECT RDB$FIELD_NAME FROM RDB$INDEX_SEGMENTS WHERE "
                                           "RDB$INDEX_NAME = :NAME ORDER BY RDB$FIELD_POSITION");
    segments->ParamByName("NAME").SetAsString(index);
    segments->Open();
    aColumns.clear();
    while (!segments->Eof()) {
        aColumns.push_back(TrimRight(segments->Fields(0).AsString()));
        segments->Next();
    }
    // The query is released before its transaction is committed.
    segments.reset();
    transaction->Commit();
    return true;
}

// The metadata reads names only; the IDs handed out here are made up by ColumnID and have meaning
// only for this same object, which turns them back into names in FindColumnName.
bool TcFbSystemTableErrorMetadata::FindIndexColumns(const std::string& aIndexName,
                                                    std::vector<int64_t>& aColumnIDs) {
    std::string table;
    std::vector<std::string> columns;
    if (!IndexColumns(aIndexName, table, columns)) {
        return false;
    }
    aColumnIDs.clear();
    for (const std::string& column : columns) {
        aColumnIDs.push_back(ColumnID(table, column));
    }
    return true;
}

// Follows a foreign key from its constraint to the columns that refer, then through
// RDB$REF_CONSTRAINTS to the primary or unique constraint it points at, and from there to the
// columns referred to. Of a key with several columns only the first on each side is reported.
// aForeignKey is filled at the very end, so a false answer leaves it untouched.
bool TcFbSystemTableErrorMetadata::FindForeignKey(const std::string& aConstraintName,
                                                  TForeignKey& aForeignKey) {
    std::string baseTable;
    std::vector<std::string> baseColumns;
    if (!IndexColumns(aConstraintName, baseTable, baseColumns) || baseColumns.empty()) {
        return false;
    }
    std::string unique;
    {
        std::unique_ptr<TcTransaction> transaction = fDatabase.CreateTransaction();
        transaction->SetTransactionMode(tmReadOnly);
        unique = TrimRight(transaction->GetDBStr(
            "SELECT RDB$CONST_NAME_UQ FROM RDB$REF_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = " +
            QuotedStr(aConstraintName)));
        transaction->Commit();
    }
    std::string refTable;
    std::vector<std::string> refColumns;
    // An empty name means that the constraint has no entry as a foreign key; a unique constraint,
    // for example, stops here.
    if (unique.empty() || !IndexColumns(unique, refTable, refColumns) || refColumns.empty()) {
        return false;
    }
    aForeignKey.BaseTableID = TableID(baseTable);
    aForeignKey.BaseColumnID = ColumnID(baseTable, baseColumns.front());
    aForeignKey.RefTableID = TableID(refTable);
    aForeignKey.RefColumnID = ColumnID(refTable, refColumns.front());
    return true;
}

// Undoes the plus one of TableID. Valid IDs run from 1 up to the number of tables met so far, so
// the -1 that a fresh TForeignKey holds is refused.
bool TcFbSystemTableErrorMetadata::FindTableName(int64_t aTableID, std::string& aName) {
    if (aTableID < 1 || aTableID > static_cast<int64_t>(fTables.size())) {
        return false;
    }
    aName = fTables[static_cast<size_t>(aTableID - 1)];
    return true;
}

bool TcFbSystemTableErrorMetadata::FindColumnName(int64_t aColumnID, std::string& aName) {
    if (aColumnID < 1 || aColumnID > static_cast<int64_t>(fColumns.size())) {
        return false;
    }
    // Only the column part of the pair is returned; callers that want the table ask FindTableName.
    aName = fColumns[static_cast<size_t>(aColumnID - 1)].second;
    return true;
}

// ----------------------------------------------------- TcDatabase_IBX_Vor

TcDatabase_IBX_Vor::TcDatabase_IBX_Vor() = default;

// The constructor is protected, so objects are made through TcDatabase, which the class declares a
// friend.
std::unique_ptr<TcDatabase> TcDatabase_IBX_Vor::CreateDatabaseObject() {
    return TcDatabase::CreateInstance<TcDatabase_IBX_Vor>();
}

// ------------------------------------------------------- SQL monitor

namespace {

constexpr const char* kHiddenValue = "*****";

// Matches any part of the name in either case, so NEW_PASSWORD, passwd and UserPwd all count as
// passwords.
bool IsPasswordName(std::string_view aName) {
    const std::string name = UpperCase(aName);
    return name.find("PASSW") != std::string::npos || name.find("PWD") != std::string::npos;
}

} // namespace

// Searches an uppercased copy and cuts from the original, so both must have the same length for
// the positions to agree. From PASSWORD 'a''b' X it makes PASSWORD '*****' X: the literal starts
// at 10, the doubled quote at 11 is stepped over, and the closing quote is found at 14.
std::string HidePasswordLiterals(const std::string& aSQL) {
    static constexpr std::string_view kKeyword = "PASSWORD";
    const std::string upper = UpperCase(aSQL);
    std::string result;
    size_t copied = 0;
    size_t from = 0;
    for (size_t at; (at = upper.find(kKeyword, from)) != std::string::npos;) {
        // Moved on before the checks below, so that a "continue" resumes after this keyword and
        // the loop ends.
        from = at + kKeyword.size();
        // The keyword itself, not the end of a longer name or a quoted word.
        if (at > 0 && !std::isspace(static_cast<unsigned char>(aSQL[at - 1]))) continue;
        size_t quote = from;
        while (quote < aSQL.size() && std::isspace(static_cast<unsigned char>(aSQL[quote])))
            ++quote;
        // What follows the keyword is not a literal, such as a parameter, so this occurrence is
        // left as it stands.
        if (quote >= aSQL.size() || aSQL[quote] != '\'') continue;
        size_t end = quote + 1; // the closing quote, or the end of the text
        while (end < aSQL.size() && !(aSQL[end] == '\'' && (end + 1 >= aSQL.size() || aSQL[end + 1] != '\'')))
            end += aSQL[end] == '\'' ? 2 : 1; // a doubled quote belongs to the literal
        end = std::min(end, aSQL.size());
        // Copies up to and including the opening quote. The closing quote is not skipped: it is at
        // "end", where the next copy begins.
        result.append(aSQL, copied, quote + 1 - copied);
        result += kHiddenValue;
        copied = from = end;
    }
    result.append(aSQL, copied, std::string::npos);
    return result;
}

//! Turns the statement hook's events into monitor lines, as the trace flags
//! of the connection select them.
class TcSQLMonitor : public IcFbStatementHook {
public:
    explicit TcSQLMonitor(TcDatabase_IBX_Vor& aDatabase) : fDatabase(aDatabase) {}

    // The flag is tested before any text is built, so an event nobody asked for costs next to
    // nothing. The other events follow the same pattern.
    void StatementPrepared(TcQuery_IBX& aQuery) noexcept override {
        if (!Wanted(fDatabase.fTraceFlags.Prepare)) return;
        Guarded([&] {
            std::string line = Head(aQuery, "Prepare");
            std::string plan;
            // Caught here and not left to Guarded, which would drop the whole line; this way the
            // statement is still reported without its plan.
            try {
                plan = aQuery.Plan();
            } catch (const std::exception&) {
                // Statements without a plan (DDL) show none.
            }
            if (!plan.empty()) line += "\r\n  Plan: " + plan;
            Emit(line);
        });
    }
    void StatementExecuted(TcQuery_IBX& aQuery) noexcept override {
        if (!Wanted(fDatabase.fTraceFlags.Execute)) return;
        Guarded([&] {
            std::string line = Head(aQuery, "Execute");
            int position = 0;
            for (const auto& param : aQuery.ParamList()) {
                // Counts named parameters too, so an unnamed one shows its real place: the third
                // parameter appears as "?3".
                ++position;
                const std::string& name = param->ParamName();
                line += "\r\n  ";
                if (name.empty()) {
                    line += '?';
                    line += std::to_string(position);
                } else {
                    line += name;
                }
                line += " = ";
                const Variant& value = static_cast<const TcQueryParam_IBX&>(*param).Value();
                // Tested before the value is looked at, so that a password parameter shows the
                // same mask whether it is null, binary or text.
                if (IsPasswordName(name)) {
                    line += kHiddenValue;
                } else if (value.IsNull()) {
                    line += "<NULL>";
                } else if (value.Type() == VarType::Bytes) {
                    line += "<BLOB>";
                } else {
                    line += value.AsString();
                }
            }
            Emit(line);
        });
    }
    void RowFetched(TcQuery_IBX& aQuery) noexcept override {
        if (!Wanted(fDatabase.fTraceFlags.Fetch)) return;
        Guarded([&] {
            std::string line = Head(aQuery, "Fetch");
            if (aQuery.Eof()) line += "\r\n  End of result";
            Emit(line);
        });
    }
    void StatementFailed(TcQuery_IBX& aQuery, const std::exception& aError) noexcept override {
        if (!Wanted(fDatabase.fTraceFlags.Error)) return;
        // Error text can quote the statement, so it goes through the same masking as the SQL.
        Guarded([&] { Emit(aQuery.ComponentName() + ": [Error] " + HidePasswordLiterals(aError.what())); });
    }
    void TransactionChanged(TcTransaction_IBX& aTransaction, TcFbTransactionEvent aEvent) noexcept override {
        if (!Wanted(fDatabase.fTraceFlags.Transaction)) return;
        // Indexed by the event's numeric value: the texts must stay in the order of
        // TcFbTransactionEvent, and a new event needs its text here.
        static constexpr const char* kEvents[] = {"Start transaction", "Commit", "Commit retaining",
                                                  "Rollback", "Rollback retaining"};
        Guarded([&] {
            const std::string& name = aTransaction.ComponentName();
            Emit((name.empty() ? std::string("transaction") : name) + ": [" +
                 kEvents[static_cast<size_t>(aEvent)] + "]");
        });
    }

private:
    // The receiver is checked along with the flag because Emit calls it directly, and calling an
    // empty std::function throws.
    bool Wanted(bool aFlag) const noexcept { return aFlag && fDatabase.fSQLMonitorEvent; }
    static std::string Head(TcQuery_IBX& aQuery, const char* aWhat) {
        return aQuery.ComponentName() + ": [" + aWhat + "] " + HidePasswordLiterals(aQuery.GetSQL());
    }
    void Emit(const std::string& aLine) { fDatabase.fSQLMonitorEvent(aLine, Now()); }
    //! A failing receiver must not break the statement it watches.
    template <typename TWork> static void Guarded(TWork&& aWork) noexcept {
        // Catches everything, including a failure while the line is being built. The hook methods
        // are noexcept, so an exception that got past this point would end the program.
        try {
            aWork();
        } catch (...) {
        }
    }

    // Plain reference: the database owns its monitor through fSQLMonitor, so it outlives it.
    TcDatabase_IBX_Vor& fDatabase;
};

// Members are destroyed before the base class, so without this the base's own clean-up could still
// report events to a monitor that is gone. The destructor stands here because deleting the monitor
// needs its full definition.
TcDatabase_IBX_Vor::~TcDatabase_IBX_Vor() {
    SetStatementHook(nullptr);
}

namespace {

// Makes the transactions of this database hand out TcIBQuery_Vor data sets; the rest of the
// behaviour is that of TcTransaction_IBX.
class TcTransaction_IBX_Vor : public TcTransaction_IBX {
public:
    using TcTransaction_IBX::TcTransaction_IBX;
    TDataSetPtr NewDataSet(const std::string& aStatement) override {
        TDataSetPtr dataSet(new TcIBQuery_Vor(*this));
        // An empty statement leaves the data set without SQL, for the caller to set later.
        if (!aStatement.empty()) {
            static_cast<TcIBQuery_Vor&>(*dataSet).SetSQL(aStatement);
        }
        return dataSet;
    }
};

} // namespace

std::unique_ptr<TcTransaction> TcDatabase_IBX_Vor::NewTransaction() {
    return std::make_unique<TcTransaction_IBX_Vor>(*this);
}

// The form without context: no dataset and an unknown update kind, so messages use their general
// wording, and a lost connection is not singled out but goes to the base class like other
// untranslated errors.
void TcDatabase_IBX_Vor::HandleDatabaseError(const EDatabaseError& aError) {
    HandleDatabaseError(aError, nullptr, dukUnknown);
    TcDatabase_IBX::HandleDatabaseError(aError);
}

// Tries the translation first, which needs a session for its language and metadata. A known error
// leaves as a user error from inside it; without a session everything goes straight to the base
// class.
void TcDatabase_IBX_Vor::HandleDatabaseError(const EDatabaseError& aError, IErrorDataset* aMDS,
                                             TDatabaseUpdateKind aUpdateKind) {
    if (fSession &&
        TranslateDatabaseError(aError, fSession->Language(), fSession->ErrorMetadata(), aMDS, aUpdateKind)) {
        return;
    }
    // An error the translation does not know (a NOT NULL column left empty, a
    // check constraint, a trigger's refusal) is a fault of the application's
    // definition: a developer error, which the screens show as a message with
    // the row kept as it was typed. A lost connection goes on as it is, so that
    // it can still be told apart.
    if (fSession && (aMDS || aUpdateKind != dukUnknown) && DatabaseConnectionLostException(aError)) return;
    TcDatabase_IBX::HandleDatabaseError(aError);
}

// Answers false for a row or table held by someone else, in either of the two forms the server
// uses. Main code 335544336 together with 335544451 is not logged, 335544336 alone is. Exceptions
// that are no EIBError are logged.
bool TcDatabase_IBX_Vor::LogException(const std::exception& aException) {
    const auto* error = dynamic_cast<const EIBError*>(&aException);
    const bool lockConflict =
        error && (error->IBErrorCode() == kLockConflict ||
                  (error->IBErrorCode() == kDeadlock && HasErrorCode(aException, kUpdateConflict)));
    return !lockConflict;
}

// Both parts are required: the general SQL code -902 covers more than lost connections, so one of
// the two specific codes has to be present as well.
bool TcDatabase_IBX_Vor::DatabaseConnectionLostException(const std::exception& aException) {
    const auto* error = dynamic_cast<const EIBError*>(&aException);
    return error && error->SQLCode() == -902 &&
           (HasErrorCode(aException, kNetworkError) || HasErrorCode(aException, kConnectionShutdown));
}

// Switches monitoring on or off and may be called repeatedly. Enabling it again keeps the existing
// monitor and only renews the flags and, if one is given, the receiver. Disabling it drops the
// receiver as well.
void TcDatabase_IBX_Vor::SQLMonitoring(bool aEnabled, TDatabase_Vor_SQLMonitorEvent aEvent,
                                       bool aLogTransaction, bool aLogFetch, bool aLogExecute,
                                       bool aLogPrepare) {
    if (!aEnabled && fSQLMonitor) {
        fTraceFlags = TcSQLTraceFlags();
        // The hook is detached before the monitor is deleted, so that no statement can reach a
        // deleted object.
        SetStatementHook(nullptr);
        fSQLMonitor.reset();
    } else if (aEnabled && !fSQLMonitor) {
        fSQLMonitor = std::make_unique<TcSQLMonitor>(*this);
        // Attached while the flags are still off, so nothing is written until they are set below.
        SetStatementHook(fSQLMonitor.get());
    }
    if (!aEnabled) {
        fSQLMonitorEvent = nullptr;
        return;
    }
    // An empty receiver keeps the one set earlier, which lets a caller change the flags alone.
    if (aEvent) {
        fSQLMonitorEvent = std::move(aEvent);
    }
    // Errors have no parameter of their own: they are reported whenever monitoring is on.
    fTraceFlags.Error = true;
    fTraceFlags.Statement = false;
    fTraceFlags.Execute = aLogExecute;
    fTraceFlags.Transaction = aLogTransaction;
    fTraceFlags.Fetch = aLogFetch;
    fTraceFlags.Blob = aLogFetch;
    fTraceFlags.Prepare = aLogPrepare;
}

// Prefers the URL the session works on and falls back to this object's connect string, so it can
// be used before a session is attached.
std::string TcDatabase_IBX_Vor::SessionServer(std::string* aPath) const {
    std::string server;
    std::string path;
    SplitDatabaseURL(fSession ? fSession->ActiveDatabaseURL() : DatabaseConnectString(), server, path);
    if (aPath) {
        *aPath = path;
    }
    return server;
}

// Looks the user up first and then changes or adds it. With an empty aAdminPassword the given
// administrator name is ignored in favour of "sysdba". A silent answer while connecting or
// searching ends the call without change; errors of the change itself go to the caller.
void TcDatabase_IBX_Vor::CreateOrModifyUser(const std::string& aLoginName, const std::string& aPassword,
                                            const std::string& aAdminUserName,
                                            const std::string& aAdminPassword) {
    std::unique_ptr<TcFbServiceManager> service;
    TcFbUser existing;
    bool found = false;
    try {
        service = std::make_unique<TcFbServiceManager>(
            SessionServer(), aAdminPassword.empty() ? "sysdba" : aAdminUserName, aAdminPassword);
        found = service->FindUser(aLoginName, existing);
    } catch (const EIBError& error) {
        if (IsSilentUserError(error)) {
            return;
        }
        throw;
    }
    // Starts from a blank record holding just the name; the record that was found serves only to
    // choose between modifying and adding.
    TcFbUser user;
    user.UserName = aLoginName;
    if (found) {
        service->ModifyUser(user, aPassword);
    } else {
        service->AddUser(user, aPassword);
    }
}

void TcDatabase_IBX_Vor::DeleteUser(const std::string& aLoginName, const std::string& aAdminUserName,
                                    const std::string& aAdminPassword) {
    std::unique_ptr<TcFbServiceManager> service;
    try {
        service = std::make_unique<TcFbServiceManager>(
            SessionServer(), aAdminPassword.empty() ? "sysdba" : aAdminUserName, aAdminPassword);
    } catch (const EIBError& error) {
        if (IsSilentUserError(error)) {
            return;
        }
        throw;
    }
    TcFbUser user;
    // Deleting a user that does not exist is no error. The name passed on is the one the server
    // gave back, not the one typed.
    if (service->FindUser(aLoginName, user)) {
        service->DeleteUser(user.UserName);
    }
}

// Connects to the service as the user in question, so the current password is proved by the login
// itself. A refused login is shown to the user as a message; only the change afterwards lets its
// errors through as they are.
void TcDatabase_IBX_Vor::ChangeCurrentUserPassword(const std::string& aCurrentPassword,
                                                   const std::string& aNewPassword) {
    if (!fSession) {
        RaiseDeveloperError("No session: the current user is not known.");
    }
    const std::string userName = fSession->CurrentUserName();
    std::unique_ptr<TcFbServiceManager> service;
    try {
        service = std::make_unique<TcFbServiceManager>(SessionServer(), userName, aCurrentPassword);
    } catch (const EIBError& error) {
        if (IsSilentUserError(error)) {
            return;
        }
        RaiseUserError(error.Message());
    }
    TcFbUser user;
    // If the lookup finds no record, the change is still tried, with just the login name filled
    // in.
    if (!service->FindUser(userName, user)) {
        user.UserName = userName;
    }
    service->ModifyUser(user, aNewPassword);
}

std::string TcDatabase_IBX_Vor::BackupDatabase(const std::string& aBackupFileName, int aNrOfBackupFilesToKeep,
                                               const std::string& aUserName, const std::string& aPassword,
                                               const TServiceLogCallback& aLogCallback) {
    std::string path;
    // This call fills path too, so it has to come before the backup is started.
    const std::string server = SessionServer(&path);
    return BackupFirebirdDatabase(server, path, aBackupFileName, aNrOfBackupFilesToKeep, aUserName, aPassword,
                                  aLogCallback);
}

void TcDatabase_IBX_Vor::ExecuteSQLScript(const std::string& aScript) {
    // Read once into a local, so that the check and the call use the same runner even if another
    // thread replaces it in between.
    ISQLScriptRunner* runner = gSQLScriptRunner;
    if (!runner) {
        RaiseDeveloperError("No SQL script runner is registered: the program's start-up registers one "
                            "(RegisterSQLScriptRunner).");
    }
    runner->ExecuteScript(*this, "ExecuteScript", aScript);
}

TcClassOverride<TcDatabase> gDatabaseVorClass;

std::unique_ptr<TcDatabase> CreateDatabaseVorObject() {
    return gDatabaseVorClass.Create();
}

void RegisterDatabaseVor() {
    gDatabaseVorClass.ResolveClassOverride<TcDatabase_IBX_Vor>(&TcDatabase_IBX_Vor::CreateDatabaseObject);
    // The same text that TcDatabase_IBX_Vor::DatasetConnectionName answers; the two have to be
    // changed together.
    GetDatasetConnectionManager().AddClass<TcIBXDatasetConnection>("TcIBXDatasetConnection");
    GetDatasetConnectionManager().AddClass<TcVirtualDatasetConnection>("VIRTUAL");
    RegisterFirebirdDataSetLayer();
}

} // namespace vor
