/*
 * Keeps the tree of the views stored in Orv$View: it loads categories and views into tree nodes
 * and writes edits back with SQL that fits the session's meta version. The maintainer makes the
 * nodes and owns the view loader, while a node reads and saves its two scripts through the
 * maintainer's transaction. Saving a view script also parses it, and the definition that results
 * stays with the node, where saving and compiling the code script use it. Making or renaming a
 * view also marks the session's cached views as changed.
 */
#include "devtools/view_script_tree.hpp"

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "devtools/script_node_services.hpp"
#include "memdb/memory_table.hpp"
#include "platform/cachedb/cache_db.hpp"
#include "platform/cachedb/cached_views.hpp"
#include "platform/cachedb/derived_metadata.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/persistent_view_defs.hpp"
#include "platform/views/session_view_loader.hpp"
#include "platform/views/view_loading.hpp"
#include "platform/views/view_parser.hpp"

namespace vor {

namespace {

//! The category name that implies a view type.
const std::pair<const char*, const char*> kCategoryTypes[] = {
    {"DATASETS", "DATA"}, {"LIBRARIES", "LIBR"}, {"WIZARDS", "WIZA"}, {"STATUSVIEWS", "STAT"},
    {"MENUS", "MENU"},    {"FORMS", "FORM"},     {"DOMAINS", "DOMA"}};

// Strips whole CR LF pairs only: a text ending in two of them loses both, while a lone line feed
// at the end stays. The size test keeps the comparison off texts shorter than two characters.
std::string RemoveTrailingLineBreaks(std::string aText) {
    while (aText.size() >= 2 && aText.compare(aText.size() - 2, 2, "\r\n") == 0)
        aText.resize(aText.size() - 2);
    return aText;
}

// Decides whether the save methods store NULL: a text of nothing but white space counts as no
// script.
bool Blank(const std::string& aText) {
    return Trim(aText).empty();
}

// The cast is unchecked, so a view node must be made with a TcViewScriptNodeMaintainer as its
// parent, as the maintainer below does by passing itself.
TcViewScriptNodeMaintainer& ViewMaintainer(TcScriptNodeMaintainer& aMaintainer) {
    return static_cast<TcViewScriptNodeMaintainer&>(aMaintainer);
}

// Null when the session has no cache or one of another kind. SaveViewScript then asks the database
// instead, and AfterDelete does nothing.
TcCacheDB* SessionCache(TcBaseSession& aSession) {
    auto* cached = dynamic_cast<TcSessionCacheDB*>(aSession.CacheDB());
    return cached ? &cached->CacheDatabase() : nullptr;
}

//! The ID of the record of aTable (a cached system table) whose unique
//! identifier index holds aIdentifier; 0 when none.
int32_t CachedIDByIdentifier(TcCacheDB& aCache, const std::string& aTable, const std::string& aIdentifier) {
    // A missing table, index or record all end in 0, which callers read as not found. For
    // "ORV$TABLE" the index is "UC1_ORV$TABLE". The key is upper-cased here, so callers may pass
    // any case.
    TcmTable* table = aCache.TableByIdentifier(aTable);
    const int32_t index = table ? table->IndexByIdentifier("UC1_" + aTable) : -1;
    TcmRecord* record = index < 0 ? nullptr : table->Find(index, UpperCase(aIdentifier));
    return record ? int32_t(std::stol(record->GetAsString(table->ColumnByIdentifier("ID")))) : 0;
}

} // namespace

// The first value is for the view script, the second for the code script, the order CreateScript
// unpacks them in. "LIBR" gives false and true; an unknown type gives false twice. The comparison
// is case-sensitive.
std::pair<bool, bool> ViewTypeScripts(const std::string& aViewType) {
    for (const char* type : {"DATA", "WIZA", "STAT", "MENU", "FORM", "DOMA"})
        if (aViewType == type) return {true, true};
    if (aViewType == "LIBR") return {false, true};
    return {false, false};
}

// ------------------------------------------------------------------ node

TcViewScriptNode::TcViewScriptNode(TcScriptNodeMaintainer& aParent) : TcScriptNode(aParent) {}

// The windows close while the node and its definition still exist. The base destructor closes them
// too, but by then the members of this class are already gone.
TcViewScriptNode::~TcViewScriptNode() {
    CloseForms();
    fLastViewDef.reset();
}

// Takes ownership and frees the previous definition, so pointers to that one end here.
// fLastViewDefInitialized is left as it was.
void TcViewScriptNode::SetLastViewDef(std::unique_ptr<TcViewDef> aDef) {
    fLastViewDef = std::move(aDef);
}

void TcViewScriptNode::CreateScript(TcTreeNode* aNode, int32_t aID, const std::string& aIdentifier,
                                    const std::string& aName, const std::string& aViewType, bool aIsSystem,
                                    bool aIsGenerated) {
    TcScriptNode::CreateScript(aNode, aID, aIdentifier, aName, aViewType, aIsSystem, aIsGenerated);
    std::tie(fCanHaveViewScript, fCanHaveCodeScript) = ViewTypeScripts(aViewType);
    // Without a tree node the icon step is skipped. For type "DATA" the image asked for is
    // "VOR_ICON_PROJECTMANAGER_DATA", and the index is -1 when there is none.
    if (aNode) {
        aNode->ImageIndex = fParent.GetImageIndex("VOR_ICON_PROJECTMANAGER_" + aViewType);
        aNode->SelectedIndex = aNode->ImageIndex;
    }
}

// A missing row raises, so a view that has gone from storage is not mistaken for one with an empty
// script. The modification time is refreshed along with the text, and a stored NULL becomes 0.
void TcViewScriptNode::LoadCodeScript(std::string& aText) {
    auto query =
        fParent.CT().ExecQry("SELECT CodeScript, DateTime_Modification FROM Orv$View WHERE ID = %d", {ID});
    if (query->Eof()) RaiseDeveloperErrorFmt("View %s (%d) could not be found", {Identifier, ID});
    aText = query->Fields(0).AsString();
    fDateTime_Modification = query->Fields(1).IsNull() ? 0 : query->Fields(1).AsDateTime();
}

void TcViewScriptNode::LoadViewScript(std::string& aText) {
    // Below meta version 18 the query selects the constant 'N' under the name IsGenerated. Field 2
    // is therefore there in either case, and the reading below needs no version test.
    const bool old = Session().MetaVersion() < 18;
    auto query = fParent.CT().ExecQry(std::string("SELECT ViewScript, DateTime_Modification ") +
                                          (old ? ", 'N' IsGenerated" : ", IsGenerated") +
                                          " FROM Orv$View WHERE ID = %d",
                                      {ID});
    if (query->Eof()) RaiseDeveloperErrorFmt("View %s (%d) could not be found", {Identifier, ID});
    aText = query->Fields(0).AsString();
    fDateTime_Modification = query->Fields(1).IsNull() ? 0 : query->Fields(1).AsDateTime();
    IsGenerated = query->Fields(2).AsString() == "Y";
}

// Writes and commits the text first and only then drops compiled scripts, so a failed update
// leaves the compiled cache as it was.
void TcViewScriptNode::SaveCodeScript(const std::string& aText) {
    TcVorTransaction& ct = fParent.CT();
    if (!ct.TA().InTransaction()) ct.TA().StartTransaction();
    const std::string text = RemoveTrailingLineBreaks(aText);
    std::unique_ptr<TcQuery> query;
    // A blank text is stored as NULL, and that statement has no Script parameter to fill.
    if (Blank(text)) {
        query = ct.CreateQry("UPDATE Orv$View SET CodeScript = NULL WHERE ID = :ID");
    } else {
        query = ct.CreateQry("UPDATE Orv$View SET CodeScript = :Script WHERE ID = :ID");
        query->ParamByName("Script").SetAsString(text);
    }
    query->ParamByName("ID").SetAsInteger(ID);
    query->Execute();
    // No row matches when the view no longer exists in storage. Raising here skips the commit and
    // the cache clean-up below.
    if (query->RowsAffected() == 0)
        RaiseInternalErrorFmt("TcScriptNode.SetCodeScript", "Update of view %s (%d) did not update any rows.",
                              {Identifier, ID});
    ct.CommitRetaining();
    auto& compiled = Session().CompiledScriptCache();
    // Other scripts can include a library as a unit, so a changed library empties the whole cache.
    // A script of another type drops just its own entry, keyed by the view's ID.
    if (ViewType == "LIBR")
        compiled.clear();
    else
        compiled.erase(ID);
    // The cast gives null for a missing definition as well as for one of another kind, so this
    // step runs only for a domain whose definition the node holds.
    if (auto* domain = dynamic_cast<TcDomainViewDef*>(fLastViewDef.get()))
        domain->UpdateDependantDatasetViews();
}

// Parses the text into a new definition, then stores the text together with what the parse yields:
// view code, version and permission. A script with errors can be saved too; it just lacks those
// extras.
void TcViewScriptNode::SaveViewScript(const std::string& aText) {
    TcVorTransaction& ct = fParent.CT();
    TcBaseSession& session = Session();
    if (!ct.TA().InTransaction()) ct.TA().StartTransaction();
    // The old definition goes before the parse, so a failure cannot leave one that belongs to the
    // previous text. The flag is set even if no definition results, and PrepareForCompile reads it
    // to avoid saving once more.
    fLastViewDef.reset();
    fLastViewDefInitialized = true;
    std::string viewCode;
    int32_t permission = 0;
    if (ViewType != "LIBR" && !aText.empty()) {
        // what the parse, the persistence or the permission look-up fails
        // leaves out; the text is stored all the same
        try {
            fLastViewDef = ViewMaintainer(fParent).ViewLoader().ParseView(aText, Name, Identifier, ID);
            if (fLastViewDef) {
                // The view code is copied before the steps that can raise, so it is still stored
                // when MakePersistent or the permission look-up fails.
                viewCode = fLastViewDef->ViewCodeScript();
                if (auto* persistent = dynamic_cast<TcPersistentViewDef*>(fLastViewDef.get()))
                    persistent->MakePersistent(true);
                if (auto* form = dynamic_cast<TcFormDef*>(fLastViewDef.get());
                    form && !form->Permission().empty()) {
                    // With a session cache the permission is found without a query. An identifier
                    // that is not found leaves 0, which is stored as NULL below.
                    if (TcCacheDB* cache = SessionCache(session))
                        permission = CachedIDByIdentifier(*cache, "ORV$PERMISSION", form->Permission());
                    else {
                        auto q = ct.CreateQry("SELECT ID FROM Orv$Permission WHERE Identifier = :Identifier");
                        q->ParamByName("Identifier").SetAsString(form->Permission());
                        q->Open();
                        if (!q->Eof()) permission = q->Fields(0).AsInteger();
                    }
                }
            }
        } catch (const std::exception&) {
        }
    }
    const int meta = session.MetaVersion();
    std::unique_ptr<TcQuery> query;
    // Below meta version 2 the statement writes the name and the view script only; permission,
    // view code and version are not part of it.
    if (meta < 2) {
        query = ct.CreateQry(Blank(aText)
                                 ? "UPDATE Orv$View SET Name = :Name, ViewScript = NULL WHERE ID = :ID"
                                 : "UPDATE Orv$View SET Name = :Name, ViewScript = :Script WHERE ID = :ID");
    } else {
        // Version_ is written above meta version 7 and only with a definition: version 3 gives
        // ",Version_ = 3 ". When the parse gave nothing the fragment is empty, and the stored
        // version stays unchanged.
        const std::string version =
            meta > 7 && fLastViewDef ? Format(",Version_ = %d ", {fLastViewDef->Version()}) : std::string();
        const std::string head = "UPDATE Orv$View SET Name = :Name, Orv$Permission = :Orv$Permission, ";
        // The three statements name different parameters. The Blank tests further down must stay
        // in step with these branches, so that a parameter is set only where the statement
        // contains it.
        if (!Blank(viewCode))
            query = ct.CreateQry(head + "ViewScript = :Script, ViewCodeScript = :ViewCodeScript " + version +
                                 "WHERE ID = :ID");
        else if (!Blank(aText))
            query = ct.CreateQry(head + "ViewScript = :Script, ViewCodeScript = NULL " + version +
                                 "WHERE ID = :ID");
        else
            query = ct.CreateQry(head + "ViewScript = NULL, ViewCodeScript = NULL " +
                                 (meta > 7 && fLastViewDef ? ",Version_ = NULL " : "") + "WHERE ID = :ID");
        if (permission >= 1)
            query->ParamByName("Orv$Permission").SetAsInteger(permission);
        else
            query->ParamByName("Orv$Permission").Clear();
        if (!Blank(viewCode)) query->ParamByName("ViewCodeScript").SetAsString(viewCode);
    }
    // Name and ID occur in every variant of the statement, so they are set without a test.
    query->ParamByName("Name").SetAsString(Name);
    if (!Blank(aText)) query->ParamByName("Script").SetAsString(aText);
    query->ParamByName("ID").SetAsInteger(ID);
    query->Execute();
    if (query->RowsAffected() == 0)
        RaiseInternalErrorFmt("TcScriptNode.SetViewScript", "Update of view %s (%d) did not update any rows.",
                              {Identifier, ID});
    ct.CommitRetaining();
}

// Removes the custom records of a deleted dataset or domain view, in the cache and in the
// database. The view's identifier leads to the table's or domain's ID through the cache, so
// without a session cache nothing is done.
void TcViewScriptNode::AfterDelete() {
    TcBaseSession& session = Session();
    TcCacheDB* cache = SessionCache(session);
    if (!cache || (ViewType != "DATA" && ViewType != "DOMA")) return;
    TcVorTransaction& ct = fParent.CT();
    if (ViewType == "DATA") {
        if (const int32_t table = CachedIDByIdentifier(*cache, "ORV$TABLE", Identifier)) {
            std::vector<int32_t> columns;
            // The IDs are collected first, so the reading query is finished before the rows it
            // lists are deleted.
            for (auto q = ct.ExecQry("SELECT ID FROM Orv$Column WHERE Orv$Table = %d", {table}); !q->Eof();
                 q->Next())
                columns.push_back(q->Fields(0).AsInteger());
            for (const int32_t column : columns) {
                // The columns go before their table, and for each one the cached record is cleared
                // together with the database row, so that the two stay in agreement.
                ClearCustomColumnRecord(*cache, column);
                ct.ExecSQL("DELETE FROM Orv$CustomColumn WHERE ID = %d", {column});
            }
            ClearCustomTableRecord(*cache, table);
            ct.ExecSQL("DELETE FROM Orv$CustomTable WHERE ID = %d", {table});
        }
    } else if (const int32_t domain = CachedIDByIdentifier(*cache, "ORV$DOMAIN", Identifier)) {
        ClearCustomDomainRecord(*cache, domain);
        ct.ExecSQL("DELETE FROM Orv$CustomDomain WHERE ID = %d", {domain});
    }
    // Reached for both types even if the cache knew no matching table or domain, so the message
    // appears in that case too.
    ct.CommitRetaining();
    session.ShowMessage("Please recreate the cache.");
}

void TcViewScriptNode::ShowPreviewForm() {
    // The base closes the current preview first, since the node holds one at a time. Without
    // installed forms the node is then left with no preview.
    TcScriptNode::ShowPreviewForm();
    if (ViewType == "DOMA") RaiseUserError("Cannot preview a domain.");
    if (IScriptNodeForms* forms = ScriptNodeForms())
        fPreviewForm = forms->CreateViewPreview(*this, Session());
}

void TcViewScriptNode::GetJumpToEntriesView(const std::string& aScript, TcJumpEntries& aItems) {
    ViewScriptJumpEntries(aScript, aItems);
}

std::unique_ptr<TcScript> TcViewScriptNode::PrepareForCompile() {
    // Types other than these three need a definition to compile. If none is held although the flag
    // is set, the method gives up with null. Otherwise saving the current view script is what
    // parses it, so asking for a compiler can write to the database.
    if (ViewType != "DATA" && ViewType != "LIBR" && ViewType != "DOMA" && !fLastViewDef) {
        if (fLastViewDefInitialized) return nullptr;
        SaveViewScript(ViewScript());
    }
    if (CodeScript().empty()) return nullptr;
    std::unique_ptr<TVorlaneScriptCompiler> compiler = MakePlatformScriptCompiler();
    // The compiler passes the script before the type and GetUnitScript takes them the other way
    // round, so the lambda swaps them. It captures the node, which must therefore outlive the
    // compiler.
    compiler->OnGetUnitScript = [this](TcScript* aCompiler, std::string& aUnit, TStringList& aScript,
                                       std::string& aType) {
        GetUnitScript(aCompiler, aUnit, aType, aScript);
    };
    compiler->SetIdentifier(Identifier);
    // Version -1 is passed when there is no definition. The definition goes over as a plain
    // pointer and stays owned by the node, so it must not be replaced while the compiler still
    // uses it.
    compiler->Init(&Session(), fLastViewDef ? fLastViewDef->Version() : -1, ViewType, fLastViewDef.get());
    return compiler;
}

void TcViewScriptNode::GetUnitScript(TcScript* aScriptCompiler, std::string& aUnitIdentifier,
                                     std::string& aScriptType, TStringList& aScript) {
    (void)aScriptCompiler;
    // Units are read through the session's own transaction wrapper, not through the maintainer's
    // CT that the load and save methods use.
    GetLibraryUnitCode(Session().CT().TA(), &Session(), aUnitIdentifier, aScript, aScriptType);
}

// ------------------------------------------------------------------ maintainer

TcViewScriptNodeMaintainer::TcViewScriptNodeMaintainer(TcVorTransaction& aCT, TcTreeNodes& aNodes)
    : TcScriptNodeMaintainer(aCT, aNodes) {}

// The loader is a member of this class and is destroyed before the base destructor runs, so
// clearing the nodes there would come too late.
TcViewScriptNodeMaintainer::~TcViewScriptNodeMaintainer() {
    // the nodes may use the loader until they are gone
    ClearNodes();
}

// Made on first use, then shared by the parses of the nodes and the templates for new scripts. The
// maintainer keeps ownership.
TcSessionViewLoader& TcViewScriptNodeMaintainer::ViewLoader() {
    if (!fViewLoader) fViewLoader = std::make_unique<TcSessionViewLoader>(Session());
    return *fViewLoader;
}

// Meta version 1 spells the name differently. The column that refers to a category has the same
// name as this table, which is why NewCategoryData uses the value for both.
std::string TcViewScriptNodeMaintainer::CategoryTable() const {
    return Session().MetaVersion() == 1 ? "Orv$ViewCategorie" : "Orv$ViewCategory";
}

// Sets the mark on the session and, when the views are cached, on their table as well.
void TcViewScriptNodeMaintainer::ViewsChanged() {
    TcBaseSession& session = Session();
    session.CacheDBChanged = true;
    if (TcmTable* views = CachedViews(session)) views->Changed = true;
}

// All categories are loaded before the first view, because a view looks up the tree node of its
// category by ID.
void TcViewScriptNodeMaintainer::CreateNodes(bool aShowSystem, std::vector<TcTreeNode*>* aExpandedNodes) {
    TcScriptNodeMaintainer::CreateNodes(aShowSystem, aExpandedNodes);
    const int meta = Session().MetaVersion();
    // Below meta version 4 system entries are not filtered, as IsSystem is only a selected
    // constant there. "WHERE 1=1" keeps the clause open for the AND that the view query may
    // append.
    const std::string filter = meta < 4 || aShowSystem ? "WHERE 1=1 " : "WHERE IsSystem = 'N' ";
    const std::string table = CategoryTable();
    const std::string isSystem = meta < 4 ? "'N'" : "";
    // A subcategory can find its parent only if that is already in the tree, hence the order by
    // ID. At meta version 1 the text becomes "Orv$ViewCategorie Orv$ViewCategory", the old column
    // under the new name, so field positions are the same in each version.
    for (auto q =
             fCT.ExecQry(Format("SELECT ID, Identifier, %s Orv$ViewCategory, Expand, %s IsSystem  FROM %s ",
                                {meta == 1 ? "Orv$ViewCategorie" : "", isSystem, table}) +
                         filter + "ORDER BY ID ");
         !q->Eof(); q->Next()) {
        TcTreeNode* parent = q->Fields(2).IsNull() ? nullptr : FindCategoryNode(q->Fields(2).AsInteger());
        const std::string identifier = q->Fields(1).AsString();
        TcTreeNode* treeNode = fNodes.AddChild(parent, LowerFirstUpper(identifier));
        auto node = std::make_unique<TcViewScriptNode>(*this);
        node->CreateCategory(treeNode, q->Fields(0).AsInteger(), identifier, q->Fields(4).AsString() == "Y");
        treeNode->SetData(std::move(node));
        // The stored state is only reported to the caller, who may pass null; the node itself is
        // not expanded here.
        if (q->Fields(3).AsString() == "Y" && aExpandedNodes) aExpandedNodes->push_back(treeNode);
    }
    // From meta version 18 hidden views are left out of the tree. Their rows still exist, and
    // NewScriptData or RenameScriptData may come across them.
    const std::string views =
        Format("SELECT ID, Identifier, Name, Orv$ViewType, %s Orv$ViewCategory, %s IsSystem ",
               {meta == 1 ? "Orv$ViewCategorie" : "", isSystem}) +
        (meta < 18 ? ", 'N' IsGenerated " : ", IsGenerated ") + "FROM Orv$View " + filter +
        (meta >= 18 ? " AND IsHidden = 'N' " : "") + "ORDER BY Identifier";
    for (auto q = fCT.ExecQry(views); !q->Eof(); q->Next()) {
        TcTreeNode* parent = q->Fields(4).IsNull() ? nullptr : FindCategoryNode(q->Fields(4).AsInteger());
        const std::string identifier = q->Fields(1).AsString();
        const std::string name = q->Fields(2).AsString();
        // A name that differs from the identifier only in case is shown as typed: "OrderLines" for
        // "ORDERLINES". With any other name the caption comes from the identifier, so "ORDERLINES"
        // shows as "Orderlines".
        TcTreeNode* treeNode =
            fNodes.AddChild(parent, SameText(name, identifier) ? name : LowerFirstUpper(identifier));
        auto node = std::make_unique<TcViewScriptNode>(*this);
        node->CreateScript(treeNode, q->Fields(0).AsInteger(), identifier, name, q->Fields(3).AsString(),
                           q->Fields(5).AsString() == "Y", q->Fields(6).AsString() == "Y");
        treeNode->SetData(std::move(node));
    }
    // Icons and script nodes are attached after AddChild, so a window mirroring the tree needs
    // this notice once everything is in place.
    fNodes.NotifyChanged();
}

// Fetches the scripts with one query instead of one per node. Fast loading makes the setters keep
// a text without saving it; otherwise each row read would be written straight back. Rows without a
// node in the tree are skipped.
void TcViewScriptNodeMaintainer::LoadAllScripts() {
    SetFastLoad(true);
    try {
        for (auto q = fCT.ExecQry("SELECT ID, CodeScript, ViewScript FROM Orv$View"); !q->Eof(); q->Next())
            if (TcTreeNode* node = FindViewNode(q->Fields(0).AsInteger())) {
                node->Data()->SetViewScript(q->Fields(2).AsString());
                node->Data()->SetCodeScript(q->Fields(1).AsString());
            }
    } catch (...) {
        // The flag has to be cleared after an error too, or later edits would be kept in the node
        // but not saved.
        SetFastLoad(false);
        throw;
    }
    SetFastLoad(false);
}

// Settles the view type, checks the name, then revives a hidden row or inserts a new one. Null is
// returned when the type question is cancelled, before anything has been written.
std::unique_ptr<TcScriptNode> TcViewScriptNodeMaintainer::NewScriptData(const std::string& aName,
                                                                        TcTreeNode* aNewNode,
                                                                        TcScriptNode* aParentNode) {
    (void)aNewNode;
    TcBaseSession& session = Session();
    const int meta = session.MetaVersion();
    // The parent category can settle the type: a script made under "DATASETS" becomes "DATA". At
    // the root or under another category it stays empty, and the user is asked.
    std::string viewType;
    if (aParentNode)
        for (const auto& [category, type] : kCategoryTypes)
            if (aParentNode->Name == category) viewType = type;
    if (viewType.empty()) {
        std::vector<std::pair<std::string, std::string>> types;
        for (auto q = fCT.ExecQry("SELECT Code, Description FROM Orv$ViewType ORDER BY Description");
             !q->Eof(); q->Next())
            types.emplace_back(q->Fields(0).AsString(), q->Fields(1).AsString());
        IScriptTreeDialogs* dialogs = ScriptTreeDialogs();
        if (!dialogs || !dialogs->PickFromList("Select type", "Select view type:", types, viewType) ||
            viewType.empty())
            return nullptr;
    }
    const std::string identifier = UpperCase(aName);
    int32_t hiddenID = 0;
    {
        // The name is checked within its view type, so the same identifier may exist under another
        // type.
        auto q = fCT.CreateQry(std::string("SELECT ID") + (meta >= 18 ? " ,IsHidden" : "") +
                               " FROM Orv$View WHERE Identifier = :Identifier AND Orv$ViewType = :ViewType");
        q->ParamByName("Identifier").SetAsString(identifier);
        q->ParamByName("ViewType").SetAsString(viewType);
        q->Open();
        if (!q->Eof()) {
            // The version test has to come first: below 18 the query returns the ID alone, and
            // there is no second field to read. From 18 on, a hidden match is not an error, and
            // its row is used again.
            if (meta < 18 || q->Fields(1).AsString() != "Y")
                RaiseUserError("A view of this type with this name already exists.");
            hiddenID = q->Fields(0).AsInteger();
        }
    }
    IViewSession& viewSession = ViewLoader().ViewSession();
    std::string viewScript, codeScript;
    // A new domain gets NULL as its code script, the other types an empty string.
    bool codeNull = false;
    if (viewType == "FORM")
        viewScript = NewFormViewScript(viewSession, aName, "", false);
    else if (viewType == "STAT")
        viewScript = NewStatusViewScript(viewSession);
    else if (viewType == "WIZA")
        viewScript = NewWizardViewScript(viewSession);
    else if (viewType == "MENU")
        viewScript = NewMenuViewScript(viewSession);
    else if (viewType == "DATA")
        viewScript = NewDatasetViewScript(viewSession);
    else if (viewType == "DOMA") {
        viewScript = NewDomainViewScript(viewSession);
        codeNull = true;
    }
    const bool systemParent = aParentNode && aParentNode->IsSystem;
    std::unique_ptr<TcQuery> q;
    if (hiddenID) {
        q = fCT.CreateQry(
            "UPDATE Orv$View SET Name=:Name, ViewScript=:ViewScript, CodeScript=:CodeScript,    "
            "Orv$ViewCategory=:Orv$ViewCategory, IsSystem='N', IsHidden='N' WHERE ID=:ID");
        q->ParamByName("ID").SetAsInteger(hiddenID);
    } else {
        // Under a category that is not a system one, meta version 4 or later gives a column list
        // ending in "Orv$ViewCategory, IsSystem" and values ending in ":Orv$ViewCategory, 'N'".
        // The parameter keeps that name at meta version 1 as well, so the code below can set it
        // without a version test.
        q = fCT.CreateQry(
            Format("INSERT INTO Orv$View (ID, Identifier, Orv$ViewType, Name, ViewScript, CodeScript, "
                   "%s%s) VALUES (:ID, :Identifier, :Orv$ViewType, :Name, :ViewScript, :CodeScript, "
                   ":Orv$ViewCategory%s)",
                   {meta == 1 ? "Orv$ViewCategorie" : "Orv$ViewCategory", meta >= 4 ? ", IsSystem" : "",
                    meta >= 4 ? (systemParent ? ", 'Y'" : ", 'N'") : ""}));
        q->ParamByName("Identifier").SetAsString(identifier);
        q->ParamByName("Orv$ViewType").SetAsString(viewType);
    }
    q->ParamByName("Name").SetAsString(aName);
    q->ParamByName("ViewScript").SetAsString(viewScript);
    if (codeNull)
        q->ParamByName("CodeScript").Clear();
    else
        q->ParamByName("CodeScript").SetAsString(codeScript);
    if (aParentNode)
        q->ParamByName("Orv$ViewCategory").SetAsInteger(aParentNode->ID);
    else
        q->ParamByName("Orv$ViewCategory").Clear();
    // A revived view keeps its ID, so references to it stay valid. A new one takes its ID from the
    // generator "gOrv$View".
    const int32_t id = hiddenID ? (q->Execute(), hiddenID) : int32_t(q->GetIDAndExecute("gOrv$View"));
    auto node = std::make_unique<TcViewScriptNode>(*this);
    node->CreateScript(aNewNode, id, identifier, aName, viewType, false, false);
    // The commit comes after the node is made, so an error while making it leaves the row
    // uncommitted.
    fCT.Commit(true);
    ViewsChanged();
    return node;
}

std::unique_ptr<TcScriptNode> TcViewScriptNodeMaintainer::NewCategoryData(const std::string& aName,
                                                                          TcTreeNode* aNewNode,
                                                                          TcScriptNode* aParentNode) {
    const std::string table = CategoryTable();
    // Table and parent column share their name, so one value fills both places. A new category is
    // stored with Expand 'Y', and the next CreateNodes reports it as expanded.
    auto q = fCT.CreateQry(Format("INSERT INTO %s(ID, Identifier, %s, Expand) VALUES (:ID, :Identifier, "
                                  ":Orv$ViewCategory, 'Y')",
                                  {table, table}));
    q->ParamByName("Identifier").SetAsString(UpperCase(aName));
    if (aParentNode)
        q->ParamByName("Orv$ViewCategory").SetAsInteger(aParentNode->ID);
    else
        q->ParamByName("Orv$ViewCategory").Clear();
    // The generator is named after the table, for example "gOrv$ViewCategory".
    const int32_t id = int32_t(q->GetIDAndExecute("g" + table));
    auto node = std::make_unique<TcViewScriptNode>(*this);
    node->CreateCategory(aNewNode, id, UpperCase(aName), aParentNode && aParentNode->IsSystem);
    fCT.CommitRetaining();
    return node;
}

void TcViewScriptNodeMaintainer::DeleteScriptData(TcScriptNode& aNode) {
    // The rows that refer to the view go before the view itself, and one commit covers both
    // deletions.
    fCT.ExecSQL("DELETE FROM Orv$ProcessView WHERE Orv$View = %d", {aNode.ID});
    fCT.ExecSQL("DELETE FROM Orv$View WHERE ID = %d", {aNode.ID});
    fCT.Commit(true);
    if (Session().CacheDB()) ViewsChanged();
}

void TcViewScriptNodeMaintainer::RenameScriptData(const std::string& aNewName, TcScriptNode& aNode) {
    const std::string identifier = UpperCase(aNewName);
    // A hidden view of the same type may still hold the new identifier. Such rows are deleted
    // first, so that the renamed view does not share its identifier with one of them.
    if (Session().MetaVersion() >= 18) {
        auto q = fCT.CreateQry("SELECT ID FROM Orv$View WHERE Identifier = :Identifier AND Orv$ViewType = "
                               ":ViewType AND IsHidden = 'Y'");
        q->ParamByName("Identifier").SetAsString(identifier);
        q->ParamByName("ViewType").SetAsString(aNode.ViewType);
        q->Open();
        std::vector<int32_t> hidden;
        for (; !q->Eof(); q->Next())
            hidden.push_back(q->Fields(0).AsInteger());
        // The query is released before the deletions, which work from the collected IDs.
        q.reset();
        for (const int32_t id : hidden)
            fCT.ExecSQL("DELETE FROM Orv$View WHERE ID = %d", {id});
    }
    auto q = fCT.CreateQry("UPDATE Orv$View SET Name=:Name, Identifier=:Identifier WHERE ID = :ID");
    q->ParamByName("Name").SetAsString(aNewName);
    q->ParamByName("Identifier").SetAsString(identifier);
    q->ParamByName("ID").SetAsInteger(aNode.ID);
    q->Execute();
    fCT.Commit(true);
    ViewsChanged();
}

void TcViewScriptNodeMaintainer::MoveScriptData(TcScriptNode& aNode, TcScriptNode* aDestination) {
    // This is the column of Orv$View that refers to the category, spelled to suit the meta
    // version.
    const std::string column = Session().MetaVersion() == 1 ? "Orv$ViewCategorie" : "Orv$ViewCategory";
    if (aDestination)
        fCT.ExecSQL(Format("UPDATE Orv$View SET %s=%d WHERE ID=%d", {column, aDestination->ID, aNode.ID}));
    else // a view dropped at the root has no category
        fCT.ExecSQL(Format("UPDATE Orv$View SET %s=NULL WHERE ID=%d", {column, aNode.ID}));
    fCT.CommitRetaining();
}

// Removes the category's own row only; views and subcategories that refer to it are not touched
// here.
void TcViewScriptNodeMaintainer::DeleteCategoryData(TcScriptNode& aNode) {
    fCT.ExecSQL(Format("DELETE FROM %s WHERE ID = %d", {CategoryTable(), aNode.ID}));
    fCT.CommitRetaining();
}

// Stores the state that CreateNodes reads back through the Expand column when the tree is next
// built.
void TcViewScriptNodeMaintainer::UpdateCategoryExpandState(TcScriptNode& aScriptNode, bool aExpanded) {
    fCT.ExecSQL(Format("UPDATE %s SET Expand = '%s' WHERE ID = %d",
                       {CategoryTable(), aExpanded ? "Y" : "N", aScriptNode.ID}));
    fCT.CommitRetaining();
}

} // namespace vor
