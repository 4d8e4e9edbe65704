// `TfStatusViews`: the overview of the status views marked for it (their
// definitions' UseAsStage and UseAsAction). Every marked view's SummarySQL
// runs on the window's transaction and its rows are counted by how their
// deadlines stand now: without deadline, on time, critical, too late; per
// stage (Deadline_Stage1 and Deadline_Stage2) and per action
// (Deadline_Action). Two tables and two bar charts show the counts; a
// double click on a table row (or "Ga naar") opens that status view.
// "Print" (the charts' pop-up menu, on the chart tabs only) prints the chart
// shown, in landscape, with the date and time after its title.
// The window's texts are Dutch, as in the application it comes from.
#pragma once

#include <QAction>
#include <memory>
#include <vector>

#include "core/date_time.hpp"
#include "desktop/base_windows.hpp"

class QChart;
class QPrinter;
class QChartView;
class QBarSeries;
class QBarSet;
class QTableWidget;
class QTabWidget;

namespace vor {

class TcStatusViews;
class TcStatusviewDef;
class TmPanel;

//! The four counts of one status view and kind: index 0 "?", 1 "Goed",
//! 2 "Kritiek", 3 "Te laat".
struct TcStatusCounts {
    int Count[4] = {0, 0, 0, 0};
};

//! The column (0..3) of a row's action deadline, and of its two stage
//! deadlines, compared with aNow; a null deadline is absent.
int ActionStateColumn(const TDateTime* aDeadline, TDateTime aNow);
int StageStateColumn(const TDateTime* aFirst, const TDateTime* aSecond, TDateTime aNow);

class TfStatusViews : public TfBaseDB {
public:
    TfStatusViews(QWidget* aOwner, TcBaseSession& aSession);
    ~TfStatusViews() override;
    const char* ClassName() const override { return "TfStatusViews"; }

    QTabWidget& Pages() const noexcept { return *fPc; }
    QTableWidget& StageTable() const noexcept { return *fSgStage; }
    QTableWidget& ActionTable() const noexcept { return *fSgAction; }
    QChartView& StageChart() const noexcept { return *fChartStage; }
    QChartView& ActionChart() const noexcept { return *fChartAction; }
    QAction& ActivateAction() noexcept { return fAcActivate; }
    QAction& RefreshAction() noexcept { return fAcRefresh; }
    QAction& PrintAction() noexcept { return fAcPrint; }
    //! The definitions of the table rows (after the header row).
    const std::vector<TcStatusviewDef*>& StageItems() const noexcept { return fStageItems; }
    const std::vector<TcStatusviewDef*>& ActionItems() const noexcept { return fActionItems; }

    //! Runs every summary query again and fills tables and charts.
    void Refresh();
    //! Opens the status view of the current table row.
    void Activate();
    //! Prints the chart of the current tab on the default printer; on a
    //! table tab nothing happens. "No printer is installed." without one.
    void Print();
    //! Prints the chart of the current tab on aPrinter (landscape): its
    //! title followed by the time of printing; false on a table tab.
    bool PrintTo(QPrinter& aPrinter);
    //! The clock the counts compare with (tests replace it).
    void SetClock(std::function<TDateTime()> aNow) { fNow = std::move(aNow); }

    void Finalize() override;

protected:
    void InitAfterShow() override;

private:
    void ClearTables();
    void UpdateActions();
    QTableWidget* CurrentTable() const;

    std::unique_ptr<TcStatusViews> fStatusViews;
    std::vector<TcStatusviewDef*> fStageItems;
    std::vector<TcStatusviewDef*> fActionItems;
    QTabWidget* fPc = nullptr;
    TmPanel* fPnlListStage = nullptr;
    TmPanel* fPnlListAction = nullptr;
    QTableWidget* fSgStage = nullptr;
    QTableWidget* fSgAction = nullptr;
    QChartView* fChartStage = nullptr;
    QChartView* fChartAction = nullptr;
    QBarSet* fSets[2][4] = {};
    QAction fAcActivate;
    QAction fAcRefresh;
    QAction fAcClose;
    QAction fAcPrint;
    std::function<TDateTime()> fNow;
};

//! Opens the status overview inside the main window.
void ShowStatusOverview(TcBaseSession& aSession);

} // namespace vor
