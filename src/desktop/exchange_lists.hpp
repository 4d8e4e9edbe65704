// Exchange lists: the user splits a set of items into "available" and "used"
// ones and orders the used ones — two list boxes side by side, transfer
// buttons between them, up/down buttons under the used list, and drag and
// drop between and within the lists.
#pragma once

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <functional>

#include "core/strings.hpp"
#include "desktop/dialog_box.hpp"

namespace vor {

class TmExchangeListBox : public QListWidget {
public:
    explicit TmExchangeListBox(QWidget* aParent = nullptr);
    ~TmExchangeListBox() override;

    TmExchangeListBox* OtherListBox() const noexcept { return fOther; }
    void SetOtherListBox(TmExchangeListBox* aValue) noexcept { fOther = aValue; }
    //! Assigning a button takes over its click and updates the button states.
    void SetButtonTransferSelected(QPushButton* aButton);
    void SetButtonTransferAll(QPushButton* aButton);
    void SetButtonMoveUp(QPushButton* aButton);
    void SetButtonMoveDown(QPushButton* aButton);
    QPushButton* ButtonTransferSelected() const noexcept { return fTransferSelected.fButton; }
    QPushButton* ButtonTransferAll() const noexcept { return fTransferAll.fButton; }
    QPushButton* ButtonMoveUp() const noexcept { return fMoveUp.fButton; }
    QPushButton* ButtonMoveDown() const noexcept { return fMoveDown.fButton; }

    //! Fired after every update of the button states.
    std::function<void(TmExchangeListBox&)> OnUpdateButtons;

    void TransferSelected();
    void TransferAll();
    void MoveUp();
    void MoveDown();
    //! Moves aSource's selected items to position aPosition of this list (the
    //! end for -1), selects the item there and updates both lists: what a drop
    //! does.
    void DropSelected(TmExchangeListBox& aSource, int aPosition);
    //! Clears the selection, makes aIndex (clamped) the current and selected
    //! item and keeps 4 items above it in view.
    void SelectItem(int aIndex);
    void UpdateButtons();

    //! The items with their objects, and replacing them.
    TStringList Items() const;
    void SetItems(const TStringList& aItems);
    void AddItem(const std::string& aText, void* aObject = nullptr);

protected:
    void dragEnterEvent(QDragEnterEvent* aEvent) override;
    void dragMoveEvent(QDragMoveEvent* aEvent) override;
    void dropEvent(QDropEvent* aEvent) override;

private:
    struct TButtonLink {
        QPushButton* fButton = nullptr;
        QMetaObject::Connection fClicked;
        QMetaObject::Connection fDestroyed;
    };
    void Link(TButtonLink& aLink, QPushButton* aButton, void (TmExchangeListBox::*aAction)());
    bool AcceptsSource(const QObject* aSource) const;

    TmExchangeListBox* fOther = nullptr;
    TButtonLink fTransferSelected, fTransferAll, fMoveUp, fMoveDown;
    bool fDestroying = false;
};

//! Moves the selected items of aFrom to position aPosition of aTo, walking
//! from the last to the first, so they keep their relative order.
void MoveSelectedItems(QListWidget& aFrom, QListWidget& aTo, int aPosition);

class TmExchangePanel : public QFrame {
public:
    explicit TmExchangePanel(QWidget* aParent = nullptr);

    bool HasUpDown() const noexcept { return fHasUpDown; }
    void SetHasUpDown(bool aValue);
    bool HasTransfer() const noexcept { return fHasTransfer; }
    void SetHasTransfer(bool aValue);
    QString CaptionUsed() const { return lUsed->text(); }
    void SetCaptionUsed(const QString& aValue) { lUsed->setText(aValue); }
    QString CaptionAvailable() const { return lAvailable->text(); }
    void SetCaptionAvailable(const QString& aValue) { lAvailable->setText(aValue); }
    TStringList UsedItems() const { return GetItems(0); }
    void SetUsedItems(const TStringList& aItems) { SetItems(0, aItems); }
    TStringList AvailableItems() const { return GetItems(1); }
    void SetAvailableItems(const TStringList& aItems) { SetItems(1, aItems); }
    //! Index 0 is the used list, 1 the available list.
    TStringList GetItems(int aIndex) const;
    void SetItems(int aIndex, const TStringList& aItems);

    std::function<void(TmExchangeListBox&)>& OnUpdateButtons() { return lbUsed->OnUpdateButtons; }
    std::function<void()> OnUsedClick, OnAvailableClick;

    //! Places lists, labels and buttons (on resizing and when buttons are hidden or shown).
    void LayOut();

    TmExchangeListBox* lbAvailable;
    TmExchangeListBox* lbUsed;
    QLabel* lAvailable;
    QLabel* lUsed;
    QPushButton* btnUp;
    QPushButton* btnDown;
    QPushButton* btnRemoveItem;
    QPushButton* btnRemoveAll;
    QPushButton* btnAddItem;
    QPushButton* btnAddAll;

protected:
    void resizeEvent(QResizeEvent* aEvent) override;

private:
    TmExchangeListBox* ListOf(int aIndex) const;
    bool fHasUpDown = true;
    bool fHasTransfer = true;
};

class TfExchangePanelDialog : public TfBaseDialogBox {
public:
    TfExchangePanelDialog(QWidget* aOwner, TcBaseSession* aSession);
    //! OK: aSelected gets the used items and aOptions the available ones in
    //! their shown order. Cancel: aSelected's items go back to aOptions.
    bool Execute(const std::string& aCaption, const std::string& aQuestion, TStringList& aOptions,
                 TStringList& aSelected);
    //! Styles, fills and lays the dialog out without showing it.
    void Prepare(const std::string& aCaption, const std::string& aQuestion, const TStringList& aOptions,
                 const TStringList& aSelected);
    //! Hands the result back for a modal result (what Execute does after showing).
    bool Finish(int aModalResult, TStringList& aOptions, TStringList& aSelected);
    TmExchangePanel* Panel() const noexcept { return fPanel; }
    THtmlView* HTML() const noexcept { return fHTML; }

private:
    THtmlView* fHTML;
    TmExchangePanel* fPanel;
};

bool InputExchangeList(const std::string& aCaption, const std::string& aQuestion, TStringList& aOptions,
                       TStringList& aSelected);

} // namespace vor
