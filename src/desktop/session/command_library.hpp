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
    void CreateCacheDB();
    void UpdateProcesses();
    void LogOff();
    void CloseApplication();

private:
    void SayMissing(const std::string& aWindow);
};

//! The version number of a dotted version text: part i of n counts
//! 1000^(n-1-i); a part that is no number counts 0. 1.5.2.31 gives 1005002031.
int64_t VersionNumber(const std::string& aVersion);

//! Registers "liVorlane".
void RegisterCommandLibrary();

} // namespace vor
