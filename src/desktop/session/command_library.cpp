/*
 * Binds the action names of the library to code through one table: an entry names either a member
 * function to run or the window that is missing. RegisterHandlers turns the table into rules, and
 * ActionNames and MissingWindow answer from the same table, so one entry serves all three. Most
 * handlers are thin: they open a window for the session or trigger an action of the main window,
 * if there is one. The longer ones repair generators, scan dictionary files, and check for
 * updates, where the downloaded feed goes through EvaluateUpdateFeed and VersionNumber before the
 * user is asked anything.
 */
#include "desktop/session/command_library.hpp"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <filesystem>
#include <functional>

#include "core/dialogs.hpp"
#include "core/format.hpp"
#include "core/ini_string_list.hpp"
#include "core/program_usage.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"
#include "core/xml_node.hpp"
#include "db/query.hpp"
#include "desktop/about_splash.hpp"
#include "desktop/controls/calculator.hpp"
#include "desktop/desktop_texts.hpp"
#include "desktop/diagrams/browser_windows.hpp"
#include "desktop/diagrams/information_modeler_ex.hpp"
#include "desktop/diagrams/information_modeler_window.hpp"
#include "desktop/diagrams/process_diagram_window.hpp"
#include "desktop/diagrams/structure_diagram_window.hpp"
#include "desktop/diagrams/workflow_modeler.hpp"
#include "desktop/export_meta_window.hpp"
#include "desktop/input_dialogs.hpp"
#include "desktop/session/main_window.hpp"
#include "desktop/session/system_info.hpp"
#include "desktop/session/win_session.hpp"
#include "desktop/tool_windows.hpp"
#include "desktop/transformation_window.hpp"
#include "desktop/user_maintenance_window.hpp"
#include "desktop/vorlane_sql_window.hpp"
#include "platform/actions/default_actions.hpp"
#include "platform/session/network_helpers.hpp"
#include "platform/session/style_guide.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/workflow/maintenance_launchers.hpp"
#include "transform/name_generation.hpp"

namespace vor {

namespace {

//! An action of the library: its name and, for one whose window this client
//! does not have yet, that window's name.
struct TLibraryAction {
    // The key under which the action is registered and looked up. Two names may share one handler,
    // as "Teq" and "OISQL" do.
    const char* Name;
    // Must be set whenever Run is null, because RegisterHandlers then builds a std::string from it
    // and a null pointer there is undefined behaviour. An entry fills exactly one of the two.
    const char* MissingWindow;
    void (TcrliVorlane::*Run)();
};

// Built on the first call and kept for the life of the program. The order of the entries is the
// order of registration and of ActionNames. A new action needs one entry here and, if it runs, a
// public method without parameters.
const std::vector<TLibraryAction>& LibraryActions() {
    static const std::vector<TLibraryAction> sActions = {
        {"ABOUT_VORLANE", nullptr, &TcrliVorlane::AboutVorlane},
        {"ApplicationMenu", nullptr, &TcrliVorlane::ApplicationMenu},
        {"LogOff", nullptr, &TcrliVorlane::LogOff},
        {"CloseApplication", nullptr, &TcrliVorlane::CloseApplication},
        {"ProjectManager", "Interface browser", nullptr},
        {"WebProjectManager", "Web interface browser", nullptr},
        {"InformationModeler", nullptr, &TcrliVorlane::InformationModeler},
        {"DRV_Logisch_Model", nullptr, &TcrliVorlane::DRV_Logisch_Model},
        {"DRV_Logisch_Model_Debug", nullptr, &TcrliVorlane::DRV_Logisch_Model},
        {"DRV_Operationeel_Model", nullptr, &TcrliVorlane::DRV_Operationeel_Model},
        {"DRV_Operationeel_Model_Debug", nullptr, &TcrliVorlane::DRV_Operationeel_Model},
        {"CSMDiagram", nullptr, &TcrliVorlane::StructureDiagrammer},
        {"WorkflowModeler", nullptr, &TcrliVorlane::WorkflowModeler},
        {"DEFAULTFORM", "Open Form", nullptr},
        {"DEFAULTACTION", nullptr, &TcrliVorlane::DefaultAction},
        {"Teq", nullptr, &TcrliVorlane::SQLEditor},
        {"SqlLog", "SQL monitor", nullptr},
        {"ExportPIM", "Export PIM to SQL-DDL file", nullptr},
        {"ScanDictionaryFiles", nullptr, &TcrliVorlane::ScanDictionaryFiles},
        {"FixGenerators", nullptr, &TcrliVorlane::FixGenerators},
        {"CompareScripts", "Compare scripts", nullptr},
        {"ExportMeta", nullptr, &TcrliVorlane::ExportMeta},
        {"USER_MAINTENANCE", nullptr, &TcrliVorlane::UserMaintenance},
        {"CLIENTINFO", nullptr, &TcrliVorlane::ClientInfo},
        {"INVITEUSERFORCHAT", "Chat", nullptr},
        {"SENDMESSAGETOUSER", "Chat", nullptr},
        {"WORKFLOWBROWSER", nullptr, &TcrliVorlane::WorkflowBrowser},
        {"ASCIICHART", nullptr, &TcrliVorlane::AsciiChart},
        {"TOGGLEHIGHCONTRAST", nullptr, &TcrliVorlane::ToggleHighContrast},
        {"WINDOWLIST", nullptr, &TcrliVorlane::WindowList},
        {"CALCULATOR", nullptr, &TcrliVorlane::Calculator},
        {"VIEWHISTORY", nullptr, &TcrliVorlane::ViewHistory},
        {"CREATE_CACHEDB", nullptr, &TcrliVorlane::CreateCacheDB},
        {"PictureMaskTest", nullptr, &TcrliVorlane::PictureMaskTest},
        {"WebCheckForUpdates", nullptr, &TcrliVorlane::WebCheckForUpdates},
        {"BackupDatabase", nullptr, &TcrliVorlane::BackupDatabase},
        {"OISQL", nullptr, &TcrliVorlane::SQLEditor},
        {"InterfaceBrowser", "Interface browser", nullptr},
        {"WebInterfaceBrowser", "Web interface browser", nullptr},
        {"STRUCTUREMODELER", "Information modeler", nullptr},
        {"PROCESSDIAGRAMMER", nullptr, &TcrliVorlane::ProcessDiagrammer},
        {"PROCESSBROWSER", nullptr, &TcrliVorlane::ProcessBrowser},
        {"STATUSVIEWS", nullptr, &TcrliVorlane::StatusViews},
        {"ReverseEngineering", nullptr, &TcrliVorlane::ReverseEngineering},
        {"ReverseForwardEngineering", nullptr, &TcrliVorlane::ReverseForwardEngineering},
        {"PatchOldDatabase", nullptr, &TcrliVorlane::PatchOldDatabase},
        {"UPDATE_METADATA_SINGLETABLE", "Update metadata", nullptr},
        {"UPDATE_ALL", "Transformation (update all)", nullptr},
        {"UPDATE_METADATA", "Update metadata", nullptr},
        {"DERIVE_METADATA", "Derive metadata", nullptr},
        {"UPDATE_PROCESSES", nullptr, &TcrliVorlane::UpdateProcesses},
    };
    return sActions;
}

} // namespace

// Hides the base class's Session to give the handlers the desktop session type. The cast is not
// checked at run time, so this rule set may only be used with a session that really is a
// TcBaseWinSession.
TcBaseWinSession& TcrliVorlane::Session() const {
    return static_cast<TcBaseWinSession&>(TcLibraryRuleSet::Session());
}

const std::vector<std::string>& TcrliVorlane::ActionNames() {
    // Filled once by the lambda from the table; later calls return the same vector, so callers may
    // keep the reference.
    static const std::vector<std::string> sNames = [] {
        std::vector<std::string> names;
        for (const TLibraryAction& action : LibraryActions())
            names.push_back(action.Name);
        return names;
    }();
    return sNames;
}

std::string TcrliVorlane::MissingWindow(const std::string& aActionName) {
    for (const TLibraryAction& action : LibraryActions())
        if (SameText(action.Name, aActionName)) return action.MissingWindow ? action.MissingWindow : "";
    // A name that is not in the table gives the same empty text as an action that runs, so an
    // empty result does not prove that the action exists.
    return {};
}

void TcrliVorlane::RegisterHandlers(TcRules& aRules) {
    for (const TLibraryAction& action : LibraryActions()) {
        if (action.Run) {
            // The method pointer is copied into the closure, while the rule set is held as a bare
            // pointer; the rules must therefore not be run after this object is gone.
            aRules.Add(rAction, action.Name, rpNormal,
                       TcEmptyMethod([this, run = action.Run] { (this->*run)(); }));
        } else {
            // The closure keeps its own copy of the window's name and passes it to SayMissing when
            // the action is run, so choosing such an action gives a message and not an unknown
            // name.
            const std::string window = action.MissingWindow;
            aRules.Add(rAction, action.Name, rpNormal, TcEmptyMethod([this, window] { SayMissing(window); }));
        }
    }
}

void TcrliVorlane::SayMissing(const std::string& aWindow) {
    Session().ShowMessage(StdStr(DeskText(TDeskText::dtMissingWindow, Session().Language(), QStr(aWindow))));
}

void TcrliVorlane::FixGenerators() {
    TcVorTransaction& ct = *CT();
    // A null system flag picks the generators that users made and leaves out those of the database
    // itself.
    auto generators =
        ct.ExecQry("SELECT RDB$Generator_name FROM RDB$generators WHERE RDB$SYSTEM_FLAG IS NULL");
    std::vector<std::string> names;
    for (; !generators->Eof(); generators->Next())
        names.push_back(Trim(generators->Fields(0).AsString()));
    // The names have been copied, so the catalogue query is closed before the loop runs further
    // statements on the same transaction.
    generators.reset();
    for (const std::string& name : names) {
        // Dropping the first character of a shorter name would leave no table name to look for.
        if (name.size() < 2) continue;
        // only a generator named after a table ("G" + its name) belongs to one
        if (ct.GetDBInt("SELECT COUNT(*) FROM RDB$Relations WHERE RDB$Relation_Name = '" +
                        StringReplace(name.substr(1), "'", "''", true) + "'") == 0)
            continue;
        // generator and table names come from the catalogue: quoted as identifiers
        const std::string generator = "\"" + StringReplace(name, "\"", "\"\"", true) + "\"";
        // The table's name is the generator's without its first character: GCUSTOMER belongs to
        // CUSTOMER. A double quote inside a name is doubled so that it does not end the quoted
        // identifier.
        const std::string table = "\"" + StringReplace(name.substr(1), "\"", "\"\"", true) + "\"";
        // GEN_ID with a step of 0 reads the generator without moving it. RDB$Database serves as
        // the source because it holds exactly one row.
        const int64_t value =
            ct.ExecQry("SELECT GEN_ID(" + generator + ", 0) FROM RDB$Database")->Fields(0).AsInt64();
        // Relies on the table having a column ID, the one its generator supplies values for.
        const int64_t maximum = ct.ExecQry("SELECT MAX(ID) FROM " + table)->Fields(0).AsInt64();
        // Equal is good enough, since the next step already gives an unused ID. With a generator
        // at 40 and a maximum of 57 the user is asked; at 57 or above the generator is left alone,
        // so this never lowers one.
        if (value >= maximum) continue;
        // Asked per generator, so a No skips just this one and the loop goes on. After a Yes in
        // the example the generator stands at 57 and the next step of 1 gives 58.
        if (Session().MessageDialogConfirmation(
                Format("Generator %s is set to %d, the maximum ID is %d, adjust the generator?",
                       {name, value, maximum})))
            ct.ExecSQL("SET GENERATOR " + generator + " TO " + std::to_string(maximum));
    }
}

void TcrliVorlane::ToggleHighContrast() {
    TcStyleGuide& sg = Session().SG();
    sg.SetUseHighContrast(!sg.UseHighContrast());
    const bool nl = Session().Language() == lNL;
    // The setting is read again after the switch, so the message names the new state. Any language
    // other than lNL gets the English text.
    Session().ShowMessage(sg.UseHighContrast()
                              ? (nl ? "Instelling kleuren: Extra contrast" : "Color settings: High contrast")
                              : (nl ? "Instelling kleuren: Standaard" : "Color settings: Standard"));
}

void TcrliVorlane::DefaultAction() {
    std::string identifier;
    // The identifier is only run when the dialog is confirmed; cancelling it ends the action
    // without a message.
    if (InputQuery("Execute action", "Identifier", identifier))
        Session().Actions().ExecuteLibraryAction(identifier);
}

void TcrliVorlane::Calculator() {
    TfCalculator calculator(TfBaseMain::Current(), &Session());
    // Runs modally, so the calculator on the stack lives until the user closes it.
    calculator.exec();
}

void TcrliVorlane::AboutVorlane() {
    ShowAboutBox(TfBaseMain::Current(), Session());
}

void TcrliVorlane::UserMaintenance() {
    ShowUserMaintenance(TfBaseMain::Current(), Session());
}

void TcrliVorlane::ClientInfo() {
    ShowClientInfo(TfBaseMain::Current(), &Session());
}

void TcrliVorlane::AsciiChart() {
    ShowAsciiChart(TfBaseMain::Current(), &Session());
}

void TcrliVorlane::WindowList() {
    // The list is made from the main window's MDI area, so without a main window there is nothing
    // to show and the action does nothing.
    if (TfBaseMain* main = TfBaseMain::Current()) ShowWindowList(main, &Session(), main->MdiArea());
}

void TcrliVorlane::ViewHistory() {
    ShowViewHistory(TfBaseMain::Current(), Session());
}

void TcrliVorlane::PictureMaskTest() {
    ShowPictureMaskTest(TfBaseMain::Current(), &Session());
}

void TcrliVorlane::BackupDatabase() {
    std::string name;
    // Only cancelling stops the backup. Confirming with the field left empty still makes one, just
    // without the additional name.
    if (!InputQuery("Backup database",
                    "The backup will be created in the database folder.<br><br>Enter an optional additional "
                    "backup name:",
                    name))
        return;
    Session().CreateDatabaseBackup(name);
}

void TcrliVorlane::StatusViews() {
    // Triggers the main window's own action instead of showing the views directly, so a run by
    // name takes the same path as that action. ApplicationMenu, LogOff and CloseApplication work
    // the same way, and without a main window they do nothing.
    if (TfBaseMain* main = TfBaseMain::Current()) main->StatusOverviewAction().trigger();
}

void TcrliVorlane::ProcessDiagrammer() {
    TfBaseMain* main = TfBaseMain::Current();
    // Without a main window a null MDI area is passed and the call is still made, unlike in the
    // handlers that need the main window itself. The modelers and the structure diagram follow the
    // same pattern.
    ShowProcessDiagram(Session(), main ? &main->MdiArea() : nullptr);
}

void TcrliVorlane::ProcessBrowser() {
    ShowProcessBrowser(Session(), 0);
}

void TcrliVorlane::WorkflowBrowser() {
    ShowWorkflowBrowser(Session(), 0);
}

void TcrliVorlane::InformationModeler() {
    TfBaseMain* main = TfBaseMain::Current();
    ShowInformationModeler(Session(), main ? &main->MdiArea() : nullptr);
}

void TcrliVorlane::ReverseEngineering() {
    RunReverseEngineering(Session(), false);
}

void TcrliVorlane::ReverseForwardEngineering() {
    RunReverseForwardEngineering(Session());
}

void TcrliVorlane::PatchOldDatabase() {
    RunPatchOldDatabase(Session());
}

void TcrliVorlane::WorkflowModeler() {
    TfBaseMain* main = TfBaseMain::Current();
    ShowWorkflowModeler(Session(), main ? &main->MdiArea() : nullptr);
}

// A database without the outside repository, or a session without a cache
// database, ends these in a message.
void TcrliVorlane::DRV_Logisch_Model() {
    // Serves the "_Debug" name of the table as well; nothing here tells the two apart. The same
    // holds for DRV_Operationeel_Model.
    TfBaseMain* main = TfBaseMain::Current();
    RunGuarded([&] {
        ShowInformationModelerEx(Session(), "Logisch Model", "LGM", main ? &main->MdiArea() : nullptr);
    });
}

void TcrliVorlane::DRV_Operationeel_Model() {
    TfBaseMain* main = TfBaseMain::Current();
    RunGuarded([&] {
        ShowInformationModelerEx(Session(), "Operationeel Model", "OGM", main ? &main->MdiArea() : nullptr);
    });
}

void TcrliVorlane::StructureDiagrammer() {
    TfBaseMain* main = TfBaseMain::Current();
    RunGuarded([&] { ShowStructureDiagram(Session(), main ? &main->MdiArea() : nullptr); });
}

void TcrliVorlane::SQLEditor() {
    ShowOISQLWindow(Session());
}

void TcrliVorlane::ExportMeta() {
    ShowExportMeta(Session(), TfBaseMain::Current());
}

void TcrliVorlane::CreateCacheDB() {
    RunCreateCacheDB(Session(), true);
}

void TcrliVorlane::UpdateProcesses() {
    RunUpdateProcesses(Session());
}

void TcrliVorlane::ApplicationMenu() {
    if (TfBaseMain* main = TfBaseMain::Current()) main->AppMenuAction().trigger();
}

void TcrliVorlane::LogOff() {
    if (TfBaseMain* main = TfBaseMain::Current()) main->LogOffAction().trigger();
}

void TcrliVorlane::CloseApplication() {
    if (TfBaseMain* main = TfBaseMain::Current()) main->ExitAction().trigger();
}

void TcrliVorlane::ScanDictionaryFiles() {
    std::string folder;
    // Cancelling the folder prompt ends the action before the question about clearing, so the
    // dictionary stays as it was.
    if (!PromptForFolder("Scan dictionary files in folder", folder)) return;
    // A No does not cancel the scan; it only passes false for clear.
    const bool clear = Session().MessageDialogConfirmation("Clear existing dictionary?");
    TcDictionaryBuilder(*CT()).ScanFolder(folder, clear);
    Session().ShowMessage("Dictionary updated.");
}

TcUpdateFeedOffer EvaluateUpdateFeed(const std::string& aFeed, const std::string& aProgramVersion,
                                     const std::string& aProgramFolder) {
    TcUpdateFeedOffer offer;
    // A parser error leaves the function from here, before anything has been offered.
    const std::unique_ptr<TcXMLNode> document = LoadXMLFromString(aFeed, xrmNoSimplify);
    int elements = 0;
    TcXMLNode* top = nullptr;
    // Counts the top-level elements. Nodes without a name or with a name starting with '#' are
    // passed over, so they do not spoil the test for a single root.
    for (int i = 0; i < document->NodeCount(); ++i)
        if (!document->Nodes(i)->Name().empty() && document->Nodes(i)->Name()[0] != '#') {
            ++elements;
            top = document->Nodes(i);
        }
    // The count is tested first because top is still null when no element was found. A feed with
    // another root, or with several, gives an empty offer with Found false.
    if (elements != 1 || top->Name() != "Vorlane") return offer;
    offer.URL = top->Values().GetValue("URL");
    for (int i = 0; i < top->NodeCount(); ++i) {
        const TcXMLNode& element = *top->Nodes(i);
        if (element.Name() == "Vorlane") {
            // Found says that the feed has an entry for the program, not that the entry is newer;
            // the comparison below decides about the question.
            offer.Found = true;
            const std::string version = element.Values().GetValue("Version");
            if (VersionNumber(aProgramVersion) < VersionNumber(version))
                offer.Questions.push_back(Format("Version %s is released, go to the website?", {version}));
        } else if (element.Name() == "Manual") {
            offer.Found = true;
            int64_t size = 0;
            // A missing or unreadable size becomes 0, which switches the check of the manual off
            // below.
            if (!TryStrToInt64(element.Values().GetValue("Size"), size)) size = 0;
            // The name is appended as it stands, so aProgramFolder must end in a path separator.
            const std::string file = aProgramFolder + element.Values().GetValue("Name");
            std::error_code error;
            // The manual is judged by its size alone, and any difference counts: a feed size of
            // 20480 against a local file of 18000 bytes asks the question. A manual that is not on
            // disk asks nothing. The overloads with an error code keep a file system error from
            // being thrown.
            if (size > 0 && std::filesystem::is_regular_file(file, error) &&
                static_cast<int64_t>(std::filesystem::file_size(file, error)) != size)
                offer.Questions.push_back("The manual has been updated, go to the website?");
        }
    }
    return offer;
}

void TcrliVorlane::WebCheckForUpdates() {
    std::string site;
    // GetIniFile may give no file; the site then stays empty and is treated like a missing key.
    if (std::unique_ptr<TcIniStringList> ini = Session().GetIniFile())
        site = Trim(ini->ReadString("Common", "UpdateSite", ""));
    if (site.empty()) {
        Session().ShowMessage(
            "No update site is set (UpdateSite in the Common section of the configuration file).");
        return;
    }
    // Trailing slashes are removed because the feed's path, added below, starts with one.
    while (!site.empty() && site.back() == '/')
        site.pop_back();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on every way out, including the error raised for a failed download. Qt
    // stacks override cursors, so the one set above needs exactly one restore. The guard lives to
    // the end of the function, past the questions.
    struct TRestoreCursor {
        ~TRestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restore;
    const std::string version(TcProgramUsage::ProjectVersion());
    TMemoryStream feed;
    if (!HttpGetToStream("Vorlane " + version, site + "/updates/vorlane.xml", &feed))
        RaiseUserError("Error downloading version information.");
    const TcUpdateFeedOffer offer = EvaluateUpdateFeed(feed.ToString(), version, TcSystem().ExeFolder());
    // The questions are independent, and each Yes opens the same URL. The browser is only tried
    // after a Yes, and the message follows only when that fails.
    for (const std::string& question : offer.Questions)
        if (Session().MessageDialogConfirmation(question) &&
            !QDesktopServices::openUrl(QUrl(QString::fromStdString(offer.URL))))
            Session().ShowMessage("Unable to launch browser.");
    if (!offer.Found) Session().ShowMessage("No updates available.");
}

int64_t VersionNumber(const std::string& aVersion) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Cuts off one part per dot; start then points behind that dot, ready for the next search.
    for (size_t dot; (dot = aVersion.find('.', start)) != std::string::npos; start = dot + 1)
        parts.push_back(aVersion.substr(start, dot - start));
    // The text after the last dot is added outside the loop, so a version without dots still has
    // one part.
    parts.push_back(aVersion.substr(start));
    int64_t number = 0;
    for (const std::string& part : parts) {
        int64_t value = 0;
        // Set back to 0 explicitly, so the result does not depend on what a failed conversion left
        // in value.
        if (!TryStrToInt64(part, value)) value = 0;
        // Shifts the earlier parts up by three digits: 2.10.3 goes 2, 2010, 2010003. Parts must
        // stay below 1000 or they run into the part before them. Six such parts stay below 10^18
        // and fit into int64_t.
        number = number * 1000 + value;
    }
    return number;
}

void RegisterCommandLibrary() {
    RegisterRuleSet("liVorlane", RuleSetClassOf<TcrliVorlane>());
}

} // namespace vor
