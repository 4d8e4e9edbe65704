// `TfrDocument`: the DOCUMENT frame: the pages of the stored document its
// handler holds. Picture pages (TIF, TIFF, JPG, JPEG, GIF, BMP) show in the
// picture viewer, to page through, zoom, turn, print and write to PDF; a
// page that cannot be read (truncated, broken, oversized) shows its
// message in place of the picture. Other pages (PDF, office files) show
// their document's name and open in the desktop's own program for their
// type, to be sent back to the message server once edited. Without direct
// database access the document comes from the message server: the frame
// asks for it and the first waiting frame takes the document the session's
// own server connection delivers. The frame never writes pages to the
// database itself.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "desktop/frames/base_default_frame.hpp"

class QAction;
class QLabel;
class QMenu;
class QPrinter;
class QStackedWidget;

namespace vor {

class TcCEReplyListener;
class TcDocumentFrameHandler;
class TStream;
class TcPictureView;
struct TcRasterImage;

class TfrDocument : public TfrBaseDefault, public virtual IDocumentFrame {
public:
    explicit TfrDocument(const TcFrameCreateArgs& aArgs);
    ~TfrDocument() override;
    const char* ClassName() const override { return "TfrDocument"; }

    TcDocumentFrameHandler& DocumentHandler() const;
    TcPictureView* Picture() const noexcept { return fImage; }
    QLabel* PageLabel() const noexcept { return lblPage; }
    QLabel* Notes() const noexcept { return lNotes; }
    QLabel* DocumentName() const noexcept { return lDocumentName; }
    //! The shown page's trouble (empty when it shows).
    std::string PageError() const { return fPageError; }
    bool ShowsPicture() const;

    // IDocumentFrame
    void LoadDocument(int aDocumentID) override;
    void DocumentChanged() override;
    void PageChanged() override;
    void ClearDocument() override;
    void SetImageCentered(bool aCentered) override;
    //! On the default printer (`EUser` when there is none).
    void PrintDocument(const std::string& aPaperCode, bool aCurrentPageOnly) override;
    void SaveToPDF(const std::string& aFileName, const std::string& aDocumentCreator,
                   const std::string& aDocumentProducer, const std::string& aDocumentAuthor,
                   const std::string& aDocumentTitle, const std::string& aDocumentSubject) override;
    bool WaitingForDocument() override { return fWaitingForDocument; }
    int RequestedDocument() const noexcept { return fRequestedDocument; }

    //! The pages on aPrinter, each scaled to its page, landscape when the
    //! shown picture is wider than high; the active page is kept.
    void PrintTo(QPrinter& aPrinter, bool aCurrentPageOnly);
    //! "Page", "Width", or a percentage.
    void SetZoom(const std::string& aZoom);
    void ZoomIn();
    void ZoomOut();
    //! Writes an other-file page beside the program's documents and opens it.
    void OpenDocumentFile();
    const std::string& OpenedFile() const noexcept { return fOpenDocument; }
    //! Sends the edited page file back to the message server and takes its bytes.
    void UpdateDocumentFile();
    //! After the confirmation: the log lines of the document go, the server
    //! deletes it, the frame shows none.
    void DeleteDocument();
    //! A page change focuses the picture (a frame without definition: always).
    bool fFocusImageOnPageChange = false;
    //! Opens a written page file in the desktop's program for it; tests replace it.
    std::function<void(const std::string& aFileName)> OpenFile;

    QAction *acNextPage = nullptr, *acPriorPage = nullptr, *acZoomPage = nullptr, *acZoomWidth = nullptr,
            *acZoom50 = nullptr, *acZoomIn = nullptr, *acZoomOut = nullptr, *acRotateLeft = nullptr,
            *acRotateRight = nullptr, *acPrint = nullptr, *acPrintAll = nullptr, *acSaveToFile = nullptr,
            *acDocOpenDocument = nullptr, *acDocUpdateDocument = nullptr, *acDocDeleteDocument = nullptr,
            *acDeleteDocument = nullptr, *acToggleInfo = nullptr;

    QWidget* GetFirstControl() override;
    void FocusFirstControl() override;

    void UpdateActions();

private:
    //! A command of the session's message server (event 1000000000 + command).
    void ServerCommand(int32_t aCommand, TStream& aData, bool& aHandled);
    void SetWaitCursor(bool aOn);
    bool MayDelete() const;
    void DeleteOpenedFile();
    //! The picture of a page for printing and PDF.
    QImage PageImage(int aPage) const;

    QStackedWidget* PageList = nullptr;
    QWidget* pImage = nullptr;
    QWidget* pDocument = nullptr;
    TcPictureView* fImage = nullptr;
    QWidget* pnlInfo = nullptr;
    QLabel* lblPage = nullptr;
    QLabel* lNotes = nullptr;
    QLabel* lDocumentName = nullptr;
    QMenu* pMenu = nullptr;
    QMenu* pmActions = nullptr;
    bool fWaitingForDocument = true;
    int fRequestedDocument = 0;
    std::string fOpenDocument;
    std::string fPageError;
    bool fWaitCursor = false;
    //! The session's server connection whose commands the frame takes.
    std::unique_ptr<TcCEReplyListener> fServer;
};

//! A picture as samples for the PDF writer (RGB, 8 bits).
TcRasterImage ImageToRaster(const QImage& aImage);

} // namespace vor
