/*
 * Counts per status view how many deadlines are unknown, in time, critical or late, and shows the
 * counts in two tables and two bar charts, one of each for stages and for actions. InitAfterShow
 * brings the status views up to date, then Refresh runs their summary queries and rebuilds tables
 * and charts together. The column numbers 0 to 3 select heading, colour, count and bar set alike.
 * Table row n belongs to entry n - 1 of the matching item list, and titles, activation and
 * enabling depend on that.
 */
#include "desktop/session/status_overview.hpp"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "db/query.hpp"
#include "desktop/forms/show_views.hpp"
#include "desktop/panel.hpp"
#include "desktop/session/win_session.hpp"
#include "desktop/style_guide_win.hpp"
#include "platform/actions/default_actions.hpp"
#include "platform/search/status_views.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/progress.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/views/statusview_defs.hpp"

namespace vor {

namespace {

// Indexed by state column: 0 unknown, 1 in time, 2 critical, 3 late. In the tables these stand one
// column further right, after the caption.
const char* const cHeaders[4] = {"?", "Goed", "Kritiek", "Te laat"};

TColor StateColour(const TcStyleGuide& aSG, int aColumn) {
    switch (aColumn) {
    case 1:
        return aSG.StateOKColor();
    case 2:
        return aSG.StateWarningColor();
    case 3:
        return aSG.StateWrongColor();
    default:
        return aSG.StateUnknownColor();
    }
}

//! The progress display for a scope, hidden again also when an error passes.
class TProgressScope {
public:
    // A session may have no progress display; the scope then does nothing, and callers check
    // Progress() before they use it.
    TProgressScope(TcBaseSession& aSession, const std::string& aCaption) : fProgress(aSession.Progress()) {
        if (fProgress) {
            fProgress->Show();
            fProgress->SetState(aCaption, "");
        }
    }
    ~TProgressScope() {
        if (fProgress) fProgress->Hide();
    }
    // A copy would call Hide a second time for a single Show.
    TProgressScope(const TProgressScope&) = delete;
    TProgressScope& operator=(const TProgressScope&) = delete;
    IProgress* Progress() const noexcept { return fProgress; }

private:
    IProgress* fProgress;
};

QChartView* MakeChart(QWidget* aParent, const char* aName, const QString& aTitle) {
    auto* lChart = new QChart;
    lChart->setTitle(aTitle);
    lChart->legend()->setAlignment(Qt::AlignRight);
    // The view takes ownership of the chart, and the parent owns the view.
    auto* lView = new QChartView(lChart, aParent);
    lView->setObjectName(aName);
    lView->setRenderHint(QPainter::Antialiasing);
    return lView;
}

} // namespace

// An action has no critical state, so column 2 is not used. The deadline itself still counts as in
// time: with deadline 10, the moment 10 gives 1 and 10.5 gives 3. Null means no deadline and gives
// 0.
int ActionStateColumn(const TDateTime* aDeadline, TDateTime aNow) {
    if (!aDeadline) return 0;
    return aNow <= *aDeadline ? 1 : 3;
}

// With first 10 and second 20, the moment 10 gives 1, 15 and 20 give 2, and 21 gives 3. With only
// the second set there is no critical phase: 1 up to it, 3 after it. With only the first set the
// result is 3 at any moment, and with neither it is 0.
int StageStateColumn(const TDateTime* aFirst, const TDateTime* aSecond, TDateTime aNow) {
    if (!aFirst && !aSecond) return 0;
    if (!aSecond) return 3;
    if (!aFirst) return aNow <= *aSecond ? 1 : 3;
    if (aNow <= *aFirst) return 1;
    return aNow <= *aSecond ? 2 : 3;
}

TfStatusViews::TfStatusViews(QWidget* aOwner, TcBaseSession& aSession)
    : TfBaseDB(aOwner, aSession, nullptr, nullptr), fNow([] { return Now(); }) {
    setObjectName("TfStatusViews");
    setWindowTitle(QStringLiteral("Status overzichten"));
    auto* lLayout = new QVBoxLayout(this);
    fPc = new QTabWidget(this);
    fPc->setObjectName("pc");
    fPnlListStage = new TmPanel;
    fPnlListStage->setObjectName("pnlListStage");
    fPnlListAction = new TmPanel;
    fPnlListAction->setObjectName("pnlListAction");
    for (auto [lPanel, lTable, lName] : {std::tuple{fPnlListStage, &fSgStage, "sgStage"},
                                         std::tuple{fPnlListAction, &fSgAction, "sgAction"}}) {
        lPanel->SetTitle({});
        auto* lPanelLayout = new QVBoxLayout(lPanel->Client());
        lPanelLayout->setContentsMargins(0, 0, 0, 0);
        *lTable = new QTableWidget(lPanel->Client());
        (*lTable)->setObjectName(lName);
        (*lTable)->setEditTriggers(QAbstractItemView::NoEditTriggers);
        (*lTable)->setSelectionBehavior(QAbstractItemView::SelectRows);
        (*lTable)->setSelectionMode(QAbstractItemView::SingleSelection);
        (*lTable)->verticalHeader()->hide();
        lPanelLayout->addWidget(*lTable);
        // The slot runs long after this pass of the loop, so it captures plain copies of the two
        // pointers instead of references to loop variables.
        QTableWidget* lThis = *lTable;
        TmPanel* lThisPanel = lPanel;
        QObject::connect(lThis, &QTableWidget::currentCellChanged, this, [this, lThis, lThisPanel](int aRow) {
            // the panel's title names the status view of the row
            const std::vector<TcStatusviewDef*>& lItems = lThis == fSgStage ? fStageItems : fActionItems;
            // Row 0 holds the headings, so row 3 shows entry 2. The upper check is needed because
            // row 1 exists even when the list is empty; such rows clear the title.
            const bool lData = aRow >= 1 && aRow - 1 < static_cast<int>(lItems.size());
            lThisPanel->SetTitle(lData ? QStr(lItems[static_cast<size_t>(aRow - 1)]->Caption()) : QString());
            UpdateActions();
        });
        QObject::connect(lThis, &QTableWidget::cellDoubleClicked, this,
                         [this](int, int) { RunGuarded([this] { Activate(); }); });
    }
    fChartStage = MakeChart(this, "ChartStage", QStringLiteral("Status overzicht (Fase)"));
    fChartAction = MakeChart(this, "ChartAction", QStringLiteral("Status overzicht (Actie)"));
    // the charts' pop-up menu prints them
    fAcPrint.setText(QStringLiteral("&Print"));
    QObject::connect(&fAcPrint, &QAction::triggered, this, [this] { RunGuarded([this] { Print(); }); });
    for (QChartView* lView : {fChartStage, fChartAction}) {
        lView->setContextMenuPolicy(Qt::ActionsContextMenu);
        lView->addAction(&fAcPrint);
    }
    // The order of the tabs is fixed by the code below: CurrentTable takes 0 and 1 for the tables,
    // PrintTo takes 2 and 3 for the charts.
    fPc->addTab(fPnlListStage, QStringLiteral("&1 Tabel (Fase)"));
    fPc->addTab(fPnlListAction, QStringLiteral("&2 Table (Actie)"));
    fPc->addTab(fChartStage, QStringLiteral("&3 Grafiek (Fase)"));
    fPc->addTab(fChartAction, QStringLiteral("&4 Grafiek (Actie)"));
    fPc->setCurrentIndex(0);
    QObject::connect(fPc, &QTabWidget::currentChanged, this, [this](int) { UpdateActions(); });
    lLayout->addWidget(fPc, 1);
    auto* lButtons = new QHBoxLayout;
    lButtons->addStretch(1);
    fAcActivate.setText(QStringLiteral("&Ga naar"));
    fAcRefresh.setText(QStringLiteral("&Opnieuw"));
    fAcClose.setText(QStringLiteral("&Sluit"));
    for (QAction* lAction : {&fAcActivate, &fAcRefresh, &fAcClose}) {
        auto* lButton = new QPushButton(lAction->text(), this);
        // Drops the leading '&' of the text, so "&Sluit" becomes "btnSluit". A new caption
        // therefore also changes the object name, and one without '&' in front would lose its
        // first letter.
        lButton->setObjectName(QStr("btn" + StdStr(lAction->text()).substr(1)));
        QObject::connect(lButton, &QPushButton::clicked, lAction, &QAction::trigger);
        // A push button does not follow a QAction by itself, so the enabled state is copied at
        // each change of the action.
        QObject::connect(lAction, &QAction::changed, lButton,
                         [lButton, lAction] { lButton->setEnabled(lAction->isEnabled()); });
        lButtons->addWidget(lButton);
    }
    lLayout->addLayout(lButtons);
    QObject::connect(&fAcActivate, &QAction::triggered, this, [this] { RunGuarded([this] { Activate(); }); });
    QObject::connect(&fAcRefresh, &QAction::triggered, this, [this] { RunGuarded([this] { Refresh(); }); });
    QObject::connect(&fAcClose, &QAction::triggered, this, [this] { close(); });
    fStatusViews = std::make_unique<TcStatusViews>(CT());
    ClearTables();
    // Comes after the buttons are connected, so that the disabled state of an action reaches its
    // button from the start.
    UpdateActions();
}

// Finalizes while this class's override and members still exist; from the base destructor the
// virtual call would not get here.
TfStatusViews::~TfStatusViews() {
    FinalizeOnce();
}

void TfStatusViews::Finalize() {
    TfBaseDB::Finalize();
    // The lists hold plain pointers to definitions obtained from fStatusViews, so they are emptied
    // before it is released.
    fStageItems.clear();
    fActionItems.clear();
    fStatusViews.reset();
}

void TfStatusViews::InitAfterShow() {
    {
        // The block ends this progress display before Refresh opens its own with another caption.
        TProgressScope lProgress(*Session(), "Bezig met ophalen van de gegevens");
        // Lets the newly shown window paint itself before the loading blocks the event loop.
        QCoreApplication::processEvents();
        fStatusViews->CheckCache();
    }
    Refresh();
}

void TfStatusViews::ClearTables() {
    for (QTableWidget* lTable : {fSgStage, fSgAction}) {
        lTable->clear();
        // One caption column and four state columns. The headings are ordinary cells in row 0,
        // with Qt's own header hidden, which is why row numbers start at 1 for data. Two rows
        // remain even without any status view.
        lTable->setColumnCount(5);
        lTable->setRowCount(2);
        lTable->horizontalHeader()->hide();
        for (int i = 0; i < 4; ++i)
            lTable->setItem(0, i + 1, new QTableWidgetItem(QString::fromUtf8(cHeaders[i])));
        lTable->setColumnWidth(0, 200);
    }
    // Emptied together with the tables; a list left over from the previous run would give rows the
    // wrong status view.
    fStageItems.clear();
    fActionItems.clear();
}

void TfStatusViews::Refresh() {
    TProgressScope lProgress(*Session(), "Bezig met berekenen van de gegevens");
    ClearTables();
    const TcStyleGuide& lSG = Session()->SG();
    QChartView* lCharts[2] = {fChartStage, fChartAction};
    for (int lKind = 0; lKind < 2; ++lKind) {
        QChart* lChart = lCharts[lKind]->chart();
        // This also deletes the old bar sets; new ones are stored in fSets further down.
        lChart->removeAllSeries();
        // a removed axis is the caller's
        for (QAbstractAxis* lAxis : lChart->axes()) {
            // axes() returns its list by value, so removing an axis does not disturb the loop.
            lChart->removeAxis(lAxis);
            delete lAxis;
        }
    }
    std::vector<QString> lCategories[2];
    std::vector<TcStatusCounts> lCounts[2];
    // Taken once, so that the rows of all queries are judged against the same moment however long
    // they take.
    const TDateTime lNow = fNow();
    for (int i = 0; i < fStatusViews->Count(); ++i) {
        TcStatusviewDef& lDef = fStatusViews->GetItem(i);
        // A status view that is neither stage nor action costs no query. One that is both is
        // queried once and gets a row in each table.
        if (!lDef.UseAsStage() && !lDef.UseAsAction()) continue;
        if (lProgress.Progress()) lProgress.Progress()->SetSubState(lDef.Caption());
        TcStatusCounts lStage;
        TcStatusCounts lAction;
        auto lQuery = CT().CreateQry(lDef.SummarySQL());
        lQuery->Open();
        // A summary query may lack some of these columns; the field is then null and is tested
        // before the counting.
        TcQueryField* lDeadlineAction = lQuery->FindField("Deadline_Action");
        TcQueryField* lStage1 = lQuery->FindField("Deadline_Stage1");
        TcQueryField* lStage2 = lQuery->FindField("Deadline_Stage2");
        // Turns a database NULL into a null pointer, which the state functions read as "no
        // deadline". Otherwise the result points into the caller's holder, so the holder must live
        // until the state has been worked out.
        const auto lValue = [](TcQueryField* aField, TDateTime& aHolder) -> const TDateTime* {
            if (aField->IsNull()) return nullptr;
            aHolder = aField->AsDateTime();
            return &aHolder;
        };
        for (; !lQuery->Eof(); lQuery->Next()) {
            TDateTime lA = 0, l1 = 0, l2 = 0;
            if (lDeadlineAction) ++lAction.Count[ActionStateColumn(lValue(lDeadlineAction, lA), lNow)];
            // Stage rows are counted only when the query has both columns; a NULL value in one of
            // them is still counted.
            if (lStage1 && lStage2)
                ++lStage.Count[StageStateColumn(lValue(lStage1, l1), lValue(lStage2, l2), lNow)];
        }
        const auto lAddRow = [&](QTableWidget& aTable, std::vector<TcStatusviewDef*>& aItems,
                                 const TcStatusCounts& aCounts, int aKind) {
            aItems.push_back(&lDef);
            // The entry is added first, so the new size is the row number. The first entry goes to
            // row 1, which already exists; the second finds two rows, needs row 2 and enlarges the
            // table to three.
            const int lRow = static_cast<int>(aItems.size());
            if (aTable.rowCount() <= lRow) aTable.setRowCount(lRow + 1);
            aTable.setItem(lRow, 0, new QTableWidgetItem(QStr(lDef.Caption())));
            for (int c = 0; c < 4; ++c) {
                auto* lCell = new QTableWidgetItem(QString::number(aCounts.Count[c]));
                lCell->setBackground(DesktopColor(StateColour(lSG, c)));
                lCell->setForeground(Qt::black);
                aTable.setItem(lRow, c + 1, lCell);
            }
            // The row number makes the label unique, since a category axis does not take the same
            // text twice, and it links the bar to the table row.
            lCategories[aKind].push_back(QString("%1 - %2").arg(lRow).arg(QStr(lDef.Caption())));
            lCounts[aKind].push_back(aCounts);
        };
        if (lDef.UseAsStage()) lAddRow(*fSgStage, fStageItems, lStage, 0);
        if (lDef.UseAsAction()) lAddRow(*fSgAction, fActionItems, lAction, 1);
    }
    // one bar per count: the series of columns 1, 4, 3 and 2 in this order
    const int cSeriesOrder[4] = {0, 3, 2, 1};
    for (int lKind = 0; lKind < 2; ++lKind) {
        QChart* lChart = lCharts[lKind]->chart();
        auto* lSeries = new QBarSeries;
        for (int lColumn : cSeriesOrder) {
            auto* lSet = new QBarSet(QString::fromUtf8(cHeaders[lColumn]));
            lSet->setColor(DesktopColor(StateColour(lSG, lColumn)));
            // a light colour (the unknown state's white) stays visible on the chart's background
            lSet->setBorderColor(QColor(96, 96, 96));
            // One value per status view, in the order of the categories, so that value n stands at
            // category n.
            for (const TcStatusCounts& lCount : lCounts[lKind])
                *lSet << lCount.Count[lColumn];
            lSeries->append(lSet);
            // The chart owns the set through its series, so this pointer is good until the next
            // Refresh removes the series.
            fSets[lKind][lColumn] = lSet;
        }
        lChart->addSeries(lSeries);
        auto* lAxisX = new QBarCategoryAxis;
        for (const QString& lCategory : lCategories[lKind])
            lAxisX->append(lCategory);
        // An axis has to belong to the chart before a series can be attached to it; the same holds
        // for the count axis below.
        lChart->addAxis(lAxisX, Qt::AlignBottom);
        lSeries->attachAxis(lAxisX);
        auto* lAxisY = new QValueAxis;
        lAxisY->setTitleText(QStringLiteral("Aantal"));
        lAxisY->setLabelFormat("%d");
        lChart->addAxis(lAxisY, Qt::AlignLeft);
        lSeries->attachAxis(lAxisY);
        // whole numbers on the count axis
        lAxisY->applyNiceNumbers();
    }
    UpdateActions();
}

// Null means that a chart tab is showing; UpdateActions and Print use it as that test.
QTableWidget* TfStatusViews::CurrentTable() const {
    if (fPc->currentIndex() == 0) return fSgStage;
    if (fPc->currentIndex() == 1) return fSgAction;
    return nullptr;
}

void TfStatusViews::UpdateActions() {
    QTableWidget* lTable = CurrentTable();
    // On a chart tab this picks the action list, which does no harm because lRow is then -1 and
    // the range check fails.
    const std::vector<TcStatusviewDef*>& lItems = lTable == fSgStage ? fStageItems : fActionItems;
    const int lRow = lTable ? lTable->currentRow() : -1;
    fAcActivate.setEnabled(lTable && lRow >= 1 && lRow - 1 < static_cast<int>(lItems.size()));
    // Printing is for the chart tabs only, the reverse of activating.
    fAcPrint.setEnabled(!lTable);
}

void TfStatusViews::Print() {
    if (CurrentTable()) return;
    if (QPrinterInfo::defaultPrinter().isNull()) RaiseUserError("No printer is installed.");
    QPrinter lPrinter(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
    PrintTo(lPrinter);
}

// Prints the chart of the current tab on one landscape page. Returns false, with nothing printed,
// when a table tab is showing.
bool TfStatusViews::PrintTo(QPrinter& aPrinter) {
    QChartView* lView = fPc->currentIndex() == 2   ? fChartStage
                        : fPc->currentIndex() == 3 ? fChartAction
                                                   : nullptr;
    if (!lView) return false;
    QChart& lChart = *lView->chart();
    const QString lTitle = lChart.title();
    TProgressScope lProgress(*Session(), "Bezig met printen");
    if (lProgress.Progress()) lProgress.Progress()->SetSubState(StdStr(lTitle));
    // the window does not repaint the chart meanwhile; the print has a plain
    // background and the moment of printing in its title
    const QBrush lBackground = lChart.backgroundBrush();
    setUpdatesEnabled(false);
    // Puts title, background and repainting back on every way out, including the error raised when
    // the printer cannot be started. It is declared after lProgress and so runs before the
    // progress display is hidden.
    struct TRestore {
        TfStatusViews& Window;
        QChart& Chart;
        QString Title;
        QBrush Background;
        ~TRestore() {
            Chart.setTitle(Title);
            Chart.setBackgroundBrush(Background);
            Window.setUpdatesEnabled(true);
        }
    } lRestore{*this, lChart, lTitle, lBackground};
    lChart.setBackgroundBrush(Qt::white);
    lChart.setTitle(lTitle + " " + QStr(FormatDateTime("dd mmmm yyyy hh:nn", fNow())));
    // the chart lays itself out again now, not at the next turn of the event loop
    if (QGraphicsLayout* lLayout = lChart.layout()) lLayout->activate();
    // Orientation and name are set before the painter begins, because that starts the print job.
    // The name uses the saved title, without the moment of printing.
    aPrinter.setPageOrientation(QPageLayout::Landscape);
    aPrinter.setDocName(lTitle);
    QPainter lPainter;
    if (!lPainter.begin(&aPrinter)) RaiseUserError("The printer cannot be used.");
    // Scales the visible part of the view to the page and keeps its proportions, so a strip of the
    // page may stay empty.
    lView->render(&lPainter, QRectF(lPainter.viewport()), lView->viewport()->rect(), Qt::KeepAspectRatio);
    lPainter.end();
    return true;
}

void TfStatusViews::Activate() {
    QTableWidget* lTable = CurrentTable();
    if (!lTable) return;
    const std::vector<TcStatusviewDef*>& lItems = lTable == fSgStage ? fStageItems : fActionItems;
    const int lRow = lTable->currentRow();
    // the header row and an empty first row belong to no status view
    if (lRow < 1 || lRow - 1 >= static_cast<int>(lItems.size())) return;
    auto* lSession = dynamic_cast<TcBaseWinSession*>(Session());
    // Opening a status view needs the desktop session's actions; with another kind of session
    // nothing happens.
    if (!lSession) return;
    TcVariables lVariables;
    lSession->Actions().ShowStatusView(lItems[static_cast<size_t>(lRow - 1)]->Identifier(), nullptr,
                                       &lVariables, nullptr);
}

void ShowStatusOverview(TcBaseSession& aSession) {
    QMdiArea* lArea = MainMdiArea();
    // Without an MDI area the window gets no owner.
    auto* lWindow = new TfStatusViews(lArea ? lArea->window() : nullptr, aSession);
    ShowInMainWindow(*lWindow, QSize(780, 560));
}

} // namespace vor
