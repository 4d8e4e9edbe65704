// `TfDigitalArchive`: the digital archive window: one document frame
// without definition around a document of the message server, opened from
// a log line. Alt+Right and Alt+Left page through the documents of its
// navigation list; Ctrl+F switches between the main window's area and the
// whole screen; Esc closes it.
#pragma once

#include <QAction>
#include <memory>
#include <string>
#include <vector>

#include "desktop/base_windows.hpp"

namespace vor {

class TcDocumentFrameHandler;
class TcFrameDef;
class TfrDocument;

class TfDigitalArchive : public TfBaseDefault {
public:
    //! Loads aDocumentID through the message server.
    TfDigitalArchive(QWidget* aOwner, TcBaseSession& aSession, TcBaseDBHandler* aParentHandler,
                     TcVorTransaction* aParentCT, int aDocumentID);
    ~TfDigitalArchive() override;
    const char* ClassName() const override { return "TfDigitalArchive"; }

    TfrDocument& Document() const noexcept { return *fDocument; }
    TcDocumentFrameHandler& DocumentHandler() const noexcept { return *fDocumentHandler; }
    //! Appends an ID above 0 that is not in the list yet.
    void AddNavigateDocument(int aDocumentID);
    const std::vector<int>& NavigateDocuments() const noexcept { return fNavigateDocuments; }
    //! The next (aStep 1) or previous (-1) document of the list after the
    //! shown one; nothing past either end.
    void NavigateDocument(int aStep);
    void SetZoom(const std::string& aZoom, bool aCentered);
    QString GetHelpText() override;

    QAction* acFullScreen = nullptr;
    QAction* acClose = nullptr;

protected:
    void showEvent(QShowEvent* aEvent) override;

private:
    //! The window takes the main window's client size at its top left.
    void Loaded();
    void ToggleFullScreen();

    std::unique_ptr<TcFrameDef> fFrameDef;
    std::unique_ptr<TcDocumentFrameHandler> fDocumentHandler;
    TfrDocument* fDocument = nullptr;
    std::vector<int> fNavigateDocuments;
    bool fLoaded = false;
    bool fUpdatingFormStyle = false;
};

} // namespace vor
