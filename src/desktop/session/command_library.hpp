// The command library "liVorlane": the named application actions that menus,
// the start-up macro and scripts run by name through the session's library
// rules (`TcrliVorlane`, a library rule set). An action whose window this
// client does not have yet stays registered and says which window is
// missing, in the session's language, without raising; the window's own
// work wires it when it comes.
#pragma once

#include <string>
#include <vector>

#include "platform/scripts/rule_sets.hpp"

namespace vor {

class TcBaseWinSession;

class TcrliVorlane : public TcLibraryRuleSet {
public:
    using TcLibraryRuleSet::TcLibraryRuleSet;
    void RegisterHandlers(TcRules& aRules) override;
    TcBaseWinSession& Session() const;

    //! Every action name in the order of registration.
    static const std::vector<std::string>& ActionNames();
    //! The window an action waits for; empty for an action that runs.
    static std::string MissingWindow(const std::string& aActionName);

    //! The generator repair: each user generator below the maximum ID of its
    //! table (the generator's name less its first character) is offered to
    //! be set to that maximum.
    void FixGenerators();
    void ToggleHighContrast();
    void DefaultAction();
    void Calculator();
    void AboutVorlane();
    void UserMaintenance();
    void ClientInfo();
    void AsciiChart();
    void WindowList();
    void ViewHistory();
    void PictureMaskTest();
    void StatusViews();
    //! The process diagram window, made once and shown again.
    void InformationModeler();
    void ReverseEngineering();
    void ReverseForwardEngineering();
    void PatchOldDatabase();
    void ProcessDiagrammer();
    void ProcessBrowser();
    void WorkflowBrowser();
    void WorkflowModeler();
    //! The second-generation information modeler of the logical model, made once per layer.
    void DRV_Logisch_Model();
    //! The same of the operational model (read-only).
    void DRV_Operationeel_Model();
    //! The structure diagram window, made once and shown again.
    void StructureDiagrammer();
    //! The SQL editor: brought forward, or made, and attached to the session's connection.
    void SQLEditor();
    void ExportMeta();
    //! Asks for an optional extra backup name, then backs the database up
    //! into its folder with the numbered rotation.
    void BackupDatabase();
    void CreateCacheDB();
    void UpdateProcesses();
    //! The main window shows the application menu.
    void ApplicationMenu();
    void LogOff();
    void CloseApplication();
    //! The update feed "/updates/vorlane.xml" of the site named by the
    //! project's ini key Common/UpdateSite.
    void WebCheckForUpdates();
    void ScanDictionaryFiles();

private:
    void SayMissing(const std::string& aWindow);
};

//! The version number of a dotted version text: part i of n counts
//! 1000^(n-1-i); a part that is no number counts 0. 1.5.2.31 gives 1005002031.
int64_t VersionNumber(const std::string& aVersion);

//! What an update feed offers the program of version aProgramVersion whose
//! manual lies in aProgramFolder: the questions to ask (each opens aURL on
//! Yes), and whether the feed held anything for the program at all.
struct TcUpdateFeedOffer {
    std::string URL;
    std::vector<std::string> Questions;
    bool Found = false;
};
//! Raises the parser's error for a feed that is no XML.
TcUpdateFeedOffer EvaluateUpdateFeed(const std::string& aFeed, const std::string& aProgramVersion,
                                     const std::string& aProgramFolder);

//! Registers "liVorlane".
void RegisterCommandLibrary();

} // namespace vor
