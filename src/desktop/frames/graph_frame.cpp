/*
 * Draws a frame's dataset as a bar, line or pie chart. Construction makes just an empty chart in
 * its view; `CustomInit` must follow once to style it, open the dataset if needed, and copy the
 * rows into memory. The series are then built from that copy, with field 0 as labels and each
 * further field as one set of values. The chart is a snapshot: nothing here listens for later
 * changes of the data. Dataset and definition both come from the frame's handler.
 */
#include "desktop/frames/graph_frame.hpp"

#include "desktop/html_view.hpp"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QPercentBarSeries>
#include <QPieSeries>
#include <QStackedBarSeries>
#include <QVBoxLayout>
#include <QValueAxis>
#include <array>

#include "core/strings.hpp"
#include "core/variables.hpp"
#include "db/dataset/data_set.hpp"
#include "db/dataset/fields.hpp"
#include "desktop/desktop_texts.hpp"
#include "platform/handlers/frame_handler.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/views/frame_defs.hpp"

namespace vor {

namespace {

// Indexed modulo its size, so colours repeat after 14 entries: index 14 takes the first colour
// again. Pies colour by row, bars and lines by value field.
constexpr std::array<QRgb, 14> kPalette{
    qRgb(255, 170, 170), qRgb(170, 255, 170), qRgb(170, 170, 255), qRgb(170, 170, 170), qRgb(255, 255, 170),
    qRgb(170, 255, 255), qRgb(255, 170, 255), qRgb(255, 119, 119), qRgb(119, 255, 119), qRgb(119, 119, 255),
    qRgb(119, 119, 119), qRgb(255, 255, 119), qRgb(119, 255, 255), qRgb(255, 119, 255)};

// A graph shows at most this many rows.
constexpr int kMaxGraphRows = 10000;

// A missing parameter reads as an empty string, which lets the callers treat "not set" like an
// unknown word: without a Type the graph draws bars.
std::string Param(TcBaseFrameDef& aDef, const char* aName) {
    const TcVariable* lVariable = aDef.CustomParams().FindVariable(aName);
    return lVariable ? lVariable->AsString() : std::string();
}

} // namespace

TfrDefaultCustom::TfrDefaultCustom(const TcFrameCreateArgs& aArgs) : TfrBaseDefault(aArgs) {}

TfrGraph::TfrGraph(const TcFrameCreateArgs& aArgs) : TfrDefaultCustom(aArgs) {
    auto* lLayout = new QVBoxLayout(MainArea());
    lLayout->setContentsMargins(0, 0, 0, 0);
    fChart = new QChart;
    fChartView = new QChartView(fChart, MainArea());
    fChartView->setObjectName("Chart");
    fChartView->setRenderHint(QPainter::Antialiasing);
    lLayout->addWidget(fChartView);
    // The minimum size just raises what was requested before; a larger request is kept.
    fRequestedHeight = std::max(fRequestedHeight, 250);
    fRequestedWidth = std::max(fRequestedWidth, 400);
    FinishConstruction();
}

void TfrGraph::CustomInit() {
    TcBaseFrameDef& lDef = Handler()->BaseFrameDef();
    // The points are fractions of the painted area because of `ObjectBoundingMode`, so the
    // gradient runs from corner to corner at whatever size the chart has.
    QLinearGradient lGradient(QPointF(0, 0), QPointF(1, 1));
    lGradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    lGradient.setColorAt(0, QColor(255, 227, 195));
    lGradient.setColorAt(1, Qt::white);
    fChart->setBackgroundBrush(lGradient);
    fChart->setPlotAreaBackgroundVisible(false);
    fChart->legend()->setAlignment(Qt::AlignBottom);
    QFont lTitle = fChart->titleFont();
    lTitle.setPixelSize(16);
    lTitle.setBold(true);
    fChart->setTitleFont(lTitle);
    fChart->setTitleBrush(Qt::black);
    // chart texts are rich text: what comes from the data is shown as text
    fChart->setTitle(QStr(Handler()->GetDescription()).toHtmlEscaped());
    // The chart title above already carries the description, so the frame's own view of it would
    // show it twice.
    DescriptionView()->hide();
    fChart->setAnimationOptions(QChart::NoAnimation);

    MDS = Handler()->MDS();
    // The early returns from here on leave a styled chart with its title and no series.
    if (!MDS) return;
    if (!MDS->Active()) MDS->Open();
    const std::string lType = LowerCase(Param(lDef, "Type"));
    const std::string lStack = LowerCase(Param(lDef, "Stack"));
    TDataSet* lData = MDS->Dataset();
    if (!lData) return;
    const int lFieldCount = lData->FieldCount();
    // One field for labels and at least one for values are needed; with fewer there is nothing to
    // plot.
    if (lFieldCount < 2) return;
    // the rows: a label and a whole number per further field
    QStringList lLabels;
    // Indexed by value field first, then by row: field 2 of row 5 (counted from 0) is
    // `lValues[1][5]`. Each inner vector grows with `lLabels`, so the loops below can use the
    // label count as the row count for every series.
    std::vector<std::vector<int>> lValues(static_cast<size_t>(lFieldCount - 1));
    // The loop moves the cursor of the handler's own dataset, not of a copy. Rows past the limit
    // are left out silently, and a null value counts as 0 so that the series keep equal lengths.
    for (MDS->First(); !MDS->Eof() && lLabels.size() < kMaxGraphRows; MDS->Next()) {
        lLabels << QStr(lData->Fields(0).AsString()).toHtmlEscaped();
        for (int i = 1; i < lFieldCount; ++i)
            lValues[static_cast<size_t>(i - 1)].push_back(
                lData->Fields(i).IsNull() ? 0 : lData->Fields(i).AsInteger());
    }
    // Puts the shared cursor back on the first record; the record that was current before is not
    // restored.
    MDS->First();
    // Prefers the name from the handler's field list and falls back to the dataset's field name.
    // The list is read with the dataset's field number, so both must have the same order for the
    // titles to fit.
    const auto lTitleOf = [this, lData](int aField) {
        const auto& lColumns = Handler()->FieldList();
        if (aField < static_cast<int>(lColumns.size()) && lColumns[static_cast<size_t>(aField)])
            return QStr(lColumns[static_cast<size_t>(aField)]->Name).toHtmlEscaped();
        return QStr(lData->Fields(aField).FieldName).toHtmlEscaped();
    };
    const QString lXTitle = QStr(Param(lDef, "XLegend")).toHtmlEscaped();
    const QString lYTitle = QStr(Param(lDef, "YLegend")).toHtmlEscaped();
    if (lType == "pie") {
        const int lPies = lFieldCount - 1;
        for (int s = 0; s < lPies; ++s) {
            auto* lPie = new QPieSeries;
            lPie->setName(lTitleOf(s + 1));
            for (qsizetype r = 0; r < lLabels.size(); ++r) {
                QPieSlice* lSlice = lPie->append(lLabels[r], lValues[size_t(s)][size_t(r)]);
                lSlice->setColor(QColor(kPalette[size_t(r) % kPalette.size()]));
                lSlice->setLabelVisible(true);
            }
            // Size and position are fractions of the plot area, so the pies sit side by side. With
            // two pies each has size 0.4 and the centres lie at 0.25 and 0.75; a single pie gets
            // 0.8 and 0.5.
            lPie->setPieSize(0.8 / lPies);
            lPie->setHorizontalPosition((s + 0.5) / lPies);
            fChart->addSeries(lPie);
        }
        // Pies have no axes, so XLegend and YLegend have no effect for them.
        return;
    }
    auto* lAxisX = new QBarCategoryAxis;
    lAxisX->append(lLabels);
    lAxisX->setTitleText(lXTitle);
    auto* lAxisY = new QValueAxis;
    lAxisY->setTitleText(lYTitle);
    fChart->addAxis(lAxisX, Qt::AlignBottom);
    fChart->addAxis(lAxisY, Qt::AlignLeft);
    // Starting from 0 and 1 keeps the zero line in range and gives the axis a height even when the
    // values are all 0.
    int lMin = 0;
    int lMax = 1;
    if (lType == "line") {
        for (int s = 0; s < lFieldCount - 1; ++s) {
            auto* lLine = new QLineSeries;
            lLine->setName(lTitleOf(s + 1));
            QPen lPen(QColor(kPalette[size_t(s) % kPalette.size()]).darker(130));
            lPen.setWidth(3);
            lLine->setPen(lPen);
            for (qsizetype r = 0; r < lLabels.size(); ++r) {
                // The x value is the row number, which is where the category axis centres that
                // row's label.
                lLine->append(double(r), lValues[size_t(s)][size_t(r)]);
                lMin = std::min(lMin, lValues[size_t(s)][size_t(r)]);
                lMax = std::max(lMax, lValues[size_t(s)][size_t(r)]);
            }
            // The series has to be in the chart before its axes are attached, since Qt attaches
            // axes only to a series of the same chart. The same order holds for the bars below.
            fChart->addSeries(lLine);
            lLine->attachAxis(lAxisX);
            lLine->attachAxis(lAxisY);
        }
    } else {
        // Any type other than "pie" and "line" ends up here, and any Stack word other than
        // "stacked" draws the bars side by side.
        QAbstractBarSeries* lBars =
            lStack == "stacked" ? static_cast<QAbstractBarSeries*>(new QStackedBarSeries) : new QBarSeries;
        for (int s = 0; s < lFieldCount - 1; ++s) {
            auto* lSet = new QBarSet(lTitleOf(s + 1));
            lSet->setColor(QColor(kPalette[size_t(s) % kPalette.size()]));
            for (qsizetype r = 0; r < lLabels.size(); ++r) {
                *lSet << lValues[size_t(s)][size_t(r)];
                lMin = std::min(lMin, lValues[size_t(s)][size_t(r)]);
                lMax = std::max(lMax, lValues[size_t(s)][size_t(r)]);
            }
            lBars->append(lSet);
        }
        if (lStack == "stacked") {
            // Stacked bars reach the sum of a row, not its largest value, so the maximum is worked
            // out anew. A row with 3, 5 and -2 gives 8, because negative values do not add to the
            // upward stack.
            lMax = 1;
            for (qsizetype r = 0; r < lLabels.size(); ++r) {
                int lSum = 0;
                for (int s = 0; s < lFieldCount - 1; ++s)
                    lSum += std::max(0, lValues[size_t(s)][size_t(r)]);
                lMax = std::max(lMax, lSum);
            }
        }
        fChart->addSeries(lBars);
        lBars->attachAxis(lAxisX);
        lBars->attachAxis(lAxisY);
    }
    lAxisY->setRange(lMin, lMax);
    // Widens the range to round tick values, so it has to come after the exact range is set.
    lAxisY->applyNiceNumbers();
}

std::vector<int> TfrGraph::PointCounts() const {
    std::vector<int> lCounts;
    for (QAbstractSeries* lSeries : fChart->series()) {
        // A bar chart is one series holding several sets, so its sets are counted singly. Two
        // value fields over five rows thus give 5, 5 for bars, lines and pies alike.
        if (auto* lBars = qobject_cast<QAbstractBarSeries*>(lSeries)) {
            for (QBarSet* lSet : lBars->barSets())
                lCounts.push_back(static_cast<int>(lSet->count()));
        } else if (auto* lLine = qobject_cast<QLineSeries*>(lSeries)) {
            lCounts.push_back(static_cast<int>(lLine->count()));
        } else if (auto* lPie = qobject_cast<QPieSeries*>(lSeries)) {
            lCounts.push_back(static_cast<int>(lPie->count()));
        }
    }
    return lCounts;
}

} // namespace vor
