/*
 * Runs a conversion described in XML against a source and a destination Firebird/InterBase
 * transaction, and drops tables and procedures together with what depends on them. The nodes under
 * Data are executed in document order, so a Domain node has to come before the Table nodes whose
 * fields it converts. For each Table node a field list is built from the source and the
 * directives, checked against both system catalogues, and then used to generate the statements
 * that copy the rows. Old and new key values share one map for the life of the converter, so a
 * table that hands out new keys must be copied before the tables that refer to it. The removal
 * half works from the destination's system tables and commits after each statement.
 */
#include "upgrade/db_converter.hpp"

#include <fstream>
#include <sstream>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "db/database.hpp"
#include "db/query.hpp"
#include "db/query_field.hpp"
#include "platform/scripts/script.hpp"
#include "sqlscript/db_scripter_ib.hpp"
#include "upgrade/step_script.hpp"

namespace vor {

namespace {

// With 2500 records in a phase, OnUpdateProgress is called from CountRecord at 1000 and 2000.
constexpr int32_t kProgressEvery = 1000;

// The state decides on which side a field takes part: copied fields are read and written,
// source-only fields are read but not written, and destination-only fields have no source column.
// A key field is read like a copied one but ends up in the WHERE clause of an update.
enum TcFieldState { fsCopied = 0, fsSourceOnly = 1, fsDestinationOnly = 2, fsKey = 3 };

bool Is(const TcXMLNode& aNode, std::string_view aName) {
    return SameText(aNode.Name(), aName);
}

// Returns an empty string when the table has no such field, which PrepareTable uses as its
// existence test. The names are upper-cased because the catalogue stores unquoted identifiers that
// way, and the result is trimmed because catalogue names can come back padded with blanks.
std::string DomainOfField(TcTransaction& aTransaction, const std::string& aTable, const std::string& aField) {
    auto query = aTransaction.CreateQry("SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS "
                                        "WHERE RDB$RELATION_NAME = :T AND RDB$FIELD_NAME = :F");
    query->ParamByName("T").SetAsString(UpperCase(aTable));
    query->ParamByName("F").SetAsString(UpperCase(aField));
    query->Open();
    std::string result = query->Eof() ? std::string() : Trim(query->Fields(0).AsString());
    query->Close();
    return result;
}

} // namespace

// Searches depth first, starting with the node itself, and returns the first match in document
// order at whatever depth it lies. The result points into the caller's tree.
const TcXMLNode* FindXMLNode(const TcXMLNode& aNode, std::string_view aName) {
    if (SameText(aNode.Name(), aName)) return &aNode;
    for (int i = 0; i < aNode.NodeCount(); ++i) {
        if (const TcXMLNode* found = FindXMLNode(*aNode.Nodes(i), aName)) return found;
    }
    return nullptr;
}

// An element's text can be spread over several values under the text name; they are joined in
// order, and attributes are skipped.
std::string XMLNodeText(const TcXMLNode& aNode) {
    std::string text;
    const TcValueStringlist& values = aNode.Values();
    for (int32_t i = 0; i < values.Count(); ++i) {
        if (values.GetName(i) == kXMLTextName) text += values.GetValueByIndex(i);
    }
    return text;
}

// A missing attribute and an empty one both give an empty string. Callers that must tell them
// apart test HasName first.
std::string XMLAttribute(const TcXMLNode& aNode, std::string_view aName) {
    const int32_t index = aNode.Values().IndexOf(aName);
    return index < 0 ? std::string() : aNode.Values().GetValueByIndex(index);
}

// Describes how values of one destination domain are converted. OldValues and NewValues are
// parallel lists, so entry i of one belongs to entry i of the other. The query and the compiled
// script exist only while a table is being converted.
struct TcDBConverter_IB::Domain {
    std::string Name;
    std::vector<std::string> OldValues, NewValues;
    bool UseNewGenerator = false;
    std::string ScriptText;
    std::unique_ptr<TcQuery> qNewID;
    std::unique_ptr<TcScript> Script;
    bool ConversionInitialized = false;
    bool HasConversion() const { return UseNewGenerator || !OldValues.empty() || !ScriptText.empty(); }
    // Has to run after each table, because qNewID is built with that table's generator name;
    // clearing the flag makes the next table build its own.
    void EndConversion() {
        qNewID.reset();
        Script.reset();
        ConversionInitialized = false;
    }
};

// OldIndex is the column position in the source query and NewIndex the parameter position in an
// INSERT; -1 means the field is absent on that side. FieldDomain is not owned: it points into the
// document's domain map.
struct TcDBConverter_IB::Field {
    std::string OldName, NewName, OldDomain, NewDomain, DefaultValue;
    bool HasDefault = false;
    int32_t OldIndex = -1, NewIndex = -1;
    int State = fsCopied;
    bool ApplyDomainConversion = false;
    Domain* FieldDomain = nullptr;
};

// GeneratorField names the key column: its values get new IDs when its domain uses a generator,
// and its maximum is what a generator reset uses.
struct TcDBConverter_IB::Table {
    std::string OldName, NewName, SourceSQL, GeneratorName, GeneratorField = "ID", ScriptText;
    bool ResetGenerator = false, ClearData = false, Update = false;
    std::vector<Field> Fields;

    // Searches from the back, so a later field wins over an earlier one of the same name. The
    // reference points into Fields and is invalid once another field is appended.
    Field& ByOldName(const std::string& aName) {
        for (auto it = Fields.rbegin(); it != Fields.rend(); ++it)
            if (SameText(it->OldName, aName)) return *it;
        RaiseUserErrorFmt("Old field %s not found", {aName});
    }
    // Searching backwards matters here: when a source field is ignored and a New directive
    // supplies a field of the same name, the New one is found.
    Field& ByNewName(const std::string& aName) {
        for (auto it = Fields.rbegin(); it != Fields.rend(); ++it)
            if (SameText(it->NewName, aName)) return *it;
        RaiseUserErrorFmt("New field %s not found", {aName});
    }
};

// With persistent recoding, the pairs stored by earlier runs are loaded so that GetID can resolve
// them. The map key is the name, a dot and the old value, such as TCUSTOMER.17, and must stay in
// the form that GetID and StoreID build. A pair that occurs twice raises an error.
TcDBConverter_IB::TcDBConverter_IB(TcTransaction* aSrc, TcTransaction* aDst, bool aPersistentRecoding)
    : fSrc(aSrc), fDst(aDst), fPersistentRecoding(aPersistentRecoding) {
    if (fPersistentRecoding && fDst != nullptr) {
        StartPhase("Reading keyvalue conversion table");
        auto query = fDst->CreateQry("SELECT ID, Name, OldKeyValue, NewKeyValue FROM Con$ID");
        query->Open();
        while (!query->Eof()) {
            const std::string key = query->Fields(1).AsString() + "." + query->Fields(2).AsString();
            if (!fRecodedIDs.emplace(key, query->Fields(3).AsVariant().AsInt64()).second)
                RaiseDuplicateObject();
            query->Next();
        }
        query->Close();
    }
}

TcDBConverter_IB::~TcDBConverter_IB() {
    DonePlugins();
}

// Takes ownership of the plugin and sets its back pointer before InitPlugin can run.
void TcDBConverter_IB::AddPlugin(std::unique_ptr<TcDBConverterPlugin> aPlugin) {
    aPlugin->fConverter = this;
    fPlugins.push_back(std::move(aPlugin));
}

namespace {

// Starts a transaction only when none is active, so work already pending in the database's
// transaction is continued. A null database gives a null transaction, which leaves that side
// unassigned.
TcTransaction* DefaultTransactionOf(TcDatabase* aDB) {
    if (aDB == nullptr) return nullptr;
    TcTransaction& transaction = aDB->Transaction();
    if (!transaction.InTransaction()) transaction.StartTransaction();
    return &transaction;
}

} // namespace

void TcDBConverter_IB::SetSrcDB(TcDatabase* aDB) {
    fSrc = DefaultTransactionOf(aDB);
}

// The plugins are finished while fDst still holds the previous transaction and are then
// initialised against the new one. With a null database they stay uninitialised.
void TcDBConverter_IB::SetDstDB(TcDatabase* aDB) {
    DonePlugins();
    fDst = DefaultTransactionOf(aDB);
    InitPlugins();
}

void TcDBConverter_IB::InitPlugins() {
    // Without a destination the flag stays false, so a later SetDstDB can still initialise the
    // plugins.
    if (fInitPluginsCalled || fDst == nullptr) return;
    // Set before the loop so that DonePlugins does its work even when a plugin throws halfway.
    // DonePlugin may therefore be called on a plugin whose InitPlugin did not run or did not
    // finish.
    fInitPluginsCalled = true;
    for (auto& plugin : fPlugins)
        plugin->InitPlugin();
}

void TcDBConverter_IB::DonePlugins() noexcept {
    if (!fInitPluginsCalled) return;
    // Cleared first, which turns a repeated call, such as the destructor's after a finished
    // document, into a no-op.
    fInitPluginsCalled = false;
    for (auto& plugin : fPlugins) {
        // Each plugin has its own try block, so one that throws does not keep the next from being
        // finished, and nothing escapes this noexcept method.
        try {
            plugin->DonePlugin();
        } catch (...) {
            // releasing statements must not hide the document's own error
        }
    }
}

void TcDBConverter_IB::CountRecord() {
    ++fRecNo;
    ++fTotalRecNo;
    if (OnUpdateProgress && fRecNo % kProgressEvery == 0) OnUpdateProgress(*this);
}

// Only the per-phase counter restarts; fTotalRecNo keeps running until the next document. Progress
// is reported at once so that a listener sees the zero.
void TcDBConverter_IB::StartPhase(const std::string& aText) {
    fRecNo = 0;
    if (OnUpdateFase) OnUpdateFase(aText);
    if (OnUpdateProgress) OnUpdateProgress(*this);
}

// Reports a problem without stopping: the caller carries on after it. The message also counts as a
// record, so it moves the progress counters.
void TcDBConverter_IB::DisplayError(const std::string& aStr) {
    if (OnError) OnError(aStr);
    CountRecord();
}

void TcDBConverter_IB::ExecXMLFile(const std::string& aFileName) {
    // Opening the file first gives a missing file its own message instead of leaving it to the XML
    // loader.
    if (!std::ifstream(aFileName, std::ios::binary)) RaiseUserErrorFmt("File %s not found.", {aFileName});
    // a byte-order mark or the declaration says the encoding; 8-bit text
    // with neither is ANSI
    ExecXMLDocument(*LoadXMLFromFile(aFileName, xrmSimplifyText));
}

void TcDBConverter_IB::ExecXMLScript(const std::string& aScript) {
    // text-only elements keep their whole text: an SQL script or a converter
    // script that begins on a new line would otherwise be dropped as
    // formatting whitespace and run nothing
    ExecXMLDocument(*LoadXMLFromString(aScript, xrmSimplifyText));
}

// Domains last for one document, while the recoded IDs are a member and carry over to the next
// document run by the same converter.
void TcDBConverter_IB::ExecXMLDocument(const TcXMLNode& aDocument) {
    fRecNo = 0;
    fTotalRecNo = 0;
    const TcXMLNode* data = FindXMLNode(aDocument, "Data");
    if (data == nullptr) RaiseUserError("Rootnode 'Data' not found.");
    TDomains domains;
    // Declared before InitPlugins is called, so the plugins are finished both on normal return and
    // when initialisation or a node throws.
    struct Done {
        TcDBConverter_IB& Self;
        ~Done() { Self.DonePlugins(); }
    } done{*this};
    InitPlugins();
    ExecXMLNode(*data, domains);
}

// Calls itself for Optional nodes with the same domain map, so a domain declared inside an
// accepted Optional stays known to the nodes after it.
void TcDBConverter_IB::ExecXMLNode(const TcXMLNode& aNode, TDomains& aDomains) {
    for (int i = 0; i < aNode.NodeCount(); ++i) {
        const TcXMLNode& node = *aNode.Nodes(i);
        // SQL is a synonym for SQL_DST. The transaction is checked when the node runs and not up
        // front, because an earlier DstDB or SrcDB node may have led its callback to assign one.
        if (Is(node, "SQL") || Is(node, "SQL_DST")) {
            if (fDst == nullptr) RaiseUserError("No destination database.");
            ExecSQLScript(*fDst, XMLNodeText(node));
        } else if (Is(node, "SQL_SRC")) {
            if (fSrc == nullptr) RaiseUserError("No source database.");
            ExecSQLScript(*fSrc, XMLNodeText(node));
        } else if (Is(node, "Domain")) {
            AddDomain(node, aDomains);
        } else if (Is(node, "Table")) {
            ConvertTable(node, aDomains);
        } else if (Is(node, "Exec")) {
            if (!OnExec) RaiseUserError("No custom code callback defined (OnExec event).");
            OnExec(XMLNodeText(node));
        } else if (Is(node, "SrcDB")) {
            if (!OnAssignSrcDB) RaiseUserError("No assign source database callback defined (OnSrcDB event).");
            OnAssignSrcDB(XMLNodeText(node));
        } else if (Is(node, "DstDB")) {
            if (!OnAssignDstDb)
                RaiseUserError("No assign destination database callback defined (OnDstDB event).");
            OnAssignDstDb(XMLNodeText(node));
        } else if (Is(node, "Ignore") || Is(node, "Comment")) {
            continue;
        } else if (Is(node, "Optional")) {
            // Without an OnQuestion callback the answer counts as no and the whole block is
            // skipped.
            if (OnQuestion && OnQuestion(XMLAttribute(node, "Question"))) ExecXMLNode(node, aDomains);
        } else {
            // Plugins see only tags that none of the built-in names above has claimed. Each plugin
            // registered under the tag's name is executed, and a tag without a taker is reported
            // but does not end the run.
            bool handled = false;
            for (auto& plugin : fPlugins) {
                if (SameText(plugin->Name(), node.Name())) {
                    plugin->Execute(node);
                    handled = true;
                }
            }
            if (!handled) DisplayError("Unknown tag: " + node.Name());
        }
    }
}

void TcDBConverter_IB::ExecSQLScript(TcTransaction& aTransaction, const std::string& aScript) {
    RunStepScript(aTransaction, aScript);
}

// The domain is stored under its upper-cased name, which PrepareTable looks up with the domain of
// the destination field, not that of the source field. A second domain of the same name raises an
// error.
void TcDBConverter_IB::AddDomain(const TcXMLNode& aNode, TDomains& aDomains) {
    auto domain = std::make_unique<Domain>();
    domain->Name = UpperCase(XMLAttribute(aNode, "Name"));
    // Only an exact capital Y switches the option on; the same holds for the Reset and Clear
    // attributes.
    domain->UseNewGenerator = XMLAttribute(aNode, "UseNewGenerator") == "Y";
    for (int i = 0; i < aNode.NodeCount(); ++i) {
        const TcXMLNode& child = *aNode.Nodes(i);
        if (Is(child, "Value")) {
            // Both lists grow together, even when an attribute is missing, which keeps their
            // indexes aligned.
            domain->OldValues.push_back(XMLAttribute(child, "Old"));
            domain->NewValues.push_back(XMLAttribute(child, "New"));
        } else if (Is(child, "Script")) {
            domain->ScriptText = XMLNodeText(child);
        } else {
            DisplayError("Unknown tag: " + child.Name());
        }
    }
    // The key is copied out first, so it does not refer into the object whose ownership moves into
    // the map.
    const std::string name = domain->Name;
    if (!aDomains.emplace(name, std::move(domain)).second) RaiseDuplicateObject();
}

void TcDBConverter_IB::ConvertTable(const TcXMLNode& aNode, TDomains& aDomains) {
    if (fSrc == nullptr || fDst == nullptr) RaiseUserError("A table copy needs a source and a destination.");
    Table table;
    StartPhase(Format("Converteren %s", {XMLAttribute(aNode, "Old")}));
    // Releases the per-table queries and scripts of the domains whether the copy succeeds or
    // throws. Otherwise the next table would draw its IDs from this table's generator.
    struct EndDomains {
        TDomains& Domains;
        ~EndDomains() {
            for (auto& entry : Domains)
                entry.second->EndConversion();
        }
    } endDomains{aDomains};
    PrepareTable(table, aNode, aDomains);
    CopyTable(table);
}

// The order of the steps matters. Directives may rename fields or change their state, the primary
// key is then looked up by new name, and only when the states are final can the positions be
// numbered and the domains resolved.
void TcDBConverter_IB::PrepareTable(Table& aTable, const TcXMLNode& aNode, TDomains& aDomains) {
    aTable.OldName = XMLAttribute(aNode, "Old");
    aTable.NewName = XMLAttribute(aNode, "New");
    if (aTable.NewName.empty()) aTable.NewName = aTable.OldName;
    // Default name, so a table Customer uses gCustomer unless a Generator directive names another.
    aTable.GeneratorName = "g" + aTable.NewName;
    if (const TcXMLNode* sourceSQL = FindXMLNode(aNode, "SourceSQL"))
        aTable.SourceSQL = XMLNodeText(*sourceSQL);

    auto addSourceField = [&](const std::string& aName) {
        Field& field = aTable.Fields.emplace_back();
        field.OldName = field.NewName = aName;
    };
    if (!aTable.SourceSQL.empty()) {
        // Opened only to learn the column names; CopyTable creates its own query for the rows.
        // Fields follow the result's column order, which is what OldIndex later relies on.
        auto query = fSrc->CreateQry(aTable.SourceSQL);
        query->Open();
        for (int i = 0; i < query->FieldCount(); ++i)
            addSourceField(query->Fields(i).FieldName());
        query->Close();
    } else {
        auto query = fSrc->CreateQry("SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS "
                                     "WHERE RDB$RELATION_NAME = :T ORDER BY RDB$FIELD_POSITION");
        query->ParamByName("T").SetAsString(UpperCase(aTable.OldName));
        query->Open();
        for (; !query->Eof(); query->Next())
            addSourceField(Trim(query->Fields(0).AsString()));
        query->Close();
    }

    aTable.Update = XMLAttribute(aNode, "Operation") == "Update";
    // An update begins with no field written. Include then selects the fields to set, and the
    // primary key is added further down.
    if (aTable.Update) {
        for (Field& field : aTable.Fields)
            field.State = fsSourceOnly;
    }

    for (int i = 0; i < aNode.NodeCount(); ++i) {
        const TcXMLNode& child = *aNode.Nodes(i);
        if (Is(child, "SourceSQL")) {
            continue;
        } else if (Is(child, "Rename")) {
            // Only NewName changes; OldName stays, as the SELECT is built from it. Later
            // directives that look up by new name must use the renamed one.
            aTable.ByOldName(XMLAttribute(child, "Old")).NewName = XMLAttribute(child, "New");
        } else if (Is(child, "Ignore")) {
            aTable.ByOldName(XMLAttribute(child, "Field")).State = fsSourceOnly;
        } else if (Is(child, "Include")) {
            if (!aTable.Update) RaiseUserError("Include directive can only be used in update statements.");
            aTable.ByOldName(XMLAttribute(child, "Field")).State = fsCopied;
        } else if (Is(child, "New")) {
            if (aTable.Update) RaiseUserError("New directive cannot be used in update statements.");
            Field& field = aTable.Fields.emplace_back();
            field.NewName = XMLAttribute(child, "Field");
            field.State = fsDestinationOnly;
            // HasName separates an explicitly empty default from no default at all. Without one,
            // the parameter stays cleared unless the table script fills it.
            field.HasDefault = child.Values().HasName("Default");
            field.DefaultValue = XMLAttribute(child, "Default");
        } else if (Is(child, "SourceDomain")) {
            // Gives the source domain by hand and takes precedence over the catalogue lookup
            // below. With a SourceSQL that lookup is skipped, so this is how such a field gets the
            // old domain that recoding needs.
            aTable.ByNewName(XMLAttribute(child, "Field")).OldDomain =
                UpperCase(XMLAttribute(child, "Domain"));
        } else if (Is(child, "Generator")) {
            aTable.ResetGenerator = XMLAttribute(child, "Reset") == "Y";
            if (child.Values().HasName("Name")) aTable.GeneratorName = XMLAttribute(child, "Name");
            if (child.Values().HasName("Field")) aTable.GeneratorField = XMLAttribute(child, "Field");
        } else if (Is(child, "Script")) {
            aTable.ScriptText = XMLNodeText(child);
        } else {
            DisplayError("Unknown tag: " + child.Name());
        }
    }

    // Runs after the directives, so a key column ends up in the WHERE clause even if Include named
    // it. ByNewName raises an error when the source does not deliver a key column, which prevents
    // an update on part of the key.
    if (aTable.Update) {
        auto query = fDst->CreateQry(
            "SELECT S.RDB$FIELD_NAME FROM RDB$RELATION_CONSTRAINTS C JOIN RDB$INDEX_SEGMENTS S "
            "ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME WHERE C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
            "AND C.RDB$RELATION_NAME = :T ORDER BY S.RDB$FIELD_POSITION");
        query->ParamByName("T").SetAsString(UpperCase(aTable.NewName));
        query->Open();
        for (; !query->Eof(); query->Next())
            aTable.ByNewName(Trim(query->Fields(0).AsString())).State = fsKey;
        query->Close();
    }
    aTable.ClearData = XMLAttribute(aNode, "Clear") == "Y";

    // Numbers each side separately. For A copied, B ignored, C copied and D new, the old positions
    // are 0, 1, 2 and none, and the new ones 0, none, 1 and 2. Ignored fields still take an old
    // position because they remain in the SELECT.
    int32_t oldIndex = 0, newIndex = 0;
    for (Field& field : aTable.Fields) {
        if (field.State != fsDestinationOnly) field.OldIndex = oldIndex++;
        if (field.State != fsSourceOnly) field.NewIndex = newIndex++;
    }
    for (Field& field : aTable.Fields) {
        // An empty domain means that the field does not exist, so a wrong name is caught here,
        // before CopyTable deletes or writes anything.
        if (field.State != fsDestinationOnly && aTable.SourceSQL.empty() && field.OldDomain.empty()) {
            field.OldDomain = DomainOfField(*fSrc, aTable.OldName, field.OldName);
            if (field.OldDomain.empty()) RaiseUserErrorFmt("Field %s missing in old table.", {field.OldName});
        }
        if (field.State != fsSourceOnly) {
            field.NewDomain = DomainOfField(*fDst, aTable.NewName, field.NewName);
            if (field.NewDomain.empty()) RaiseUserErrorFmt("Field %s missing in new table.", {field.NewName});
            auto found = aDomains.find(UpperCase(field.NewDomain));
            if (found != aDomains.end()) {
                Domain& domain = *found->second;
                field.FieldDomain = &domain;
                // Several fields of a table can share a domain; the first one sets up the query
                // and script and the others reuse them.
                if (!domain.ConversionInitialized) {
                    domain.ConversionInitialized = true;
                    if (domain.UseNewGenerator) {
                        // Opening this query draws the next value from the current table's
                        // generator, also when the domain itself is used by other tables.
                        domain.qNewID = fDst->CreateQry(
                            Format("SELECT GEN_ID(%s, 1) NewID FROM RDB$Database", {aTable.GeneratorName}));
                    }
                    if (!domain.ScriptText.empty()) domain.Script = NewScript(domain.ScriptText, false);
                }
                field.ApplyDomainConversion = domain.HasConversion();
            }
        }
    }
}

// Builds one SELECT and one INSERT or UPDATE from the field list and runs the latter once per
// source row. An exception from a row ends the copy.
void TcDBConverter_IB::CopyTable(Table& aTable) {
    if (aTable.ClearData) fDst->ExecSQL(Format("DELETE FROM %s", {aTable.NewName}));

    std::string sourceFields;
    // Must list the fields in the same order and with the same exclusion as the numbering in
    // PrepareTable, since values are fetched by OldIndex.
    for (const Field& field : aTable.Fields) {
        if (field.State == fsDestinationOnly) continue;
        if (!sourceFields.empty()) sourceFields += ", ";
        sourceFields += field.OldName;
    }
    auto source =
        fSrc->CreateQry(aTable.SourceSQL.empty() ? Format("SELECT %s FROM %s", {sourceFields, aTable.OldName})
                                                 : aTable.SourceSQL);

    std::string statement;
    if (aTable.Update) {
        std::string sets, keys;
        for (const Field& field : aTable.Fields) {
            if (field.State == fsCopied)
                sets += (sets.empty() ? "" : ", ") + field.NewName + "=:" + field.NewName;
            if (field.State == fsKey)
                keys += (keys.empty() ? "" : " AND ") + field.NewName + "=:" + field.NewName;
        }
        statement = Format("UPDATE %s SET %s WHERE %s", {aTable.NewName, sets, keys});
    } else {
        std::string names, params;
        for (const Field& field : aTable.Fields) {
            if (field.State == fsSourceOnly) continue;
            names += (names.empty() ? "" : ", ") + field.NewName;
            params += (params.empty() ? ":" : ", :") + field.NewName;
        }
        statement = Format("INSERT INTO %s (%s) VALUES (%s)", {aTable.NewName, names, params});
    }
    auto destination = fDst->CreateQry(statement);
    destination->Prepare();
    // Declared after both queries, so it is destroyed before the objects its qSrc and qDst
    // variables point to.
    std::unique_ptr<TcScript> script;
    if (!aTable.ScriptText.empty()) {
        script = NewScript(aTable.ScriptText, true);
        script->SetVarToInstance("qSrc", source.get());
        script->SetVarToInstance("qDst", destination.get());
    }

    for (source->Open(); !source->Eof(); source->Next()) {
        // Null values and new fields without a default are skipped below, so without this they
        // would keep the previous row's value.
        destination->ClearParams();
        for (const Field& field : aTable.Fields) {
            const bool written = aTable.Update ? (field.State == fsCopied || field.State == fsKey)
                                               : field.State != fsSourceOnly;
            if (!written) continue;
            // An UPDATE needs lookup by name because its SET fields precede the keys. With key ID
            // first and Name second, NewIndex gives ID 0 and Name 1, but in "SET Name=:Name WHERE
            // ID=:ID" the order is reversed. For an INSERT, position and NewIndex agree.
            TcQueryParam& param =
                aTable.Update ? destination->ParamByName(field.NewName) : destination->Params(field.NewIndex);
            if (!aTable.Update && field.HasDefault) {
                param.SetAsString(field.DefaultValue);
                continue;
            }
            if (field.State == fsDestinationOnly) continue;
            const TcQueryField& value = source->Fields(field.OldIndex);
            // Null is not passed to the domain conversion; the parameter just stays cleared.
            if (value.IsNull()) continue;
            if (field.ApplyDomainConversion) {
                // Converted values are passed as text, while unconverted ones below keep their own
                // type. The last argument marks the generator field, which receives a new ID where
                // other fields look one up.
                param.SetAsString(ConvertValue(*field.FieldDomain, field, value.AsString(),
                                               SameText(field.NewName, aTable.GeneratorField)));
            } else {
                param.SetAsVariant(value.AsVariant());
            }
        }
        // Runs once the parameters are filled and before the statement executes, so the script can
        // still change them through qDst.
        if (script) script->CallProcedureIfExists("BeforePost");
        destination->Execute();
        if (script) script->CallProcedureIfExists("AfterPost");
        CountRecord();
    }
    source->Close();

    // Copied keys did not pass through the generator, so it is moved to the highest one: with a
    // maximum of 250, the next GEN_ID by 1 yields 251. COALESCE covers an empty table, which gives
    // 0.
    if (aTable.ResetGenerator) {
        const int64_t max = fDst->GetDBInt64(
            Format("SELECT COALESCE(Max(%s), 0) MaxID FROM %s", {aTable.GeneratorField, aTable.NewName}));
        fDst->ExecSQL(Format("SET GENERATOR %s TO %d", {aTable.GeneratorName, static_cast<long long>(max)}));
    }
}

// A generator takes precedence over a script, and a script over the value list. As an example of
// recoding, old key 17 of domain TCUSTOMER receives 501 and is stored as TCUSTOMER.17. A later
// field with the same old domain and value 17 then becomes 501.
std::string TcDBConverter_IB::ConvertValue(Domain& aDomain, const Field& aField, const std::string& aValue,
                                           bool aIsKey) {
    if (aDomain.UseNewGenerator) {
        // Keys are recorded per old domain; without it, equal numbers from different tables could
        // not be told apart.
        if (aField.OldDomain.empty())
            RaiseUserErrorFmt("The old domain for field %s must be specified.", {aField.NewName});
        if (aIsKey) {
            aDomain.qNewID->Open();
            const int64_t id = aDomain.qNewID->Fields(0).AsVariant().AsInt64();
            aDomain.qNewID->Close();
            StoreID(aField.OldDomain, aValue, id);
            return std::to_string(id);
        }
        // Raises an error when the row referred to has not been given its new ID yet, which also
        // applies to a row pointing at a later row of its own table.
        return std::to_string(GetID(aField.OldDomain, aValue));
    }
    if (aDomain.Script) {
        // NewValue(aOldValue: String; var aNewValue: String); without it the value stays
        if (!aDomain.Script->HasProcedure("NewValue")) return aValue;
        // The second argument starts out as the old value, so a procedure that does not assign it
        // leaves the value as it was. The result is read back from the same vector.
        std::vector<pascal::Arg> args{pascal::Arg(Variant(aValue)), pascal::Arg(Variant(aValue))};
        aDomain.Script->RunProcedure("NewValue", &args);
        return args.at(1).value.AsString();
    }
    // The first match wins and case is ignored: with J mapped to 1, both J and j become 1. A value
    // not in the list passes through unchanged.
    for (size_t i = 0; i < aDomain.OldValues.size(); ++i) {
        if (SameText(aDomain.OldValues[i], aValue)) return aDomain.NewValues[i];
    }
    return aValue;
}

// The library is registered before Compile so that the script can refer to its names, and the
// variables are bound afterwards. The routines capture this, so the converter must outlive the
// script.
std::unique_ptr<TcScript> TcDBConverter_IB::NewScript(const std::string& aText, bool aTableScript) {
    auto script = std::make_unique<TcScript>();
    script->SetIdentifier("Converter");
    script->ScriptLibraries().RegisterLibrary("Converter", 50, [this, aTableScript](pascal::Registry& r) {
        r.AddVariable("Dst: TcTransaction");
        r.AddVariable("Src: TcTransaction");
        // Domain scripts get only the two transactions. The row queries and the ID routines are
        // for table scripts, where CopyTable binds qSrc and qDst.
        if (!aTableScript) return;
        r.AddVariable("qSrc: TcQuery");
        r.AddVariable("qDst: TcQuery");
        r.AddRoutine("FUNCTION  GetID(aName, aOldValue: String): Integer;",
                     [this](pascal::HostCall& c) { c.Return(GetID(c.Str(0), c.Str(1))); });
        r.AddRoutine("PROCEDURE StoreID(aName, aOldValue: String; aNewID: Integer);",
                     [this](pascal::HostCall& c) { StoreID(c.Str(0), c.Str(1), c.Int(2)); });
    });
    script->Compile(aText, "LIBR");
    script->SetVarToInstance("Dst", fDst);
    script->SetVarToInstance("Src", fSrc);
    return script;
}

// The name is matched without regard to case, while the old value goes into the key as given. An
// unknown pair raises an error instead of yielding a substitute ID that would end up in the data.
int64_t TcDBConverter_IB::GetID(const std::string& aName, const std::string& aOldValue) const {
    const std::string key = UpperCase(aName) + "." + aOldValue;
    auto found = fRecodedIDs.find(key);
    if (found == fRecodedIDs.end()) RaiseUserErrorFmt("Unfetchable id: %s", {key});
    return found->second;
}

void TcDBConverter_IB::StoreID(const std::string& aName, const std::string& aOldValue, int64_t aNewID) {
    const std::string key = UpperCase(aName) + "." + aOldValue;
    // The map is checked first, so a duplicate raises an error before a row is written to the
    // destination.
    if (!fRecodedIDs.emplace(key, aNewID).second) RaiseDuplicateObject();
    if (fPersistentRecoding) {
        // Written in the destination transaction, so the stored pair is committed or rolled back
        // together with the copied rows. The name is stored in upper case, which lets the
        // constructor rebuild the same key.
        auto insert =
            fDst->CreateQry("INSERT INTO Con$id (Name, OldKeyValue, NewKeyValue) VALUES (:N, :O, :V)");
        insert->ParamByName("N").SetAsString(UpperCase(aName));
        insert->ParamByName("O").SetAsString(aOldValue);
        insert->ParamByName("V").SetAsInt64(aNewID);
        insert->Execute();
    }
}

namespace {

// Indexed by the object type code in RDB$DEPENDENCIES, so the order is fixed: 1 is a view, 2 a
// trigger, 5 a procedure and 14 a generator.
const char* const kDependencyKinds[] = {
    "Relation",  "View", "Trigger",    "Computed field", "Validation",      "Procedure",  "Expression index",
    "Exception", "User", "Field",      "Index",          "Dependent count", "User group", "Role",
    "Generator", "UDF",  "Blob filter"};

std::string DependencyKindName(int aKind) {
    // The bound must equal the length of the array. A code outside it is shown as a number, so 18
    // gives "18".
    return aKind >= 0 && aKind < 17 ? kDependencyKinds[aKind] : std::to_string(aKind);
}

// The statement must have a parameter N and return the name in its first column. The list is read
// completely and the query closed, so the caller can go on to change the catalogue.
std::vector<std::string> NameList(TcTransaction& aTransaction, const std::string& aSQL,
                                  const std::string& aName) {
    std::vector<std::string> names;
    auto query = aTransaction.CreateQry(aSQL);
    query->ParamByName("N").SetAsString(aName);
    for (query->Open(); !query->Eof(); query->Next())
        names.push_back(Trim(query->Fields(0).AsString()));
    query->Close();
    return names;
}

} // namespace

// The statement is announced before it runs, so a listener has seen it if it fails. Committing
// each time makes the change visible to the catalogue queries that follow, but it also commits
// other pending work in fDst and rules out undoing a removal as a whole.
void TcDBConverter_IB::RemoveSQL(const std::string& aStatement) {
    if (OnSQL) OnSQL(aStatement);
    CountRecord();
    fDst->ExecSQL(aStatement);
    fDst->CommitRetaining();
}

// Drops the views, triggers and procedures that use the object, and reports other kinds of
// dependants without removing them. DISTINCT is needed because the catalogue can hold a row for
// each field that a dependant uses.
void TcDBConverter_IB::RemoveDependants(const std::string& aName, int aKind, const std::string& aWhat) {
    auto query =
        fDst->CreateQry("SELECT DISTINCT RDB$DEPENDENT_NAME, RDB$DEPENDENT_TYPE FROM RDB$DEPENDENCIES "
                        "WHERE RDB$DEPENDED_ON_NAME = :N AND RDB$DEPENDED_ON_TYPE = :K");
    query->ParamByName("N").SetAsString(aName);
    query->ParamByName("K").SetAsInteger(aKind);
    // Collected before anything is dropped, because each RemoveSQL commits and alters the table
    // being read.
    std::vector<std::pair<std::string, int>> dependants;
    for (query->Open(); !query->Eof(); query->Next())
        dependants.emplace_back(Trim(query->Fields(0).AsString()),
                                static_cast<int>(query->Fields(1).AsVariant().AsInt64()));
    query->Close();
    for (const auto& [name, kind] : dependants) {
        if (kind == 1)
            RemoveSQL("DROP VIEW " + QuotedSqlName(name));
        else if (kind == 2)
            RemoveSQL("DROP TRIGGER " + QuotedSqlName(name));
        else if (kind == 5)
            DoRemoveProcedure(name);
        else if (!(kind == 3 && aKind == 0)) // the table's own computed fields go with it
            DisplayError(
                Format("Reference from %s %s to %s %s", {DependencyKindName(kind), name, aWhat, aName}));
    }
}

// Clears the obstacles first: foreign keys of other tables, then dependants, then the table
// itself, and last the domains and generators left unused. An error is reported and ends the work
// on this table, but statements already run stay committed.
void TcDBConverter_IB::RemoveTable(const std::string& aTablename) {
    const std::string table = UpperCase(aTablename);
    try {
        if (fDst == nullptr) RaiseUserError("No destination database.");
        // Domains and generators are listed up front, since the catalogue rows that link them to
        // the table vanish with the table and its triggers.
        const auto domains = NameList(*fDst,
                                      "SELECT DISTINCT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS "
                                      "WHERE RDB$RELATION_NAME = :N",
                                      table);
        // Finds generators through the table's triggers: dependent type 2 is a trigger and
        // depended-on type 14 a generator.
        const auto generators = NameList(*fDst,
                                         "SELECT DISTINCT D.RDB$DEPENDED_ON_NAME FROM RDB$DEPENDENCIES D "
                                         "JOIN RDB$TRIGGERS T ON T.RDB$TRIGGER_NAME = D.RDB$DEPENDENT_NAME "
                                         "WHERE D.RDB$DEPENDENT_TYPE = 2 AND D.RDB$DEPENDED_ON_TYPE = 14 "
                                         "AND T.RDB$RELATION_NAME = :N",
                                         table);
        // C is the foreign key and U the primary or unique key it refers to. Keys from the table
        // to itself are left out because they disappear with it.
        auto foreignKeys = fDst->CreateQry(
            "SELECT C.RDB$RELATION_NAME, C.RDB$CONSTRAINT_NAME FROM RDB$RELATION_CONSTRAINTS C "
            "JOIN RDB$REF_CONSTRAINTS R ON R.RDB$CONSTRAINT_NAME = C.RDB$CONSTRAINT_NAME "
            "JOIN RDB$RELATION_CONSTRAINTS U ON U.RDB$CONSTRAINT_NAME = R.RDB$CONST_NAME_UQ "
            "WHERE U.RDB$RELATION_NAME = :N AND C.RDB$RELATION_NAME <> :N");
        foreignKeys->ParamByName("N").SetAsString(table);
        std::vector<std::pair<std::string, std::string>> keys;
        for (foreignKeys->Open(); !foreignKeys->Eof(); foreignKeys->Next())
            keys.emplace_back(Trim(foreignKeys->Fields(0).AsString()),
                              Trim(foreignKeys->Fields(1).AsString()));
        foreignKeys->Close();
        for (const auto& [referencing, constraint] : keys)
            RemoveSQL("ALTER TABLE " + QuotedSqlName(referencing) + " DROP CONSTRAINT " +
                      QuotedSqlName(constraint));
        RemoveDependants(table, 0, "table");
        RemoveSQL("DROP TABLE " + QuotedSqlName(table));
        for (const std::string& domain : domains) {
            // Names starting with RDB$ belong to the system, including the domains it creates for
            // columns declared without one.
            if (domain.rfind("RDB$", 0) == 0) continue;
            // A domain can still be in use by a column of another table or by a procedure
            // parameter, so both are checked once the table is gone.
            const bool used =
                !NameList(*fDst, "SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_SOURCE = :N",
                          domain)
                     .empty() ||
                !NameList(
                     *fDst,
                     "SELECT RDB$PARAMETER_NAME FROM RDB$PROCEDURE_PARAMETERS WHERE RDB$FIELD_SOURCE = :N",
                     domain)
                     .empty();
            if (!used) RemoveSQL("DROP DOMAIN " + QuotedSqlName(domain));
        }
        for (const std::string& generator : generators) {
            // Looks for dependants that remain after the table's own triggers are gone, such as a
            // procedure or another table's trigger; if there are any, the generator is kept.
            if (NameList(*fDst,
                         "SELECT RDB$DEPENDENT_NAME FROM RDB$DEPENDENCIES WHERE RDB$DEPENDED_ON_NAME = :N",
                         generator)
                    .empty())
                RemoveSQL("DROP GENERATOR " + QuotedSqlName(generator));
        }
    } catch (const std::exception& e) {
        DisplayError(Format("Error while removing table %s: %s", {aTablename, e.what()}));
    }
}

// RemoveTable catches standard exceptions itself, so a table that fails this way does not keep the
// following ones from being removed.
void TcDBConverter_IB::RemoveTables(const std::vector<std::string>& aTablenames) {
    for (const std::string& table : aTablenames)
        RemoveTable(table);
}

// Recurses through RemoveDependants: if B calls A, removing A drops B first. It catches nothing,
// so an error at any depth reaches the RemoveTable or RemoveProcedure call that began the work.
// The name must already be in catalogue form.
void TcDBConverter_IB::DoRemoveProcedure(const std::string& aName) {
    RemoveDependants(aName, 5, "procedure");
    RemoveSQL("DROP PROCEDURE " + QuotedSqlName(aName));
}

void TcDBConverter_IB::RemoveProcedure(const std::string& aProcedurename) {
    try {
        if (fDst == nullptr) RaiseUserError("No destination database.");
        // Upper-cased here because the name is compared with the catalogue and then quoted in the
        // DROP statement; names coming from the catalogue are passed on as they are.
        DoRemoveProcedure(UpperCase(aProcedurename));
    } catch (const std::exception& e) {
        DisplayError(Format("Error while removing procedure %s: %s", {aProcedurename, e.what()}));
    }
}

} // namespace vor
