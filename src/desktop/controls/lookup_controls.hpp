// The lookup combo: a drop-down list of the display texts of a cached lookup
// query of the cache database, the key value in the field. It joins its
// query's list of controls, so an invalidated query refills it; Ctrl+Enter
// opens the quick-find selection over the same texts. The foreign-key
// control: the field's text with a search button that fires `OnCustomDlg`.
#pragma once

#include <QComboBox>
#include <QToolButton>
#include <functional>
#include <memory>
#include <string>

#include "desktop/cache_db_win.hpp"
#include "desktop/controls/edit_controls.hpp"

namespace vor {

class TcCacheDB;
class TcCachedQueryLookup;
class TcmCachedQuery;

//! The add button of the add variants: immediately left of the control's own
//! button, at least 15 pixels wide (the scroll-bar width when larger).
class TcAddButton {
public:
    TcAddButton(QWidget& aControl, std::function<void()> aOnClick);
    QToolButton& Button() const noexcept { return *fButton; }
    //! Places it left of the aOwnButton pixels at the control's right end; its left edge.
    int Place(int aOwnButton);
    //! Its width on that control.
    static int Width(const QWidget& aControl);
    //! Enter with Shift and Ctrl, or with exactly Ctrl while Shift is held (as a grid passes it on).
    static bool IsAddKey(const QKeyEvent& aEvent);

private:
    QWidget& fControl;
    QToolButton* fButton;
};

class TmiLookupCombo : public QComboBox, public TmiGenericEdit, public ICachedQueryControl {
public:
    TmiLookupCombo(QWidget* aOwner, TcColumnInfoWin* aData);
    //! Leaves its query's list of controls.
    ~TmiLookupCombo() override;
    QWidget& Widget() override { return *this; }

    TcCacheDB* CacheDB() const noexcept { return fCacheDB; }
    void SetCacheDB(TcCacheDB* aCacheDB) noexcept { fCacheDB = aCacheDB; }
    TcmCachedQuery* CachedQuery() const noexcept { return fCachedQuery; }
    //! Leaves the old query's list and joins the new one's; a combo without
    //! column makes its own lookup (once) on the cache database.
    void SetCachedQuery(TcmCachedQuery* aCachedQuery);
    //! The column's lookup, or the combo's own without column.
    TcCachedQueryLookup* CachedQueryLookup() const;
    //! The lookup's display texts as items (nothing without cache database or query).
    void FetchValues();
    //! The width the drop-down list needs for the lookup's texts.
    int CalculateDropDownWidth() const;
    int DropDownWidth() const;
    void SetDropDownWidth(int aWidth);
    //! Typing Delete (or Backspace) empties the value.
    bool AllowClearKey = true;

    //! The key value of the shown text.
    std::string AsString() const override;
    //! Shows the display text of the key value.
    void SetAsString(const std::string& aValue) override;
    bool ReadOnly() const override { return fReadOnly; }
    void SetReadOnly(bool aValue) override;

    void InvalidateContent() override { FetchValues(); }
    void CachedQueryGone() override;

protected:
    void keyPressEvent(QKeyEvent* aEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* aEvent) override;
    void showPopup() override;
    void ShowFieldValue() override;
    void WriteFieldValue() override;

private:
    TcTransaction* Transaction() const;
    //! The user chose the item (or none with -1).
    void Choose(int aIndex);
    //! Ctrl+Enter: the quick-find selection over the texts.
    void QuickFind();

    TcCacheDB* fCacheDB = nullptr;
    TcmCachedQuery* fCachedQuery = nullptr;
    std::unique_ptr<TcCachedQueryLookup> fCachedQueryLookup;
    int fDropDownWidth = 0;
    bool fReadOnly = false;
};

class TmiForeignKey : public TmiEdit {
public:
    //! The text cannot be typed when the column's lookup is a live one ("L").
    TmiForeignKey(QWidget* aOwner, TcColumnInfoWin* aData);
    //! The search button's handler, called with the control.
    std::function<void(TmiForeignKey&)> OnCustomDlg;
    QToolButton& SearchButton() const noexcept { return *fButton; }
    void SetReadOnly(bool aValue) override;
    //! The search button, a square of the control's height, and 2 pixels.
    int ButtonsWidth(int aHeight) const override { return aHeight + 2; }

protected:
    //! Delete clears the field, only while its dataset is being edited.
    void keyPressEvent(QKeyEvent* aEvent) override;
    void resizeEvent(QResizeEvent* aEvent) override;

private:
    QToolButton* fButton;
    //! The column's lookup is a live one: its text is never typed.
    bool fLive = false;
    bool fColumnReadOnly = false;
};

//! The unbound variant for search conditions: the chosen key apart from the shown text.
class TmiSearchForeignKey : public TmiForeignKey {
public:
    using TmiForeignKey::TmiForeignKey;
    const std::string& Value() const noexcept { return fValue; }
    void SetValue(const std::string& aValue) { fValue = aValue; }
    //! The chosen key, not the shown text.
    std::string AsString() const override { return fValue; }

protected:
    //! Delete clears the text when unbound; its release clears the key once the text is empty.
    void keyPressEvent(QKeyEvent* aEvent) override;
    void keyReleaseEvent(QKeyEvent* aEvent) override;

private:
    std::string fValue;
};

//! The lookup combo with an add button (and Ctrl+Shift+Enter) that fires `OnAddDlg`.
class TmiLookupComboAdd : public TmiLookupCombo {
public:
    TmiLookupComboAdd(QWidget* aOwner, TcColumnInfoWin* aData);
    std::function<void(TmiLookupComboAdd&)> OnAddDlg;
    QToolButton& AddButton() const noexcept { return fAdd.Button(); }

protected:
    void keyPressEvent(QKeyEvent* aEvent) override;
    void resizeEvent(QResizeEvent* aEvent) override;
    //! The shown text ends 2 pixels left of the add button.
    void paintEvent(QPaintEvent* aEvent) override;

private:
    void Add();
    TcAddButton fAdd;
};

//! The foreign-key control with an add button; Enter with Ctrl held also fires `OnAddDlg`.
class TmiForeignKeyAdd : public TmiForeignKey {
public:
    TmiForeignKeyAdd(QWidget* aOwner, TcColumnInfoWin* aData);
    std::function<void(TmiForeignKeyAdd&)> OnAddDlg;
    QToolButton& AddButton() const noexcept { return fAdd.Button(); }
    //! The search button, the add button left of it, and 2 pixels.
    int ButtonsWidth(int aHeight) const override { return aHeight + TcAddButton::Width(*this) + 2; }

protected:
    void keyPressEvent(QKeyEvent* aEvent) override;
    void resizeEvent(QResizeEvent* aEvent) override;

private:
    void Add();
    TcAddButton fAdd;
};

} // namespace vor
