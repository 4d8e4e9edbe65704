/*
 * Shows one help page in a modal window and follows the links in it. A link is a list of
 * name=value pairs whose TYPE picks the action: a process or workflow goes to the installed
 * browser and closes the window, while the other types have the shared TcHelp object prepare a new
 * page, which opens in a nested window of the same class. Pictures are drawn on request, either as
 * a button caption or from the configuration.
 */
#include "desktop/help_window.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <sstream>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "core/variables.hpp"
#include "desktop/desktop_texts.hpp"
#include "desktop/dialog_box.hpp"
#include "desktop/html_view.hpp"
#include "desktop/picture_view.hpp"
#include "platform/help/help.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/lan_str.hpp"
#include "platform/session/style_guide.hpp"

namespace vor {

namespace {

// A static inside the function is created at its first use, so a browser can be installed at any
// point of the program's start, whatever the order of other static objects.
TProcessBrowserShow& ProcessBrowserShow() {
    static TProcessBrowserShow sShow;
    return sShow;
}

constexpr const char* kHelpStyle =
    "<style type=\"text/css\">\r\n"
    "html, body, table { font-family: arial, helvetica, sans-serif; font-size: 12px; color: #660000; "
    "text-align: left; }\r\n"
    "a { color: #660000; }\r\n"
    "p { margin-bottom: 5px; margin-top: 0; }\r\n"
    ".highlight { font-family: arial, helvetica, sans-serif; font-size: 12px; font-weight: bold; color: "
    "#660000; "
    "text-align: left; }\r\n"
    "h2 { font-family: arial, helvetica, sans-serif; font-size: 14px; font-weight: bold; color: #660000; "
    "text-align: left; margin-bottom: 6px; }\r\n"
    "h3 { font-family: arial, helvetica, sans-serif; font-size: 12px; font-weight: bold; color: #660000; "
    "text-align: left; margin-top: 5px; margin-bottom: 3px; }\r\n"
    "h4 { font-family: arial, helvetica, sans-serif; font-size: 12px; color: #660000; text-align: left; "
    "margin: 0px; }\r\n"
    ".indent { position: relative; left: 10px; }\r\n"
    ".unindent { position: relative; left: -10px; }\r\n"
    "</style>\r\n";

} // namespace

void SetProcessBrowserShow(TProcessBrowserShow aShow) {
    // Replaces a function set before. An empty one counts as not installed, and such links then
    // show the missing window message.
    ProcessBrowserShow() = std::move(aShow);
}

std::string TfDefaultHelp::WrapPage(const std::string& aBody) {
    return std::string("<html>\r\n<head>\r\n") + kHelpStyle + "</head>\r\n<body>\r\n" + aBody +
           "</body>\r\n</html>\r\n";
}

TfDefaultHelp::TfDefaultHelp(QWidget* aOwner, TcBaseSession* aSession, TcHelp* aHelp,
                             const std::string& aCaption, const std::string& aHTML, bool aHelpEnabled)
    : TfBase(aOwner, aSession), fHTML(aHTML), fHelp(aHelp) {
    setObjectName("fDefaultHelp");
    setWindowTitle(QStr(aCaption.empty() ? std::string("Help") : aCaption));
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    fSetPositionToOwnerFormCenter = true;
    fHelpEnabled = aHelpEnabled;
    auto* lLayout = new QVBoxLayout(this);
    lLayout->setContentsMargins(2, 2, 2, 2);
    fView = new TcHTMLView(this);
    fView->setObjectName("HTML");
    fView->setFrameShape(QFrame::Panel);
    fView->setFrameShadow(QFrame::Sunken);
    QFont lFont(QStringLiteral("Tahoma"));
    fView->setFont(lFont);
    fView->SetMargins(4, 6);
    fView->SetTextSelectable(true);
    QPalette lPalette = fView->palette();
    lPalette.setColor(QPalette::Link, QColor(0, 128, 0));
    fView->setPalette(lPalette);
    lLayout->addWidget(fView);
    // Both callbacks have to be set before SetHTML below, because the view asks for the page's
    // pictures while it lays the page out.
    fView->OnLinkClick = [this](const std::string& aTarget) { HTMLHotSpotClick(aTarget); };
    fView->OnImageRequest = [this](const std::string& aSource, QImage& aImage) {
        return HTMLBitmapRequest(aSource, aImage);
    };
    fView->SetHTML(WrapPage(aHTML));
    OnShowNested = [](TfDefaultHelp& aNested) { aNested.exec(); };
    resize(600, 450);
}

// The link "?TYPE=FRAME&INDEX=2" is split into TYPE and INDEX, and frame 2 is prepared and shown.
// False means that the type is unknown, that there is no help object or that the frame could not
// be prepared; no window opens then.
bool TfDefaultHelp::HTMLHotSpotClick(const std::string& aTarget) {
    std::string lTarget = aTarget;
    if (!lTarget.empty() && lTarget.front() == '?') lTarget.erase(0, 1);
    TcVariables lVariables;
    std::istringstream lPairs(lTarget);
    for (std::string lPair; std::getline(lPairs, lPair, '&');) {
        const size_t lEquals = lPair.find('=');
        // A piece without "=" is skipped and the rest of the link still counts.
        if (lEquals == std::string::npos) continue;
        lVariables.AddOrUpdate(Trim(lPair.substr(0, lEquals)), Trim(lPair.substr(lEquals + 1)));
    }
    const TcVariable* lTypeVariable = lVariables.FindVariable("TYPE");
    const std::string lType = lTypeVariable ? UpperCase(lTypeVariable->AsString()) : std::string();
    // A missing value and one that is no number both give -1, so "INDEX=abc" asks for frame -1.
    const auto lNumber = [&lVariables](const char* aName) {
        const TcVariable* lVariable = lVariables.FindVariable(aName);
        int lValue = -1;
        return lVariable && TryStrToInt(lVariable->AsString(), lValue) ? lValue : -1;
    };
    if (lType == "PROCESS" || lType == "WORKFLOW") {
        // a browser this client does not have (or no session to open it on):
        // the user is told, the help stays
        if (!ProcessBrowserShow() || !Session()) {
            const QString lWindow =
                QString::fromUtf8(lType == "WORKFLOW" ? "Workflow browser" : "Process browser");
            const std::string lText =
                StdStr(DeskText(TDeskText::dtMissingWindow, SessionLanguage(Session()), lWindow));
            if (Session())
                Session()->ShowMessage(lText);
            else
                QMessageBox::information(this, windowTitle(), QStr(lText));
            return true;
        }
        ProcessBrowserShow()(*Session(), lType == "WORKFLOW", lNumber("ID"));
        // Closes this window only. If it was nested, the help window below it stays open, as the
        // default OnShowNested ignores the result of exec.
        done(mrOk);
        return true;
    }
    // Tested only here because process and workflow links work without a help object.
    if (!fHelp) return false;
    bool lPrepared = true;
    // Each of these calls fills the shared help object, whose Caption and HTML are read below; the
    // nested window has to be built after them. This window keeps its own page, as the view
    // already holds the text.
    if (lType == "WIZARD")
        fHelp->PrepareDefaultWizardHelp();
    else if (lType == "FRAME")
        lPrepared = fHelp->PrepareBaseFrameHandler(lNumber("INDEX"));
    else if (lType == "SEARCH")
        fHelp->PrepareDefaultSearch_Help();
    else if (lType == "SEARCHRESULT")
        fHelp->PrepareDefaultSearchResult_Help();
    else if (lType == "SEARCHOPERATORS")
        fHelp->PrepareDefaultSearchOperators_Help();
    else
        return false;
    if (!lPrepared) return false;
    // Lives on the stack, so OnShowNested must not return before the window is closed, which the
    // modal exec ensures. It gets the same help object, so its own links can open further windows.
    TfDefaultHelp lNested(this, Session(), fHelp, fHelp->Caption(), fHelp->HTML(), false);
    OnShowNested(lNested);
    return true;
}

// "DUMP_BTN_SAVE" gives the key "SAVE", whose text in the session's language becomes the caption;
// without a session the key itself is shown. The button is never put on screen: grab paints it
// into an image and it is destroyed on return.
bool TfDefaultHelp::HTMLBitmapRequest(const std::string& aSource, QImage& aImage) {
    if (StartsText("DUMP_BTN_", aSource)) {
        const std::string lKey = aSource.substr(9);
        const std::string lCaption = Session() ? LanStr(*Session(), lKey) : lKey;
        QPushButton lButton(QStr(lCaption));
        lButton.setFocusPolicy(Qt::NoFocus);
        const int lTextWidth = Session() ? Session()->SG().DefaultTextWidth(lCaption)
                                         : lButton.fontMetrics().horizontalAdvance(lButton.text());
        // At least 75 pixels wide: a text of 60 gives 75, one of 90 gives 98.
        lButton.resize(std::max(75, lTextWidth + 8), 25);
        aImage = lButton.grab().toImage();
        return true;
    }
    if (Session() && LoadImageFromConfig(*Session(), aSource, aImage)) return true;
    // The view calls this inside RunGuarded and has not marked the picture as served yet, so it
    // goes on with an empty one.
    RaiseInternalErrorFmt("TfDefaultHelp.HTMLBitmapRequest", "Image %s not found.", {aSource});
}

void RegisterHelpWindow() {
    SetHelpWindowShow([](TfBase& aWindow) {
        // The window is built anew for each request from the texts the calling window gives at
        // that moment, and is destroyed once exec returns.
        TfDefaultHelp lHelp(&aWindow, aWindow.Session(), aWindow.GetHelp(), StdStr(aWindow.GetHelpTitle()),
                            StdStr(aWindow.GetHelpText()), aWindow.fChildHelpEnabled);
        lHelp.exec();
    });
}

} // namespace vor
