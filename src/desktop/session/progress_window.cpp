/*
 * Shows a borderless progress window with a header line and a text line while work runs, and keeps
 * the wait cursor on meanwhile. TcProgressWin creates the window in DoShow and deletes it in
 * DoHide; between the two, the state methods write the captions and paint them at once. TfProgress
 * starts with built-in positions and fonts, then looks in the session's configuration for a
 * picture and for a layout text that belongs to it. A window pointer of null means that nothing is
 * shown.
 */
#include "desktop/session/progress_window.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>

#include "core/exceptions.hpp"
#include "core/ini_string_list.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"
#include "desktop/desktop_texts.hpp"
#include "desktop/forms/show_views.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/session_classes.hpp"

namespace vor {

namespace {

//! A colour name of the VCL kind ("clMaroon") or "$00BBGGRR".
QColor ColourOf(const std::string& aText, const QColor& aDefault) {
    // The form is '$' and eight hex digits, with red in the lowest byte. "$00004000" gives red 0,
    // green 64 and blue 0, a dark green; the top byte is ignored. Text that is not hex falls
    // through to the names and then to the default.
    if (aText.size() == 9 && aText[0] == '$') {
        bool lOK = false;
        const uint32_t lValue = QString::fromStdString(aText.substr(1)).toUInt(&lOK, 16);
        if (lOK) return QColor(lValue & 0xff, (lValue >> 8) & 0xff, (lValue >> 16) & 0xff);
    }
    static const std::pair<const char*, QColor> cNames[] = {
        {"clMaroon", QColor(128, 0, 0)}, {"clGreen", QColor(0, 128, 0)},     {"clNavy", QColor(0, 0, 128)},
        {"clBlack", QColor(0, 0, 0)},    {"clWhite", QColor(255, 255, 255)}, {"clRed", QColor(255, 0, 0)},
        {"clBlue", QColor(0, 0, 255)},   {"clGray", QColor(128, 128, 128)},
    };
    for (const auto& [lName, lColour] : cNames)
        if (SameText(aText, lName)) return lColour;
    return aDefault;
}

void Style(QLabel& aLabel, TcIniStringList& aLayout, const char* aSection, QRect aRect, const char* aFont,
           int aSize, const char* aColour) {
    // The caller's values serve as defaults, so a layout has to name only the keys it changes.
    aLabel.setGeometry(aLayout.ReadInteger(aSection, "Left", aRect.left()),
                       aLayout.ReadInteger(aSection, "Top", aRect.top()),
                       aLayout.ReadInteger(aSection, "Width", aRect.width()),
                       aLayout.ReadInteger(aSection, "Height", aRect.height()));
    QFont lFont(QStr(aLayout.ReadString(aSection, "Font.Name", aFont)));
    lFont.setPointSize(aLayout.ReadInteger(aSection, "Font.Size", aSize));
    // Bold and italic default to false here: a layout that leaves out the bold key turns off the
    // bold font set by the constructor.
    lFont.setBold(aLayout.ReadBool(aSection, "Font.Style.Bold", false));
    lFont.setItalic(aLayout.ReadBool(aSection, "Font.Style.Italic", false));
    aLabel.setFont(lFont);
    QPalette lPalette = aLabel.palette();
    lPalette.setColor(QPalette::WindowText,
                      ColourOf(aLayout.ReadString(aSection, "Font.Color", aColour), Qt::black));
    aLabel.setPalette(lPalette);
}

} // namespace

TfProgress::TfProgress(TcBaseSession& aSession, QWidget* aOwner)
    : QDialog(aOwner, Qt::FramelessWindowHint | Qt::Dialog), fSession(aSession) {
    setObjectName("TfProgress");
    setWindowTitle("Progress");
    resize(492, 114);
    fBackground = new QLabel(this);
    fBackground->setGeometry(0, 0, 492, 114);
    fBackground->setScaledContents(true);
    fC1 = new QLabel(this);
    fC1->setObjectName("C1");
    fC1->setAlignment(Qt::AlignCenter);
    fC1->setGeometry(4, 16, 485, 19);
    QFont lHeader("Arial");
    lHeader.setBold(true);
    fC1->setFont(lHeader);
    QPalette lPalette = fC1->palette();
    lPalette.setColor(QPalette::WindowText, QColor(128, 0, 0));
    fC1->setPalette(lPalette);
    fC2 = new QLabel(this);
    fC2->setObjectName("C2");
    fC2->setAlignment(Qt::AlignCenter);
    fC2->setWordWrap(true);
    fC2->setGeometry(3, 40, 485, 69);
    fC2->setFont(lHeader);
    lPalette.setColor(QPalette::WindowText, QColor(0, 0x40, 0));
    fC2->setPalette(lPalette);
    // the picture of the application, else the platform's; without either
    // the window keeps its plain background
    std::string lType;
    std::string lFound;
    std::unique_ptr<TStream> lImage;
    // The configuration is read only from an initialised session; before that the window stays
    // plain.
    if (fSession.Initialized())
        for (const char* lName : {"IMG_PROGRESS", "VOR_IMG_PROGRESS"})
            if ((lImage = fSession.GetConfigData(lName, lType))) {
                // The name is kept so that the layout comes from the same source as the picture:
                // for "VOR_IMG_PROGRESS" it is "VOR_IMG_PROGRESS.INFO".
                lFound = lName;
                break;
            }
    if (lImage) {
        QByteArray lBytes(static_cast<qsizetype>(lImage->Size()), '\0');
        lImage->SetPosition(0);
        lImage->Read(lBytes.data(), static_cast<size_t>(lBytes.size()));
        QPixmap lPixmap;
        // Data that Qt cannot decode as a picture leaves the background plain, but the layout is
        // still looked up.
        if (lPixmap.loadFromData(lBytes)) fBackground->setPixmap(lPixmap);
        if (std::unique_ptr<TStream> lInfo = fSession.GetConfigData(lFound + ".INFO", lType)) {
            std::string lText(static_cast<size_t>(lInfo->Size()), '\0');
            lInfo->SetPosition(0);
            lInfo->Read(lText.data(), lText.size());
            TcIniStringList lLayout;
            lLayout.SetText(lText);
            // With a blank text the constructor's look stays. Applying it would bring in the
            // defaults of ApplyLayout, such as a header 23 high instead of 19.
            if (!Trim(lText).empty()) ApplyLayout(lLayout);
        }
    }
}

void TfProgress::ApplyLayout(TcIniStringList& aLayout) {
    Style(*fC1, aLayout, "Header", QRect(4, 16, 485, 23), "Arial", 12, "clMaroon");
    Style(*fC2, aLayout, "Text", QRect(4, 40, 485, 109), "Arial", 10, "$00004000");
}

// Refuses a close event until DoHide has set CanClose, so the user cannot close the window in the
// middle of the work.
void TfProgress::closeEvent(QCloseEvent* aEvent) {
    if (!CanClose) {
        aEvent->ignore();
        return;
    }
    QDialog::closeEvent(aEvent);
}

TcProgressWin::~TcProgressWin() {
    delete fProgress;
}

void TcProgressWin::DoShow() {
    TcProgress::DoShow();
    // Showing and hiding must alternate: a second DoShow without a DoHide between them is an
    // internal error, not a second window.
    if (fProgress) RaiseInternalError("TcProgress.Show", "fProgress assigned");
    QWidget* lOwner = MainMdiArea() ? MainMdiArea()->window() : nullptr;
    fProgress = new TfProgress(Session(), lOwner);
    fProgress->show();
    // Qt stacks override cursors, so this one needs exactly one restoreOverrideCursor, which
    // DoHide makes.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TcProgressWin::DoHide() {
    TcProgress::DoHide();
    if (!fProgress) RaiseInternalError("TcProgressWin.Hide", "fProgress not assigned");
    fProgress->CanClose = true;
    delete fProgress;
    // Null lets the next DoShow pass its check and makes the state methods skip the window.
    fProgress = nullptr;
    QApplication::restoreOverrideCursor();
}

void TcProgressWin::DoSetState(const std::string& aCaption1, const std::string& aCaption2) {
    TcProgress::DoSetState(aCaption1, aCaption2);
    if (!fProgress) return;
    if (QApplication::activeWindow() != fProgress) fProgress->raise();
    fProgress->C1().setText(QStr(aCaption1));
    fProgress->C2().setText(QStr(aCaption2));
    // repaint draws immediately. The running work may not return to the event loop for a while,
    // and a normal update would wait for it.
    fProgress->C1().repaint();
    fProgress->C2().repaint();
}

// Replaces only the text line; the header keeps the caption from the last DoSetState.
void TcProgressWin::DoSetSubState(const std::string& aCaption2) {
    TcProgress::DoSetSubState(aCaption2);
    if (!fProgress) return;
    if (QApplication::activeWindow() != fProgress) fProgress->raise();
    fProgress->C2().setText(QStr(aCaption2));
    fProgress->C2().repaint();
}

void RegisterProgressWindow() {
    SessionClasses().RegisterProgressClass<TcProgressWin>();
}

} // namespace vor
