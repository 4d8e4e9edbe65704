// Small modal dialogs that ask the user for one value: a line of text
// (optionally masked or hidden), a choice from a list, a date or a longer
// text. Each shows an explanatory HTML text above its input control. The
// routines at the end are the entry points scripts and the client call.
#pragma once

#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <string>
#include <vector>

#include "core/date_time.hpp"
#include "desktop/dialog_box.hpp"

namespace vor {

class IcTransaction;
class TcmCachedQuery;
class TcmTable;

//! The session of the main window, which dialogs owned by the application
//! use; the main window sets it after its session exists (nullptr: English).
TcBaseSession* MainWindowSession();
void SetMainWindowSession(TcBaseSession* aSession);

//! A picture mask of the stored definitions ("!99/99/0000;1;_": mask, save
//! literals, blank character) as a Qt input mask.
QString ConvertEditMask(const QString& aEditMask);

//! Places an HTML view at the top of a dialog and a control 6 pixels below
//! its content; the client height becomes the control's bottom + the button
//! panel + 6.
void LayOutHtmlAndControl(TfBaseDialogBox& aDialog, THtmlView& aHtml, QWidget& aControl);

class TfInputQuery : public TfBaseDialogBox {
public:
    TfInputQuery(QWidget* aOwner, TcBaseSession* aSession);
    bool Execute(const std::string& aCaption, const std::string& aQuestion, std::string& lResult,
                 const std::string& aEditMask, bool aIsPassword);
    //! Makes the buttons, fills and lays the dialog out without showing it.
    void Prepare(const std::string& aCaption, const std::string& aQuestion, const std::string& aStart,
                 const std::string& aEditMask, bool aIsPassword);
    THtmlView* HTML() const noexcept { return fHTML; }
    QLineEdit* eInput() const noexcept { return fInput; }

private:
    THtmlView* fHTML;
    QLineEdit* fInput;
};

class TfAskCombo : public TfBaseDialogBox {
public:
    TfAskCombo(QWidget* aOwner, TcBaseSession* aSession, const std::string& aCaption,
               const std::string& aTitle, bool aOptionRequired, const std::vector<std::string>& aOptions);
    void Initialize(TMsgDlgButtons aButtons, TButtonAlignment aAlignment) override;
    //! Enables OK by the rules of the list: a text that is no item selects
    //! nothing and disables OK; a required option needs an item in range.
    void UpdateOKButton();
    //! The chosen index, -1 for none.
    int ItemIndex() const { return fCombo->currentIndex(); }
    void SetItemIndex(int aIndex) { fCombo->setCurrentIndex(aIndex); }
    //! OK was pressed and the choice is valid.
    bool ValidChoice(int aModalResult) const;
    THtmlView* HTML() const noexcept { return fHTML; }
    QComboBox* eCombo() const noexcept { return fCombo; }

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    bool fOptionRequired;
    THtmlView* fHTML;
    QComboBox* fCombo;
};

class TfAskDate : public TfBaseDialogBox {
public:
    TfAskDate(QWidget* aOwner, TcBaseSession* aSession);
    bool Execute(const std::string& aCaption, const std::string& aDescription, TDateTime& aDate);
    //! Makes the buttons, fills and lays the dialog out without showing it.
    void Prepare(const std::string& aCaption, const std::string& aDescription, TDateTime aDate);
    THtmlView* HTML() const noexcept { return fHTML; }
    QCalendarWidget* eCalendar() const noexcept { return fCalendar; }

private:
    THtmlView* fHTML;
    QCalendarWidget* fCalendar;
};

class TfAskMemo : public TfBaseDialogBox {
public:
    TfAskMemo(QWidget* aOwner, TcBaseSession* aSession, const std::string& aCaption,
              const std::string& aTitle, const std::string& aText, bool aTextRequired, int aMaxLength);
    void Initialize(TMsgDlgButtons aButtons, TButtonAlignment aAlignment) override;
    void UpdateOKButton();
    THtmlView* HTML() const noexcept { return fHTML; }
    QPlainTextEdit* Memo() const noexcept { return fMemo; }

protected:
    void keyPressEvent(QKeyEvent* aEvent) override;

private:
    bool fTextRequired;
    int fMaxLength;
    THtmlView* fHTML;
    QPlainTextEdit* fMemo;
};

bool InputQuery(const std::string& aCaption, const std::string& aQuestion, std::string& lResult,
                const std::string& aEditMask = {}, bool aPassword = false);
bool InputComboQuery(const std::string& aCaption, const std::string& aTitle,
                     const std::vector<std::string>& aOptions, int& aOption, bool aOptionRequired);
//! The options are the rows of aSQL on aTA: shown is the second column when
//! there are two or more, else the first; the key is the first column.
bool InputComboQuerySQL(const std::string& aCaption, const std::string& aTitle, const std::string& aSQL,
                        std::string& aOption, bool aOptionRequired, IcTransaction& aTA);
//! The options are the rows of a cached lookup query in its table order.
bool InputComboQueryCC(const std::string& aCaption, const std::string& aTitle, TcmCachedQuery& aCachedQuery,
                       std::string& aOption, bool aOptionRequired);
bool InputDate(const std::string& aCaption, const std::string& aDescription, TDateTime& aDate);
bool InputMemo(const std::string& aCaption, const std::string& aDescription, std::string& aText,
               bool aTextRequired, int aMaxLength);

//! The shown texts and keys of a cached query's result table in table order
//! (the order `CreateCachedQueryTableView` gives).
void CachedQueryOptions(TcmTable& aTable, std::vector<std::string>& aShown, std::vector<std::string>& aKeys);

} // namespace vor
