// Custom frames (type CUSTOM, found by their `TypeIdentifier`):
// `TfrDefaultCustom` is their base, whose `CustomInit` the registry runs
// right after construction. `TfrGraph` ("Graph") draws the frame's dataset
// with Qt Charts: the first field gives the category labels, every further
// field one series of whole numbers. Custom parameters: Type (bar, line,
// pie), Stack (none, side, stacked), YLegend, XLegend; 3d is accepted and
// drawn flat (the chart library draws no three-dimensional charts).
#pragma once

#include <vector>

#include "desktop/frames/base_default_frame.hpp"

class QChart;
class QChartView;

namespace vor {

class TcMetadataset;

class TfrDefaultCustom : public TfrBaseDefault {
public:
    explicit TfrDefaultCustom(const TcFrameCreateArgs& aArgs);
    const char* ClassName() const override { return "TfrDefaultCustom"; }
    //! Runs once, right after construction; nothing here.
    virtual void CustomInit() {}
};

class TfrGraph : public TfrDefaultCustom {
public:
    explicit TfrGraph(const TcFrameCreateArgs& aArgs);
    const char* ClassName() const override { return "TfrGraph"; }
    void CustomInit() override;

    QChartView* ChartView() const noexcept { return fChartView; }
    QChart* Chart() const noexcept { return fChart; }
    //! The number of points of each series, in series order.
    std::vector<int> PointCounts() const;

private:
    QChartView* fChartView = nullptr;
    QChart* fChart = nullptr;
    TcMetadataset* MDS = nullptr;
};

} // namespace vor
