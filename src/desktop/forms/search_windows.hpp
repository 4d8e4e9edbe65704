// The desktop's search: `TcSearchWin` adds the dialogs to the search of the
// platform. `TfSearch` shows one row per condition column (its label, an
// operator button whose menu offers the operators the column allows, one
// or two value controls made by the form metadataset) in a main and an
// extra area; `TfSearchResult` shows the rows found in the desktop grid,
// where the user marks and selects rows, sorts by a title or searches
// again. `TcSearchInfoWin` is the condition of one row. The same row
// builder places the conditions of a search page of a wizard.
// `RegisterDesktopSearchClasses` installs both classes in place of the
// headless ones.
#pragma once

#include <QMenu>
#include <QToolButton>
#include <memory>
#include <vector>

#include "desktop/base_windows.hpp"
#include "desktop/dialog_box.hpp"
#include "platform/search/search.hpp"

class QAction;
class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSplitter;

namespace vor {

class TcDBGrid;
class TmiGenericEdit;
class TmiLabel;
class TmPanel;
class TcSearchWin;
class TfSearchResult;

class TcSearchInfoWin : public TcSearchInfo {
public:
    using TcSearchInfo::TcSearchInfo;
    ~TcSearchInfoWin() override;
    //! The caption on the button; 6 shows both values, 10 and 11 none, the
    //! others the from value.
    void OperatorChanged(const std::string& aCaption) override;
    bool HasData() const override;
    //! The label turns bold with data; the content is checked.
    void ContentChanged() override;
    std::string GetFromValue() const override;
    std::string GetToValue() const override;

    TmiLabel* Lbl = nullptr;
    TmiGenericEdit* FromEdit = nullptr;
    TmiGenericEdit* ToEdit = nullptr;
    QToolButton* OperatorBtn = nullptr;
};

class TfSearch : public TfBase {
public:
    TfSearch(QWidget* aOwner, TcBaseSession* aSession, TcSearchWin& aSearchObj);
    const char* ClassName() const override { return "TfSearch"; }
    TcSearchWin& SearchObj() const noexcept { return fSearchObj; }
    QWidget& MainConditions() const noexcept { return *fMainArea; }
    QWidget& ExtraConditions() const noexcept { return *fExtraArea; }
    QScrollArea& Sb() const noexcept { return *fSb; }
    QScrollArea& Sbex() const noexcept { return *fSbex; }
    QPushButton& ExecButton() const noexcept { return *fBtnExec; }
    QPushButton& ShowSecondairyButton() const noexcept { return *fBtnShowSecondairy; }
    QAction& ExecAction() const noexcept { return *fAcExec; }
    QAction& ResetAction() const noexcept { return *fAcResetSearch; }
    QAction& LocateAction() const noexcept { return *fAcLocateSearch; }
    QAction& AppendAction() const noexcept { return *fAcAppendSearch; }
    QAction& ShowSecondairyAction() const noexcept { return *fAcShowSecondairy; }
    bool ShowSecondairy() const;
    void SetShowSecondairy(bool aValue);
    //! The sizes the rows need (set by the search when it builds them).
    void SetSizes(int aMaxHeight, int aMaxHeightEx, int aClientWidth);
    //! The search action follows whether the conditions allow a search.
    void UpdateActions();
    QString GetHelpText() override;

protected:
    void showEvent(QShowEvent* aEvent) override;

private:
    TcSearchWin& fSearchObj;
    int fMaxHeight = 0;
    int fMaxHeightEx = 0;
    QWidget* fPnlBottom = nullptr;
    TmPanel* fPnlConditions = nullptr;
    QScrollArea* fSb = nullptr;
    QScrollArea* fSbex = nullptr;
    QSplitter* fSp = nullptr;
    QWidget* fMainArea = nullptr;
    QWidget* fExtraArea = nullptr;
    QPushButton* fBtnExec = nullptr;
    QPushButton* fBtnShowSecondairy = nullptr;
    QMenu* fExecMenu = nullptr;
    QAction* fAcExec = nullptr;
    QAction* fAcShowSecondairy = nullptr;
    QAction* fAcResetSearch = nullptr;
    QAction* fAcLocateSearch = nullptr;
    QAction* fAcAppendSearch = nullptr;
};

class TfSearchResult : public TfBase {
public:
    TfSearchResult(QWidget* aOwner, TcBaseSession* aSession, TcSearchWin& aSearchObj, bool aAllowMultiple,
                   bool aRetryAllowed);
    ~TfSearchResult() override;
    const char* ClassName() const override { return "TfSearchResult"; }
    TcDBGrid& Grid() const noexcept { return *fGrid; }
    QPushButton& SelectButton() const noexcept { return *fBtnSelect; }
    QPushButton& AgainButton() const noexcept { return *fBtnAgain; }
    QPushButton& CancelButton() const noexcept { return *fBtnCancel; }
    QPushButton& SelectAllButton() const noexcept { return *fBtnSelectAll; }
    //! The panel's right title: the record counter.
    QString CounterText() const;
    //! The keys of the marked rows in the order they were marked.
    const TStringList& SelectedKeys() const noexcept { return fKeyValues; }
    void UpdateCounter();
    void Select();
    QString GetHelpText() override;

private:
    TcSearchWin& fSearchObj;
    bool fFetchedLast = false;
    TStringList fKeyValues;
    TcDBGrid* fGrid = nullptr;
    TmPanel* fPnlGrid = nullptr;
    QPushButton* fBtnAgain = nullptr;
    QCheckBox* fCbAppendSearch = nullptr;
    QPushButton* fBtnSelectAll = nullptr;
    QPushButton* fBtnSelect = nullptr;
    QPushButton* fBtnCancel = nullptr;
};

class TcSearchWin : public TcSearch {
public:
    explicit TcSearchWin(const TcSearchArgs& aArgs);
    ~TcSearchWin() override;

    void CreateSearchDialog() override;
    void PrepareResult(bool aRetryAllowed) override;
    bool ConfirmContinue() override;
    TSearchDialogResult ShowSearchResult() override;
    void OpenSearchDataset() override;
    TSearchDialogResult SearchKey() override;

    //! The conditions of a search page: the rows of aColumns (all main
    //! conditions when empty) on aContainer; the first value control.
    TmiGenericEdit* CreateEmbeddedSearchControls(QWidget& aContainer, int aLeftMargin, int aTopMargin,
                                                 const std::vector<TcColumnInfo*>& aColumns);
    //! The rows of one condition set (the main set with aDefaultFields).
    void BuildSearchInterface(QWidget& aParent, bool aDefaultFields, TmiGenericEdit*& aFirstControl, int& aY,
                              int& aMaxX, int aTop, int aLeft, const std::vector<TcColumnInfo*>& aColumns);

    TfSearch* SearchDialog() const noexcept { return fSearch.get(); }
    TfSearchResult* SearchResultDialog() const noexcept { return fSearchResult.get(); }
    QMenu& OperatorMenu() noexcept { return fMenuOperators; }
    //! The search infos of the built rows (those with controls).
    TcSearchInfoWin* InfoOf(const TcColumnInfo& aColumn) const;
    //! The owner of the dialogs: the active window, else the main window.
    static QWidget* DialogOwner();
    //! Hands the result dialog's keys to the search.
    void TakeKeys(const TStringList& aKeys);
    bool fClearKey = false;

private:
    void RebuildOperatorMenu();
    void HotKey(TcSearchInfoWin& aInfo, int aKey, Qt::KeyboardModifiers aModifiers, bool& aHandled);

    QMenu fMenuOperators;
    TcSearchInfoWin* fMenuInfo = nullptr;
    std::unique_ptr<TfSearch> fSearch;
    std::unique_ptr<TfSearchResult> fSearchResult;
    bool fCounterRuleAdded = false;
};

void RegisterDesktopSearchClasses();

} // namespace vor
