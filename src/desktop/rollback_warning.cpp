/*
 * Asks whether changes made in a transaction may be thrown away. ShowRollBackWarning decides
 * whether a question is needed at all, and only then builds the dialog, has Prepare fill it and
 * runs it modally. Prepare works in a fixed order, because the final height depends on the styled
 * and filled HTML view.
 */
#include "desktop/rollback_warning.hpp"

#include <QVBoxLayout>

#include "desktop/style_guide_win.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor {

namespace {
constexpr int cMargin = 8;
// The least height of the text area, and the base from which Prepare measures how far the window
// must grow.
constexpr int cTopHeight = 40;
} // namespace

TfRollBackWarning::TfRollBackWarning(QWidget* aOwner, TcBaseSession* aSession)
    : TfBaseDialogBox(aOwner, aSession) {
    setObjectName(QStringLiteral("fRollBackWarning"));
    auto* lLayout = new QVBoxLayout(pnlMain()->Client());
    lLayout->setContentsMargins(cMargin, cMargin, cMargin, 0);
    lLayout->setSpacing(cMargin / 2);
    fTop = new QWidget(pnlMain()->Client());
    fTop->setObjectName(QStringLiteral("pnlTop"));
    fTop->setFixedHeight(cTopHeight);
    fHTML = new THtmlView(fTop);
    fHTML->setObjectName(QStringLiteral("HTML"));
    auto* lTopLayout = new QVBoxLayout(fTop);
    lTopLayout->setContentsMargins(0, 0, 0, 0);
    lTopLayout->addWidget(fHTML);
    fActions = new QListView(pnlMain()->Client());
    fActions->setObjectName(QStringLiteral("lbActions"));
    fActions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fActions->setSelectionMode(QAbstractItemView::NoSelection);
    fActions->setFocusPolicy(Qt::NoFocus);
    fModel = new QStringListModel(this);
    fActions->setModel(fModel);
    lLayout->addWidget(fTop);
    lLayout->addWidget(fActions, 1);
    fQuestion = new QLabel(pnlButtons());
    fQuestion->setObjectName(QStringLiteral("lQuestion"));
    resize(420, 280);
}

// Meant to run once per dialog: the growth is added to the present window height, so a second call
// would add it again.
void TfRollBackWarning::Prepare(const QString& aCaption, const QString& aHTMLText,
                                const TcVorTransaction& aCT, const QString& aQuestion) {
    setWindowTitle(aCaption);
    Initialize(Buttons({mbYes, mbNo}), TButtonAlignment::baRight);
    if (TcBaseSession* lSession = Session()) {
        // Styling depends on the session's style guide being the desktop kind. Without a session,
        // or with another style guide, the dialog keeps its default look.
        if (auto* lStyle = dynamic_cast<TcStyleGuideWin*>(&lSession->SG())) {
            lStyle->ApplyTo(*this, 0);
            lStyle->RestoreDialogHTML(*fHTML);
        }
    }
    // the texts break their lines as written
    QString lHTML = aHTMLText;
    // HTML treats a line break as a mere space, so "a\r\nb" is turned into "a<br>b". Only the pair
    // is replaced; a lone "\n" stays.
    lHTML.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    fHTML->setHtml(lHTML);

    QStringList lActions;
    const TStringList& lRecorded = aCT.Actions();
    for (int i = 0; i < lRecorded.Count(); ++i)
        lActions << QStr(lRecorded[i]);
    // With no recorded actions one general line is shown, so the user does not face an empty list.
    if (lActions.isEmpty()) lActions << DeskText(TDeskText::rbUnknownChanges, Language());
    fModel->setStringList(lActions);

    fQuestion->setText(aQuestion);
    fQuestion->adjustSize();
    // The label is placed by hand, so adjustSize must come first: the centring uses its height. A
    // panel of 40 and a label of 16 put it at y = 12.
    fQuestion->move(cMargin, (pnlButtons()->height() - fQuestion->height()) / 2);

    // The width is set before the height is read, since wrapped text gets taller as it gets
    // narrower. A content height of 100 grows the text area and the window by 60 each; a content
    // height of 30 grows neither.
    fHTML->resize(width() - 2 * cMargin, fHTML->height());
    const int lGrow = std::max(0, fHTML->ContentHeight() - cTopHeight);
    fTop->setFixedHeight(cTopHeight + lGrow);
    resize(width(), height() + lGrow);
}

// Without a transaction, or with no modifications in it, the answer is true and no dialog appears.
// Any result other than Yes, such as closing the window, counts as a refusal.
bool ShowRollBackWarning(TcBaseSession* aSession, const QString& aCaption, const QString& aHTMLText,
                         const TcVorTransaction& aCT, const QString& aQuestion) {
    if (!aCT.HasTA() || aCT.TA().ModificationCount() == 0) return true;
    TfRollBackWarning lDialog(nullptr, aSession);
    lDialog.Prepare(aCaption, aHTMLText, aCT, aQuestion);
    return lDialog.Execute() == mrYes;
}

} // namespace vor
