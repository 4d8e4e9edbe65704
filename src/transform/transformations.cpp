/*
 * Runs the transformation engine's shared statements and maps codes, descriptions and names
 * between the conceptual and the physical model. Reads go through fTAS and writes through fTAM;
 * frequent statements are prepared once by kind and reused, one-off SQL is formatted with integer
 * IDs. The trafo log is written as an action with name and value rows and is found again by those
 * values when a table or column goes. Name rules and reserved words are loaded from their tables
 * on first use and then kept. The conceptual-to-physical run at the end sets the model names that
 * the out-of-sync questions quote, then hands the work to TcPIM2CSMRun.
 */
#include "transform/transformations.hpp"

#include <algorithm>

#include "core/exceptions.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "platform/session/base_session.hpp"
#include "transform/pim2csm.hpp"

namespace vor {

namespace {

// A statement's text with the transaction it belongs to. The table below is indexed by the enum
// value, so a new kind needs its row at the same position and the count constant raised, otherwise
// later kinds run the wrong SQL.
struct TStatementText {
    bool OnTAM;
    const char* SQL;
};

// In the order of `TTrafoStatement`.
const TStatementText kStatements[cTrafoStatementCount] = {
    {false, "SELECT MAX(SeqNr) FROM Orv$Column WHERE Orv$Table = :ID"},
    {true, "INSERT INTO Orv$TrafoAction (ID, Trafotype, Actiontype) VALUES (:ID, :Trafotype, :Actiontype)"},
    {true, "INSERT INTO Orv$TrafoActionData (Action_, Name, Value_) VALUES (:Action_, :Name, :Value_)"},
    {false, "SELECT DISTINCT TA.ID FROM Orv$TrafoAction TA JOIN Orv$TrafoActionData TD ON TD.Action_ = TA.ID "
            "WHERE TA.TrafoType = 'PIM2CSM' AND TD.Name = 'Table.SyncID' AND TD.Value_ = :SyncID"},
    {false, "SELECT DISTINCT TA.ID FROM Orv$TrafoAction TA JOIN Orv$TrafoActionData TD ON TD.Action_ = TA.ID "
            "WHERE TA.TrafoType = 'PIM2CSM' AND TD.Name = 'Column.ID' AND TD.Value_ = :ID"},
    {false, "SELECT ID FROM Orv$Class WHERE Identifier = :Identifier OR Name = :Name"},
    {false,
     "SELECT ID FROM Orv$Attribute WHERE PartOf = :ClassID AND (Identifier = :Identifier OR Name = :Name)"},
    {true, "INSERT INTO Orv$CachedQuery (ID, SyncID, Identifier, Orv$CachedQueryType, DisplayLength, Sql, "
           "IsSystem, "
           "IsGenerated) VALUES (:ID, :SyncID, :Identifier, :Orv$CachedQueryType, :DisplayLength, :Sql, "
           ":IsSystem, 'Y')"},
    {true, "UPDATE Orv$CachedQuery SET Identifier = :Identifier, Orv$CachedQueryType = :Orv$CachedQueryType, "
           "DisplayLength = :DisplayLength, Sql = :Sql WHERE ID = :ID"},
    {true, "INSERT INTO Orv$CachedQueryFixedRow (Orv$CachedQuery, KeyValue, DisplayValue) VALUES "
           "(:Orv$CachedQuery, "
           ":KeyValue, :DisplayValue)"},
    {true, "INSERT INTO Orv$Rule (ID, SyncID, Model_, Type_, Name, IsSystem, Identifier, DisplayLength) "
           "VALUES (:ID, "
           ":SyncID, :Model_, :Type_, :Name, :IsSystem, :Identifier, :DisplayLength)"},
    {true, "UPDATE Orv$Rule SET Type_ = :Type_, Identifier = :Identifier, DisplayLength = :DisplayLength "
           "WHERE ID = :ID"},
    {true,
     "INSERT INTO Orv$RuleValue (Rule_, KeyValue, DisplayValue) VALUES (:Rule_, :KeyValue, :DisplayValue)"},
};

} // namespace

TcTransformations::TcTransformations(TcTransaction& aTA, TcBaseSession& aSession)
    : TcBaseTransformation(aTA, aSession) {}

TcTransformations::TcTransformations(TcTransaction& aTA, int32_t aMetaVersion)
    : TcBaseTransformation(aTA, aMetaVersion) {}

// The statements are released in the destructor body, so they go before the other members and
// before the base class.
TcTransformations::~TcTransformations() {
    for (auto& statement : fStatements)
        statement.reset();
}

// One query object exists per kind, and asking for a kind again closes it and clears its
// parameters. A caller must therefore finish reading a result before anything it calls asks for
// the same kind, and must set all parameters anew after each call.
TcQuery& TcTransformations::Statement(TTrafoStatement aKind) {
    const auto index = static_cast<size_t>(aKind);
    std::unique_ptr<TcQuery>& statement = fStatements[index];
    if (!statement) {
        const TStatementText& text = kStatements[index];
        // The transaction is picked only here, on first use, and stays with the statement for the
        // life of the engine.
        statement = (text.OnTAM ? *fTAM : *fTAS).CreateQry(text.SQL);
    }
    statement->Close();
    statement->ClearParams();
    return *statement;
}

// The IDs are formatted into the text in place of its %d marks, in order. As the arguments can
// only be integers, no quoting is needed; text values go through the parameters of a prepared
// statement instead.
void TcTransformations::Exec(const std::string& aSQL, std::initializer_list<int32_t> aIDs) {
    IncQueryCounter();
    std::vector<FormatArg> args(aIDs.begin(), aIDs.end());
    fTAM->ExecSQL(Format(aSQL, std::span<const FormatArg>(args)));
}

// The rows are read to the end before returning, so the caller can delete or change rows while
// walking the list without an open cursor. No rows give an empty vector.
std::vector<int32_t> TcTransformations::IDs(const std::string& aSQL, std::initializer_list<int32_t> aIDs) {
    IncQueryCounter();
    std::vector<FormatArg> args(aIDs.begin(), aIDs.end());
    std::vector<int32_t> result;
    for (auto query = fTAS->ExecQry(Format(aSQL, std::span<const FormatArg>(args))); !query->Eof();
         query->Next())
        result.push_back(query->Fields(0).AsInteger());
    return result;
}

// ---- trafo log -------------------------------------------------------------------

void TcTransformations::CreateTrafo(const std::string& aTrafoType, const std::string& aActionType,
                                    const std::vector<std::string>& aParams) {
    // An odd count is refused before the action row is written, so no action is left with half a
    // pair.
    if (aParams.size() % 2 != 0)
        RaiseInternalError("CreateTrafo", "aParams should contain name, value pairs.");
    IncQueryCounter();
    TcQuery& action = Statement(TTrafoStatement::CreateTrafo);
    action.ParamByName("Trafotype").SetAsString(aTrafoType);
    action.ParamByName("Actiontype").SetAsString(aActionType);
    // The returned ID is kept because the data rows point to their action through it.
    const int64_t id = action.GetIDAndExecute("gOrv$TrafoAction");
    for (size_t k = 0; k < aParams.size(); k += 2) {
        IncQueryCounter();
        // The same query object comes back on each turn with the previous pair's parameters
        // cleared. With the action itself, three pairs cost four steps of the query counter.
        TcQuery& data = Statement(TTrafoStatement::CreateTrafoData);
        data.ParamByName("Action_").SetAsInt64(id);
        data.ParamByName("Name").SetAsString(aParams[k]);
        data.ParamByName("Value_").SetAsString(aParams[k + 1]);
        data.Execute();
    }
}

// Value_ holds text, so the number is compared in its text form: 42 is looked up as '42'. The IDs
// are collected and the query closed before the first delete, so the deletes do not run under an
// open select.
void TcTransformations::DeleteTrafosFound(TTrafoStatement aSelect, const char* aParam, int32_t aValue) {
    IncQueryCounter();
    TcQuery& query = Statement(aSelect);
    query.ParamByName(aParam).SetAsString(IntToStr(aValue));
    std::vector<int32_t> ids;
    for (query.Open(); !query.Eof(); query.Next())
        ids.push_back(query.Fields(0).AsInteger());
    query.Close();
    for (int32_t id : ids)
        DeleteTrafo(id);
}

// The select matches only PIM2CSM actions with a 'Table.SyncID' entry of this value; actions of
// other types stay in the log.
void TcTransformations::DeleteTrafosOfTable(int32_t aClassSyncID) {
    DeleteTrafosFound(TTrafoStatement::SelectTrafosForTableBySyncID, "SyncID", aClassSyncID);
}

// Takes the physical column's own ID, not a SyncID, because the log stores it under 'Column.ID'.
void TcTransformations::DeleteTrafosOfColumn(int32_t aColumnID) {
    DeleteTrafosFound(TTrafoStatement::SelectTrafosForColumnByID, "ID", aColumnID);
}

// The data rows go first, so none is ever left pointing to an action that no longer exists.
void TcTransformations::DeleteTrafo(int32_t aActionID) {
    Exec("DELETE FROM Orv$TrafoActionData WHERE Action_=%d", {aActionID});
    Exec("DELETE FROM Orv$TrafoAction WHERE ID=%d", {aActionID});
}

// ---- out of sync ------------------------------------------------------------------

void TcTransformations::ConfirmOutOfSync(const std::string& aWhat) {
    // The flag falls only after both questions were answered No. From then on later calls return
    // at once, whatever aWhat they bring; a Yes leaves the flag set.
    if (!ShowOutOfSyncWarning) return;
    // OnConfirm takes precedence over the session. With neither there is nobody to ask, and the
    // answer counts as Yes.
    auto yes = [this](const std::string& aQuestion) {
        if (OnConfirm) return OnConfirm(aQuestion);
        return Session() == nullptr || Session()->MessageDialogConfirmation(aQuestion);
    };
    // Both questions ask about cancelling, so Yes is the answer that stops the run, and the
    // deletion needs two separate No answers.
    if (yes(Format("The %s contains %s that where not created from the %s. Do you want to cancel?",
                   {TargetModelName, aWhat, SourceModelName})))
        throw EAbort("");
    if (yes(Format("All invalid %s will be deleted! Do you want to cancel?", {aWhat}))) throw EAbort("");
    ShowOutOfSyncWarning = false;
}

// ---- descriptions and mappings ------------------------------------------------------

std::string TcTransformations::Describe(int32_t aID, bool aRule, bool aByName) {
    IncQueryCounter();
    const std::string field = aByName ? "Name" : "Identifier";
    const std::string sql =
        aRule
            ? "SELECT T." + field + ", C." + field +
                  " FROM Orv$Rule R JOIN Orv$Class K ON K.ID = R.Class_ JOIN Orv$Table T ON T.SyncID = "
                  "K.SyncID "
                  "LEFT JOIN Orv$RuleAttribute RA ON RA.Rule_ = R.ID LEFT JOIN Orv$Attribute A ON A.ID = "
                  "RA.Attribute_ LEFT JOIN Orv$Column C ON C.Orv$Table = T.ID AND C.SyncID = A.SyncID WHERE "
                  "R.ID = " +
                  IntToStr(aID) + " ORDER BY RA.ID"
            : "SELECT T." + field + ", C." + field +
                  " FROM Orv$Index I JOIN Orv$Table T ON T.ID = I.Orv$Table LEFT JOIN Orv$IndexColumn IC ON "
                  "IC.Orv$Index = I.ID LEFT JOIN Orv$Column C ON C.ID = IC.Orv$Column WHERE I.ID = " +
                  IntToStr(aID) + " ORDER BY IC.ID";
    std::string table;
    TStringList columns;
    bool found = false;
    for (auto query = fTAS->ExecQry(sql); !query->Eof(); query->Next()) {
        found = true;
        table = Trim(query->Fields(0).AsString());
        // The left joins still return a row when there are no columns, with a null column name.
        // Such a row supplies the table only, and the text becomes "ORDERS ()".
        if (!query->Fields(1).IsNull()) columns.Add(Trim(query->Fields(1).AsString()));
    }
    // A rule whose class has no physical table also ends here, since that join is an inner one;
    // rule 12 is then described as "Rule 12".
    if (!found) return Format(aRule ? "Rule %d" : "Index %d", {aID});
    std::string list;
    for (int k = 0; k < columns.Count(); ++k)
        list += (k > 0 ? "," : "") + columns[k];
    return table + " (" + list + ")";
}

std::string TcTransformations::DescribeRule(int32_t aRuleID) {
    return Describe(aRuleID, true, false);
}

std::string TcTransformations::DescribeIndex(int32_t aIndexID) {
    return Describe(aIndexID, false, false);
}

std::string TcTransformations::DescribeIndexByName(int32_t aIndexID) {
    return Describe(aIndexID, false, true);
}

int32_t TcTransformations::GetNextColumnSeqNr(int32_t aTableID) {
    IncQueryCounter();
    TcQuery& query = Statement(TTrafoStatement::CSM_GetNextSeqNrForColumn);
    query.ParamByName("ID").SetAsInteger(aTableID);
    query.Open();
    // MAX over no rows yields one row holding null, so a table without columns starts at 1; with a
    // highest number of 7 the result is 8.
    const int32_t result = query.Eof() || query.Fields(0).IsNull() ? 1 : query.Fields(0).AsInteger() + 1;
    query.Close();
    return result;
}

TcTransformations::TClassCodes TcTransformations::ConvertDomainToClassCodes(
    const std::string& aRequired, const std::string& aRequiredWarning, const std::string& aDatatype) {
    TClassCodes codes;
    // Required is tested first, so a domain with both flags "Y" becomes "R"; "W" needs the warning
    // flag alone.
    codes.ORWIndicator = aRequired == "Y" ? "R" : aRequiredWarning == "Y" ? "W" : "O";
    // the class keeps the domain's type: a SMALLINT or DOUBLE PRECISION column
    // made into INTEGER or FLOAT would be rebuilt, and FLOAT loses digits
    codes.Datatype = aDatatype;
    return codes;
}

TcTransformations::TAttributeCodes
TcTransformations::ConvertColumnToAttributeCodes(const TColumnToAttributeInput& aColumn) {
    TAttributeCodes codes;
    // The first class that is set wins: the complex class, then the linked one. The simple class
    // counts only when neither is set, and without it the reference is "C" with the original
    // complex class, even if that is unset too.
    if (aColumn.ComplexClassID) {
        codes.RefersToType = "C";
        codes.RefersTo = aColumn.ComplexClassID;
    } else if (aColumn.LinkedComplexClassID) {
        codes.RefersToType = "C";
        codes.RefersTo = aColumn.LinkedComplexClassID;
    } else if (!aColumn.SimpleClassID) {
        codes.RefersToType = "C";
        codes.RefersTo = aColumn.OriginalComplexClassID;
    } else {
        codes.RefersToType = "S";
        codes.RefersTo = aColumn.SimpleClassID;
    }
    codes.RefersToIdentifier = !aColumn.LinkedForeignKeyIdentifier.empty()
                                   ? aColumn.LinkedForeignKeyIdentifier
                                   : aColumn.ForeignKeyIdentifier;
    codes.ORWIndicator = aColumn.Required == "Y" ? "R" : "O";
    // Here the warning overrides the required flag: with both "Y" the attribute gets "W", where
    // ConvertDomainToClassCodes gives "R".
    if (aColumn.RequiredWarning == "Y") codes.ORWIndicator = "W";
    return codes;
}

std::string TcTransformations::ConvertIndexToRuleType(const std::string& aPrimary,
                                                      const std::string& aUnique) {
    // Primary is tested before unique, so an index flagged as both becomes the identification rule
    // "I" and not "U".
    return aPrimary == "Y" ? "I" : aUnique == "Y" ? "U" : "S";
}

std::string TcTransformations::ConvertCachedQueryTypeToLookupruleType(const std::string& aCachedQueryType) {
    if (aCachedQueryType == "F") return "V";
    if (aCachedQueryType == "L" || aCachedQueryType == "C") return "D";
    RaiseInternalErrorFmt("TcTransformations.ConvertCachedQueryTypeToLookupruleType",
                          "Unsupported CachedQueryType %s.", {aCachedQueryType});
}

// ---- names ---------------------------------------------------------------------------

void TcTransformations::PrepareIdentifierToName() {
    fAbbreviations = std::make_unique<TcWordPairList>();
    fSynonyms = std::make_unique<TcWordPairList>();
    fCorrectWordCases = std::make_unique<TcWordPairList>();
    IncQueryCounter();
    for (auto query =
             fTAS->ExecQry("SELECT Type_, OldText, NewText FROM Orv$NameGenerationRule ORDER BY OldText");
         !query->Eof(); query->Next()) {
        const std::string type = Trim(query->Fields(0).AsString());
        // Rows of a type other than these three are skipped.
        TcWordPairList* list = type == "ABR"   ? fAbbreviations.get()
                               : type == "REP" ? fSynonyms.get()
                               : type == "CAS" ? fCorrectWordCases.get()
                                               : nullptr;
        if (list != nullptr) list->Add(query->Fields(1).AsString(), query->Fields(2).AsString());
    }
    // Set last, so a read that fails halfway leaves the flag down and the next call starts again
    // with new lists.
    fIdentifierToName_Prepared = true;
}

void TcTransformations::PrepareReservedKeywords() {
    fReservedKeywords = std::make_unique<TStringList>();
    fReservedKeywords->SetSorted(true);
    fReservedKeywords->SetCaseSensitive(false);
    // With meta version 6 or lower the keyword table is not read. The list stays empty and no
    // identifier counts as reserved.
    if (fMetaVersion > 6) {
        IncQueryCounter();
        for (auto query = fTAS->ExecQry("SELECT Keyword FROM Orv$Keyword ORDER BY Keyword"); !query->Eof();
             query->Next())
            fReservedKeywords->Add(UpperCase(Trim(query->Fields(0).AsString())));
    }
    fReservedKeywords_Prepared = true;
}

bool TcTransformations::IsReservedKeyword(const std::string& aIdentifier) {
    if (!fReservedKeywords_Prepared) PrepareReservedKeywords();
    int index;
    return fReservedKeywords->Find(aIdentifier, index);
}

std::string TcTransformations::IdentifierToName(const std::string& aIdentifier, bool aUseSynonyms,
                                                bool aUseAbbreviations) {
    if (!fIdentifierToName_Prepared) PrepareIdentifierToName();
    // A null list switches that replacement off, while the word cases are always passed. The vor::
    // prefix is needed because the member function of the same name hides the free one.
    return vor::IdentifierToName(aIdentifier, fCorrectWordCases.get(),
                                 aUseSynonyms ? fSynonyms.get() : nullptr,
                                 aUseAbbreviations ? fAbbreviations.get() : nullptr);
}

TcTransformations::TIndexOfRule TcTransformations::ConvertRuleToIndex(int32_t aRuleSyncID,
                                                                      const std::string& aRuleType,
                                                                      bool aNoPrimaryKey,
                                                                      const std::string& aClassIdentifier) {
    // The SyncID stands before the class identifier, so the cut to 31 characters shortens only the
    // class part and the number that tells the indexes apart survives. Rule 57 of type "I" on
    // CUSTOMER gives PK57_CUSTOMER.
    const std::string suffix = IntToStr(aRuleSyncID) + "_" + aClassIdentifier;
    if (aRuleType == "I") {
        // Without a primary key the identification rule is still enforced as a unique index, named
        // with UC like a "U" rule.
        if (aNoPrimaryKey) return {true, false, ("UC" + suffix).substr(0, 31)};
        return {true, true, ("PK" + suffix).substr(0, 31)};
    }
    if (aRuleType == "U") return {true, false, ("UC" + suffix).substr(0, 31)};
    if (aRuleType == "S") return {false, false, ("IX" + suffix).substr(0, 31)};
    RaiseInternalError("ConvertRuleToIndex", "Unknown rule type");
}

void TcTransformations::Execute_PIM2CSM(bool aSketchMode) {
    SketchMode = aSketchMode;
    SourceModelName = "PIM";
    TargetModelName = "CSM";
    AddToLog("Synchronizing the PIM with the PSM");
    IncIndent();
    try {
        // Declared before the run, so it is destroyed after it and covers the run's whole
        // lifetime, also when Execute throws.
        TcOwnReadsScope ownReads(*this);
        TcPIM2CSMRun run(*this);
        run.Execute();
    } catch (...) {
        // The indent is taken back on the failing path too, so the caller's later log lines keep
        // their depth; the exception passes on unchanged.
        DecIndent();
        throw;
    }
    DecIndent();
}

} // namespace vor
