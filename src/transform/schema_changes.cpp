// The change operations of the schema picture: domains, tables, key
// generators and columns are created, renamed, changed and dropped, each
// written as its DDL (rebuilds through temporary copies where Firebird cannot
// change in place) and kept in step in the picture.
#include "core/exceptions.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "memdb/datatype_conversion.hpp"
#include "transform/schema_picture.hpp"

namespace vor {

namespace {

// The marker goes into the script text itself, directly ahead of the UPDATE that moves
// SyncIdentifier in Orv$Domain to the new name. CreateDomain and RenameDomain write it.
const char* const kDomainRenamed = "// Do not remove the next line! It is required to update the Vorlane "
                                   "repository after the domain has been "
                                   "renamed.";
const char* const kTableRenamed = "// Do not remove the next line! It is required to update the Vorlane "
                                  "repository after the table has been "
                                  "renamed.";
const char* const kColumnRenamed = "// Do not remove the next line! It is required to update the Vorlane "
                                   "repository after the column has been "
                                   "renamed.";

// A copy of the pointers, so the rebuild loops of RenameDomain and ChangeDomain walk a fixed list
// and not the domain's own collection.
std::vector<TcfsColumn*> ColumnsOf(const TcfsDomain& aDomain) {
    return {aDomain.Columns.begin(), aDomain.Columns.end()};
}

// Asks the database as it stands while the script is being written, so an object that earlier
// script lines drop is still reported as present. Callers that care look in DroppedConstructs as
// well. The SQL must have a :Name parameter.
bool ExistsInCatalogue(TcTransaction& aTA, const char* aSQL, const std::string& aName) {
    std::unique_ptr<TcQuery> query = aTA.CreateQry(aSQL);
    query->ParamByName("Name").SetAsString(aName);
    query->Open();
    return !query->Eof();
}

} // namespace

// The name is passed apart from the column because a rebuild adds the same column under its
// temporary or its new name while Identifier still holds the old one. With aSuppressNotNull the
// caller has to set NOT NULL itself once the rows are filled, see SetNotNullAfterRefill.
void TcfsDatabase::AddColumnLine(const TcfsColumn& aColumn, const std::string& aName, bool aSuppressNotNull) {
    AddLineFmt("ALTER TABLE %s ADD %s %s;", {SqlName(aColumn.Table->Identifier), SqlName(aName),
                                             aColumn.GetDomainAndConstraints(aSuppressNotNull)});
}

// The WHERE clause finds the table by the SyncIdentifier it has when the script reaches this
// point. If the table is renamed in the same script, its own UPDATE of Orv$Table must therefore
// come first and aTableIdentifier must be the new name, as CreateTable does.
void TcfsDatabase::AddColumnRenameLines(const std::string& aTableIdentifier,
                                        const std::string& aNewIdentifier,
                                        const std::string& aOldIdentifier) {
    AddLine(kColumnRenamed);
    AddLine("UPDATE Orv$Column");
    AddLineFmt("SET SyncIdentifier = %s", {QuotedStr(aNewIdentifier)});
    AddLine("WHERE ");
    AddLineFmt("   Orv$Table = (SELECT ID FROM Orv$Table WHERE SyncIdentifier = %s) AND ",
               {QuotedStr(aTableIdentifier)});
    AddLineFmt("   SyncIdentifier = %s;", {QuotedStr(aOldIdentifier)});
    AddLine("");
}

// True means a type change needs manual attention. False comes in two forms: the probe fails and
// nothing is written, or the column is empty now and a CHECK goes into the script.
bool TcfsDatabase::ColumnHoldsData(const TcfsColumn& aColumn) {
    // The probe and the check (which runs before the DDL) name the column as
    // the database has it now: a table or column renamed earlier in this
    // script still has its old name there.
    const std::string& tableName = aColumn.Table->SyncIdentifier;
    const std::string sql = Format("SELECT FIRST 1 * FROM %s WHERE %s IS NOT NULL",
                                   {SqlName(tableName), SqlName(aColumn.SyncIdentifier)});
    bool holdsData = false;
    try {
        holdsData = !fTAS->ExecQry(sql)->Eof();
    } catch (const Exception&) {
        // the table or column is created by this script: it holds nothing yet
        return false;
    }
    // With data present no CHECK is written, since a demand for an empty column would stop the
    // script; the callers put a manual note in front of the conversion instead.
    if (holdsData) return true;
    // Rows may be entered between writing the script and running it, so the script repeats the
    // same SELECT as a check at run time.
    AddCheckLineFmt("// Change: Domain of Column %s.%s changes.", {tableName, aColumn.SyncIdentifier});
    AddCheckLine("// Check: Check the column does not contain data.");
    AddCheckLine("CHECK " + sql + ";");
    AddCheckLine("");
    return false;
}

// ---- domains -------------------------------------------------------------------

TcfsDomain* TcfsDatabase::CreateDomain(const std::string& aSyncIdentifier, const std::string& aIdentifier,
                                       const std::string& aDatatype, int32_t aLength, int32_t aScale,
                                       const TNullableText& aDefault, bool aRequired,
                                       const TStringList& aValueRuleValues, const std::string& aCheck) {
    // The object is built before its DDL because the declaration below uses the Datatype and
    // ValueRuleSQL it has worked out. The value list reaches the DDL through that ValueRuleSQL,
    // which is why the list argument there is empty.
    auto domain = std::make_unique<TcfsDomain>(aSyncIdentifier, aIdentifier, aDatatype, aLength, aScale,
                                               aDefault, aRequired, aValueRuleValues, aCheck);
    AddLineFmt("CREATE DOMAIN %s AS %s;",
               {SqlName(aIdentifier), DatatypeDeclaration(domain->Datatype, aLength, aScale, aDefault,
                                                          aRequired, {}, domain->ValueRuleSQL)});
    AddLine("");
    // The database now has the domain under aIdentifier while the repository still records
    // aSyncIdentifier. For sync name D_OLD and identifier D_NEW the script sets SyncIdentifier to
    // 'D_NEW' where it is 'D_OLD'; with equal names there is nothing to bring in step.
    if (aSyncIdentifier != aIdentifier) {
        AddLine(kDomainRenamed);
        AddLineFmt("UPDATE Orv$Domain SET SyncIdentifier = %s WHERE SyncIdentifier = %s;",
                   {QuotedStr(aIdentifier), QuotedStr(aSyncIdentifier)});
        AddLine("");
    }
    return Domains.Add(std::move(domain));
}

// Enters the domain in the picture without writing DDL. Both names are the sync identifier, and
// CreateTable reaches it through FindModelDomain.
TcfsDomain* TcfsDatabase::AddImplicitDomain(const std::string& aSyncIdentifier, const std::string& aDatatype,
                                            int32_t aLength, int32_t aScale, const TNullableText& aDefault,
                                            bool aRequired, const TStringList& aValueRuleValues) {
    return ImplicitDomains.Add(std::make_unique<TcfsDomain>(
        aSyncIdentifier, aSyncIdentifier, aDatatype, aLength, aScale, aDefault, aRequired, aValueRuleValues));
}

// An implicit domain wins over one of the same name in Domains. The result can be null when
// neither list has it, so callers must test it.
TcfsDomain* TcfsDatabase::FindModelDomain(const std::string& aSyncIdentifier) const {
    TcfsDomain* implicit = ImplicitDomains.Find(aSyncIdentifier);
    return implicit != nullptr ? implicit : Domains.Find(aSyncIdentifier);
}

// A default can be changed in place, so no column is rebuilt. No value drops the default, whereas
// an empty text still counts as a value and takes the SET branch. The format has no blank after
// SET, so the clause has to bring its own.
void TcfsDatabase::ChangeDefaultValueOfDomain(TcfsDomain& aDomain, const TNullableText& aDefault) {
    if (!aDefault) {
        AddLineFmt("ALTER DOMAIN %S DROP DEFAULT;", {SqlName(aDomain.Identifier)});
    } else {
        AddLineFmt("ALTER DOMAIN %S SET%s;",
                   {SqlName(aDomain.Identifier), DefaultClause(aDomain.Datatype, aDefault)});
    }
    AddLine("");
    aDomain.DefaultValue = aDefault;
}

// Must follow the UPDATE that fills the column, because rows still holding NULL would violate the
// constraint. It covers the column's own Required flag; a NOT NULL that comes from the domain is
// set by RenameDomain and ChangeDomain.
void TcfsDatabase::SetNotNullAfterRefill(const TcfsColumn& aColumn) {
    if (aColumn.Required)
        AddLineFmt("ALTER TABLE %s ALTER %s SET NOT NULL;",
                   {SqlName(aColumn.Table->Identifier), SqlName(aColumn.Identifier)});
}

// First half of a domain rebuild: the data moves to copies typed by aCopyDomain and the real
// columns are dropped, which frees the old domain. RefillColumnsFromTemporaryCopies is the second
// half and needs the TempIdentifier set here. aCopyEach decides whether a copy is filled right
// after its ADD or after the ADDs of the whole list.
void TcfsDatabase::MoveColumnsToTemporaryCopies(const std::vector<TcfsColumn*>& aColumns,
                                                const std::string& aCopyDomain, bool aCopyEach) {
    auto copy = [&](TcfsColumn& aColumn) {
        AddLineFmt("UPDATE %s SET %s=%s;", {SqlName(aColumn.Table->Identifier),
                                            SqlName(aColumn.TempIdentifier), SqlName(aColumn.Identifier)});
    };
    for (TcfsColumn* column : aColumns) {
        // Kept on the column because the copy step, and later the refill, read the temporary name
        // from there.
        column->TempIdentifier = column->Table->Columns.GetUniqueIdentifier(*column);
        AddLineFmt("ALTER TABLE %s ADD %s %s;", {SqlName(column->Table->Identifier),
                                                 SqlName(column->TempIdentifier), SqlName(aCopyDomain)});
        if (aCopyEach) copy(*column);
    }
    if (!aCopyEach)
        for (TcfsColumn* column : aColumns)
            copy(*column);
    // Foreign keys go for the whole list before the first index does. Columns of one domain often
    // refer to each other, and Firebird refuses to drop the index behind a primary key while a
    // foreign key still uses it.
    for (TcfsColumn* column : aColumns)
        DropForeignKeysOfColumn(*column);
    for (TcfsColumn* column : aColumns)
        DropIndexesOfColumn(*column);
    for (TcfsColumn* column : aColumns) {
        // Firebird refuses to drop a column that a trigger, view or procedure still depends on, so
        // the dependants are dealt with before the DROP.
        DisableOtherConstructs(*column);
        AddLineFmt("ALTER TABLE %s DROP %s;",
                   {SqlName(column->Table->Identifier), SqlName(column->Identifier)});
    }
}

// Second half of the rebuild. The picture must already describe the new domain, since the columns
// are declared from it, and TempIdentifier must be filled. The copies are dropped in a last loop,
// after the whole list has been refilled, so the data exists in at least one place at each step.
void TcfsDatabase::RefillColumnsFromTemporaryCopies(const std::vector<TcfsColumn*>& aColumns,
                                                    bool aCopyEach) {
    auto copy = [&](TcfsColumn& aColumn) {
        AddLineFmt("UPDATE %s SET %s=%s;", {SqlName(aColumn.Table->Identifier), SqlName(aColumn.Identifier),
                                            SqlName(aColumn.TempIdentifier)});
        // Placed directly behind the UPDATE: the column was added without NOT NULL and has its
        // values from here on.
        SetNotNullAfterRefill(aColumn);
    };
    for (TcfsColumn* column : aColumns) {
        // Firebird appends an added column at the end of the table, so the position recorded
        // before the DROP no longer holds.
        column->ResetOrderAfterRecreation();
        AddColumnLine(*column, column->Identifier, true);
        if (aCopyEach) copy(*column);
    }
    if (!aCopyEach)
        for (TcfsColumn* column : aColumns)
            copy(*column);
    for (TcfsColumn* column : aColumns) {
        AddLineFmt("ALTER TABLE %s DROP %s;",
                   {SqlName(column->Table->Identifier), SqlName(column->TempIdentifier)});
        // An empty name again means that the column has no temporary copy.
        column->TempIdentifier.clear();
    }
}

// The new domain is created beside the old one, the columns pass through copies onto it, and the
// old one is dropped in between. No temporary domain is needed because the two names differ;
// compare ChangeDomain, which keeps the name.
void TcfsDatabase::RenameDomain(TcfsDomain& aDomain, const std::string& aNewIdentifier) {
    const std::string oldName = aDomain.Identifier;
    const std::vector<TcfsColumn*> columns = ColumnsOf(aDomain);
    // a NOT NULL domain cannot take columns on a table with rows: its NOT NULL follows the refill
    const bool deferNotNull = aDomain.Required && !columns.empty();
    AddLineFmt("CREATE DOMAIN %s AS %s;",
               {SqlName(aNewIdentifier), aDomain.GetDatatypeAndConstraints(deferNotNull)});
    // Asked while the picture still carries the old name, as the answer decides about dropping the
    // old domain.
    const bool maintained = aDomain.DomainMaintainedByDatabase();
    // Switched before the refill so that the columns are added again on the new domain; oldName
    // serves the remaining lines about the old one.
    aDomain.Identifier = aNewIdentifier;
    MoveColumnsToTemporaryCopies(columns, aNewIdentifier, false);
    DisableOtherConstructs(aDomain);
    if (!maintained) AddLineFmt("DROP DOMAIN %s;", {SqlName(oldName)});
    RefillColumnsFromTemporaryCopies(columns, false);
    // Possible only now: the columns hold their values again and the temporary copies, which were
    // on this domain too, are gone.
    if (deferNotNull) AddLineFmt("ALTER DOMAIN %s SET NOT NULL;", {SqlName(aNewIdentifier)});
    AddLine(kDomainRenamed);
    AddLineFmt("UPDATE Orv$Domain SET SyncIdentifier = %s WHERE SyncIdentifier = %s;",
               {QuotedStr(aNewIdentifier), QuotedStr(oldName)});
    AddLine("");
}

// The domain keeps its name, so it has to be dropped and created again. Its columns wait on a
// temporary domain meanwhile; without columns the script is just DROP and CREATE.
void TcfsDatabase::ChangeDomain(TcfsDomain& aDomain, const std::string& aDatatype, int32_t aLength,
                                int32_t aScale, const TNullableText& aDefault, bool aRequired,
                                const TStringList& aValueRuleValues, bool aValueRuleChanged) {
    const TLogicalDatatype newType = StrToLogicalDatatype(aDatatype);
    // a custom check of the database stays when the model has no value list
    const std::string customCheck =
        aValueRuleValues.Empty() && aDomain.ValueRuleValues.Empty() ? aDomain.ValueRuleSQL : std::string();
    // A changed value list counts as not automatic even if the datatype fits, because existing
    // values may fall outside the new list. Taking the list away cannot reject a value.
    bool automatic = IsAutomaticConversion(aDomain.Datatype, aDomain.Length, aDomain.Scale, aDomain.Required,
                                           newType, aLength, aScale, aRequired) &&
                     (!aValueRuleChanged || aValueRuleValues.Empty());
    const std::vector<TcfsColumn*> columns = ColumnsOf(aDomain);
    // A conversion that is not automatic is still harmless for empty columns. Take A empty, B with
    // data and C: A gets its CHECK lines, B turns automatic off, and C is not probed any more. A
    // domain without columns ends up automatic.
    if (!automatic) {
        automatic = true;
        for (const TcfsColumn* column : columns)
            if (ColumnHoldsData(*column)) {
                automatic = false;
                break;
            }
    }
    // the copies and, while its columns are refilled, the domain itself are
    // declared without NOT NULL: Firebird refuses it on a table with rows
    const bool deferNotNull = aRequired && !columns.empty();
    // Built from the new arguments and not from aDomain, so the temporary domain can be declared
    // while the picture still holds the old definition.
    auto declaration = [&](bool aWriteNotNull) {
        return DatatypeDeclaration(newType, aLength, aScale, aDefault, aRequired, aValueRuleValues,
                                   customCheck, aWriteNotNull);
    };
    std::string tempDomain;
    if (!columns.empty()) {
        tempDomain = Domains.GetUniqueIdentifier(aDomain);
        AddLineFmt("CREATE DOMAIN %s AS %s;", {SqlName(tempDomain), declaration(false)});
        if (!automatic)
            AddLine("** manual ** // Please rewrite the queries below if data conversion is required.");
        // Copies follow their ADD one by one, so the conversion queries stand below the manual
        // note, column by column.
        MoveColumnsToTemporaryCopies(columns, tempDomain, true);
    }
    DisableOtherConstructs(aDomain);
    // The columns now sit on the temporary domain, which leaves the old definition without users
    // and lets Firebird drop it.
    AddLineFmt("DROP DOMAIN %s;", {SqlName(aDomain.Identifier)});
    AddLineFmt("CREATE DOMAIN %s AS %s;", {SqlName(aDomain.Identifier), declaration(!deferNotNull)});
    // the picture's domain is the new definition from here on
    aDomain.Datatype = newType;
    aDomain.DatatypeStr = LogicalDatatypeToStr(newType);
    aDomain.Length = aLength;
    aDomain.Scale = aScale;
    aDomain.DefaultValue = aDefault;
    aDomain.Required = aRequired;
    aDomain.ValueRuleValues.Assign(aValueRuleValues);
    // A list yields a new check. No list before and none now keeps the custom check. A list that
    // has just been emptied leaves customCheck blank, so its old check disappears with the domain.
    aDomain.ValueRuleSQL =
        aValueRuleValues.Empty() ? customCheck : BuildValueListCheck(newType, aRequired, aValueRuleValues);
    // Comes after the update of the picture, from which the new column declarations are written.
    RefillColumnsFromTemporaryCopies(columns, true);
    if (deferNotNull) AddLineFmt("ALTER DOMAIN %s SET NOT NULL;", {SqlName(aDomain.Identifier)});
    if (!columns.empty()) {
        // The refill has dropped the temporary columns, the last users of this domain.
        AddLineFmt("DROP DOMAIN %s;", {SqlName(tempDomain)});
        AddLine("");
    }
}

// A domain that the database maintains itself gets no DROP line but still leaves the picture.
// aDomain must not be used after the call.
void TcfsDatabase::DropDomain(TcfsDomain& aDomain) {
    DisableOtherConstructs(aDomain);
    if (!aDomain.DomainMaintainedByDatabase()) {
        AddLineFmt("DROP DOMAIN %s;", {SqlName(aDomain.Identifier)});
        AddLine("");
    }
    // The columns stay in the picture without a domain. Left as they were, they would point to a
    // deleted object, and other methods test Domain against null.
    for (TcfsColumn* column : aDomain.Columns)
        column->Domain = nullptr;
    Domains.Delete(&aDomain);
}

// ---- tables and generators ---------------------------------------------------------

TcfsTable* TcfsDatabase::CreateTable(const std::string& aSyncIdentifier, const std::string& aIdentifier,
                                     bool aUseGenerator) {
    // The table enters the picture before its columns, because each column is built with a pointer
    // to it.
    TcfsTable* table =
        Tables.Add(std::make_unique<TcfsTable>(aSyncIdentifier, aIdentifier, false, false, ""));
    AddLineFmt("CREATE TABLE %s (", {SqlName(aIdentifier)});
    // The columns come from the repository, not from the caller. The inner join on Orv$Domain
    // leaves out a column without a domain, and SeqNr fixes the order in the new table.
    std::unique_ptr<TcQuery> query =
        fTAS->CreateQry("SELECT    D.SyncIdentifier DomainSyncidentifier, C.SyncIdentifier "
                        "ColumnSyncIdentifier,    C.Identifier "
                        "ColumnIdentifier, C.Required, C.DefaultValue DefaultValue_ FROM    Orv$Column C    "
                        "JOIN Orv$Table T ON "
                        "C.Orv$Table=T.ID    JOIN Orv$Domain D ON C.Orv$Domain=D.ID WHERE    "
                        "T.SyncIdentifier=:SyncIdentifier "
                        "ORDER BY    C.SeqNr ");
    // The sync name is the right key here: the script's UPDATE to the new name has not run when
    // this query does.
    query->ParamByName("SyncIdentifier").SetAsString(aSyncIdentifier);
    std::vector<TcfsColumn*> renamed;
    std::vector<std::string> lines;
    for (query->Open(); !query->Eof(); query->Next()) {
        const std::string domainSync = Trim(query->FieldByName("DomainSyncidentifier").AsString());
        TcfsDomain* domain = FindModelDomain(domainSync);
        if (domain == nullptr)
            RaiseInternalErrorFmt("TcfsDatabase.CreateTable", "Cannot find domain %s in Domains.",
                                  {domainSync});
        // A NULL default means no default, which differs from a default that is an empty text.
        const TcQueryField& defaultField = query->FieldByName("DefaultValue_");
        TNullableText defaultValue;
        if (!defaultField.IsNull()) defaultValue = defaultField.AsString();
        auto column = std::make_unique<TcfsColumn>(
            table, Trim(query->FieldByName("ColumnSyncIdentifier").AsString()),
            Trim(query->FieldByName("ColumnIdentifier").AsString()), domain,
            query->FieldByName("Required").AsString() == "Y", defaultValue, false);
        TcfsColumn* added = table->Columns.Add(std::move(column));
        // Columns takes the object over, while OrderedColumns and the domain's list hold plain
        // pointers to it. The ordered list is what RenameTable writes the table from, and the
        // domain's list is what a domain rebuild walks.
        table->OrderedColumns.push_back(added);
        domain->Columns.Add(added);
        // A new table has no rows, so NOT NULL can stand in the declaration. The lines are
        // collected first because the comma depends on whether another column follows.
        lines.push_back("   " + SqlName(added->Identifier) + " " + added->GetDomainAndConstraints(false));
        if (added->SyncIdentifier != added->Identifier) renamed.push_back(added);
    }
    // With three columns, k = 0 and k = 1 get a comma and k = 2 gets none, as the closing bracket
    // follows.
    for (size_t k = 0; k < lines.size(); ++k)
        AddLine(lines[k] + (k + 1 < lines.size() ? "," : ""));
    AddLine(");");
    AddLine("");
    AddLineFmt("GRANT ALL ON %s TO Application;", {SqlName(aIdentifier)});
    AddLineFmt("GRANT ALL ON %s TO Development;", {SqlName(aIdentifier)});
    if (aUseGenerator) iCreateGenerator(*table);
    AddLine("");
    // Must stand before the column updates below, which look the table up by its new name.
    if (aSyncIdentifier != aIdentifier) {
        AddLine(kTableRenamed);
        AddLineFmt("UPDATE Orv$Table SET SyncIdentifier = %s WHERE SyncIdentifier = %s;",
                   {QuotedStr(aIdentifier), QuotedStr(aSyncIdentifier)});
        AddLine("");
    }
    for (const TcfsColumn* column : renamed)
        AddColumnRenameLines(aIdentifier, column->Identifier, column->SyncIdentifier);
    return table;
}

// Completes whichever half of the generator and trigger pair is missing. The generator is written
// as DDL here; the trigger is only entered in the picture, and no CREATE TRIGGER line is written
// at this point.
void TcfsDatabase::iCreateGenerator(TcfsTable& aTable) {
    if (aTable.Generator == nullptr) {
        const std::string name = aTable.GeneratorIdentifier();
        const bool exists = ExistsInCatalogue(*fTAS,
                                              "SELECT RDB$Generator_Name GeneratorIdentifier FROM "
                                              "RDB$Generators WHERE RDB$Generator_Name=:Name ",
                                              name);
        AddLine("");
        // a generator of the table's name that is there already (its key
        // trigger is missing) is the table's: it keeps its value
        if (!exists || DroppedConstructs.Find("14-" + name) != nullptr) {
            // Also reached when the catalogue still lists the generator but this script drops it
            // earlier. LastGeneratorValue, saved by iDropGenerator, then restores the count: after
            // 120 the script sets 120, so the next key drawn with step 1 is 121. With 0 no SET
            // line is needed.
            AddLineFmt("CREATE GENERATOR %s;", {SqlName(name)});
            if (aTable.LastGeneratorValue > 0)
                AddLineFmt("SET GENERATOR %S TO %d;", {SqlName(name), aTable.LastGeneratorValue});
        }
        aTable.GeneratorExists = true;
        // The prefixes 14- for generators and 2- for triggers are part of the key. The lookups in
        // DroppedConstructs build the same text, so both places must change together.
        TcfsOtherConstruct* generator =
            OtherConstructs.Add(std::make_unique<TcfsOtherConstruct>(cfsGenerator, "14-" + name, name));
        generator->Table = &aTable;
        aTable.Generator = generator;
    }
    if (aTable.Trigger == nullptr) {
        const std::string name = aTable.TriggerIdentifier();
        const bool exists = ExistsInCatalogue(
            *fTAS,
            "SELECT RDB$Trigger_Name TriggerIdentifier FROM RDB$Triggers T WHERE RDB$Trigger_Name=:Name ",
            name);
        // A trigger of this name that the script does not drop itself cannot be taken over the way
        // a generator is, so the run ends with an error for the user.
        if (exists && DroppedConstructs.Find("2-" + name) == nullptr)
            RaiseUserErrorFmt("Could not create trigger %s. Trigger already present.", {name});
        aTable.TriggerExists = true;
        TcfsOtherConstruct* trigger =
            OtherConstructs.Add(std::make_unique<TcfsOtherConstruct>(cfsTrigger, "2-" + name, name));
        // A value other than 0 tells iDropGenerator that no active trigger is in place, so it
        // writes no DROP TRIGGER for it.
        trigger->Disabled = 5;
        trigger->Table = &aTable;
        aTable.Trigger = trigger;
        // The trigger is registered with what it depends on, the generator and the key column, so
        // that disabling their dependants reaches it. Generator cannot be null here, since the
        // block above has filled it.
        aTable.Generator->OtherConstructs.Add(trigger);
        if (TcfsColumn* key = aTable.PrimaryKeyColumn()) key->OtherConstructs.Add(trigger);
    }
}

// The trigger goes first, as Firebird refuses to drop a generator that a trigger still uses. With
// aKeepGenerator the work ends after the trigger, which RenameTable needs.
void TcfsDatabase::iDropGenerator(TcfsTable& aTable, bool aKeepGenerator) {
    if (TcfsOtherConstruct* trigger = aTable.Trigger) {
        aTable.Trigger = nullptr;
        trigger->Table = nullptr;
        if (trigger->Disabled == 0) AddLineFmt("DROP TRIGGER %s;", {SqlName(trigger->Identifier)});
        // Taken out of the lists that refer to it and then entered in DroppedConstructs, where
        // iCreateGenerator sees that the name is free again although the catalogue still shows it.
        OtherConstructs.Remove(trigger);
        if (aTable.Generator != nullptr) aTable.Generator->OtherConstructs.Remove(trigger);
        if (TcfsColumn* key = aTable.PrimaryKeyColumn()) key->OtherConstructs.Remove(trigger);
        // a trigger dropped with the table's columns is a dependant of them too
        for (TcfsColumn* column : aTable.Columns)
            column->OtherConstructs.Remove(trigger);
        DroppedConstructs.Add(trigger);
    } else if (aTable.TriggerExists) {
        // The trigger is known by its flag alone, without an object in the picture, so its name is
        // derived from the table.
        AddLineFmt("DROP TRIGGER %s;", {SqlName(aTable.TriggerIdentifier())});
    }
    aTable.TriggerExists = false;
    if (aKeepGenerator) return;
    if (aTable.Generator != nullptr || aTable.GeneratorExists) {
        const std::string name =
            aTable.Generator != nullptr ? aTable.Generator->Identifier : aTable.GeneratorIdentifier();
        // A generator that this script creates is not in the database yet, and reading its value
        // would fail.
        if (ExistsInCatalogue(*fTAS,
                              "SELECT RDB$Generator_Name FROM RDB$Generators WHERE RDB$Generator_Name=:Name ",
                              name)) {
            // GEN_ID with step 0 reads the value without advancing it. It is the value at the time
            // of writing, kept for a later iCreateGenerator.
            aTable.LastGeneratorValue =
                fTAS->ExecQry("SELECT GEN_ID(" + SqlName(name) + ", 0) LastValue FROM RDB$Database")
                    ->FieldByName("LastValue")
                    .AsInt64();
        }
        AddLineFmt("DROP GENERATOR %s;", {SqlName(name)});
        if (TcfsOtherConstruct* generator = aTable.Generator) {
            aTable.Generator = nullptr;
            generator->Table = nullptr;
            OtherConstructs.Remove(generator);
            DroppedConstructs.Add(generator);
        }
        aTable.GeneratorExists = false;
    }
}

void TcfsDatabase::RenameTable(TcfsTable& aTable, const std::string& aNewIdentifier, bool aUseGenerator) {
    // the key generator stays until the generator of the new name holds its
    // value: a script that stops on the way loses no key value
    if (!aUseGenerator) iDropGenerator(aTable);
    // If aUseGenerator is false, the call above has cleared both the object and the flag, so
    // nothing is left to move.
    const bool hadGenerator = aTable.Generator != nullptr || aTable.GeneratorExists;
    const std::string oldGenerator =
        aTable.Generator != nullptr ? aTable.Generator->Identifier : aTable.GeneratorIdentifier();
    // Drops just the trigger, which belongs to the old table; the generator must survive until its
    // value has been taken over.
    iDropGenerator(aTable, true);
    // Identifiers are cut to 31 characters. Customer gives GCUSTOMER, while a name of 31
    // characters loses its last one to the leading G. If old and new table names differ only in
    // case, the generator name stays the same and nothing is moved.
    const std::string newGenerator = UpperCase("G" + aNewIdentifier).substr(0, 31);
    const bool moveGenerator = hadGenerator && oldGenerator != newGenerator;
    if (moveGenerator) {
        // A new generator stands at 0. Stepping it by the old value minus its own, say 120 - 0,
        // brings it to 120.
        AddLineFmt("CREATE GENERATOR %s;", {SqlName(newGenerator)});
        // the value when the script runs, not when it was written
        AddLineFmt("SELECT GEN_ID(%s, GEN_ID(%s, 0) - GEN_ID(%s, 0)) FROM RDB$Database;",
                   {SqlName(newGenerator), SqlName(oldGenerator), SqlName(newGenerator)});
        AddLine("");
    }
    const std::string oldName = aTable.Identifier;
    AddLineFmt("CREATE TABLE %s (", {SqlName(aNewIdentifier)});
    // One list serves both the INSERT and the SELECT, so source and target columns match by
    // position.
    std::string columnList;
    for (size_t k = 0; k < aTable.OrderedColumns.size(); ++k) {
        const TcfsColumn& column = *aTable.OrderedColumns[k];
        AddLine("   " + SqlName(column.Identifier) + " " + column.GetDomainAndConstraints(false) +
                (k + 1 < aTable.OrderedColumns.size() ? "," : ""));
        if (!columnList.empty()) columnList += ",";
        columnList += SqlName(column.Identifier);
    }
    AddLine(");");
    AddLine("");
    AddLineFmt("GRANT ALL ON %s TO Application;", {SqlName(aNewIdentifier)});
    AddLineFmt("GRANT ALL ON %s TO Development;", {SqlName(aNewIdentifier)});
    AddLine("");
    if (!columnList.empty()) {
        AddLineFmt("INSERT INTO %s (%s)", {SqlName(aNewIdentifier), columnList});
        AddLineFmt("  SELECT %S FROM %s;", {columnList, SqlName(oldName)});
        // the copy is committed before the old table goes: Firebird refuses
        // to drop a table that the open transaction has read
        AddLine("COMMIT;");
    }
    // Keys, indexes and other dependants have to go before DROP TABLE, in that order, as in
    // MoveColumnsToTemporaryCopies.
    for (TcfsColumn* column : aTable.OrderedColumns)
        DropForeignKeysOfColumn(*column);
    // Copied because dropping an index may change the table's own list during the loop.
    std::vector<TcfsIndex*> indexes(aTable.Indexes.begin(), aTable.Indexes.end());
    for (TcfsIndex* index : indexes)
        iDropIndex(*index, true);
    DisableOtherConstructs(aTable);
    // Changed after the dependants have been dropped, as they belong to the table under its old
    // name. The DROP below uses the saved name.
    aTable.Identifier = aNewIdentifier;
    AddLineFmt("DROP TABLE %s;", {SqlName(oldName)});
    AddLine(kTableRenamed);
    AddLineFmt("UPDATE Orv$Table SET SyncIdentifier = %s WHERE SyncIdentifier = %s;",
               {QuotedStr(aNewIdentifier), QuotedStr(oldName)});
    AddLine("");
    if (moveGenerator) {
        AddLineFmt("DROP GENERATOR %s;", {SqlName(oldGenerator)});
        AddLine("");
        // The picture's entry is replaced, not renamed, because its key contains the generator
        // name. The old entry moves to DroppedConstructs; if the generator was known by its flag
        // alone, there is none to move.
        if (TcfsOtherConstruct* generator = aTable.Generator) {
            generator->Table = nullptr;
            OtherConstructs.Remove(generator);
            DroppedConstructs.Add(generator);
        }
        TcfsOtherConstruct* generator = OtherConstructs.Add(
            std::make_unique<TcfsOtherConstruct>(cfsGenerator, "14-" + newGenerator, newGenerator));
        generator->Table = &aTable;
        aTable.Generator = generator;
        aTable.GeneratorExists = true;
    }
}

void TcfsDatabase::DropTable(TcfsTable& aTable) {
    iDropGenerator(aTable);
    // The domains outlive the table, so their pointers to its columns must go before the columns
    // are deleted with it.
    for (TcfsColumn* column : aTable.Columns)
        if (column->Domain != nullptr) column->Domain->Columns.Remove(column);
    for (TcfsColumn* column : aTable.Columns) {
        // Foreign keys that point at this table block its DROP, so they go before the table's own.
        // The list is copied because dropping a key can shorten ReferencingColumns.
        std::vector<TcfsColumn*> referring(column->ReferencingColumns.begin(),
                                           column->ReferencingColumns.end());
        for (auto it = referring.rbegin(); it != referring.rend(); ++it)
            iDropForeignKey(**it, false);
    }
    for (TcfsColumn* column : aTable.Columns)
        iDropForeignKey(*column, false);
    for (TcfsColumn* column : aTable.Columns)
        DisableOtherConstructs(*column);
    for (TcfsIndex* index : aTable.Indexes)
        DisableOtherConstructs(*index);
    DisableOtherConstructs(aTable);
    AddLineFmt("DROP TABLE %s;", {SqlName(aTable.Identifier)});
    // DROP TABLE takes the indexes along in the database, so what remains is to clear them from
    // the picture, again over a copy of the list.
    std::vector<TcfsIndex*> indexes(aTable.Indexes.begin(), aTable.Indexes.end());
    for (TcfsIndex* index : indexes)
        RemoveIndex(*index);
    // Deletes the table with its columns; aTable is invalid afterwards.
    Tables.Delete(&aTable);
    AddLine("");
}

// ---- columns -------------------------------------------------------------------------

TcfsColumn* TcfsDatabase::CreateColumn(TcfsTable& aTable, const std::string& aSyncIdentifier,
                                       const std::string& aIdentifier, TcfsDomain* aDomain, bool aRequired,
                                       const TNullableText& aDefault) {
    TcfsColumn* column = aTable.Columns.Add(std::make_unique<TcfsColumn>(
        &aTable, aSyncIdentifier, aIdentifier, aDomain, aRequired, aDefault, false));
    // Last in the order, which is also where Firebird puts an added column. The domain may be null
    // and then has no list to join.
    aTable.OrderedColumns.push_back(column);
    if (aDomain != nullptr) aDomain->Columns.Add(column);
    AddColumnLine(*column, aIdentifier, false);
    AddLine("");
    return column;
}

// Leaving NOT NULL out of a column declaration does not help when the domain itself carries it.
// The method only adds a manual note; the caller goes on writing the rebuild.
void TcfsDatabase::WarnNotNullDomainRebuild(const TcfsColumn& aColumn) {
    if (aColumn.Domain == nullptr || !aColumn.Domain->Required) return;
    bool hasRows = false;
    try {
        // Uses the name the table has in the database now, which a rename earlier in the script
        // has not changed yet. One row is enough to answer.
        hasRows = !fTAS->ExecQry("SELECT FIRST 1 1 FROM " + SqlName(aColumn.Table->SyncIdentifier))->Eof();
    } catch (const Exception&) {
        // a table this script creates has no rows
    }
    if (hasRows)
        AddLineFmt(
            "** manual ** // Column %s.%s is on NOT NULL domain %s: Firebird refuses to add it again to a "
            "table with rows.",
            {aColumn.Table->Identifier, aColumn.Identifier, aColumn.Domain->Identifier});
}

// Old and new column stand side by side while the data is copied, so no temporary copy is needed
// as in ChangeColumn.
void TcfsDatabase::RenameColumn(TcfsColumn& aColumn, const std::string& aNewIdentifier) {
    WarnNotNullDomainRebuild(aColumn);
    const std::string table = SqlName(aColumn.Table->Identifier), oldName = aColumn.Identifier;
    aColumn.ResetOrderAfterRecreation();
    // The new name is passed explicitly because Identifier must stay the old one until the keys
    // and dependants below have been dropped.
    AddColumnLine(aColumn, aNewIdentifier, true);
    AddLineFmt("UPDATE %s SET %s=%s;", {table, SqlName(aNewIdentifier), SqlName(oldName)});
    DropKeysOfColumn(aColumn);
    DisableOtherConstructs(aColumn);
    // From here on the picture has the new name, which SetNotNullAfterRefill needs, while the DROP
    // uses the saved old one.
    aColumn.Identifier = aNewIdentifier;
    AddLineFmt("ALTER TABLE %s DROP %s;", {table, SqlName(oldName)});
    SetNotNullAfterRefill(aColumn);
    AddColumnRenameLines(aColumn.Table->Identifier, aNewIdentifier, oldName);
}

// Copies the data back but leaves the leftover column in place; dropping it is up to the caller.
void TcfsDatabase::RefillFromLeftover(TcfsColumn& aColumn, const TcfsColumn& aLeftover, bool aRequired) {
    AddLineFmt("// Column %s takes back the data of %s, the copy a script stopped half-way left",
               {aColumn.Identifier, aLeftover.Identifier});
    AddLineFmt("UPDATE %s SET %s=%s;", {SqlName(aColumn.Table->Identifier), SqlName(aColumn.Identifier),
                                        SqlName(aLeftover.Identifier)});
    // Set before the next call, which reads this flag to decide whether to write NOT NULL.
    aColumn.Required = aRequired;
    SetNotNullAfterRefill(aColumn);
    AddLine("");
}

void TcfsDatabase::ChangeColumn(TcfsColumn& aColumn, const TNullableText& aNewDefault, TcfsDomain* aNewDomain,
                                bool aNewRequired) {
    // Saved before it is overwritten: the choice of the UPDATE below depends on the step from
    // optional to required.
    const bool oldRequired = aColumn.Required;
    aColumn.DefaultValue = aNewDefault;
    aColumn.Required = aNewRequired;
    bool manual = false;
    // The data probe runs only if the conversion is not known to be automatic or one of the
    // domains is missing. Both domain lists are then adjusted, so later domain rebuilds find the
    // column in the right one.
    if (aNewDomain != aColumn.Domain) {
        if (aColumn.Domain == nullptr || aNewDomain == nullptr ||
            !aColumn.Domain->CanBeAutomaticallyConvertedTo(*aNewDomain))
            manual = ColumnHoldsData(aColumn);
        if (aColumn.Domain != nullptr) aColumn.Domain->Columns.Remove(&aColumn);
        aColumn.Domain = aNewDomain;
        if (aNewDomain != nullptr) aNewDomain->Columns.Add(&aColumn);
    }
    const std::string table = SqlName(aColumn.Table->Identifier), column = SqlName(aColumn.Identifier);
    // Called after the switch, so it judges the domain on which the column will be added again.
    WarnNotNullDomainRebuild(aColumn);
    aColumn.TempIdentifier = aColumn.Table->Columns.GetUniqueIdentifier(aColumn);
    const std::string temp = SqlName(aColumn.TempIdentifier);
    // the copy never carries NOT NULL: the table may have rows
    AddColumnLine(aColumn, aColumn.TempIdentifier, true);
    if (manual) AddLine("** manual ** // Please rewrite the query below if data conversion is required.");
    // A column that becomes required needs a value in its empty rows. With values 5 and NULL and
    // default 0, the first UPDATE copies 5, the second puts 0 into the copy that is still NULL,
    // and the refill gives 5 and 0 before NOT NULL is set.
    if (!oldRequired && aNewRequired && aColumn.DefaultValue) {
        AddLineFmt("UPDATE %s SET %s=%s WHERE %s IS NOT NULL;", {table, temp, column, column});
        AddLineFmt("UPDATE %s SET %s=%s WHERE %s IS NULL;",
                   {table, temp, aColumn.GetDefaultValueAsQuotedString(), temp});
    } else {
        // Otherwise NULLs are copied as they are. A column that becomes required without a default
        // therefore relies on having no NULLs when the script runs.
        AddLineFmt("UPDATE %s SET %s=%s;", {table, temp, column});
    }
    DropKeysOfColumn(aColumn);
    DisableOtherConstructs(aColumn);
    AddLineFmt("ALTER TABLE %s DROP %s;", {table, column});
    aColumn.ResetOrderAfterRecreation();
    // Declared from the picture, which already holds the new domain and default.
    AddColumnLine(aColumn, aColumn.Identifier, true);
    AddLineFmt("UPDATE %s SET %s=%s;", {table, column, temp});
    SetNotNullAfterRefill(aColumn);
    // The copy is dropped last, after the refill and NOT NULL, so the data remains available if
    // one of those steps fails.
    AddLineFmt("ALTER TABLE %s DROP %s;", {table, temp});
    aColumn.TempIdentifier.clear();
    AddLine("");
}

// Keys in both directions go first, then the indexes, then other dependants, since they would
// block the DROP. The lists are copied because the drops can shorten them.
void TcfsDatabase::DropColumn(TcfsColumn& aColumn) {
    iDropForeignKey(aColumn, false);
    std::vector<TcfsColumn*> referring(aColumn.ReferencingColumns.begin(), aColumn.ReferencingColumns.end());
    for (auto it = referring.rbegin(); it != referring.rend(); ++it)
        iDropForeignKey(**it, false);
    std::vector<TcfsIndex*> indexes(aColumn.Indexes.begin(), aColumn.Indexes.end());
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it)
        iDropIndex(**it, false);
    DisableOtherConstructs(aColumn);
    AddLineFmt("ALTER TABLE %s DROP %s;", {SqlName(aColumn.Table->Identifier), SqlName(aColumn.Identifier)});
    AddLine("");
    // Taken before the column is deleted, since the table is reached through it.
    TcfsTable& table = *aColumn.Table;
    auto& ordered = table.OrderedColumns;
    // The plain pointers in the ordered list and in the domain are removed before Columns deletes
    // the object; aColumn is invalid after the last line.
    ordered.erase(std::remove(ordered.begin(), ordered.end(), &aColumn), ordered.end());
    if (aColumn.Domain != nullptr) aColumn.Domain->Columns.Remove(&aColumn);
    table.Columns.Delete(&aColumn);
}

} // namespace vor
