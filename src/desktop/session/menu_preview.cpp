/*
 * Shows the main window's application menu with the rule set of one MENU view attached, for as
 * long as a small panel window is open. The constructor builds the panel, fills a rule container,
 * lends it to the main window and triggers the application menu. Finalize withdraws the loan
 * before it frees the container, because the main window holds only a plain pointer to it.
 */
#include "desktop/session/menu_preview.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QVBoxLayout>

#include "core/strings.hpp"
#include "desktop/forms/show_views.hpp"
#include "desktop/session/main_window.hpp"
#include "desktop/session/win_session.hpp"
#include "platform/rules/rules.hpp"
#include "platform/scripts/rule_sets.hpp"

namespace vor {

TfDefaultMenuPreview::TfDefaultMenuPreview(QWidget* aOwner, TcBaseWinSession& aSession,
                                           const std::string& aViewIdentifier)
    : TfBase(aOwner, &aSession), fViewIdentifier(aViewIdentifier) {
    setObjectName("TfDefaultMenuPreview");
    setWindowTitle(QStr("Menu preview " + aViewIdentifier));
    auto* lLayout = new QVBoxLayout(this);
    lLayout->setContentsMargins(0, 0, 0, 0);
    auto* lPanel = new QWidget(this);
    lPanel->setObjectName("pnlPreview");
    lPanel->setAutoFillBackground(true);
    QPalette lGrey = lPanel->palette();
    lGrey.setColor(QPalette::Window, QColor(128, 128, 128));
    lPanel->setPalette(lGrey);
    auto* lPanelLayout = new QHBoxLayout(lPanel);
    lPanelLayout->setContentsMargins(12, 12, 12, 12);
    fWarning = new QLabel(
        QStringLiteral("Warning: If the associated rulesets are linked, the actions will be performed."),
        lPanel);
    fWarning->setObjectName("lblWarning");
    fWarning->setWordWrap(true);
    QFont lBold = fWarning->font();
    lBold.setBold(true);
    fWarning->setFont(lBold);
    fWarning->setStyleSheet(QStringLiteral("color: white;"));
    lPanelLayout->addWidget(fWarning, 1);
    fBtnClose = new QPushButton(QStringLiteral("&Close"), lPanel);
    fBtnClose->setObjectName("btnClose");
    lPanelLayout->addWidget(fBtnClose, 0, Qt::AlignBottom);
    lLayout->addWidget(lPanel);
    QObject::connect(fBtnClose, &QPushButton::clicked, this, [this] { close(); });

    // the view's rule set in a library container of its own
    fRules = std::make_unique<TcLibraryRules>(&aSession.CT());
    RuleSetLoader().AddRuleSetToRules(aSession, *fRules, false, aViewIdentifier, "MENU", "li", nullptr,
                                      nullptr);
    fRules->RegisterHandlers();
    fRules->Init();
    if (TfBaseMain* lMain = TfBaseMain::Current()) {
        // The main window builds its menus again within this call (when logged in), and their
        // items then look in the container, so it has to be filled and initialised by now.
        lMain->SetPreviewMenuRules(fRules.get());
        lMain->AppMenuAction().trigger();
    }
}

// A virtual call from a base destructor would no longer reach this class's Finalize, so the
// clean-up starts here, while the override and fRules still exist.
TfDefaultMenuPreview::~TfDefaultMenuPreview() {
    FinalizeOnce();
}

void TfDefaultMenuPreview::Finalize() {
    TfBase::Finalize();
    // the main window's menus no longer ask the rules that go now; a
    // developer is back on the development menu (a session outside
    // development mode has none and keeps the application menu)
    if (TfBaseMain* lMain = TfBaseMain::Current()) {
        lMain->SetPreviewMenuRules(nullptr);
        if (Session() && Session()->InDevelopmentMode()) lMain->DevMenuAction().trigger();
    }
    // Freed last, when the main window has let go of the pointer.
    fRules.reset();
}

TfDefaultMenuPreview* ShowMenuPreview(TcBaseWinSession& aSession, const std::string& aViewIdentifier) {
    QMdiArea* lArea = MainMdiArea();
    // Without an MDI area the preview gets no owner window.
    auto* lPreview = new TfDefaultMenuPreview(lArea ? lArea->window() : nullptr, aSession, aViewIdentifier);
    ShowInMainWindow(*lPreview, QSize(420, 90));
    return lPreview;
}

} // namespace vor
