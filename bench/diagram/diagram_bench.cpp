// The diagram on 2,000 boxes and 3,000 lines (straight, three-part and bent
// ones; one box with 20 lines): loading it from its stream, a full repaint of
// a 1920 x 1080 view and of the whole diagram, and one move of the box with
// the 20 lines (the selection's move that a drag ends in, lines re-routed).
// Goals: under 50 ms, under 16 ms, under 2 ms a move. The peer is Qt's
// graphics scene with the same rectangles and lines: built, rendered, and one
// rectangle moved with its 20 lines set again.
#include <QApplication>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <random>

#include "bench_smoke.hpp"
#include "core/streams.hpp"
#include "diagram/scroll_box.hpp"
#include "diagram/selection.hpp"
#include "sample_diagram.hpp"

using namespace vor;
using namespace vor::test;

namespace {

// Builds the same picture twice, as a diagram and as a QGraphicsScene, from shared rules: Place
// gives the grid position of a box and LineEnds the two boxes of a line. Both sides draw from a
// generator with the same seed and ask for the lines in the same order, so their lines join the
// same pairs. SampleStream makes and saves the diagram once; Loaded and BM_LoadFromStream read
// those bytes back. Box 0 is the hub that the move benchmarks shift.
constexpr int kColumns = 50, kRows = 40, kLines = 3000, kHubLines = 20;
constexpr int kStepX = 80, kStepY = 50; // device pixels at 100 %

// Fills the grid row by row: box 53 is in column 3 of row 1, so it lies at (20 + 3 * 80, 20 + 1 *
// 50) = (260, 70).
QPoint Place(int i) {
    return {20 + (i % kColumns) * kStepX, 20 + (i / kColumns) * kStepY};
}

std::pair<int, int> LineEnds(int i, std::mt19937& aRandom) {
    if (i < kHubLines) return {0, i + 1};
    std::uniform_int_distribution<int> pick(0, kColumns * kRows - 1);
    const int from = pick(aRandom);
    // mostly to a neighbour a few boxes away, some across the diagram
    int to = i % 10 == 0 ? pick(aRandom) : from + 1 + static_cast<int>(aRandom() % 3) * kColumns;
    // Wraps past the last box: from 1990 with one row down gives 1990 + 1 + 50 = 2041, which
    // becomes box 41.
    to %= kColumns * kRows;
    // Only the random pick of every tenth line can hit its own start, as the neighbour offsets are
    // 1, 51 and 101. The next box is taken then, and box 0 after box 1999.
    if (to == from) to = (from + 1) % (kColumns * kRows);
    return {from, to};
}

// The bytes are made on the first call and live until the program ends, so callers may keep the
// reference.
const std::string& SampleStream() {
    static const std::string bytes = [] {
        TcdSampleDiagram d(nullptr, "Default");
        d.Init();
        std::vector<TcdBox*> boxes;
        for (int i = 0; i < kColumns * kRows; ++i)
            boxes.push_back(d.AddBox(Place(i).x(), Place(i).y(), 300, 150));
        std::mt19937 random(54);
        for (int i = 0; i < kLines; ++i) {
            const auto [from, to] = LineEnds(i, random);
            TcdLine* line = d.Connect(boxes[from], boxes[to], i % 3 == 0 ? lt3PLine : ltStraightLine, octNone,
                                      i % 2 ? octArrow : octClaw);
            if (i % 7 == 1) {
                const QPoint a = Place(from), b = Place(to);
                line->SplitLinePart(line->Parts()[line->Parts().size() / 2], (a.x() + b.x()) / 2 + 30,
                                    (a.y() + b.y()) / 2 + 40);
            }
        }
        TMemoryStream s;
        d.SaveToStream(s);
        return s.ToString();
    }();
    return bytes;
}

struct Loaded {
    // Declared before diagram, whose initialiser needs box.get(); members are initialised in this
    // order.
    std::unique_ptr<TcdScrollBox> box = std::make_unique<TcdScrollBox>();
    TcdSampleDiagram* diagram = new TcdSampleDiagram(box.get(), "Default");
    Loaded() {
        box->resize(1920, 1080);
        diagram->Init();
        TBytesStream s(SampleStream());
        diagram->LoadFromStream(s);
    }
};

void BM_LoadFromStream(benchmark::State& aState) {
    // Fetched before the loop so that building the sample is not timed.
    const std::string& bytes = SampleStream();
    for (auto _ : aState) {
        // Making the empty diagram and, below, destroying the loaded one are kept out of the time.
        aState.PauseTiming();
        auto box = std::make_unique<TcdScrollBox>();
        auto* d = new TcdSampleDiagram(box.get(), "Default");
        d->Init();
        aState.ResumeTiming();
        TBytesStream s(bytes);
        d->LoadFromStream(s);
        benchmark::DoNotOptimize(d->ComponentCount());
        aState.PauseTiming();
        box.reset();
        aState.ResumeTiming();
    }
    aState.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_LoadFromStream)->Unit(benchmark::kMillisecond);

void BM_FullRepaintOfTheView(benchmark::State& aState) {
    Loaded l;
    QImage image(1920, 1080, QImage::Format_RGB32);
    for (auto _ : aState) {
        image.fill(Qt::white);
        QPainter p(&image);
        // Painting straight into the image needs no shown window and no paint event.
        l.box->PaintElements(p, QRect(0, 0, 1920, 1080));
    }
}
BENCHMARK(BM_FullRepaintOfTheView)->Unit(benchmark::kMillisecond);

void BM_FullRepaintOfTheWholeDiagram(benchmark::State& aState) {
    Loaded l;
    // 50 * 80 + 100 by 40 * 50 + 100 gives 4100 x 2100 pixels; the last box starts at (3940,
    // 1970), well inside.
    QImage image(kColumns * kStepX + 100, kRows * kStepY + 100, QImage::Format_RGB32);
    for (auto _ : aState) {
        image.fill(Qt::white);
        QPainter p(&image);
        l.box->PaintElements(p, image.rect());
    }
    aState.counters["elements"] = static_cast<double>(l.diagram->ComponentCount());
}
BENCHMARK(BM_FullRepaintOfTheWholeDiagram)->Unit(benchmark::kMillisecond);

void BM_MoveAnElementWith20Lines(benchmark::State& aState) {
    Loaded l;
    TcdBox* hub = l.diagram->Boxes()[0];
    l.diagram->Selection().Add(hub);
    int step = 0;
    for (auto _ : aState) {
        // Alternates 10 to the right and 10 back, so the hub returns after two accepted moves and
        // does not drift however many iterations run.
        const QPoint delta((step++ % 2) ? -10 : 10, 0);
        if (l.diagram->Selection().AcceptsTranslate(delta)) l.diagram->Selection().Translate(delta);
    }
    // The hub's real count: random lines may also end at box 0, so it can be above kHubLines.
    aState.counters["lines"] = static_cast<double>(hub->Lines().size());
}
BENCHMARK(BM_MoveAnElementWith20Lines)->Unit(benchmark::kMicrosecond);

// ---- the peer: the same picture as a graphics scene

struct Scene {
    QGraphicsScene scene;
    std::vector<QGraphicsRectItem*> rects;
    // Each hub line with the index of the box at its far end; the near end is box 0.
    std::vector<std::pair<QGraphicsLineItem*, int>> hubLines;
    Scene() {
        for (int i = 0; i < kColumns * kRows; ++i)
            rects.push_back(
                scene.addRect(Place(i).x(), Place(i).y(), 60, 30, QPen(Qt::black), QBrush(Qt::white)));
        std::mt19937 random(54);
        for (int i = 0; i < kLines; ++i) {
            const auto [from, to] = LineEnds(i, random);
            auto* line = scene.addLine(QLineF(rects[from]->rect().center(), rects[to]->rect().center()));
            if (i < kHubLines) hubLines.emplace_back(line, to);
        }
    }
};

void BM_PeerSceneBuild(benchmark::State& aState) {
    for (auto _ : aState) {
        Scene s;
        benchmark::DoNotOptimize(s.scene.items().size());
    }
}
BENCHMARK(BM_PeerSceneBuild)->Unit(benchmark::kMillisecond);

void BM_PeerSceneRenderOfTheView(benchmark::State& aState) {
    Scene s;
    QImage image(1920, 1080, QImage::Format_RGB32);
    for (auto _ : aState) {
        image.fill(Qt::white);
        QPainter p(&image);
        // Source and target are the same size, so nothing is scaled.
        s.scene.render(&p, QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080));
    }
}
BENCHMARK(BM_PeerSceneRenderOfTheView)->Unit(benchmark::kMillisecond);

void BM_PeerSceneMoveWith20Lines(benchmark::State& aState) {
    Scene s;
    int step = 0;
    for (auto _ : aState) {
        QGraphicsRectItem* hub = s.rects[0];
        // setRect moves the rectangle itself and leaves the item's position at the origin, so
        // rect().center() stays a scene coordinate. It comes first because the lines below are set
        // from the new centre.
        hub->setRect(hub->rect().translated((step++ % 2) ? -10 : 10, 0));
        for (auto& [line, to] : s.hubLines)
            line->setLine(QLineF(hub->rect().center(), s.rects[to]->rect().center()));
    }
}
BENCHMARK(BM_PeerSceneMoveWith20Lines)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
