// The indexes and foreign keys of the physical-model-to-database script. The
// model's indexes and foreign keys are walked against the schema picture:
// new ones are created, changed ones dropped for the time being and written
// anew, renamed ones leave the line that moves the model row's
// SyncIdentifier to the new name, and what the model no longer holds is
// dropped. Tables of the system that the model does not hold keep theirs.
#include "core/exceptions.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "transform/csm2db_helpers.hpp"
#include "transform/schema_picture.hpp"
#include "transform/transformations.hpp"

namespace vor {

using namespace csm2db;

namespace {

//! The lines that bring the model row's SyncIdentifier to the new name when the script runs.
void AddRenameLines(TcfsDatabase& aPicture, const char* aWhat, const char* aTable,
                    const std::string& aNewName, const std::string& aOldName) {
    // The script text carries its own repository update, because the model row may take the new
    // name only once the database has it. Until the script runs, the row keeps the old
    // SyncIdentifier and a fresh comparison still finds the index or key under that name.
    aPicture.AddLineFmt("// Do not remove the next line! It is required to update the Vorlane repository "
                        "after the %s has been "
                        "renamed.",
                        {std::string(aWhat)});
    // The row is found by its old SyncIdentifier, so callers must pass the name held before the
    // change, saved before they overwrite it in the picture.
    aPicture.AddLineFmt("UPDATE %s SET SyncIdentifier = '%s' WHERE SyncIdentifier = '%s';",
                        {std::string(aTable), aNewName, aOldName});
}

} // namespace

// Brings the indexes of the picture in line with the model in two passes. The first walks the
// model rows, pairs each with a picture index by SyncIdentifier or, for names the database made,
// by definition, then changes or creates it and marks it. The second walks the picture and drops
// what stayed unmarked. An index dropped for the time being has Disabled above zero and must be
// recreated before the first pass ends, or the second one raises an exception.
void TcTransformations::SyncIndexes(TcfsDatabase& aPicture) {
    BeginStage("Synchronizing indexes");
    IncQueryCounter();
    auto indexes = fTAS->ExecQry(
        "SELECT    I.SyncIdentifier IndexSyncIdentifier, I.Identifier IndexIdentifier,    I.Primary_, "
        "I.Unique_,    T.SyncIdentifier TableSyncIdentifier FROM    Orv$Index I    JOIN Orv$Table T ON "
        "I.Orv$Table=T.ID ORDER BY    I.SyncIdentifier ");
    IncQueryCounter();
    // Sorted by index SyncIdentifier like the query before it, so the two cursors can be merged in
    // one forward pass; SeqNr then gives the column order within the index. Changing either ORDER
    // BY breaks the pairing.
    auto columns = fTAS->ExecQry(
        "SELECT    I.SyncIdentifier IndexSyncIdentifier, C.SyncIdentifier ColumnSyncIdentifier FROM    "
        "Orv$Index I    JOIN Orv$IndexColumn IC ON I.ID=IC.Orv$Index    JOIN Orv$Column C ON "
        "C.ID=IC.Orv$Column ORDER BY    I.SyncIdentifier, IC.SeqNr ");
    // Marks left from earlier use would make an index look claimed by the model, which would
    // exempt it from the deletion pass and from the search by definition.
    aPicture.Indexes.UnmarkAll();
    // Has to come before this stage writes its first line, since the deletions are put in at this
    // spot later.
    aPicture.MarkScriptPosition();
    // an index holding a name the model gives another is dropped for the time being
    auto freeName = [&](const std::string& aName, const TcfsIndex* aExcept) {
        // The holder stays in the picture as disabled. If the model still has it, its own row
        // recreates it, under a new name if it has one; otherwise the deletion pass removes it.
        // Should the holder have had its turn already, because two model indexes share a name,
        // nothing recreates it and the check on marked indexes raises.
        TcfsIndex* holder = aPicture.Indexes.FindByIdentifier(aName);
        if (holder != nullptr && holder != aExcept) aPicture.iDropIndex(*holder, true);
    };
    for (; !indexes->Eof(); indexes->Next()) {
        const std::string sync = Text(*indexes, "IndexSyncIdentifier");
        const std::string identifier = Text(*indexes, "IndexIdentifier");
        const bool primary = Text(*indexes, "Primary_") == "Y", unique = Text(*indexes, "Unique_") == "Y";
        TcfsTable* table = aPicture.Tables.Find(Text(*indexes, "TableSyncIdentifier"));
        std::vector<TcfsColumn*> modelColumns;
        // Passes over columns of indexes that the first query did not return, for instance because
        // the join to the table found no row. The cursor never goes back, so the string comparison
        // has to agree with the sort order of the query.
        while (!columns->Eof() && Text(*columns, "IndexSyncIdentifier") < sync)
            columns->Next();
        for (; !columns->Eof() && Text(*columns, "IndexSyncIdentifier") == sync; columns->Next()) {
            // With an unknown table the column lookup gives null as well, so the column error is
            // raised first. The table error below is reached just for an index that has no column
            // rows.
            TcfsColumn* column =
                table != nullptr ? table->Columns.Find(Text(*columns, "ColumnSyncIdentifier")) : nullptr;
            if (column == nullptr)
                RaiseInternalErrorFmt("TcTransformations.Execute_CSM2DB", "Column %s of index %s not found.",
                                      {Text(*columns, "ColumnSyncIdentifier"), identifier});
            modelColumns.push_back(column);
        }
        if (table == nullptr)
            RaiseInternalErrorFmt("TcTransformations.Execute_CSM2DB", "Table of index %s not found.",
                                  {identifier});
        TcfsIndex* index = aPicture.Indexes.Find(sync);
        // A database-made SyncIdentifier proves little: it may be absent from this database or
        // belong to a different key. The hit by name therefore counts only if it is unmarked and
        // agrees in table, columns and both flags. Otherwise the table's indexes are searched by
        // definition, and if none fits, index stays null and the row is created as new.
        if (IsDatabaseMadeName(sync) &&
            (index == nullptr || index->Marked || index->Table != table || index->Columns != modelColumns ||
             index->Primary != primary || index->Unique != unique)) {
            // a key the database named meets the key of the same definition
            // that the database named (a new database names it anew)
            index = nullptr;
            // Marked indexes are passed over so that two model rows with the same definition do
            // not claim the same index. The column vectors are compared in order, so (A, B) does
            // not match (B, A).
            for (TcfsIndex* each : table->Indexes)
                if (!each->Marked && IsDatabaseMadeName(each->Identifier) && each->Columns == modelColumns &&
                    each->Primary == primary && each->Unique == unique) {
                    index = each;
                    break;
                }
        }
        if (index != nullptr && index->Table != table) {
            // the index moved to another table: it is dropped and made anew there
            aPicture.iDropIndex(*index, false);
            // Null leads into the creation branch below, which builds the index on the new table.
            index = nullptr;
        }
        if (index != nullptr) {
            // The order of the columns counts: the same columns in another sequence are a change
            // and lead to a drop and a recreation.
            const bool columnsChanged = index->Columns != modelColumns;
            if (columnsChanged) {
                AddToLogVerboseFmt("Changing columns of index %s", {index->Identifier});
                aPicture.AddLineFmt("// Change columns of index %s", {index->Identifier});
                // Columns and indexes point at each other. The old columns must let go of the
                // index before its column list is overwritten, because that list is the way to
                // reach them.
                for (TcfsColumn* column : index->Columns)
                    column->Indexes.Remove(index);
                index->Columns = modelColumns;
                for (TcfsColumn* column : modelColumns)
                    column->Indexes.Add(index);
            }
            const bool typeChanged = index->Primary != primary || index->Unique != unique;
            if (typeChanged) {
                AddToLogVerboseFmt("Changing type of index %s", {index->Identifier});
                aPicture.AddLineFmt("// Change type of index %s", {index->Identifier});
            }
            // Two database-made names that differ are no rename, since the database picks such
            // names itself. Going from a database-made name to a chosen one, or back, is a rename.
            const bool renamed = identifier != index->Identifier &&
                                 !(IsDatabaseMadeName(identifier) && IsDatabaseMadeName(index->Identifier));
            // Kept because the identifier is overwritten before the rename lines are written, and
            // those need the old name.
            const std::string oldName = index->Identifier;
            if (renamed) {
                AddToLogVerboseFmt("Renaming index %s to %s", {index->Identifier, identifier});
                aPicture.AddLineFmt("// Rename index %s to %s", {index->Identifier, identifier});
                freeName(identifier, index);
            }
            // Changed columns, type and name share one drop and one recreation, however many of
            // them apply.
            if (columnsChanged || typeChanged || renamed) {
                // dropped under the flags the database knows, written with the model's
                aPicture.iDropIndex(*index, true);
                index->Primary = primary;
                index->Unique = unique;
                if (renamed) index->Identifier = identifier;
                aPicture.iRecreateIndex(*index);
                if (renamed) AddRenameLines(aPicture, "index", "Orv$Index", identifier, oldName);
                aPicture.AddLine("");
            }
            // Reached with an index that is still dropped, for example one whose name an earlier
            // row needed. Without this step an otherwise unchanged index would be missing after
            // the script and would fail the check in the deletion pass.
            if (index->Disabled > 0) {
                aPicture.AddLineFmt("// Recreate index %s", {index->Identifier});
                aPicture.iRecreateIndex(*index);
                aPicture.AddLine("");
            }
        } else {
            AddToLogVerboseFmt("Creating index %s", {identifier});
            aPicture.AddLineFmt("// Create index %s", {identifier});
            // A database-made name is not claimed from another index, as the database chooses it
            // anew.
            if (!IsDatabaseMadeName(identifier)) freeName(identifier, nullptr);
            index = aPicture.Indexes.Add(
                aPicture.CreateIndex(*table, sync, identifier, primary, unique, modelColumns));
            table->Indexes.Add(index);
            // The table keeps the name of its key column only for a key of a single column; a
            // composite primary key leaves it untouched.
            if (primary && modelColumns.size() == 1)
                table->SetPrimaryKeyColumnIdentifier(modelColumns[0]->Identifier, true);
            // The model row still carries another SyncIdentifier than the name being created, so
            // the script has to move it, or the next comparison would look for the index under the
            // wrong name.
            if (identifier != sync) {
                AddRenameLines(aPicture, "index", "Orv$Index", identifier, sync);
                aPicture.AddLine("");
            }
        }
        // Keeps the index from the deletion pass and from being matched by definition to a later
        // row.
        index->Mark();
    }
    // the drops go ahead of the creations and changes of this stage
    aPicture.AddToMarkedScriptPosition();
    // Runs from the end so that an index taken out of the list does not shift those still to be
    // visited.
    for (int k = aPicture.Indexes.Count() - 1; k >= 0; --k) {
        TcfsIndex* index = aPicture.Indexes[k];
        if (index->Marked) {
            if (index->Disabled > 0)
                RaiseInternalErrorFmt("TcTransformations.Execute_CSM2DB",
                                      "Index %s should have been enabled.", {index->Identifier});
            continue;
        }
        // an expression index has no columns the model could name: it stays
        if (LeftAlone(*index->Table) || index->Columns.empty()) continue;
        if (index->Disabled > 0) {
            // dropped already to free its name: it goes without a line of its own
            aPicture.iDropIndex(*index, false);
            continue;
        }
        AddToLogVerboseFmt("Deleting index %s", {index->Identifier});
        aPicture.AddLineFmt("// Delete index %s", {index->Identifier});
        aPicture.iDropIndex(*index, false);
        aPicture.AddLine("");
    }
    aPicture.UnMarkScriptPosition();
    EndStage();
}

// A foreign key has no object of its own here: its name, reference, mark and disabled state sit on
// the base column, so a column holds at most one. Model keys are matched by base column, not by
// key name. A key that moves from column A to column B is thus created on B, which first drops A's
// key to free the name, and the last loop then settles A without writing a deletion comment.
void TcTransformations::SyncForeignKeys(TcfsDatabase& aPicture) {
    BeginStage("Synchronizing foreign keys");
    for (TcfsTable* table : aPicture.Tables)
        for (TcfsColumn* column : table->Columns)
            column->ForeignKeyMarked = false;
    IncQueryCounter();
    auto keys = fTAS->ExecQry(
        "SELECT    FK.SyncIdentifier ForeignKeySyncIdentifier, FK.Identifier ForeignKeyIdentifier,    "
        "BT.SyncIdentifier BaseTableSyncIdentifier, RT.SyncIdentifier RefTableSyncIdentifier,    "
        "BC.SyncIdentifier BaseColumnSyncIdentifier, RC.SyncIdentifier RefColumnSyncIdentifier FROM    "
        "Orv$ForeignKey FK    JOIN Orv$Table BT ON FK.Orv$BaseTable=BT.ID    JOIN Orv$Table RT ON "
        "FK.Orv$RefTable=RT.ID    JOIN Orv$Column BC ON FK.Orv$BaseColumn=BC.ID    JOIN Orv$Column RC ON "
        "FK.Orv$RefColumn=RC.ID ORDER BY FK.ID ");
    // a foreign key holding a name the model gives another is dropped for the time being
    auto freeName = [&](const std::string& aName, const TcfsColumn* aExcept) {
        TcfsColumn* holder = aPicture.FindForeignKey(aName);
        if (holder != nullptr && holder != aExcept) aPicture.iDropForeignKey(*holder, true);
    };
    auto column = [&](const char* aTable, const char* aColumn, const std::string& aKey) {
        // Reads the current row of keys, so it is valid only inside the loop below. A missing
        // table and a missing column end in the same exception, hence the callers need no null
        // check.
        TcfsTable* table = aPicture.Tables.Find(Text(*keys, aTable));
        TcfsColumn* found = table != nullptr ? table->Columns.Find(Text(*keys, aColumn)) : nullptr;
        if (found == nullptr)
            RaiseInternalErrorFmt("TcTransformations.Execute_CSM2DB",
                                  "Column %s.%s of foreign key %s not found.",
                                  {Text(*keys, aTable), Text(*keys, aColumn), aKey});
        return found;
    };
    for (; !keys->Eof(); keys->Next()) {
        const std::string identifier = Text(*keys, "ForeignKeyIdentifier");
        TcfsColumn* base = column("BaseTableSyncIdentifier", "BaseColumnSyncIdentifier", identifier);
        TcfsColumn* referred = column("RefTableSyncIdentifier", "RefColumnSyncIdentifier", identifier);
        // A referred column means that the picture already has a key on this base column, so the
        // row is a change or a match, not a creation.
        if (base->ReferredColumn != nullptr) {
            const bool referenceChanged = base->ReferredColumn != referred;
            const std::string oldName = base->ForeignKeyIdentifier;
            if (referenceChanged) {
                AddToLogVerboseFmt("Changing reference of foreign key %s", {identifier});
                aPicture.AddLineFmt("// Change reference of foreign key %s", {identifier});
            }
            const bool renamed =
                identifier != base->ForeignKeyIdentifier &&
                !(IsDatabaseMadeName(identifier) && IsDatabaseMadeName(base->ForeignKeyIdentifier));
            if (renamed) {
                AddToLogVerboseFmt("Renaming foreign key %s to %s", {base->ForeignKeyIdentifier, identifier});
                aPicture.AddLineFmt("// Rename foreign key %s to %s",
                                    {base->ForeignKeyIdentifier, identifier});
                freeName(identifier, base);
            }
            if (referenceChanged || renamed) {
                // dropped under the name and reference the database knows
                aPicture.iDropForeignKey(*base, true);
                if (referenceChanged) {
                    // The old referred column must forget the base column before the pointer to it
                    // is replaced. This follows the temporary drop, which still needs the old
                    // reference.
                    base->ReferredColumn->ReferencingColumns.Remove(base);
                    base->ReferredColumn = referred;
                    referred->ReferencingColumns.Add(base);
                }
                if (renamed) base->ForeignKeyIdentifier = identifier;
                aPicture.iRecreateForeignKey(*base);
                if (renamed) {
                    AddRenameLines(aPicture, "foreignkey", "Orv$ForeignKey", identifier, oldName);
                }
                aPicture.AddLine("");
            }
            // Brings back a key that is still dropped, such as one that gave up its name to an
            // earlier row, even if its own definition did not change.
            if (base->ForeignKeyDisabled > 0) {
                aPicture.AddLineFmt("// Recreate foreign key %s", {base->ForeignKeyIdentifier});
                aPicture.iRecreateForeignKey(*base);
                aPicture.AddLine("");
            }
        } else {
            AddToLogVerboseFmt("Creating foreign key %s", {identifier});
            aPicture.AddLineFmt("// Create foreign key %s", {identifier});
            if (!IsDatabaseMadeName(identifier)) freeName(identifier, nullptr);
            base->SetReference(referred, identifier);
            referred->ReferencingColumns.Add(base);
            // A new key starts in the state of a temporarily dropped one, so that the same
            // recreation call writes it.
            base->ForeignKeyDisabled = 1;
            aPicture.iRecreateForeignKey(*base);
            aPicture.AddLine("");
        }
        base->ForeignKeyMarked = true;
    }
    // Unlike the index stage, the deletions are written after the creations. That works because a
    // name needed by a new or renamed key was already freed on the way.
    for (int t = aPicture.Tables.Count() - 1; t >= 0; --t) {
        TcfsTable* table = aPicture.Tables[t];
        for (int c = table->Columns.Count() - 1; c >= 0; --c) {
            TcfsColumn* each = table->Columns[c];
            if (each->ReferredColumn == nullptr) continue;
            if (each->ForeignKeyMarked) {
                // A key the model holds must not stay dropped at the end; stopping here avoids a
                // script that loses it.
                if (each->ForeignKeyDisabled > 0)
                    RaiseInternalErrorFmt("TcTransformations.Execute_CSM2DB",
                                          "Foreign key %s should have been enabled.",
                                          {each->ForeignKeyIdentifier});
                continue;
            }
            if (LeftAlone(*table)) continue;
            // Dropped earlier to free its name, so this call makes the drop final and no deletion
            // is announced.
            if (each->ForeignKeyDisabled > 0) {
                aPicture.iDropForeignKey(*each, false);
                continue;
            }
            AddToLogVerboseFmt("Deleting foreign key %s", {each->ForeignKeyIdentifier});
            aPicture.AddLineFmt("// Delete foreign key %s", {each->ForeignKeyIdentifier});
            aPicture.iDropForeignKey(*each, false);
            aPicture.AddLine("");
        }
    }
    EndStage();
}

} // namespace vor
