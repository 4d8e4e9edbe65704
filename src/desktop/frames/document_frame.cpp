/*
 * Shows the pages of an archived document, either as a picture or, for other file types, as a
 * panel with buttons to open, update and delete. LoadDocument only sends a request; the reply
 * comes back through ServerCommand, which hands the document to the frame's handler. PageChanged
 * draws the active page and refreshes the actions. OpenDocumentFile writes a page to a cache
 * folder, and the path it keeps in fOpenDocument is what lets UpdateDocumentFile send the changed
 * file back. Zooming, printing and PDF export work on the same document.
 */
#include "desktop/frames/document_frame.hpp"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "core/text_routines.hpp"
#include "desktop/base_windows.hpp"
#include "desktop/controls/edit_controls.hpp"
#include "desktop/desktop_texts.hpp"
#include "desktop/picture_view.hpp"
#include "desktop/tool_windows.hpp"
#include "platform/documents/document_pages.hpp"
#include "platform/documents/document_transfer.hpp"
#include "platform/documents/pdf_writer.hpp"
#include "platform/documents/raster_image.hpp"
#include "platform/handlers/content_frame_handlers.hpp"
#include "platform/msgserver/ce_client.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/base_user.hpp"
#include "platform/views/frame_defs.hpp"

namespace vor {

namespace {

constexpr int cAttrAutoFocusImage = 66;

// The message server's document commands.
constexpr int32_t cmdDocument = 10000600;
constexpr int32_t cmdDocumentRequest = 10000602;
constexpr int32_t cmdDocumentReload = 10000603;
constexpr int32_t cmdDocumentMessage = 10000604;
constexpr int32_t cmdDocumentUpdate = 10000604;
constexpr int32_t cmdDocumentDelete = 10000605;

// Compares without regard to case. A type outside the list, such as PNG, is not decoded by
// PageChanged and gets the panel with the Open button instead.
bool IsPictureType(const std::string& aType) {
    for (const char* lType : {"TIF", "TIFF", "JPG", "JPEG", "GIF", "BMP"})
        if (SameText(aType, lType)) return true;
    return false;
}

//! The folder the opened page files are written to.
std::filesystem::path DocumentsFolder() {
    // Qt may name a cache folder that does not exist yet, so OpenDocumentFile creates it before
    // writing.
    return std::filesystem::path(
               QStandardPaths::writableLocation(QStandardPaths::CacheLocation).toStdString()) /
           "Documents";
}

} // namespace

TcRasterImage ImageToRaster(const QImage& aImage) {
    // Whatever the source format, palette or alpha included, the samples become three bytes per
    // pixel, matching the colour space and bit depth set below.
    const QImage lRgb = aImage.convertToFormat(QImage::Format_RGB888);
    TcRasterImage lRaster;
    lRaster.Width = lRgb.width();
    lRaster.Height = lRgb.height();
    lRaster.ColorSpace = TcRasterImage::TColorSpace::csRGB;
    lRaster.BitsPerComponent = 8;
    // Qt stores dots per metre and an inch is 0.0254 metre: 11811 dots per metre gives about 300
    // dpi. An unknown resolution of 0 leaves the raster's own default.
    if (aImage.dotsPerMeterX() > 0) lRaster.XDpi = aImage.dotsPerMeterX() * 0.0254;
    if (aImage.dotsPerMeterY() > 0) lRaster.YDpi = aImage.dotsPerMeterY() * 0.0254;
    const size_t lRow = lRaster.RowBytes();
    lRaster.Samples.resize(lRow * static_cast<size_t>(lRaster.Height));
    // Copied row by row because QImage pads its scan lines to a multiple of four bytes: a row of 5
    // pixels holds 15 bytes but takes up 16.
    for (int y = 0; y < lRaster.Height; ++y)
        std::memcpy(lRaster.Samples.data() + lRow * static_cast<size_t>(y), lRgb.constScanLine(y), lRow);
    return lRaster;
}

// Both pages of the stack are built once here, and PageChanged picks the one to show. The widgets
// and actions have Qt parents, which delete them.
TfrDocument::TfrDocument(const TcFrameCreateArgs& aArgs) : TfrBaseDefault(aArgs) {
    const bool lDutch = Session() && Session()->Language() == lNL;
    const auto T = [lDutch](const char* aEnglish, const char* aDutch) {
        return QString::fromUtf8(lDutch ? aDutch : aEnglish);
    };
    auto* lLayout = new QVBoxLayout(MainArea());
    lLayout->setContentsMargins(0, 0, 0, 0);
    PageList = new QStackedWidget(MainArea());
    lLayout->addWidget(PageList);
    pImage = new QWidget(PageList);
    auto* lImageLayout = new QVBoxLayout(pImage);
    lImageLayout->setContentsMargins(0, 0, 0, 0);
    pnlInfo = new QWidget(pImage);
    auto* lInfoLayout = new QVBoxLayout(pnlInfo);
    lInfoLayout->setContentsMargins(4, 2, 4, 2);
    lblPage = new QLabel(pnlInfo);
    // Plain text is forced on the labels because QLabel otherwise guesses, and a description or
    // file name with tags in it would be shown as formatted text.
    lblPage->setTextFormat(Qt::PlainText);
    lblPage->setObjectName("lblPage");
    lNotes = new QLabel(pnlInfo);
    lNotes->setTextFormat(Qt::PlainText);
    lNotes->setObjectName("lNotes");
    lNotes->setWordWrap(true);
    lNotes->hide();
    lInfoLayout->addWidget(lblPage);
    lInfoLayout->addWidget(lNotes);
    lImageLayout->addWidget(pnlInfo);
    fImage = new TcPictureView(pImage);
    fImage->setObjectName("Image");
    fImage->setBackgroundRole(QPalette::Mid);
    fImage->setFocusPolicy(Qt::StrongFocus);
    // With this policy Qt emits customContextMenuRequested, which is connected below to open
    // pMenu.
    fImage->setContextMenuPolicy(Qt::CustomContextMenu);
    lImageLayout->addWidget(fImage, 1);
    PageList->addWidget(pImage);
    pDocument = new QWidget(PageList);
    auto* lDocumentLayout = new QVBoxLayout(pDocument);
    lDocumentName = new QLabel(pDocument);
    lDocumentName->setTextFormat(Qt::PlainText);
    lDocumentName->setObjectName("lDocumentName");
    lDocumentLayout->addWidget(lDocumentName);
    auto* lOpen = new QPushButton(T("Open", "Openen"), pDocument);
    lOpen->setObjectName("btnDocumentOpen");
    lDocumentLayout->addWidget(lOpen);
    auto* lUpdate = new QPushButton(T("Update", "Bijwerken"), pDocument);
    lUpdate->setObjectName("btnDocumentUpdate");
    lDocumentLayout->addWidget(lUpdate);
    auto* lDelete = new QPushButton(T("Delete", "Verwijderen"), pDocument);
    lDelete->setObjectName("Button1");
    lDocumentLayout->addWidget(lDelete);
    lDocumentLayout->addStretch(1);
    PageList->addWidget(pDocument);

    pMenu = new QMenu(this);
    // The action is added to the frame as well as to the menu, so its shortcut works while the
    // menu is closed; a null menu gives an action for keys and buttons only. The callback is
    // copied into the connection because it has to outlive the constructor.
    const auto lAction = [this](QMenu* aMenu, const QString& aCaption, const char* aName,
                                std::function<void()> aRun) {
        auto* a = new QAction(aCaption, this);
        a->setObjectName(QString::fromUtf8(aName));
        QObject::connect(a, &QAction::triggered, this, [aRun] { RunGuarded(aRun); });
        if (aMenu) aMenu->addAction(a);
        addAction(a);
        return a;
    };
    QMenu* lZoom = pMenu->addMenu(QStringLiteral("Zoom"));
    acZoomPage = lAction(lZoom, T("Page", "Pagina"), "acZoomPage", [this] { SetZoom("Page"); });
    acZoomWidth = lAction(lZoom, T("Width", "Breedte"), "acZoomWidth", [this] { SetZoom("Width"); });
    acZoom50 = lAction(lZoom, QStringLiteral("50%"), "acZoom50", [this] { SetZoom("50"); });
    acZoomIn = lAction(lZoom, T("Zoom In", "Zoom in"), "acZoomIn", [this] { ZoomIn(); });
    acZoomOut = lAction(lZoom, T("Zoom Out", "Zoom uit"), "acZoomOut", [this] { ZoomOut(); });
    for (QAction* a : {acZoomPage, acZoomWidth, acZoom50})
        a->setCheckable(true);
    acRotateLeft = lAction(pMenu, T("Rotate left", "Roteer links"), "acRotateLeft", [this] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // A quarter turn to the left is passed as 270 degrees, against 90 for the turn to the
        // right.
        fImage->Rotate(270);
        QApplication::restoreOverrideCursor();
    });
    acRotateRight = lAction(pMenu, T("Rotate right", "Roteer rechts"), "acRotateRight", [this] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        fImage->Rotate(90);
        QApplication::restoreOverrideCursor();
    });
    acPrint = lAction(pMenu, T("&Print current page", "&Printen huidige pagina"), "acPrint",
                      [this] { PrintDocument("", true); });
    acPrintAll = lAction(pMenu, T("Print all pages", "&Printen alles pagina's"), "acPrintAll",
                         [this] { PrintDocument("", false); });
    acSaveToFile = lAction(pMenu, QStringLiteral("Save To File"), "acSaveToFile", [this] {
        // An empty name ends the action without writing. QImage reports a failed save by its
        // result alone, so that is turned into an error here.
        const std::string lFile = AskFileName()(*this, "Save Image", "Tiff files (*.tif)", "", true);
        if (!lFile.empty() && !fImage->Image().save(QStr(lFile), "TIFF"))
            RaiseUserErrorFmt("Cannot write %s.", {lFile});
    });
    acNextPage = lAction(pMenu, T("Next page", "Volgende pagina"), "acNextPage", [this] {
        // The check is repeated here because the enabled state is only as fresh as the last
        // UpdateActions.
        if (DocumentHandler().HasNextPage())
            DocumentHandler().SetActivePageNr(DocumentHandler().ActivePageNr() + 1);
    });
    acPriorPage = lAction(pMenu, T("Prior page", "Vorige pagina"), "acPriorPage", [this] {
        if (DocumentHandler().HasPriorPage())
            DocumentHandler().SetActivePageNr(DocumentHandler().ActivePageNr() - 1);
    });
    acNextPage->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period));
    acPriorPage->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // Tests isHidden rather than isVisible, since the latter is also false when just a parent is
    // not shown, and the panel would then not toggle.
    acToggleInfo =
        lAction(nullptr, QString(), "acToggleInfo", [this] { pnlInfo->setVisible(pnlInfo->isHidden()); });
    acToggleInfo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F11));
    acDocOpenDocument =
        lAction(nullptr, T("Open", "Openen"), "acDocOpenDocument", [this] { OpenDocumentFile(); });
    acDocUpdateDocument =
        lAction(nullptr, T("Update", "Bijwerken"), "acDocUpdateDocument", [this] { UpdateDocumentFile(); });
    acDocDeleteDocument =
        lAction(nullptr, T("Delete", "Verwijderen"), "acDocDeleteDocument", [this] { DeleteDocument(); });
    pmActions = pMenu->addMenu(T("Actions", "Acties"));
    acDeleteDocument =
        lAction(pmActions, T("Delete", "Verwijderen"), "acDeleteDocument", [this] { DeleteDocument(); });
    for (QAction* a : {acNextPage, acPriorPage, acToggleInfo})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The buttons trigger the actions instead of calling the methods, so a click gets the same
    // guarded run and a disabled action ignores it.
    QObject::connect(lOpen, &QPushButton::clicked, acDocOpenDocument, &QAction::trigger);
    QObject::connect(lUpdate, &QPushButton::clicked, acDocUpdateDocument, &QAction::trigger);
    QObject::connect(lDelete, &QPushButton::clicked, acDocDeleteDocument, &QAction::trigger);
    // A QPushButton does not follow an action by itself, so each change of the action's enabled or
    // visible state is copied to its button.
    for (auto [lButton, lFor] : {std::pair{lOpen, acDocOpenDocument}, std::pair{lUpdate, acDocUpdateDocument},
                                 std::pair{lDelete, acDocDeleteDocument}})
        QObject::connect(lFor, &QAction::changed, lButton, [lButton, lFor] {
            lButton->setEnabled(lFor->isEnabled());
            lButton->setVisible(lFor->isVisible());
        });
    QObject::connect(fImage, &QWidget::customContextMenuRequested, this, [this](const QPoint& aAt) {
        // The states are worked out again just before the menu opens, since the document may have
        // changed since the last time.
        UpdateActions();
        pMenu->popup(fImage->mapToGlobal(aAt));
    });
    acSaveToFile->setVisible(Session() && Session()->User().IsSuperUser());
    // The opener is a replaceable member; OpenDocumentFile skips this step when it is empty.
    OpenFile = [](const std::string& aFileName) {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QStr(aFileName))))
            RaiseUserErrorFmt("Het bestand kan niet geopend worden op deze computer. (%s)", {aFileName});
    };
    // the documents the session's message server sends
    fServer = std::make_unique<TcCEReplyListener>(Session(),
                                                  [this](int32_t aCommand, TStream& aData, bool& aHandled) {
                                                      ServerCommand(aCommand, aData, aHandled);
                                                  });
    // Any value other than PAGE, in upper or lower case, gives the page width.
    const std::string lZoomAttribute = UpperCase(Handler()->BaseFrameDef().AttributeAsString("Zoom"));
    if (lZoomAttribute == "PAGE")
        SetZoom("Page");
    else
        SetZoom("Width");
    // Raises the requested size to at least 300 by 300 and leaves a larger one alone.
    fRequestedHeight = std::max(fRequestedHeight, 300);
    fRequestedWidth = std::max(fRequestedWidth, 300);
    FinishConstruction();
    // Needs all the actions above, so it can run only at the end.
    UpdateActions();
}

TfrDocument::~TfrDocument() {
    // The listener's callback uses this frame, so it goes first and no reply can reach a frame
    // that is being taken down.
    fServer.reset();
    // The override cursor belongs to the whole application; a frame closed while waiting would
    // otherwise leave the wait cursor behind.
    SetWaitCursor(false);
    DeleteOpenedFile();
    // the page files of earlier days go
    std::error_code lError;
    // The limit is 24 hours, not midnight: a file written 23 hours ago stays and one of 25 hours
    // ago goes.
    const auto lYesterday = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    // With the error code given, a folder that was never made yields an empty loop instead of an
    // exception.
    for (const auto& lEntry : std::filesystem::directory_iterator(DocumentsFolder(), lError))
        if (lEntry.is_regular_file(lError) && lEntry.last_write_time(lError) < lYesterday)
            std::filesystem::remove(lEntry.path(), lError);
}

// Gives a reference, so callers need no null check; a handler of another type raises an internal
// error.
TcDocumentFrameHandler& TfrDocument::DocumentHandler() const {
    auto* lHandler = dynamic_cast<TcDocumentFrameHandler*>(Handler());
    if (!lHandler) RaiseInternalError("TfrDocument.Handler", "Document frame handler expected.");
    return *lHandler;
}

// Being on the picture page is not enough, since PageChanged clears the view when the data cannot
// be decoded.
bool TfrDocument::ShowsPicture() const {
    return PageList->currentWidget() == pImage && !fImage->IsEmpty();
}

QWidget* TfrDocument::GetFirstControl() {
    return fImage;
}

void TfrDocument::FocusFirstControl() {
    // A document can arrive long after it was requested. The focus moves only if this window is
    // the active one, so the user is not pulled away from another.
    if (isVisible() && fImage->isVisible() && window()->isActiveWindow()) fImage->setFocus();
}

// Derives every state from the handler, the user's permissions and fOpenDocument and remembers
// nothing itself. Code that changes one of these has to call it again.
void TfrDocument::UpdateActions() {
    TcDocumentFrameHandler& lHandler = DocumentHandler();
    const bool lActive = lHandler.ActivePage() != nullptr;
    const bool lMayPrint = Session() && Session()->User().HasPermission("PRINT_FROM_DA");
    const bool lJpg = lActive && SameText(lHandler.ActivePage()->fDataType, "JPG");
    acNextPage->setEnabled(lHandler.HasNextPage());
    acPriorPage->setEnabled(lHandler.HasPriorPage());
    acRotateLeft->setEnabled(lActive);
    acRotateRight->setEnabled(lActive);
    // A page of type JPG can be printed on its own without the print permission; printing all
    // pages requires that permission for each type.
    acPrint->setEnabled(lActive && lHandler.CurrentPageContainsImage() && (lMayPrint || lJpg));
    acPrintAll->setEnabled(lActive && lMayPrint);
    acSaveToFile->setEnabled(lActive);
    acDocOpenDocument->setEnabled(lActive);
    // There is something to send back only after OpenDocumentFile has written the page to a file.
    acDocUpdateDocument->setEnabled(!fOpenDocument.empty());
    acDocDeleteDocument->setEnabled(lActive && MayDelete());
    // The permission alone decides whether the item shows; whether it is enabled also depends on
    // an active page.
    acDocDeleteDocument->setVisible(MayDelete());
    acDeleteDocument->setEnabled(lHandler.Document() && MayDelete());
    // the menu "Actions" shows when one of its items does
    acDeleteDocument->setVisible(MayDelete());
    pmActions->menuAction()->setVisible(acDeleteDocument->isVisible());
}

bool TfrDocument::MayDelete() const {
    return Session() && Session()->User().HasPermission("DELETE_FROM_DA");
}

void TfrDocument::SetWaitCursor(bool aOn) {
    // Qt stacks override cursors, and each one set needs one restore. Two requests in a row would
    // otherwise set two while the reply takes off one.
    if (aOn == fWaitCursor) return;
    fWaitCursor = aOn;
    if (aOn)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// Sets aHandled only for a command this frame has acted on. A document it did not wait for, or a
// reload with no document shown, leaves the flag as it came.
void TfrDocument::ServerCommand(int32_t aCommand, TStream& aData, bool& aHandled) {
    if (aCommand == cmdDocument || aCommand == cmdDocumentRequest) {
        SetWaitCursor(false);
        // the first waiting frame takes the document; the others wait on
        if (!fWaitingForDocument) return;
        // Cleared before the stream is read, so data that raises an error does not leave the frame
        // waiting for a next document.
        fWaitingForDocument = false;
        aHandled = true;
        auto lDocument = std::make_unique<TcDocument>();
        // a stream that cannot be read leaves the document shown before
        lDocument->LoadFromStream(aData);
        DocumentHandler().SetDocument(std::move(lDocument));
        fRequestedDocument = 0;
    } else if (aCommand == cmdDocumentReload) {
        if (TcDocument* lDocument = DocumentHandler().Document()) {
            aHandled = true;
            // Fetches the shown document again by its ID.
            DocumentHandler().LoadDocument(lDocument->fID);
        }
    } else if (aCommand == cmdDocumentMessage) {
        aHandled = true;
        const std::string lText = ReadStringFromStream(aData);
        if (Session()) Session()->ShowMessage(lText);
    }
}

// Returns as soon as the request is sent; the document itself arrives later through ServerCommand.
// A frame that reads its images straight from the database may not use this path.
void TfrDocument::LoadDocument(int aDocumentID) {
    if (DocumentHandler().DirectDatabaseImageAccess())
        RaiseDeveloperError("Cannot load document in a frame with DirectDatabaseImageAccess");
    // the document comes from the message server
    fWaitingForDocument = true;
    // The waiting state is complete before the request goes out, so a reply cannot find the frame
    // unprepared.
    fRequestedDocument = aDocumentID;
    TcCEClient* lClient = fServer ? fServer->Client() : nullptr;
    if (!lClient || !lClient->SendLine(cmdDocumentRequest, std::to_string(aDocumentID))) {
        // nobody would answer: the frame says so rather than wait for ever
        fWaitingForDocument = false;
        fRequestedDocument = 0;
        lblPage->setText(
            QString::fromUtf8(Session() && Session()->Language() == lNL
                                  ? "Het document kan niet opgehaald worden: er is geen berichtenserver."
                                  : "The document cannot be fetched: there is no message server."));
        return;
    }
    // Reached only when the request was sent, because only then is there a reply to take the wait
    // cursor off again.
    SetWaitCursor(true);
}

void TfrDocument::DocumentChanged() {
    fWaitingForDocument = false;
    TcDocument* lDocument = DocumentHandler().Document();
    if (!lDocument || lDocument->fID == fRequestedDocument) return;
    lNotes->setText(QStr(lDocument->fDescription));
    lNotes->setVisible(!lDocument->fDescription.empty());
}

// The path is forgotten even if the file cannot be removed, for instance because another program
// holds it open. The destructor's sweep of files over a day old can pick up what is left.
void TfrDocument::DeleteOpenedFile() {
    if (fOpenDocument.empty()) return;
    std::error_code lError;
    std::filesystem::remove(fOpenDocument, lError);
    fOpenDocument.clear();
}

void TfrDocument::PageChanged() {
    // The opened file belongs to the page shown before. Clearing its path keeps
    // UpdateDocumentFile, which takes the ID of the active page, from storing that file under
    // another page.
    DeleteOpenedFile();
    TcDocumentFrameHandler& lHandler = DocumentHandler();
    TcDocument* lDocument = lHandler.Document();
    fPageError.clear();
    if (!lDocument) return;
    const bool lDutch = Session() && Session()->Language() == lNL;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TcPage* lPage = lHandler.ActivePage();
    // The page number counts from 0, so the first of three pages reads as 1/3.
    if (lPage)
        lblPage->setText(QString::fromUtf8(lDutch ? "Pagina %1/%2" : "Page %1/%2")
                             .arg(lHandler.ActivePageNr() + 1)
                             .arg(lDocument->fPages.size()));
    if (lPage && IsPictureType(lPage->fDataType)) {
        PageList->setCurrentWidget(pImage);
        try {
            fImage->SetImage(DecodePicture(lPage->fData, lPage->fDataType));
        } catch (const EUser& e) {
            // the page stays in the list; the view says why it is empty
            fImage->Clear();
            fPageError = e.Message();
            lblPage->setText(lblPage->text() + " - " + QStr(fPageError));
        }
        // A JPG page goes back to the whole-page view each time it is shown, whatever zoom was
        // chosen before; other types keep the current zoom.
        if (SameText(lPage->fDataType, "JPG")) SetZoom("Page");
    } else {
        PageList->setCurrentWidget(pDocument);
        // The file name stands in only when the description is empty and there is a page to take
        // it from; otherwise the label gets the description, even an empty one.
        lDocumentName->setText(
            QStr(lDocument->fDescription.empty() && lPage ? lPage->fFileName : lDocument->fDescription));
    }
    QApplication::restoreOverrideCursor();
    UpdateActions();
    if (fFocusImageOnPageChange || Handler()->BaseFrameDef().GetYNAttribute(cAttrAutoFocusImage))
        FocusFirstControl();
}

// Empties just what is on screen and removes the opened file; the handler's document and a pending
// request are not touched.
void TfrDocument::ClearDocument() {
    DeleteOpenedFile();
    lDocumentName->clear();
    fImage->Clear();
    lNotes->clear();
    lNotes->hide();
    lblPage->clear();
    fPageError.clear();
}

void TfrDocument::SetImageCentered(bool aCentered) {
    fImage->SetCentered(aCentered);
}

// Takes a percentage or the words Page and Width. "50" sets the percentage and ticks its menu
// item, while "75" sets it with no item ticked. Zero or unknown text leaves the view as it is but
// still clears the ticks.
void TfrDocument::SetZoom(const std::string& aZoom) {
    for (QAction* a : {acZoom50, acZoomWidth, acZoomPage})
        a->setChecked(false);
    int lPercentage = 0;
    if (TryStrToInt(aZoom, lPercentage) && lPercentage != 0) {
        fImage->SetZoom(lPercentage);
        acZoom50->setChecked(lPercentage == 50);
    } else if (SameText(aZoom, "Page")) {
        fImage->SetZoomMode(TcPictureView::TZoomMode::zmFitPage);
        acZoomPage->setChecked(true);
    } else if (SameText(aZoom, "Width")) {
        fImage->SetZoomMode(TcPictureView::TZoomMode::zmFitWidth);
        acZoomWidth->setChecked(true);
    }
}

void TfrDocument::ZoomIn() {
    const bool lPercentage = fImage->ZoomMode() == TcPictureView::TZoomMode::zmPercentage;
    // Steps are 25, or 10 at a percentage of 50 or less: 50 goes to 60 and 60 to 85. From a fitted
    // view the step is 25 whatever the scale, and the view changes to a percentage.
    const int lStep = !lPercentage || fImage->Zoom() > 50 ? 25 : 10;
    const int lZoom = static_cast<int>(std::lround(fImage->Zoom())) + lStep;
    if (lZoom > 0) fImage->SetZoom(lZoom);
}

void TfrDocument::ZoomOut() {
    const bool lPercentage = fImage->ZoomMode() == TcPictureView::TZoomMode::zmPercentage;
    const int lStep = !lPercentage || fImage->Zoom() > 50 ? 25 : 10;
    // The step depends on the zoom before the change: 60 goes to 35, then 25, 15 and 5. The next
    // result would be -5, so the zoom stays at 5.
    const int lZoom = static_cast<int>(std::lround(fImage->Zoom())) - lStep;
    if (lZoom > 0) fImage->SetZoom(lZoom);
}

// Takes a page number from 0. No document, a number out of range or a type that is not a picture
// gives a null image, which PrintTo leaves as an empty sheet.
QImage TfrDocument::PageImage(int aPage) const {
    TcDocument* lDocument = DocumentHandler().Document();
    if (!lDocument || aPage < 0 || aPage >= static_cast<int>(lDocument->fPages.size())) return {};
    const TcPage& lPage = *lDocument->fPages[static_cast<size_t>(aPage)];
    return IsPictureType(lPage.fDataType) ? DecodePicture(lPage.fData, lPage.fDataType) : QImage();
}

void TfrDocument::PrintTo(QPrinter& aPrinter, bool aCurrentPageOnly) {
    TcDocumentFrameHandler& lHandler = DocumentHandler();
    if (!lHandler.Document() || !lHandler.ActivePage()) return;
    const int lActive = lHandler.ActivePageNr();
    // The active page is printed from the image in the view, so it is not decoded again; the other
    // pages are decoded one at a time in the loop.
    const QImage lShown = fImage->Image();
    // The orientation is chosen once, from the shown picture, and holds for the whole job: a wide
    // active page puts the other pages in landscape too.
    aPrinter.setPageOrientation(!lShown.isNull() && lShown.width() > lShown.height() ? QPageLayout::Landscape
                                                                                     : QPageLayout::Portrait);
    aPrinter.setDocName(windowTitle().isEmpty() ? QStringLiteral("Document") : windowTitle());
    QPainter lPainter;
    if (!lPainter.begin(&aPrinter)) RaiseUserError("The printer cannot be used.");
    const int lFirst = aCurrentPageOnly ? lActive : 0;
    const int lLast = aCurrentPageOnly ? lActive : static_cast<int>(lHandler.Document()->fPages.size()) - 1;
    for (int i = lFirst; i <= lLast; ++i) {
        const QImage lImage = i == lActive ? lShown : PageImage(i);
        // The painter starts on the first sheet, so a new one is needed only from the second page
        // on. It comes before the null test, so a page without a picture still takes up a sheet
        // and the count stays in step.
        if (i > lFirst) aPrinter.newPage();
        if (lImage.isNull()) continue;
        const QRect lArea = lPainter.viewport();
        QSize lSize = lImage.size();
        // Enlarges or shrinks to the largest size that fits without distortion: 1000 by 2000 in an
        // area of 2000 by 3000 becomes 1500 by 3000, placed at the top left.
        lSize.scale(lArea.size(), Qt::KeepAspectRatio);
        lPainter.drawImage(QRect(lArea.topLeft(), lSize), lImage);
    }
    lPainter.end();
    // The printer belongs to the caller, so a landscape job does not leave its orientation behind.
    aPrinter.setPageOrientation(QPageLayout::Portrait);
}

void TfrDocument::PrintDocument(const std::string& aPaperCode, bool aCurrentPageOnly) {
    (void)aPaperCode;
    // Checked first, so that a computer without a printer gives a clear message instead of a
    // failing print job.
    if (QPrinterInfo::defaultPrinter().isNull()) RaiseUserError("No printer is installed.");
    QPrinter lPrinter(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
    PrintTo(lPrinter, aCurrentPageOnly);
}

void TfrDocument::SaveToPDF(const std::string& aFileName, const std::string& aDocumentCreator,
                            const std::string& aDocumentProducer, const std::string& aDocumentAuthor,
                            const std::string& aDocumentTitle, const std::string& aDocumentSubject) {
    TcDocument* lDocument = DocumentHandler().Document();
    if (!lDocument) return;
    const TcPdfDocumentInfo lInfo{aDocumentCreator, aDocumentProducer, aDocumentAuthor, aDocumentTitle,
                                  aDocumentSubject};
    SaveImagesAsPdf(aFileName, lInfo, static_cast<int>(lDocument->fPages.size()), [&](int aImageNo) {
        // The writer asks for images counted from 1, so image 1 is page 0 of the list.
        const TcPage& lPage = *lDocument->fPages[static_cast<size_t>(aImageNo - 1)];
        // TIFF pages are decoded straight to a raster; the other types go through a QImage and are
        // converted to 8-bit RGB.
        if (SameText(lPage.fDataType, "TIF") || SameText(lPage.fDataType, "TIFF"))
            return DecodePageImage(lPage.fDataType, lPage.fData);
        return ImageToRaster(DecodePicture(lPage.fData, lPage.fDataType));
    });
}

void TfrDocument::OpenDocumentFile() {
    TcPage* lPage = DocumentHandler().ActivePage();
    if (!lPage) return;
    // Only one opened file is tracked at a time, so the previous one goes before its path is
    // overwritten.
    DeleteOpenedFile();
    std::error_code lError;
    std::filesystem::create_directories(DocumentsFolder(), lError);
    // the name is made here: a stored type can carry no folder into it
    const std::string lType = ConvertToIdentifier(lPage->fDataType);
    // The name comes from the page ID, so opening the same page again replaces its file instead of
    // adding another.
    const std::filesystem::path lFile = DocumentsFolder() / (std::to_string(lPage->fID) + "." + lType);
    {
        // The inner block closes the stream, and so flushes it, before another program is asked to
        // open the file.
        std::ofstream lOut(lFile, std::ios::binary | std::ios::trunc);
        lOut.write(lPage->fData.data(), static_cast<std::streamsize>(lPage->fData.size()));
        if (!lOut) RaiseUserError("Het bestand kan niet opgeslagen worden.");
    }
    fOpenDocument = lFile.string();
    // The path has just been set, which is what enables the Update action.
    UpdateActions();
    if (OpenFile) OpenFile(fOpenDocument);
}

void TfrDocument::UpdateDocumentFile() {
    TcPage* lPage = DocumentHandler().ActivePage();
    if (!lPage || fOpenDocument.empty()) return;
    std::error_code lError;
    // The file has been in the hands of another program, which may have moved or deleted it since
    // it was written.
    if (!std::filesystem::is_regular_file(fOpenDocument, lError))
        RaiseUserError("Het bestand kan niet gevonden worden.");
    std::string lBytes;
    {
        std::ifstream lIn(fOpenDocument, std::ios::binary);
        lBytes.assign(std::istreambuf_iterator<char>(lIn), std::istreambuf_iterator<char>());
        if (lIn.bad()) RaiseUserError("Het bestand kan niet gevonden worden.");
    }
    TMemoryStream lStream;
    // The message is the page ID followed directly by the file's bytes, with no length in between.
    lStream.WriteInt32(lPage->fID);
    lStream.WriteBuffer(lBytes.data(), lBytes.size());
    TcCEClient* lClient = fServer ? fServer->Client() : nullptr;
    if (!lClient || !lClient->SendStream(cmdDocumentUpdate, lStream))
        RaiseUserError("The message server cannot be reached; the document was not updated.");
    // The page in memory takes the new bytes only after the send succeeded; a failure raises above
    // and keeps the old ones.
    lPage->fData = std::move(lBytes);
    // The old read position refers to the replaced bytes, so reading starts again at the
    // beginning.
    lPage->fDataPosition = 0;
}

void TfrDocument::DeleteDocument() {
    TcDocument* lDocument = DocumentHandler().Document();
    // MayDelete is false without a session, which is why Session() can be used below without a
    // check.
    if (!lDocument || !MayDelete()) return;
    if (!Session()->MessageDialogConfirmation("Weet u zeker dat u dit document wilt wissen?")) return;
    const int32_t lID = lDocument->fID;
    TcCEClient* lClient = fServer ? fServer->Client() : nullptr;
    // The connection is tested before the database is touched, so an unreachable server leaves the
    // log lines alone.
    if (!lClient || !lClient->CanConnect())
        RaiseUserError("The message server cannot be reached; the document was not deleted.");
    // the log lines that point to the document go with it
    auto lLines = CT().CreateQry("DELETE FROM Actie WHERE Orv$Document = :ID");
    lLines->ParamByName("ID").SetAsInteger(lID);
    lLines->Execute();
    if (!lClient->SendLine(cmdDocumentDelete, std::to_string(lID)))
        RaiseUserError("The message server cannot be reached; the document was not deleted.");
    // Committed only after the delete command was sent: a failed send raises above, before the
    // removal of the log lines is made final. The retaining form keeps the transaction open for
    // further use.
    CT().CommitRetaining();
    DocumentHandler().SetDocument(nullptr);
}

} // namespace vor
