// The content frames on the demo project's form CONTENTFRAMES, as a user
// meets them: the memo's spelling, the text frame's link and form, the
// picture, the HTML page and the graph; each frame's screenshot goes to
// this test's build folder.
#include <Qsci/qscilexer.h>

#include <QBarCategoryAxis>
#include <QChart>

#include <QBuffer>
#include <QCheckBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <fstream>
#include <sstream>
#include <zlib.h>

#include "desktop/controls/db_syn_edit.hpp"
#include "desktop/diagrams/browser_windows.hpp"
#include "desktop/forms/wizard_window.hpp"
#include "desktop/frames/document_frame.hpp"
#include "desktop/frames/graph_frame.hpp"
#include "desktop/frames/html_edit_frame.hpp"
#include "desktop/frames/image_frame.hpp"
#include "desktop/frames/log_bar_frame.hpp"
#include "desktop/frames/log_frame.hpp"
#include "desktop/frames/memo_frame.hpp"
#include "desktop/frames/text_frame.hpp"
#include "desktop/help_window.hpp"
#include "desktop/html_view.hpp"
#include "desktop/picture_view.hpp"
#include "desktop_client_fixture.hpp"
#include "diagram/scroll_box.hpp"
#include "platform/handlers/content_frame_handlers.hpp"
#include "platform/handlers/wizard_handler.hpp"
#include "platform/session/session_classes.hpp"
#include "platform/session/style_guide.hpp"
#include "sample_pictures.hpp"

namespace vor::test {
namespace {

//! The desktop's device, a handheld one while `sOn` says so.
class THandheldDevice : public TcBaseWinDevice {
public:
    // Static, so that a test can switch it without holding the device object. It therefore
    // outlives a test and has to be reset.
    static inline bool sOn = false;
    bool IsHandheld() override { return sOn || TcBaseWinDevice::IsHandheld(); }
};

// Opens the demo's forms in a logged-in main window and gives the tests typed access to their
// frames, along with helpers for screenshots and for files in the project's folder.
class ContentFramesTest : public DesktopClientTest {
protected:
    void SetUp() override {
        // before the session is made: its device can play a handheld one
        SessionClasses().RegisterDeviceClass<THandheldDevice>();
        // The registration above has to come first: a session made here before it would get its
        // device from another class.
        DesktopClientTest::SetUp();
    }
    void TearDown() override {
        // Done here rather than at the end of a test, so that the flag is also cleared when an
        // assertion ends the test early.
        THandheldDevice::sOn = false;
        DesktopClientTest::TearDown();
    }
    TfDefault* OpenContentFrames() {
        return OpenView([this] { fMain->Session().Actions().ShowView(98401); });
    }
    // Both the identifier and the frame's type must match. A frame of another type is passed over,
    // and finding none throws, so a caller gets a reference it need not check.
    template <class T> T& FrameOf(TfDefault& aForm, const char* aIdentifier) {
        for (TfrBase* lFrame : aForm.Frames())
            if (lFrame->Handler()->Identifier() == aIdentifier)
                if (auto* lKind = dynamic_cast<T*>(lFrame)) return *lKind;
        throw std::runtime_error(std::string("no frame ") + aIdentifier);
    }
    //! Shows the frame's tab and saves its picture.
    void Shoot(TfrBase& aFrame, const char* aName) {
        // A frame on a tab at the back has to come to the front before its picture is taken; the
        // short wait leaves time for layout and painting.
        aFrame.MakeSureFrameIsVisible();
        QTest::qWait(50);
        Screenshot(aFrame, aName);
    }
    std::string Folder() { return Project().Folder(); }
    static std::string ReadFile(const std::string& aName) {
        // Binary mode keeps each byte as stored, which the byte for byte comparisons rely on.
        std::ifstream lIn(aName, std::ios::binary);
        std::ostringstream lText;
        lText << lIn.rdbuf();
        return lText.str();
    }
    static void WriteFile(const std::string& aName, const std::string& aBytes) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and can be read straight away.
        std::ofstream(aName, std::ios::binary) << aBytes;
    }
};

//! A PNG file of an image.
std::string PngOf(const QImage& aImage) {
    QByteArray lBytes;
    QBuffer lBuffer(&lBytes);
    lBuffer.open(QIODevice::WriteOnly);
    aImage.save(&lBuffer, "PNG");
    return lBytes.toStdString();
}

//! A PNG header that claims aWidth x aHeight pixels, and no pixels.
std::string PngClaiming(uint32_t aWidth, uint32_t aHeight) {
    // The chunk starts with its type, because the checksum covers the type and the data but not
    // the length put in front of them.
    std::string lChunk = "IHDR";
    // Both sizes are written with the highest byte first: 100000 is 0x000186A0 and becomes 00 01
    // 86 A0.
    for (uint32_t v : {aWidth, aHeight})
        for (int s = 24; s >= 0; s -= 8)
            lChunk += static_cast<char>((v >> s) & 0xFF);
    // The length is given because the text holds zero bytes; without it the string would end at
    // the first of them, after two bytes.
    lChunk += std::string("\x08\x02\x00\x00\x00", 5);
    const uLong lCrc = crc32(0, reinterpret_cast<const Bytef*>(lChunk.data()), uInt(lChunk.size()));
    std::string lPng("\x89PNG\r\n\x1a\n", 8);
    // The length 0x0d is 13: two sizes of four bytes and the five bytes after them. It does not
    // count the four letters of the type.
    lPng += std::string("\x00\x00\x00\x0d", 4) + lChunk;
    for (int s = 24; s >= 0; s -= 8)
        lPng += static_cast<char>((lCrc >> s) & 0xFF);
    return lPng;
}

TEST_F(ContentFramesTest, AMisspeltWordIsUnderlinedAndReplacedFromTheMenu) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    TfDefault* lForm = OpenContentFrames();
    ASSERT_NE(lForm, nullptr);
    auto& lMemo = FrameOf<TfrDefaultMemo>(*lForm, "BODY");
    TmiDBSynEdit* lEditor = lMemo.MemoSynEdit();
    ASSERT_NE(lEditor, nullptr) << "no spelling editor: no dictionary found";
    ASSERT_NE(lEditor->SpellingHighlighter(), nullptr);
    EXPECT_EQ(lEditor->Text(), "The offer is ready for the custmer.");
    // The text is plain ASCII, so an index in the string is also a position in the editor. Here it
    // is 27, and 27 + 2 lies inside the word.
    const int lWrong = static_cast<int>(lEditor->Text().find("custmer"));
    const int lRight = static_cast<int>(lEditor->Text().find("offer"));
    EXPECT_TRUE(lEditor->IsMisspeltAt(lWrong + 2));
    EXPECT_FALSE(lEditor->IsMisspeltAt(lRight));
    EXPECT_TRUE(lEditor->SpellingHighlighter()->font(TSynHighlighterHunspell::tkUnknownWord).underline());
    Shoot(lMemo, "frame-memo.png");

    // Asks the editor for the pixel at which a character starts and moves a little right and down,
    // so that the point falls on the character and not on its edge.
    const auto lPointOf = [lEditor](int aPosition) {
        return QPoint(
            int(lEditor->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0UL, long(aPosition))) + 2,
            int(lEditor->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, long(aPosition))) + 4);
    };
    // outside edit mode the menu stays empty
    lMemo.pmSpellCheckPopup(lPointOf(lWrong + 1));
    EXPECT_TRUE(lMemo.SpellCheckMenu()->isEmpty());
    TcMetadataset& lNotes = *lMemo.Handler()->MDS();
    // The same call at the same point now has to fill the menu: the record's edit state makes the
    // difference.
    lNotes.Edit();
    lMemo.pmSpellCheckPopup(lPointOf(lWrong + 1));
    QAction* lCustomer = nullptr;
    // The suggestion is looked up by its text, so its place among the others does not matter.
    for (QAction* lItem : lMemo.SpellCheckMenu()->actions())
        if (lItem->text() == "customer") lCustomer = lItem;
    ASSERT_NE(lCustomer, nullptr) << lMemo.SpellCheckMenu()->actions().size();
    lCustomer->trigger();
    EXPECT_EQ(lEditor->Text(), "The offer is ready for the customer.");
    // The same position now lies in "customer", so the mark must have gone with the old word.
    EXPECT_FALSE(lEditor->IsMisspeltAt(lWrong + 2));
    // The correction was made in the editor; posting and reading the field shows that it reached
    // the record.
    lNotes.Post();
    EXPECT_EQ(lNotes.FieldByName("BODY").AsString(), "The offer is ready for the customer.");

    // the SQL memo has the SQL highlighter
    auto& lQuery = FrameOf<TfrDefaultMemo>(*lForm, "QUERY");
    ASSERT_NE(lQuery.MemoSynEdit(), nullptr);
    EXPECT_EQ(lQuery.MemoSynEdit()->Syntax(), TSyntax::synSQL);
    Shoot(lQuery, "frame-memo-sql.png");
    Screenshot(*lForm, "form-content-frames.png");
}

TEST_F(ContentFramesTest, ALinkAndAFormSubmitReachTheViewsScriptAndRecordHTMLStaysInside) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    TfDefault* lForm = OpenContentFrames();
    ASSERT_NE(lForm, nullptr);
    auto& lText = FrameOf<TfrDefaultText>(*lForm, "INFO");
    lText.MakeSureFrameIsVisible();
    TcHTMLView& lView = *lText.HTMLDescription();
    // The view has to be visible before it is clicked: the click below is aimed by its layout.
    ASSERT_TRUE(WaitFor([&] { return lView.isVisible(); }));
    EXPECT_NE(lView.toPlainText().indexOf("Note: Offer"), -1) << lView.toPlainText().toStdString();
    // a click on the link
    const QTextCursor lLink = lView.document()->find("details");
    ASSERT_FALSE(lLink.isNull());
    QTextCursor lAt(lView.document());
    // Two characters into the found text, so that the click lands on the link itself. cursorRect
    // answers in viewport coordinates, which is why the viewport gets the click.
    lAt.setPosition(lLink.selectionStart() + 2);
    QTest::mouseClick(lView.viewport(), Qt::LeftButton, {}, lView.cursorRect(lAt).center());
    TcVariables& lVariables = lForm->FormHandler().Variables();
    // The view's script answers the link by setting this variable, so its appearance shows that
    // the click got through, and its value shows what was passed on.
    ASSERT_TRUE(WaitFor([&] { return lVariables.HasVariable("LastLink"); }));
    EXPECT_EQ(lVariables.ByName("LastLink").AsString(), "Part=details,Ref=7");
    // the form: a value typed, a box ticked, the button pressed
    auto* lRating = lView.viewport()->findChild<QLineEdit*>("rating");
    auto* lUrgent = lView.viewport()->findChild<QCheckBox*>("urgent");
    ASSERT_TRUE(lRating && lUrgent);
    EXPECT_TRUE(lRating->isVisible());
    lRating->setText("5");
    lUrgent->setChecked(true);
    QPushButton* lRate = nullptr;
    for (QPushButton* lButton : lView.viewport()->findChildren<QPushButton*>())
        if (lButton->text() == "Rate") lRate = lButton;
    ASSERT_NE(lRate, nullptr);
    Shoot(lText, "frame-text.png");
    QTest::mouseClick(lRate, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return lVariables.HasVariable("LastSubmit"); }));
    // A ticked box is sent as "Y". Source was not filled in by the test: it comes with the form.
    EXPECT_EQ(lVariables.ByName("LastSubmit").AsString(), "rating=5,urgent=Y,Source=info");

    // note 2: its title carries script and a file's address into the page
    TcMetadataset& lNotes = *lText.Handler()->MDS();
    // Moving to another record has to refill the page without reopening the form.
    ASSERT_TRUE(lNotes.LocateKey("2"));
    QTest::qWait(50);
    EXPECT_NE(lView.toPlainText().indexOf("Note: Call"), -1) << lView.toPlainText().toStdString();
    // The document is asked for the picture directly, as when drawing it. The size of 1 x 1 shows
    // that the view gave a picture of its own in place of the file.
    EXPECT_EQ(lView.document()
                  ->resource(QTextDocument::ImageResource, QUrl("file:///etc/hostname"))
                  .value<QImage>()
                  .size(),
              QSize(1, 1));
    EXPECT_EQ(lView.toPlainText().indexOf("document.title"), -1) << lView.toPlainText().toStdString();
    // A script that ran would show in the window's title, while the check before this one covers
    // its source appearing as text.
    EXPECT_NE(lForm->windowTitle(), "run");
}

TEST_F(ContentFramesTest, APictureLoadedFromAFileIsStoredAndSavedBackByteEqual) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    TfDefault* lForm = OpenContentFrames();
    ASSERT_NE(lForm, nullptr);
    auto& lPhoto = FrameOf<TfrDefaultImage>(*lForm, "PHOTO");
    EXPECT_FALSE(lPhoto.Image()->IsEmpty()) << lPhoto.PictureError();
    Shoot(lPhoto, "frame-image.png");
    TcMetadataset& lNotes = *lPhoto.Handler()->MDS();
    // Note 3 has no picture, so what the frame shows later can come only from the file loaded
    // below.
    ASSERT_TRUE(lNotes.LocateKey("3"));
    EXPECT_TRUE(lPhoto.Image()->IsEmpty());
    EXPECT_FALSE(lPhoto.acLoadImage->isEnabled());

    QImage lPicture(60, 40, QImage::Format_RGB32);
    lPicture.fill(QColor(40, 120, 200));
    const std::string lFile = Folder() + "/picture.png";
    WriteFile(lFile, PngOf(lPicture));
    // The record must be in edit mode before loading, since the picture's type and bytes are
    // written to its fields.
    lNotes.Edit();
    lPhoto.LoadImage(lFile);
    EXPECT_EQ(lNotes.FieldByName("PICTURETYPE").AsString(), "PNG");
    // The field holds the file's own bytes, not a picture encoded again; the equal file saved
    // below depends on that.
    EXPECT_EQ(lNotes.FieldByName("PICTURE").AsString(), ReadFile(lFile));
    EXPECT_FALSE(lPhoto.Image()->IsEmpty());
    EXPECT_EQ(lPhoto.Image()->Image().size(), QSize(60, 40));
    lNotes.Post();
    lPhoto.SaveImage(Folder() + "/saved.png");
    EXPECT_EQ(ReadFile(Folder() + "/saved.png"), ReadFile(lFile));

    // broken pictures: refused with a message, the frame and the record stay usable
    const std::string lPng = PngOf(lPicture);
    // Two files stop short of their data, and two claim 100,000 x 100,000, which is ten thousand
    // million pixels, in a file without them. The frame has to refuse both kinds.
    const struct {
        const char* Name;
        std::string Bytes;
    } kBroken[] = {{"truncated.png", lPng.substr(0, lPng.size() / 2)},
                   {"huge.png", PngClaiming(100000, 100000)},
                   {"huge.tif", TiffClaiming(100000, 100000)},
                   {"truncated.tif", TiffClaiming(100, 100).substr(0, 60)}};
    for (const auto& lCase : kBroken) {
        SCOPED_TRACE(lCase.Name);
        const std::string lName = Folder() + "/" + lCase.Name;
        WriteFile(lName, lCase.Bytes);
        // Needed in each round, because the Cancel at the end of a round leaves edit mode.
        lNotes.Edit();
        lPhoto.LoadImage(lName);
        EXPECT_TRUE(lPhoto.Image()->IsEmpty());
        EXPECT_NE(lPhoto.PictureError().find("The picture cannot be shown"), std::string::npos)
            << lPhoto.PictureError();
        // Drops what the refused file left in the record, so the posted picture stays and the next
        // case starts from the same state.
        lNotes.Cancel();
        // The decoder itself throws, whereas the frame turned the same failure into its error
        // text. substr(1) takes the dot off, so ".png" is passed as "png".
        EXPECT_THROW(DecodePicture(lCase.Bytes, std::filesystem::path(lName).extension().string().substr(1)),
                     EUser);
    }
}

TEST_F(ContentFramesTest, TheHTMLPagePreviewsWithoutItsScriptAndTheGraphDrawsABarPerRow) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    TfDefault* lForm = OpenContentFrames();
    ASSERT_NE(lForm, nullptr);
    auto& lPage = FrameOf<TfrHTMLEdit>(*lForm, "PAGE");
    EXPECT_EQ(lPage.Pages()->currentIndex(), 0);
    EXPECT_EQ(lPage.Editor()->Text(), "<h3>Offer</h3><p>The offer is <b>ready</b>.</p>");
    Shoot(lPage, "frame-html-edit.png");
    lPage.Pages()->setCurrentIndex(1);
    // The words are searched without tags: the bold "ready" must read as part of the sentence in
    // the preview.
    EXPECT_NE(lPage.Viewer()->toPlainText().indexOf("The offer is ready."), -1);
    Shoot(lPage, "frame-html-preview.png");
    TcMetadataset& lNotes = *lPage.Handler()->MDS();
    // The preview tab is in front now, so it has to follow the record without a change of tab.
    ASSERT_TRUE(lNotes.LocateKey("2"));
    EXPECT_NE(lPage.Viewer()->toPlainText().indexOf("Signed."), -1);
    EXPECT_EQ(lPage.Viewer()->toPlainText().indexOf("stored script"), -1);
    EXPECT_EQ(lPage.Viewer()
                  ->document()
                  ->resource(QTextDocument::ImageResource, QUrl("file:///etc/hostname"))
                  .value<QImage>()
                  .size(),
              QSize(1, 1));

    auto& lChart = FrameOf<TfrGraph>(*lForm, "CHART");
    // One series with three points, a bar for each row.
    EXPECT_EQ(lChart.PointCounts(), std::vector<int>{3});
    EXPECT_EQ(lChart.Chart()->title(), "Scores of the notes");
    // the chart's texts are rich text: a title with markup shows as text
    auto* lCategories = qobject_cast<QBarCategoryAxis*>(lChart.Chart()->axes(Qt::Horizontal).value(0));
    ASSERT_NE(lCategories, nullptr);
    EXPECT_TRUE(lCategories->categories().value(1).startsWith("Call &lt;script&gt;"))
        << lCategories->categories().value(1).toStdString();
    Shoot(lChart, "frame-graph.png");
}

//! What pdfinfo says of a PDF file.
std::string PdfInfo(const std::string& aFile) {
    // Runs the pdfinfo program and waits up to 30 seconds. If it cannot be started the result is
    // empty, and the searches in it fail the test.
    QProcess lInfo;
    lInfo.start("pdfinfo", {QString::fromStdString(aFile)});
    lInfo.waitForFinished(30000);
    return lInfo.readAllStandardOutput().toStdString();
}

TEST_F(ContentFramesTest, ATiffDocumentPagesZoomsAndPrintsToAPDFAndBrokenPagesAreRefused) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    TfDefault* lForm = OpenView([this] { fMain->Session().Actions().ShowView(97401); });
    ASSERT_NE(lForm, nullptr);
    auto& lPages = FrameOf<TfrDocument>(*lForm, "PAGES");
    // The pages need not be there as soon as the form opens, so the label is waited for before the
    // frame is used.
    ASSERT_TRUE(WaitFor([&] { return lPages.PageLabel()->text() == "Page 1/3"; }))
        << StdStr(lPages.PageLabel()->text());
    EXPECT_TRUE(lPages.ShowsPicture()) << lPages.PageError();
    EXPECT_FALSE(lPages.acPriorPage->isEnabled());
    lPages.acNextPage->trigger();
    EXPECT_EQ(lPages.PageLabel()->text(), "Page 2/3");
    lPages.SetZoom("50");
    EXPECT_EQ(lPages.Picture()->Zoom(), 50);
    // A step is 10 percent here: 50 goes down to 40, and two steps up give 60.
    lPages.ZoomOut();
    EXPECT_EQ(lPages.Picture()->Zoom(), 40);
    lPages.ZoomIn();
    lPages.ZoomIn();
    EXPECT_EQ(lPages.Picture()->Zoom(), 60);
    const QSize lBefore = lPages.Picture()->Image().size();
    lPages.acRotateRight->trigger();
    // A quarter turn swaps width and height. The picture itself is turned, not just its display.
    EXPECT_EQ(lPages.Picture()->Image().size(), lBefore.transposed());
    lPages.SetZoom("Page");
    Shoot(lPages, "frame-document.png");

    QPrinter lPrinter(QPrinter::HighResolution);
    // With the PDF format the printer writes to a file, so no real printer is needed; the file's
    // name is set before printing starts.
    lPrinter.setOutputFormat(QPrinter::PdfFormat);
    const std::string lPrinted = Folder() + "/printed.pdf";
    lPrinter.setOutputFileName(QString::fromStdString(lPrinted));
    lPages.PrintTo(lPrinter, false);
    EXPECT_NE(PdfInfo(lPrinted).find("Pages:           3"), std::string::npos) << PdfInfo(lPrinted);
    // Printing went through all three pages, yet the user has to be left on the page they were
    // looking at.
    EXPECT_EQ(lPages.PageLabel()->text(), "Page 2/3");
    const std::string lSaved = Folder() + "/saved.pdf";
    lPages.SaveToPDF(lSaved, "Vorlane", "Vorlane", "Demo", "Scanned offer", "Offer");
    EXPECT_NE(PdfInfo(lSaved).find("Pages:           3"), std::string::npos) << PdfInfo(lSaved);
    // The description passed to SaveToPDF is looked for in the file's properties, where pdfinfo
    // reads it.
    EXPECT_NE(PdfInfo(lSaved).find("Scanned offer"), std::string::npos);

    // a truncated page and one that claims 100,000 x 100,000 pixels: refused, the frame pages on
    auto lBroken = std::make_unique<TcDocument>();
    lBroken->fID = 4711;
    // Both pages are broken in a different way, one cut off after 60 bytes and one with an
    // impossible size, so paging on meets an error each time.
    for (const std::string& lData : {TiffClaiming(100, 100).substr(0, 60), TiffClaiming(100000, 100000)}) {
        TcPage& lPage = TcPage::Create(*lBroken);
        lPage.fDataType = "TIF";
        lPage.fData = lData;
    }
    // The handler takes over the document; lBroken is empty from here on.
    lPages.DocumentHandler().SetDocument(std::move(lBroken));
    // Only the first eight characters are compared, as the label may say more after the page
    // number.
    EXPECT_EQ(lPages.PageLabel()->text().left(8), "Page 1/2");
    EXPECT_NE(lPages.PageError().find("The picture cannot be shown"), std::string::npos)
        << lPages.PageError();
    lPages.acNextPage->trigger();
    EXPECT_NE(lPages.PageError().find("The picture cannot be shown"), std::string::npos)
        << lPages.PageError();
    EXPECT_FALSE(lPages.ShowsPicture());

    // letter 2: a PDF file, opened in its own program
    TcMetadataset& lLetters = *lPages.Handler()->MDS();
    // Changing the record replaces the broken document, so its errors must not keep the next
    // letter from working.
    ASSERT_TRUE(lLetters.LocateKey("2"));
    EXPECT_FALSE(lPages.ShowsPicture());
    std::string lOpened;
    // Takes the place of starting a program: the test just keeps the name of the file that would
    // be opened.
    lPages.OpenFile = [&](const std::string& aFile) { lOpened = aFile; };
    lPages.acDocOpenDocument->trigger();
    ASSERT_FALSE(lOpened.empty());
    EXPECT_EQ(ReadFile(lOpened).substr(0, 8), "%PDF-1.4");
}

TEST_F(ContentFramesTest, ALogLineAddedFinishedAndDeletedIsInTheActionTableAndGoneAgain) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    TfDefault* lForm = OpenView([this] { fMain->Session().Actions().ShowView(98402); });
    ASSERT_NE(lForm, nullptr);
    auto& lLog = FrameOf<TfrDefaultLog>(*lForm, "LOG");
    ASSERT_EQ(lLog.TableData().size(), 2u);
    EXPECT_EQ(lLog.TableData()[0][3], "Customer asked for an offer.");
    EXPECT_FALSE(lLog.RowPostponed(0));
    EXPECT_TRUE(lLog.RowPostponed(1)); // postponed until 2099: drawn grey
    // The actions' states are brought up to date by hand before each check, as they depend on the
    // current line.
    lLog.UpdateActions();
    ASSERT_TRUE(lLog.acNewAction->isEnabled());
    lLog.acNewAction->trigger();
    // Counted in the table itself, so the test sees that the line was stored and not merely shown
    // in the grid.
    const char* kCount = "SELECT COUNT(*) FROM Actie WHERE Memo = 'Call the customer back'";
    EXPECT_EQ(Committed(kCount), "1");
    ASSERT_EQ(lLog.TableData().size(), 3u);
    EXPECT_EQ(lLog.Grid()->currentRow(), 2); // the newest line
    EXPECT_EQ(lLog.TableData()[2][1 + 2], "Call the customer back");
    Shoot(lLog, "frame-log.png");
    lLog.UpdateActions();
    ASSERT_TRUE(lLog.acActionDone->isEnabled());
    lLog.acActionDone->trigger();
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM Actie WHERE Memo = 'Call the customer back' AND "
                        "DatumTijd_EindeActie IS NOT NULL"),
              "1");
    // Marking it done changes the line; the user must not lose their place in the list.
    EXPECT_EQ(lLog.Grid()->currentRow(), 2); // the same line
    EXPECT_NE(lLog.TableData()[2][2], "-");
    {
        // Answers the question while it is in scope and keeps the text, so the test can check that
        // exactly one question was asked.
        TMessageAnswerer lYes;
        lLog.UpdateActions();
        ASSERT_TRUE(lLog.acDeleteAction->isEnabled());
        lLog.acDeleteAction->trigger();
        ASSERT_EQ(lYes.Texts.size(), 1u);
        EXPECT_NE(lYes.Texts[0].find("Weet u zeker"), std::string::npos);
    }
    EXPECT_EQ(Committed(kCount), "0");
    // Back to the two lines of the start, which other tests of this log count on.
    EXPECT_EQ(lLog.TableData().size(), 2u);
    // a note is no action: it cannot be marked done
    lLog.Grid()->setCurrentCell(0, 0);
    lLog.UpdateActions();
    EXPECT_FALSE(lLog.acActionDone->isEnabled());
}

// F1 on the form: its help page in the help window; a frame link opens
// that frame's help in a nested window, a link of another type does nothing,
// and a workflow link opens the workflow browser at that action and closes
// the help.
TEST_F(ContentFramesTest, F1ShowsTheHelpWindowWhoseFrameLinksOpenTheFramesHelp) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    TfDefault* lForm = OpenContentFrames();
    ASSERT_NE(lForm, nullptr);
    std::string lCaption;
    std::string lNested;
    bool lUnknownDidNothing = false;
    bool lClosedByLink = false;
    std::vector<std::string> lMessages;
    // Registered before F1 is pressed, so that it is ready when the window opens. It writes to the
    // variables above, which are checked after the key press, when the help may already be closed.
    WhenDialog<TfDefaultHelp>([&](TfDefaultHelp& aHelp) {
        lCaption = StdStr(aHelp.windowTitle());
        Screenshot(aHelp, "help-window.png");
        // Called with the nested help window, whose text is kept here. The nested window has its
        // own help switched off.
        aHelp.OnShowNested = [&](TfDefaultHelp& aNested) {
            lNested = StdStr(aNested.HTML()->toPlainText());
            EXPECT_FALSE(aNested.fHelpEnabled);
        };
        // An unknown type has to give false and also leave the window open, so both are recorded
        // together.
        lUnknownDidNothing = !aHelp.HTMLHotSpotClick("?Type=NOTHING") && aHelp.isVisible();
        EXPECT_TRUE(aHelp.HTMLHotSpotClick("?Type=FRAME&index=1"));
        // There is no frame with index 99: the link is refused instead of opening an empty help.
        EXPECT_FALSE(aHelp.HTMLHotSpotClick("?Type=FRAME&index=99"));
        TMessageAnswerer lAnswers;
        // This link has no leading "?" and must still be understood. Following it closes the help,
        // and the answerer shows that no message came up on the way.
        EXPECT_TRUE(aHelp.HTMLHotSpotClick("Type=workflow&id=98502"));
        lMessages = lAnswers.Texts;
        lClosedByLink = !aHelp.isVisible();
    });
    QTest::keyClick(lForm, Qt::Key_F1);
    EXPECT_TRUE(WaitFor([&] { return !lCaption.empty(); }));
    EXPECT_NE(lCaption.find("Content frames"), std::string::npos) << lCaption;
    EXPECT_TRUE(lUnknownDidNothing);
    EXPECT_FALSE(lNested.empty());
    EXPECT_TRUE(lMessages.empty());
    EXPECT_TRUE(lClosedByLink);
    TfWorkflowBrowser* lBrowser = nullptr;
    // The browser opens as a window inside the main window, so it is looked for there by its type.
    for (QMdiSubWindow* lSub : fMain->MdiArea().subWindowList())
        if (auto* lWindow = dynamic_cast<TfWorkflowBrowser*>(lSub->widget())) lBrowser = lWindow;
    ASSERT_NE(lBrowser, nullptr);
    ASSERT_NE(lBrowser->TreeView->currentItem(), nullptr);
    EXPECT_EQ(StdStr(lBrowser->TreeView->currentItem()->text(0)), "Enter order");
    lBrowser->close();
}

// The frames' description: the definition's HTML with the record's values
// put in, in the HTML view: markup that comes with the data runs nothing and
// loads nothing.
TEST_F(ContentFramesTest, AFramesDescriptionShowsTheDefinitionsHTMLAndLoadsNothingOfTheData) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    TfDefault* lForm = OpenContentFrames();
    ASSERT_NE(lForm, nullptr);
    TfrDefault& lNotes = Frame(*lForm, "NOTES");
    // The view is found by its object name, since the frame is handled here through its general
    // type only.
    auto* lView = lNotes.findChild<TcHTMLView*>("HTMLDescription");
    ASSERT_NE(lView, nullptr);
    ASSERT_TRUE(WaitFor([&] { return lView->isVisible(); }));
    EXPECT_EQ(StdStr(lView->toPlainText()), "Current note: Offer");
    const QTextCursor lBold = lView->document()->find("Current note:");
    ASSERT_FALSE(lBold.isNull());
    // The markup of the definition has to be kept as layout: it shows in the character format,
    // while the plain text above has no tags.
    EXPECT_TRUE(lBold.charFormat().font().bold());
    EXPECT_GT(lView->height(), 0);
    // Puts a script, a picture from a file and a link to a file straight into the description, as
    // a record's value could bring them.
    lNotes.Handler()->SetDescription(
        "<b>Current note:</b> Call <script>document.title = \"run\"</script>"
        "<img src=\"file:///etc/hostname\"><a href=\"file:///etc/passwd\">x</a>");
    EXPECT_EQ(lView->toPlainText().indexOf("document.title"), -1) << StdStr(lView->toPlainText());
    EXPECT_EQ(lView->document()
                  ->resource(QTextDocument::ImageResource, QUrl("file:///etc/hostname"))
                  .value<QImage>()
                  .size(),
              QSize(1, 1));
    // a link in it leads nowhere
    const QTextCursor lLink = lView->document()->find("x");
    ASSERT_FALSE(lLink.isNull());
    QTextCursor lAt(lView->document());
    lAt.setPosition(lLink.selectionStart());
    QTest::mouseClick(lView->viewport(), Qt::LeftButton, {}, lView->cursorRect(lAt).center());
    QTest::qWait(20);
    // Had the link been followed, its target would have replaced this text.
    EXPECT_NE(lView->toPlainText().indexOf("Current note: Call"), -1);
    EXPECT_NE(lForm->windowTitle(), "run");
}

// On a handheld device a tap on the text page of a wizard moves it on, when
// the wizard may go on; on a desktop the tap does nothing.
TEST_F(ContentFramesTest, ATapOnAWizardsTextPageOfAHandheldMovesTheWizardOn) {
    // Set before logging in, so that whatever is built from there on finds a handheld device.
    THandheldDevice::sOn = true;
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    Activate();
    TMessageAnswerer lAnswers;
    // Started from the event loop, because a wizard shown as a modal dialog would hold the call
    // until it closes, and the test could not go on to use it.
    QTimer::singleShot(0, [this] { fMain->Session().Actions().ShowView(98403); });
    TfBaseWizard* lWizard = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            // The wizard may appear inside the main window or as a modal dialog, so both places
            // are searched. One inside the main window counts only once it is initialised, as its
            // handler is used right away.
            for (QMdiSubWindow* lSub : fMain->MdiArea().subWindowList())
                if (auto* lCandidate = dynamic_cast<TfBaseWizard*>(lSub->widget());
                    lCandidate && lCandidate->Initialized())
                    lWizard = lCandidate;
            if (auto* lModal = dynamic_cast<TfBaseWizard*>(QApplication::activeModalWidget()))
                lWizard = lModal;
            return lWizard != nullptr;
        },
        10000))
        << (lAnswers.Texts.empty() ? std::string("no message") : lAnswers.Texts.back());
    TcWizardHandler& lHandler = lWizard->WizardHandler();
    // Asks the handler anew at each call, so the same expression serves before and after the
    // wizard moves.
    const auto lPage = [&] { return lHandler.CurrentFrameHandler()->Identifier(); };
    ASSERT_EQ(lPage(), "INTRO");
    auto& lIntro = dynamic_cast<TfrDefaultText&>(*lWizard->PageFrame(*lHandler.CurrentFrameHandler()));
    TcHTMLView& lText = *lIntro.HTMLDescription();
    ASSERT_TRUE(WaitFor([&] { return lText.isVisible(); }));
    EXPECT_NE(lText.toPlainText().indexOf("Tap the text to go on."), -1);
    Screenshot(*lWizard->parentWidget(), "wizard-text-page.png");
    QTest::mouseClick(lText.viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    ASSERT_TRUE(WaitFor([&] { return lPage() == "NOTES"; })) << lPage();

    // back on the text page, now on a desktop: the tap leaves the wizard where it is
    THandheldDevice::sOn = false;
    // Brings the back action up to date first: triggering a disabled action does nothing, and the
    // wait below would run out.
    lWizard->UpdateActions();
    lWizard->BackAction().trigger();
    ASSERT_TRUE(WaitFor([&] { return lPage() == "INTRO"; })) << lPage();
    QTest::mouseClick(lText.viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    // Nothing is expected to happen, so there is no condition to wait for; a fixed pause gives a
    // wrong move the time to show.
    QTest::qWait(100);
    EXPECT_EQ(lPage(), "INTRO");
}

// The log: a header click sorts (again: the other way round), call again and
// the sub log run the view's script, postponing keeps the line, a resize
// reads the lines again.
TEST_F(ContentFramesTest, TheLogSortsByItsHeaderCallsAgainOpensTheSubLogAndReadsAgainOnAResize) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    TfDefault* lForm = OpenView([this] { fMain->Session().Actions().ShowView(98402); });
    ASSERT_NE(lForm, nullptr);
    auto& lLog = FrameOf<TfrDefaultLog>(*lForm, "LOG");
    ASSERT_EQ(lLog.TableData().size(), 2u);
    QHeaderView& lHeader = *lLog.Grid()->horizontalHeader();
    // Clicks five pixels inside the column's header at half its height, which keeps clear of the
    // border where a drag would resize the column.
    const auto lClickHeader = [&](int aColumn) {
        QTest::mouseClick(lHeader.viewport(), Qt::LeftButton, {},
                          QPoint(lHeader.sectionViewportPosition(aColumn) + 5, lHeader.height() / 2));
    };
    lClickHeader(1); // DATUMTIJD, the third field of the dataset
    TcMetadataset& lLines = *lLog.Handler()->MDS();
    // The order names the field by its number in the dataset, not by the grid's column: grid
    // column 1 is field 3.
    EXPECT_EQ(lLines.BaseOrderBy(), "3 ASC");
    EXPECT_EQ(lLog.TableData()[0][3], "Customer asked for an offer.");
    lClickHeader(1);
    EXPECT_EQ(lLines.BaseOrderBy(), "3 DESC");
    EXPECT_EQ(lLog.TableData()[0][3], "Send the offer.");
    Shoot(lLog, "frame-log-sorted.png");

    // the action (now row 0): call again and the sub log run their script actions
    lLog.Grid()->setCurrentCell(0, 0);
    lLog.UpdateActions();
    EXPECT_FALSE(lLog.acDocument->isEnabled()); // no document on this line
    TcVariables& lVariables = lForm->FormHandler().Variables();
    ASSERT_TRUE(lLog.acCallAgain->isEnabled());
    lLog.acCallAgain->trigger();
    ASSERT_TRUE(lVariables.HasVariable("LastCall"));
    // The script stores the key of the line it ran for, so "2" also shows that it took the current
    // line after sorting.
    EXPECT_EQ(lVariables.ByName("LastCall").AsString(), "2");
    ASSERT_TRUE(lLog.acSubLog->isEnabled());
    lLog.acSubLog->trigger();
    EXPECT_EQ(lVariables.ByName("SubLog").AsString(), "2");
    // postponing keeps the line current
    lForm->FormHandler().Rules().ExecuteAction("VerleenUitsel");
    EXPECT_EQ(lLog.Grid()->currentRow(), 0);
    EXPECT_EQ(lLines.KeyValue(), "2");
    // an action carried out is not called again, nor postponed
    Execute("UPDATE Actie SET DatumTijd_Actie = '2026-01-07 09:00' WHERE ID = 2");
    {
        TMessageAnswerer lAnswers;
        // Removes what the first call left, so that the variable's absence afterwards proves that
        // the script did not run again.
        lVariables.Delete("LastCall");
        // The action is still enabled, as its state was not updated after the change in the table.
        // The refusal therefore has to come when it is carried out.
        lLog.acCallAgain->trigger();
        ASSERT_EQ(lAnswers.Texts.size(), 1u);
        EXPECT_EQ(lAnswers.Texts[0], "De actie is al uitgevoerd.");
        EXPECT_FALSE(lVariables.HasVariable("LastCall"));
    }
    // The same refusal reached through the rules arrives as an exception, not as a message to the
    // user.
    EXPECT_THROW(lForm->FormHandler().Rules().ExecuteAction("VerleenUitsel"), EUser);
    // Restores the line, as other tests use the same demo data.
    Execute("UPDATE Actie SET DatumTijd_Actie = NULL WHERE ID = 2");
    // a note is no action: no call again
    lLog.Grid()->setCurrentCell(1, 0);
    lLog.UpdateActions();
    EXPECT_FALSE(lLog.acCallAgain->isEnabled());

    // a line another user added shows after a resize
    Execute("INSERT INTO Actie (ID, Type_, DatumTijd, Memo) VALUES (91, 'NOTITIE', '2026-01-08 08:00', 'Left "
            "a message.')");
    QTest::qWait(1100);
    // The form sits in a window of the main window; resizing that one resizes the form as a user
    // would.
    QWidget& lWindow = *lForm->parentWidget();
    lWindow.resize(lWindow.width() + 40, lWindow.height());
    // The result is kept and judged only after the added line has been deleted, so a failure does
    // not leave it behind for other tests.
    const bool lReadAgain = WaitFor([&] { return lLog.TableData().size() == 3u; }, 3000);
    Execute("DELETE FROM Actie WHERE ID = 91");
    EXPECT_TRUE(lReadAgain);
}

} // namespace
} // namespace vor::test

namespace vor::test {
namespace {

TEST_F(ContentFramesTest, TheLogBarShowsTheStagesOfTheLogColouredByTheirDeadlines) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    TfDefault* lForm = OpenView([this] { fMain->Session().Actions().ShowView(98404); });
    ASSERT_NE(lForm, nullptr);
    auto& lBar = FrameOf<TfrDefaultLogBar>(*lForm, "STAGES");
    TcdStageDiagram& lDiagram = *lBar.StageDiagram();
    ASSERT_EQ(lDiagram.Stages().size(), 3u);
    EXPECT_EQ(lDiagram.Stages()[0]->Title(), "Intake");
    EXPECT_EQ(lDiagram.Stages()[0]->Dates().Count(), 2);
    // The three stages cover three outcomes: in time, too late, and unknown, where a "?" takes the
    // place of the date.
    EXPECT_EQ(lDiagram.Stages()[0]->Limit(), slInTime);
    EXPECT_EQ(lDiagram.Stages()[1]->Limit(), slTooLate);
    EXPECT_EQ(lDiagram.Stages()[2]->Limit(), slUnknown);
    EXPECT_EQ(lDiagram.Stages()[2]->Dates()[0], "?");
    lBar.MakeSureFrameIsVisible();
    QTest::qWait(50);
    const QImage lImage = lBar.ScrollBox()->viewport()->grab().toImage();
    // Converts a point inside a stage from the diagram's own units to pixels before reading its
    // colour, so the place follows the diagram's scale.
    auto lSquare = [&](size_t aStage) {
        const TcdStage* s = lDiagram.Stages()[aStage];
        return lImage.pixelColor(lDiagram.ieX(s->IntLeft() + 90), lDiagram.ieY(s->IntTop() + 560));
    };
    const TcStyleGuide& lSG = fMain->Session().SG();
    // Compared with the style guide and not with fixed colours, so a change of style does not
    // break the test.
    EXPECT_EQ(lSquare(0), ToQColor(lSG.StateOKColor()));
    EXPECT_EQ(lSquare(1), ToQColor(lSG.StateWrongColor()));
    Shoot(lBar, "frame-log-bar.png");
    // "Fase" judges the stage deadlines: the offer came after the first and before the second
    lBar.cbType->setCurrentIndex(1);
    // The count is checked again because the change of type may rebuild the stages, and the next
    // line reads the second one.
    ASSERT_EQ(lDiagram.Stages().size(), 3u);
    // The same date is judged differently: this stage was too late under the first type and is
    // only late under this one.
    EXPECT_EQ(lDiagram.Stages()[1]->Limit(), slLate);
}

} // namespace
} // namespace vor::test
