// The class diagram of a model of 500 classes (50 attribute types, 450
// classes) and 5,000 attributes, one in five referring to another class,
// with an identification rule per class: the stored diagram loaded (its
// stream read, then every class refreshed from the model tables and linked)
// and drawn whole onto a 1920 x 1080 picture. Goal: load and draw under 300 ms.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

#include "bench_smoke.hpp"
#include "core/streams.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "diagram/classdiagram/class_diagram.hpp"
#include "diagram/picture.hpp"
#include "fixtures/platform_database.hpp"

using namespace vor;
using namespace vor::cdclass;

namespace {

// Builds a synthetic model in a test database once, keeps a saved diagram of it as a byte string,
// and times how fast diagrams are loaded from that string, painted and refreshed. Model() holds
// the shared state in a function-local static: the database, its connection, the host the diagrams
// work through, and the stream. Load() turns the stream into a new diagram and Draw() paints one
// onto a picture; the benchmarks combine or separate the two. main() has to create the
// QApplication first and then call Model(), so that no measured iteration pays for the set-up.
constexpr int kSimple = 50, kComplex = 450, kAttributes = 5000;

//! The diagram's session side: the database's transaction, no forms.
class TBenchHost : public IcdClassDiagramHost {
public:
    explicit TBenchHost(TcDatabase& aDB) : fDB(aDB) {}
    IcTransaction& CT() override { return fDB.Transaction(); }
    void Commit(bool aStartNew) override { fDB.Transaction().Commit(aStartNew); }
    void Rollback(bool aStartNew) override { fDB.Transaction().Rollback(aStartNew); }
    int32_t MetaVersion() const override { return 33; }
    std::string SessionVariable(const std::string&) const override { return {}; }
    // Answers no without asking, so that a run does not wait for a user.
    bool MessageDialogConfirmation(const std::string&) override { return false; }
    bool ModelerSketchmode() const override { return false; }
    void TableChanged(const std::string&) override {}
    void InvalidateModeler() override {}
    int32_t LaunchSubForm(const std::string&, bool, const std::string&) override { return -1; }
    void ShowForm(const std::string&) override {}

private:
    // Not owned: the database must outlive the host.
    TcDatabase& fDB;
};

struct TModel {
    std::unique_ptr<test::PlatformDatabase> Database;
    std::unique_ptr<TcDatabase> DB;
    std::unique_ptr<TBenchHost> Host;
    std::string Stream;
};

// Reuses one query object for all rows, binding row[i] to the question mark with index i, counted
// from 0. A row needs as many values as the statement has marks. Committing is left to the caller.
void Insert(TcDatabase& aDB, const std::string& aSQL, const std::vector<std::vector<int32_t>>& aRows) {
    auto q = aDB.CreateQry(aSQL);
    for (const auto& row : aRows) {
        for (size_t i = 0; i < row.size(); ++i)
            q->Params(static_cast<int>(i)).SetAsInteger(row[i]);
        q->Execute();
    }
}

// The first call builds everything, later calls return the same object. It is never deleted, so
// the reference stays valid until the process ends.
TModel& Model() {
    static TModel* model = [] {
        auto* m = new TModel;
        m->Database = std::make_unique<test::PlatformDatabase>(false);
        m->DB = m->Database->Connect();
        TcDatabase& db = *m->DB;
        std::vector<std::vector<int32_t>> classes, attributes, rules, members;
        for (int i = 0; i < kSimple; ++i)
            db.ExecSQL(
                Format("INSERT INTO Orv$Class (ID, SyncID, Model_, Type_, Name, Identifier) VALUES (%d, %d, "
                       "1, 'S', 'Type %d', 'TYPE%d')",
                       {20001 + i, 20001 + i, i, i}));
        for (int i = 0; i < kComplex; ++i)
            db.ExecSQL(
                Format("INSERT INTO Orv$Class (ID, SyncID, Model_, Type_, Name, Identifier) VALUES (%d, %d, "
                       "1, 'C', 'Class %d', 'CLASS%d')",
                       {21001 + i, 21001 + i, i, i}));
        int id = 30001;
        for (int a = 0; a < kAttributes; ++a) {
            // Attributes are dealt round the classes: 5,000 = 11 * 450 + 50, so owners 0 to 49 get
            // 12 and the others 11. For example, a = 1801 gives owner 1 and seq 5.
            const int owner = a % kComplex, seq = a / kComplex + 1;
            // Sequence numbers 5 and 10 refer to the class before the owner: owner 1 refers to
            // 21000 + 1 = 21001, which is class 0. Owner 0 has no class before it, so it refers to
            // simple types only.
            const bool reference = seq % 5 == 0 && owner > 0;
            attributes.push_back(
                {id, id, 21001 + owner, seq, seq, seq, reference ? 21000 + owner : 20001 + a % kSimple});
            // True for the first 450 attributes, once per class, so each rule gets exactly one
            // member: the class's first attribute.
            if (seq == 1) {
                rules.push_back({40001 + owner, 40001 + owner, 21001 + owner});
                members.push_back({40001 + owner, id});
            }
            ++id;
        }
        Insert(
            db,
            "INSERT INTO Orv$Attribute (ID, SyncID, Model_, PartOf, SeqNr, Name, Identifier, RefersTo, "
            "RefersToType, "
            "ORW_Indicator) VALUES (?, ?, 1, ?, ?, 'Attribute ' || CAST(? AS VARCHAR(12)), 'A' || CAST(? AS "
            "VARCHAR(12)), ?, 'S', 'R')",
            attributes);
        // The insert above marks every reference as 'S'; this corrects those whose target is a
        // class. It looks the type up in the class table, so the class rows must exist by now.
        db.ExecSQL(
            "UPDATE Orv$Attribute A SET RefersToType = 'C' WHERE (SELECT Type_ FROM Orv$Class C WHERE C.ID = "
            "A.RefersTo) = 'C'");
        Insert(db, "INSERT INTO Orv$Rule (ID, SyncID, Model_, Class_, Type_) VALUES (?, ?, 1, ?, 'I')",
               rules);
        Insert(db, "INSERT INTO Orv$RuleAttribute (Rule_, SeqNr, Attribute_) VALUES (?, 1, ?)", members);
        db.Transaction().Commit(true);
        m->Host = std::make_unique<TBenchHost>(db);
        // the stored diagram: every class on a grid
        TcdClassDiagram d(nullptr, "UML-IM");
        d.Init(*m->Host);
        for (int i = 0; i < kSimple; ++i) {
            auto* c = new TcdSimpleClass(&d);
            c->SetSyncID(20001 + i);
            d.Add(c, 20 + 110 * (i % 25), 20 + 60 * (i / 25), false);
        }
        // 25 columns by 18 rows; the last class, i = 449, lands at 20 + 260 * 24 = 6260 and 200 +
        // 300 * 17 = 5300.
        for (int i = 0; i < kComplex; ++i) {
            auto* c = new TcdComplexClass(&d);
            c->SetSyncID(21001 + i);
            d.Add(c, 20 + 260 * (i % 25), 200 + 300 * (i / 25), false);
        }
        // Until here the classes were given only a sync ID and a position; the refresh has to come
        // before saving so that the stream holds the classes as the model describes them.
        d.RefreshFromData();
        TMemoryStream s;
        d.SaveToStream(s);
        m->Stream = s.ToString();
        return m;
    }();
    return *model;
}

std::unique_ptr<TcdClassDiagram> Load() {
    TModel& m = Model();
    auto d = std::make_unique<TcdClassDiagram>(nullptr, "UML-IM");
    d->Init(*m.Host);
    TBytesStream s(m.Stream);
    d->LoadFromStream(s);
    return d;
}

// The painter is local, so painting has ended before the caller touches the picture's bits.
void Draw(TcdClassDiagram& aDiagram, QImage& aImage) {
    QPainter painter(&aImage);
    PaintDiagramExternal(aDiagram, painter, {0, 0});
}

void BM_LoadAndDraw(benchmark::State& aState) {
    QImage image(1920, 1080, QImage::Format_RGB32);
    size_t attributes = 0;
    for (auto _ : aState) {
        auto d = Load();
        Draw(*d, image);
        // Reset in each iteration, so the counter reports the attributes of one diagram and not a
        // sum over the iterations.
        attributes = 0;
        for (TcdBaseClass* c : d->Classes().Items())
            if (auto* k = dynamic_cast<TcdComplexClass*>(c)) attributes += k->Attributes().Count();
        benchmark::DoNotOptimize(image.bits());
    }
    aState.counters["attributes"] = static_cast<double>(attributes);
}
BENCHMARK(BM_LoadAndDraw)->Unit(benchmark::kMillisecond)->MinTime(bench::Seconds(2));

// The temporary diagram is destroyed within the iteration, so the time includes freeing it.
void BM_Load(benchmark::State& aState) {
    for (auto _ : aState)
        benchmark::DoNotOptimize(Load());
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->MinTime(bench::Seconds(2));

void BM_Draw(benchmark::State& aState) {
    auto d = Load();
    QImage image(1920, 1080, QImage::Format_RGB32);
    for (auto _ : aState) {
        Draw(*d, image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_Draw)->Unit(benchmark::kMillisecond)->MinTime(bench::Seconds(2));

// Refreshes the same loaded diagram again and again, which leaves out reading the stream and
// creating the diagram.
void BM_RefreshFromTheModel(benchmark::State& aState) {
    auto d = Load();
    for (auto _ : aState)
        d->RefreshFromData();
}
BENCHMARK(BM_RefreshFromTheModel)->Unit(benchmark::kMillisecond)->MinTime(bench::Seconds(2));

} // namespace

int main(int argc, char** argv) {
    // Must precede the QApplication, which picks its platform when constructed. The 0 keeps a
    // value already set in the environment, so a run can still use a real display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Model(); // the database and the stored diagram, made before anything is measured
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
