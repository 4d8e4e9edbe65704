/*
 * Shows one page of the web-script tree in a window and lets the user move on from it. The
 * constructor wires the actions and the view's callbacks, then creates the page preview and shows
 * its first result. A link or a form post goes through Navigate, F5 through Execute, and both end
 * in Show, which copies HTML, caption and back state from fPreview into the window. These paths
 * run inside Guarded, so an exception becomes a message box and the window stays usable.
 */
#include "desktop/preview_html_window.hpp"

#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>

#include "desktop/input_dialogs.hpp"
#include "devtools/web_script_tree.hpp"
#include "platform/session/base_session.hpp"

namespace vor {

namespace {

//! Backspace released in the viewer goes back.
class TBackOnBackspace : public QObject {
public:
    TBackOnBackspace(QObject* aParent, QAction* aBack) : QObject(aParent), fBack(aBack) {}
    // Returning true swallows the key release, so the viewer does not see it even while Back is
    // disabled. Other events go on to the default filter.
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
        if (aEvent->type() == QEvent::KeyRelease &&
            static_cast<QKeyEvent*>(aEvent)->key() == Qt::Key_Backspace) {
            if (fBack->isEnabled()) fBack->trigger();
            return true;
        }
        return QObject::eventFilter(aWatched, aEvent);
    }

private:
    QAction* fBack;
};

} // namespace

TfPreviewHTML::TfPreviewHTML(QWidget* aOwner, TcWebScriptNode& aScriptNode, TcBaseSession& aSession)
    : QMainWindow(aOwner), fSession(aSession) {
    setWindowTitle(QStringLiteral("Preview HTML"));
    fHTML = new TcHTMLView(this);
    setCentralWidget(fHTML);
    statusBar()->showMessage(QString());
    acRefresh = new QAction(QStringLiteral("Refresh"), this);
    acRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    acBack = new QAction(QStringLiteral("Back"), this);
    acShowSource = new QAction(QStringLiteral("Show Source"), this);
    for (QAction* action : {acRefresh, acBack, acShowSource})
        addAction(action);
    connect(acRefresh, &QAction::triggered, this, [this] { Guarded([this] { Execute(); }); });
    connect(acBack, &QAction::triggered, this, [this] {
        Guarded([this] {
            fPreview->Back();
            Show();
        });
    });
    connect(acShowSource, &QAction::triggered, this, [this] {
        std::string source = fHTML->HTML();
        InputMemo("HTML", "", source, false, 0);
    });
    fHTML->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(fHTML, &QWidget::customContextMenuRequested, this, [this](const QPoint& aAt) {
        QMenu menu(this);
        menu.addActions({acRefresh, acBack, acShowSource});
        menu.exec(fHTML->mapToGlobal(aAt));
    });
    // The window is the filter's parent, so Qt deletes the filter with the window.
    fHTML->installEventFilter(new TBackOnBackspace(this, acBack));
    fHTML->OnLinkClick = [this](const std::string& aHref) {
        // Splits the link at the first '#': "list#row5" navigates to "list" and then scrolls to
        // "row5", while "#row5" has an empty page part and only scrolls. The scroll has to come
        // after Navigate, because Show replaces the document.
        const size_t hash = aHref.find('#');
        const std::string page = aHref.substr(0, hash);
        Guarded([&] {
            if (!page.empty() || hash == std::string::npos) Navigate(page, false);
            if (hash != std::string::npos)
                fHTML->scrollToAnchor(QString::fromStdString(aHref.substr(hash + 1)));
        });
    };
    connect(fHTML, &QTextBrowser::highlighted, this,
            [this](const QUrl& aLink) { statusBar()->showMessage(aLink.toString()); });
    fHTML->OnImageRequest = [this](const std::string& aSource, QImage& aImage) {
        std::string bytes;
        try {
            if (!fPreview->Resource(aSource, bytes)) return false;
        } catch (const std::exception&) {
            return false; // a picture that cannot be made is left out
        }
        return aImage.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()));
    };
    fHTML->OnFormSubmit = [this](int aForm, const THTMLValues& aValues) {
        TStringList fields;
        for (const auto& [name, value] : aValues)
            fields.Add(name + "=" + value);
        const auto& actions = fHTML->FormActions();
        // An index outside the known forms, a negative one included, posts to the empty action
        // instead of reading past the list.
        const std::string action = aForm >= 0 && size_t(aForm) < actions.size() ? actions[size_t(aForm)] : "";
        Guarded([&] { Navigate(action, true, fields); });
    };
    resize(800, 600);
    // the page runs at once; its errors show in the page
    Guarded([&] {
        // If this constructor throws, fPreview stays null. Show and Execute then return at once,
        // and Guarded shows the message without drawing a page.
        fPreview = std::make_unique<TcPagePreview>(aScriptNode);
        Show();
    });
}

TfPreviewHTML::~TfPreviewHTML() = default;

// Catches what derives from std::exception. After the message the page is drawn again, since a
// failed action may have left the preview on another page or with new HTML.
void TfPreviewHTML::Guarded(const std::function<void()>& aAction) {
    try {
        aAction();
    } catch (const std::exception& e) {
        QMessageBox::warning(this, windowTitle(), QString::fromUtf8(e.what()));
        if (fPreview) Show();
    }
}

void TfPreviewHTML::Show() {
    if (!fPreview) return;
    fHTML->SetHTML(fPreview->HTML());
    setWindowTitle(QString::fromStdString(fPreview->Caption()));
    acBack->setEnabled(fPreview->CanGoBack());
    fHTML->setFocus();
}

void TfPreviewHTML::Execute() {
    if (!fPreview) return;
    fPreview->Execute();
    Show();
}

void TfPreviewHTML::Navigate(const std::string& aURL, bool aFormSubmitted, const TStringList& aPostParams) {
    fPreview->Navigate(aURL, aFormSubmitted, aPostParams);
    Show();
}

} // namespace vor
