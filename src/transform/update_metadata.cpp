// The catalogue update of the physical model: every model row in scope is
// marked missing, the catalogue's domains, tables, columns, indexes and
// foreign keys are compared with the rows and marked new, unchanged or
// changed (with the change lines in DeltaComment), and what is still
// missing at the end is deleted. Catalogue names travel as parameters.
#include "core/exceptions.hpp"
#include "core/text_routines.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "memdb/datatype_conversion.hpp"
#include "memdb/memdb_types.hpp"
#include "transform/metadata_sync.hpp"

namespace vor {

namespace {

//! A number as the change lines write it: "NULL" for none (-1).
std::string Number(int32_t aValue) {
    // Any negative number counts as none here, which matches OrNull below: what a change line
    // shows as NULL is also stored as NULL.
    return aValue < 0 ? "NULL" : IntToStr(aValue);
}

// Callers choose aNone by meaning: -1 where a NULL must stay apart from a real 0, as with a blob
// subtype, and 0 where a NULL counts as zero, as with a scale.
int32_t IntOr(const TcQueryField& aField, int32_t aNone) {
    return aField.IsNull() ? aNone : aField.AsInteger();
}

// Puts the old and the new text on indented lines of their own. A default going from DEFAULT 0 to
// DEFAULT 1 gives four lines: the heading, "   DEFAULT 0", "to" and "   DEFAULT 1". An empty text
// leaves a line with just the indent.
std::string TextChange(const char* aHeading, const std::string& aOld, const std::string& aNew) {
    return std::string(aHeading) + "\r\n   " + aOld + "\r\nto\r\n   " + aNew;
}

//! A statement on the transaction with its named parameters set (text, or NULL for nullopt).
void Run(TcTransaction& aTA, const std::string& aSQL,
         const std::vector<std::pair<std::string, std::optional<std::string>>>& aParams) {
    auto q = aTA.CreateQry(aSQL);
    for (const auto& [name, value] : aParams) {
        // An empty string is still sent as text. A caller that wants NULL for empty text has to
        // pass the value through OrNull first.
        if (value) {
            q->ParamByName(name).SetAsString(*value);
        } else {
            q->ParamByName(name).Clear();
        }
    }
    q->Execute();
}

// Returns an opened query that the caller owns, standing on the first row or at Eof when nothing
// matches. Row IDs travel as text parameters too, so the callers keep IDs as strings.
std::unique_ptr<TcQuery> Open(TcTransaction& aTA, const std::string& aSQL,
                              const std::vector<std::pair<std::string, std::string>>& aParams) {
    auto q = aTA.CreateQry(aSQL);
    for (const auto& [name, value] : aParams)
        q->ParamByName(name).SetAsString(value);
    q->Open();
    return q;
}

//! The change lines joined by a carriage return and line feed.
std::string JoinedLines(const TStringList& aLines) {
    // The separator goes in front of each line but the first, so there is no trailing line break,
    // and an empty list gives an empty string.
    std::string text;
    for (int k = 0; k < aLines.Count(); ++k)
        text += (k == 0 ? "" : "\r\n") + aLines[k];
    return text;
}

// Lets a rule or default that the catalogue does not have be stored as NULL instead of as an empty
// string.
std::optional<std::string> OrNull(const std::string& aText) {
    if (aText.empty()) return std::nullopt;
    return aText;
}

// The counterpart of IntOr with -1: a missing number is held as -1, written as NULL and read back
// as -1, so the next run sees no change. Zero is a real value and is written as "0".
std::optional<std::string> OrNull(int32_t aValue) {
    if (aValue < 0) return std::nullopt;
    return IntToStr(aValue);
}

} // namespace

// Unquoted names are kept in upper case in the catalogue, so the name is trimmed and upper-cased
// before it is used as a parameter. An empty result selects the whole database; the methods test
// fSingleTableName.empty() to choose between the two scopes.
TcUpdateMetaData::TcUpdateMetaData(TcTransaction& aTA, const std::string& aTableName, int32_t aMetaVersion)
    : TcCompareBase(aTA), fSingleTableName(UpperCase(Trim(aTableName))), fMetaVersion(aMetaVersion) {}

std::string TcUpdateMetaData::Title(const std::string& aDatabaseName) const {
    if (fSingleTableName.empty()) return Format("%s: Updating Metadata.", {aDatabaseName});
    return Format("%s: Updating Metadata for table %s.", {aDatabaseName, fSingleTableName});
}

std::string TcUpdateMetaData::DeveloperLogActionName() const {
    if (fSingleTableName.empty()) return "Update Metadata";
    return Format("Update Metadata for table %s", {fSingleTableName});
}

// Estimates the progress total from the catalogue and keeps the separate counts in the members.
// The real number of steps can differ, because pass 2 steps once for each row it deletes and pass
// 1 passes over some columns and indexes without a step.
int32_t TcUpdateMetaData::NrSteps() {
    const bool one = !fSingleTableName.empty();
    // The Table parameter is set just in a single-table run, so a statement given to this helper
    // must contain :Table in that case and must not contain it otherwise.
    auto count = [&](const std::string& aSQL) {
        auto q = Open(fTA, aSQL,
                      one ? std::vector<std::pair<std::string, std::string>>{{"Table", fSingleTableName}}
                          : std::vector<std::pair<std::string, std::string>>{});
        return q->Fields(0).AsInteger();
    };
    fNrOfDomains = count(one ? "SELECT Count(*) FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON "
                               "RF.RDB$FIELD_SOURCE=F.RDB$FIELD_NAME WHERE RDB$RELATION_NAME=:Table "
                             : "SELECT Count(*) FROM RDB$FIELDS WHERE RDB$SYSTEM_FLAG<>1");
    // The filter begins with AND, so it can only be appended to a statement that already has a
    // WHERE clause and ends in a blank.
    const std::string filter = one ? "AND RDB$RELATION_NAME=:Table" : "";
    fNrOfTables = count("SELECT Count(*) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG<>1 " + filter);
    fNrOfColumns = count("SELECT Count(*) FROM RDB$RELATION_FIELDS WHERE RDB$SYSTEM_FLAG<>1 " + filter);
    fNrOfIndexes = count("SELECT Count(*) FROM RDB$INDICES WHERE RDB$SYSTEM_FLAG<>1 " + filter);
    // Domains, tables and columns count twice, for the comparing pass and the deleting pass;
    // indexes step once and foreign keys do not step at all. With 10 domains, 5 tables, 40 columns
    // and 8 indexes the total is 2 * 55 + 8 = 118.
    return 2 * (fNrOfDomains + fNrOfTables + fNrOfColumns) + fNrOfIndexes;
}

// Compares each catalogue domain in scope with the Orv$Domain row of the same identifier,
// inserting it or updating the columns that differ. It has to run before HandleColumnsPass1, which
// looks up the domain IDs stored here.
void TcUpdateMetaData::HandleDomainsPass1() {
    const bool one = !fSingleTableName.empty();
    // A single-table run leaves this block out. Its query returns just the domains of that table,
    // so marking all domains as missing would make pass 2 delete those used by other tables.
    if (!one) {
        // The order matters: the links from the columns are cleared before the keys and indexes
        // they point to are deleted, and index columns go before their indexes. Since these tables
        // are emptied here, HandleConstraints afterwards inserts keys and indexes afresh with
        // state 'N' in a full run.
        for (const char* sql :
             {"UPDATE Orv$Column SET Orv$ForeignKey = NULL WHERE Orv$ForeignKey IS NOT NULL",
              "UPDATE Orv$Column SET Orv$Index = NULL WHERE Orv$Index IS NOT NULL",
              "DELETE FROM Orv$ForeignKey", "DELETE FROM Orv$IndexColumn", "DELETE FROM Orv$Index",
              "UPDATE Orv$Domain SET DeltaState='M' "})
            fTA.ExecSQL(sql);
    }
    auto domains = Open(
        fTA,
        std::string("SELECT RDB$FIELD_NAME, RDB$FIELD_TYPE, RDB$FIELD_LENGTH, RDB$FIELD_SCALE, "
                    "RDB$FIELD_PRECISION, RDB$FIELD_SUB_TYPE, RDB$SEGMENT_LENGTH, RDB$VALIDATION_SOURCE, "
                    "RDB$DEFAULT_SOURCE, RDB$CHARACTER_LENGTH FROM RDB$FIELDS WHERE RDB$SYSTEM_FLAG<>1 ") +
            (one ? "AND RDB$FIELD_NAME IN (SELECT RDB$FIELD_SOURCE  FROM RDB$RELATION_FIELDS  WHERE "
                   "RDB$RELATION_NAME=:Table)"
                 : ""),
        one ? std::vector<std::pair<std::string, std::string>>{{"Table", fSingleTableName}}
            : std::vector<std::pair<std::string, std::string>>{});
    // The catalogue query stays open for the whole loop while the statements inside write to
    // Orv$Domain on the same transaction. It reads RDB$FIELDS, so the writes do not touch the rows
    // it walks through.
    for (; !domains->Eof(); domains->Next()) {
        // Catalogue names can come padded with blanks. Without the trim they would be stored that
        // way and would spoil the comparisons and messages.
        const std::string name = Trim(domains->Fields(0).AsString());
        // RDB$FIELD_LENGTH is in bytes, RDB$CHARACTER_LENGTH in characters, and the latter is
        // preferred where it is set. A VARCHAR(20) in a character set of four bytes per character
        // has 80 and 20, and 20 is used.
        const int32_t length =
            domains->Fields(9).IsNull() ? domains->Fields(2).AsInteger() : domains->Fields(9).AsInteger();
        // A NULL scale or precision is passed as 0, but a NULL subtype as -1, so that the
        // conversion can tell a missing subtype from subtype 0.
        const TLogicalType type = ConvertIBDatatypeToLogicalDatatype(
            domains->Fields(1).AsInteger(), length, IntOr(domains->Fields(3), 0),
            IntOr(domains->Fields(4), 0), IntOr(domains->Fields(5), -1));
        // Types are compared by the text of the logical type. Two catalogue types that map to the
        // same logical type therefore do not count as a datatype change.
        const std::string datatype = LogicalDatatypeToStr(type.Datatype);
        const std::string validation = Trim(domains->Fields(7).AsString());
        const std::string defaultSource = Trim(domains->Fields(8).AsString());
        const int32_t subType = IntOr(domains->Fields(5), -1), segment = IntOr(domains->Fields(6), -1);
        // The identifier is the sole key of the lookup. A domain renamed in the database shows up
        // as one new domain and, in a full run, one missing domain.
        auto found = Open(
            fTA,
            "SELECT    ID, Identifier, Name, DeltaState, Datatype, Length_, Scale_,    IBValidationRule, "
            "IBDefaultValue, IBBlobSubtype, IBBlobSegmentLength FROM Orv$Domain WHERE Identifier=:Name",
            {{"Name", name}});
        if (found->Eof()) {
            // A new row takes the catalogue name as its Name as well. The update branch below does
            // not write Name, so a different name given to the row later survives the following
            // runs.
            Run(fTA,
                "INSERT INTO Orv$Domain (   ID, Identifier, Name, DeltaState, Datatype, Length_, Scale_,    "
                "IBValidationRule, IBDefaultValue, IBBlobSubtype, IBBlobSegmentLength) VALUES (   "
                "GEN_ID(gOrv$Domain, 1), :Identifier, :Name, 'N', :Datatype, :Length_, :Scale_,    "
                ":IBValidationRule, "
                ":IBDefaultvalue, :IBBlobSubtype, :IBBlobSegmentLength)",
                {{"Identifier", name},
                 {"Name", name},
                 {"Datatype", datatype},
                 {"Length_", OrNull(type.Length)},
                 {"Scale_", OrNull(type.Scale)},
                 {"IBValidationRule", OrNull(validation)},
                 {"IBDefaultvalue", OrNull(defaultSource)},
                 {"IBBlobSubtype", OrNull(subType)},
                 {"IBBlobSegmentLength", OrNull(segment)}});
        } else {
            // Removes the change lines of an earlier run before comparing, because a domain that
            // turns out unchanged gets no new comment that would overwrite them.
            Run(fTA,
                "UPDATE Orv$Domain SET DeltaComment=NULL WHERE Identifier=:Identifier AND       DeltaComment "
                "IS NOT NULL",
                {{"Identifier", name}});
            TStringList lines;
            // Notes one change line and writes the new value at once, one statement per changed
            // column. A column name cannot be a parameter, so aColumn is joined into the SQL and
            // must be a literal from this code; the value itself goes through a parameter.
            auto change = [&](const std::string& aLine, const char* aColumn,
                              const std::optional<std::string>& aValue) {
                lines.Add(aLine);
                Run(fTA,
                    std::string("UPDATE Orv$Domain SET ") + aColumn + "=:Value WHERE Identifier=:Identifier",
                    {{"Value", aValue}, {"Identifier", name}});
            };
            const std::string storedType = Trim(found->FieldByName("Datatype").AsString());
            // The stored numbers are read with -1 for NULL, the same mark the catalogue side uses,
            // so NULL against NULL compares as equal.
            const int32_t storedLength = IntOr(found->FieldByName("Length_"), -1);
            const int32_t storedScale = IntOr(found->FieldByName("Scale_"), -1);
            const std::string storedValidation = Trim(found->FieldByName("IBValidationRule").AsString());
            const std::string storedDefault = Trim(found->FieldByName("IBDefaultValue").AsString());
            const int32_t storedSubType = IntOr(found->FieldByName("IBBlobSubtype"), -1);
            const int32_t storedSegment = IntOr(found->FieldByName("IBBlobSegmentLength"), -1);
            if (storedType != datatype)
                change(Format("Datatype changed from %s to %s", {storedType, datatype}), "Datatype",
                       datatype);
            // A stored length of 30 against 50 in the catalogue gives "Length changed from 30 to
            // 50"; a stored NULL gives "from NULL to 50".
            if (storedLength != type.Length)
                change(Format("Length changed from %s to %s", {Number(storedLength), Number(type.Length)}),
                       "Length_", OrNull(type.Length));
            if (storedScale != type.Scale)
                change(Format("Scale changed from %s to %s", {Number(storedScale), Number(type.Scale)}),
                       "Scale_", OrNull(type.Scale));
            if (storedValidation != validation)
                change(TextChange("Validation rule changed from:", storedValidation, validation),
                       "IBValidationRule", OrNull(validation));
            if (storedDefault != defaultSource)
                change(TextChange("Default value changed from:", storedDefault, defaultSource),
                       "IBDefaultValue", OrNull(defaultSource));
            if (storedSubType != subType)
                change(Format("Blob subtype changed from %s to %s", {Number(storedSubType), Number(subType)}),
                       "IBBlobSubtype", OrNull(subType));
            if (storedSegment != segment)
                change(Format("Blob Segment Length changed from %s to %s",
                              {Number(storedSegment), Number(segment)}),
                       "IBBlobSegmentLength", OrNull(segment));
            // The collected lines decide the state: one line is enough to make the domain changed.
            const std::string state(1, lines.Empty() ? cDeltaUnchanged : cDeltaChanged);
            // A comparison with NULL is not true in SQL, so a row that has no state yet needs the
            // separate IS NULL test to be updated. Rows already in the right state are not written
            // again.
            Run(fTA,
                "UPDATE Orv$Domain SET DeltaState=:DeltaState WHERE Identifier=:Identifier AND (DeltaState "
                "<> "
                ":DeltaState OR DeltaState IS NULL)",
                {{"DeltaState", state}, {"Identifier", name}});
            if (!lines.Empty())
                Run(fTA, "UPDATE Orv$Domain SET DeltaComment=:DeltaComment WHERE Identifier=:Identifier",
                    {{"DeltaComment", JoinedLines(lines)}, {"Identifier", name}});
        }
        Step();
    }
}

// Marks the tables in scope as missing, then sets the mark of each one found in the catalogue to
// new or unchanged. A table is compared by its name alone, so it does not become changed, even
// when its columns do.
void TcUpdateMetaData::HandleTablesPass1() {
    const bool one = !fSingleTableName.empty();
    // The same table name is needed in two forms, because Open takes plain strings as parameter
    // values and Run takes optional ones.
    const std::vector<std::pair<std::string, std::string>> table =
        one ? std::vector<std::pair<std::string, std::string>>{{"Table", fSingleTableName}}
            : std::vector<std::pair<std::string, std::string>>{};
    // In a single-table run the other tables keep their state. If the requested table no longer
    // exists in the catalogue, its row stays at 'M' and HandleTablesPass2 deletes it.
    Run(fTA, std::string("UPDATE Orv$Table SET DeltaState='M' ") + (one ? "WHERE Identifier=:Table" : ""),
        one ? std::vector<std::pair<std::string, std::optional<std::string>>>{{"Table", fSingleTableName}}
            : std::vector<std::pair<std::string, std::optional<std::string>>>{});
    std::vector<std::string> names;
    // The names are read into a list first, so the catalogue query is closed before the loop below
    // starts to write. Views are rows of RDB$RELATIONS as well and come along.
    for (auto q = Open(fTA,
                       std::string("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG<>1 ") +
                           (one ? "AND RDB$RELATION_NAME=:Table" : ""),
                       table);
         !q->Eof(); q->Next())
        names.push_back(Trim(q->Fields(0).AsString()));
    for (const std::string& name : names) {
        // The query is a temporary that is destroyed once the condition has been evaluated, so it
        // is gone before either branch runs its own statement.
        if (Open(fTA, "SELECT    ID, Identifier, Name, PluralName FROM Orv$Table WHERE Identifier=:Name",
                 {{"Name", name}})
                ->Eof()) {
            // Name and PluralName both start as the identifier. Later runs do not write them, so
            // edited names are kept.
            Run(fTA,
                "INSERT INTO Orv$Table (   ID, Identifier, Name, PluralName, DeltaState) VALUES (   "
                "GEN_ID(gOrv$Table, "
                "1), :Identifier, :Name, :PluralName, 'N')",
                {{"Identifier", name}, {"Name", name}, {"PluralName", name}});
        } else {
            Run(fTA,
                "UPDATE Orv$Table SET DeltaState='U' WHERE Identifier=:Identifier AND (DeltaState <> 'U' OR "
                "DeltaState IS NULL)",
                {{"Identifier", name}});
        }
        Step();
    }
}

// Needs the first passes of domains and tables to have run, since each column is stored with the
// IDs of its table and its domain. A column is recognised by its name within its table, so a
// renamed column becomes one new and one missing row.
void TcUpdateMetaData::HandleColumnsPass1() {
    const bool one = !fSingleTableName.empty();
    // Orv$Column holds the ID of its table and not the name, hence the subselect that limits the
    // marking to one table.
    Run(fTA,
        std::string("UPDATE Orv$Column SET DeltaState='M' ") +
            (one ? "WHERE Orv$Table IN (SELECT ID FROM Orv$Table WHERE Identifier=:Table) " : ""),
        one ? std::vector<std::pair<std::string, std::optional<std::string>>>{{"Table", fSingleTableName}}
            : std::vector<std::pair<std::string, std::optional<std::string>>>{});
    // One catalogue column with its names already trimmed. Position is zero-based as in the
    // catalogue; the stored SeqNr is one higher.
    struct TField {
        std::string Name, Table, Domain, Default;
        bool Required;
        int32_t Position;
    };
    std::vector<TField> fields;
    // Sorting by table and position makes the generator hand out IDs for new columns in the order
    // they have in the table. Fields(4) is taken before Fields(3) below because TField lists its
    // strings ahead of the flag and the position.
    for (auto q =
             Open(fTA,
                  std::string(
                      "SELECT    RDB$FIELD_NAME,    RDB$RELATION_NAME,    RDB$FIELD_SOURCE,    "
                      "RDB$NULL_FLAG,    RDB$DEFAULT_SOURCE,    RDB$FIELD_POSITION FROM RDB$RELATION_FIELDS "
                      "WHERE RDB$SYSTEM_FLAG<>1 ") +
                      (one ? "AND RDB$RELATION_NAME=:Table " : "") +
                      "ORDER BY RDB$RELATION_NAME, RDB$FIELD_POSITION",
                  one ? std::vector<std::pair<std::string, std::string>>{{"Table", fSingleTableName}}
                      : std::vector<std::pair<std::string, std::string>>{});
         !q->Eof(); q->Next())
        fields.push_back({Trim(q->Fields(0).AsString()), Trim(q->Fields(1).AsString()),
                          Trim(q->Fields(2).AsString()), Trim(q->Fields(4).AsString()),
                          IntOr(q->Fields(3), 0) == 1, IntOr(q->Fields(5), 0)});
    for (const TField& field : fields) {
        auto tableRow = Open(fTA, "SELECT ID FROM Orv$Table WHERE Identifier=:Name", {{"Name", field.Table}});
        auto domainRow =
            Open(fTA, "SELECT ID FROM Orv$Domain WHERE Identifier=:Name", {{"Name", field.Domain}});
        // A column whose table or domain has no row of its own is passed over without a step. If
        // it was stored before, it keeps the 'M' set above and is deleted in pass 2.
        if (tableRow->Eof() || domainRow->Eof()) continue;
        const std::string tableID = tableRow->Fields(0).AsString(),
                          domainID = domainRow->Fields(0).AsString();
        // Position 0 in the catalogue becomes SeqNr 1.
        const std::string seqNr = IntToStr(field.Position + 1), required = field.Required ? "Y" : "N";
        // The table ID is part of the key because the same column name can occur in many tables.
        auto found =
            Open(fTA,
                 "SELECT    ID, SeqNr, Identifier, Name, ShortName, Orv$Table, Orv$Domain, Required,    "
                 "IBDefaultValue FROM Orv$Column WHERE    Identifier=:Name AND    Orv$Table=:TableID",
                 {{"Name", field.Name}, {"TableID", tableID}});
        if (found->Eof()) {
            Run(fTA,
                "INSERT INTO Orv$Column (   ID, SeqNr, Identifier, Name, ShortName, Orv$Table, Orv$Domain,   "
                " Required, "
                "IBDefaultValue, DeltaState) VALUES (   GEN_ID(gOrv$Column, 1), :SeqNr, :Identifier, :Name, "
                ":ShortName, "
                ":Orv$Table, :Orv$Domain,    :Required, :IBDefaultValue, 'N')",
                {{"SeqNr", seqNr},
                 {"Identifier", field.Name},
                 {"Name", field.Name},
                 {"ShortName", field.Name},
                 {"Orv$Table", tableID},
                 {"Orv$Domain", domainID},
                 {"Required", required},
                 {"IBDefaultValue", OrNull(field.Default)}});
        } else {
            // The two parameters that identify the row. Each statement below works on a copy and
            // adds its own parameter, so key itself stays as it is.
            const std::vector<std::pair<std::string, std::optional<std::string>>> key = {
                {"Identifier", field.Name}, {"TableID", tableID}};
            // Fetches the name of the old domain for the change line. That row must still exist,
            // so missing domains may be deleted only after this pass. A column without a domain
            // looks for ID 0, and when no row is found the name stays empty.
            auto storedDomain = Open(fTA, "SELECT Identifier FROM Orv$Domain WHERE ID=:ID",
                                     {{"ID", IntToStr(IntOr(found->FieldByName("Orv$Domain"), 0))}});
            const std::string storedDomainName =
                storedDomain->Eof() ? "" : Trim(storedDomain->Fields(0).AsString());
            Run(fTA,
                "UPDATE Orv$Column SET DeltaComment=NULL WHERE Identifier=:Identifier AND Orv$Table=:TableID "
                "AND       "
                "DeltaComment IS NOT NULL",
                key);
            TStringList lines;
            // Works like the helper for domains, but finds the row by column name and table ID; a
            // statement without the table ID would change columns of the same name in other
            // tables.
            auto change = [&](const std::string& aLine, const char* aAssignment,
                              const std::optional<std::string>& aValue) {
                lines.Add(aLine);
                auto params = key;
                params.emplace_back("Value", aValue);
                Run(fTA,
                    std::string("UPDATE Orv$Column SET ") + aAssignment +
                        "=:Value WHERE Identifier=:Identifier AND Orv$Table=:TableID",
                    params);
            };
            const int32_t storedSeqNr = IntOr(found->FieldByName("SeqNr"), 0);
            if (storedSeqNr != field.Position + 1)
                change(Format("SeqNr changed from %d to %d", {storedSeqNr, field.Position + 1}), "SeqNr",
                       seqNr);
            // The IDs are compared, not the definitions. A column moved to another domain counts
            // as changed even when both domains have the same type and length.
            if (found->FieldByName("Orv$Domain").AsString() != domainID)
                change(Format("Domain changed from %s to %s", {storedDomainName, field.Domain}), "Orv$Domain",
                       domainID);
            // Whatever is not "Y", NULL included, is read as "N". A row without a value is then
            // not reported as changed when the column is not required.
            const std::string storedRequired =
                Trim(found->FieldByName("Required").AsString()) == "Y" ? "Y" : "N";
            if (storedRequired != required)
                change(Format("Required changed from %s to %s", {storedRequired, required}), "Required",
                       required);
            const std::string storedDefault = Trim(found->FieldByName("IBDefaultValue").AsString());
            if (storedDefault != field.Default)
                change(TextChange("Default value changed from:", storedDefault, field.Default),
                       "IBDefaultValue", OrNull(field.Default));
            auto params = key;
            params.emplace_back("DeltaState",
                                std::string(1, lines.Empty() ? cDeltaUnchanged : cDeltaChanged));
            Run(fTA,
                "UPDATE Orv$Column SET DeltaState=:DeltaState WHERE Identifier=:Identifier AND "
                "Orv$Table=:TableID",
                params);
            if (!lines.Empty()) {
                // Replaces the DeltaState entry, the last one in the list, because the next
                // statement has a DeltaComment parameter in its place.
                params.back() = {"DeltaComment", JoinedLines(lines)};
                Run(fTA,
                    "UPDATE Orv$Column SET DeltaComment=:DeltaComment WHERE Identifier=:Identifier AND "
                    "Orv$Table=:TableID",
                    params);
            }
        }
        Step();
    }
}

// Both parts look up rows in Orv$Column, so the first column pass must be done before. Foreign key
// constraints are left out by HandleIndexes and read by HandleForeignKeys.
void TcUpdateMetaData::HandleConstraints() {
    HandleIndexes();
    HandleForeignKeys();
}

// Does marking, comparing and deleting in one go, as there is no second pass for indexes. The
// index columns and the links from Orv$Column are not compared but rebuilt from the catalogue.
void TcUpdateMetaData::HandleIndexes() {
    const bool one = !fSingleTableName.empty();
    // The name of this column is supplied by a method and cannot be a parameter, so it is joined
    // into the statements. The SELECT gives it the alias InternalIdentifier, so that reading the
    // field does not depend on the real name.
    const std::string link = InternalIdentifierColumn();
    const auto table =
        one ? std::vector<std::pair<std::string, std::optional<std::string>>>{{"Table", fSingleTableName}}
            : std::vector<std::pair<std::string, std::optional<std::string>>>{};
    // Fits both statements below, because Orv$Index and Orv$Column each have an Orv$Table column.
    const std::string inTable = "Orv$Table IN (SELECT ID FROM Orv$Table WHERE Identifier=:Table) ";
    Run(fTA, "UPDATE Orv$Index SET DeltaState='M' " + (one ? "WHERE " + inTable : ""), table);
    // A full run drops all index columns at once. A single-table run keeps those of other tables
    // and deletes them per index further down.
    if (!one) fTA.ExecSQL("DELETE FROM Orv$IndexColumn");
    // Clears the links first, so that no column in scope still points to an index that is deleted
    // at the end. The loop sets them again for the indexes it finds.
    Run(fTA,
        "UPDATE Orv$Column SET Orv$Index = NULL WHERE Orv$Index IS NOT NULL " + (one ? "AND " + inTable : ""),
        table);
    // Name is the name of the index itself, Identifier that of its constraint if it has one. A
    // primary key constraint PK_ORDERS on an index RDB$PRIMARY1 has the Identifier PK_ORDERS and
    // the Name RDB$PRIMARY1; a plain index has the same text in both.
    struct TIndex {
        std::string Table, Name, Identifier;
        bool Primary, Unique;
        int32_t Count;
    };
    std::vector<TIndex> indexes;
    // The outer join keeps indexes that belong to no constraint. Their constraint type is NULL,
    // and so may be the system flag; a <> test alone would drop such rows, hence the IS NULL
    // alternatives.
    for (auto q = Open(
             fTA,
             std::string("SELECT    I.RDB$RELATION_NAME, C.RDB$CONSTRAINT_TYPE, C.RDB$CONSTRAINT_NAME, "
                         "I.RDB$INDEX_NAME, I.RDB$UNIQUE_FLAG, I.RDB$SEGMENT_COUNT FROM    RDB$Indices I    "
                         "LEFT OUTER JOIN RDB$RELATION_CONSTRAINTS C ON I.RDB$INDEX_NAME=C.RDB$INDEX_NAME "
                         "WHERE    (I.RDB$SYSTEM_FLAG<>1 OR I.RDB$SYSTEM_FLAG IS NULL) AND    "
                         "(C.RDB$Constraint_Type<>'FOREIGN KEY' OR C.RDB$Constraint_Type IS NULL) ") +
                 (one ? "AND I.RDB$RELATION_NAME=:Table " : "") +
                 "ORDER BY    I.RDB$RELATION_NAME, C.RDB$CONSTRAINT_TYPE, I.RDB$INDEX_ID",
             one ? std::vector<std::pair<std::string, std::string>>{{"Table", fSingleTableName}}
                 : std::vector<std::pair<std::string, std::string>>{});
         !q->Eof(); q->Next()) {
        const std::string constraint = Trim(q->Fields(2).AsString()), name = Trim(q->Fields(3).AsString());
        indexes.push_back({Trim(q->Fields(0).AsString()), name, constraint.empty() ? name : constraint,
                           CompareText(Trim(q->Fields(1).AsString()), "PRIMARY KEY") == 0,
                           IntOr(q->Fields(4), 0) == 1, IntOr(q->Fields(5), 0)});
    }
    for (const TIndex& index : indexes) {
        auto tableRow = Open(fTA, "SELECT ID FROM Orv$Table WHERE Identifier=:Name", {{"Name", index.Table}});
        // An index on a table that is not stored is left out. A row it had before stays marked 'M'
        // and is deleted at the end of this method.
        if (tableRow->Eof()) continue;
        const std::string tableID = tableRow->Fields(0).AsString();
        // This is just a message: the index is still stored like the others, and without a handler
        // the run goes on silently.
        if (index.Primary && index.Count > 1 && OnMessage)
            OnMessage(
                Format("The primary key of the table %s spans more than one column. Vorlane cannot handle "
                       "non-object-relational tables.",
                       {index.Table}));
        // Either name is enough for a match. If a constraint is renamed but its index keeps its
        // name, or the other way round, the row is found and reported as changed instead of being
        // replaced.
        auto found = Open(
            fTA,
            "SELECT    ID, Identifier, " + link +
                " InternalIdentifier, Orv$Table, Primary_, Unique_, "
                "NrColumns, DeltaState, DeltaComment FROM    Orv$Index WHERE    Identifier=:Identifier OR " +
                link + "=:Name ",
            {{"Identifier", index.Identifier}, {"Name", index.Name}});
        std::string indexID;
        if (found->Eof()) {
            // Built by hand and not through Run, because the new ID is needed afterwards for the
            // index columns and the column link. :ID is not set here; GetIDAndExecute takes care
            // of it with the generator and returns the ID.
            auto insert = fTA.CreateQry(
                "INSERT INTO Orv$Index (   ID, Identifier, " + link +
                ", Orv$Table, Primary_, Unique_, NrColumns,    DeltaState) VALUES (   :ID, "
                ":Identifier, :InternalIdentifier, :Orv$Table, :Primary_, :Unique_, :NrColumns, "
                "   'N') ");
            insert->ParamByName("Identifier").SetAsString(index.Identifier);
            insert->ParamByName("InternalIdentifier").SetAsString(index.Name);
            insert->ParamByName("Orv$Table").SetAsString(tableID);
            insert->ParamByName("Primary_").SetAsString(index.Primary ? "Y" : "N");
            insert->ParamByName("Unique_").SetAsString(index.Unique ? "Y" : "N");
            insert->ParamByName("NrColumns").SetAsInteger(index.Count);
            indexID = IntToStr(static_cast<int32_t>(insert->GetIDAndExecute("gOrv$Index")));
        } else {
            // From here on the row is addressed by its ID, since the updates below may change both
            // names it was found by.
            indexID = found->FieldByName("ID").AsString();
            Run(fTA, "UPDATE Orv$Index SET DeltaComment=NULL WHERE ID=:ID", {{"ID", indexID}});
            TStringList lines;
            // Takes the column as a string and not as a literal, because one of the columns
            // written is the one named by link.
            auto change = [&](const std::string& aLine, const std::string& aColumn,
                              const std::string& aValue) {
                lines.Add(aLine);
                Run(fTA, "UPDATE Orv$Index SET " + aColumn + "=:Value WHERE ID=:ID",
                    {{"Value", aValue}, {"ID", indexID}});
            };
            const std::string storedIdentifier = Trim(found->FieldByName("Identifier").AsString());
            const std::string storedName = Trim(found->FieldByName("InternalIdentifier").AsString());
            const std::string storedPrimary = Trim(found->FieldByName("Primary_").AsString());
            const std::string storedUnique = Trim(found->FieldByName("Unique_").AsString());
            const int32_t storedCount = IntOr(found->FieldByName("NrColumns"), 0);
            if (storedIdentifier != index.Identifier)
                change(Format("Identifier changed from %s to %s", {storedIdentifier, index.Identifier}),
                       "Identifier", index.Identifier);
            if (storedName != index.Name)
                change(Format("Internal identifier changed from %s to %s", {storedName, index.Name}), link,
                       index.Name);
            if (storedPrimary != (index.Primary ? "Y" : "N"))
                change(Format("Primary indicator changed from %s to %s",
                              {storedPrimary, std::string(index.Primary ? "Y" : "N")}),
                       "Primary_", index.Primary ? "Y" : "N");
            if (storedUnique != (index.Unique ? "Y" : "N"))
                change(Format("Unique indicator changed from %s to %s",
                              {storedUnique, std::string(index.Unique ? "Y" : "N")}),
                       "Unique_", index.Unique ? "Y" : "N");
            if (storedCount != index.Count)
                change(Format("Nr columns changed from %d to %d", {storedCount, index.Count}), "NrColumns",
                       IntToStr(index.Count));
            // The ID of the old table is turned into a name for the change line; if that table has
            // no row any more, the name is left empty.
            if (found->FieldByName("Orv$Table").AsString() != tableID) {
                auto old = Open(fTA, "SELECT Identifier FROM Orv$Table WHERE ID=:ID",
                                {{"ID", found->FieldByName("Orv$Table").AsString()}});
                change(Format("Table changed from %s to %s",
                              {old->Eof() ? std::string() : Trim(old->Fields(0).AsString()), index.Table}),
                       "Orv$Table", tableID);
            }
            Run(fTA, "UPDATE Orv$Index SET DeltaState=:DeltaState WHERE ID=:ID",
                {{"DeltaState", std::string(1, lines.Empty() ? cDeltaUnchanged : cDeltaChanged)},
                 {"ID", indexID}});
            if (!lines.Empty())
                Run(fTA, "UPDATE Orv$Index SET DeltaComment=:DeltaComment WHERE ID=:ID",
                    {{"DeltaComment", JoinedLines(lines)}, {"ID", indexID}});
            // The columns are inserted again below, so the old ones must go first or they would be
            // there twice. In a full run the table was already emptied at the start.
            if (one) Run(fTA, "DELETE FROM Orv$IndexColumn WHERE Orv$Index=:ID", {{"ID", indexID}});
        }
        std::vector<std::string> columns;
        // Turns the segments of the index into column IDs, in index order. An index on an
        // expression has no segments and so gets no index columns.
        for (auto q = Open(
                 fTA,
                 "SELECT C.ID FROM RDB$INDEX_SEGMENTS S JOIN Orv$Column C ON C.Orv$Table=:TableID AND "
                 "C.Identifier=S.RDB$FIELD_NAME WHERE S.RDB$INDEX_NAME=:Name ORDER BY S.RDB$FIELD_POSITION",
                 {{"TableID", tableID}, {"Name", index.Name}});
             !q->Eof(); q->Next())
            columns.push_back(q->Fields(0).AsString());
        // SeqNr is counted from the list and starts at 1, so two columns get 1 and 2.
        for (size_t k = 0; k < columns.size(); ++k)
            Run(fTA,
                "INSERT INTO Orv$IndexColumn (ID, Orv$Column, Orv$Index, SeqNr) VALUES "
                "(GEN_ID(gOrv$IndexColumn, 1), "
                ":Column, :Index, :SeqNr) ",
                {{"Column", columns[k]},
                 {"Index", indexID},
                 {"SeqNr", IntToStr(static_cast<int32_t>(k) + 1)}});
        // A column is linked to an index that covers it alone. If several such indexes exist for
        // one column, the one handled last stays in the link.
        if (columns.size() == 1)
            Run(fTA, "UPDATE Orv$Column SET Orv$Index=:Index WHERE ID=:ID",
                {{"Index", indexID}, {"ID", columns[0]}});
        Step();
    }
    // What is still marked was not found in the catalogue. The index columns are deleted before
    // the index they belong to.
    for (auto q = fTA.ExecQry("SELECT ID FROM Orv$Index WHERE DeltaState='M'"); !q->Eof(); q->Next()) {
        fTA.ExecSQL(Format("DELETE FROM Orv$IndexColumn WHERE Orv$Index=%d", {q->Fields(0).AsInteger()}));
        fTA.ExecSQL(Format("DELETE FROM Orv$Index WHERE ID=%d", {q->Fields(0).AsInteger()}));
    }
}

// Stores foreign keys of one column, each with the table and column IDs of both sides. It needs
// the tables and columns of both sides to be stored already, and like HandleIndexes it deletes
// what is missing itself.
void TcUpdateMetaData::HandleForeignKeys() {
    const bool one = !fSingleTableName.empty();
    const auto table =
        one ? std::vector<std::pair<std::string, std::optional<std::string>>>{{"Table", fSingleTableName}}
            : std::vector<std::pair<std::string, std::optional<std::string>>>{};
    // The scope is the table that holds the key. Keys in other tables that refer to the single
    // table are left as they are.
    Run(fTA,
        std::string("UPDATE Orv$ForeignKey SET DeltaState='M' ") +
            (one ? "WHERE Orv$BaseTable IN (SELECT ID FROM Orv$Table WHERE Identifier=:Table)" : ""),
        table);
    Run(fTA,
        std::string("UPDATE Orv$Column SET Orv$ForeignKey = NULL WHERE Orv$ForeignKey IS NOT NULL ") +
            (one ? "AND Orv$Table IN (SELECT ID FROM Orv$Table WHERE Identifier=:Table)" : ""),
        table);
    // A key as the catalogue names it; columnOf below turns the names of each side into IDs.
    struct TKey {
        std::string Name, BaseTable, BaseColumn, RefTable, RefColumn;
    };
    std::vector<TKey> keys;
    // C is the foreign key constraint and C2 the primary or unique constraint it refers to; ISB
    // and ISR are the index segments of the two sides. The segments are joined without their
    // position, which works because the segment count is limited to 1: a key of two columns would
    // give 2 * 2 = 4 rows.
    for (auto q = Open(
             fTA,
             std::string("SELECT    C.RDB$CONSTRAINT_NAME,    I.RDB$RELATION_NAME,    ISB.RDB$FIELD_Name,    "
                         "C2.RDB$RELATION_NAME,    ISR.RDB$FIELD_NAME FROM    RDB$Indices I    JOIN "
                         "RDB$RELATION_CONSTRAINTS C ON I.RDB$INDEX_NAME=C.RDB$INDEX_NAME    JOIN "
                         "RDB$REF_CONSTRAINTS RC ON C.RDB$CONSTRAINT_NAME=RC.RDB$CONSTRAINT_NAME    JOIN "
                         "RDB$RELATION_CONSTRAINTS C2 ON C2.RDB$CONSTRAINT_NAME=RC.RDB$CONST_NAME_UQ    JOIN "
                         "RDB$INDEX_SEGMENTS ISB ON ISB.RDB$INDEX_NAME=I.RDB$INDEX_NAME    JOIN "
                         "RDB$INDEX_SEGMENTS ISR ON ISR.RDB$INDEX_NAME=I.RDB$FOREIGN_KEY WHERE    "
                         "I.RDB$SEGMENT_COUNT =1 AND    (I.RDB$SYSTEM_FLAG<>1 OR I.RDB$SYSTEM_FLAG IS NULL) "
                         "AND    C.RDB$CONSTRAINT_TYPE='FOREIGN KEY' ") +
                 (one ? "AND I.RDB$RELATION_NAME=:Table " : "") +
                 "ORDER BY    I.RDB$RELATION_NAME, I.RDB$INDEX_ID",
             one ? std::vector<std::pair<std::string, std::string>>{{"Table", fSingleTableName}}
                 : std::vector<std::pair<std::string, std::string>>{});
         !q->Eof(); q->Next())
        keys.push_back({Trim(q->Fields(0).AsString()), Trim(q->Fields(1).AsString()),
                        Trim(q->Fields(2).AsString()), Trim(q->Fields(3).AsString()),
                        Trim(q->Fields(4).AsString())});
    // Returns the column ID first and the table ID second, or two empty strings when the column is
    // not stored.
    auto columnOf = [&](const std::string& aTable,
                        const std::string& aColumn) -> std::pair<std::string, std::string> {
        auto q = Open(fTA,
                      "SELECT C.ID, C.Orv$Table FROM Orv$Table T JOIN Orv$Column C ON T.ID=C.Orv$Table WHERE "
                      "T.Identifier=:Table AND C.Identifier=:Column ",
                      {{"Table", aTable}, {"Column", aColumn}});
        if (q->Eof()) return {};
        return {q->Fields(0).AsString(), q->Fields(1).AsString()};
    };
    // The way back from a column ID to names, with the table first and the column second, which is
    // the opposite order to columnOf. An unknown ID gives two empty names.
    auto nameOf = [&](const std::string& aColumnID) {
        auto q = Open(
            fTA,
            "SELECT T.Identifier, C.Identifier FROM Orv$Table T JOIN Orv$Column C ON C.Orv$Table = T.ID AND "
            "C.ID=:ID",
            {{"ID", aColumnID}});
        return q->Eof() ? std::pair<std::string, std::string>{}
                        : std::pair<std::string, std::string>{Trim(q->Fields(0).AsString()),
                                                              Trim(q->Fields(1).AsString())};
    };
    for (const TKey& key : keys) {
        const auto [baseColumn, baseTable] = columnOf(key.BaseTable, key.BaseColumn);
        const auto [refColumn, refTable] = columnOf(key.RefTable, key.RefColumn);
        // Both sides must be stored. In a single-table run this means that the table referred to
        // must be known from before; otherwise the key is skipped, and a row it already had is
        // deleted below as missing.
        if (baseColumn.empty() || refColumn.empty()) continue;
        // The constraint name is the key here, so a renamed constraint is stored as new and its
        // old row is deleted.
        auto found =
            Open(fTA,
                 "SELECT    ID, Identifier, Orv$BaseTable, Orv$BaseColumn, Orv$RefTable, Orv$RefColumn,     "
                 "DeltaState FROM    Orv$ForeignKey WHERE    Identifier=:Name ",
                 {{"Name", key.Name}});
        std::string keyID;
        if (found->Eof()) {
            // As with the indexes, the ID comes from GetIDAndExecute because the base column is
            // linked to it afterwards.
            auto insert =
                fTA.CreateQry("INSERT INTO Orv$ForeignKey (   ID, Identifier, Orv$BaseTable, Orv$BaseColumn, "
                              "Orv$RefTable, Orv$RefColumn,    DeltaState) VALUES (   :ID, :Identifier, "
                              ":BaseTable, :BaseColumn, :RefTable, :RefColumn,    'N') ");
            insert->ParamByName("Identifier").SetAsString(key.Name);
            insert->ParamByName("BaseTable").SetAsString(baseTable);
            insert->ParamByName("BaseColumn").SetAsString(baseColumn);
            insert->ParamByName("RefTable").SetAsString(refTable);
            insert->ParamByName("RefColumn").SetAsString(refColumn);
            keyID = IntToStr(static_cast<int32_t>(insert->GetIDAndExecute("gOrv$ForeignKey")));
        } else {
            keyID = found->FieldByName("ID").AsString();
            Run(fTA, "UPDATE Orv$ForeignKey SET DeltaComment=NULL WHERE ID=:ID", {{"ID", keyID}});
            TStringList lines;
            // The old names are looked up through the stored column IDs, so the rows of missing
            // columns and tables must not have been deleted yet when this runs.
            const auto oldBase = nameOf(found->FieldByName("Orv$BaseColumn").AsString());
            const auto oldRef = nameOf(found->FieldByName("Orv$RefColumn").AsString());
            auto change = [&](const std::string& aLine, const char* aColumn, const std::string& aValue) {
                lines.Add(aLine);
                Run(fTA, std::string("UPDATE Orv$ForeignKey SET ") + aColumn + "=:Value WHERE ID=:ID",
                    {{"Value", aValue}, {"ID", keyID}});
            };
            if (found->FieldByName("Orv$BaseTable").AsString() != baseTable)
                change(Format("Base table changed from %s to %s", {oldBase.first, key.BaseTable}),
                       "Orv$BaseTable", baseTable);
            if (found->FieldByName("Orv$BaseColumn").AsString() != baseColumn)
                change(Format("Base Column changed from %s to %s", {oldBase.second, key.BaseColumn}),
                       "Orv$BaseColumn", baseColumn);
            if (found->FieldByName("Orv$RefTable").AsString() != refTable)
                change(Format("Ref. table changed from %s to %s", {oldRef.first, key.RefTable}),
                       "Orv$RefTable", refTable);
            // IDs are compared but names are shown. A key redirected from CUSTOMER.ID to CLIENT.ID
            // gives a line for the table and also "Ref. Column changed from ID to ID", since these
            // are two different column rows.
            if (found->FieldByName("Orv$RefColumn").AsString() != refColumn)
                change(Format("Ref. Column changed from %s to %s", {oldRef.second, key.RefColumn}),
                       "Orv$RefColumn", refColumn);
            Run(fTA, "UPDATE Orv$ForeignKey SET DeltaState=:DeltaState WHERE ID=:ID",
                {{"DeltaState", std::string(1, lines.Empty() ? cDeltaUnchanged : cDeltaChanged)},
                 {"ID", keyID}});
            if (!lines.Empty())
                Run(fTA, "UPDATE Orv$ForeignKey SET DeltaComment=:DeltaComment WHERE ID=:ID",
                    {{"DeltaComment", JoinedLines(lines)}, {"ID", keyID}});
        }
        // Sets the link that was cleared at the start, for new and known keys alike. A column that
        // is part of two foreign keys keeps the one handled last.
        Run(fTA, "UPDATE Orv$Column SET Orv$ForeignKey=:Key WHERE ID=:ID",
            {{"Key", keyID}, {"ID", baseColumn}});
    }
    // The query is not limited to the single table, so a column outside the scope may still hold
    // the link. It is cleared before the key is deleted.
    for (auto q = fTA.ExecQry("SELECT ID FROM Orv$ForeignKey WHERE DeltaState='M'"); !q->Eof(); q->Next()) {
        fTA.ExecSQL(Format("UPDATE Orv$Column SET Orv$ForeignKey = NULL WHERE Orv$ForeignKey=%d",
                           {q->Fields(0).AsInteger()}));
        fTA.ExecSQL(Format("DELETE FROM Orv$ForeignKey WHERE ID=%d", {q->Fields(0).AsInteger()}));
    }
}

// Deletes the rows pass 1 left at 'M', together with their custom rows. Both table names are
// joined into the SQL, so they must be literals from this code, as in the three callers below.
void TcUpdateMetaData::DeleteMissing(const std::string& aTable, const std::string& aCustomTable) {
    std::vector<int32_t> ids;
    // The IDs are collected first, so that the query is finished before rows of the same table are
    // deleted.
    for (auto q = fTA.ExecQry("SELECT ID FROM " + aTable + " WHERE DeltaState='M'"); !q->Eof(); q->Next())
        ids.push_back(q->Fields(0).AsInteger());
    for (int32_t id : ids) {
        // the custom row of the same ID goes first
        fTA.ExecSQL(Format("DELETE FROM " + aCustomTable + " WHERE ID=%d", {id}));
        fTA.ExecSQL(Format("DELETE FROM " + aTable + " WHERE ID=%d", {id}));
        Step();
    }
}

// Columns hold the IDs of their table and domain, so they have to be deleted before the tables and
// domains, or rows would be left pointing to deleted ones.
void TcUpdateMetaData::HandleColumnsPass2() {
    DeleteMissing("Orv$Column", "Orv$CustomColumn");
}

void TcUpdateMetaData::HandleTablesPass2() {
    DeleteMissing("Orv$Table", "Orv$CustomTable");
}

// In a single-table run pass 1 marks no domain as missing, so a domain that the table has stopped
// using is not deleted by that run.
void TcUpdateMetaData::HandleDomainsPass2() {
    DeleteMissing("Orv$Domain", "Orv$CustomDomain");
}

} // namespace vor
