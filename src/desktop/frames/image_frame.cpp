/*
 * Shows the picture held in a record, and loads it from or saves it to a file. Two columns work
 * together: one holds the bytes, the other the format word that decoding depends on. Dataset rules
 * drive the display: moving to another record or changing either column runs `ShowImage`, and
 * changes of the edit state refresh the menu actions. `LoadImage` writes both columns and leaves
 * posting to others. A picture that cannot be decoded gives a message under the view.
 */
#include "desktop/frames/image_frame.hpp"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>
#include <filesystem>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "db/dataset/fields.hpp"
#include "desktop/base_windows.hpp"
#include "desktop/controls/edit_controls.hpp"
#include "desktop/picture_view.hpp"
#include "desktop/style_guide_win.hpp"
#include "platform/handlers/base_handler.hpp"
#include "platform/handlers/content_frame_handlers.hpp"
#include "platform/metadata/dataset_rules.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/rules/rules.hpp"
#include "platform/session/base_session.hpp"

namespace vor {

TfrDefaultImage::TfrDefaultImage(const TcFrameCreateArgs& aArgs) : TfrBaseDefault(aArgs) {
    auto* lLayout = new QVBoxLayout(MainArea());
    lLayout->setContentsMargins(0, 0, 0, 0);
    pnlSpacer = new QWidget(MainArea());
    pnlSpacer->setObjectName("pnlSpacer");
    pnlSpacer->setAutoFillBackground(true);
    QPalette lPalette = pnlSpacer->palette();
    lPalette.setColor(QPalette::Window, DesktopColor(Session()->SG().FieldNormalColor()));
    pnlSpacer->setPalette(lPalette);
    auto* lSpacerLayout = new QVBoxLayout(pnlSpacer);
    lSpacerLayout->setContentsMargins(1, 1, 1, 1);
    lLayout->addWidget(pnlSpacer);
    fImage = new TcPictureView(pnlSpacer);
    fImage->setObjectName("Image");
    fImage->SetZoomMode(TcPictureView::TZoomMode::zmFitPage);
    // With this policy Qt builds the context menu from the widget's own actions, so `addAction` is
    // enough and the order of the calls below is the order of the menu.
    fImage->setContextMenuPolicy(Qt::ActionsContextMenu);
    lSpacerLayout->addWidget(fImage);
    fError = new QLabel(pnlSpacer);
    fError->setTextFormat(Qt::PlainText);
    fError->setObjectName("lblError");
    fError->setWordWrap(true);
    fError->hide();
    lSpacerLayout->addWidget(fError);

    const auto lAction = [this](const char* aName, const char* aCaption, std::function<void()> aRun) {
        auto* a = new QAction(QString::fromUtf8(aCaption), this);
        a->setObjectName(QString::fromUtf8(aName));
        // `aRun` is captured by value because the action fires long after this constructor has
        // returned.
        QObject::connect(a, &QAction::triggered, this, [aRun] { RunGuarded(aRun); });
        fImage->addAction(a);
        return a;
    };
    acFitHeight = lAction("acFitHeight", "Fit To Height",
                          [this] { fImage->SetZoomMode(TcPictureView::TZoomMode::zmFitHeight); });
    acFitToPage = lAction("acFitToPage", "Fit To Page",
                          [this] { fImage->SetZoomMode(TcPictureView::TZoomMode::zmFitPage); });
    acOriginalSize = lAction("acOriginalSize", "Original Size", [this] { fImage->SetZoom(100); });
    auto* lSeparator = new QAction(this);
    lSeparator->setSeparator(true);
    fImage->addAction(lSeparator);
    acLoadImage = lAction("acLoadImage", "Load Image", [this] { LoadImage(); });
    acSaveImage = lAction("acSaveImage", "Save Image", [this] { SaveImage(); });

    // The rules are added to the dataset and the handler's owner, and nothing here takes them out
    // again. Their callbacks therefore hold a `QPointer`, which turns null once the frame is
    // destroyed, and then do nothing.
    QPointer<TfrDefaultImage> lSelf(this);
    auto lShow = [lSelf] {
        if (lSelf) lSelf->ShowImage();
    };
    TcImageFrameHandler& lHandler = ImageHandler();
    if (TcMetadataset* lMDS = Handler()->MDS()) {
        lMDS->Rules().Add(drAfterScroll, rpNormal, TcEmptyMethod(lShow));
        // Both columns have to exist in the handler; their field names are read without a check
        // here and in the methods below.
        for (TcColumnInfo* lColumn : {lHandler.ImageColumn(), lHandler.ImageTypeColumn()})
            lMDS->Rules().Add(crOnChange, lColumn->Fieldname, rpNormal,
                              TcFieldNotifyMethod([lShow](TField&) { lShow(); }));
        // These events change what the user may do, not which picture is shown, so they refresh
        // the actions without decoding again.
        for (TRuleType lEvent : {drAfterEdit, drAfterPost, drAfterCancel, drAfterInsert})
            lMDS->Rules().Add(lEvent, rpNormal, TcEmptyMethod([lSelf] {
                                  if (lSelf) lSelf->UpdateActions();
                              }));
    }
    // Lets the owner's LOADIMAGE action take the same path as the menu item, file dialog included.
    Handler()->Owner().Rules().Add(rAction, "LOADIMAGE", rpNormal, TcEmptyMethod([lSelf] {
                                       if (lSelf) lSelf->LoadImage();
                                   }));
    fRequestedHeight = std::max(fRequestedHeight, 200);
    fRequestedWidth = std::max(fRequestedWidth, 200);
    FinishConstruction();
    // Needs the load and save actions to exist, so it can run only after they are made.
    UpdateActions();
}

TcImageFrameHandler& TfrDefaultImage::ImageHandler() const {
    auto* lHandler = dynamic_cast<TcImageFrameHandler*>(Handler());
    if (!lHandler) RaiseInternalError("TfrDefaultImage.Handler", "Image frame handler expected.");
    return *lHandler;
}

std::string TfrDefaultImage::FieldName() const {
    return ImageHandler().ImageColumn()->Fieldname;
}

std::string TfrDefaultImage::PictureError() const {
    // `isHidden` tells whether the label itself was hidden, whereas `isVisible` would also be
    // false while the window is not shown and would lose the message.
    return fError->isHidden() ? std::string() : StdStr(fError->text());
}

QWidget* TfrDefaultImage::GetFirstControl() {
    return fImage;
}

void TfrDefaultImage::FocusFirstControl() {
    if (fImage->isVisible()) fImage->setFocus();
}

void TfrDefaultImage::UpdateActions() {
    TcMetadataset* lMDS = Handler()->MDS();
    TcImageFrameHandler& lHandler = ImageHandler();
    const bool lOpen = lMDS && lMDS->Active();
    // The menu item asks for edit mode first, while `LoadImage` called in another way starts
    // editing itself.
    acLoadImage->setEnabled(lOpen && lMDS->InEditMode() && !lHandler.ImageFieldsReadOnly());
    TField* lType = lOpen ? lMDS->FindField(lHandler.ImageTypeColumn()->Fieldname) : nullptr;
    // Saving depends on the type column alone, the same test `SaveImage` makes before it asks for
    // a name.
    acSaveImage->setEnabled(lType && !lType->IsNull());
}

void TfrDefaultImage::ShowImage() {
    UpdateActions();
    // View and message are emptied before the checks, so that each early return leaves a blank
    // frame and not the previous record's picture.
    fImage->Clear();
    fError->hide();
    TcMetadataset* lMDS = Handler()->MDS();
    if (!lMDS || !lMDS->Active()) return;
    TcImageFrameHandler& lHandler = ImageHandler();
    TField* lPicture = lMDS->FindField(lHandler.ImageColumn()->Fieldname);
    TField* lType = lMDS->FindField(lHandler.ImageTypeColumn()->Fieldname);
    if (!lPicture || !lType) return;
    const std::string lFormat = Trim(lType->AsString());
    // The type "TXT" counts as no picture, so such a record shows blank without an error message.
    if (lFormat.empty() || lPicture->IsNull() || SameText(lFormat, "TXT")) return;
    const std::string lBytes = lPicture->AsString();
    if (lBytes.empty()) return;
    // Only `EUser` becomes a message in the frame; other exceptions go on to the caller.
    try {
        fImage->SetImage(DecodePicture(lBytes, lFormat));
    } catch (const EUser& e) {
        // the record stays usable; the view says why it is empty
        fError->setText(QStr(e.Message()));
        fError->show();
    }
}

void TfrDefaultImage::LoadImage(const std::string& aFileName) {
    TcMetadataset* lMDS = Handler()->MDS();
    TcImageFrameHandler& lHandler = ImageHandler();
    // A call without an open dataset or with read-only fields ends silently, before any dialog
    // appears.
    if (!lMDS || !lMDS->Active() || lHandler.ImageFieldsReadOnly()) return;
    std::string lFile = aFileName;
    if (lFile.empty())
        lFile = AskFileName()(
            *this, "Load image",
            "All image files (*.bmp *.jpg *.jpeg *.gif *.tif *.tiff *.ico *.png);;All files (*)", "", false);
    // Still empty when the dialog gave no name; returning before `Edit` keeps the record
    // untouched.
    if (lFile.empty()) return;
    if (!lMDS->InEditMode()) lMDS->Edit();
    TField& lPicture = lMDS->FieldByName(lHandler.ImageColumn()->Fieldname);
    TField& lType = lMDS->FieldByName(lHandler.ImageTypeColumn()->Fieldname);
    // The old bytes go before the type changes. A `ShowImage` set off by the type's change rule
    // would otherwise decode the old picture under the new format, such as PNG bytes as "JPG".
    lPicture.Clear();
    // The format comes from the file name and not from the content: "scan.tiff" stores "TIFF". A
    // name without an extension stores an empty type, and `ShowImage` then shows nothing.
    std::string lExtension = std::filesystem::path(lFile).extension().string();
    if (!lExtension.empty() && lExtension.front() == '.') lExtension.erase(0, 1);
    lType.SetAsString(UpperCase(lExtension));
    LoadFieldFromFile(lPicture, lFile);
    ShowImage();
}

void TfrDefaultImage::SaveImage(const std::string& aFileName) {
    TcMetadataset* lMDS = Handler()->MDS();
    TcImageFrameHandler& lHandler = ImageHandler();
    if (!lMDS || !lMDS->Active()) return;
    TField* lType = lMDS->FindField(lHandler.ImageTypeColumn()->Fieldname);
    // Without a type there is no extension to propose. With "JPG" the dialog starts with
    // "Image.JPG".
    if (!lType || lType->IsNull()) return;
    std::string lFile = aFileName;
    if (lFile.empty())
        lFile = AskFileName()(*this, "Save image",
                              "All image files (*.bmp *.jpg *.jpeg *.gif *.tif *.tiff *.png);;All files (*)",
                              "Image." + Trim(lType->AsString()), true);
    if (lFile.empty()) return;
    // The field is handed over without decoding it first, so a picture the view cannot show can
    // still be saved.
    SaveFieldToFile(lMDS->FieldByName(lHandler.ImageColumn()->Fieldname), lFile);
}

} // namespace vor
