/*
 * Adds action handlers to the records of three replication tables. RegisterSyncTaskRuleSets ties
 * each class to a dataset name, RegisterHandlers offers the methods as named actions, and an
 * action works on the current record through its fields or its key. Editing a task's data needs
 * edit mode and changes just the field. Distributing or removing a task and creating ranges refuse
 * edit mode, since they write to the tables with SQL. Integers typed into dialogs or held in keys
 * pass through Number first.
 */
#include "desktop/sync_task_rule_sets.hpp"

#include <QApplication>

#include "core/dialogs.hpp"
#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"
#include "db/query.hpp"
#include "desktop/controls/memo_edit_dialog.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor {

namespace {

// The calling actions run SQL against stored rows, so edits still pending in the record must be
// stored or cancelled first.
void NotWhileEditing(const TcDatasetRuleSet& aRuleSet, const char* aMessage) {
    if (aRuleSet.InEditMode()) RaiseUserError(aMessage);
}

//! Asks for one value; false when cancelled.
bool Ask(const char* aCaption, const char* aPrompt, std::string& aValue) {
    return Dialogs().InputQuery(aCaption, aPrompt, aValue);
}

// Accepts a whole number with blanks around it and nothing else. stol stops at the first character
// it cannot use, so the used count is compared with the trimmed length: "12x" uses 2 of 3 and is
// refused. That throw, like stol's own for empty text, lands in the catch below and becomes a user
// error.
int32_t Number(const std::string& aText) {
    try {
        size_t used = 0;
        const long value = std::stol(Trim(aText), &used);
        if (used != Trim(aText).size()) throw std::invalid_argument(aText);
        return static_cast<int32_t>(value);
    } catch (const std::exception&) {
        RaiseUserErrorFmt("'%s' is not a valid integer value", {aText});
    }
}

} // namespace

// ------------------------------------------------------------ Orv$SyncTask

void TcrdsOrv_SyncTask::RegisterHandlers(TcRules& aRules) {
    // The lambdas capture this, so the handlers may run only while this rule set exists.
    aRules.Add(rAction, "Edit Data", rpNormal, [this] { EditData_Action(); });
    aRules.Add(rAction, "Distribute Task", rpNormal, [this] { DistributeTask_Action(); });
    aRules.Add(rAction, "Remove Task", rpNormal, [this] { RemoveTask_Action(); });
}

void TcrdsOrv_SyncTask::EditData_Action() {
    if (!InEditMode()) RaiseUserError("Not in edit mode.");
    TField& data = FieldByName("Data");
    // Trimmed so that a type padded with blanks still equals the three-letter codes below.
    const std::string type = Trim(FieldByName("Orv$SyncTaskType").AsString());
    if (type == "SCR") {
        TfMemoEditDialog memo(QApplication::activeWindow(), Session(), nullptr, nullptr);
        data.SetAsString(memo.Execute("Data", data.AsString(), false, 0));
    } else if (type == "FTS") {
        std::string name = data.AsString();
        if (Ask("Get file from client", "A remote filename", name)) data.SetAsString(name);
    } else if (type == "FTC") {
        std::string remote;
        // Only the remote name is taken over from the old data, as the default answer. The file's
        // bytes are not kept, so each edit asks for the local file again.
        if (!IsEmpty(data)) {
            TMemoryStream stream(data.AsString());
            remote = ReadStringFromStream(stream);
        }
        if (!Ask("Send file to client", "A remote filename", remote)) return;
        std::string local;
        if (!Dialogs().PromptForOpenFileName("Select file", "", "", "All files|*.*", local)) return;
        TMemoryStream stream;
        // The name goes first as a stream string and the file's bytes fill the rest with no length
        // of their own, so nothing can follow them.
        WriteTextToStream(stream, remote);
        const std::string bytes = LoadFileToString(local);
        stream.WriteBuffer(bytes.data(), bytes.size());
        data.SetAsString(stream.ToString());
    } else if (type == "EXP") {
        std::string program, parameters, timeout = "120";
        if (!IsEmpty(data)) {
            // The reads must keep the order of the writes below: program, parameters, time-out.
            TMemoryStream stream(data.AsString());
            program = ReadStringFromStream(stream);
            parameters = ReadStringFromStream(stream);
            timeout = std::to_string(ReadInt32FromStream(stream));
        }
        if (!Ask("Execute program", "Program path and name", program) ||
            !Ask("Execute program", "Program parameters", parameters) ||
            !Ask("Execute program", "Timeout", timeout))
            return;
        // Converted before the stream is built, so a time-out that is no integer raises here and
        // leaves the field as it was.
        const int32_t seconds = Number(timeout);
        TMemoryStream stream;
        WriteTextToStream(stream, program);
        WriteTextToStream(stream, parameters);
        stream.WriteInt32(seconds);
        data.SetAsString(stream.ToString());
    } else if (type != "RAR" && type != "STI") {
        // An empty type also ends here, and a new type does until it gets a branch above.
        RaiseInternalError("TcrdsOrv_SyncTask.EditData_Action", "Unknown ORVSYNCTASKTYPE.");
    }
}

void TcrdsOrv_SyncTask::DistributeTask_Action() {
    NotWhileEditing(*this, "Please store the data first.");
    TcMetadataset& mds = Mds("DistributeTask_Action");
    const std::string key = KeyValue();
    // One statement links the task to the clients: the SELECT yields a row per client, with the
    // task's ID as a constant column. A client whose Name is NULL gets no row, because the
    // comparison is then not true.
    auto insert =
        mds.CT().TA().CreateQry("INSERT INTO Orv$SyncClientTask (Orv$SyncClient, Orv$SyncTask) SELECT ID, "
                                ":Task FROM Orv$SyncClient WHERE Name <> 'SERVER'");
    insert->ParamByName("Task").SetAsInteger(Number(key));
    insert->Execute();
    mds.Open(true);
}

void TcrdsOrv_SyncTask::RemoveTask_Action() {
    NotWhileEditing(*this, "Please store the data first.");
    if (!Session().MessageDialogConfirmation("Remove this task and all references to it?")) return;
    TcMetadataset& mds = Mds("RemoveTask_Action");
    const int32_t task = Number(KeyValue());
    TcVorTransaction& ct = *CT();
    // Deleted from the leaves up: results refer to client tasks, and those refer to the task. The
    // subselect needs the client task rows, so these must still exist when the results go.
    ct.ExecSQL(Format("DELETE FROM Orv$SyncClientTaskResult WHERE Orv$SyncClientTask IN (SELECT ID FROM "
                      "Orv$SyncClientTask WHERE Orv$SyncTask = %d)",
                      {task}));
    ct.ExecSQL(Format("DELETE FROM Orv$SyncClientTask WHERE Orv$SyncTask = %d", {task}));
    ct.ExecSQL(Format("DELETE FROM Orv$SyncTask WHERE ID = %d", {task}));
    mds.Open(true);
}

// ---------------------------------------------------- Orv$SyncGeneratorPool

void TcrdsOrv_SyncGeneratorPool::RegisterHandlers(TcRules& aRules) {
    aRules.Add(rAction, "Create range", rpNormal, [this] { CreateRange_Action(); });
}

void TcrdsOrv_SyncGeneratorPool::CreateRange_Action() {
    NotWhileEditing(*this, "In edit mode.");
    TcMetadataset& mds = Mds("CreateRange_Action");
    TcMetadataset* master = mds.MasterDataset();
    if (!master)
        RaiseInternalError("TcrdsOrv_SyncGeneratorPool.CreateRange_Action", "Master dataset expected.");
    const int32_t generator = Number(master->KeyValue());
    TcTransaction& ta = mds.CT().TA();
    // Opens the dataset again on every way out from here on: success, a cancelled question or an
    // exception. The catch is needed because an exception leaving a destructor would end the
    // program. Being declared before the queries, it is destroyed after them.
    struct TReopen {
        TcMetadataset& Mds;
        ~TReopen() {
            try {
                Mds.Open(true);
            } catch (...) {
            }
        }
    } reopen{mds};
    int64_t start = 1;
    {
        auto query = ta.CreateQry("SELECT MAX(End_) FROM Orv$SyncGeneratorPool WHERE Orv$SyncGenerator = :G");
        query->ParamByName("G").SetAsInteger(generator);
        query->Open();
        // MAX over no rows still returns one row holding NULL, so Eof alone would not show that
        // the generator has no ranges yet.
        if (!query->Eof() && !query->Fields(0).IsNull()) start = query->Fields(0).AsInteger() + 1;
    }
    if (start == 1) {
        // the table's own highest key, when it can be read
        try {
            // A table name cannot be bound as a parameter and has to go into the SQL text, hence
            // the check that it is a plain identifier. Any other name leaves the start at 1.
            const std::string table = Trim(master->FieldByName("TABLE_").AsString());
            if (IsPlainSqlIdentifier(table)) {
                auto query = ta.CreateQry(Format("SELECT MAX(ID) FROM %s", {table}));
                query->Open();
                if (!query->Eof() && !query->Fields(0).IsNull()) start = query->Fields(0).AsInteger() + 1;
            }
        } catch (const std::exception&) {
            start = 1;
        }
    }
    std::string startText = std::to_string(start);
    std::string countText = "100";
    if (!Ask("Pool", "Start ID", startText) || !Ask("Pool", "Number of ID's", countText)) return;
    // A fifth of the range size is proposed, in whole numbers: 100 gives 20, and 4 gives 0.
    std::string marginText = std::to_string(Number(countText) / 5);
    std::string rangesText;
    if (!Ask("Pool", "Margin when to request a new range", marginText) ||
        !Ask("Pool", "Numer of ranges", rangesText))
        return;
    // every answer is checked before anything is inserted
    const int32_t first = Number(startText), count = Number(countText), margin = Number(marginText),
                  ranges = Number(rangesText);
    auto insert =
        ta.CreateQry(Format("INSERT INTO Orv$SyncGeneratorPool(Orv$SyncGenerator, Start_, End_, Margin) "
                            "VALUES (%d, :Start, :End, :Margin)",
                            {generator}));
    // The ranges follow each other without gap or overlap. With first 1, count 100 and 3 ranges
    // they are 1 to 100, 101 to 200 and 201 to 300. Zero or fewer ranges insert nothing.
    for (int32_t k = 0; k < ranges; ++k) {
        insert->ParamByName("Start").SetAsInteger(first + count * k);
        insert->ParamByName("End").SetAsInteger(first + count * (k + 1) - 1);
        insert->ParamByName("Margin").SetAsInteger(margin);
        insert->Execute();
    }
}

// ------------------------------------------------- Orv$SyncClientTaskResult

void TcrdsOrv_SyncClientTaskResult::RegisterHandlers(TcRules& aRules) {
    aRules.Add(rAction, "Save Data", rpNormal, [this] { SaveData_Action(); });
}

void TcrdsOrv_SyncClientTaskResult::SaveData_Action() {
    std::string file;
    // A cancelled prompt returns before the field is read or a file written.
    if (!Dialogs().PromptForSaveFileName("Save file", "", "", "All files|*.*", file)) return;
    SaveStringToFile(file, FieldByName("Data").AsString());
}

void RegisterSyncTaskRuleSets() {
    RegisterRuleSet("dsOrv$SyncTask", RuleSetClassOf<TcrdsOrv_SyncTask>());
    RegisterRuleSet("dsOrv$SyncGeneratorPool", RuleSetClassOf<TcrdsOrv_SyncGeneratorPool>());
    RegisterRuleSet("dsOrv$SyncClientTaskResult", RuleSetClassOf<TcrdsOrv_SyncClientTaskResult>());
}

} // namespace vor
