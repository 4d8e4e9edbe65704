/*
 * Builds two frameless windows around pictures from the session's configuration. The splash is
 * just a picture, and CreateSplash hands it out only if one was loaded. The about box first
 * creates its widgets, then LoadImage sizes the window and places the text panel, and then the
 * page is put together from the style block and the two text methods. Picture registers images
 * with the text browser's document while that page is being built, so the browser must exist by
 * then. Key presses and clicks are caught by an event filter on the child widgets, which closes
 * the box.
 */
#include "desktop/about_splash.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextDocument>

#include "core/exceptions.hpp"
#include "core/ini_string_list.hpp"
#include "core/program_usage.hpp"
#include "desktop/config_pictures.hpp"
#include "desktop/dialog_box.hpp"
#include "desktop/style_guide_win.hpp"
#include "platform/session/base_device.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/style_guide.hpp"

namespace vor {

namespace {

// The "header" class is used by the first table row of GetAboutText; the two must keep the same
// name.
const char* const cStyleBlock =
    "<style type=\"text/css\"> html, body, table    { font-family: arial, helvetica, sans-serif; font-size: "
    "12px; "
    "text-align: left; color: #000000 }.header { font-family: arial, helvetica, sans-serif; font-size: 20px; "
    "text-align: left; color: #000000 }</style>";

//! The credits' components with their makers' addresses.
const char* const cComponents[][2] = {
    {"Vorlane script engine (Object Pascal dialect)", "https://vorlane.example.org"},
    {"Qt 6 Widgets", "https://www.qt.io"},
    {"QScintilla", "https://riverbankcomputing.com/software/qscintilla"},
    {"Boost.Asio and Boost.Beast", "https://www.boost.org"},
    {"Expat XML parser", "https://libexpat.github.io"},
    {"PCRE2", "https://www.pcre.org"},
    {"zlib", "https://zlib.net"},
    {"libjpeg and libtiff", "https://libjpeg-turbo.org"},
    {"Hunspell", "https://hunspell.github.io"},
    {"libxlsxwriter and FreeXL", "https://libxlsxwriter.github.io"},
};

} // namespace

// ---------------------------------------------------------------- TfBaseSplash

TfBaseSplash::TfBaseSplash(QWidget* aOwner, TcBaseSession& aSession) : QDialog(aOwner) {
    setObjectName("fBaseSplash");
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFont(QFont("Tahoma"));
    bgImage = new QLabel(this);
    QPixmap picture;
    // The second name is tried only when the first yields no picture, so "IMG_SPLASH" wins when
    // both exist. With neither, the window keeps its default size and ImageLoaded stays false.
    fImageLoaded = LoadPixmapFromConfig(aSession, "IMG_SPLASH", picture) ||
                   LoadPixmapFromConfig(aSession, "VOR_IMG_SPLASH", picture);
    if (fImageLoaded) {
        bgImage->setPixmap(picture);
        bgImage->setGeometry(0, 0, picture.width(), picture.height());
        setFixedSize(picture.size());
    }
}

// The caller owns the result and must free it before a non-null aOwner is destroyed, because a Qt
// parent deletes its children too.
std::unique_ptr<TfBaseSplash> CreateSplash(QWidget* aOwner, TcBaseSession& aSession) {
    auto splash = std::make_unique<TfBaseSplash>(aOwner, aSession);
    if (!splash->ImageLoaded()) return nullptr;
    return splash;
}

// ----------------------------------------------------------------- TfBaseAbout

TfBaseAbout::TfBaseAbout(QWidget* aOwner, TcBaseSession& aSession) : TfBase(aOwner, &aSession) {
    setObjectName("fBaseAbout");
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    fSetPositionToOwnerFormCenter = true;
    // Creation order sets the stacking: the picture lies at the bottom, the border above it and
    // the text on top.
    bgImage = new QLabel(this);
    shBorder = new QFrame(this);
    shBorder->setFrameShape(QFrame::Box);
    shBorder->setStyleSheet("QFrame { border: 1px solid #003300; }");
    fHTML = new QTextBrowser(this);
    fHTML->setFrameShape(QFrame::NoFrame);
    fHTML->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    fHTML->setFont(QFont("Tahoma"));
    // margins of 6 by 4 pixels around the text
    fHTML->document()->setDocumentMargin(4);
    fHTML->setContentsMargins(2, 0, 2, 0);
    // Needs all three child widgets, since it sets the geometry of each.
    LoadImage();
    setWindowTitle(QStr(aSession.ApplicationName));
    QPalette palette = fHTML->palette();
    palette.setColor(QPalette::Base, DesktopColor(aSession.SG().FieldNormalColor()));
    palette.setColor(QPalette::Text, QColor(0, 0x40, 0));
    palette.setColor(QPalette::Link, QColor(Qt::darkGreen));
    fHTML->setPalette(palette);
    fPage = "<html><head>" + std::string(cStyleBlock) + "</head><body>" + GetAboutText() +
            GetAboutExtraText() + "</body></html>";
    // Comes after the text methods, so the images that Picture registered are already in the
    // document when the img tags are laid out.
    fHTML->setHtml(QStr(fPage));
    // Qt delivers mouse presses in a scrolling text widget to its viewport but key presses to the
    // widget itself, so both need the filter.
    fHTML->viewport()->installEventFilter(this);
    fHTML->installEventFilter(this);
    bgImage->installEventFilter(this);
    // With the focus here, keys reach the filter and Up and Down can scroll the text.
    fHTML->setFocus();
}

void TfBaseAbout::LoadImage() {
    const bool handheld = Session()->Device().IsHandheld();
    const std::string name = handheld ? "LOGIN_SMALL" : "LOGIN";
    QPixmap picture;
    if (!LoadPixmapFromConfig(*Session(), name, picture))
        RaiseInternalError("TfBaseAbout.LoadImage", name + " not found.");
    bgImage->setPixmap(picture);
    bgImage->setGeometry(0, 0, picture.width(), picture.height());
    // the picture's size, at most 500 x 350
    const int width = std::min(picture.width(), 500);
    const int height = std::min(picture.height(), 350);
    setFixedSize(width, height);
    std::string placement;
    LoadTextFromConfig(*Session(), name + ".INFO", placement);
    TcIniStringList info;
    info.SetText(placement);
    const int left = info.ReadInteger("Panel", "Left", handheld ? 5 : 128);
    const int top = info.ReadInteger("Panel", "Top", handheld ? 85 : 108);
    // The default size depends on the left and top just read. For a 500 x 350 window that is not
    // handheld, 128 and 108 give a panel of 345 x 211 (500 - 128 - 27 and 350 - 108 - 31); on a
    // 240 x 320 handheld, 5 and 85 give 230 x 205.
    const int panelWidth =
        info.ReadInteger("Panel", "Width", handheld ? width - left - 5 : width - left - 27);
    const int panelHeight =
        info.ReadInteger("Panel", "Height", handheld ? height - top - 30 : height - top - 31);
    shBorder->setGeometry(left, top, panelWidth, panelHeight);
    // Inset by one pixel on each side so that the text does not cover the border line.
    fHTML->setGeometry(left + 1, top + 1, panelWidth - 2, panelHeight - 2);
}

std::string TfBaseAbout::Picture(const std::string& aName) {
    QPixmap picture;
    if (!LoadPixmapFromConfig(*Session(), aName, picture)) return {};
    // The address serves as a key: the resource and the img tag must use the same one, or the
    // browser will not find the picture.
    const QUrl url("vorconfig:" + QStr(aName));
    fHTML->document()->addResource(QTextDocument::ImageResource, url, picture);
    return "<img src=\"" + StdStr(url.toString()) + "\">";
}

std::string TfBaseAbout::GetAboutText() {
    std::string text = "<table border=\"0\" cellspacing=\"0\" cellpadding=\"2\">";
    text += "<tr><td class=\"header\" colspan=\"2\"><b>" + Session()->ApplicationName + " " +
            std::string(TcProgramUsage::ProjectVersion()) + "</b><br><br></td></tr>";
    text += "<tr><td colspan=\"2\"><b>The Vorlane developers</b></td></tr>";
    text += "<tr><td>" + StdStr(DeskText(TDeskText::abPhone, Language())) + "</td><td>-</td></tr>";
    text += "<tr><td>Email</td><td>vorlane@example.org</td></tr>";
    text +=
        "<tr><td>Website</td><td><a href=\"https://vorlane.example.org\">vorlane.example.org</a></td></tr>";
    text += "<tr><td valign=\"top\">" + StdStr(DeskText(TDeskText::abAddress, Language())) +
            "</td><td>-<br>-<br>-</td></tr>";
    text += "</table><br>";
    text += "<b>" + StdStr(DeskText(TDeskText::abTools, Language())) + ":</b> GCC and CMake, C++20<br>";
    // A logo missing from the configuration adds nothing, not even its line breaks; the same holds
    // for the database logo below.
    if (std::string logo = Picture("DEVELOPMENT_LOGO"); !logo.empty()) text += "<br>" + logo + "<br>";
    text += "<br><b>Database:</b> Firebird, https://firebirdsql.org<br>";
    if (std::string logo = Picture("FIREBIRD"); !logo.empty()) text += "<br>" + logo + "<br>";
    text += "<br><b>" + StdStr(DeskText(TDeskText::abComponents, Language())) + ":</b><br>";
    for (const auto& component : cComponents)
        text += std::string(component[0]) + ", " + component[1] + "<br>";
    return text;
}

void TfBaseAbout::keyPressEvent(QKeyEvent* aEvent) {
    // Handles keys that reach the dialog itself; while the text has the focus, eventFilter sees
    // them first and applies the same rule. Any other key closes the box, even Shift pressed
    // alone.
    if (aEvent->key() == Qt::Key_Up || aEvent->key() == Qt::Key_Down) {
        TfBase::keyPressEvent(aEvent);
        return;
    }
    RunGuarded([this] { done(mrOk); });
}

bool TfBaseAbout::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aEvent->type() == QEvent::MouseButtonPress &&
        (aWatched == bgImage || aWatched == fHTML->viewport())) {
        RunGuarded([this] { done(mrOk); });
        // Returning true ends the event here, so the text browser does not also act on a click
        // that closes the box.
        return true;
    }
    if (aEvent->type() == QEvent::KeyPress && aWatched == fHTML) {
        const int key = static_cast<QKeyEvent*>(aEvent)->key();
        // Returning false lets the text browser handle the key and scroll.
        if (key == Qt::Key_Up || key == Qt::Key_Down) return false;
        RunGuarded([this] { done(mrOk); });
        return true;
    }
    return TfBase::eventFilter(aWatched, aEvent);
}

void ShowAboutBox(QWidget* aOwner, TcBaseSession& aSession) {
    // The box lives on the stack, so its destructor removes it from aOwner's children on return.
    // If the login picture is missing, the constructor raises and nothing is shown.
    TfBaseAbout box(aOwner, aSession);
    box.Execute();
}

} // namespace vor
