// Picks one value out of a possibly long list by typing part of its text:
// Enter in the filter edit lists every entry whose display text contains the
// typed text, without regard to case. The entries live in a memory table
// "TfQuickFindSelection" of the dialog's own memory database, so a dialog
// started from another one never sees the other's entries. The list is a view
// over the rows that match: a filter over many entries costs one pass over
// their lower-case texts and makes no widgets.
#pragma once

#include <QAbstractListModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <memory>
#include <string>
#include <vector>

#include "desktop/dialog_box.hpp"

namespace vor {

class TcmCachedQuery;
class TcmDatabase;
class TcmTable;
class IcTransaction;

//! The rows that pass the filter, by their position in the entry table.
class TQuickFindListModel : public QAbstractListModel {
public:
    explicit TQuickFindListModel(QObject* aParent = nullptr) : QAbstractListModel(aParent) {}
    int rowCount(const QModelIndex& aParent = {}) const override;
    QVariant data(const QModelIndex& aIndex, int aRole) const override;
    //! Replaces the listed rows (positions in aDisplays).
    //! Replaces the listed rows (positions in aDisplays); every row takes aItemSize.
    void SetRows(const std::vector<QString>* aDisplays, std::vector<int32_t> aRows, QSize aItemSize);
    int32_t EntryAt(int aRow) const { return fRows.at(static_cast<size_t>(aRow)); }

private:
    const std::vector<QString>* fDisplays = nullptr;
    std::vector<int32_t> fRows;
    QSize fItemSize;
};

class TfQuickFindSelection : public QDialog {
public:
    static constexpr const char* cTableIdentifier = "TfQuickFindSelection";

    TfQuickFindSelection(QWidget* aOwner, TcBaseSession* aSession);
    ~TfQuickFindSelection() override;

    bool Execute(const std::string& aCaption, const std::string& aTitle, bool aShowAll,
                 int32_t aDisplayColumn, int32_t aValueColumn, TcmTable& aTable);
    bool Execute(const std::string& aCaption, const std::string& aTitle, bool aShowAll,
                 const std::vector<std::string>& aStrLst);
    bool Execute(const std::string& aCaption, const std::string& aTitle, bool aShowAll,
                 TcmCachedQuery& aCachedQuery);
    bool Execute(const std::string& aCaption, const std::string& aTitle, bool aShowAll,
                 const std::string& aSQL, IcTransaction& aTA);

    //! Fills the entries and prepares the dialog without showing it (the
    //! Execute overloads run this, then show modally).
    void Prepare(const std::string& aCaption, const std::string& aTitle, bool aShowAll);
    //! Lists the entries that contain the filter edit's text.
    void Filter();
    void AddEntry(const std::string& aValue, const std::string& aDisplay);
    void ClearEntries();

    const std::string& SelectedValue() const noexcept { return fSelectedValue; }
    int EntryCount() const;
    TmPanel* pnlMain() const noexcept { return fMain; }
    QLineEdit* eSelection() const noexcept { return fEdit; }
    QListView* lbSelection() const noexcept { return fList; }
    QPushButton* acOK() const noexcept { return fOK; }
    QPushButton* acCancel() const noexcept { return fCancel; }

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    TcmTable& EntryTable();
    void Confirm();
    void UpdateOK();
    void MoveSelection(int aDelta);
    bool ExecuteShown();

    TcBaseSession* fSession;
    std::unique_ptr<TcmDatabase> fEntries;
    TcmTable* fTable = nullptr;
    // The display texts and their lower-case forms (UTF-8) in table order,
    // read once per fill: a filter compares against these, not the records.
    std::vector<QString> fDisplays;
    std::vector<std::string> fLowerDisplays;
    bool fDisplaysValid = false;
    std::string fSelectedValue;
    TmPanel* fMain;
    QLineEdit* fEdit;
    QListView* fList;
    TQuickFindListModel* fModel;
    QPushButton* fOK;
    QPushButton* fCancel;
};

} // namespace vor
