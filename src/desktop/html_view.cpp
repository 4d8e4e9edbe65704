/*
 * Shows HTML in a text browser and adds working form controls, which the rich-text engine does not
 * offer. SetHTML has BuildControls replace each control in the source by a placeholder picture of
 * the same size and create a real widget for it; PlaceControls then lays the widgets over the
 * placeholders after each layout, resize or scroll. The index into fControls ties it all together:
 * it is part of the placeholder's name, is captured by the click handlers and names the submitter
 * of a form. Links, clicks, submits and picture requests go out through callbacks, and each may be
 * left unset.
 */
#include "desktop/html_view.hpp"

#include <QAbstractTextDocumentLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <map>

#include "desktop/base_windows.hpp"

namespace vor {

namespace {

// A placeholder is named by this scheme and an index into fControls, as in "vorcontrol:3".
// Resource and PlaceControls both read the index back.
constexpr const char* kControlScheme = "vorcontrol:";
// A page has at most this many form controls; the rest are left out.
constexpr size_t kMaxControls = 500;

// The ampersand comes last, so "&amp;lt;" ends as "&lt;" and is not decoded a second time.
QString DecodeEntities(QString aText) {
    aText.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&#39;"), QStringLiteral("'"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&nbsp;"), QStringLiteral(" "))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return aText;
}

//! The attributes of a start tag, names lower-cased, values decoded.
std::map<QString, QString> Attributes(const QString& aTag) {
    // A name with an optional value in double quotes, in single quotes or bare. An input tag with
    // type="text" and checked gives type as "text" and checked as an empty value.
    static const QRegularExpression sAttribute(
        QStringLiteral(R"(([A-Za-z_:][-A-Za-z0-9_:.]*)\s*(?:=\s*("[^"]*"|'[^']*'|[^\s"'>]+))?)"));
    std::map<QString, QString> lResult;
    // Starts behind the opening bracket and finds where the tag name ends, so the name is not
    // taken for an attribute.
    const qsizetype lNameEnd = aTag.indexOf(QRegularExpression(QStringLiteral(R"([\s/>])")), 1);
    if (lNameEnd < 0) return lResult;
    auto lIt = sAttribute.globalMatch(aTag.mid(lNameEnd));
    while (lIt.hasNext()) {
        const QRegularExpressionMatch lMatch = lIt.next();
        QString lValue = lMatch.captured(2);
        if (lValue.size() >= 2 && (lValue.front() == u'"' || lValue.front() == u'\''))
            lValue = lValue.mid(1, lValue.size() - 2);
        // emplace leaves an existing entry alone, so the first of two equal attributes counts. The
        // value is decoded after its quotes were removed, so an escaped quote in it survives.
        lResult.emplace(lMatch.captured(1).toLower(), DecodeEntities(lValue));
    }
    return lResult;
}

// The default stands in only for a missing attribute; one that is present but empty gives an empty
// string.
QString Attr(const std::map<QString, QString>& aAttributes, const char* aName, const QString& aDefault = {}) {
    const auto lIt = aAttributes.find(QString::fromLatin1(aName));
    return lIt == aAttributes.end() ? aDefault : lIt->second;
}

bool Has(const std::map<QString, QString>& aAttributes, const char* aName) {
    return aAttributes.count(QString::fromLatin1(aName)) != 0;
}

// Tags go before the entities are decoded. The other way round, an escaped "&lt;b&gt;" meant as
// text would turn into a tag and be removed.
QString StripTags(const QString& aHTML) {
    QString lText = aHTML;
    lText.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    return DecodeEntities(lText).simplified();
}

//! The view's document: every resource comes from the view, and nothing
//! else (a document of its own would read local files and data
//! addresses itself when the view has none to give).
class TSealedDocument : public QTextDocument {
public:
    explicit TSealedDocument(TcHTMLView& aView) : QTextDocument(&aView), fView(aView) {}

protected:
    QVariant loadResource(int aType, const QUrl& aName) override { return fView.Resource(aType, aName); }

private:
    TcHTMLView& fView;
};

} // namespace

TcHTMLView::TcHTMLView(QWidget* aParent) : QTextBrowser(aParent) {
    setDocument(new TSealedDocument(*this));
    // With this off a click only emits anchorClicked; the browser does not try to load the target
    // in place of the page.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& aUrl) {
        RunGuarded([&] {
            if (OnLinkClick) OnLinkClick(aUrl.toString().toStdString());
        });
    });
    // Connects to the layout of the document set above, so setDocument has to come first. The
    // placing waits for the event loop, since the signal comes while the layout is still at work.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this](const QSizeF&) { QTimer::singleShot(0, this, [this] { PlaceControls(); }); });
    SetTextSelectable(true);
}

TcHTMLView::~TcHTMLView() {
    ClearControls();
}

void TcHTMLView::SetTextSelectable(bool aValue) {
    fSelectable = aValue;
    // Without selection the links still work by mouse and keyboard.
    setTextInteractionFlags(aValue ? Qt::TextBrowserInteraction
                                   : Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
}

// The entries of fControls point to the widgets in fWidgets, so the lists are emptied together.
// Form numbers and control indexes start again at 0 for the next page.
void TcHTMLView::ClearControls() {
    fControls.clear();
    fFormActions.clear();
    fWidgets.clear();
}

void TcHTMLView::SetHTML(const std::string& aHTML) {
    fHTML = aHTML;
    ClearControls();
    // the pictures of the old page are asked for again
    document()->clear();
    // BuildControls has to finish before setHtml starts, because the layout asks Resource for the
    // placeholders, which looks them up in fControls.
    setHtml(QString::fromStdString(BuildControls(aHTML)));
    PlaceControls();
    // Positions may still change once the pending layout work is done, so the controls are placed
    // a second time from the event loop.
    QTimer::singleShot(0, this, [this] { PlaceControls(); });
}

// Copies the page, leaving out the form tags and putting a placeholder where a visible control
// stood. "Name: " followed by a text input becomes "Name: " followed by an image tag with the
// source "vorcontrol:0" and the widget's width and height. It adds to fControls, fFormActions and
// fWidgets, so ClearControls has to run before it.
std::string TcHTMLView::BuildControls(const std::string& aHTML) {
    // Select, textarea and button are matched together with their body up to the nearest closing
    // tag, so that body does not reach the page as text.
    static const QRegularExpression sControl(
        QStringLiteral(R"(<form\b[^>]*>|</form\s*>|<input\b[^>]*>|<select\b[^>]*>.*?</select\s*>|)"
                       R"(<textarea\b[^>]*>.*?</textarea\s*>|<button\b[^>]*>.*?</button\s*>)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // An option ends at the next option, at a closing tag or at the end of the text, so its own
    // closing tag may be missing.
    static const QRegularExpression sOption(
        QStringLiteral(R"(<option\b([^>]*)>(.*?)(?=<option\b|</option|</select|$))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QString lPage = QString::fromStdString(aHTML);
    QString lResult;
    int lForms = 0;
    // -1 stands for outside of a form; such a control can be clicked but belongs to no submit.
    int lForm = -1;
    qsizetype lLast = 0;
    std::map<std::pair<int, QString>, QButtonGroup*> lRadioGroups;
    const QFontMetrics lMetrics(font());
    auto lIt = sControl.globalMatch(lPage);
    while (lIt.hasNext()) {
        const QRegularExpressionMatch lMatch = lIt.next();
        lResult += lPage.mid(lLast, lMatch.capturedStart() - lLast);
        lLast = lMatch.capturedEnd();
        const QString lText = lMatch.captured();
        // For a closing tag the search has to skip the slash: "</form>" gives "</form" from
        // position 2, but only "<" from position 1.
        const qsizetype lNameStart = lText.startsWith(QStringLiteral("</")) ? 2 : 1;
        const QString lTag =
            lText.left(lText.indexOf(QRegularExpression(QStringLiteral(R"([\s/>])")), lNameStart)).toLower();
        if (lTag == u"<form") {
            // Forms are numbered from 0 in page order, and the number is also the index of the
            // form's action in fFormActions.
            lForm = lForms++;
            fFormActions.push_back(Attr(Attributes(lText), "action").toStdString());
            continue;
        }
        if (lTag == u"</form") {
            lForm = -1;
            continue;
        }
        // lLast is already behind the control, so nothing of it reaches the result. Form tags are
        // handled above and still count.
        if (fControls.size() >= kMaxControls) continue;
        const QString lStart = lText.left(lText.indexOf(u'>') + 1);
        const auto lAttributes = Attributes(lStart);
        THTMLControl lControl;
        lControl.Form = lForm;
        lControl.Name = Attr(lAttributes, "name").toStdString();
        lControl.OnClick = Attr(lAttributes, "onclick").toStdString();
        // The index the control gets from push_back below. Nothing between here and there may
        // leave the loop or add another control, or the click handlers and the placeholder would
        // point to the wrong entry.
        const int lIndex = static_cast<int>(fControls.size());
        QWidget* lWidget = nullptr;
        if (lTag == u"<input") {
            const QString lType = Attr(lAttributes, "type", QStringLiteral("text")).toLower();
            const QString lValue = Attr(lAttributes, "value");
            lControl.Value = lValue.toStdString();
            if (lType == u"hidden") {
                lControl.Kind = THTMLControl::TKind::ckHidden;
            } else if (lType == u"checkbox" || lType == u"radio") {
                const bool lRadio = lType == u"radio";
                lControl.Kind = lRadio ? THTMLControl::TKind::ckRadio : THTMLControl::TKind::ckCheckBox;
                // A box without a value sends "on" when checked, as in a browser.
                if (lControl.Value.empty()) lControl.Value = "on";
                QAbstractButton* lBox = lRadio ? static_cast<QAbstractButton*>(new QRadioButton(viewport()))
                                               : new QCheckBox(viewport());
                lBox->setChecked(Has(lAttributes, "checked"));
                if (lRadio) {
                    // All radio buttons are children of the viewport, so Qt would treat them as
                    // one set. A group for each form and name keeps the sets apart; it is owned by
                    // its first button and goes with it.
                    QButtonGroup*& lGroup = lRadioGroups[{lForm, QString::fromStdString(lControl.Name)}];
                    if (!lGroup) {
                        lGroup = new QButtonGroup(lBox);
                        lGroup->setExclusive(true);
                    }
                    lGroup->addButton(lBox);
                }
                connect(lBox, &QAbstractButton::clicked, this, [this, lIndex] { Clicked(lIndex); });
                lWidget = lBox;
            } else if (lType == u"submit" || lType == u"button" || lType == u"reset" || lType == u"image") {
                lControl.Kind = lType == u"submit"   ? THTMLControl::TKind::ckSubmit
                                : lType == u"button" ? THTMLControl::TKind::ckButton
                                : lType == u"reset"  ? THTMLControl::TKind::ckReset
                                                     : THTMLControl::TKind::ckImage;
                QString lCaption = lValue;
                if (lCaption.isEmpty())
                    lCaption = lType == u"reset" ? QStringLiteral("Reset") : QStringLiteral("Submit");
                if (lType == u"image") lCaption = Attr(lAttributes, "alt", lCaption);
                auto* lButton = new QPushButton(lCaption, viewport());
                connect(lButton, &QPushButton::clicked, this, [this, lIndex] { Clicked(lIndex); });
                lWidget = lButton;
            } else {
                // A type not named above, such as "email", also ends up here as a plain text
                // field.
                lControl.Kind =
                    lType == u"password" ? THTMLControl::TKind::ckPassword : THTMLControl::TKind::ckText;
                auto* lEdit = new QLineEdit(lValue, viewport());
                if (lType == u"password") lEdit->setEchoMode(QLineEdit::Password);
                // A missing or unreadable maxlength converts to 0 and is passed over, since a
                // limit of 0 would block typing.
                if (const int lMax = Attr(lAttributes, "maxlength").toInt(); lMax > 0)
                    lEdit->setMaxLength(lMax);
                // The size is held between 1 and 200, and one that is no number converts to 0 and
                // becomes 1. With characters of 7 pixels the default of 20 gives a width of 148.
                const int lSize = std::clamp(Attr(lAttributes, "size", QStringLiteral("20")).toInt(), 1, 200);
                lEdit->setFixedWidth(lMetrics.averageCharWidth() * lSize + 8);
                const int lMyForm = lForm;
                // Enter in a field submits the field's form as if its first submit button had been
                // used, so that button's name and value are sent along. Without such a button the
                // submitter stays -1. OnControlClick is not called on this path.
                connect(lEdit, &QLineEdit::returnPressed, this, [this, lMyForm] {
                    if (lMyForm < 0) return;
                    int lSubmitter = -1;
                    for (size_t i = 0; i < fControls.size() && lSubmitter < 0; ++i)
                        if (fControls[i].Form == lMyForm &&
                            fControls[i].Kind == THTMLControl::TKind::ckSubmit)
                            lSubmitter = static_cast<int>(i);
                    RunGuarded([&] { SubmitForm(lMyForm, lSubmitter); });
                });
                lWidget = lEdit;
            }
        } else if (lTag == u"<select") {
            lControl.Kind = THTMLControl::TKind::ckSelect;
            auto* lCombo = new QComboBox(viewport());
            auto lOptions = sOption.globalMatch(lText);
            int lSelected = -1;
            while (lOptions.hasNext()) {
                const QRegularExpressionMatch lOption = lOptions.next();
                // Attributes expects a whole tag and skips its name, so one is put together around
                // the captured attributes.
                const auto lOptionAttributes =
                    Attributes(QStringLiteral("<option ") + lOption.captured(1) + u'>');
                const QString lCaption = StripTags(lOption.captured(2));
                // The value travels as item data, where FormValues reads it; an option without one
                // sends its caption.
                lCombo->addItem(lCaption, Attr(lOptionAttributes, "value", lCaption));
                if (Has(lOptionAttributes, "selected")) lSelected = lCombo->count() - 1;
            }
            // With several selected options the last one counts. With none the box stays at its
            // first entry, which is then what the form sends.
            if (lSelected >= 0) lCombo->setCurrentIndex(lSelected);
            lWidget = lCombo;
        } else if (lTag == u"<textarea") {
            lControl.Kind = THTMLControl::TKind::ckTextArea;
            const qsizetype lBodyStart = lText.indexOf(u'>') + 1;
            const qsizetype lBodyEnd = lText.lastIndexOf(QStringLiteral("</"), -1, Qt::CaseInsensitive);
            // The body is decoded but its tags are kept, because in a text area they are text.
            auto* lArea =
                new QPlainTextEdit(DecodeEntities(lText.mid(lBodyStart, lBodyEnd - lBodyStart)), viewport());
            const int lCols = std::clamp(Attr(lAttributes, "cols", QStringLiteral("40")).toInt(), 1, 200);
            const int lRows = std::clamp(Attr(lAttributes, "rows", QStringLiteral("3")).toInt(), 1, 50);
            lArea->setFixedSize(lMetrics.averageCharWidth() * lCols + 12,
                                lMetrics.lineSpacing() * lRows + 12);
            lWidget = lArea;
        } else { // <button>
            // A button without a type submits its form, and so does one with an unknown type.
            const QString lType = Attr(lAttributes, "type", QStringLiteral("submit")).toLower();
            lControl.Kind = lType == u"button"  ? THTMLControl::TKind::ckButton
                            : lType == u"reset" ? THTMLControl::TKind::ckReset
                                                : THTMLControl::TKind::ckSubmit;
            lControl.Value = Attr(lAttributes, "value").toStdString();
            const qsizetype lBodyStart = lText.indexOf(u'>') + 1;
            const qsizetype lBodyEnd = lText.lastIndexOf(QStringLiteral("</"), -1, Qt::CaseInsensitive);
            auto* lButton =
                new QPushButton(StripTags(lText.mid(lBodyStart, lBodyEnd - lBodyStart)), viewport());
            connect(lButton, &QPushButton::clicked, this, [this, lIndex] { Clicked(lIndex); });
            lWidget = lButton;
        }
        lControl.Widget = lWidget;
        fControls.push_back(lControl);
        // A hidden field has no widget and needs no placeholder, but it is already in fControls
        // and so goes out with its form.
        if (!lWidget) continue;
        lWidget->setObjectName(QString::fromStdString(lControl.Name));
        // The size has to be final before it is written into the placeholder, which reserves
        // exactly this space in the text.
        lWidget->adjustSize();
        const QSize lSize = lWidget->size();
        // Hidden fields are not in this list, so its positions do not match the indexes of
        // fControls.
        fWidgets.emplace_back(lWidget);
        lResult += QStringLiteral("<img src=\"%1%2\" width=\"%3\" height=\"%4\">")
                       .arg(QString::fromLatin1(kControlScheme))
                       .arg(lIndex)
                       .arg(lSize.width())
                       .arg(lSize.height());
    }
    lResult += lPage.mid(lLast);
    return lResult.toStdString();
}

void TcHTMLView::Clicked(int aIndex) {
    RunGuarded([&] {
        if (aIndex < 0 || static_cast<size_t>(aIndex) >= fControls.size()) return;
        // A copy, because OnControlClick may set a new page, which empties fControls while this
        // still runs.
        const THTMLControl lControl = fControls[static_cast<size_t>(aIndex)];
        // Comes before the submit, so the owner can note which control was clicked and use that
        // when OnFormSubmit arrives.
        if (OnControlClick) OnControlClick(lControl);
        if (lControl.Kind == THTMLControl::TKind::ckReset) {
            // Reset builds the page again from its source, which puts every control back to its
            // initial value. SetHTML assigns to fHTML, so it is given a copy.
            SetHTML(std::string(fHTML));
            return;
        }
        if ((lControl.Kind == THTMLControl::TKind::ckSubmit ||
             lControl.Kind == THTMLControl::TKind::ckImage) &&
            lControl.Form >= 0)
            SubmitForm(lControl.Form, aIndex);
    });
}

// Collects the pairs in page order. A name used twice gives two pairs, and a control without a
// name is left out. The casts rely on BuildControls, which sets the kind and creates the matching
// widget together.
THTMLValues TcHTMLView::FormValues(int aForm, int aSubmitter) const {
    THTMLValues lValues;
    for (size_t i = 0; i < fControls.size(); ++i) {
        const THTMLControl& c = fControls[i];
        if (c.Form != aForm || c.Name.empty()) continue;
        using K = THTMLControl::TKind;
        switch (c.Kind) {
        case K::ckText:
        case K::ckPassword:
            lValues.emplace_back(c.Name, static_cast<QLineEdit*>(c.Widget)->text().toStdString());
            break;
        case K::ckHidden:
            lValues.emplace_back(c.Name, c.Value);
            break;
        case K::ckCheckBox:
        case K::ckRadio:
            // An unchecked box sends nothing at all, not an empty value.
            if (static_cast<QAbstractButton*>(c.Widget)->isChecked()) lValues.emplace_back(c.Name, c.Value);
            break;
        case K::ckSelect: {
            auto* lCombo = static_cast<QComboBox*>(c.Widget);
            if (lCombo->currentIndex() >= 0)
                lValues.emplace_back(c.Name, lCombo->currentData().toString().toStdString());
            break;
        }
        case K::ckTextArea:
            lValues.emplace_back(c.Name, static_cast<QPlainTextEdit*>(c.Widget)->toPlainText().toStdString());
            break;
        case K::ckSubmit:
        case K::ckImage:
            // Of several submit buttons only the one used is sent, so the receiver can tell them
            // apart.
            if (static_cast<int>(i) == aSubmitter) lValues.emplace_back(c.Name, c.Value);
            break;
        case K::ckButton:
        case K::ckReset:
            break;
        }
    }
    return lValues;
}

void TcHTMLView::SubmitForm(int aForm, int aSubmitter) {
    if (OnFormSubmit) OnFormSubmit(aForm, FormValues(aForm, aSubmitter));
}

QVariant TcHTMLView::loadResource(int aType, const QUrl& aName) {
    return Resource(aType, aName);
}

QVariant TcHTMLView::Resource(int aType, const QUrl& aName) {
    // Style sheets and other resources that a page refers to are refused; only pictures are
    // served.
    if (aType != QTextDocument::ImageResource) return {};
    const QString lName = aName.toString();
    if (lName.startsWith(QString::fromLatin1(kControlScheme))) {
        const size_t lIndex = lName.mid(int(std::strlen(kControlScheme))).toULong();
        if (lIndex >= fControls.size() || !fControls[lIndex].Widget) return {};
        // The placeholder is transparent and as large as the widget that PlaceControls lays over
        // it.
        QImage lBlank(fControls[lIndex].Widget->size(), QImage::Format_ARGB32);
        lBlank.fill(Qt::transparent);
        return lBlank;
    }
    QImage lImage;
    bool lServed = false;
    RunGuarded([&] { lServed = OnImageRequest && OnImageRequest(lName.toStdString(), lImage); });
    if (lServed && !lImage.isNull()) return lImage;
    // An empty picture, never nothing: the rich-text engine would read a
    // source it was given nothing for as a file name itself.
    QImage lNone(1, 1, QImage::Format_ARGB32);
    lNone.fill(Qt::transparent);
    return lNone;
}

void TcHTMLView::PlaceControls() {
    // Moving and showing widgets can lead back here through a scroll or a layout change; fPlacing
    // ends such a nested call at once.
    if (fPlacing || fWidgets.empty()) return;
    fPlacing = true;
    QTextDocument* lDocument = document();
    QAbstractTextDocumentLayout* lLayout = lDocument->documentLayout();
    const QPoint lScroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    for (QTextBlock lBlock = lDocument->begin(); lBlock.isValid(); lBlock = lBlock.next()) {
        for (auto lIt = lBlock.begin(); !lIt.atEnd(); ++lIt) {
            const QTextFragment lFragment = lIt.fragment();
            if (!lFragment.isValid() || !lFragment.charFormat().isImageFormat()) continue;
            const QString lName = lFragment.charFormat().toImageFormat().name();
            if (!lName.startsWith(QString::fromLatin1(kControlScheme))) continue;
            const size_t lIndex = lName.mid(int(std::strlen(kControlScheme))).toULong();
            if (lIndex >= fControls.size() || !fControls[lIndex].Widget) continue;
            QWidget* lWidget = fControls[lIndex].Widget;
            // A fragment counts from the start of the document, a line from the start of its
            // block: a fragment at 125 in a block at 120 gives 5.
            const int lOffset = lFragment.position() - lBlock.position();
            const QTextLine lLine = lBlock.layout()->lineForTextPosition(lOffset);
            // The block is not laid out yet. The control is left as it is until a later pass finds
            // its line.
            if (!lLine.isValid()) continue;
            const QPointF lBlockTop = lLayout->blockBoundingRect(lBlock).topLeft();
            const qreal lX = lBlockTop.x() + lLine.cursorToX(lOffset);
            // Puts the widget's lower edge on the line's baseline. With the block at 40, the line
            // at 0, an ascent of 30 and a height of 25 the top is 45, and the lower edge is at 70.
            const qreal lY = lBlockTop.y() + lLine.y() + lLine.ascent() - lWidget->height();
            // The layout gives document coordinates while the widget lives in the viewport, so the
            // scroll position is taken off: 45 becomes 25 after scrolling by 20.
            lWidget->move(QPoint(int(lX), int(lY)) - lScroll);
            lWidget->show();
        }
    }
    fPlacing = false;
}

void TcHTMLView::keyPressEvent(QKeyEvent* aEvent) {
    // The interaction flags alone concern selecting; here the keys for copying and selecting all
    // are swallowed as well while selection is off.
    if (!fSelectable && (aEvent->matches(QKeySequence::Copy) || aEvent->matches(QKeySequence::SelectAll)))
        return;
    QTextBrowser::keyPressEvent(aEvent);
}

void TcHTMLView::resizeEvent(QResizeEvent* aEvent) {
    QTextBrowser::resizeEvent(aEvent);
    QTimer::singleShot(0, this, [this] { PlaceControls(); });
}

void TcHTMLView::scrollContentsBy(int aDx, int aDy) {
    QTextBrowser::scrollContentsBy(aDx, aDy);
    // Placed at once, so the controls keep up with the text. PlaceControls computes each position
    // from the scroll bars and does not add up steps, so repeated calls do no harm.
    PlaceControls();
}

} // namespace vor
