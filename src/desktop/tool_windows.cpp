/*
 * Builds a set of modal dialogs in code and fills them from message-server replies, the session or
 * a fixed table. A reply travels from the dispatcher of the session's client through a
 * TcCEReplyListener, which turns the event number back into a command and hands it with its stream
 * to the window's loader. Where a row number leads back to an object, the window keeps a vector in
 * the same order as its list. A choice ends in done: the window list and the view history act on
 * the chosen row there, while the user window stores the name for its open function to return.
 */
#include "desktop/tool_windows.hpp"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "core/format.hpp"
#include "core/strings.hpp"
#include "desktop/controls/picture_mask.hpp"
#include "desktop/panel.hpp"
#include "desktop/style_guide_win.hpp"
#include "platform/msgserver/ce_client.hpp"
#include "platform/msgserver/session_ce_client.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/style_guide.hpp"

namespace vor {

namespace {

//! The lines of a reply's one stream string, without the first line.
std::vector<std::string> ReplyLines(const std::string& aText) {
    // A reply "2\r\nann\r\nbob" is split into "2", "ann" and "bob" and returned as "ann" and
    // "bob". An empty line between others is kept as an empty entry.
    std::vector<std::string> lines;
    std::string line;
    for (char c : aText) {
        if (c == '\r') continue;
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // Keeps a last line that has no line end; a text that does end in one gets no extra empty
    // entry.
    if (!line.empty()) lines.push_back(line);
    // An empty reply has no first line, and erasing at begin() of an empty vector is undefined.
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
}

// The button has no parent yet: it gets one when its layout becomes part of a window's layout, and
// the window then deletes it.
QPushButton* AddButton(QBoxLayout& aLayout, const QString& aCaption) {
    auto* button = new QPushButton(aCaption);
    aLayout.addWidget(button);
    return button;
}

} // namespace

// ---------------------------------------------------------- TcCEReplyListener

TcCEReplyListener::TcCEReplyListener(TcBaseSession* aSession, TReceived aReceived)
    : TcCEReplyListener(aSession, [lReceived = std::move(aReceived)](int32_t aCommand, TStream& aData,
                                                                     bool&) { lReceived(aCommand, aData); }) {
}

// The other constructor ends up here too, with a wrapper that drops aHandled, so a listener made
// that way never claims a command. With no session, or a message server of another kind, both
// pointers stay null and the listener is inert: it receives nothing and SendLine returns false.
TcCEReplyListener::TcCEReplyListener(TcBaseSession* aSession, THandledReceived aReceived)
    : fReceived(std::move(aReceived)) {
    auto* server = aSession ? dynamic_cast<TcSessionCEClient*>(aSession->MessageServer()) : nullptr;
    if (!server) return;
    fClient = &server->Client();
    fDispatch = &server->MessageDispatch();
    // The object's address is both the key of the registration and what the callback captures, so
    // a listener must stay where it was made; that is why it cannot be copied.
    fDispatch->AddListener(this,
                           [this](const void* aSender, int32_t aEvent, int32_t, bool& aHandled, int32_t&) {
                               // A command is sent as kCECommandEventBase plus its number, so the
                               // event kCECommandEventBase + 2000 reaches aReceived as 2000,
                               // cecmd::UserList. Events at or below the base are no commands.
                               if (aSender != fClient || aEvent <= kCECommandEventBase) return;
                               TStream* data = fClient->CurrentData();
                               if (!data) return;
                               // a reply that cannot be read is reported; the window stays as it was
                               RunGuarded([&] { fReceived(aEvent - kCECommandEventBase, *data, aHandled); });
                           });
}

TcCEReplyListener::~TcCEReplyListener() {
    // Without this the dispatcher would go on calling into a destroyed object. The pointer is a
    // plain one, so the dispatcher must outlive the listener; it is null when nothing was
    // registered.
    if (fDispatch) fDispatch->RemoveListener(this);
}

bool TcCEReplyListener::SendLine(int32_t aCommand) {
    return fClient && fClient->SendLine(aCommand, "");
}

// ---------------------------------------------------------------- TfClientInfo

TfClientInfo::TfClientInfo(QWidget* aOwner, TcBaseSession* aSession)
    : TfBase(aOwner, aSession), fListener(aSession, [this](int32_t aCommand, TStream& aData) {
          // Runs only when a reply arrives, so it may use widgets that the constructor body makes
          // later. fListener is the last member and so is destroyed first: no reply can reach the
          // window once its records are gone.
          if (aCommand == cecmd::FetchClientInfo) LoadCollected(aData);
      }) {
    setObjectName("fClientInfo");
    setWindowTitle("Client info");
    resize(620, 420);
    auto* layout = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel("Clients"));
    fClients = new QListWidget;
    left->addWidget(fClients);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel("Client"));
    fClient = new QPlainTextEdit;
    fClient->setReadOnly(true);
    right->addWidget(fClient);
    // The stretch factors give the details twice the width of the client list.
    lists->addLayout(left, 1);
    lists->addLayout(right, 2);
    layout->addLayout(lists);
    auto* buttons = new QHBoxLayout;
    QPushButton* tasks = AddButton(*buttons, "&Tasks");
    auto* menu = new QMenu(tasks);
    fRequest = menu->addAction("Request collect information");
    fFetch = menu->addAction("Fetch collected information");
    InitPopupButton(*tasks, *menu, aSession);
    buttons->addStretch();
    QPushButton* close = AddButton(*buttons, "&Close");
    layout->addLayout(buttons);
    // The result of SendLine is dropped, so without a message server the menu command does nothing
    // visible.
    QObject::connect(fRequest, &QAction::triggered,
                     [this] { RunGuarded([this] { fListener.SendLine(cecmd::RequestClientInfo); }); });
    // Only asks; the answer comes in through fListener and ends in LoadCollected.
    QObject::connect(fFetch, &QAction::triggered,
                     [this] { RunGuarded([this] { fListener.SendLine(cecmd::FetchClientInfo); }); });
    QObject::connect(fClients, &QListWidget::currentRowChanged,
                     [this](int aRow) { RunGuarded([this, aRow] { ShowClient(aRow); }); });
    QObject::connect(close, &QPushButton::clicked, [this] { RunGuarded([this] { done(mrOk); }); });
}

TfClientInfo::~TfClientInfo() = default;

void TfClientInfo::LoadCollected(TStream& aStream) {
    // every record is read before the list changes: a damaged reply leaves it
    std::vector<std::unique_ptr<TcClientInfo>> records;
    // The records follow one another without a count and the end of the stream ends the list, so
    // each LoadFromStream has to consume exactly its own record. An empty stream gives an empty
    // list.
    while (aStream.Remaining() > 0) {
        auto record = std::make_unique<TcClientInfo>();
        record->LoadFromStream(aStream);
        records.push_back(std::move(record));
    }
    fClients->clear();
    fClient->clear();
    fRecords = std::move(records);
    // Row n of the list stands for fRecords[n]. That holds because this list is not sorted;
    // sorting it would show the details of the wrong client.
    for (const auto& record : fRecords)
        fClients->addItem(QStr(record->ComputerName));
}

void TfClientInfo::ShowClient(int aRow) {
    // Qt reports -1 when no row is current, for instance after the list was emptied. The memo then
    // keeps the text it has.
    if (aRow < 0 || aRow >= static_cast<int>(fRecords.size())) return;
    const TcClientInfo& info = *fRecords[static_cast<size_t>(aRow)];
    QStringList lines;
    lines << QStr(Format("Computer ID: %d", {info.ComputerID})) << QStr(Format("User ID: %d", {info.UserID}))
          << QStr("Computer name: " + info.ComputerName)
          << QStr("Application username: " + info.ApplicationUserName)
          << QStr("Computer user name: " + info.ComputerUserName) << QStr("IP number: " + info.IPNumber)
          << QStr("CPU: " + info.CPU) << QStr(Format("%d Mhz", {info.Speed}))
          << "Feature:" << QStr(info.Features) << "Printers:";
    for (const std::string& printer : info.Printers)
        lines << QStr(printer);
    fClient->setPlainText(lines.join("\n"));
    // Puts the first lines in view, whatever the length of the printer list.
    fClient->verticalScrollBar()->setValue(0);
}

// ------------------------------------------------------------------ TfCEUsers

TfCEUsers::TfCEUsers(QWidget* aOwner, TcBaseSession* aSession)
    : TfBase(aOwner, aSession), fListener(aSession, [this](int32_t aCommand, TStream& aData) {
          // The stream is read only for a command this window takes. Both replies carry one string
          // of lines, whose first line ReplyLines drops.
          if (aCommand == cecmd::UserList) SetUserList(ReadStringFromStream(aData));
          if (aCommand == cecmd::UserMarks) SetUserMarks(ReadStringFromStream(aData));
      }) {
    setObjectName("fCEUsers");
    const TLanguage language = Language();
    setWindowTitle(DeskText(TDeskText::ceuCaption, language));
    resize(300, 400);
    auto* layout = new QVBoxLayout(this);
    fPanel = new TmPanel;
    fPanel->SetUseTitle(true);
    fPanel->SetTitle(DeskText(TDeskText::ceuUsers, language));
    fPanel->SetUseRightTitle(true);
    fPanel->SetTitleStrRight("0");
    auto* inside = new QVBoxLayout(fPanel->Client());
    inside->setContentsMargins(0, 0, 0, 0);
    fList = new QListWidget;
    // Sorting makes the row order differ from the order of the reply, so this window identifies a
    // user by the item's text and never by row number.
    fList->setSortingEnabled(true);
    inside->addWidget(fList);
    layout->addWidget(fPanel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    fSelectButton = AddButton(*buttons, DeskText(TDeskText::ceuSelect, language));
    QPushButton* cancel = AddButton(*buttons, DeskText(TDeskText::ceuCancel, language));
    layout->addLayout(buttons);
    fSelectButton->setEnabled(false);
    // The current user has a colour of its own, so each change of row needs a repaint as well as
    // the button update.
    QObject::connect(fList, &QListWidget::currentRowChanged, [this](int) {
        fSelectButton->setEnabled(fList->currentItem() != nullptr);
        Paint();
    });
    QObject::connect(fList, &QListWidget::itemDoubleClicked,
                     [this](QListWidgetItem*) { RunGuarded([this] { Select(); }); });
    QObject::connect(fSelectButton, &QPushButton::clicked, [this] { RunGuarded([this] { Select(); }); });
    QObject::connect(cancel, &QPushButton::clicked, [this] { RunGuarded([this] { done(mrCancel); }); });
    // The requests go out last, when the widgets that the replies fill exist. The list is asked
    // for before the marks because SetUserMarks ignores names that are not in the list.
    fListener.SendLine(cecmd::UserList);
    fListener.SendLine(cecmd::UserMarksRequest);
}

void TfCEUsers::SetUserList(const std::string& aLines) {
    // Only the list is emptied. fMarked keeps its names, so a user marked earlier is silver again
    // when a new list contains the same name.
    fList->clear();
    const std::vector<std::string> users = ReplyLines(aLines);
    for (const std::string& user : users)
        fList->addItem(QStr(user));
    // Counts the names of the reply, without its dropped first line: "2\nann\nbob" shows 2.
    fPanel->SetTitleStrRight(QString::number(users.size()));
    Paint();
}

void TfCEUsers::SetUserMarks(const std::string& aLines) {
    // A name is marked only if it is in the list now and not marked yet. With ann and bob listed,
    // the reply "2\nbob\ncid" marks bob and drops cid, which stays unmarked even if a later list
    // contains it, until the marks arrive again.
    for (const std::string& user : ReplyLines(aLines))
        if (!fList->findItems(QStr(user), Qt::MatchExactly).isEmpty() && !IsMarked(QStr(user)))
            fMarked.push_back(QStr(user));
    Paint();
}

bool TfCEUsers::IsMarked(const QString& aUser) const {
    return std::find(fMarked.begin(), fMarked.end(), aUser) != fMarked.end();
}

// The colours are stored on the items, so this has to run after every change of the list, the
// marks or the current row. The current item is tested first, so a marked user that is chosen
// turns white and not silver.
void TfCEUsers::Paint() {
    // marked users silver, the chosen one white on the selection, the rest black
    for (int i = 0; i < fList->count(); ++i) {
        QListWidgetItem* item = fList->item(i);
        item->setForeground(item == fList->currentItem() ? QColor(Qt::white)
                            : IsMarked(item->text())     ? QColor(0xC0, 0xC0, 0xC0)
                                                         : QColor(Qt::black));
    }
}

void TfCEUsers::Select() {
    // Does nothing without a current row, so the window cannot close with mrOk and no user.
    if (!fList->currentItem()) return;
    // Stored before done, because ShowCEUsers reads the name once the window has closed.
    fSelectedUser = StdStr(fList->currentItem()->text());
    done(mrOk);
}

void TfCEUsers::keyPressEvent(QKeyEvent* aEvent) {
    // Covers both the main Enter key and the one on the keypad. A key that picks a user is not
    // passed on, so the base class cannot act on it a second time; with no current row it goes to
    // the base class as usual.
    if ((aEvent->key() == Qt::Key_Return || aEvent->key() == Qt::Key_Enter) && fList->currentItem()) {
        RunGuarded([this] { Select(); });
        return;
    }
    TfBase::keyPressEvent(aEvent);
}

// ---------------------------------------------------------------- TfAsciiChart

const std::vector<std::vector<int>>& AsciiChartRows() {
    // Each inner vector becomes one grid, top to bottom. The table is built at the first call and
    // lives until the program ends, so callers may keep the reference.
    static const std::vector<std::vector<int>> rows = {
        {131, 128, 176, 188, 189, 190, 177, 0, 233, 235, 232, 234, 201, 203, 200, 202},
        {246, 243, 242, 244, 245, 214, 211, 210, 212, 213, 0,  225,
         224, 228, 226, 227, 229, 193, 192, 196, 194, 195, 197},
        {252, 250, 249, 251, 220, 218, 217, 219, 0,   198, 230, 223,
         231, 199, 0,   239, 237, 236, 238, 207, 205, 204, 206},
        {255, 221, 253, 0, 241, 209},
    };
    return rows;
}

TfAsciiChart::TfAsciiChart(QWidget* aOwner, TcBaseSession* aSession) : TfBase(aOwner, aSession) {
    setObjectName("fAsciiChart");
    const TLanguage language = Language();
    setWindowTitle(DeskText(TDeskText::acCaption, language));
    setFixedSize(565, 490);
    auto* layout = new QVBoxLayout(this);
    auto* grids = new QHBoxLayout;
    // The window also works without a session: the grids are then white and keep their default
    // font.
    const QColor background = aSession ? DesktopColor(aSession->SG().FieldNormalColor()) : QColor(Qt::white);
    for (const std::vector<int>& codes : AsciiChartRows()) {
        // The zeros count as rows too, so the grid has exactly as many rows as the vector has
        // entries.
        auto* grid = new QTableWidget(static_cast<int>(codes.size()), 2);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->setHorizontalHeaderLabels({"Alt +", DeskText(TDeskText::acCharacter, language)});
        grid->verticalHeader()->hide();
        grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        QPalette palette = grid->palette();
        palette.setColor(QPalette::Base, background);
        grid->setPalette(palette);
        if (aSession) grid->setFont(DesktopFont(aSession->SG().EditFont()));
        for (int row = 0; row < static_cast<int>(codes.size()); ++row) {
            const int code = codes[static_cast<size_t>(row)];
            // The row gets no items and stays visible as a blank gap between groups; in the first
            // grid that is the eighth row.
            if (code == 0) continue;
            // Padded to four digits, the way the code is typed with Alt: 233 becomes "0233".
            grid->setItem(row, 0, new QTableWidgetItem(QStr(Format("%.4d", {code}))));
            // The code is a single byte in the ANSI code page, so 233 is passed as byte 0xE9 and
            // has to be converted to UTF-8 before Qt can show it.
            grid->setItem(row, 1,
                          new QTableWidgetItem(QStr(AnsiToUtf8(std::string(1, static_cast<char>(code))))));
        }
        grids->addWidget(grid);
        fGrids.push_back(grid);
    }
    layout->addLayout(grids);
    layout->addWidget(new QLabel(DeskText(TDeskText::acHint1, language)));
    layout->addWidget(new QLabel(DeskText(TDeskText::acHint2, language)));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* close = AddButton(*buttons, "&Sluit");
    layout->addLayout(buttons);
    QObject::connect(close, &QPushButton::clicked, [this] { RunGuarded([this] { done(mrOk); }); });
}

// ---------------------------------------------------------------- TfWindowList

TfWindowList::TfWindowList(QWidget* aOwner, TcBaseSession* aSession, QMdiArea& aArea)
    : TfBaseDialogBox(aOwner, aSession) {
    setObjectName("fWindowList");
    setWindowTitle(DeskText(TDeskText::wlCaption, Language()));
    resize(360, 300);
    fList = new QListWidget(pnlMain()->Client());
    auto* layout = new QVBoxLayout(pnlMain()->Client());
    layout->addWidget(fList);
    // fWindows and the list are filled together, so row n of the list is fWindows[n]; done relies
    // on that. The pointers are not owned.
    for (QMdiSubWindow* window : aArea.subWindowList(QMdiArea::CreationOrder)) {
        fWindows.push_back(window);
        fList->addItem(window->windowTitle());
    }
    // Preselects the first window, so OK works at once; with no windows the row stays -1 and done
    // only closes the dialog.
    if (fList->count() > 0) fList->setCurrentRow(0);
    Initialize(Buttons({mbOK, mbCancel}), TButtonAlignment::baCenter);
    QObject::connect(fList, &QListWidget::itemDoubleClicked,
                     [this](QListWidgetItem*) { RunGuarded([this] { done(mrOk); }); });
}

// The OK and double-click paths meet here. The window is activated before the dialog itself
// closes; any result other than mrOk leaves the windows untouched.
void TfWindowList::done(int aResult) {
    const int row = fList->currentRow();
    if (aResult == mrOk && row >= 0 && row < static_cast<int>(fWindows.size())) {
        QMdiSubWindow* window = fWindows[static_cast<size_t>(row)];
        // Only a minimised window is restored; calling showNormal on every window would also
        // shrink a maximised one.
        if (window->isMinimized()) window->showNormal();
        window->show();
        // A subwindow that no longer belongs to an area has none to activate it in.
        if (window->mdiArea()) window->mdiArea()->setActiveSubWindow(window);
    }
    TfBaseDialogBox::done(aResult);
}

// --------------------------------------------------------------- TfViewHistory

TfViewHistory::TfViewHistory(QWidget* aOwner, TcBaseSession& aSession) : TfBaseDialogBox(aOwner, &aSession) {
    setObjectName("fViewHistory");
    setWindowTitle(DeskText(TDeskText::vhCaption, Language()));
    resize(360, 300);
    fList = new QListWidget(pnlMain()->Client());
    auto* layout = new QVBoxLayout(pnlMain()->Client());
    layout->addWidget(fList);
    const auto& history = aSession.ViewHistory();
    // Walks the history backwards, so entries a, b, c are listed as c, b, a. fItems is filled in
    // the same order for the lookup in done. The session keeps owning the items; these are plain
    // pointers to them.
    for (auto it = history.rbegin(); it != history.rend(); ++it) {
        fItems.push_back(it->get());
        fList->addItem(QStr((*it)->Caption));
    }
    TQtStyleTarget target(*this);
    aSession.SG().Apply(target, 0);
    Initialize(Buttons({mbOK, mbCancel}), TButtonAlignment::baCenter);
    QObject::connect(fList, &QListWidget::itemDoubleClicked,
                     [this](QListWidgetItem*) { RunGuarded([this] { done(mrOk); }); });
}

void TfViewHistory::done(int aResult) {
    const int row = fList->currentRow();
    // The item is looked up first but opened only after the base class has closed the dialog, so
    // the view does not open beneath a dialog that is still modal. It is null on cancel or without
    // a current row.
    TcBaseViewHistoryItem* item = aResult == mrOk && row >= 0 && row < static_cast<int>(fItems.size())
                                      ? fItems[static_cast<size_t>(row)]
                                      : nullptr;
    TfBaseDialogBox::done(aResult);
    // Captures the item alone and not the dialog, since the item belongs to the session.
    if (item) RunGuarded([item] { item->Open(); });
}

// ----------------------------------------------------------- TfPictureMaskTest

TfPictureMaskTest::TfPictureMaskTest(QWidget* aOwner, TcBaseSession* aSession)
    : TfBaseDialogBox(aOwner, aSession) {
    setObjectName("fPictureMaskTest");
    setWindowTitle("Picture Mask Test");
    resize(380, 170);
    auto* layout = new QGridLayout(pnlMain()->Client());
    fPicture = new QLineEdit;
    fEdit = new QLineEdit;
    // This wording stands until the first edit, because Check runs only when one of the two fields
    // changes.
    fValid = new QLabel("Text is valid");
    layout->addWidget(new QLabel("Picture:"), 0, 0);
    layout->addWidget(fPicture, 0, 1);
    layout->addWidget(new QLabel("Test string:"), 1, 0);
    layout->addWidget(fEdit, 1, 1);
    layout->addWidget(fValid, 2, 1);
    Initialize(Buttons({mbOK, mbCancel}), TButtonAlignment::baCenter);
    QObject::connect(fPicture, &QLineEdit::textChanged,
                     [this](const QString&) { RunGuarded([this] { Check(); }); });
    QObject::connect(fEdit, &QLineEdit::textChanged,
                     [this](const QString&) { RunGuarded([this] { Check(); }); });
}

// Builds the mask anew from the field on each change of either text, so no parsed mask has to be
// kept in step with what is typed.
void TfPictureMaskTest::Check() {
    bool valid = true;
    // Covers both parsing and matching. Only EDeveloper counts as a mask that does not fit; other
    // exceptions go on to the RunGuarded around the call.
    try {
        valid = TcPictureMask(StdStr(fPicture->text())).Matches(StdStr(fEdit->text()));
    } catch (const EDeveloper&) {
        // a mask being typed need not parse yet: nothing fits it
        valid = false;
    }
    fValid->setText(valid ? "Text is valid" : "Text is not valid");
}

// -------------------------------------------------------------- open functions

void ShowClientInfo(QWidget* aOwner, TcBaseSession* aSession) {
    TfClientInfo window(aOwner, aSession);
    window.Execute();
}

std::string ShowCEUsers(QWidget* aOwner, TcBaseSession* aSession) {
    TfCEUsers window(aOwner, aSession);
    // The name is copied out before the window is destroyed on return. A result other than mrOk
    // gives "", so an empty string means that nobody was picked.
    return window.Execute() == mrOk ? window.SelectedUser() : std::string();
}

void ShowAsciiChart(QWidget* aOwner, TcBaseSession* aSession) {
    TfAsciiChart window(aOwner, aSession);
    window.Execute();
}

void ShowWindowList(QWidget* aOwner, TcBaseSession* aSession, QMdiArea& aArea) {
    TfWindowList window(aOwner, aSession, aArea);
    window.Execute();
}

void ShowViewHistory(QWidget* aOwner, TcBaseSession& aSession) {
    // A chosen view is opened from within done, so that has already happened when this function
    // returns.
    TfViewHistory window(aOwner, aSession);
    window.Execute();
}

void ShowPictureMaskTest(QWidget* aOwner, TcBaseSession* aSession) {
    // The result is ignored: OK and Cancel both just end the test.
    TfPictureMaskTest window(aOwner, aSession);
    window.Execute();
}

} // namespace vor
