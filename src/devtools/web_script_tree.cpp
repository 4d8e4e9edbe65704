/*
 * Presents a web site's folder on disk as a script tree, in which a template and its code file
 * with the same stem share one node. CreateNodes settles the root folder first, then adds the
 * folders, then the files, because a parent is looked up by the hash of its lower-cased path. The
 * nodes store no text here: loading and saving go straight to the files through PageFile, which
 * joins the node's folder with the remembered file name. For a compile, PrepareForCompile hands
 * the compiler a callback to GetUnitScript, which resolves units against the database, the root
 * folder or the page's own folder.
 */
#include "devtools/web_script_tree.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/exceptions.hpp"
#include "core/files.hpp"
#include "core/format.hpp"
#include "devtools/script_node_services.hpp"
#include "platform/cachedb/cached_views.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"
#include "web/page_engines.hpp"
#include "web/web_scripter.hpp"

namespace fs = std::filesystem;

namespace vor {

namespace {

// Starting texts that NewScriptData gives a new page. Both are non-empty, so saving them creates
// files, whereas SaveFile removes the file of an empty text.
const char* const kNewPageTemplate = "<html>\r\n<body>\r\n</body>\r\n</html>";
const char* const kNewPageScript = "PROCEDURE WebInitialization;\r\n   BEGIN\r\n   END;\r\n\r\n"
                                   "PROCEDURE OnSubmit;\r\n   BEGIN\r\n   END;\r\n\r\n"
                                   "PROCEDURE WebFinalization;\r\n   BEGIN\r\n   END;\r\n";

// Reads in binary so that line ends stay as they are on disk. aFound tells a missing file from an
// empty one, since both give an empty string.
std::string ReadText(const std::string& aPath, bool& aFound) {
    std::ifstream in(aPath, std::ios::binary);
    aFound = bool(in);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    return text.str();
}

// Path hashes work on the bare text, so "/site/" and "/site" would give different IDs. A lone "/"
// is kept, as it would otherwise become an empty path.
std::string StripTrailingDelimiter(std::string aPath) {
    while (aPath.size() > 1 && (aPath.back() == '/' || aPath.back() == '\\'))
        aPath.pop_back();
    return aPath;
}

// The cast is unchecked: the node must be a TcWebScriptNode, as the nodes created by this
// maintainer are.
TcWebScriptNode& WebNode(TcScriptNode& aNode) {
    return static_cast<TcWebScriptNode&>(aNode);
}

} // namespace

// For "ab" the hash is 97 after 'a', then 97 * 128 + 98 = 12514. Separators are hashed as they
// stand, so callers must spell a path the same way to get the same ID.
int32_t GetPathHash(const std::string& aPath) {
    uint32_t hash = 0;
    // The step through unsigned char keeps bytes above 127 positive; with a signed char they would
    // be sign-extended and change the sum.
    for (const char c : LowerCase(aPath))
        hash = ((hash << 7) | (hash >> 25)) + uint32_t(static_cast<unsigned char>(c));
    return static_cast<int32_t>(hash);
}

// Searches an upper-case copy but cuts the unit from the original, so the unit keeps its case;
// this relies on both strings having the same offsets. The search is textual and does not parse
// the script.
void ScanScriptIncludes(const std::string& aScript, TStringList& aIncludes) {
    const std::string upper = UpperCase(aScript);
    for (size_t at = upper.find("ADDSCRIPTINCLUDE"); at != std::string::npos;
         at = upper.find("ADDSCRIPTINCLUDE", at + 1)) {
        size_t quote = aScript.find('\'', at);
        const size_t lineEnd = aScript.find_first_of("\r\n", at);
        // The opening quote must stand on the same line as the keyword. When no line end follows,
        // this is the last line and any later quote will do.
        if (quote == std::string::npos || (lineEnd != std::string::npos && quote > lineEnd)) continue;
        const size_t close = aScript.find('\'', quote + 1);
        if (close == std::string::npos) continue;
        // For AddScriptInclude('Users') the quotes are at 17 and 23, so 23 - 17 - 1 = 5 characters
        // are taken.
        aIncludes.Add(aScript.substr(quote + 1, close - quote - 1));
    }
}

// ------------------------------------------------------------------ node

TcWebScriptNode::~TcWebScriptNode() {
    // The preview form is created with a reference to this node, so forms are closed here, while
    // the node's own fields and overrides still exist.
    CloseForms();
}

// The file name serves as both identifier and caption. aNode may be null, in which case no icon is
// set.
void TcWebScriptNode::CreateScript(TcTreeNode* aNode, int32_t aID, const std::string& aFilePath,
                                   const std::string& aFileName) {
    TcScriptNode::CreateScript(aNode, aID, aFileName, aFileName, "", false, false);
    fFilePath = StripTrailingDelimiter(aFilePath);
    fCanHaveViewScript = true;
    fCanHaveCodeScript = true;
    if (aNode) {
        aNode->ImageIndex = fParent.GetImageIndex("VOR_ICON_PROJECTMANAGER_HTML");
        aNode->SelectedIndex = aNode->ImageIndex;
    }
}

// aFolderPath is the folder that contains this one, not the folder itself; FileName appends the
// identifier to it.
void TcWebScriptNode::CreateCategory(TcTreeNode* aNode, int32_t aID, const std::string& aFolderPath,
                                     const std::string& aFolderName) {
    TcScriptNode::CreateCategory(aNode, aID, aFolderName, false);
    fFilePath = aFolderPath;
}

// A category "shop" in "/site" gives "/site/shop", which is then the folder of its pages and
// subfolders.
std::string TcWebScriptNode::FileName() const {
    return fFilePath + "/" + (fType == snScript ? Name + ".html" : Identifier);
}

// Anything other than ".html" is taken as the code file.
void TcWebScriptNode::SetActualFileName(const std::string& aExtension, const std::string& aName) {
    (SameText(aExtension, ".html") ? fHtmlName : fHpasName) = aName;
}

// Falls back on Name when no file is known yet. A page found only as Cart.html gives Cart.html for
// the template, but cart.hpas for the code.
std::string TcWebScriptNode::PageFile(const std::string& aExtension) const {
    const std::string& actual = SameText(aExtension, ".html") ? fHtmlName : fHpasName;
    return fFilePath + "/" + (actual.empty() ? Name + aExtension : actual);
}

// A missing file loads as empty text, the counterpart of SaveFile, which removes the file when the
// text is empty.
std::string TcWebScriptNode::LoadFile(const std::string& aExtension) const {
    bool found = false;
    std::string text = ReadText(PageFile(aExtension), found);
    return found ? text : std::string();
}

void TcWebScriptNode::SaveFile(const std::string& aExtension, const std::string& aText) {
    const std::string path = PageFile(aExtension);
    // The removal may fail simply because there is no file, so its error is ignored. The
    // remembered name stays, and a later save uses it again.
    if (aText.empty()) {
        std::error_code ignored;
        fs::remove(path, ignored);
        return;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << aText;
    // A failed open also leaves the stream in a failed state, so this one test covers both opening
    // and writing.
    if (!out) RaiseUserErrorFmt("Cannot write %s.", {path});
    SetActualFileName(aExtension, fs::path(path).filename().string());
}

void TcWebScriptNode::LoadCodeScript(std::string& aText) {
    aText = LoadFile(".hpas");
}

void TcWebScriptNode::LoadViewScript(std::string& aText) {
    aText = LoadFile(".html");
}

void TcWebScriptNode::SaveCodeScript(const std::string& aText) {
    SaveFile(".hpas", aText);
}

void TcWebScriptNode::SaveViewScript(const std::string& aText) {
    SaveFile(".html", aText);
}

void TcWebScriptNode::ShowPreviewForm() {
    TcScriptNode::ShowPreviewForm();
    // Without a forms service no preview is created here.
    if (IScriptNodeForms* forms = ScriptNodeForms())
        fPreviewForm = forms->CreatePagePreview(*this, Session());
}

void TcWebScriptNode::GetJumpToEntriesView(const std::string& aScript, TcJumpEntries& aItems) {
    TemplateTagJumpEntries(aScript, aItems);
}

// Returns null for a page without code. The compiler's callback captures this node, so the
// compiler must not be used after the node is gone.
std::unique_ptr<TcScript> TcWebScriptNode::PrepareForCompile() {
    if (CodeScript().empty()) return nullptr;
    std::unique_ptr<TVorlaneScriptCompiler> compiler = MakePlatformScriptCompiler();
    compiler->OnGetUnitScript = [this](TcScript* aCompiler, std::string& aUnit, TStringList& aScript,
                                       std::string& aType) {
        GetUnitScript(aCompiler, aUnit, aType, aScript);
    };
    RegisterCompilerLibraries(*compiler);
    compiler->SetIdentifier(Identifier);
    compiler->Init(&Session(), 0, "WEBS", nullptr);
    return compiler;
}

// The context is static because the registration function refers to it without capturing it and
// may run after this method has returned.
void TcWebScriptNode::RegisterCompilerLibraries(TcScript& aScript) {
    // the page-script API at compile time; nothing at run time (no page runs)
    static TcPageRunContext sNoPage;
    aScript.ScriptLibraries().RegisterLibrary("IFPS_WEB", 26, [](pascal::Registry& aRegistry) {
        TcWebScripter::DeclarePageRoutines(aRegistry, sNoPage);
    });
}

// aUnitIdentifier goes in as written in the script and comes out as the resolved name: the bare
// unit name for the database, the full path for a file. aScriptType is set only on the database
// route.
void TcWebScriptNode::GetUnitScript(TcScript* aScriptCompiler, std::string& aUnitIdentifier,
                                    std::string& aScriptType, TStringList& aScript) {
    (void)aScriptCompiler;
    std::string unit = aUnitIdentifier;
    if (StartsText("database.", unit)) {
        // Cuts the 9 characters of "database.", so "database.Orders" becomes "Orders".
        unit = unit.substr(9);
        GetLibraryUnitCode(Session().CT().TA(), &Session(), unit, aScript, aScriptType);
        aUnitIdentifier = unit;
        return;
    }
    bool optional = false;
    // A leading '@' marks a unit that may be missing; it is removed before the path is resolved.
    if (!unit.empty() && unit[0] == '@') {
        optional = true;
        unit.erase(0, 1);
    }
    std::replace(unit.begin(), unit.end(), '\\', '/');
    const std::string root = static_cast<TcWebScriptNodeMaintainer&>(fParent).RootFolder();
    fs::path path;
    // A leading '/' means the site's root, not the file system's: with root "/site", "/lib/util"
    // becomes "/site/lib/util". This test must come before the one for absolute paths, which would
    // also accept it on some platforms.
    if (!unit.empty() && unit[0] == '/')
        path = fs::path(root + unit);
    else if (unit.find(":/") != std::string::npos || fs::path(unit).is_absolute())
        path = fs::path(unit);
    else
        path = fs::path(fFilePath) / unit;
    // Normalising gives one identifier to a unit reached by different routes: "../lib/util" from
    // "/site/shop" also ends as "/site/lib/util.hpas".
    path = fs::absolute(path).lexically_normal();
    if (!path.has_extension()) path.replace_extension(".hpas");
    aUnitIdentifier = path.string();
    bool found = false;
    const std::string text = ReadText(path.string(), found);
    if (!found) {
        // The script list is left untouched, but the identifier already holds the full path.
        if (optional) return;
        RaiseUserErrorFmt("Cannot open file %s.", {path.string()});
    }
    aScript.SetText(text);
}

// ------------------------------------------------------------------ maintainer

TcWebScriptNodeMaintainer::TcWebScriptNodeMaintainer(TcVorTransaction& aCT, TcTreeNodes& aNodes)
    : TcScriptNodeMaintainer(aCT, aNodes) {
    // An empty value means that no folder has been chosen yet; CreateNodes then asks for one.
    fRootFolder = Session().GetUserSetting("WebScript.RootFolder", "");
}

// Drops the extension before hashing, so "cart" and "cart.html" lead to the same node. Gives null
// when the hash is unknown or the node is of another type.
TcWebScriptNode* TcWebScriptNodeMaintainer::FindPage(const std::string& aPath) const {
    fs::path path(aPath);
    path.replace_extension();
    if (TcTreeNode* node = FindViewNode(GetPathHash(path.string())))
        return dynamic_cast<TcWebScriptNode*>(node->Data());
    return nullptr;
}

void TcWebScriptNodeMaintainer::CreateNodes(bool aShowSystem, std::vector<TcTreeNode*>* aExpandedNodes) {
    TcScriptNodeMaintainer::CreateNodes(aShowSystem, aExpandedNodes);
    TcBaseSession& session = Session();
    if (!fRootFolder.empty()) {
        session.ShowMessage("Opened folder: " + fRootFolder);
    } else {
        IScriptTreeDialogs* dialogs = ScriptTreeDialogs();
        std::string folder;
        // Repeats while the dialog is confirmed with an empty folder; cancelling it, or having no
        // dialogs, aborts.
        while (folder.empty())
            if (!dialogs || !dialogs->SelectFolder("Folder", folder))
                throw EAbort(); // no one can choose a folder: nothing is built
        fRootFolder = folder;
    }
    // The paths found below start with this text and are hashed, so the root is made absolute and
    // normal before the scan and before it is stored.
    fRootFolder = StripTrailingDelimiter(fs::absolute(fRootFolder).lexically_normal().string());
    session.SetUserSetting("WebScript.RootFolder", fRootFolder, fCT);

    std::vector<fs::path> folders, files;
    std::error_code error;
    // With the error code, a folder that cannot be read ends the scan instead of throwing, and the
    // tree is built from what was found until then.
    for (auto it = fs::recursive_directory_iterator(fRootFolder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_directory(error))
            folders.push_back(it->path());
        else
            files.push_back(it->path());
    }
    // Sorting puts "/site/shop" before "/site/shop/img", so a parent's node exists when its
    // subfolder looks for it.
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    for (const fs::path& folder : folders) {
        const std::string full = LowerCase(folder.string());
        const std::string parent = StripTrailingDelimiter(LowerCase(folder.parent_path().string()));
        const std::string name = LowerCase(folder.filename().string());
        // The root itself has no node, so its direct subfolders find no parent and become
        // top-level nodes.
        TcTreeNode* parentNode = FindCategoryNode(GetPathHash(parent));
        TcTreeNode* treeNode = fNodes.AddChild(parentNode, name);
        auto node = std::make_unique<TcWebScriptNode>(*this);
        node->CreateCategory(treeNode, GetPathHash(full), folder.parent_path().string(), name);
        treeNode->SetData(std::move(node));
    }
    // the cached units of the site's session initialisation
    bool found = false;
    const std::string init = ReadText(fRootFolder + "/System/SessionInitialization.hpas", found);
    if (found) ScanScriptIncludes(init, fScriptInclude);
    for (const fs::path& file : files) {
        const std::string extension = LowerCase(file.extension().string());
        if (extension != ".html" && extension != ".hpas") continue;
        const std::string name = LowerCase(file.stem().string());
        const std::string folder = file.parent_path().string();
        TcTreeNode* parentNode = FindCategoryNode(GetPathHash(StripTrailingDelimiter(LowerCase(folder))));
        // Looks for a page that the other file of the pair has already created. After Cart.hpas
        // has made the node "cart", Cart.html only adds its file name to it. The type test keeps a
        // folder of the same name from matching.
        TcTreeNode* existing = nullptr;
        const int count = parentNode ? parentNode->Count() : fNodes.RootCount();
        for (int i = 0; i < count && !existing; ++i) {
            TcTreeNode* sibling = parentNode ? parentNode->Item(i) : fNodes.Root(i);
            if (sibling->Data() && sibling->Data()->Type_() == snScript && SameText(sibling->Text, name))
                existing = sibling;
        }
        if (existing) {
            WebNode(*existing->Data()).SetActualFileName(extension, file.filename().string());
            continue;
        }
        TcTreeNode* treeNode = fNodes.AddChild(parentNode, name);
        auto node = std::make_unique<TcWebScriptNode>(*this);
        fs::path withoutExtension = file;
        withoutExtension.replace_extension();
        // The ID leaves out the extension, so both files of a page stand for one ID and FindPage
        // can compute it from a path.
        node->CreateScript(treeNode, GetPathHash(LowerCase(withoutExtension.string())), folder, name);
        node->SetActualFileName(extension, file.filename().string());
        treeNode->SetData(std::move(node));
    }
    fNodes.NotifyChanged();
}

std::unique_ptr<TcScriptNode> TcWebScriptNodeMaintainer::NewScriptData(const std::string& aName,
                                                                       TcTreeNode* aNewNode,
                                                                       TcScriptNode* aParentNode) {
    // A parent must be a category, because FileName of a page ends in ".html" and is no folder.
    const std::string folder = aParentNode ? WebNode(*aParentNode).FileName() : fRootFolder;
    auto node = std::make_unique<TcWebScriptNode>(*this);
    node->CreateScript(aNewNode, GetPathHash(LowerCase(folder) + "/" + LowerCase(aName)), folder, aName);
    node->SetViewScript(kNewPageTemplate);
    node->SetCodeScript(kNewPageScript);
    return node;
}

std::unique_ptr<TcScriptNode> TcWebScriptNodeMaintainer::NewCategoryData(const std::string& aName,
                                                                         TcTreeNode* aNewNode,
                                                                         TcScriptNode* aParentNode) {
    const std::string parent = aParentNode ? WebNode(*aParentNode).FileName() : fRootFolder;
    const std::string folder = parent + "/" + aName;
    std::error_code error;
    // A folder that already exists is not an error and simply gets a node. Creating it before the
    // node means that a failure leaves no node behind.
    fs::create_directories(folder, error);
    if (error) RaiseUserErrorFmt("Cannot create the folder %s.", {folder});
    auto node = std::make_unique<TcWebScriptNode>(*this);
    node->CreateCategory(aNewNode, GetPathHash(LowerCase(folder)), parent, aName);
    return node;
}

// A page may have only one of its two files, so a failed removal is ignored.
void TcWebScriptNodeMaintainer::DeleteScriptData(TcScriptNode& aNode) {
    std::error_code ignored;
    fs::remove(WebNode(aNode).PageFile(".html"), ignored);
    fs::remove(WebNode(aNode).PageFile(".hpas"), ignored);
}

void TcWebScriptNodeMaintainer::RenameScriptData(const std::string& aNewName, TcScriptNode& aNode) {
    TcWebScriptNode& node = WebNode(aNode);
    for (const char* extension : {".html", ".hpas"}) {
        const std::string target = node.FilePath() + "/" + aNewName + extension;
        std::error_code error;
        // a file that cannot move keeps its old name
        fs::rename(node.PageFile(extension), target, error);
        // The name is recorded only after a successful move, so PageFile still finds a file that
        // stayed behind. If the page has no code file, its rename fails and that name remains
        // empty.
        if (!error) node.SetActualFileName(extension, aNewName + extension);
    }
}

void TcWebScriptNodeMaintainer::MoveScriptData(TcScriptNode& aNode, TcScriptNode* aDestination) {
    TcWebScriptNode& node = WebNode(aNode);
    const std::string folder = aDestination ? WebNode(*aDestination).FileName() : fRootFolder;
    for (const char* extension : {".html", ".hpas"}) {
        const std::string source = node.PageFile(extension);
        MoveFileChecked(source, folder + "/" + fs::path(source).filename().string(), true);
    }
    // Must follow both moves, since PageFile builds the source path from the old folder. The file
    // names themselves do not change.
    node.SetFilePath(folder);
}

// Leaves the folder and its files on disk and only tells the user.
void TcWebScriptNodeMaintainer::DeleteCategoryData(TcScriptNode& aNode) {
    (void)aNode;
    Session().ShowMessage("Please delete the folder manually.");
}

} // namespace vor
