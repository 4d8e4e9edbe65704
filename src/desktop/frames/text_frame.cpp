/*
 * Shows the handler's description as an HTML page, with an optional picture beside it, and turns
 * what the user does on the page into handler events. The constructor hooks the view's callbacks
 * to the methods below. A submit takes two steps that share fLastOnClickParameters: the click
 * stores its "dtSubmit" text there, then the form submit adds the parameters behind "?" to the
 * form's values and clears the field. DescriptionUpdated and RefreshImage may be called
 * repeatedly, as they return early when nothing changed.
 */
#include "desktop/frames/text_frame.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QUrl>
#include <cstring>
#include <sstream>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "desktop/base_windows.hpp"
#include "desktop/forms/wizard_window.hpp"
#include "desktop/html_view.hpp"
#include "desktop/picture_view.hpp"
#include "platform/handlers/content_frame_handlers.hpp"
#include "platform/handlers/wizard_handler.hpp"
#include "platform/session/base_session.hpp"
#include "platform/views/frame_defs.hpp"

namespace vor {

namespace {

constexpr size_t kMaxPageBitmaps = 64;
constexpr const char* kSubmit = "dtSubmit";

// The ampersand is decoded last so that text is decoded only once: "&amp;lt;" gives "&lt;", not
// "<". For the same reason the search goes on behind the character just put in, so "&amp;amp;"
// gives "&amp;".
std::string DecodeEntities(std::string aText) {
    for (const auto& [lEntity, lChar] : {std::pair<const char*, const char*>{"&quot;", "\""},
                                         {"&gt;", ">"},
                                         {"&lt;", "<"},
                                         {"&amp;", "&"}}) {
        for (size_t lAt = aText.find(lEntity); lAt != std::string::npos; lAt = aText.find(lEntity, lAt + 1))
            aText.replace(lAt, std::strlen(lEntity), lChar);
    }
    return aText;
}

//! The text after "dtSubmit?" (empty when there is none).
std::string SubmitValue(const std::string& aClickText) {
    const size_t lQuestion = aClickText.find('?');
    return lQuestion == std::string::npos ? std::string() : aClickText.substr(lQuestion + 1);
}

} // namespace

TfrDefaultText::TfrDefaultText(const TcFrameCreateArgs& aArgs) : TfrBaseDefault(aArgs) {
    DescriptionView()->hide();
    auto* lLayout = new QHBoxLayout(MainArea());
    lLayout->setContentsMargins(0, 0, 0, 0);
    lLayout->setSpacing(0);
    pnlImage = new QWidget(MainArea());
    pnlImage->setObjectName("pnlImage");
    pnlImage->setFixedWidth(216);
    auto* lImageLayout = new QVBoxLayout(pnlImage);
    lImageLayout->setContentsMargins(2, 2, 2, 2);
    img = new QLabel(pnlImage);
    img->setObjectName("img");
    img->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lImageLayout->addWidget(img);
    lLayout->addWidget(pnlImage);
    fHTMLDescription = new TcHTMLView(MainArea());
    fHTMLDescription->setObjectName("HTMLDescription");
    lLayout->addWidget(fHTMLDescription, 1);
    // The picture itself is not loaded here. ImageLoaded stays false, which makes the first
    // RefreshImage load it although the panel already shows.
    pnlImage->setVisible(TextHandler().ImageVisible());

    TcBaseFrameDef& lDef = Handler()->BaseFrameDef();
    const int lMarginWidth = lDef.HasAttribute("MarginWidth") ? lDef.AttributeAsInteger("MarginWidth") : 0;
    const int lMarginHeight = lDef.HasAttribute("MarginHeight") ? lDef.AttributeAsInteger("MarginHeight") : 0;
    fHTMLDescription->SetMargins(lMarginWidth, lMarginHeight);
    fHTMLDescription->SetTextSelectable(lDef.AttributeAsString("CanSelectText") == "Y");

    fHTMLDescription->OnLinkClick = [this](const std::string& aHref) { HTMLHotSpotClick(aHref); };
    fHTMLDescription->OnControlClick = [this](const THTMLControl& aControl) {
        HTMLDescriptionObjectClick(aControl);
    };
    fHTMLDescription->OnFormSubmit = [this](int, const THTMLValues& aValues) {
        HTMLDescriptionFormSubmit(aValues);
    };
    fHTMLDescription->OnImageRequest = [this](const std::string& aSource, QImage& aImage) {
        return HTMLDescriptionBitmapRequest(aSource, aImage);
    };
    // Mouse events of a scroll area arrive at its viewport, so the filter goes there and not on
    // the view.
    fHTMLDescription->viewport()->installEventFilter(this);
    fRequestedHeight = std::max(fRequestedHeight, 120);
    fRequestedWidth = std::max(fRequestedWidth, 300);
    FinishConstruction();
    DescriptionUpdated();
}

TcTextFrameHandler& TfrDefaultText::TextHandler() const {
    auto* lHandler = dynamic_cast<TcTextFrameHandler*>(Handler());
    if (!lHandler) RaiseInternalError("TfrDefaultText.Handler", "Text frame handler expected.");
    return *lHandler;
}

std::string TfrDefaultText::GetLink(const std::string& aLinkText, TStringList& aParams) {
    return "<a href=\"?" + TcTextFrameHandler::GetLinkParams(aParams) + "\">" + aLinkText + "</a>";
}

std::string TfrDefaultText::GetSubmitOnClickValue(TStringList& aParams) {
    return std::string(kSubmit) + "?" + TcTextFrameHandler::GetLinkParams(aParams);
}

QWidget* TfrDefaultText::GetFirstControl() {
    return fHTMLDescription;
}

void TfrDefaultText::ActivateFrame() {
    TfrBaseDefault::ActivateFrame();
    RefreshImage();
    DescriptionUpdated();
}

void TfrDefaultText::showEvent(QShowEvent* aEvent) {
    TfrBaseDefault::showEvent(aEvent);
    // An exception must not leave a Qt event handler, hence the guard; ActivateFrame lets the same
    // error pass on to its caller.
    RunGuarded([this] { RefreshImage(); });
}

bool TfrDefaultText::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aEvent->type() == QEvent::MouseButtonRelease && fHTMLDescription &&
        aWatched == fHTMLDescription->viewport())
        RunGuarded([this] { HTMLMouseUp(); });
    return TfrBaseDefault::eventFilter(aWatched, aEvent);
}

void TfrDefaultText::HTMLMouseUp() {
    auto* lWizard = dynamic_cast<TfBaseWizard*>(Form());
    if (!lWizard || !lWizard->OnHandheldDevice() || !lWizard->WizardHandler().CanExecuteNext()) return;
    // the wizard goes on once the tap is over, as its Next button would
    QPointer<TfBaseWizard> lTarget(lWizard);
    QMetaObject::invokeMethod(
        lWizard,
        [lTarget] {
            if (lTarget) lTarget->NextAction().trigger();
        },
        Qt::QueuedConnection);
}

void TfrDefaultText::DescriptionUpdated() {
    if (!fHTMLDescription) return;
    const std::string lDescription = Handler()->GetDescription();
    // fDescriptionShown tells a page not rendered yet from an empty description, which would
    // otherwise equal the initial fLastDescription and be skipped.
    if (fDescriptionShown && lDescription == fLastDescription) return;
    fHTMLDescription->SetHTML(lDescription);
    fLastDescription = lDescription;
    fDescriptionShown = true;
}

void TfrDefaultText::RefreshImage() {
    const bool lVisible = TextHandler().ImageVisible();
    // isVisibleTo answers as if this frame were shown, so the test also holds while the frame is
    // hidden. Equal visibility alone is not enough, since the constructor may have shown the panel
    // without a picture; ImageLoaded covers that case.
    if (lVisible == pnlImage->isVisibleTo(this) && (!lVisible || ImageLoaded)) return;
    pnlImage->setVisible(lVisible);
    if (lVisible) {
        const std::string lName = Handler()->BaseFrameDef().ImageIdentifier();
        QImage lImage;
        if (!LoadImageFromConfig(*Session(), lName, lImage))
            RaiseDeveloperErrorFmt("Image '%s' not found.", {lName});
        img->setPixmap(QPixmap::fromImage(lImage));
    }
    ImageLoaded = true;
}

// Serves a source such as "VorImage.bmp?Name=Logo%20A": the query is split at "&", the name
// decoded to "Logo A" and looked up in fHTMLBitmaps, then in the configuration. False makes the
// view draw an empty picture.
bool TfrDefaultText::HTMLDescriptionBitmapRequest(const std::string& aSource, QImage& aImage) {
    const size_t lQuestion = aSource.find('?');
    if (lQuestion == std::string::npos || !SameText(aSource.substr(0, lQuestion), "VorImage.bmp"))
        return false;
    std::string lName;
    bool lHasName = false;
    std::istringstream lPairs(aSource.substr(lQuestion + 1));
    for (std::string lPair; std::getline(lPairs, lPair, '&');) {
        const size_t lEquals = lPair.find('=');
        if (lEquals != std::string::npos && SameText(Trim(lPair.substr(0, lEquals)), "Name")) {
            lName =
                QUrl::fromPercentEncoding(QByteArray::fromStdString(lPair.substr(lEquals + 1))).toStdString();
            lHasName = true;
        }
    }
    if (!lHasName) return false;
    if (const auto lIt = fHTMLBitmaps.find(lName); lIt != fHTMLBitmaps.end()) {
        aImage = lIt->second;
        return true;
    }
    if (!LoadImageFromConfig(*Session(), lName, aImage)) return false;
    // The map is ordered by name, so the entry that makes room is the first by name, not the
    // oldest. Removing before adding keeps at most 64.
    if (fHTMLBitmaps.size() >= kMaxPageBitmaps) fHTMLBitmaps.erase(fHTMLBitmaps.begin());
    fHTMLBitmaps.emplace(lName, aImage);
    return true;
}

// A link that starts with "dtSubmit" acts as a submit button: its text is stored and the page's
// first form is submitted, which calls HTMLDescriptionFormSubmit before this returns. Any other
// link yields its query: "?ACT=1&ID=7" gives "ACT=1&ID=7" for OnLinkEvent.
void TfrDefaultText::HTMLHotSpotClick(const std::string& aSource) {
    if (StartsText(kSubmit, aSource)) {
        fLastOnClickParameters = aSource;
        fHTMLDescription->SubmitForm(0);
        return;
    }
    const QUrl lUrl(QString::fromStdString(DecodeEntities(aSource)));
    if (!lUrl.isValid()) RaiseUserErrorFmt("Invalid URL %s.", {aSource});
    TextHandler().OnLinkEvent(lUrl.query(QUrl::FullyDecoded).toStdString());
}

void TfrDefaultText::HTMLDescriptionObjectClick(const THTMLControl& aControl) {
    fLastOnClickParameters = aControl.OnClick;
    // The view submits the form of a submit or image control itself right after this call, so
    // submitting here too would run OnSubmitEvent twice. A check box with a "dtSubmit" click text
    // does go on and submits its form at once.
    if (aControl.IsButton() || aControl.Kind == THTMLControl::TKind::ckImage) return;
    if (!StartsText(kSubmit, aControl.OnClick) || aControl.Form < 0) return;
    fHTMLDescription->SubmitForm(aControl.Form);
}

void TfrDefaultText::HTMLDescriptionFormSubmit(
    const std::vector<std::pair<std::string, std::string>>& aValues) {
    TStringList lParams;
    for (const auto& [lName, lValue] : aValues)
        lParams.Add(lName + "=" + lValue);
    const std::string lClick = fLastOnClickParameters;
    // Cleared before the handler runs, so a later submit without a click, as by Enter in a field,
    // does not repeat these parameters.
    fLastOnClickParameters.clear();
    // With the form value Qty=5 and the click "dtSubmit?ACT=1&ID=7" the handler gets two entries,
    // "Qty=5" and "ACT=1&ID=7".
    if (StartsText(kSubmit, lClick)) lParams.Add(SubmitValue(lClick));
    TextHandler().OnSubmitEvent(lParams);
}

} // namespace vor
