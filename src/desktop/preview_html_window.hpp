// The page preview (`TfPreviewHTML`): a page of the web-script tree run by
// the preview's private page engine (devtools/page_preview.hpp) and shown
// in the desktop's one HTML view. Links and form posts go to other pages of
// the tree, pictures come from pages or files of the site, F5 runs the page
// again, Back (or Backspace) returns to the page before, Show Source shows
// the HTML.
#pragma once

#include <QAction>
#include <QMainWindow>
#include <memory>

#include "desktop/html_view.hpp"
#include "devtools/page_preview.hpp"

namespace vor {

class TcBaseSession;
class TcWebScriptNode;

class TfPreviewHTML : public QMainWindow {
public:
    TfPreviewHTML(QWidget* aOwner, TcWebScriptNode& aScriptNode, TcBaseSession& aSession);
    ~TfPreviewHTML() override;

    //! Runs and shows the current page.
    void Execute();
    void Navigate(const std::string& aURL, bool aFormSubmitted, const TStringList& aPostParams = {});

    TcHTMLView& HTML() const noexcept { return *fHTML; }
    TcPagePreview& Preview() const noexcept { return *fPreview; }
    QAction* acRefresh;
    QAction* acBack;
    QAction* acShowSource;

private:
    //! Runs aAction; what it raises is shown as a message, the window stays.
    void Guarded(const std::function<void()>& aAction);
    void Show();

    TcBaseSession& fSession;
    TcHTMLView* fHTML;
    std::unique_ptr<TcPagePreview> fPreview;
};

} // namespace vor
