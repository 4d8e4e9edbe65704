// The web frames that show stored files, pictures and rich text: DOCUMENT
// (the pages of a stored document one at a time, with page and zoom
// buttons), IMAGE (the picture of the current record) and HTMLEDIT (one
// HTML column, edited with the browser-side rich-text editor). Pictures and
// pages are web items the browser fetches through "webvorhandler.dat?WI=";
// each answers with its bytes as an attachment.
//
// Stored HTML is written into the page only through `SanitizeHTML`: the
// column keeps what was posted, the browser never gets script, event
// attributes or script addresses from it.
#pragma once

#include <string>

#include "platform/handlers/window_interfaces.hpp"
#include "web/app/edit_controls.hpp"
#include "web/app/web_frames.hpp"

namespace vor {

class TcDocumentFrameHandler;
class TcImageFrameHandler;
class TcHTMLEditFrameHandler;
class TcwiDocumentFrame;
class TcwiDocumentFrameImage;

//! Registers the DOCUMENT, IMAGE and HTMLEDIT web frames (once).
void RegisterDocumentWebFrameKinds();

//! The shown page of a document frame; its zoom lives as long as the frame.
class TcwiDocumentFrameImage : public TcWebItemTableObject {
public:
    TcwiDocumentFrameImage(TcwiDocumentFrame& aFrame, TcBaseWebSession& aSession);
    const std::string& URL() const noexcept { return fURL; }
    int32_t ZoomFactor() const noexcept { return fZoomFactor; }
    int32_t ZoomStep() const noexcept { return fZoomStep; }
    void SetZoomFactor(int32_t aValue) noexcept { fZoomFactor = aValue; }

    void GetHTML(std::string& aHTML) override;
    //! The browser fetches the page by a link (the picture's address).
    bool AnswersLink() const override { return true; }
    void GenerateDownload(TcWebConnection* aConnection) override;

private:
    TcwiDocumentFrame* fFrame;
    std::string fURL;
    int32_t fZoomFactor = 50;
    int32_t fZoomStep = 10;
};

enum TDocumentFrameAction { dofaPrior, dofaNext, dofaZoomIn, dofaZoomOut };

//! A page or zoom button of a document frame.
class TcwiDocumentFrameAction : public TcWebItemTableObject {
public:
    TcwiDocumentFrameAction(TDocumentFrameAction aAction, TcDocumentFrameHandler& aHandler,
                            TcwiDocumentFrameImage& aImage, TcWebItem& aParent, TcBaseWebSession& aSession);
    bool Enabled() const;
    void GetHTML(std::string& aHTML) override;
    TcWebItem* HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) override;

private:
    TDocumentFrameAction fAction;
    TcDocumentFrameHandler* fHandler;
    TcwiDocumentFrameImage* fImage;
};

class TcwiDocumentFrame : public TcwiBaseFrame, public IDocumentFrame {
public:
    TcwiDocumentFrame(TcBaseFrameHandler& aHandler, TcVorTransaction* aCT, TcwiBaseForm& aForm,
                      TcBaseWebSession& aSession);
    TcDocumentFrameHandler& GetHandler() const;
    TcwiDocumentFrameImage* Image() const noexcept { return fImage; }
    int32_t DocumentID() const noexcept { return fDocumentID; }
    void CreateFrame() override;

    // IDocumentFrame: the web shows what the handler holds; printing and
    // exporting are the desktop's.
    void LoadDocument(int aDocumentID) override { fDocumentID = aDocumentID; }
    void DocumentChanged() override {}
    void PageChanged() override {}
    void ClearDocument() override {}
    void SetImageCentered(bool) override {}
    void PrintDocument(const std::string&, bool) override {}
    void SaveToPDF(const std::string&, const std::string&, const std::string&, const std::string&,
                   const std::string&, const std::string&) override {}
    bool WaitingForDocument() override { return false; }

private:
    TcwiDocumentFrameImage* fImage = nullptr;
    int32_t fDocumentID = 0;
};

//! The picture of an image frame's current record.
class TcwiImageFrameImage : public TcWebItemTableObject {
public:
    TcwiImageFrameImage(TcwiBaseFrame& aFrame, TcImageFrameHandler& aHandler, TcBaseWebSession& aSession);
    const std::string& URL() const noexcept { return fURL; }
    void GetHTML(std::string& aHTML) override;
    bool AnswersLink() const override { return true; }
    void GenerateDownload(TcWebConnection* aConnection) override;

private:
    TcwiBaseFrame* fFrame;
    TcImageFrameHandler* fHandler;
    std::string fURL;
};

class TcwiImageFrame : public TcwiBaseFrame, public IImageFrame {
public:
    TcwiImageFrame(TcBaseFrameHandler& aHandler, TcVorTransaction* aCT, TcwiBaseForm& aForm,
                   TcBaseWebSession& aSession);
    TcwiImageFrameImage* Image() const noexcept { return fImage; }
    void CreateFrame() override;

private:
    TcwiImageFrameImage* fImage = nullptr;
};

//! The HTML column: a text area the rich-text editor takes over while the
//! record is edited, the sanitised HTML otherwise.
class TctoHTMLEditTextArea : public TctoEditableObject {
public:
    using TctoEditableObject::TctoEditableObject;
    void GetHTML(std::string& aHTML) override;
    int32_t CustomHeight = 230;
};

class TcwiHTMLEditFrame : public TcwiBaseFrame, public IHTMLEditFrame {
public:
    TcwiHTMLEditFrame(TcBaseFrameHandler& aHandler, TcVorTransaction* aCT, TcwiBaseForm& aForm,
                      TcBaseWebSession& aSession);
    TcHTMLEditFrameHandler& GetHandler() const;
    TctoHTMLEditTextArea* TextArea() const noexcept { return fHTMLEditTextArea; }
    void CreateFrame() override;
    void GetFrameStyle(std::string& aResult) override { aResult += "width:98%;"; }
    void GetHeaderHTML(std::string& aResult) override;
    //! The editor reloads with the page.
    void ReloadHTML() override {}

private:
    TctoHTMLEditTextArea* fHTMLEditTextArea = nullptr;
};

} // namespace vor
