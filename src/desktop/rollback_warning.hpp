// The question a screen asks before it throws work away: an HTML text above
// the list of what the transaction did (its recorded actions), the question
// beside Yes and No. Only Yes lets the work go.
#pragma once

#include <QLabel>
#include <QListView>
#include <QStringListModel>

#include "desktop/dialog_box.hpp"

namespace vor {

class TcVorTransaction;

class TfRollBackWarning : public TfBaseDialogBox {
public:
    TfRollBackWarning(QWidget* aOwner, TcBaseSession* aSession);
    //! Fills the dialog; the window grows with the text.
    void Prepare(const QString& aCaption, const QString& aHTMLText, const TcVorTransaction& aCT,
                 const QString& aQuestion);

    THtmlView* HTML() const noexcept { return fHTML; }
    QWidget* pnlTop() const noexcept { return fTop; }
    QListView* lbActions() const noexcept { return fActions; }
    QLabel* lQuestion() const noexcept { return fQuestion; }

private:
    QWidget* fTop;
    THtmlView* fHTML;
    QListView* fActions;
    QStringListModel* fModel;
    QLabel* fQuestion;
};

//! True when the work of aCT may be lost: at once for a clean transaction,
//! otherwise when the user answers Yes.
bool ShowRollBackWarning(TcBaseSession* aSession, const QString& aCaption, const QString& aHTMLText,
                         const TcVorTransaction& aCT, const QString& aQuestion);

} // namespace vor
