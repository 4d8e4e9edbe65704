// `TfrDefaultLog`: the LOG frame: the log of a record (notes, actions,
// call attempts, files), one read-only row per line of the frame's
// dataset, rows as high as their wrapped text (at most 100 pixels),
// postponed lines in grey. Its buttons add, edit, finish, call again and
// delete lines through the actions the definition names (LogNewAction,
// LogActionDone, ...) and, for deleting an action and lifting a
// postponement, through the handler's statements on the action table; a
// line's document opens in the digital archive. A click on a column's
// header sorts by it (again: the other way round).
#pragma once

#include <QDateTime>
#include <QPointer>
#include <string>
#include <vector>

#include "desktop/frames/base_default_frame.hpp"
#include "desktop/frames/digital_archive.hpp"

class QAction;
class QMenu;
class QTableWidget;
class QToolButton;

namespace vor {

class TcLogFrameHandler;
class TcMetadataset;

class TfrDefaultLog : public TfrBaseDefault, public virtual ILogFrame {
public:
    enum TGridFocusOption { gfUnknown, gfActive, gfLast };
    explicit TfrDefaultLog(const TcFrameCreateArgs& aArgs);
    ~TfrDefaultLog() override;
    const char* ClassName() const override { return "TfrDefaultLog"; }

    TcLogFrameHandler& LogHandler() const;
    QTableWidget* Grid() const noexcept { return fGrid; }
    //! The row's texts, as the grid shows them.
    const std::vector<std::vector<std::string>>& TableData() const noexcept { return fTableData; }
    bool RowPostponed(int aRow) const;

    void InitControls(int& aLeft) override;
    void ActivateFrame() override;
    void DeactivateFrame(TcBaseFrameHandler* aNewFrameHandler) override;
    void MetaDatasetRefresh() override;
    void Finalize() override;
    QWidget* GetFirstControl() override;
    //! Fills the grid from the dataset and focuses the line aInitMode asks for.
    void InitGrid(TGridFocusOption aInitMode);
    //! Enables the actions for the current line.
    void UpdateActions();
    //! The line's action, when not carried out yet, stays the current line
    //! after a refresh (the script action "VerleenUitsel").
    void Postpone();
    //! Sorts by the grid's column (a blob column: nothing).
    void HeaderClick(int aColumn);
    //! The base order the last header click set ("<field number> ASC|DESC").
    int OrderByFieldNo() const noexcept { return fOrderByFieldNo; }
    bool OrderByAsc() const noexcept { return fOrderByAsc; }
    //! The digital archive a line's document opened in (null: none open).
    TfDigitalArchive* Archive() const noexcept { return fArchive; }

    QAction *acNewNote = nullptr, *acNewAction = nullptr, *acNewFile = nullptr, *acNewCallAction = nullptr,
            *acActionDone = nullptr, *acEditNote = nullptr, *acEditAction = nullptr, *acDeleteNote = nullptr,
            *acDeleteAction = nullptr, *acShowNote = nullptr, *acRefresh = nullptr,
            *acOpheffenUitstel = nullptr, *acButton_EditAction = nullptr, *acButton_DeleteAction = nullptr,
            *acMenuAdd = nullptr, *acCallAgain = nullptr, *acSubLog = nullptr, *acToggleBar = nullptr,
            *acDocument = nullptr, *acVerleenUitstel = nullptr, *acSearch = nullptr;

protected:
    void resizeEvent(QResizeEvent* aEvent) override;

private:
    //! The handler's action of a log attribute, run; then the grid again.
    void RunLogAction(int aAttribute, TGridFocusOption aFocus, bool aRowOnly);
    void Refresh();
    void CloseArchive();
    bool Free() const;
    bool CurrentIs(const char* aType) const;
    std::string LineKey() const;

    QTableWidget* fGrid = nullptr;
    QWidget* pnlButtons = nullptr;
    QMenu* pmAdd = nullptr;
    std::vector<std::pair<QToolButton*, QAction*>> fButtons;
    std::vector<std::vector<std::string>> fTableData;
    std::vector<bool> fRowUitstel;
    int fMemoColumn = -1;
    std::string fFocussedKey;
    TGridFocusOption fInitMode = gfUnknown;
    bool fAllowInitGrid = false;
    bool fInitialized = false;
    bool fFilling = false;
    int fOrderByFieldNo = -1;
    bool fOrderByAsc = true;
    QDateTime fLastResize;
    //! Shortcuts of the actions; they answer only while the frame is active.
    std::vector<std::pair<QAction*, QKeySequence>> fShortcuts;
    QPointer<TfDigitalArchive> fArchive;
};

} // namespace vor
