// `TfSync`: the developer's set-up of the replication (the work itself is
// `TcSyncSetup`): tables moved into "Add to sync" are set up with generator
// pooling, those moved into "Remove from sync" are taken out, and the
// settings script sets tables up with its options. Statements run through
// the client's SQL scripter connected as the user of "Metadata updates";
// the failures are shown together at the end.
//
// `TcrliSynchronization` is the library rule set "liSynchronization" with
// the action "SYNC_SETTINGS", which opens the window.
#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <string>
#include <vector>

#include "desktop/base_windows.hpp"
#include "platform/scripts/rule_sets.hpp"

namespace vor {

class TmExchangePanel;

class TfSync : public TfBaseDB {
public:
    TfSync(QWidget* aOwner, TcBaseSession& aSession);
    const char* ClassName() const override { return "TfSync"; }

    //! "Refetch synced tables".
    void Fetch();
    //! "Update tables to refrect made changes in lists and script".
    void Update();

    TmExchangePanel& SyncPanel() noexcept { return *ePnlSync; }
    TmExchangePanel& UnSyncPanel() noexcept { return *ePnlUnSync; }
    QLineEdit& UserName() noexcept { return *eUserName; }
    QLineEdit& Password() noexcept { return *ePassword; }
    QPlainTextEdit& Script() noexcept { return *mScript; }
    const std::vector<std::string>& Failures() const noexcept { return fFailures; }
    QAction& FetchAction() noexcept { return *acFetch; }
    QAction& UpdateAction() noexcept { return *acUpdate; }

private:
    TmExchangePanel* ePnlSync;
    TmExchangePanel* ePnlUnSync;
    QLineEdit* eUserName;
    QLineEdit* ePassword;
    QPlainTextEdit* mScript;
    QAction* acFetch;
    QAction* acUpdate;
    std::vector<std::string> fFailures;
};

class TcrliSynchronization : public TcLibraryRuleSet {
public:
    using TcLibraryRuleSet::TcLibraryRuleSet;
    void RegisterHandlers(TcRules& aRules) override;
    //! Shows the set-up window modally over the active window.
    void Sync_Settings();
};

//! Registers "liSynchronization" and the record rule sets of the task
//! tables (called from the desktop's start-up).
void RegisterSynchronizationRuleSet();
//! Opens the window modally and frees it.
void ShowSync(QWidget* aOwner, TcBaseSession& aSession);

} // namespace vor
