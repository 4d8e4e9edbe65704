// `TfDefaultHelp`: the help window: a help page of `TcHelp` in the
// desktop's HTML view, in a modal window. Links of the page open further
// help pages (wizard, frame, search, search result, search operators) in
// nested help windows, or jump to a process or workflow action through the
// browsers installed for them (`SetProcessBrowserShow`); pictures named
// "DUMP_BTN_" + text key show a button with that text in the session's
// language, any other name a configuration picture.
// `RegisterHelpWindow` makes it the window F1 opens.
#pragma once

#include <QImage>
#include <functional>
#include <string>

#include "desktop/base_windows.hpp"

namespace vor {

class TcHelp;
class TcHTMLView;

//! Opens the process browser at a process (aWorkflow false) or the
//! workflow browser at an action; not set: the link does nothing.
using TProcessBrowserShow = std::function<void(TcBaseSession& aSession, bool aWorkflow, int32_t aID)>;
void SetProcessBrowserShow(TProcessBrowserShow aShow);

class TfDefaultHelp : public TfBase {
public:
    TfDefaultHelp(QWidget* aOwner, TcBaseSession* aSession, TcHelp* aHelp, const std::string& aCaption,
                  const std::string& aHTML, bool aHelpEnabled);
    const char* ClassName() const override { return "TfDefaultHelp"; }

    TcHelp* Help() const noexcept { return fHelp; }
    TcHTMLView* HTML() const noexcept { return fView; }
    //! The whole page: the body in the help page's frame with its style.
    static std::string WrapPage(const std::string& aBody);
    //! What a link of the page does (see above); true when it was understood.
    bool HTMLHotSpotClick(const std::string& aTarget);
    //! Opens a nested help window (modal); the tests replace it.
    std::function<void(TfDefaultHelp& aNested)> OnShowNested;

private:
    bool HTMLBitmapRequest(const std::string& aSource, QImage& aImage);

    std::string fHTML;
    TcHelp* fHelp;
    TcHTMLView* fView = nullptr;
};

//! F1 in any window opens its help in a help window.
void RegisterHelpWindow();

} // namespace vor
