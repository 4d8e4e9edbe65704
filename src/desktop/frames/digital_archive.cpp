/*
 * Opens one document in a window of its own and steps through a list of other document IDs. The
 * constructor builds the chain by hand: a screen handler, a frame definition on its view
 * definition, a document handler on both, and then the frame, which is linked back to its handler
 * before the first document is requested. Paging goes through the document handler, while zooming
 * goes straight to the frame. The destructor takes the frame down before the handler it works
 * with.
 */
#include "desktop/frames/digital_archive.hpp"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>
#include <algorithm>

#include "desktop/forms/show_views.hpp"
#include "desktop/frames/document_frame.hpp"
#include "platform/documents/document_transfer.hpp"
#include "platform/handlers/base_handler.hpp"
#include "platform/handlers/content_frame_handlers.hpp"
#include "platform/session/base_session.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/frame_defs.hpp"

namespace vor {

namespace {

//! The archive's screen handler: its one frame is made by the window.
class TcMyBaseHandler : public TcBaseHandler {
public:
    using TcBaseHandler::TcBaseHandler;
    void CreateFrames() override {}
    void ActivateFrame(TcBaseFrameHandler&) override {}
};

// The definition is built in code and gets no attribute here but its identifier.
std::unique_ptr<TcViewDef> ArchiveViewDef() {
    auto lDef = std::make_unique<TcFormDef>(nullptr, nullptr);
    lDef->SetStringAttribute(TcViewDef::idxIdentifier, "DA");
    return lDef;
}

} // namespace

TfDigitalArchive::TfDigitalArchive(QWidget* aOwner, TcBaseSession& aSession, TcBaseDBHandler* aParentHandler,
                                   TcVorTransaction* aParentCT, int aDocumentID)
    : TfBaseDefault(aOwner, aSession, aParentHandler, aParentCT) {
    auto lHandler = std::make_unique<TcMyBaseHandler>(aSession, aParentHandler, aParentCT, this,
                                                      ArchiveViewDef(), nullptr, TResumeEvent());
    // The reference is taken before the move, because lHandler is empty afterwards while the
    // definition and document handler below still need the object.
    TcMyBaseHandler& lOwner = *lHandler;
    SetViewHandler(std::move(lHandler));
    const bool lDutch = aSession.Language() == lNL;
    setWindowTitle(QString::fromUtf8(lDutch ? "Digitaal archief" : "Digital Archive"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    fFrameDef = std::make_unique<TcFrameDef>(*lOwner.DBFormViewDef());
    fDocumentHandler = std::make_unique<TcDocumentFrameHandler>(lOwner, *fFrameDef);
    TcFrameCreateArgs lArgs;
    lArgs.Form = this;
    lArgs.Parent = this;
    lArgs.Session = &aSession;
    lArgs.CT = &CT();
    lArgs.Handler = fDocumentHandler.get();
    fDocument = new TfrDocument(lArgs);
    // Set before the first load, so that PageChanged gives the picture the focus. The shortcuts
    // below work only while the focus is inside this window.
    fDocument->fFocusImageOnPageChange = true;
    auto* lLayout = new QVBoxLayout(this);
    lLayout->setContentsMargins(0, 0, 0, 0);
    lLayout->addWidget(fDocument);
    fDocument->show();
    AddFrame(*fDocument);
    // The frame's arguments need the handler and the handler needs the frame, so this second link
    // waits until both exist.
    fDocumentHandler->SetFrame(fDocument);

    const auto lAction = [this](const char* aName, const char* aCaption, QKeySequence aKey,
                                std::function<void()> aRun) {
        auto* a = new QAction(QString::fromUtf8(aCaption), this);
        a->setObjectName(QString::fromUtf8(aName));
        a->setShortcut(aKey);
        // Limits the key to this window and its children, so another open archive window does not
        // compete for it.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(a, &QAction::triggered, this, [aRun] { RunGuarded(aRun); });
        addAction(a);
        return a;
    };
    acFullScreen = lAction("acFullScreen", "FullScreen", QKeySequence(Qt::CTRL | Qt::Key_F),
                           [this] { ToggleFullScreen(); });
    acClose = lAction("acClose", "Close", QKeySequence(Qt::Key_Escape), [this] { close(); });
    lAction("acNextDocument", "", QKeySequence(Qt::ALT | Qt::Key_Right), [this] { NavigateDocument(1); });
    lAction("acPriorDocument", "", QKeySequence(Qt::ALT | Qt::Key_Left), [this] { NavigateDocument(-1); });
    fChildHelpEnabled = true;
    // Comes last: a request that cannot be sent writes its message into the frame, which must be
    // complete by then.
    fDocument->LoadDocument(aDocumentID);
}

TfDigitalArchive::~TfDigitalArchive() {
    FinalizeOnce();
    // the frame goes before its handler
    if (fDocument) {
        // The frame is also a child widget, but Qt would delete it in the base destructor, after
        // the members and thus after its handler.
        RemoveFrame(*fDocument);
        delete fDocument;
        fDocument = nullptr;
    }
    fDocumentHandler.reset();
}

void TfDigitalArchive::AddNavigateDocument(int aDocumentID) {
    if (aDocumentID > 0 && std::find(fNavigateDocuments.begin(), fNavigateDocuments.end(), aDocumentID) ==
                               fNavigateDocuments.end())
        fNavigateDocuments.push_back(aDocumentID);
}

void TfDigitalArchive::NavigateDocument(int aStep) {
    const TcDocument* lShown = fDocumentHandler->Document();
    // A document outside the list counts as position -1: a step of 1 then gives 0, the first
    // entry, and a step of -1 gives -2, which does nothing. With 10, 20, 30 and 20 shown, a step
    // of 1 goes from position 1 to 2 and loads 30.
    int lAt = -1;
    if (lShown) {
        const auto lIt = std::find(fNavigateDocuments.begin(), fNavigateDocuments.end(), lShown->fID);
        if (lIt != fNavigateDocuments.end()) lAt = static_cast<int>(lIt - fNavigateDocuments.begin());
    }
    const int lNext = lAt + aStep;
    if (lNext < 0 || lNext >= static_cast<int>(fNavigateDocuments.size())) return;
    fDocumentHandler->LoadDocument(fNavigateDocuments[static_cast<size_t>(lNext)]);
}

void TfDigitalArchive::SetZoom(const std::string& aZoom, bool aCentered) {
    fDocument->SetImageCentered(aCentered);
    fDocument->SetZoom(aZoom);
}

QString TfDigitalArchive::GetHelpText() {
    return QString::fromUtf8(
        Language() == lNL
            ? "<p>Loop door de pagina's van het archief heen met de toetsen ALT+pijltje naar rechts en "
              "ALT+pijltje naar links</p>"
            : "<p>Loop door de pagina's van het archief heen met de toetsen ALT+pijltje naar rechts en "
              "ALT+pijltje naar links.</p>");
}

void TfDigitalArchive::showEvent(QShowEvent* aEvent) {
    TfBaseDefault::showEvent(aEvent);
    // Qt sends a show event each time the window appears again; only the first one may place it.
    if (!fLoaded) {
        fLoaded = true;
        Loaded();
    }
}

void TfDigitalArchive::Loaded() {
    FillMDIArea(*this);
}

void TfDigitalArchive::ToggleFullScreen() {
    auto* lSub = qobject_cast<QMdiSubWindow*>(parentWidget());
    // Changing the window state can send events that lead back here, so the flag stops a nested
    // switch. Without an MDI subwindow around it there is nothing to switch.
    if (!lSub || fUpdatingFormStyle) return;
    fUpdatingFormStyle = true;
    // the window fills the main window's area, or goes back to its first place
    if (lSub->isMaximized()) {
        lSub->showNormal();
        Loaded();
    } else {
        lSub->showMaximized();
    }
    fUpdatingFormStyle = false;
}

} // namespace vor
