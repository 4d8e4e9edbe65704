/*
 * Registers three kinds of web frame and draws them: stored document pages, the picture of a
 * record, and one HTML column. Each CreateFrame fills the frame's table generator with echo lines
 * and objects whose GetHTML runs later, when the page is drawn. Pictures go out in two steps:
 * GetHTML writes an address, and the browser's request for it ends in GenerateDownload, which
 * reads the handler again at that moment. The page buttons change the handler's active page and
 * the zoom buttons change the image item, so the next drawing shows the result.
 */
#include "web/app/web_document_frames.hpp"

#include <mutex>

#include "core/date_time.hpp"
#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "db/dataset/fields.hpp"
#include "platform/documents/document_pages.hpp"
#include "platform/handlers/content_frame_handlers.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/views/frame_defs.hpp"
#include "web/app/base_web_session.hpp"
#include "web/app/html_sanitizer.hpp"
#include "web/app/web_metadataset.hpp"
#include "web/app/web_screens.hpp"
#include "web/file_ranges.hpp"
#include "web/web_connection.hpp"

namespace vor {

namespace {

std::string HandlerURL(const TcWebItem& aItem) {
    return "webvorhandler.dat?WI=" + aItem.WebIdentifier();
}

//! A file name as it may stand in a header between quotes: the last part of
//! a path, printable ASCII without quotes and backslashes.
std::string HeaderFileName(const std::string& aName) {
    // Gives "my_file.pdf" for "C:\scans\my file.pdf": the path goes first, then every character
    // that is not allowed, the space included, turns into an underscore. A character outside ASCII
    // becomes one underscore per byte. The length stays that of the last path part, and a name
    // ending in a slash gives an empty text.
    const size_t slash = aName.find_last_of("/\\");
    std::string name;
    for (char c : slash == std::string::npos ? aName : aName.substr(slash + 1))
        name.push_back(c > 0x20 && c < 0x7F && c != '"' && c != '\\' && c != ';' ? c : '_');
    return name;
}

//! Letters and digits of a stored type code, in lower case ("JPG" gives "jpg").
std::string TypeExtension(const std::string& aDataType) {
    // The result is put behind "File." to make a name, so dots, slashes and spaces in the stored
    // code must not get through; ".JPG " also gives "jpg".
    std::string extension;
    for (char c : LowerCase(Trim(aDataType)))
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) extension.push_back(c);
    return extension;
}

// Both spellings count, in any letter case and with spaces around them, because the stored code is
// compared after Trim and UpperCase.
bool IsTiff(const std::string& aDataType) {
    const std::string type = UpperCase(Trim(aDataType));
    return type == "TIF" || type == "TIFF";
}

//! The answer of a picture or file item: the bytes as an attachment of
//! aFileName typed by its extension, to be kept for an hour. Browsers show no
//! TIFF: a TIFF goes out as the PNG of its page, under the name with ".png".
void SendFile(TcWebConnection& aConnection, std::string aFileName, const std::string& aDataType,
              const std::string& aData) {
    // The bytes and the name have to change together: the content type is derived from the name
    // further down, so PNG bytes under a ".tif" name would be announced as the wrong type.
    if (IsTiff(aDataType)) {
        aConnection.fContent = *PageImagePng(aDataType, aData);
        // Cuts at the last dot, so "scan.2.tif" becomes "scan.2.png", while a name without a dot
        // just gets ".png" added. Callers pass a name without folders, otherwise a dot in a folder
        // name could be taken for the extension.
        const size_t dot = aFileName.find_last_of('.');
        aFileName = (dot == std::string::npos ? aFileName : aFileName.substr(0, dot)) + ".png";
    } else {
        aConnection.fContent = aData;
    }
    // Runs before the name is put between quotes in the header, since a quote or line break in a
    // stored name would otherwise end the value early. MimeTypeOf gets the same cleaned name, so
    // header and type agree.
    aFileName = HeaderFileName(aFileName);
    aConnection.fContentDisposition = "attachment; filename=\"" + aFileName + "\"";
    aConnection.fContentType = MimeTypeOf(aFileName);
    // the type comes from the name: the browser is not to guess another one from the bytes
    aConnection.fCustomHeaders.Add("X-Content-Type-Options=nosniff");
}

// Dates count in days here, so 1.0 / 24 is one hour. Because the browser may keep an answer that
// long, the addresses written by the GetHTML methods carry a page id or record number that changes
// with the picture.
void AnswerForAnHour(TcWebConnection& aConnection) {
    aConnection.fStatusCode = 200;
    aConnection.fExpires = Now() + 1.0 / 24;
}

//! The factory of a frame kind whose handler must be a THandler.
template <class TFrame, class THandler> TcWebFrameFactory Factory() {
    return [](TcBaseFrameHandler& aHandler, TcVorTransaction* aCT, TcwiBaseForm& aForm,
              TcBaseWebSession& aSession) -> TcwiBaseFrame* {
        // Checked once, when the frame is made. The GetHandler methods and
        // TcwiImageFrame::CreateFrame cast with static_cast and rely on this test having passed.
        if (!dynamic_cast<THandler*>(&aHandler))
            RaiseInternalError("RegisterDocumentWebFrameKinds", "The frame's handler is not of its kind.");
        return NewWebItem<TFrame>(aHandler, aCT, aForm, aSession);
    };
}

} // namespace

// May be called repeatedly and from several threads: call_once runs the registrations a single
// time, and other callers wait until they are done. If a registration throws, the flag stays unset
// and the next call tries again.
void RegisterDocumentWebFrameKinds() {
    static std::once_flag registered;
    std::call_once(registered, [] {
        RegisterWebFrameKind(TFrameType::ftDocument, Factory<TcwiDocumentFrame, TcDocumentFrameHandler>());
        RegisterWebFrameKind(TFrameType::ftImage, Factory<TcwiImageFrame, TcImageFrameHandler>());
        RegisterWebFrameKind(TFrameType::ftHTMLEdit, Factory<TcwiHTMLEditFrame, TcHTMLEditFrameHandler>());
    });
}

// ---- document frame ----------------------------------------------------------------

TcwiDocumentFrameImage::TcwiDocumentFrameImage(TcwiDocumentFrame& aFrame, TcBaseWebSession& aSession)
    : TcWebItemTableObject(nullptr, &aFrame, aSession), fFrame(&aFrame), fURL(HandlerURL(*this)) {}

// Three outcomes: a notice when no page is active, an img when the handler says the page is an
// image, and otherwise a link that opens the page in a new window. Both the img and the link lead
// to GenerateDownload.
void TcwiDocumentFrameImage::GetHTML(std::string& aHTML) {
    TcDocumentFrameHandler& handler = fFrame->GetHandler();
    const TcPage* page = handler.ActivePage();
    if (!page) {
        aHTML += "<div class=\"text\">No page selected.</div>";
        return;
    }
    // The page id gives each page its own address, so that after a move from page 7 to page 8 the
    // browser does not show its kept copy of 7. GenerateDownload does not read the parameter; it
    // sends the handler's active page.
    const std::string address = HTMLAttributeEscape(fURL + Format("&page=%d", {page->fID}));
    if (handler.CurrentPageContainsImage()) {
        aHTML += "<img class=\"image\" style=\"" + Format("width: %d%%;", {fZoomFactor}) +
                 "\" alt=\"\" src=\"" + address + "\">";
        return;
    }
    // The link text falls back from the document's description to the page's file name and then to
    // fixed words, so the link is never without a name.
    std::string name = handler.Document() ? handler.Document()->fDescription : std::string();
    if (name.empty()) name = page->fFileName;
    if (name.empty()) name = "the document";
    aHTML += "<div class=\"text\">Click <a href=\"" + address + "\" target=\"_blank\">here</a> to open " +
             HTMLEscape(name) + ".</div>";
}

void TcwiDocumentFrameImage::GenerateDownload(TcWebConnection* aConnection) {
    if (!aConnection) return;
    TcDocumentFrameHandler& handler = fFrame->GetHandler();
    const TcPage* page = handler.ActivePage();
    if (handler.Document() && page) {
        std::string name = page->fFileName;
        // The folder part is removed before the test for an empty name, so a stored "scans/" also
        // falls back to a name made from the type, such as "File.pdf" for "PDF".
        const size_t slash = name.find_last_of("/\\");
        if (slash != std::string::npos) name = name.substr(slash + 1);
        if (name.empty()) name = "File." + TypeExtension(page->fDataType);
        SendFile(*aConnection, name, page->fDataType, page->fData);
    }
    // Also reached when there was no document or page: the answer is then still status 200, with
    // no content set here.
    AnswerForAnHour(*aConnection);
}

namespace {

// One row per TDocumentFrameAction, in the order of that enum, because GetHTML uses the action as
// the index. A new action needs its row at the same position.
struct TDocumentButton {
    const char* Image;
    const char* AccessKey;
};
// Next and both zooms share the access key "."; prior has ",".
constexpr TDocumentButton kDocumentButtons[] = {
    {"prior", ","}, {"next", "."}, {"zoomin", "."}, {"zoomout", "."}};

} // namespace

TcwiDocumentFrameAction::TcwiDocumentFrameAction(TDocumentFrameAction aAction,
                                                 TcDocumentFrameHandler& aHandler,
                                                 TcwiDocumentFrameImage& aImage, TcWebItem& aParent,
                                                 TcBaseWebSession& aSession)
    : TcWebItemTableObject(nullptr, &aParent, aSession), fAction(aAction), fHandler(&aHandler),
      fImage(&aImage) {}

// Decides both how GetHTML draws the button and whether HandleRequest acts, so the two cannot
// disagree on the rule.
bool TcwiDocumentFrameAction::Enabled() const {
    switch (fAction) {
    case dofaPrior:
        return fHandler->HasPriorPage();
    case dofaNext:
        return fHandler->HasNextPage();
    case dofaZoomIn:
        return true;
    case dofaZoomOut:
        // Keeps the zoom above zero. From 50 in steps of 10 the button works down to 20, which
        // gives 10; there 10 < 10 is false and it is disabled.
        return fImage->ZoomStep() < fImage->ZoomFactor();
    }
    return false;
}

void TcwiDocumentFrameAction::GetHTML(std::string& aHTML) {
    const TDocumentButton& button = kDocumentButtons[fAction];
    const std::string image =
        HTMLAttributeEscape(Session().StaticURL(std::string("/images/buttons/") + button.Image));
    aHTML += Indent();
    // The enabled button is an image input named after this item, so a press posts the identifier
    // that leads back to HandleRequest. The disabled one is a plain img without a name, which
    // posts nothing, and takes the picture with the underscore, such as "next_.gif" for
    // "next.gif".
    if (Enabled())
        aHTML += std::string("<input id=\"") + button.Image + "\" class=\"button\" type=\"image\" name=\"" +
                 WebIdentifier() + "\" alt=\"\" src=\"" + image + ".gif\" accesskey=\"" + button.AccessKey +
                 "\">";
    else
        aHTML += std::string("<img id=\"") + button.Image +
                 "\" disabled=\"disabled\" class=\"button\" alt=\"\" src=\"" + image + "_.gif\">";
    aHTML += "\n";
}

TcWebItem* TcwiDocumentFrameAction::HandleRequest(TcWebConnection* aConnection,
                                                  TcWebItem* aRequestingWebItem) {
    (void)aConnection;
    (void)aRequestingWebItem;
    // a button drawn disabled does nothing when its post comes anyway
    if (Enabled()) {
        // Enabled() has just confirmed that a neighbouring page exists or the zoom can shrink, so
        // the steps of one page or one ZoomStep need no range check of their own.
        switch (fAction) {
        case dofaPrior:
            fHandler->SetActivePageNr(fHandler->ActivePageNr() - 1);
            break;
        case dofaNext:
            fHandler->SetActivePageNr(fHandler->ActivePageNr() + 1);
            break;
        case dofaZoomIn:
            fImage->SetZoomFactor(fImage->ZoomFactor() + fImage->ZoomStep());
            break;
        case dofaZoomOut:
            fImage->SetZoomFactor(fImage->ZoomFactor() - fImage->ZoomStep());
            break;
        }
    }
    return GetScreen(true);
}

TcwiDocumentFrame::TcwiDocumentFrame(TcBaseFrameHandler& aHandler, TcVorTransaction* aCT, TcwiBaseForm& aForm,
                                     TcBaseWebSession& aSession)
    : TcwiBaseFrame(nullptr, aHandler, aCT, aForm, aSession) {
    // Called from this constructor's body because, while the base constructor runs, a virtual call
    // cannot yet reach this class's CreateFrame and fImage is not yet initialised.
    RebuildFrame(nullptr);
}

TcDocumentFrameHandler& TcwiDocumentFrame::GetHandler() const {
    return static_cast<TcDocumentFrameHandler&>(Handler());
}

void TcwiDocumentFrame::CreateFrame() {
    TcwiBaseFrame::CreateFrame();
    // Made once and used again by later builds: the zoom is stored in this item, and a new one
    // would fall back to 50. It must exist before the buttons, which take a reference to it.
    if (!fImage) fImage = NewWebItem<TcwiDocumentFrameImage>(*this, Session());
    TcTableGenerator& tg = TGMain();
    TcSpaces& spaces = tg.Spaces();
    auto action = [&](TDocumentFrameAction aAction) {
        tg.Make<TcTableObject>(static_cast<TITableObject*>(
            NewWebItem<TcwiDocumentFrameAction>(aAction, GetHandler(), *fImage, *this, Session())));
    };
    tg.Make<TctoEcho>(spaces.TextInc() + "<div class=\"document\">");
    tg.Make<TctoEcho>(spaces.TextInc() + "<div class=\"navigatorpanel\">");
    // This is the order on the page, independent of the enum: zoom out stands left of zoom in,
    // though dofaZoomIn comes first in TDocumentFrameAction.
    action(dofaPrior);
    action(dofaNext);
    tg.Make<TctoEcho>(spaces.Text() + "<div class=\"spacer\">&nbsp;</div>");
    action(dofaZoomOut);
    action(dofaZoomIn);
    tg.Make<TctoEcho>(spaces.DecText() + "</div>");
    tg.Make<TctoIndent>();
    tg.Make<TcTableObject>(static_cast<TITableObject*>(fImage));
    tg.Make<TctoNewLine>();
    tg.Make<TctoEcho>(spaces.DecText() + "</div>");
}

// ---- image frame -------------------------------------------------------------------

TcwiImageFrameImage::TcwiImageFrameImage(TcwiBaseFrame& aFrame, TcImageFrameHandler& aHandler,
                                         TcBaseWebSession& aSession)
    : TcWebItemTableObject(nullptr, &aFrame, aSession), fFrame(&aFrame), fHandler(&aHandler),
      fURL(HandlerURL(*this)) {}

void TcwiImageFrameImage::GetHTML(std::string& aHTML) {
    TcMetadataset* mds = fHandler->MDS();
    // The record number makes the address differ per record, so moving on loads the new picture
    // instead of the kept one. Without an active dataset it is 0.
    const int recNo = mds && mds->Active() ? mds->RecNo() : 0;
    aHTML += "<img class=\"image\" alt=\"\" style=\"zoom: 100%;\" src=\"" +
             HTMLAttributeEscape(fURL + Format("&recno=%d", {recNo})) + "\">";
}

void TcwiImageFrameImage::GenerateDownload(TcWebConnection* aConnection) {
    if (!aConnection) return;
    TcMetadataset* mds = fHandler->MDS();
    TField* image = mds && mds->Active() && fHandler->ImageColumn()
                        ? mds->ColumnField(*fHandler->ImageColumn())
                        : nullptr;
    TField* type = mds && mds->Active() && fHandler->ImageTypeColumn()
                       ? mds->ColumnField(*fHandler->ImageTypeColumn())
                       : nullptr;
    // Both fields are required, since the type decides the name and whether the bytes are
    // converted. A non-null image also implies that mds is set, so RecordCount can be asked. A
    // type "JPG" goes out as "File.jpg".
    if (image && type && mds->RecordCount() > 0 && !image->IsNull()) {
        const std::string dataType = type->AsString();
        SendFile(*aConnection, "File." + TypeExtension(dataType), dataType, image->AsString());
    }
    AnswerForAnHour(*aConnection);
}

TcwiImageFrame::TcwiImageFrame(TcBaseFrameHandler& aHandler, TcVorTransaction* aCT, TcwiBaseForm& aForm,
                               TcBaseWebSession& aSession)
    : TcwiBaseFrame(nullptr, aHandler, aCT, aForm, aSession) {
    RebuildFrame(nullptr);
}

void TcwiImageFrame::CreateFrame() {
    TcwiBaseFrame::CreateFrame();
    // Kept over rebuilds, so the picture's identifier and with it the start of its address stay
    // the same for the life of the frame.
    if (!fImage)
        fImage =
            NewWebItem<TcwiImageFrameImage>(*this, static_cast<TcImageFrameHandler&>(Handler()), Session());
    TcTableGenerator& tg = TGMain();
    TcSpaces& spaces = tg.Spaces();
    tg.Make<TctoEcho>(spaces.TextInc() + "<div class=\"image\">");
    tg.Make<TctoIndent>();
    tg.Make<TcTableObject>(static_cast<TITableObject*>(fImage));
    tg.Make<TctoNewLine>();
    tg.Make<TctoEcho>(spaces.DecText() + "</div>");
}

// ---- HTML-edit frame ----------------------------------------------------------------

void TctoHTMLEditTextArea::GetHTML(std::string& aHTML) {
    // The class div is opened only for the read-only view, and its closing tag at the end depends
    // on the result of OpenClassDiv, so the tags stay balanced when it opens nothing.
    const bool editable = IsEditable();
    const bool opened = !editable && OpenClassDiv(aHTML);
    // The column keeps what was posted; the page only ever gets the allowed part of it.
    const std::string html = SanitizeHTML(FieldText(true));
    if (editable) {
        // The markup is escaped here because a textarea holds text: a "</textarea>" in it would
        // otherwise close the control. The id "htmledit" is the one GetHeaderHTML selects, so both
        // have to change together.
        aHTML += "<textarea id=\"htmledit\" style=\"width:100%;\" class=\"" +
                 HTMLAttributeEscape(GetEditClass()) + "\" name=\"" + HTMLAttributeEscape(GetIdentifier()) +
                 "\"" + GetReadonlyAttribute() + ">" + HTMLAttributeEscape(html) + "</textarea>";
    } else {
        // Written as markup, without escaping, so formatting shows; this is why the text must have
        // passed SanitizeHTML first.
        aHTML += html.empty() ? std::string("&nbsp;") : html;
    }
    if (opened) aHTML += "</div>\n";
}

TcwiHTMLEditFrame::TcwiHTMLEditFrame(TcBaseFrameHandler& aHandler, TcVorTransaction* aCT, TcwiBaseForm& aForm,
                                     TcBaseWebSession& aSession)
    : TcwiBaseFrame(nullptr, aHandler, aCT, aForm, aSession) {
    RebuildFrame(nullptr);
}

TcHTMLEditFrameHandler& TcwiHTMLEditFrame::GetHandler() const {
    return static_cast<TcHTMLEditFrameHandler&>(Handler());
}

void TcwiHTMLEditFrame::CreateFrame() {
    TcwiBaseFrame::CreateFrame();
    // The text area belongs to one build. Cleared before the early return, so that a build without
    // dataset or column leaves no pointer to the former one for GetHeaderHTML.
    fHTMLEditTextArea = nullptr;
    TcWebMetaDataset* web = WebMDS();
    TcColumnInfo* column = GetHandler().HTMLColumn();
    if (!web || !column) return;
    TcColumnInfoWeb& info = web->Column(*column);
    fHTMLEditTextArea = &TGMain().Make<TctoHTMLEditTextArea>(*web, &info, 0, 0);
    // Makes this text area the edit of its column, replacing whatever edit the column had before.
    info.fEdit = fHTMLEditTextArea;
    const auto* def = dynamic_cast<const TcFrameDef*>(&FrameDef());
    // A defined height loses 70, so 400 gives an editor of 330. Without a height, or with one of
    // 0, it is 230, the same as the default in GetHeaderHTML.
    fHTMLEditTextArea->CustomHeight = def && def->Height() > 0 ? def->Height() - 70 : 230;
}

void TcwiHTMLEditFrame::GetHeaderHTML(std::string& aResult) {
    TcwiBaseFrame::GetHeaderHTML(aResult);
    // CustomHeight is set by CreateFrame, so the header has to be made after the frame is built to
    // carry the right height.
    const int32_t height = fHTMLEditTextArea ? fHTMLEditTextArea->CustomHeight : 230;
    aResult += "<script type=\"text/javascript\" src=\"/tinymce/js/tinymce/tinymce.min.js\"></script>\n";
    aResult += "<script type=\"text/javascript\">\n";
    aResult += "   tinymce.init({\n";
    aResult += "    selector: \"textarea#htmledit\",\n";
    aResult += "    theme: \"modern\",\n";
    aResult += Format("    height: %d,\n", {height});
    aResult += "    toolbar:  \"undo redo | bold italic | bullist numlist | link\",\n";
    aResult += "    menu: [],\n";
    aResult += "    style_formats: [],\n";
    if (!IsEditable()) aResult += "    readonly: 1,\n";
    aResult += " });\n";
    aResult += "</script>\n";
}

} // namespace vor
