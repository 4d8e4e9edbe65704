// The metadata-bound controls on a real embedded database: building the
// record view of a form of 40 columns (labels, controls, their fields shown),
// and opening a grid over the same table and painting its first page.
#include <QApplication>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <memory>

#include "core/text_routines.hpp"
#include "desktop/controls/db_grid.hpp"
#include "desktop/controls/form_metadataset.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"

using namespace vor;

namespace {

// Counts the ID column too, so the others are C1 to C39.
constexpr int cColumns = 40;
constexpr int cRows = 10000;

class TBenchSession : public TcBaseSession {
public:
    // CacheFolder must be set before the session first asks for it. Creating a folder that already
    // exists does nothing, so repeated calls are harmless.
    std::string GetCacheFolder() override {
        std::filesystem::create_directories(CacheFolder);
        return CacheFolder;
    }
    std::string CacheFolder;
};

//! Wide: ID and 39 columns cycling through integer, text, decimal and date,
//! described in the metadata, with cRows rows.
struct TWideForm {
    // Works in a fixed order: create and fill the table, describe it in the Orv$ tables, commit,
    // log the session in, build its cache database, and only then create the dataset from the
    // session.
    TWideForm() {
        auto lDb = Database.Connect();
        std::string lCreate = "CREATE TABLE Wide (ID INTEGER NOT NULL PRIMARY KEY";
        std::string lValues = ":i";
        std::string lNames = "ID";
        for (int c = 1; c < cColumns; ++c) {
            const std::string lName = "C" + std::to_string(c);
            // Types and values are parallel arrays picked by c % 4, so a change in one needs the
            // same change in the other. C1 is text, C2 decimal, C3 date and C4 integer; in row 7
            // they hold 'Text 7', 1.00, 2020-01-08 and 21.
            const char* cTypes[] = {" INTEGER", " VARCHAR(30)", " NUMERIC(15, 2)", " DATE"};
            const char* cValues[] = {":i * 3", "'Text ' || :i", ":i / 7.0",
                                     "DATEADD(:i DAY TO DATE '2020-01-01')"};
            lCreate += ", " + lName + cTypes[c % 4];
            lValues += std::string(", ") + cValues[c % 4];
            lNames += ", " + lName;
        }
        lDb->ExecSQL(lCreate + ")");
        lDb->ExecSQL("GRANT ALL ON Wide TO Application");
        // The table must be committed before the insert block can refer to it.
        lDb->Transaction().Commit();
        lDb->ExecSQL("EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= " + std::to_string(cRows) +
                     ") DO BEGIN INSERT INTO Wide (" + lNames + ") VALUES (" + lValues +
                     "); i = i + 1; END END");
        lDb->ExecSQL("INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype, Length_, Scale_) VALUES (9001, "
                     "'AMOUNT', 'Amount', 'DEC', 15, 2)");
        lDb->ExecSQL(
            "INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype) VALUES (9002, 'DAY', 'Day', 'DAT')");
        lDb->ExecSQL("INSERT INTO Orv$Table (ID, Identifier, Name) VALUES (9100, 'WIDE', 'Wide')");
        for (int c = 0; c < cColumns; ++c) {
            const std::string lId = c == 0 ? "ID" : "C" + std::to_string(c);
            // Decimal columns get domain 9001 and dates 9002, by the same remainder that chose
            // their types. ID, the integers and the texts have no domain.
            const char* lDomain = c % 4 == 2 ? "9001" : c % 4 == 3 && c > 0 ? "9002" : "NULL";
            // Column IDs are 9200 + c, so ID is 9200 and C39 is 9239, while SeqNr counts from 1.
            // The index column below relies on 9200 being the ID column.
            lDb->ExecSQL(
                "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Orv$Domain) VALUES (" +
                std::to_string(9200 + c) + ", 9100, " + std::to_string(c + 1) + ", '" + lId + "', 'Column " +
                std::to_string(c) + "', " + lDomain + ")");
        }
        lDb->ExecSQL("INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (9300, "
                     "'PK_WIDE', 9100, 'Y', 'Y')");
        lDb->ExecSQL(
            "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (9301, 9300, 9200, 1)");
        // The session must find the metadata committed, as other transactions cannot see these
        // rows before that.
        lDb->Transaction().Commit();
        const std::string lIni = Database.Folder() + "/project.ini";
        SaveStringAsUTF8("[Common]\nApplicationIdentifier=BENCH\n[Database]\nMain=" + Database.Path() + "\n",
                         lIni, false);
        Session.CacheFolder = Database.Folder() + "/cache";
        Session.SetIniFileName(lIni);
        Session.LoadIniSettings();
        Session.Login(test::kFirstUserName, "bench", "Application");
        Session.SetCacheDB(std::make_unique<TcSessionCacheDB>(BuildSessionCacheDB(Session)));
        std::string lSQL = "SELECT " + lNames + " FROM Wide";
        TcMetadatasetParts lParts;
        lParts.SQL = lSQL;
        lParts.OrderBy = "ID";
        lParts.MainTableIdentifier = "Wide";
        std::unique_ptr<TcMetadataset> lDataset = TcMetadataset::CreateIn(Session.CT(), lParts);
        // Ownership passes from the base pointer to Dataset, which needs the derived type for the
        // form and grid calls in the benchmarks.
        Dataset.reset(dynamic_cast<TcFormMetaDataset*>(lDataset.release()));
    }

    // Members are destroyed in reverse order: the dataset goes before the session it was created
    // from, and the database goes last. Keep this order of declaration.
    test::PlatformDatabase Database{false};
    TBenchSession Session;
    std::unique_ptr<TcFormMetaDataset> Dataset;
};

// Built once, on first use, and shared by both benchmarks. Each calls it ahead of its timed loop,
// so filling the table is not measured.
TWideForm& WideForm() {
    static TWideForm sForm;
    return sForm;
}

} // namespace

static void BM_RecordViewOf40Columns(benchmark::State& aState) {
    TcFormMetaDataset& lDataset = *WideForm().Dataset;
    // Opened once outside the loop, so an iteration measures building, showing and destroying the
    // view but not running the query.
    lDataset.Open();
    for (auto _ : aState) {
        QWidget lWindow;
        int lDx = 0;
        int lDy = 0;
        lDataset.CreateFieldView(lWindow, lDx, lDy);
        lDataset.SetEditDatasources();
        // lDx and lDy now hold the extent that the field view reported, and the window gets a
        // margin of 20 pixels beyond it.
        lWindow.resize(lDx + 20, lDy + 20);
        lWindow.show();
        // Showing a window only queues part of its work. Handling the events here brings layout
        // and painting into the measured time.
        QApplication::processEvents();
        // The dataset outlives lWindow, so its controls must be destroyed before the window leaves
        // scope.
        lDataset.DestroyControls();
    }
    // Leaves the shared dataset closed for the grid benchmark, which opens it itself as part of
    // what it measures.
    lDataset.Close();
}
BENCHMARK(BM_RecordViewOf40Columns)->Unit(benchmark::kMillisecond);

static void BM_GridOpenAndFirstPage(benchmark::State& aState) {
    TcFormMetaDataset& lDataset = *WideForm().Dataset;
    for (auto _ : aState) {
        QWidget lWindow;
        lWindow.resize(1000, 600);
        auto* lGrid = new TcDBGrid(&lWindow, &lDataset, &WideForm().Session.CT());
        lGrid->setGeometry(0, 0, 1000, 600);
        int lDx = 0;
        int lDy = 0;
        lDataset.SetGridProperties(lWindow, *lGrid, nullptr, lDx, lDy);
        lDataset.Open();
        lWindow.show();
        // grab renders the grid into a pixmap at once, so the first page is painted without
        // running the event loop.
        benchmark::DoNotOptimize(lGrid->grab());
        lDataset.Close();
        lDataset.DestroyControls();
        // The grid goes after the dataset has been closed and its controls destroyed, but before
        // lWindow. A deleted child leaves its Qt parent, so the window does not delete it a second
        // time.
        delete lGrid;
    }
}
BENCHMARK(BM_GridOpenAndFirstPage)->Unit(benchmark::kMillisecond);
