#include "desktop/session/command_library.hpp"

#include <functional>

#include "core/format.hpp"
#include "core/strings.hpp"
#include "db/query.hpp"
#include "desktop/controls/calculator.hpp"
#include "desktop/input_dialogs.hpp"
#include "desktop/session/main_window.hpp"
#include "desktop/session/win_session.hpp"
#include "platform/actions/default_actions.hpp"
#include "platform/session/style_guide.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/workflow/maintenance_launchers.hpp"

namespace vor {

namespace {

//! An action of the library: its name and, for one whose window this client
//! does not have yet, that window's name.
struct TLibraryAction {
    const char* Name;
    const char* MissingWindow;
    void (TcrliVorlane::*Run)();
};

const std::vector<TLibraryAction>& LibraryActions() {
    static const std::vector<TLibraryAction> sActions = {
        {"ABOUT_VORLANE", "About", nullptr},
        {"ApplicationMenu", "Application menu", nullptr},
        {"LogOff", nullptr, &TcrliVorlane::LogOff},
        {"CloseApplication", nullptr, &TcrliVorlane::CloseApplication},
        {"ProjectManager", "Interface browser", nullptr},
        {"WebProjectManager", "Web interface browser", nullptr},
        {"InformationModeler", "Information modeler", nullptr},
        {"DRV_Logisch_Model", "Information modeler (Logisch Model)", nullptr},
        {"DRV_Logisch_Model_Debug", "Information modeler (Logisch Model)", nullptr},
        {"DRV_Operationeel_Model", "Information modeler (Operationeel Model)", nullptr},
        {"DRV_Operationeel_Model_Debug", "Information modeler (Operationeel Model)", nullptr},
        {"CSMDiagram", "Structure diagram", nullptr},
        {"WorkflowModeler", "Workflow modeler", nullptr},
        {"DEFAULTFORM", "Open Form", nullptr},
        {"DEFAULTACTION", nullptr, &TcrliVorlane::DefaultAction},
        {"Teq", "SQL editor", nullptr},
        {"SqlLog", "SQL monitor", nullptr},
        {"ExportPIM", "Export PIM to SQL-DDL file", nullptr},
        {"ScanDictionaryFiles", "Scan dictionary files", nullptr},
        {"FixGenerators", nullptr, &TcrliVorlane::FixGenerators},
        {"CompareScripts", "Compare scripts", nullptr},
        {"ExportMeta", "Export metadata", nullptr},
        {"USER_MAINTENANCE", "User maintenance", nullptr},
        {"CLIENTINFO", "Client information", nullptr},
        {"INVITEUSERFORCHAT", "Active users", nullptr},
        {"SENDMESSAGETOUSER", "Active users", nullptr},
        {"WORKFLOWBROWSER", "Workflow browser", nullptr},
        {"ASCIICHART", "Special characters", nullptr},
        {"TOGGLEHIGHCONTRAST", nullptr, &TcrliVorlane::ToggleHighContrast},
        {"WINDOWLIST", "Window list", nullptr},
        {"CALCULATOR", nullptr, &TcrliVorlane::Calculator},
        {"VIEWHISTORY", "View history", nullptr},
        {"CREATE_CACHEDB", nullptr, &TcrliVorlane::CreateCacheDB},
        {"PictureMaskTest", "Picture mask test", nullptr},
        {"WebCheckForUpdates", "Check for updates", nullptr},
        {"BackupDatabase", "Database backup", nullptr},
        {"OISQL", "SQL editor", nullptr},
        {"InterfaceBrowser", "Interface browser", nullptr},
        {"WebInterfaceBrowser", "Web interface browser", nullptr},
        {"STRUCTUREMODELER", "Information modeler", nullptr},
        {"PROCESSDIAGRAMMER", "Process diagram", nullptr},
        {"PROCESSBROWSER", "Process browser", nullptr},
        {"STATUSVIEWS", "Status overview", nullptr},
        {"ReverseEngineering", "Transformation (reverse engineering)", nullptr},
        {"ReverseForwardEngineering", "Transformation (reverse-forward engineering)", nullptr},
        {"PatchOldDatabase", "Transformation (patch old database)", nullptr},
        {"UPDATE_METADATA_SINGLETABLE", "Update metadata", nullptr},
        {"UPDATE_ALL", "Transformation (update all)", nullptr},
        {"UPDATE_METADATA", "Update metadata", nullptr},
        {"DERIVE_METADATA", "Derive metadata", nullptr},
        {"UPDATE_PROCESSES", nullptr, &TcrliVorlane::UpdateProcesses},
    };
    return sActions;
}

} // namespace

TcBaseWinSession& TcrliVorlane::Session() const {
    return static_cast<TcBaseWinSession&>(TcLibraryRuleSet::Session());
}

const std::vector<std::string>& TcrliVorlane::ActionNames() {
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
    return {};
}

void TcrliVorlane::RegisterHandlers(TcRules& aRules) {
    for (const TLibraryAction& action : LibraryActions()) {
        if (action.Run) {
            aRules.Add(rAction, action.Name, rpNormal,
                       TcEmptyMethod([this, run = action.Run] { (this->*run)(); }));
        } else {
            const std::string window = action.MissingWindow;
            aRules.Add(rAction, action.Name, rpNormal, TcEmptyMethod([this, window] { SayMissing(window); }));
        }
    }
}

void TcrliVorlane::SayMissing(const std::string& aWindow) {
    Session().ShowMessage(Session().Language() == lNL
                              ? Format("Deze client heeft het venster \"%s\" nog niet.", {aWindow})
                              : Format("This client does not have the window \"%s\" yet.", {aWindow}));
}

void TcrliVorlane::FixGenerators() {
    TcVorTransaction& ct = *CT();
    auto generators =
        ct.ExecQry("SELECT RDB$Generator_name FROM RDB$generators WHERE RDB$SYSTEM_FLAG IS NULL");
    std::vector<std::string> names;
    for (; !generators->Eof(); generators->Next())
        names.push_back(Trim(generators->Fields(0).AsString()));
    generators.reset();
    for (const std::string& name : names) {
        if (name.size() < 2) continue;
        // only a generator named after a table ("G" + its name) belongs to one
        if (ct.GetDBInt("SELECT COUNT(*) FROM RDB$Relations WHERE RDB$Relation_Name = '" +
                        StringReplace(name.substr(1), "'", "''", true) + "'") == 0)
            continue;
        // generator and table names come from the catalogue: quoted as identifiers
        const std::string generator = "\"" + StringReplace(name, "\"", "\"\"", true) + "\"";
        const std::string table = "\"" + StringReplace(name.substr(1), "\"", "\"\"", true) + "\"";
        const int64_t value =
            ct.ExecQry("SELECT GEN_ID(" + generator + ", 0) FROM RDB$Database")->Fields(0).AsInt64();
        const int64_t maximum = ct.ExecQry("SELECT MAX(ID) FROM " + table)->Fields(0).AsInt64();
        if (value >= maximum) continue;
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
    Session().ShowMessage(sg.UseHighContrast()
                              ? (nl ? "Instelling kleuren: Extra contrast" : "Color settings: High contrast")
                              : (nl ? "Instelling kleuren: Standaard" : "Color settings: Standard"));
}

void TcrliVorlane::DefaultAction() {
    std::string identifier;
    if (InputQuery("Execute action", "Identifier", identifier))
        Session().Actions().ExecuteLibraryAction(identifier);
}

void TcrliVorlane::Calculator() {
    TfCalculator calculator(TfBaseMain::Current(), &Session());
    calculator.exec();
}

void TcrliVorlane::CreateCacheDB() {
    RunCreateCacheDB(Session(), true);
}

void TcrliVorlane::UpdateProcesses() {
    RunUpdateProcesses(Session());
}

void TcrliVorlane::LogOff() {
    if (TfBaseMain* main = TfBaseMain::Current()) main->LogOffAction().trigger();
}

void TcrliVorlane::CloseApplication() {
    if (TfBaseMain* main = TfBaseMain::Current()) main->ExitAction().trigger();
}

int64_t VersionNumber(const std::string& aVersion) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t dot; (dot = aVersion.find('.', start)) != std::string::npos; start = dot + 1)
        parts.push_back(aVersion.substr(start, dot - start));
    parts.push_back(aVersion.substr(start));
    int64_t number = 0;
    for (const std::string& part : parts) {
        int64_t value = 0;
        if (!TryStrToInt64(part, value)) value = 0;
        number = number * 1000 + value;
    }
    return number;
}

void RegisterCommandLibrary() {
    RegisterRuleSet("liVorlane", RuleSetClassOf<TcrliVorlane>());
}

} // namespace vor
