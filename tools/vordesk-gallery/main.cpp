// vordesk-gallery: shows each window and dialog of the desktop foundation in
// turn, in the chosen session language, so that a person can look at them;
// with --screenshot DIR it writes one PNG of each into DIR and exits. With
// --database FILE (a demo project's database, scripts/demo-project) it
// also shows the demo application's gallery table, a column of every kind
// of edit control, as a grid above a record view of its first row.
#include <QApplication>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/date_time.hpp"
#include "core/program_usage.hpp"
#include "core/text_routines.hpp"
#include "desktop/ask_dialog.hpp"
#include "desktop/base_frames.hpp"
#include "desktop/base_windows.hpp"
#include "desktop/cache_db_win.hpp"
#include "desktop/controls/column_info_win.hpp"
#include "desktop/controls/db_grid.hpp"
#include "desktop/controls/edit_controls.hpp"
#include "desktop/controls/form_metadataset.hpp"
#include "desktop/controls/lookup_controls.hpp"
#include "desktop/exchange_lists.hpp"
#include "desktop/input_dialogs.hpp"
#include "desktop/panel.hpp"
#include "desktop/quick_find.hpp"
#include "desktop/rollback_warning.hpp"
#include "desktop/style_guide_win.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/session_classes.hpp"

using namespace vor;

namespace {

// Each window is described by a TEntry, a name with a function that builds it, and main walks the
// list once. Without a screenshot folder the loop waits until the user closes a window before it
// builds the next; with one it shows the window, grabs it and moves on. The fixed entries come
// from Gallery and use a session that main never logs in. With a database, main appends an entry
// that works on a second, logged-in session instead.
const char* cUsage = "usage: vordesk-gallery [--language EN|NL] [--screenshot DIR] [--database FILE]";

// The rows of the gallery table as its FORM view GALLERY reads them.
const char* cGallerySQL =
    "SELECT G.ID, G.Name, G.Code, G.Price, G.Active, G.DeliveryDate, G.DeliveryTime, G.ChangedAt, "
    "G.Customer, "
    "G.Status, G.OrderRef, G.Contact, (SELECT C.Name FROM Customer C WHERE C.ID = G.Contact) AS FK_CONTACT, "
    "G.Notes, G.Picture FROM GalleryItem G";

//! The class of a control, most derived first.
std::string KindOf(TmiGenericEdit& aEdit) {
    // A dynamic_cast also succeeds for a base class, so a derived class has to be tested before
    // the class it derives from. A new control put below its base would be reported under the
    // base's name.
    if (dynamic_cast<TmiForeignKeyAdd*>(&aEdit)) return "TmiForeignKeyAdd";
    if (dynamic_cast<TmiSearchForeignKey*>(&aEdit)) return "TmiSearchForeignKey";
    if (dynamic_cast<TmiForeignKey*>(&aEdit)) return "TmiForeignKey";
    if (dynamic_cast<TmiLookupComboAdd*>(&aEdit)) return "TmiLookupComboAdd";
    if (dynamic_cast<TmiLookupCombo*>(&aEdit)) return "TmiLookupCombo";
    if (dynamic_cast<TmiBlob*>(&aEdit)) return "TmiBlob";
    if (dynamic_cast<TmiDecimalEdit*>(&aEdit)) return "TmiDecimalEdit";
    // An edit with a picture mask counts as a kind of its own, so the list shows whether both
    // variants occur.
    if (auto* lEdit = dynamic_cast<TmiEdit*>(&aEdit))
        return lEdit->PictureMask().empty() ? "TmiEdit" : "TmiEdit (mask)";
    if (dynamic_cast<TmiDateTimeEdit*>(&aEdit)) return "TmiDateTimeEdit";
    if (dynamic_cast<TmiMemoNDB*>(&aEdit)) return "TmiMemoNDB";
    if (dynamic_cast<TmiMemo*>(&aEdit)) return "TmiMemo";
    return "?";
}

//! The gallery table in a grid above a record view of the same rows; the
//! window owns the dataset, whose controls go before the window's children.
class TGalleryWindow : public QWidget {
public:
    explicit TGalleryWindow(TcBaseSession& aSession) {
        setObjectName(QStringLiteral("fGallery"));
        setWindowTitle(aSession.Language() == lNL ? QStringLiteral("Besturingselementen")
                                                  : QStringLiteral("Control gallery"));
        TcMetadatasetParts lParts;
        lParts.SQL = cGallerySQL;
        lParts.OrderBy = "G.ID";
        lParts.MainTableIdentifier = "GALLERYITEM";
        std::unique_ptr<TcMetadataset> lDataset = TcMetadataset::CreateIn(aSession.CT(), lParts);
        // For a moment both pointers hold the same object. When the cast fails, fItems stays empty
        // and lDataset still owns the dataset and frees it during the throw; when it succeeds,
        // lDataset must let go below, or the object would be deleted twice.
        fItems.reset(dynamic_cast<TcFormMetaDataset*>(lDataset.get()));
        if (!fItems) throw std::runtime_error("the desktop's metadataset class is not installed");
        lDataset.release();
        // The companion text of the contact's key is shown by the key's own control.
        if (TcColumnInfo* lCompanion = fItems->FindColumnByFieldName("FK_CONTACT"))
            lCompanion->Visible = false;
        // The companion column is hidden before this point because the grid and the record view
        // are both set up from the dataset's columns below.
        auto* lLayout = new QVBoxLayout(this);
        fGrid = new TcDBGrid(this, fItems.get(), &aSession.CT());
        // SetGridProperties fills these two, and they count in the window's size at the end.
        int lGridDx = 0;
        int lGridDy = 0;
        fItems->SetGridProperties(*this, *fGrid, nullptr, lGridDx, lGridDy);
        // The grid is held at four rows, so extra height goes to the record view, which is added
        // with a stretch of 1.
        fGrid->setFixedHeight(fGrid->GetHeightForNrOfRows(4));
        lLayout->addWidget(fGrid);
        auto* lScroll = new QScrollArea(this);
        // Created without a parent, as setWidget below makes the scroll area its owner.
        auto* lRecord = new QWidget;
        int lDx = 0;
        int lDy = 0;
        fItems->CreateFieldView(*lRecord, lDx, lDy);
        // A scroll area leaves its widget at the widget's own size by default, so the record view
        // has to be made large enough for its fields here.
        lRecord->resize(lDx + 16, lDy + 8);
        lScroll->setWidget(lRecord);
        lLayout->addWidget(lScroll, 1);
        // Opened only after the grid and the field controls exist.
        fItems->Open();
        // Qt models may load their rows only on demand; asking for the first batch here puts rows
        // in the grid before a screenshot is taken.
        if (fGrid->model()->canFetchMore({})) fGrid->model()->fetchMore({});
        // The wider of the two parts sets the width, up to a limit: a grid of 1500 beside a view
        // of 600 asks for 1540 and gets 1400. The height has no limit.
        resize(std::min(std::max(lGridDx, lDx) + 40, 1400), lGridDy + fGrid->height() + lDy + 60);
    }
    //! The kinds of the record view's controls, one each, in column order.
    std::vector<std::string> ControlKinds() const {
        std::vector<std::string> lKinds;
        for (const auto& lColumn : fItems->Columns()) {
            auto* lWin = dynamic_cast<TcColumnInfoWin*>(lColumn.get());
            // A column of another class, or one without an edit control, adds nothing to the list.
            TmiGenericEdit* lEdit = lWin ? lWin->FirstEdit() : nullptr;
            if (!lEdit) continue;
            const std::string lKind = KindOf(*lEdit);
            // The linear search keeps the order of first appearance: TmiEdit, TmiDecimalEdit,
            // TmiEdit gives two entries, TmiEdit first.
            if (std::find(lKinds.begin(), lKinds.end(), lKind) == lKinds.end()) lKinds.push_back(lKind);
        }
        return lKinds;
    }
    // The members are destroyed after this body but before the QWidget base, which deletes the
    // child widgets. The grid therefore outlives fItems and would be left with a pointer to a
    // deleted dataset without this call.
    ~TGalleryWindow() override {
        // The grid forgets the dataset before either goes.
        fGrid->SetMDS(nullptr);
    }

private:
    std::unique_ptr<TcFormMetaDataset> fItems;
    // Owned by the window as its Qt parent, so it is not deleted here.
    TcDBGrid* fGrid;
};

//! A session on the demo project's database FILE as its demo user, with the
//! cache database of its metadata; the project ini lives in aFolder.
std::unique_ptr<TcBaseSession> DemoSession(const std::string& aDatabase, const QTemporaryDir& aFolder,
                                           TLanguage aLanguage) {
    // QTemporaryDir removes its folder when it is destroyed. In main the folder is declared before
    // the session, so the ini file exists for as long as the session does.
    const std::string lIni = StdStr(aFolder.filePath(QStringLiteral("project.ini")));
    SaveStringAsUTF8("[Common]\nApplicationIdentifier=Demo\n[Database]\nMain=" + aDatabase + "\n", lIni,
                     false);
    auto lSession = std::make_unique<TcBaseSession>();
    // The steps depend on each other: the file name is needed to load the settings, the settings
    // name the database for the login, and the cache is built from the logged-in session.
    lSession->SetIniFileName(lIni);
    lSession->LoadIniSettings();
    lSession->SetLanguage(aLanguage);
    // The embedded engine checks no password (an empty one would connect
    // the process's own login instead of the demo user).
    lSession->Login("DEMO", "embedded", "Application");
    lSession->SetCacheDB(std::make_unique<TcSessionCacheDB>(BuildSessionCacheDB(*lSession)));
    return lSession;
}

// The name also becomes the PNG's file name, so it has to be unique and fit for a file name; a
// second entry of the same name would overwrite the first picture. The function returns a new
// window that the caller owns.
struct TEntry {
    const char* fName;
    std::function<std::unique_ptr<QWidget>(TcBaseSession&)> fMake;
};

// Every language other than lNL gets the English texts.
bool Dutch(const TcBaseSession& aSession) {
    return aSession.Language() == lNL;
}

// A data window as generated screens stand on it: a titled panel holding a
// frame of labelled fields, styled by the style guide.
std::unique_ptr<QWidget> DataWindow(TcBaseSession& aSession) {
    const bool lDutch = Dutch(aSession);
    auto lWindow = std::make_unique<TfBaseDB>(nullptr, aSession, nullptr, nullptr);
    lWindow->setObjectName(QStringLiteral("fCustomer"));
    lWindow->setWindowTitle(lDutch ? QStringLiteral("Klant") : QStringLiteral("Customer"));
    auto* lLayout = new QVBoxLayout(lWindow.get());
    auto* lPanel = new TmPanel(lWindow.get());
    lPanel->SetTitle(lDutch ? QStringLiteral("Klantgegevens") : QStringLiteral("Customer details"));
    lPanel->SetBoldTitle(true);
    lLayout->addWidget(lPanel);
    // The contents go into the panel's client widget and not into the panel itself, which also
    // carries the title.
    auto* lFrameLayout = new QVBoxLayout(lPanel->Client());
    auto* lFrame = new TfrBase(lPanel->Client(), &aSession, nullptr, 4, 4);
    lFrameLayout->addWidget(lFrame);
    auto* lFields = new QFormLayout(lFrame);
    // The labels and edits are created without a parent; adding them to the form layout makes the
    // frame their owner.
    lFields->addRow(new QLabel(lDutch ? QStringLiteral("Code") : QStringLiteral("Code")),
                    new QLineEdit(QStringLiteral("C1024")));
    lFields->addRow(new QLabel(lDutch ? QStringLiteral("Naam") : QStringLiteral("Name")),
                    new QLineEdit(QStringLiteral("Jansen & Zonen")));
    lFields->addRow(new QLabel(lDutch ? QStringLiteral("Plaats") : QStringLiteral("City")),
                    new QLineEdit(QStringLiteral("Utrecht")));
    auto* lRemark = new QPlainTextEdit(lDutch ? QStringLiteral("Levert alleen op dinsdag.")
                                              : QStringLiteral("Delivers on Tuesdays only."));
    lRemark->setFixedHeight(60);
    lFields->addRow(new QLabel(lDutch ? QStringLiteral("Opmerking") : QStringLiteral("Remark")), lRemark);
    // Styling comes last, when all the fields exist. A session with another kind of style guide
    // leaves the window unstyled.
    if (auto* lStyle = dynamic_cast<TcStyleGuideWin*>(&aSession.SG())) lStyle->ApplyTo(*lWindow, 5);
    lWindow->resize(380, 260);
    return lWindow;
}

// Two data windows inside the main window's MDI area.
std::unique_ptr<QWidget> MDIWindows(TcBaseSession& aSession) {
    auto lArea = std::make_unique<QMdiArea>();
    lArea->resize(560, 380);
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<QWidget> lWindow = DataWindow(aSession);
        // The static cast relies on DataWindow always building a TfBaseDB; if that function
        // returns another kind of window, this line has to change with it. The release gives up
        // ownership because the window goes into the MDI area.
        auto* lData = static_cast<TfBase*>(lWindow.release());
        // The first window lands at 10, 10 and the second at 140, 80. They overlap, and the second
        // ends at 540 by 370, just inside the area of 560 by 380.
        ShowAsMDIChild(*lArea, *lData)->setGeometry(10 + 130 * i, 10 + 70 * i, 400, 290);
    }
    return lArea;
}

// The rollback warning of a screen with recorded work, or of a screen
// started from another one.
std::unique_ptr<QWidget> RollBackWarning(TcBaseSession& aSession, bool aShared) {
    const TLanguage lLanguage = aSession.Language();
    // This transaction ends with the function while the dialog lives on, so whatever the dialog
    // shows of it has to be taken during Prepare.
    TcVorTransaction lCT(aSession, false);
    // The shared variant gets a transaction without recorded actions, together with its own text
    // below.
    if (!aShared) {
        lCT.AddAction(nullptr, Dutch(aSession) ? "Klant C1024 gewijzigd" : "Customer C1024 changed");
        lCT.AddAction(nullptr, Dutch(aSession) ? "Order 5531 toegevoegd" : "Order 5531 added");
    }
    auto lDialog = std::make_unique<TfRollBackWarning>(nullptr, &aSession);
    lDialog->Prepare(DeskText(TDeskText::rbCaption, lLanguage),
                     DeskText(aShared ? TDeskText::rbTextShared : TDeskText::rbText, lLanguage), lCT,
                     DeskText(TDeskText::rbQuestion, lLanguage));
    return lDialog;
}

// The windows are shown in the order of this list. The functions return different window classes,
// each of which converts to an owning QWidget pointer.
std::vector<TEntry> Gallery() {
    return {
        {"panel",
         [](TcBaseSession&) {
             // There is no layout here, so positions are set by hand: 8 + 284 leaves a margin of 8
             // in a width of 300, and the lower border starts at 140, 12 below the end of the
             // panel.
             auto lWindow = std::make_unique<QWidget>();
             lWindow->resize(300, 240);
             auto* lPanel = new TmPanel(lWindow.get());
             lPanel->setGeometry(8, 8, 284, 120);
             lPanel->SetTitle(QStringLiteral("Customers"));
             lPanel->SetBoldTitle(true);
             lPanel->SetUseRightTitle(true);
             lPanel->SetTitleStrRight(QStringLiteral("(128)"));
             // The client widget becomes the label's owner, so the pointer need not be kept.
             new QLabel(QStringLiteral("A titled panel"), lPanel->Client());
             auto* lBorder = new TmContainerBorder(lWindow.get());
             lBorder->setGeometry(8, 140, 284, 90);
             lBorder->SetCaption(QStringLiteral("Address"));
             return lWindow;
         }},
        {"dialog-box",
         [](TcBaseSession& aSession) {
             auto lDialog = std::make_unique<TfBaseDialogBox>(nullptr, &aSession);
             lDialog->setWindowTitle(QStringLiteral("Dialog box"));
             lDialog->Initialize(Buttons({mbYes, mbNo, mbCancel}), TButtonAlignment::baCenter);
             return lDialog;
         }},
        {"input-query",
         [](TcBaseSession& aSession) {
             auto lDialog = std::make_unique<TfInputQuery>(nullptr, &aSession);
             lDialog->Prepare(Dutch(aSession) ? "Naam" : "Name",
                              Dutch(aSession) ? "Geef de <b>naam</b> van de klant:"
                                              : "Enter the <b>name</b> of the customer:",
                              "Jansen", "", false);
             return lDialog;
         }},
        {"ask-combo",
         [](TcBaseSession& aSession) {
             auto lDialog = std::make_unique<TfAskCombo>(
                 nullptr, &aSession, Dutch(aSession) ? "Land" : "Country",
                 Dutch(aSession) ? "Kies een <i>land</i>:" : "Choose a <i>country</i>:", true,
                 std::vector<std::string>{"Belgium", "France", "Germany", "Netherlands"});
             lDialog->Initialize(Buttons({mbOK, mbCancel}), TButtonAlignment::baCenter);
             // Counted from 0, this preselects the Netherlands, the last of the four countries.
             lDialog->SetItemIndex(3);
             return lDialog;
         }},
        {"ask-date",
         [](TcBaseSession& aSession) {
             auto lDialog = std::make_unique<TfAskDate>(nullptr, &aSession);
             // A fixed date instead of today's keeps the screenshot the same from one run to the
             // next.
             lDialog->Prepare(Dutch(aSession) ? "Datum" : "Date",
                              Dutch(aSession) ? "Vanaf welke datum?" : "From which date?",
                              EncodeDate(2026, 12, 19));
             return lDialog;
         }},
        {"ask-memo",
         [](TcBaseSession& aSession) {
             auto lDialog =
                 std::make_unique<TfAskMemo>(nullptr, &aSession, Dutch(aSession) ? "Opmerking" : "Remark",
                                             Dutch(aSession) ? "Waarom wordt de order <b>geannuleerd</b>?"
                                                             : "Why is the order <b>cancelled</b>?",
                                             "", true, 200);
             lDialog->Initialize(Buttons({mbOK, mbCancel}), TButtonAlignment::baCenter);
             return lDialog;
         }},
        {"quick-find",
         [](TcBaseSession& aSession) {
             auto lDialog = std::make_unique<TfQuickFindSelection>(nullptr, &aSession);
             for (const char* lCity : {"Amsterdam", "Antwerp", "Brussels", "Gent", "Rotterdam", "Utrecht"})
                 lDialog->AddEntry(lCity, lCity);
             lDialog->Prepare(Dutch(aSession) ? "Plaats" : "City", Dutch(aSession) ? "Plaatsen" : "Cities",
                              false);
             // The letters occur in the middle of Amsterdam, Antwerp and Rotterdam, but no city
             // starts with them and the other three lack them. Filter is called explicitly so that
             // the list matches the text before the dialog is shown.
             lDialog->eSelection()->setText(QStringLiteral("er"));
             lDialog->Filter();
             return lDialog;
         }},
        {"exchange-list",
         [](TcBaseSession& aSession) {
             auto lDialog = std::make_unique<TfExchangePanelDialog>(nullptr, &aSession);
             // The two lists have no column in common, so no name appears on both sides.
             lDialog->Prepare(Dutch(aSession) ? "Kolommen" : "Columns",
                              Dutch(aSession) ? "Kies de kolommen van de export:"
                                              : "Choose the columns of the export:",
                              TStringList{"City", "Country", "Phone", "Remark"}, TStringList{"Code", "Name"});
             return lDialog;
         }},
        {"data-window", DataWindow},
        {"mdi-windows", MDIWindows},
        {"rollback-warning", [](TcBaseSession& aSession) { return RollBackWarning(aSession, false); }},
        {"rollback-warning-shared", [](TcBaseSession& aSession) { return RollBackWarning(aSession, true); }},
        {"ask-dialog",
         [](TcBaseSession& aSession) {
             // The ampersands mark the shortcut letters O, R and C, which have to differ within
             // one dialog.
             return std::make_unique<TfAskDialog>(
                 nullptr, &aSession, Dutch(aSession) ? "Vraag" : "Question",
                 Dutch(aSession)
                     ? "<p>De order is nog niet <b>verzonden</b>.</p><p>Wat wilt u doen?</p>"
                     : "<p>The order has not been <b>shipped</b> yet.</p><p>What do you want to do?</p>",
                 std::vector<std::string>{"&Ok", "Ok (&remember)", "&Cancel"});
         }},
    };
}

} // namespace

int main(int argc, char** argv) {
    // Answered before QApplication is created, so that it works without a display; the same holds
    // for the help text below.
    if (vor::TcProgramUsage::IsVersionRequest(argc, argv))
        return vor::TcProgramUsage::PrintVersion("vordesk-gallery");
    std::string lScreenshots;
    std::string lDatabase;
    TLanguage lLanguage = lEN;
    for (int i = 1; i < argc; ++i) {
        const std::string lArg = argv[i];
        if (lArg == "--help" || lArg == "-h") {
            std::printf(
                "vordesk-gallery: shows every dialog of the desktop client, or writes a PNG of each.\n%s\n",
                cUsage);
            return 0;
        }
        // An option that comes last has no value, fails each of these tests and is reported as an
        // unknown argument.
        if (lArg == "--screenshot" && i + 1 < argc) {
            lScreenshots = argv[++i];
        } else if (lArg == "--database" && i + 1 < argc) {
            lDatabase = argv[++i];
        } else if (lArg == "--language" && i + 1 < argc) {
            const std::string lValue = argv[++i];
            // The comparison is exact, so nl in lower case is refused with exit code 2.
            if (lValue != "EN" && lValue != "NL") {
                std::fprintf(stderr, "vordesk-gallery: unknown language %s (EN or NL)\n%s\n", lValue.c_str(),
                             cUsage);
                return 2;
            }
            lLanguage = lValue == "NL" ? lNL : lEN;
        } else {
            std::fprintf(stderr, "vordesk-gallery: unknown argument %s\n%s\n", lArg.c_str(), cUsage);
            return 2;
        }
    }
    // Has to run before QApplication is constructed, as Qt chooses its platform plugin there. The
    // final 0 keeps a QT_QPA_PLATFORM that the user has already set.
    if (!lScreenshots.empty() && !std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication lApp(argc, argv);
    // The registrations come before the first session and the first window, which may rely on the
    // registered classes.
    RegisterFirebirdSession();
    RegisterDesktopClasses();
    RegisterPlatformScriptCompiler(); // opening the demo may build its cache
    TcBaseSession lSession;
    lSession.SetLanguage(lLanguage);
    SetMainWindowSession(&lSession);

    // mkpath also creates missing parent folders and succeeds when the folder is already there.
    if (!lScreenshots.empty() && !QDir().mkpath(QString::fromStdString(lScreenshots))) {
        std::fprintf(stderr, "vordesk-gallery: cannot make the folder %s\n", lScreenshots.c_str());
        return 1;
    }
    std::vector<TEntry> lEntries = Gallery();
    // The demo application's table: its own session on the database.
    QTemporaryDir lProject;
    // Declared after lProject and so destroyed before it, which keeps the project folder in place
    // until the session is gone.
    std::unique_ptr<TcBaseSession> lDemo;
    if (!lDatabase.empty()) {
        try {
            // A failure here ends the program before any window is shown or any picture is
            // written.
            lDemo = DemoSession(lDatabase, lProject, lLanguage);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vordesk-gallery: cannot open the demo database %s: %s\n", lDatabase.c_str(),
                         e.what());
            return 1;
        }
        // Ignores the session it is passed and uses the demo session, captured by reference; the
        // loop below calls it while lDemo still exists.
        lEntries.push_back({"gallery-table", [&lDemo](TcBaseSession&) {
                                auto lWindow = std::make_unique<TGalleryWindow>(*lDemo);
                                std::string lKinds;
                                for (const std::string& lKind : lWindow->ControlKinds())
                                    lKinds += (lKinds.empty() ? "" : ", ") + lKind;
                                // This line goes to standard output among the PNG paths, so a
                                // script that reads those paths has to skip it.
                                std::printf("gallery-table controls: %s\n", lKinds.c_str());
                                return lWindow;
                            }});
    }
    int lFailures = 0;
    for (const TEntry& lEntry : lEntries) {
        // The window belongs to this pass of the loop and is destroyed at its end, also when the
        // pass ends through continue.
        std::unique_ptr<QWidget> lWindow = lEntry.fMake(lSession);
        if (lScreenshots.empty()) {
            // A dialog brings its own event loop with exec. Other windows need the loop below,
            // which sleeps until an event arrives and ends once closing has hidden the window.
            if (auto* lDialog = dynamic_cast<QDialog*>(lWindow.get()))
                lDialog->exec();
            else {
                lWindow->show();
                while (lWindow->isVisible())
                    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
            continue;
        }
        lWindow->show();
        // Lets Qt handle the pending show, layout and paint events, so that the grab gets a
        // finished window.
        QApplication::processEvents();
        const std::string lFile = lScreenshots + "/" + lEntry.fName + ".png";
        // A picture that cannot be written is counted and the remaining ones are still made; the
        // count turns the exit code into 1 at the end.
        if (!lWindow->grab().save(QString::fromStdString(lFile))) {
            std::fprintf(stderr, "vordesk-gallery: cannot write %s\n", lFile.c_str());
            ++lFailures;
        } else {
            std::printf("%s\n", lFile.c_str());
        }
        lWindow->close();
    }
    // lSession is destroyed when main returns, so the registered pointer to it is cleared first.
    SetMainWindowSession(nullptr);
    return lFailures == 0 ? 0 : 1;
}
