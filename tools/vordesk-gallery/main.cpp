// vordesk-gallery: shows each window and dialog of the desktop foundation in
// turn, in the chosen session language, so that a person can look at them;
// with --screenshot DIR it writes one PNG of each into DIR and exits.
#include <QApplication>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/date_time.hpp"
#include "desktop/ask_dialog.hpp"
#include "desktop/base_frames.hpp"
#include "desktop/base_windows.hpp"
#include "desktop/cache_db_win.hpp"
#include "desktop/exchange_lists.hpp"
#include "desktop/input_dialogs.hpp"
#include "desktop/panel.hpp"
#include "desktop/quick_find.hpp"
#include "desktop/rollback_warning.hpp"
#include "desktop/style_guide_win.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/session_classes.hpp"

using namespace vor;

namespace {

const char* cUsage = "usage: vordesk-gallery [--language EN|NL] [--screenshot DIR]";

struct TEntry {
    const char* fName;
    std::function<std::unique_ptr<QWidget>(TcBaseSession&)> fMake;
};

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
    auto* lFrameLayout = new QVBoxLayout(lPanel->Client());
    auto* lFrame = new TfrBase(lPanel->Client(), &aSession, nullptr, 4, 4);
    lFrameLayout->addWidget(lFrame);
    auto* lFields = new QFormLayout(lFrame);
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
        auto* lData = static_cast<TfBase*>(lWindow.release());
        ShowAsMDIChild(*lArea, *lData)->setGeometry(10 + 130 * i, 10 + 70 * i, 400, 290);
    }
    return lArea;
}

// The rollback warning of a screen with recorded work, or of a screen
// started from another one.
std::unique_ptr<QWidget> RollBackWarning(TcBaseSession& aSession, bool aShared) {
    const TLanguage lLanguage = aSession.Language();
    TcVorTransaction lCT(aSession, false);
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

std::vector<TEntry> Gallery() {
    return {
        {"panel",
         [](TcBaseSession&) {
             auto lWindow = std::make_unique<QWidget>();
             lWindow->resize(300, 240);
             auto* lPanel = new TmPanel(lWindow.get());
             lPanel->setGeometry(8, 8, 284, 120);
             lPanel->SetTitle(QStringLiteral("Customers"));
             lPanel->SetBoldTitle(true);
             lPanel->SetUseRightTitle(true);
             lPanel->SetTitleStrRight(QStringLiteral("(128)"));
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
             lDialog->SetItemIndex(3);
             return lDialog;
         }},
        {"ask-date",
         [](TcBaseSession& aSession) {
             auto lDialog = std::make_unique<TfAskDate>(nullptr, &aSession);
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
             lDialog->eSelection()->setText(QStringLiteral("er"));
             lDialog->Filter();
             return lDialog;
         }},
        {"exchange-list",
         [](TcBaseSession& aSession) {
             auto lDialog = std::make_unique<TfExchangePanelDialog>(nullptr, &aSession);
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
    std::string lScreenshots;
    TLanguage lLanguage = lEN;
    for (int i = 1; i < argc; ++i) {
        const std::string lArg = argv[i];
        if (lArg == "--help" || lArg == "-h") {
            std::printf(
                "vordesk-gallery: shows every dialog of the desktop client, or writes a PNG of each.\n%s\n",
                cUsage);
            return 0;
        }
        if (lArg == "--screenshot" && i + 1 < argc) {
            lScreenshots = argv[++i];
        } else if (lArg == "--language" && i + 1 < argc) {
            const std::string lValue = argv[++i];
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
    if (!lScreenshots.empty() && !std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication lApp(argc, argv);
    RegisterFirebirdSession();
    RegisterDesktopClasses();
    TcBaseSession lSession;
    lSession.SetLanguage(lLanguage);
    SetMainWindowSession(&lSession);

    if (!lScreenshots.empty() && !QDir().mkpath(QString::fromStdString(lScreenshots))) {
        std::fprintf(stderr, "vordesk-gallery: cannot make the folder %s\n", lScreenshots.c_str());
        return 1;
    }
    int lFailures = 0;
    for (const TEntry& lEntry : Gallery()) {
        std::unique_ptr<QWidget> lWindow = lEntry.fMake(lSession);
        if (lScreenshots.empty()) {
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
        QApplication::processEvents();
        const std::string lFile = lScreenshots + "/" + lEntry.fName + ".png";
        if (!lWindow->grab().save(QString::fromStdString(lFile))) {
            std::fprintf(stderr, "vordesk-gallery: cannot write %s\n", lFile.c_str());
            ++lFailures;
        } else {
            std::printf("%s\n", lFile.c_str());
        }
        lWindow->close();
    }
    SetMainWindowSession(nullptr);
    return lFailures == 0 ? 0 : 1;
}
