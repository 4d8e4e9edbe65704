// Database to physical model: the catalogue, read into the schema picture,
// becomes the physical model (Orv$Domain, Orv$Table, Orv$Column, Orv$Index,
// Orv$IndexColumn, Orv$ForeignKey and the generated value lookups). The
// database is the master: model rows are created, updated and deleted at
// once on the engine's own transaction, matched with the catalogue by name
// (a model row's SyncIdentifier is the database name). No script is written.
#include <algorithm>
#include <set>

#include "core/exceptions.hpp"
#include "core/text_routines.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "memdb/memdb_types.hpp"
#include "transform/lookups.hpp"
#include "transform/pim2csm.hpp"
#include "transform/pim2csm_values.hpp"
#include "transform/schema_picture.hpp"
#include "transform/transformations.hpp"

namespace vor {

using namespace pim2csm;

namespace {

//! Model rows keyed by their SyncIdentifier (rows without one come last, unmatched).
struct TNamedRows {
    // Keyed by the trimmed database name, so one map lookup tells whether a catalogue object
    // already has a model row.
    std::map<std::string, TPhysicalRow> Rows;
    std::vector<TPhysicalRow> WithoutName;
};

// Runs aSQL and keeps each row's ID plus the columns named in aColumns as nullable texts, filed
// under the value of aKeyField. The query must deliver ID, the key field and every named column.
// Code that later reads a column with Values.at() relies on that name having been listed here,
// since at() throws for a missing entry.
TNamedRows ReadNamedRows(TcTransformations& aTransformations, const std::string& aSQL,
                         const std::vector<std::string>& aColumns,
                         const std::string& aKeyField = "SyncIdentifier") {
    TNamedRows result;
    aTransformations.IncQueryCounter();
    for (auto q = aTransformations.TAS().ExecQry(aSQL); !q->Eof(); q->Next()) {
        TPhysicalRow row;
        row.ID = q->FieldByName("ID").AsInteger();
        for (const std::string& name : aColumns)
            row.Values[name] = Value(*q, name);
        const TNullableText key = Value(*q, aKeyField);
        if (!key) {
            result.WithoutName.push_back(std::move(row));
        } else {
            // emplace does not overwrite: if two rows share a key, the first one in query order is
            // kept and the later one appears in neither container. The key is trimmed so that
            // padding blanks do not prevent a match with the picture's names.
            result.Rows.emplace(Trim(*key), std::move(row));
        }
    }
    return result;
}

//! The domain's check source for Orv$Domain.IBValidationRule; null when it
//! has none or when it is longer than the column holds (then a database
//! made afresh writes the value list, or no check).
TNullableText ValidationRuleOf(const TcfsDomain& aDomain) {
    constexpr size_t kValidationRuleLength = 1000;
    // size() counts bytes, so a text with multi-byte characters reaches the limit with fewer
    // characters. A rule of 1000 bytes is kept, one of 1001 gives null; it is never cut short, as
    // half a check would not be valid SQL.
    if (aDomain.ValueRuleSQL.empty() || aDomain.ValueRuleSQL.size() > kValidationRuleLength)
        return std::nullopt;
    return aDomain.ValueRuleSQL;
}

// A negative number stands for "not given" and becomes null, while 0 is a real value: -1 gives
// null, 0 gives "0".
TNullableText NumberOrNull(int32_t aValue) {
    if (aValue < 0) return std::nullopt;
    return IntToStr(aValue);
}

} // namespace

// The stages run in order of dependence: columns need the row IDs of domains and tables, index
// columns need those of indexes and columns, and foreign keys need those of columns. Each stage
// matches by name, writes only what differs, then deletes model rows with no counterpart. The maps
// keys, columnIDs and indexIDs carry the IDs from one stage to the next, so a stage cannot be
// moved ahead of the one that fills its map.
void TcTransformations::Execute_DB2CSM(bool aSystemOnly) {
    SourceModelName = "database";
    TargetModelName = "CSM";
    SetCacheDirty();
    AddToLog("Reverse engineering the database into the PSM");
    IncIndent();
    TcOwnReadsScope ownReads(*this);
    // The stages walk raw pointers reached through this picture, so it has to stay alive until the
    // last of them is done.
    std::unique_ptr<TcfsDatabase> picture = ReadCatalogue();
    // aSystemOnly overrules ApplicationOnly. That leaves three modes: system objects only,
    // application objects only, or both when neither flag is set.
    const bool applicationOnly = ApplicationOnly && !aSystemOnly;
    // Decides by database name, for objects of the picture. modelInScope below answers the same
    // question for model rows, but by their stored IsSystem flag, since such a row may have no
    // database name left to judge.
    auto inScope = [&](const std::string& aName) {
        if (aSystemOnly) return IsSystemIdentifier(aName);
        return !applicationOnly || !IsSystemIdentifier(aName);
    };
    // a domain the database made for columns of system tables only belongs to the system part
    auto domainInScope = [&](const TcfsDomain& aDomain) {
        if (!inScope(aDomain.SyncIdentifier)) return false;
        // A domain that no column uses stays in scope, because any_of over an empty list would
        // give false and drop it. Otherwise one column in a non-system table is enough to keep the
        // domain in an application-only run.
        if (!applicationOnly || aDomain.Columns.Empty()) return true;
        return std::any_of(aDomain.Columns.begin(), aDomain.Columns.end(), [](const TcfsColumn* aColumn) {
            return !IsSystemIdentifier(aColumn->Table->SyncIdentifier);
        });
    };
    // Needs IsSystem among the columns read, as at() throws otherwise. A null flag counts as not
    // system.
    auto modelInScope = [&](const TPhysicalRow& aRow) {
        const bool isSystem = aRow.Values.at("IsSystem") == TNullableText("Y");
        if (aSystemOnly) return isSystem;
        return !applicationOnly || !isSystem;
    };
    // Keeps the SyncID a row already has and draws a new number from the generator only when it is
    // null, so the identity of a model row survives an update.
    auto syncID = [&](const TPhysicalRow& aRow, const char* aGenerator) {
        const TNullableText& current = aRow.Values.at("SyncID");
        return current ? *current : IntToStr(NewID(aGenerator));
    };

    AddToLog("Caching Lookups");
    // The domain stage marks each lookup that a domain still uses. What is unmarked at the end of
    // the method is deleted, so any new path that keeps a lookup in use must mark it as well.
    std::map<int32_t, std::unique_ptr<TcCachedQuery>> lookups =
        LoadGeneratedLookups(*this, " AND CC.Orv$CachedQueryType = 'F'");

    // ---- domains
    BeginStage("Synchronizing Domains");
    {
        const std::vector<std::string> columns = {
            "SyncID",          "Name",          "Identifier",    "IsSystem",   "Datatype",
            "Length_",         "Scale_",        "Defaultvalue",  "Required",   "Orv$CachedQuery",
            "DisplayLength",   "DisplayHeight", "DisplayFormat", "EditFormat", "LookupType",
            "IBValidationRule"};
        TNamedRows model = ReadNamedRows(*this,
                                         "SELECT D.*, (SELECT CQ.Orv$CachedQueryType FROM Orv$CachedQuery CQ "
                                         "WHERE CQ.ID = D.Orv$CachedQuery) "
                                         "LookupType FROM Orv$Domain D ORDER BY D.SyncIdentifier",
                                         columns);
        TcRowWriter writer(*this, "Orv$Domain", "gOrv$Domain");
        for (TcfsDomain* domain : picture->Domains) {
            const std::string name = domain->SyncIdentifier;
            if (!domainInScope(*domain)) continue;
            const bool isSystem = IsSystemIdentifier(name);
            auto found = model.Rows.find(name);
            TPhysicalRow* row = found != model.Rows.end() ? &found->second : nullptr;
            // the value lookup of the domain's check
            TNullableText lookup = row != nullptr ? row->Values["Orv$CachedQuery"] : TNullableText();
            // The lookup is handled before the comparison that may skip the domain. If it came
            // after, an unchanged domain would leave its lookup unmarked and the closing loop
            // would delete it.
            if (!lookup) {
                if (!domain->ValueRuleValues.Empty()) {
                    auto created =
                        TcCachedQuery::CreateValueRuleInCSM(*this, name, domain->ValueRuleSQL, isSystem, 20);
                    created->Mark();
                    lookup = IntToStr(created->ID());
                    // The new lookup joins the map so that its object lives on; being marked, it
                    // passes the closing loop. std::move is only a cast here, so created->SyncID()
                    // still reads a filled pointer before the assignment takes it over.
                    lookups[created->SyncID()] = std::move(created);
                }
            } else if (row->Values["LookupType"] == TNullableText("F")) {
                // Only lookups of type F are brought up to date; a domain pointing to another type
                // keeps its reference untouched. The map is searched by comparing ID(), because
                // its entries are filed under another number, the SyncID.
                for (auto& [id, cached] : lookups)
                    if (IntToStr(cached->ID()) == *lookup) {
                        cached->UpdateValueRuleInCSM(name, domain->ValueRuleSQL);
                        cached->Mark();
                    }
            }
            TRowValues values = {
                {"Identifier", name},
                {"IsSystem", BoolToYN(isSystem)},
                {"Datatype", domain->DatatypeStr},
                {"Length_", NumberOrNull(domain->Length)},
                {"Scale_", NumberOrNull(domain->Scale)},
                {"Defaultvalue", domain->DefaultValue},
                {"Required", BoolToYN(domain->Required)},
                {"Orv$CachedQuery", lookup},
                // the check as the database has it, so that a database made afresh gets it back
                {"IBValidationRule", ValidationRuleOf(*domain)},
            };
            // Length and scale may be negative when the type has none, so they are raised to 0
            // before the defaults are worked out.
            const TDisplayDefaults defaults = DeriveDisplayDefaults(
                domain->Datatype, std::max(domain->Length, 0), std::max(domain->Scale, 0));
            const TRowValues display = {{"DisplayLength", IntToStr(defaults.DisplayLength)},
                                        {"DisplayHeight", IntToStr(defaults.DisplayHeight)},
                                        {"DisplayFormat", OrNullWhenEmpty(defaults.DisplayFormat)},
                                        {"EditFormat", OrNullWhenEmpty(defaults.EditFormat)}};
            if (row != nullptr) {
                // The positions 2, 3 and 4 are Datatype, Length_ and Scale_ in the list built
                // above; an entry put in before them would shift the comparison. For a length
                // going from 30 to 50, "30" differs from "50" and the flag is set, whereas a
                // changed default value alone leaves it false.
                const bool datatypeChanged = row->Values["Datatype"] != values[2].second ||
                                             row->Values["Length_"] != values[3].second ||
                                             row->Values["Scale_"] != values[4].second;
                // A row without a SyncID is written even when all else agrees, so that it receives
                // one. The later stages apply the same test.
                if (row->Values["SyncID"] && SameValues(*row, values)) continue;
                AddToLogVerboseFmt("Updating domain %s", {name});
                // Another row may still hold this identifier, for instance after a rename in the
                // database. It is moved aside first; the row's own ID is exempt so that it does
                // not rename itself.
                FreeModelIdentifier("Orv$Domain", name, row->ID);
                values.emplace_back("SyncID", syncID(*row, "gOrv$Class"));
                // Display settings are overwritten only when the type, length or scale changed.
                // Otherwise the row keeps its own, even if they differ from the derived defaults.
                if (datatypeChanged) values.insert(values.end(), display.begin(), display.end());
                writer.Update(row->ID, values);
                // From here on found and row point to an erased entry and must not be used again
                // in this pass.
                model.Rows.erase(found);
            } else {
                AddToLogVerboseFmt("Creating domain %s", {name});
                FreeModelIdentifier("Orv$Domain", name, 0);
                values.emplace_back("SyncID", IntToStr(NewID("gOrv$Class")));
                values.emplace_back("Name", DomainIdentifierToName(name));
                values.emplace_back("SyncIdentifier", name);
                values.emplace_back("Deltastate", "N");
                values.insert(values.end(), display.begin(), display.end());
                writer.Insert(values);
            }
        }
        // the picture's domains are read once; what is left in the model has no counterpart
        std::set<std::string> seen;
        // All domains of the picture count as seen, also those outside the scope. Example: in an
        // application-only run a domain used only by system tables is skipped above, but its model
        // row may have IsSystem 'N' and so be in scope for deletion; being listed here keeps it.
        for (TcfsDomain* domain : picture->Domains)
            seen.insert(domain->SyncIdentifier);
        for (auto& [name, row] : model.Rows)
            if (!seen.count(name) && modelInScope(row)) DeleteDomain(row.ID, name);
        for (TPhysicalRow& row : model.WithoutName)
            if (modelInScope(row)) DeleteDomain(row.ID, row.Values["Identifier"].value_or(""));
    }
    EndStage();

    // ---- tables
    BeginStage("Synchronizing Tables");
    {
        TNamedRows model =
            ReadNamedRows(*this, "SELECT * FROM Orv$Table ORDER BY SyncIdentifier",
                          {"SyncID", "Name", "Identifier", "IsSystem", "IsVirtual", "UseGenerator"});
        TcRowWriter writer(*this, "Orv$Table", "gOrv$Table");
        std::set<std::string> seen;
        for (TcfsTable* table : picture->Tables) {
            const std::string name = table->SyncIdentifier;
            // Noted before the scope check, so that a table which exists in the database but is
            // skipped in this run is not taken for a dropped one.
            seen.insert(name);
            if (!inScope(name)) continue;
            const std::string useGenerator = BoolToYN(table->HasValidGenerator());
            auto found = model.Rows.find(name);
            if (found != model.Rows.end()) {
                TPhysicalRow& row = found->second;
                TRowValues values = {{"Identifier", name}, {"UseGenerator", useGenerator}};
                if (row.Values["SyncID"] && SameValues(row, values) &&
                    row.Values["IsSystem"] == TNullableText(BoolToYN(IsSystemIdentifier(name))))
                    continue;
                AddToLogVerboseFmt("Updating table %s", {name});
                values.emplace_back("SyncID", syncID(row, "gOrv$Class"));
                writer.Update(row.ID, values);
            } else {
                AddToLogVerboseFmt("Creating table %s", {name});
                FreeModelIdentifier("Orv$Table", name, 0);
                writer.Insert({{"SyncID", IntToStr(NewID("gOrv$Class"))},
                               {"Name", TableIdentifierToName(name)},
                               {"PluralName", TableIdentifierToPluralName(name)},
                               {"Identifier", name},
                               {"SyncIdentifier", name},
                               {"IsSystem", BoolToYN(IsSystemIdentifier(name))},
                               {"IsVirtual", "N"},
                               {"UseGenerator", useGenerator},
                               {"Deltastate", "N"},
                               {"Orv$Language", "EN"}});
            }
        }
        // A table with IsVirtual 'Y' is not expected in the database, so its absence there is no
        // reason to delete it. A missing or non-numeric SyncID is passed on as 0.
        auto remove = [&](TPhysicalRow& aRow, const std::string& aName) {
            if (modelInScope(aRow) && aRow.Values["IsVirtual"] != TNullableText("Y"))
                DeleteTable(aRow.ID, StrToIntDef(aRow.Values["SyncID"].value_or("0"), 0), aName);
        };
        for (auto& [name, row] : model.Rows)
            if (!seen.count(name)) remove(row, name);
        for (TPhysicalRow& row : model.WithoutName)
            remove(row, row.Values["Identifier"].value_or(""));
    }
    EndStage();

    // ---- columns
    BeginStage("Synchronizing Columns");
    // Row IDs by database name, read only now because the two stages above may have inserted rows.
    // The prefixes keep the kinds apart: a domain and a table both called STATUS become "D.STATUS"
    // and "T.STATUS". Rows outside the scope are included too, so an object in scope can refer to
    // them.
    std::map<std::string, int32_t> keys;
    IncQueryCounter();
    for (auto q = fTAS->ExecQry(
             "SELECT 'D.' || SyncIdentifier, ID FROM Orv$Domain WHERE SyncIdentifier IS NOT NULL "
             "UNION SELECT 'T.' || SyncIdentifier, ID FROM Orv$Table WHERE SyncIdentifier IS NOT "
             "NULL");
         !q->Eof(); q->Next())
        keys[Trim(q->Fields(0).AsString())] = q->Fields(1).AsInteger();
    // Stops the run with an internal error when the name is unknown, instead of letting a column
    // or index be written with a reference to nothing.
    auto key = [&](const std::string& aKey, const char* aMessage, const std::string& aName) {
        auto found = keys.find(aKey);
        if (found == keys.end())
            RaiseInternalErrorFmt("TcTransformations.Execute_DB2CSM.SyncColumns", aMessage, {aName});
        return found->second;
    };
    // columns computed by the database
    std::set<std::string> computed;
    IncQueryCounter();
    // Both names are trimmed in the SQL because the system tables pad them with blanks; the result
    // has to equal the "TABLE.COLUMN" key built in the loop below.
    for (auto q = fTAS->ExecQry(
             "SELECT TRIM(RF.RDB$Relation_Name) || '.' || TRIM(RF.RDB$Field_Name) FROM "
             "RDB$Relation_Fields RF JOIN RDB$Fields F ON RF.RDB$Field_Source = F.RDB$Field_Name "
             "WHERE F.RDB$Computed_BLR IS NOT NULL");
         !q->Eof(); q->Next())
        computed.insert(q->Fields(0).AsString());
    // Filled for each column that was matched or created, and read by the index column and foreign
    // key stages. A column missing here, because its table is out of scope or it has no domain, is
    // passed over by both.
    std::map<std::string, int32_t> columnIDs;
    {
        // The key joins table and column name, since a column name is unique only within its
        // table. In SQL the joined text is null as soon as one part is null, so a column without a
        // database name, or in a table without one, lands in WithoutName. IsGeneratedInCSM is 'Y'
        // when the column's domain appears in the data of a PIM2CSM action of type GEN.ARTKEY.
        TNamedRows model = ReadNamedRows(
            *this,
            "SELECT C.ID, C.SyncID, C.Identifier, C.Orv$Domain, C.Required, C.Defaultvalue, "
            "C.CalculatedInBackground, "
            "T.SyncIdentifier || '.' || C.SyncIdentifier ColumnKey, T.Identifier TableIdentifier, "
            "T.IsVirtual, "
            "T.IsSystem, IIF((SELECT COUNT(*) FROM Orv$TrafoAction A JOIN Orv$TrafoActionData AD ON A.ID = "
            "AD.Action_ WHERE AD.Value_ = C.Orv$Domain AND A.TrafoType = 'PIM2CSM' AND A.ActionType = "
            "'GEN.ARTKEY') "
            "> 0, 'Y', 'N') IsGeneratedInCSM FROM Orv$Column C JOIN Orv$Table T ON C.Orv$Table = T.ID ORDER "
            "BY "
            "T.SyncIdentifier, C.SyncIdentifier",
            {"SyncID", "Identifier", "Orv$Domain", "Required", "Defaultvalue", "CalculatedInBackground",
             "TableIdentifier", "IsVirtual", "IsSystem", "IsGeneratedInCSM"},
            "ColumnKey");
        TcRowWriter writer(*this, "Orv$Column", "gOrv$Column");
        std::set<std::string> seen;
        for (TcfsTable* table : picture->Tables) {
            if (!inScope(table->SyncIdentifier)) continue;
            // Counts all columns in table order, including those skipped for want of a domain, so
            // a new column gets its true place as SeqNr: the third column gets 3 even if the
            // second was skipped. Existing rows keep their SeqNr.
            int32_t position = 0;
            for (TcfsColumn* column : table->OrderedColumns) {
                ++position;
                const std::string columnKey = table->SyncIdentifier + "." + column->SyncIdentifier;
                seen.insert(columnKey);
                // The key is already in seen, so a column whose domain is unknown is neither
                // written nor deleted.
                if (column->Domain == nullptr) continue;
                const int32_t tableID = key("T." + table->SyncIdentifier,
                                            "Cannot find DB table %s in classlist.", table->SyncIdentifier);
                const int32_t domainID =
                    key("D." + column->Domain->SyncIdentifier, "Cannot find DB domain %s in classlist.",
                        column->Domain->SyncIdentifier);
                const bool isComputed = computed.count(columnKey) > 0;
                TRowValues values = {{"Identifier", column->SyncIdentifier},
                                     {"Orv$Domain", IntToStr(domainID)},
                                     {"Required", BoolToYN(column->Required)},
                                     {"Defaultvalue", column->DefaultValue}};
                auto found = model.Rows.find(columnKey);
                if (found != model.Rows.end()) {
                    TPhysicalRow& row = found->second;
                    // Must come before the check that skips unchanged columns, or indexes and
                    // foreign keys on them would find no ID.
                    columnIDs[columnKey] = row.ID;
                    // For a column generated in the CSM the flag is not the database's to decide:
                    // it counts as not calculated here, and the update below leaves
                    // CalculatedInBackground out. For other columns the flag has to match whether
                    // the database computes the column.
                    const bool calculated = row.Values["CalculatedInBackground"] == TNullableText("Y") &&
                                            row.Values["IsGeneratedInCSM"] != TNullableText("Y");
                    if (row.Values["SyncID"] && SameValues(row, values) && calculated == isComputed) continue;
                    AddToLogVerboseFmt("Updating column %s",
                                       {table->SyncIdentifier + "." + column->SyncIdentifier});
                    // The table ID limits the renaming to this table, as the same column
                    // identifier may well occur in others.
                    FreeModelIdentifier("Orv$Column", column->SyncIdentifier, row.ID, tableID);
                    values.emplace_back("SyncID", syncID(row, "gOrv$Attribute"));
                    if (row.Values["IsGeneratedInCSM"] != TNullableText("Y"))
                        values.emplace_back("CalculatedInBackground", BoolToYN(isComputed));
                    writer.Update(row.ID, values);
                } else {
                    AddToLogVerboseFmt("Creating column %s",
                                       {table->SyncIdentifier + "." + column->SyncIdentifier});
                    FreeModelIdentifier("Orv$Column", column->SyncIdentifier, 0, tableID);
                    const std::string name = ColumnIdentifierToName(column->SyncIdentifier);
                    // Name is derived from the identifier and may already belong to another column
                    // of the table, so it is freed separately from Identifier.
                    FreeModelIdentifier("Orv$Column", name, 0, tableID, "Name");
                    values.insert(values.end(),
                                  {{"SyncID", IntToStr(NewID("gOrv$Attribute"))},
                                   {"Orv$Table", IntToStr(tableID)},
                                   {"SeqNr", IntToStr(position)},
                                   {"Name", name},
                                   {"SyncIdentifier", column->SyncIdentifier},
                                   {"IsVirtual", "N"},
                                   {"CalculatedInBackground", BoolToYN(isComputed)},
                                   {"UseGenerator", "N"},
                                   {"RequiredWarning", "N"},
                                   {"ShortName", ColumnIdentifierToShortName(column->SyncIdentifier)},
                                   {"Deltastate", "N"}});
                    columnIDs[columnKey] = writer.Insert(values);
                }
            }
        }
        // Columns of virtual tables have no counterpart in the database by nature and are kept.
        auto remove = [&](TPhysicalRow& aRow) {
            if (modelInScope(aRow) && aRow.Values["IsVirtual"] != TNullableText("Y"))
                DeleteColumn(aRow.ID, aRow.Values["TableIdentifier"].value_or(""), nullptr,
                             aRow.Values["Identifier"].value_or(""));
        };
        for (auto& [columnKey, row] : model.Rows)
            if (!seen.count(columnKey)) remove(row);
        for (TPhysicalRow& row : model.WithoutName)
            remove(row);
    }
    EndStage();

    // ---- indexes and their columns
    BeginStage("Synchronizing Indexes");
    // Holds only the indexes dealt with in this run. The index column stage skips the rest, which
    // is why the columns of an expression index or of one out of scope are not touched.
    std::map<std::string, int32_t> indexIDs;
    {
        TNamedRows model = ReadNamedRows(
            *this,
            "SELECT I.ID, I.SyncID, I.Identifier, I.SyncIdentifier, I.IsSystem, I.Primary_, I.Unique_, "
            "I.Orv$Table, "
            "I.NrColumns FROM Orv$Index I ORDER BY I.SyncIdentifier",
            {"SyncID", "Identifier", "IsSystem", "Primary_", "Unique_", "Orv$Table", "NrColumns"});
        TcRowWriter writer(*this, "Orv$Index", "gOrv$Index");
        std::set<std::string> seen;
        for (TcfsIndex* index : picture->Indexes) {
            const std::string name = index->SyncIdentifier;
            seen.insert(name);
            // an expression index has no columns the model could name: it is left alone
            if (!inScope(index->Table->SyncIdentifier) || index->Columns.empty()) continue;
            TRowValues values = {
                {"Identifier", name},
                {"IsSystem", BoolToYN(IsSystemIdentifier(index->Table->SyncIdentifier))},
                {"Primary_", BoolToYN(index->Primary)},
                {"Unique_", BoolToYN(index->Unique)},
                {"Orv$Table",
                 IntToStr(key("T." + index->Table->SyncIdentifier, "Cannot find DB table %s in classlist.",
                              index->Table->SyncIdentifier))},
                {"NrColumns", IntToStr(static_cast<int32_t>(index->Columns.size()))},
            };
            auto found = model.Rows.find(name);
            if (found != model.Rows.end()) {
                TPhysicalRow& row = found->second;
                indexIDs[name] = row.ID;
                if (row.Values["SyncID"] && SameValues(row, values)) continue;
                AddToLogVerboseFmt("Updating index %s", {name});
                values.emplace_back("SyncID", syncID(row, "gOrv$Class"));
                writer.Update(row.ID, values);
            } else {
                AddToLogVerboseFmt("Creating index %s", {name});
                values.emplace_back("SyncID", IntToStr(NewID("gOrv$Rule")));
                values.emplace_back("SyncIdentifier", name);
                values.emplace_back("Deltastate", "N");
                indexIDs[name] = writer.Insert(values);
            }
        }
        for (auto& [name, row] : model.Rows)
            if (!seen.count(name) && modelInScope(row)) DeleteIndex(row.ID);
        for (TPhysicalRow& row : model.WithoutName)
            if (modelInScope(row)) DeleteIndex(row.ID);
    }
    EndStage();
    BeginStage("Synchronizing Index columns");
    {
        // Each list is in SeqNr order, so its positions can be compared one by one with the column
        // order in the database.
        std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>>
            current; // index -> (index column, column)
        IncQueryCounter();
        for (auto q = fTAS->ExecQry(
                 "SELECT Orv$Index, ID, Orv$Column FROM Orv$IndexColumn ORDER BY Orv$Index, SeqNr");
             !q->Eof(); q->Next())
            current[q->Fields(0).AsInteger()].emplace_back(q->Fields(1).AsInteger(),
                                                           q->Fields(2).AsInteger());
        TcRowWriter writer(*this, "Orv$IndexColumn", "gOrv$IndexColumn");
        for (TcfsIndex* index : picture->Indexes) {
            auto indexID = indexIDs.find(index->SyncIdentifier);
            if (indexID == indexIDs.end()) continue;
            std::vector<int32_t> wanted;
            for (TcfsColumn* column : index->Columns) {
                auto found = columnIDs.find(index->Table->SyncIdentifier + "." + column->SyncIdentifier);
                if (found != columnIDs.end()) wanted.push_back(found->second);
            }
            // operator[] gives a new index an empty list, so all of its columns are then inserted.
            auto& have = current[indexID->second];
            // Finds how many leading columns already agree; everything after them is deleted and
            // written again, since a change in the middle shifts the later positions. With columns
            // 11, 12, 13 in the model and 11, 13 in the database, same is 1: the rows for 12 and
            // 13 go, and 13 is inserted with SeqNr 2.
            size_t same = 0;
            while (same < have.size() && same < wanted.size() && have[same].second == wanted[same])
                ++same;
            for (size_t k = same; k < have.size(); ++k)
                DeleteIndexColumn(indexID->second, have[k].second, {}, have[k].first);
            for (size_t k = same; k < wanted.size(); ++k) {
                AddToLogVerboseFmt("Creating index column %s", {index->SyncIdentifier});
                writer.Insert({{"Orv$Index", IntToStr(indexID->second)},
                               {"SeqNr", IntToStr(static_cast<int32_t>(k) + 1)},
                               {"Orv$Column", IntToStr(wanted[k])}});
            }
            // A column that is the only one of an index points back to that index. This is set on
            // each run, also when the index columns did not change; with several such indexes on
            // one column the last in picture order stays.
            if (wanted.size() == 1)
                Exec("UPDATE Orv$Column SET Orv$Index=%d WHERE ID=%d", {indexID->second, wanted[0]});
        }
    }
    EndStage();

    // ---- foreign keys
    BeginStage("Synchronizing Foreign keys");
    {
        TNamedRows model = ReadNamedRows(
            *this,
            "SELECT FK.ID, FK.SyncID, FK.SyncIdentifier, FK.Orv$BaseTable, FK.Orv$BaseColumn, "
            "FK.Orv$RefTable, "
            "FK.Orv$RefColumn, BT.IsSystem FROM Orv$ForeignKey FK JOIN Orv$Table BT ON BT.ID = "
            "FK.Orv$BaseTable ORDER "
            "BY FK.SyncIdentifier",
            {"SyncID", "Orv$BaseTable", "Orv$BaseColumn", "Orv$RefTable", "Orv$RefColumn", "IsSystem"});
        TcRowWriter writer(*this, "Orv$ForeignKey", "gOrv$ForeignKey");
        std::set<std::string> seen;
        for (TcfsTable* table : picture->Tables)
            for (TcfsColumn* column : table->OrderedColumns) {
                if (column->ReferredColumn == nullptr) continue;
                const std::string name = column->ForeignKeyIdentifier;
                // Noted before the scope and column checks, so a key that is skipped below keeps
                // its model row.
                seen.insert(name);
                if (!inScope(table->SyncIdentifier)) continue;
                const TcfsColumn& referred = *column->ReferredColumn;
                auto base = columnIDs.find(table->SyncIdentifier + "." + column->SyncIdentifier);
                auto ref = columnIDs.find(referred.Table->SyncIdentifier + "." + referred.SyncIdentifier);
                // Both ends need a model column handled in this run. In an application-only run a
                // key from an application table to a system table stops here, because the columns
                // of system tables were not read into columnIDs.
                if (base == columnIDs.end() || ref == columnIDs.end()) continue;
                // Plain operator[] would add a 0 for an unknown table, but a column gets into
                // columnIDs only after key() has found its table, so both entries exist here.
                TRowValues values = {
                    {"Orv$BaseTable", IntToStr(keys["T." + table->SyncIdentifier])},
                    {"Orv$BaseColumn", IntToStr(base->second)},
                    {"Orv$RefTable", IntToStr(keys["T." + referred.Table->SyncIdentifier])},
                    {"Orv$RefColumn", IntToStr(ref->second)},
                };
                auto found = model.Rows.find(name);
                if (found != model.Rows.end()) {
                    if (found->second.Values["SyncID"] && SameValues(found->second, values)) continue;
                    // A changed foreign key is deleted and created anew rather than updated, so
                    // its row ID changes. The entry left in model.Rows does no harm: its name is
                    // in seen, and the clean-up passes it by.
                    DeleteForeignKey(found->second.ID, {}, {}, {}, {});
                }
                AddToLogVerboseFmt("Creating foreign key %s (%s) -> %s (%s)",
                                   {table->SyncIdentifier, column->SyncIdentifier,
                                    referred.Table->SyncIdentifier, referred.SyncIdentifier});
                IncQueryCounter();
                // The foreign key takes over the SyncID of its base column instead of drawing one
                // from a generator. It is read from the table because the columns stage may just
                // have assigned it.
                auto baseSync =
                    fTAS->ExecQry(Format("SELECT SyncID FROM Orv$Column WHERE ID = %d", {base->second}));
                values.insert(values.end(), {{"SyncID", Value(*baseSync, "SyncID")},
                                             {"Identifier", name},
                                             {"SyncIdentifier", name},
                                             {"Deltastate", "N"}});
                const int32_t id = writer.Insert(values);
                // The base column points back to its foreign key; after a re-creation this
                // replaces the ID of the deleted row.
                Exec("UPDATE Orv$Column SET Orv$ForeignKey = %d WHERE ID = %d", {id, base->second});
            }
        for (auto& [name, row] : model.Rows)
            if (!seen.count(name) && modelInScope(row)) DeleteForeignKey(row.ID, {}, {}, {}, {});
        for (TPhysicalRow& row : model.WithoutName)
            if (modelInScope(row)) DeleteForeignKey(row.ID, {}, {}, {}, {});
    }
    EndStage();

    // Runs last, when each domain in scope has had its chance to mark the lookup it uses.
    for (auto& [id, cached] : lookups)
        if (!cached->Marked()) cached->DeleteFromCSM();
    DecIndent();
}

// Gives every other row that holds aIdentifier in aField a temporary text, so that the caller can
// write the identifier without a clash. A row matched by database name gets its proper identifier
// when its turn comes: its values read at the start still show the old text, which differs from
// its own name, so it is not skipped as unchanged.
void TcTransformations::FreeModelIdentifier(const std::string& aTable, const std::string& aIdentifier,
                                            int32_t aExceptID, int32_t aScopeTableID,
                                            const std::string& aField) {
    // Table and field names cannot be parameters, so they are built into the text, while the
    // values are bound. A negative aScopeTableID searches the whole table; 0 or more adds the
    // limit to one Orv$Table.
    const std::string sql = "UPDATE " + aTable + " SET " + aField + " = :Temporary WHERE " + aField +
                            " = :Text AND ID <> :ID" + (aScopeTableID >= 0 ? " AND Orv$Table = :Scope" : "");
    // Statements are kept by their SQL text, so each combination of table, field and scope is
    // created once and then only gets new parameters. Calls for Identifier and Name of Orv$Column
    // use two different entries.
    std::unique_ptr<TcQuery>& statement = fFreeStatements[sql];
    if (!statement) statement = fTAM->CreateQry(sql);
    IncQueryCounter();
    // A Name gets a GUID text, any other field a temporary identifier. One value is bound per call
    // and goes to every row the statement hits.
    statement->ParamByName("Temporary")
        .SetAsString(aField == "Name" ? NewGUIDText() : NewTemporaryIdentifier());
    statement->ParamByName("Text").SetAsString(aIdentifier);
    statement->ParamByName("ID").SetAsInteger(aExceptID);
    if (aScopeTableID >= 0) statement->ParamByName("Scope").SetAsInteger(aScopeTableID);
    statement->Execute();
}

} // namespace vor
