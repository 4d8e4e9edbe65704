/*
 * Copies chosen metadata into an element tree in two steps for each kind: a Candidates method
 * lists IDs with captions, and an Add method appends elements for the picked IDs to the root it is
 * given. Views go through a script tree that is loaded on first use and then kept; the other kinds
 * query the database afresh in both steps. The Add methods do not test an ID against
 * fExportSystem, so that choice rests on the candidates.
 */
#include "devtools/metadata_export.hpp"

#include <algorithm>

#include "core/format.hpp"
#include "devtools/view_script_tree.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor {

namespace {

bool Chosen(const std::vector<int32_t>& aIDs, int32_t aID) {
    return std::find(aIDs.begin(), aIDs.end(), aID) != aIDs.end();
}

// Null and empty text come out alike here, so callers that must tell them apart ask IsNull
// themselves.
std::string Text(TcQuery& aQuery, int aField) {
    return aQuery.Fields(aField).IsNull() ? std::string() : aQuery.Fields(aField).AsString();
}

TcExportCandidates Candidates(TcVorTransaction& aCT, const std::string& aSQL) {
    TcExportCandidates list;
    for (auto q = aCT.ExecQry(aSQL); !q->Eof(); q->Next())
        list.push_back({q->Fields(0).AsInteger(), q->Fields(1).AsString()});
    return list;
}

} // namespace

// Walks up from the parent and puts each identifier in front, so the node's own name is left out.
// A view in Sales, itself in Reports, first gives "Sales" and then "Reports/Sales"; a view with no
// category gives an empty path. Nodes without data are passed over.
std::string CategoryPath(const TcTreeNode& aNode) {
    std::string path;
    for (const TcTreeNode* node = aNode.Parent(); node; node = node->Parent())
        if (node->Data())
            path = path.empty() ? node->Data()->Identifier : node->Data()->Identifier + "/" + path;
    return path;
}

TcMetadataExport::TcMetadataExport(TcVorTransaction& aCT, bool aExportSystem)
    : fCT(aCT), fExportSystem(aExportSystem) {}

TcMetadataExport::~TcMetadataExport() {
    // The maintainer was built on fNodes, so it goes before the tree does. The destructor stands
    // here because unique_ptr needs the complete type, which the header only forward-declares.
    fMaintainer.reset();
}

TcExportCandidates TcMetadataExport::ViewCandidates() {
    // Built once for the life of the export: later calls, and AddViews, work on the same tree, so
    // views added to the database meanwhile do not appear.
    if (!fMaintainer) {
        fMaintainer = std::make_unique<TcViewScriptNodeMaintainer>(fCT, fNodes);
        fMaintainer->CreateNodes(fExportSystem, nullptr);
        fMaintainer->LoadAllScripts();
    }
    TcExportCandidates list;
    for (TcTreeNode* node : fNodes.All())
        if (TcScriptNode* script = node->Data();
            script && script->Type_() == snScript && script->IsSystem == fExportSystem)
            list.push_back({script->ID, script->ViewType + " - " + script->Identifier});
    return list;
}

void TcMetadataExport::AddViews(TcMetaXMLElement& aRoot, const std::vector<int32_t>& aIDs) {
    // Called for its side effect: the tree must exist before FindViewNode can search it. The
    // returned list is dropped.
    if (!fMaintainer) ViewCandidates();
    for (const int32_t id : aIDs) {
        TcTreeNode* treeNode = fMaintainer->FindViewNode(id);
        // An ID that is not in the tree is skipped without an error; one given twice is written
        // twice.
        if (!treeNode) continue;
        TcScriptNode& node = *treeNode->Data();
        TcMetaXMLElement& component = aRoot.AddChild("Component");
        component.Attr("Identifier", node.Identifier).Attr("Name", node.Name).Attr("Type", node.ViewType);
        if (node.IsSystem) component.Attr("IsSystem", "Y");
        component.Attr("Category", CategoryPath(*treeNode));
        if (!node.ViewScript().empty()) component.AddText("ViewScript", node.ViewScript());
        if (!node.CodeScript().empty()) component.AddText("CodeScript", node.CodeScript());
    }
}

TcExportCandidates TcMetadataExport::LookupCandidates() {
    std::string sql = "SELECT ID, Identifier FROM    Orv$CachedQuery ";
    // Below meta version 6 the list is not narrowed at all: generated lookups and both system and
    // application ones are offered, whatever fExportSystem says.
    if (fCT.Session().MetaVersion() >= 6)
        sql += Format("WHERE IsGenerated = 'N' AND IsSystem = '%s' ", {fExportSystem ? "Y" : "N"});
    return Candidates(fCT, sql + "ORDER BY Identifier ");
}

void TcMetadataExport::AddLookups(TcMetaXMLElement& aRoot, const std::vector<int32_t>& aIDs) {
    // Below meta version 5 the constant 'N' takes the place of the IsSystem column, so the fields
    // keep their numbers and no lookup is marked as a system one.
    const std::string sql =
        std::string(
            "SELECT ID, Identifier, Orv$CachedQueryType, DisplayLength, AddAllowed, LinkToMaster, SQL, ") +
        (fCT.Session().MetaVersion() < 5 ? "'N' IsSystem " : "IsSystem ") + "FROM " + "   Orv$CachedQuery " +
        "ORDER BY Identifier ";
    for (auto q = fCT.ExecQry(sql); !q->Eof(); q->Next()) {
        const int32_t id = q->Fields(0).AsInteger();
        // The query returns all lookups and the choice is made here, which is why the elements
        // follow the identifiers and not the order of aIDs. An ID without a row yields nothing.
        if (!Chosen(aIDs, id)) continue;
        TcMetaXMLElement& lookup = aRoot.AddChild("Lookup");
        const std::string type = Text(*q, 2);
        lookup.Attr("Identifier", Text(*q, 1)).Attr("Type", type);
        // Left out for null only; a length of 0 is still written.
        if (!q->Fields(3).IsNull()) lookup.Attr("DisplayLength", Text(*q, 3));
        lookup.Attr("AddAllowed", Text(*q, 4)).Attr("LinkToMaster", Text(*q, 5));
        if (Text(*q, 7) == "Y") lookup.Attr("IsSystem", "Y");
        if (!Text(*q, 6).empty()) lookup.AddText("SQL", Text(*q, 6));
        // Only lookups of type F get FixedRow children, which come after the SQL element if there
        // is one.
        if (type == "F")
            for (auto rows = fCT.ExecQry("SELECT KeyValue, DisplayValue FROM Orv$CachedQueryFixedRow WHERE "
                                         "Orv$CachedQuery = %d ORDER BY KeyValue ",
                                         {id});
                 !rows->Eof(); rows->Next())
                lookup.AddChild("FixedRow")
                    .Attr("KeyValue", Text(*rows, 0))
                    .Attr("DisplayValue", Text(*rows, 1));
    }
}

TcExportCandidates TcMetadataExport::ConfigCandidates() {
    // System items are told by the prefix VOR_ of their identifier, with no flag and no meta
    // version involved.
    return Candidates(fCT,
                      std::string("SELECT ID, Identifier, Application, Orv$Language, Data, DataType FROM "
                                  "Orv$Config ") +
                          (fExportSystem ? "WHERE Identifier STARTING WITH 'VOR_' "
                                         : "WHERE Identifier NOT STARTING WITH 'VOR_' ") +
                          "ORDER BY Identifier ");
}

void TcMetadataExport::AddConfigs(TcMetaXMLElement& aRoot, const std::vector<int32_t>& aIDs) {
    for (auto q =
             fCT.ExecQry("SELECT ID, Identifier, Application, Orv$Language, Data, DataType FROM Orv$Config "
                         "ORDER BY Identifier ");
         !q->Eof(); q->Next()) {
        if (!Chosen(aIDs, q->Fields(0).AsInteger())) continue;
        TcMetaXMLElement& config = aRoot.AddChild("Config");
        const std::string dataType = Text(*q, 5);
        config.Attr("Identifier", Text(*q, 1)).Attr("DataType", dataType);
        if (!q->Fields(2).IsNull()) config.Attr("Application", Text(*q, 2));
        if (!q->Fields(3).IsNull()) config.Attr("Language", Text(*q, 3));
        // Data of a type other than TXT may be arbitrary bytes, which the writer would read as
        // UTF-8 and convert. Base64 turns them into ASCII, which passes unchanged. The element is
        // written even when the data is null.
        config.AddText("Data", dataType == "TXT" ? Text(*q, 4) : EncodeBase64(Text(*q, 4)));
    }
}

TcExportCandidates TcMetadataExport::FilterCandidates() {
    std::string sql = "SELECT ID, Identifier FROM    Orv$Filter ";
    if (fCT.Session().MetaVersion() >= 6)
        sql += Format("WHERE IsSystem = '%s' ", {fExportSystem ? "Y" : "N"});
    return Candidates(fCT, sql + "ORDER BY Identifier ");
}

void TcMetadataExport::AddFilters(TcMetaXMLElement& aRoot, const std::vector<int32_t>& aIDs) {
    const std::string sql = std::string("SELECT ID, Identifier, Name, FullTableScanAllowed, ") +
                            (fCT.Session().MetaVersion() < 5 ? "'N' IsSystem " : "IsSystem ") + "FROM " +
                            "   Orv$Filter " + "ORDER BY Identifier ";
    for (auto q = fCT.ExecQry(sql); !q->Eof(); q->Next()) {
        if (!Chosen(aIDs, q->Fields(0).AsInteger())) continue;
        TcMetaXMLElement& filter = aRoot.AddChild("Filter");
        filter.Attr("Identifier", Text(*q, 1))
            .Attr("Name", Text(*q, 2))
            .Attr("FullTableScanAllowed", Text(*q, 3));
        if (Text(*q, 4) == "Y") filter.Attr("IsSystem", "Y");
        // Three levels are nested: a filter's definitions, and under each its search columns and
        // then its result columns. The joins fetch identifiers, so tables and columns are named in
        // the document, not numbered.
        for (auto defs =
                 fCT.ExecQry("SELECT FD.ID, FD.Seqnr, T.Identifier Table_, FD.Alias, FD.Joinedalias, "
                             "FD.Joincondition, FD.Whereclause FROM Orv$FilterDef FD      JOIN Orv$Table T "
                             "ON T.ID = FD.Orv$Table WHERE FD.Orv$Filter = %d ORDER BY FD.SeqNr",
                             {q->Fields(0).AsInteger()});
             !defs->Eof(); defs->Next()) {
            const int32_t defID = defs->Fields(0).AsInteger();
            TcMetaXMLElement& def = filter.AddChild("Def");
            def.Attr("SeqNr", Text(*defs, 1)).Attr("Table", Text(*defs, 2)).Attr("Alias", Text(*defs, 3));
            if (!Text(*defs, 4).empty()) def.Attr("JoinedAlias", Text(*defs, 4));
            if (!Text(*defs, 5).empty()) def.AddText("Joincondition", Text(*defs, 5));
            if (!Text(*defs, 6).empty()) def.AddText("Whereclause", Text(*defs, 6));
            for (auto c =
                     fCT.ExecQry("SELECT FFC.Seqnr, FFC.Name, C.Identifier Column_, T.Identifier Table_, "
                                 "FFC.Orv$Filteroperator, FFC.Defaultdisplay FROM Orv$FilterFilterColumn FFC "
                                 "     JOIN Orv$Column C ON C.ID = FFC.Orv$Column      JOIN Orv$Table T ON "
                                 "T.ID = C.Orv$Table WHERE Orv$FilterDef = %d ORDER BY SeqNr",
                                 {defID});
                 !c->Eof(); c->Next()) {
                // This element is also called Filter, but it stands under Def and describes one
                // search column.
                TcMetaXMLElement& column = def.AddChild("Filter");
                column.Attr("SeqNr", Text(*c, 0));
                if (!Text(*c, 1).empty()) column.Attr("Name", Text(*c, 1));
                column.Attr("Table", Text(*c, 3)).Attr("Column", Text(*c, 2));
                // A null operator leaves the attribute out, whereas a null Defaultdisplay is
                // written as an empty value.
                if (!c->Fields(4).IsNull()) column.Attr("Filteroperator", Text(*c, 4));
                column.Attr("Defaultdisplay", Text(*c, 5));
            }
            for (auto c =
                     fCT.ExecQry("SELECT FRC.Seqnr, FRC.Name, C.Identifier Column_, T.Identifier Table_, "
                                 "FRC.Visible FROM Orv$FilterResultColumn FRC      JOIN Orv$Column C ON C.ID "
                                 "= FRC.Orv$Column      JOIN Orv$Table T ON T.ID = C.Orv$Table WHERE "
                                 "Orv$FilterDef = %d ORDER BY SeqNr",
                                 {defID});
                 !c->Eof(); c->Next()) {
                TcMetaXMLElement& column = def.AddChild("Result");
                column.Attr("SeqNr", Text(*c, 0));
                if (!Text(*c, 1).empty()) column.Attr("Name", Text(*c, 1));
                column.Attr("Table", Text(*c, 3)).Attr("Column", Text(*c, 2)).Attr("Visible", Text(*c, 4));
            }
        }
    }
}

} // namespace vor
