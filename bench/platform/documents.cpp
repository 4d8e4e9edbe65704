// Document pages: a ten-page A4 scan (200 dpi, bilevel, CCITT group 4)
// stored as page rows (rolled back after each run) and a document of such
// pages written as a PDF file; the TIFF split alone for comparison. The
// whole way, TIFF in and PDF out, is measured beside libtiff's tiff2pdf
// (Debian's libtiff-tools) turning the same file into a PDF.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_session.hpp"
#include "core/streams.hpp"
#include "core/text_routines.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/documents/document_pages.hpp"
#include "platform/documents/test_tiff.hpp"
#include "platform/documents/tiff_image.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"

namespace {

constexpr int kPages = 10;
constexpr uint32_t kWidth = 1654;  // 210 mm at 200 dpi
constexpr uint32_t kHeight = 2339; // 297 mm at 200 dpi

//! A page of typewritten-looking lines within the margins: words of
//! glyphs made of two-pixel strokes, 18 pixel rows high, a line every 30.
vor::test::TTestFrame TextPage(int aPage) {
    vor::test::TTestFrame frame = vor::test::BilevelFrame(kWidth, kHeight, 200);
    // A zero bit is white paper here; black() sets the bits of the strokes.
    std::fill(frame.Pixels.begin(), frame.Pixels.end(), 0);
    // A fixed seed per page gives the same scan in every run, while the pages still differ from
    // each other.
    uint32_t seed = 12345u + static_cast<uint32_t>(aPage);
    // A linear congruential generator that relies on unsigned wrap-around. The comma first stores
    // the new seed, then yields its bits 16 to 30, a number from 0 to 32767.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    auto black = [&frame](uint32_t x, uint32_t y) {
        // Eight pixels to a byte, the leftmost in the highest bit: x = 10 falls in byte 1 with
        // mask 0x80 >> 2 = 0x20.
        frame.Pixels[y * frame.RowBytes() + x / 8] |= uint8_t(0x80 >> (x % 8));
    };
    // The last line starts at row 2120, as 2120 + 18 is still below 2139: 65 lines a page.
    for (uint32_t line = 200; line + 18 < kHeight - 200; line += 30) {
        // A word starts only where the longest one fits: ten glyphs of 12 pixels are the 120
        // tested here, so no glyph runs into the right margin.
        for (uint32_t x = 160; x + 120 < kWidth - 160;) {
            const uint32_t glyphs = 2 + next() % 9;
            for (uint32_t g = 0; g < glyphs; ++g, x += 12) {
                // The five lowest bits each switch one stroke: left stem, right stem, top bar,
                // bottom bar and middle bar. When all five are zero the glyph stays blank.
                const uint32_t shape = next();
                for (uint32_t y = line; y < line + 18; ++y)
                    for (uint32_t dx = 0; dx < 9; ++dx) {
                        const bool stem = (dx < 2 && shape & 1) || (dx > 6 && shape & 2);
                        const bool bar = dx > 0 && dx < 8 &&
                                         ((y - line < 2 && shape & 4) || (y - line > 15 && shape & 8) ||
                                          (y - line == 8 && shape & 16));
                        if (stem || bar) black(x + dx, y);
                    }
            }
            // The last glyph already left three white pixels of its 12, so words stand 17 apart.
            x += 14;
        }
    }
    return frame;
}

// One logged-in session and one TIFF for all benchmarks. Document 1 is the target of the storing
// runs and is emptied by their rollback; document 2 keeps its ten pages for the export. The
// location 11 and page version 31 inserted here are the IDs passed to each StoreTiffImageInOrvPage
// call.
struct TFixture {
    TFixture() {
        vor::RegisterFirebirdSession();
        {
            // The rows are committed and this connection goes out of scope before the session logs
            // in.
            auto db = Database.Connect();
            db->ExecSQL("INSERT INTO Orv$Document (ID, Description) VALUES (1, 'Stored')");
            db->ExecSQL("INSERT INTO Orv$Document (ID, Description) VALUES (2, 'Exported')");
            db->ExecSQL(
                "INSERT INTO Orv$PageLocation (ID, PageLocationType, Name) VALUES (11, 'D', 'Database')");
            db->ExecSQL("INSERT INTO Orv$PageType (ID, Name) VALUES (21, 'Scan')");
            db->ExecSQL("INSERT INTO Orv$PageVersion (ID, Orv$PageType, SeqNr) VALUES (31, 21, 1)");
            db->Transaction().Commit();
        }
        Session = vor::bench::LoginBenchSession(Database);
        std::vector<vor::test::TTestFrame> frames;
        for (int page = 0; page < kPages; ++page)
            frames.push_back(TextPage(page));
        Tiff = vor::test::MakeTiff(frames);
        vor::TMemoryStream stream(Tiff);
        Maintainer = Session->CT().GetDBInt("SELECT ID FROM Orv$User WHERE LoginName = 'VORTEST'");
        vor::StoreTiffImageInOrvPage(Session->CT().TA(), stream, 2, 11, 31, Maintainer, false);
        // The pages of document 2 must be committed here: the benchmarks roll back this same
        // transaction, which would otherwise take them away before the export reads them.
        Session->CT().CommitRetaining();
    }
    // Declared before Session, so the session is destroyed first, while its database still exists.
    vor::test::PlatformDatabase Database;
    std::unique_ptr<vor::TcBaseSession> Session;
    std::string Tiff;
    int32_t Maintainer = 0;
};

TFixture& Fixture() {
    static TFixture fixture;
    return fixture;
}

void BM_SplitTiffFrames(benchmark::State& state) {
    const std::string& tiff = Fixture().Tiff;
    for (auto _ : state)
        benchmark::DoNotOptimize(vor::SplitTiffFrames(tiff));
    state.counters["tiff_kb"] = double(tiff.size()) / 1024;
}
BENCHMARK(BM_SplitTiffFrames)->Unit(benchmark::kMillisecond);

void BM_StoreTiffImageInOrvPage(benchmark::State& state) {
    TFixture& fixture = Fixture();
    vor::TcVorTransaction& ct = fixture.Session->CT();
    for (auto _ : state) {
        vor::TMemoryStream stream(fixture.Tiff);
        vor::StoreTiffImageInOrvPage(ct.TA(), stream, 1, 11, 31, fixture.Maintainer, false);
        // Undoes the stored pages outside the measured time, so each run starts with an empty
        // document 1. The retaining form keeps the transaction open for the next run.
        state.PauseTiming();
        ct.RollbackRetaining();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StoreTiffImageInOrvPage)->Unit(benchmark::kMillisecond);

void BM_ExportDocumentToPDF(benchmark::State& state) {
    TFixture& fixture = Fixture();
    const std::string file = fixture.Database.Folder() + "/document.pdf";
    for (auto _ : state)
        vor::ExportDocumentToPDF(fixture.Session->CT(), 2, file, "bench", "bench", "bench", "Ten pages", "");
    // Read once after the loop, so the counter gives the size of the file from the last run.
    vor::TFileStream written(file, vor::TFileStream::TMode::fmOpenRead);
    state.counters["pdf_kb"] = double(written.Size()) / 1024;
}
BENCHMARK(BM_ExportDocumentToPDF)->Unit(benchmark::kMillisecond);

void BM_TiffToPdf(benchmark::State& state) {
    TFixture& fixture = Fixture();
    vor::TcVorTransaction& ct = fixture.Session->CT();
    const std::string file = fixture.Database.Folder() + "/stored.pdf";
    for (auto _ : state) {
        vor::TMemoryStream stream(fixture.Tiff);
        vor::StoreTiffImageInOrvPage(ct.TA(), stream, 1, 11, 31, fixture.Maintainer, false);
        // Reads the pages just stored, still uncommitted, through the same transaction; the
        // rollback therefore has to come after the export.
        vor::ExportDocumentToPDF(ct, 1, file, "bench", "bench", "bench", "Ten pages", "");
        state.PauseTiming();
        ct.RollbackRetaining();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TiffToPdf)->Unit(benchmark::kMillisecond);

//! The peer: tiff2pdf from a TIFF file to a PDF file, a process a run
//! (its start is part of what it costs).
void BM_PeerTiff2PdfTiffToPdf(benchmark::State& state) {
    TFixture& fixture = Fixture();
    if (!std::filesystem::exists("/usr/bin/tiff2pdf")) {
        state.SkipWithError("tiff2pdf is not installed (libtiff-tools)");
        return;
    }
    const std::string folder = fixture.Database.Folder();
    {
        // The block closes the file before tiff2pdf opens it.
        vor::TFileStream tiff(folder + "/scan.tif", vor::TFileStream::TMode::fmCreate);
        tiff.WriteBuffer(fixture.Tiff.data(), fixture.Tiff.size());
    }
    const std::string command = "/usr/bin/tiff2pdf -o '" + folder + "/peer.pdf' '" + folder + "/scan.tif'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("tiff2pdf failed");
            return;
        }
    vor::TFileStream written(folder + "/peer.pdf", vor::TFileStream::TMode::fmOpenRead);
    state.counters["pdf_kb"] = double(written.Size()) / 1024;
}
BENCHMARK(BM_PeerTiff2PdfTiffToPdf)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
