// The digital archive on the demo project with a message server on
// loopback: a log line's document is asked for, shown and paged; a file
// page opens, goes back edited, and the document is deleted with its log
// lines. The server here is the tests' stand-in that records what it gets.
#include <QLabel>
#include <QPointer>
#include <QTableWidget>
#include <fstream>
#include <sstream>

#include "core/streams.hpp"
#include "desktop/frames/digital_archive.hpp"
#include "desktop/frames/document_frame.hpp"
#include "desktop/frames/log_frame.hpp"
#include "desktop/picture_view.hpp"
#include "desktop_client_fixture.hpp"
#include "platform/documents/document_transfer.hpp"
#include "platform/handlers/content_frame_handlers.hpp"
#include "platform/msgserver/session_ce_client.hpp"
#include "platform/msgserver/test_peer.hpp"
#include "platform/session/base_user.hpp"
#include "sample_pictures.hpp"

namespace vor::test {
namespace {

constexpr int32_t kDocument = 10000602;
constexpr int32_t kDocumentMessage = 10000604;
constexpr int32_t kDocumentUpdate = 10000604;
constexpr int32_t kDocumentDelete = 10000605;

//! The stream of a document with a TIFF page and a PDF page.
std::string DocumentStream(int32_t aID) {
    TcDocument lDocument;
    lDocument.fID = aID;
    lDocument.fDescription = "Signed offer";
    TcPage& lScan = TcPage::Create(lDocument);
    lScan.fID = 501;
    lScan.fDataType = "TIF";
    lScan.fData = TiffOf(120, 80, true, '\x0F'); // black and white stripes
    TcPage& lLetter = TcPage::Create(lDocument);
    lLetter.fID = 502;
    lLetter.fDataType = "PDF";
    lLetter.fFileName = "offer.pdf";
    lLetter.fData = "%PDF-1.4 letter";
    TMemoryStream lStream;
    lDocument.SaveToStream(lStream);
    return lStream.ToString();
}

std::string LineOf(const std::string& aData) {
    TMemoryStream lStream(aData);
    return ReadStringFromStream(lStream);
}

class DigitalArchiveTest : public DesktopClientTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // the demo's settings with the message server on loopback
        std::ifstream lIn(Project().Ini());
        std::ostringstream lText;
        lText << lIn.rdbuf() << "\n[CE]\nServer=127.0.0.1\nPort=" << fPeer.Port() << "\n";
        fIni = Project().Folder() + "/Vorlane-ce.ini";
        std::ofstream(fIni) << lText.str();
        SetDesktopCommandLine({"CONFIGFILE", fIni});
        fMain = std::make_unique<TfBaseMain>();
        fMain->show();
    }
    //! The packages of a command the server got so far.
    std::vector<std::string> Received(int32_t aCommand) {
        std::vector<std::string> lData;
        for (const auto& lPackage : fPeer.Received())
            if (lPackage.Command == aCommand) lData.push_back(lPackage.Data);
        return lData;
    }
    bool WaitForCommand(int32_t aCommand, size_t aCount) {
        return WaitFor([&] { return Received(aCommand).size() >= aCount; }, 10000);
    }

    TcTestPeer fPeer;
    std::string fIni;
};

TEST_F(DigitalArchiveTest, ALogLinesDocumentComesFromTheServerGoesBackEditedAndIsDeletedWithItsLines) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    TcSessionCEClient::Install(fMain->Session(), DesktopMessageDispatch());
    Execute("INSERT INTO Actie (ID, Type_, DatumTijd, Memo, Orv$Document) "
            "VALUES (90, 'BESTAND', '2026-01-07 10:00', 'Signed offer', 4711)");
    // the line goes again also when a step fails (the other tests count the lines)
    struct TCleanUp {
        std::function<void()> Run;
        ~TCleanUp() { Run(); }
    } lCleanUp{[this] { Execute("DELETE FROM Actie WHERE ID = 90"); }};
    TfDefault* lForm = OpenView([this] { fMain->Session().Actions().ShowView(98402); });
    ASSERT_NE(lForm, nullptr);
    auto& lLog = dynamic_cast<TfrDefaultLog&>(*lForm->Frames().front());
    const int lRow = static_cast<int>(lLog.TableData().size()) - 1;
    ASSERT_EQ(lLog.TableData()[size_t(lRow)].back(), "90");
    lLog.Grid()->setCurrentCell(lRow, 0);
    lLog.UpdateActions();
    ASSERT_TRUE(lLog.acDocument->isEnabled());
    lLog.acDocument->trigger();
    TfDigitalArchive* lArchive = lLog.Archive();
    ASSERT_NE(lArchive, nullptr);
    TfrDocument& lFrame = lArchive->Document();
    EXPECT_TRUE(lFrame.WaitingForDocument());
    EXPECT_EQ(lArchive->windowTitle(), "Digital Archive");
    ASSERT_TRUE(WaitForCommand(kDocument, 1));
    EXPECT_EQ(LineOf(Received(kDocument)[0]), "4711");

    // the answer: the waiting frame takes it and shows its first page
    fPeer.Send(kDocument, DocumentStream(4711));
    ASSERT_TRUE(WaitFor([&] { return !lFrame.WaitingForDocument(); }));
    ASSERT_NE(lFrame.DocumentHandler().Document(), nullptr);
    EXPECT_EQ(lFrame.DocumentHandler().Document()->fID, 4711);
    EXPECT_EQ(lFrame.PageLabel()->text(), "Page 1/2");
    EXPECT_TRUE(lFrame.ShowsPicture()) << lFrame.PageError();
    EXPECT_EQ(lFrame.Picture()->Image().size(), QSize(120, 80));
    QTest::qWait(50);
    Screenshot(*lArchive->parentWidget(), "digital-archive.png");
    // a document nobody waits for is left alone
    fPeer.Send(kDocument, DocumentStream(4799));
    QTest::qWait(200);
    EXPECT_EQ(lFrame.DocumentHandler().Document()->fID, 4711);

    // the PDF page: opened in its program, edited, sent back
    lFrame.acNextPage->trigger();
    EXPECT_EQ(lFrame.PageLabel()->text(), "Page 2/2");
    EXPECT_FALSE(lFrame.ShowsPicture());
    EXPECT_FALSE(lFrame.acDocUpdateDocument->isEnabled());
    std::string lOpened;
    lFrame.OpenFile = [&](const std::string& aFile) { lOpened = aFile; };
    lFrame.acDocOpenDocument->trigger();
    ASSERT_FALSE(lOpened.empty());
    EXPECT_TRUE(lFrame.acDocUpdateDocument->isEnabled());
    std::ofstream(lOpened, std::ios::binary | std::ios::trunc) << "%PDF-1.4 letter, signed";
    lFrame.acDocUpdateDocument->trigger();
    ASSERT_TRUE(WaitForCommand(kDocumentUpdate, 1));
    const std::string lUpdate = Received(kDocumentUpdate)[0];
    ASSERT_GE(lUpdate.size(), 4u);
    TMemoryStream lUpdateStream(lUpdate);
    EXPECT_EQ(lUpdateStream.ReadInt32(), 502);
    EXPECT_EQ(lUpdate.substr(4), "%PDF-1.4 letter, signed");
    EXPECT_EQ(lFrame.DocumentHandler().ActivePage()->fData, "%PDF-1.4 letter, signed");
    {
        // the file has gone: the user is told, nothing is sent
        TMessageAnswerer lAnswers;
        std::filesystem::remove(lOpened);
        lFrame.acDocUpdateDocument->trigger();
        ASSERT_TRUE(WaitFor([&] { return !lAnswers.Texts.empty(); }));
        EXPECT_EQ(lAnswers.Texts[0], "Het bestand kan niet gevonden worden.");
        // a message of the server is shown
        fPeer.SendText(kDocumentMessage, "The document is being scanned again.");
        ASSERT_TRUE(WaitFor([&] { return lAnswers.Texts.size() > 1; }));
        EXPECT_EQ(lAnswers.Texts[1], "The document is being scanned again.");
    }
    EXPECT_EQ(Received(kDocumentUpdate).size(), 1u);

    // Alt+Right: the next document of the navigation list is asked for
    lArchive->AddNavigateDocument(4711);
    lArchive->AddNavigateDocument(4712);
    lArchive->AddNavigateDocument(4711);
    EXPECT_EQ(lArchive->NavigateDocuments(), (std::vector<int>{4711, 4712}));
    lArchive->NavigateDocument(-1); // before the first: nothing
    lArchive->NavigateDocument(1);
    ASSERT_TRUE(WaitForCommand(kDocument, 2));
    EXPECT_EQ(LineOf(Received(kDocument)[1]), "4712");
    fPeer.Send(kDocument, DocumentStream(4711));
    ASSERT_TRUE(WaitFor([&] { return !lFrame.WaitingForDocument(); }));

    // deleting needs the permission; then the log lines go and the server deletes the document
    EXPECT_FALSE(lFrame.acDeleteDocument->isVisible());
    fMain->Session().User().Permissions.Add("DELETE_FROM_DA");
    lFrame.UpdateActions();
    ASSERT_TRUE(lFrame.acDeleteDocument->isEnabled());
    {
        TMessageAnswerer lYes;
        lFrame.acDeleteDocument->trigger();
        ASSERT_EQ(lYes.Texts.size(), 1u);
        EXPECT_EQ(lYes.Texts[0], "Weet u zeker dat u dit document wilt wissen?");
    }
    ASSERT_TRUE(WaitForCommand(kDocumentDelete, 1));
    EXPECT_EQ(LineOf(Received(kDocumentDelete)[0]), "4711");
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM Actie WHERE Orv$Document = 4711"), "0");
    EXPECT_EQ(lFrame.DocumentHandler().Document(), nullptr);
    EXPECT_TRUE(lFrame.PageLabel()->text().isEmpty());

    // the archive works with the log's form: it closes with it
    QPointer<TfDigitalArchive> lOpen(lArchive);
    lForm->close();
    EXPECT_TRUE(WaitFor([&] { return lOpen.isNull(); }, 5000));
}

// Without a message server nobody would answer: the archive says so and
// does not wait.
TEST_F(DesktopClientTest, WithoutAMessageServerTheArchiveSaysTheDocumentCannotBeFetched) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    TfDigitalArchive lArchive(nullptr, fMain->Session(), nullptr, nullptr, 4711);
    EXPECT_FALSE(lArchive.Document().WaitingForDocument());
    EXPECT_EQ(lArchive.Document().PageLabel()->text(),
              "The document cannot be fetched: there is no message server.");
    EXPECT_FALSE(lArchive.Document().acDocUpdateDocument->isEnabled());
}

} // namespace
} // namespace vor::test
