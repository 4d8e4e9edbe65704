// `TfDefaultMenuPreview`: while a MENU view is edited, the main window shows
// the application menu as the menu definitions now describe it, with that
// view's rule set attached: a library rule container on the session's main
// transaction holds the rule set ("li" + the view's identifier, view type
// MENU), and every menu item looks its named action up there first. The
// window itself is a grey panel with a warning and "&Close"; when it goes,
// the main window builds its menus without the preview's rules and, in
// development mode, shows the development menu again.
#pragma once

#include <QPushButton>
#include <memory>
#include <string>

#include "desktop/base_windows.hpp"

class QLabel;

namespace vor {

class TcBaseWinSession;
class TcLibraryRules;

class TfDefaultMenuPreview : public TfBase {
public:
    TfDefaultMenuPreview(QWidget* aOwner, TcBaseWinSession& aSession, const std::string& aViewIdentifier);
    ~TfDefaultMenuPreview() override;
    const char* ClassName() const override { return "TfDefaultMenuPreview"; }

    const std::string& ViewIdentifier() const noexcept { return fViewIdentifier; }
    //! The rule container of the previewed view.
    TcLibraryRules& Rules() const noexcept { return *fRules; }
    QLabel& Warning() const noexcept { return *fWarning; }
    QPushButton& CloseButton() const noexcept { return *fBtnClose; }

    void Finalize() override;

private:
    std::string fViewIdentifier;
    std::unique_ptr<TcLibraryRules> fRules;
    QLabel* fWarning = nullptr;
    QPushButton* fBtnClose = nullptr;
};

//! Opens the preview of the MENU view inside the main window.
TfDefaultMenuPreview* ShowMenuPreview(TcBaseWinSession& aSession, const std::string& aViewIdentifier);

} // namespace vor
