#include "upgrade/db_converter.hpp"

#include <fstream>
#include <sstream>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "db/database.hpp"
#include "db/query.hpp"
#include "db/query_field.hpp"
#include "sqlscript/db_scripter_ib.hpp"
#include "upgrade/step_script.hpp"

namespace vor {

namespace {

constexpr int32_t kProgressEvery = 1000;

enum TcFieldState { fsCopied = 0, fsSourceOnly = 1, fsDestinationOnly = 2, fsKey = 3 };

bool Is(const TcXMLNode& aNode, std::string_view aName) {
    return SameText(aNode.Name(), aName);
}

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

const TcXMLNode* FindXMLNode(const TcXMLNode& aNode, std::string_view aName) {
    if (SameText(aNode.Name(), aName)) return &aNode;
    for (int i = 0; i < aNode.NodeCount(); ++i) {
        if (const TcXMLNode* found = FindXMLNode(*aNode.Nodes(i), aName)) return found;
    }
    return nullptr;
}

std::string XMLNodeText(const TcXMLNode& aNode) {
    std::string text;
    const TcValueStringlist& values = aNode.Values();
    for (int32_t i = 0; i < values.Count(); ++i) {
        if (values.GetName(i) == kXMLTextName) text += values.GetValueByIndex(i);
    }
    return text;
}

std::string XMLAttribute(const TcXMLNode& aNode, std::string_view aName) {
    const int32_t index = aNode.Values().IndexOf(aName);
    return index < 0 ? std::string() : aNode.Values().GetValueByIndex(index);
}

struct TcDBConverter_IB::Domain {
    std::string Name;
    std::vector<std::string> OldValues, NewValues;
    bool UseNewGenerator = false;
    std::unique_ptr<TcQuery> qNewID;
    bool HasConversion() const { return UseNewGenerator || !OldValues.empty(); }
};

struct TcDBConverter_IB::Field {
    std::string OldName, NewName, OldDomain, NewDomain, DefaultValue;
    bool HasDefault = false;
    int32_t OldIndex = -1, NewIndex = -1;
    int State = fsCopied;
    bool ApplyDomainConversion = false;
    Domain* FieldDomain = nullptr;
};

struct TcDBConverter_IB::Table {
    std::string OldName, NewName, SourceSQL, GeneratorName, GeneratorField = "ID";
    bool ResetGenerator = false, ClearData = false, Update = false;
    std::vector<Field> Fields;

    Field& ByOldName(const std::string& aName) {
        for (auto it = Fields.rbegin(); it != Fields.rend(); ++it)
            if (SameText(it->OldName, aName)) return *it;
        RaiseUserErrorFmt("Old field %s not found", {aName});
    }
    Field& ByNewName(const std::string& aName) {
        for (auto it = Fields.rbegin(); it != Fields.rend(); ++it)
            if (SameText(it->NewName, aName)) return *it;
        RaiseUserErrorFmt("New field %s not found", {aName});
    }
};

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

void TcDBConverter_IB::AddPlugin(std::unique_ptr<TcDBConverterPlugin> aPlugin) {
    aPlugin->fConverter = this;
    fPlugins.push_back(std::move(aPlugin));
}

void TcDBConverter_IB::InitPlugins() {
    if (fInitPluginsCalled || fDst == nullptr) return;
    fInitPluginsCalled = true;
    for (auto& plugin : fPlugins)
        plugin->InitPlugin();
}

void TcDBConverter_IB::DonePlugins() noexcept {
    if (!fInitPluginsCalled) return;
    fInitPluginsCalled = false;
    for (auto& plugin : fPlugins) {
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

void TcDBConverter_IB::StartPhase(const std::string& aText) {
    fRecNo = 0;
    if (OnUpdateFase) OnUpdateFase(aText);
    if (OnUpdateProgress) OnUpdateProgress(*this);
}

void TcDBConverter_IB::DisplayError(const std::string& aStr) {
    if (OnError) OnError(aStr);
    CountRecord();
}

void TcDBConverter_IB::ExecXMLFile(const std::string& aFileName) {
    // the parser takes the encoding from the byte-order mark or the declaration
    std::ifstream in(aFileName, std::ios::binary);
    if (!in) RaiseUserErrorFmt("File %s not found.", {aFileName});
    std::ostringstream text;
    text << in.rdbuf();
    ExecXMLScript(text.str());
}

void TcDBConverter_IB::ExecXMLScript(const std::string& aScript) {
    fRecNo = 0;
    fTotalRecNo = 0;
    auto document = LoadXMLFromString(aScript, xrmNoSimplify);
    const TcXMLNode* data = FindXMLNode(*document, "Data");
    if (data == nullptr) RaiseUserError("Rootnode 'Data' not found.");
    TDomains domains;
    struct Done {
        TcDBConverter_IB& Self;
        ~Done() { Self.DonePlugins(); }
    } done{*this};
    InitPlugins();
    ExecXMLNode(*data, domains);
}

void TcDBConverter_IB::ExecXMLNode(const TcXMLNode& aNode, TDomains& aDomains) {
    for (int i = 0; i < aNode.NodeCount(); ++i) {
        const TcXMLNode& node = *aNode.Nodes(i);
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
            if (OnQuestion && OnQuestion(XMLAttribute(node, "Question"))) ExecXMLNode(node, aDomains);
        } else {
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

void TcDBConverter_IB::AddDomain(const TcXMLNode& aNode, TDomains& aDomains) {
    auto domain = std::make_unique<Domain>();
    domain->Name = UpperCase(XMLAttribute(aNode, "Name"));
    domain->UseNewGenerator = XMLAttribute(aNode, "UseNewGenerator") == "Y";
    for (int i = 0; i < aNode.NodeCount(); ++i) {
        const TcXMLNode& child = *aNode.Nodes(i);
        if (Is(child, "Value")) {
            domain->OldValues.push_back(XMLAttribute(child, "Old"));
            domain->NewValues.push_back(XMLAttribute(child, "New"));
        } else if (Is(child, "Script")) {
            RaiseUserErrorFmt("Domain %s: conversion scripts are not supported.", {domain->Name});
        } else {
            DisplayError("Unknown tag: " + child.Name());
        }
    }
    const std::string name = domain->Name;
    if (!aDomains.emplace(name, std::move(domain)).second) RaiseDuplicateObject();
}

void TcDBConverter_IB::ConvertTable(const TcXMLNode& aNode, TDomains& aDomains) {
    if (fSrc == nullptr || fDst == nullptr) RaiseUserError("A table copy needs a source and a destination.");
    Table table;
    StartPhase(Format("Converteren %s", {XMLAttribute(aNode, "Old")}));
    struct EndDomains {
        TDomains& Domains;
        ~EndDomains() {
            for (auto& entry : Domains)
                entry.second->qNewID.reset();
        }
    } endDomains{aDomains};
    PrepareTable(table, aNode, aDomains);
    CopyTable(table);
}

void TcDBConverter_IB::PrepareTable(Table& aTable, const TcXMLNode& aNode, TDomains& aDomains) {
    aTable.OldName = XMLAttribute(aNode, "Old");
    aTable.NewName = XMLAttribute(aNode, "New");
    if (aTable.NewName.empty()) aTable.NewName = aTable.OldName;
    aTable.GeneratorName = "g" + aTable.NewName;
    if (const TcXMLNode* sourceSQL = FindXMLNode(aNode, "SourceSQL"))
        aTable.SourceSQL = XMLNodeText(*sourceSQL);

    auto addSourceField = [&](const std::string& aName) {
        Field& field = aTable.Fields.emplace_back();
        field.OldName = field.NewName = aName;
    };
    if (!aTable.SourceSQL.empty()) {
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
    if (aTable.Update) {
        for (Field& field : aTable.Fields)
            field.State = fsSourceOnly;
    }

    for (int i = 0; i < aNode.NodeCount(); ++i) {
        const TcXMLNode& child = *aNode.Nodes(i);
        if (Is(child, "SourceSQL")) {
            continue;
        } else if (Is(child, "Rename")) {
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
            field.HasDefault = child.Values().HasName("Default");
            field.DefaultValue = XMLAttribute(child, "Default");
        } else if (Is(child, "SourceDomain")) {
            aTable.ByNewName(XMLAttribute(child, "Field")).OldDomain =
                UpperCase(XMLAttribute(child, "Domain"));
        } else if (Is(child, "Generator")) {
            aTable.ResetGenerator = XMLAttribute(child, "Reset") == "Y";
            if (child.Values().HasName("Name")) aTable.GeneratorName = XMLAttribute(child, "Name");
            if (child.Values().HasName("Field")) aTable.GeneratorField = XMLAttribute(child, "Field");
        } else if (Is(child, "Script")) {
            RaiseUserErrorFmt("Table %s: table scripts are not supported.", {aTable.OldName});
        } else {
            DisplayError("Unknown tag: " + child.Name());
        }
    }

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

    int32_t oldIndex = 0, newIndex = 0;
    for (Field& field : aTable.Fields) {
        if (field.State != fsDestinationOnly) field.OldIndex = oldIndex++;
        if (field.State != fsSourceOnly) field.NewIndex = newIndex++;
    }
    for (Field& field : aTable.Fields) {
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
                if (domain.UseNewGenerator && !domain.qNewID) {
                    domain.qNewID = fDst->CreateQry(
                        Format("SELECT GEN_ID(%s, 1) NewID FROM RDB$Database", {aTable.GeneratorName}));
                }
                field.ApplyDomainConversion = domain.HasConversion();
            }
        }
    }
}

void TcDBConverter_IB::CopyTable(Table& aTable) {
    if (aTable.ClearData) fDst->ExecSQL(Format("DELETE FROM %s", {aTable.NewName}));

    std::string sourceFields;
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

    for (source->Open(); !source->Eof(); source->Next()) {
        destination->ClearParams();
        for (const Field& field : aTable.Fields) {
            const bool written = aTable.Update ? (field.State == fsCopied || field.State == fsKey)
                                               : field.State != fsSourceOnly;
            if (!written) continue;
            TcQueryParam& param =
                aTable.Update ? destination->ParamByName(field.NewName) : destination->Params(field.NewIndex);
            if (!aTable.Update && field.HasDefault) {
                param.SetAsString(field.DefaultValue);
                continue;
            }
            if (field.State == fsDestinationOnly) continue;
            const TcQueryField& value = source->Fields(field.OldIndex);
            if (value.IsNull()) continue;
            if (field.ApplyDomainConversion) {
                param.SetAsString(ConvertValue(*field.FieldDomain, field, value.AsString(),
                                               SameText(field.NewName, aTable.GeneratorField)));
            } else {
                param.SetAsVariant(value.AsVariant());
            }
        }
        destination->Execute();
        CountRecord();
    }
    source->Close();

    if (aTable.ResetGenerator) {
        const int64_t max = fDst->GetDBInt64(
            Format("SELECT COALESCE(Max(%s), 0) MaxID FROM %s", {aTable.GeneratorField, aTable.NewName}));
        fDst->ExecSQL(Format("SET GENERATOR %s TO %d", {aTable.GeneratorName, static_cast<long long>(max)}));
    }
}

std::string TcDBConverter_IB::ConvertValue(Domain& aDomain, const Field& aField, const std::string& aValue,
                                           bool aIsKey) {
    if (aDomain.UseNewGenerator) {
        if (aField.OldDomain.empty())
            RaiseUserErrorFmt("The old domain for field %s must be specified.", {aField.NewName});
        if (aIsKey) {
            aDomain.qNewID->Open();
            const int64_t id = aDomain.qNewID->Fields(0).AsVariant().AsInt64();
            aDomain.qNewID->Close();
            StoreID(aField.OldDomain, aValue, id);
            return std::to_string(id);
        }
        return std::to_string(GetID(aField.OldDomain, aValue));
    }
    for (size_t i = 0; i < aDomain.OldValues.size(); ++i) {
        if (SameText(aDomain.OldValues[i], aValue)) return aDomain.NewValues[i];
    }
    return aValue;
}

int64_t TcDBConverter_IB::GetID(const std::string& aName, const std::string& aOldValue) const {
    const std::string key = UpperCase(aName) + "." + aOldValue;
    auto found = fRecodedIDs.find(key);
    if (found == fRecodedIDs.end()) RaiseUserErrorFmt("Unfetchable id: %s", {key});
    return found->second;
}

void TcDBConverter_IB::StoreID(const std::string& aName, const std::string& aOldValue, int64_t aNewID) {
    const std::string key = UpperCase(aName) + "." + aOldValue;
    if (!fRecodedIDs.emplace(key, aNewID).second) RaiseDuplicateObject();
    if (fPersistentRecoding) {
        auto insert =
            fDst->CreateQry("INSERT INTO Con$id (Name, OldKeyValue, NewKeyValue) VALUES (:N, :O, :V)");
        insert->ParamByName("N").SetAsString(UpperCase(aName));
        insert->ParamByName("O").SetAsString(aOldValue);
        insert->ParamByName("V").SetAsInt64(aNewID);
        insert->Execute();
    }
}

} // namespace vor
