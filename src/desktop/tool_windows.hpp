// The small tool windows the command library opens, each modal, made per use
// and freed when it closes (the `Show…` functions do all three):
//
// - `TfClientInfo`: the client information every client sent to the message
//   server, fetched back from it; a client's record in the memo.
// - `TfCEUsers`: the users the message server knows, the marked ones grey;
//   one is picked.
// - `TfAsciiChart`: the Alt codes of the special characters.
// - `TfWindowList`: the windows inside the main window; the chosen one comes
//   to the front (restored when minimised).
// - `TfViewHistory`: the session's view history, newest first; the chosen
//   view opens again.
// - `TfPictureMaskTest`: a picture mask tried on a text.
//
// The two message-server windows send their requests when made (client
// information on the user's command) and take the replies that arrive while
// they are open, through the dispatcher of the session's message-server
// client; without one they stay empty.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <memory>
#include <string>
#include <vector>

#include "desktop/base_windows.hpp"
#include "desktop/dialog_box.hpp"
#include "platform/msgserver/client_info.hpp"

class QMdiArea;
class QMdiSubWindow;

namespace vor {

class TcBaseViewHistoryItem;
class TcCEClient;
class TmPanel;

//! The message-server replies the tool windows take.
namespace cecmd {
inline constexpr int32_t UserList = 2000;
inline constexpr int32_t UserMarksRequest = 2005;
inline constexpr int32_t UserMarks = 2006;
} // namespace cecmd

//! Listens on the dispatcher of the session's message-server client while
//! it lives; aReceived gets the command and its data. Only the commands
//! that client broadcasts count (not other senders of the same numbers).
class TcCEReplyListener {
public:
    using TReceived = std::function<void(int32_t aCommand, TStream& aData)>;
    //! Sets aHandled when the command was taken: no later listener gets it.
    using THandledReceived = std::function<void(int32_t aCommand, TStream& aData, bool& aHandled)>;
    TcCEReplyListener(TcBaseSession* aSession, TReceived aReceived);
    TcCEReplyListener(TcBaseSession* aSession, THandledReceived aReceived);
    //! The session's client (null without one).
    TcCEClient* Client() const noexcept { return fClient; }
    ~TcCEReplyListener();
    TcCEReplyListener(const TcCEReplyListener&) = delete;
    TcCEReplyListener& operator=(const TcCEReplyListener&) = delete;
    //! Sends a command without payload; false without a client or server.
    bool SendLine(int32_t aCommand);

private:
    TcCEClient* fClient = nullptr;
    TcMessageDispatch* fDispatch = nullptr;
    THandledReceived fReceived;
};

class TfClientInfo : public TfBase {
public:
    TfClientInfo(QWidget* aOwner, TcBaseSession* aSession);
    ~TfClientInfo() override;
    const char* ClassName() const override { return "TfClientInfo"; }

    //! Replaces the list by the records of the stream, read to its end.
    void LoadCollected(TStream& aStream);
    //! Shows the record of the list's row in the memo.
    void ShowClient(int aRow);
    QListWidget& Clients() noexcept { return *fClients; }
    QPlainTextEdit& Client() noexcept { return *fClient; }
    const std::vector<std::unique_ptr<TcClientInfo>>& Records() const noexcept { return fRecords; }
    QAction& RequestAction() noexcept { return *fRequest; }
    QAction& FetchAction() noexcept { return *fFetch; }

private:
    QListWidget* fClients;
    QPlainTextEdit* fClient;
    QAction* fRequest;
    QAction* fFetch;
    std::vector<std::unique_ptr<TcClientInfo>> fRecords;
    TcCEReplyListener fListener;
};

class TfCEUsers : public TfBase {
public:
    TfCEUsers(QWidget* aOwner, TcBaseSession* aSession);
    const char* ClassName() const override { return "TfCEUsers"; }

    //! A reply of lines: the first is dropped, the rest is the list.
    void SetUserList(const std::string& aLines);
    //! A reply of lines: the first is dropped, each name of the list is marked.
    void SetUserMarks(const std::string& aLines);
    bool IsMarked(const QString& aUser) const;
    //! The picked user ("" until one was picked).
    const std::string& SelectedUser() const noexcept { return fSelectedUser; }
    void Select();
    QListWidget& List() noexcept { return *fList; }
    TmPanel& Panel() noexcept { return *fPanel; }
    QPushButton& SelectButton() noexcept { return *fSelectButton; }

protected:
    void keyPressEvent(QKeyEvent* aEvent) override;

private:
    void Paint();
    TmPanel* fPanel;
    QListWidget* fList;
    QPushButton* fSelectButton;
    std::vector<QString> fMarked;
    std::string fSelectedUser;
    TcCEReplyListener fListener;
};

class TfAsciiChart : public TfBase {
public:
    TfAsciiChart(QWidget* aOwner, TcBaseSession* aSession);
    const char* ClassName() const override { return "TfAsciiChart"; }
    QTableWidget& Grid(int aIndex) noexcept { return *fGrids[static_cast<size_t>(aIndex)]; }

private:
    std::vector<QTableWidget*> fGrids;
};

class TfWindowList : public TfBaseDialogBox {
public:
    TfWindowList(QWidget* aOwner, TcBaseSession* aSession, QMdiArea& aArea);
    const char* ClassName() const { return "TfWindowList"; }
    QListWidget& List() noexcept { return *fList; }
    //! On OK with a window chosen: restores it when minimised and shows it.
    void done(int aResult) override;

private:
    QListWidget* fList;
    std::vector<QMdiSubWindow*> fWindows;
};

class TfViewHistory : public TfBaseDialogBox {
public:
    TfViewHistory(QWidget* aOwner, TcBaseSession& aSession);
    const char* ClassName() const { return "TfViewHistory"; }
    QListWidget& List() noexcept { return *fList; }
    //! On OK with an item chosen: opens it again.
    void done(int aResult) override;

private:
    QListWidget* fList;
    std::vector<TcBaseViewHistoryItem*> fItems;
};

class TfPictureMaskTest : public TfBaseDialogBox {
public:
    TfPictureMaskTest(QWidget* aOwner, TcBaseSession* aSession);
    const char* ClassName() const { return "TfPictureMaskTest"; }
    QLineEdit& Picture() noexcept { return *fPicture; }
    QLineEdit& Edit() noexcept { return *fEdit; }
    QLabel& Valid() noexcept { return *fValid; }

private:
    void Check();
    QLineEdit* fPicture;
    QLineEdit* fEdit;
    QLabel* fValid;
};

//! The rows of the special-character grids: Alt codes, 0 for an empty row.
const std::vector<std::vector<int>>& AsciiChartRows();

//! Open the windows modally and free them; the user picked in
//! `ShowCEUsers` ("" when cancelled).
void ShowClientInfo(QWidget* aOwner, TcBaseSession* aSession);
std::string ShowCEUsers(QWidget* aOwner, TcBaseSession* aSession);
void ShowAsciiChart(QWidget* aOwner, TcBaseSession* aSession);
void ShowWindowList(QWidget* aOwner, TcBaseSession* aSession, QMdiArea& aArea);
void ShowViewHistory(QWidget* aOwner, TcBaseSession& aSession);
void ShowPictureMaskTest(QWidget* aOwner, TcBaseSession* aSession);

} // namespace vor
