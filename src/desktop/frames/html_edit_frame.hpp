// `TfrHTMLEdit`: the HTMLEDIT frame: one HTML column in two tabs, "Editor"
// (the syntax editor with the HTML highlighter, bound to the column) and
// "Preview" (the page in the desktop's HTML view, where nothing of it runs
// and it loads nothing). The handler asks for a reload whenever the record
// changes; the preview also follows the editor's text when it is shown.
#pragma once

#include "desktop/frames/base_default_frame.hpp"

class QTabWidget;

namespace vor {

class TcHTMLEditFrameHandler;
class TcHTMLView;
class TmiDBSynEdit;

class TfrHTMLEdit : public TfrBaseDefault, public virtual IHTMLEditFrame {
public:
    explicit TfrHTMLEdit(const TcFrameCreateArgs& aArgs);
    const char* ClassName() const override { return "TfrHTMLEdit"; }

    TcHTMLEditFrameHandler& HTMLEditHandler() const;
    QTabWidget* Pages() const noexcept { return pc; }
    TmiDBSynEdit* Editor() const noexcept { return edit; }
    TcHTMLView* Viewer() const noexcept { return html; }

    void FocusFirstControl() override;
    QWidget* GetFirstControl() override;
    // IHTMLEditFrame
    void ReloadHTML() override;

private:
    QTabWidget* pc = nullptr;
    TmiDBSynEdit* edit = nullptr;
    TcHTMLView* html = nullptr;
};

} // namespace vor
