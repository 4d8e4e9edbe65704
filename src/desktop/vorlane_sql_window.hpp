// The SQL editor of the desktop client: the SQL window inside the main
// window, working on the database connection the session already holds
// (the scripter attaches the session's native handle and never closes it).
// One window at most; the four routines below open, fill, run and
// disconnect it, and do nothing while the session's database is not
// connected.
#pragma once

#include <string>

#include "desktop/sql_window.hpp"

namespace vor {

class TcBaseSession;

class TfVorlaneOISQL : public TfOISQL {
public:
    //! Disconnected at creation; `ShowOISQLWindow` attaches it.
    explicit TfVorlaneOISQL(TcBaseSession& aSession, QWidget* aParent = nullptr);
    ~TfVorlaneOISQL() override;

    //! Attaches the scripter to the session's open database.
    void AttachToSession();
    TcBaseSession& Session() const noexcept { return fSession; }

protected:
    void closeEvent(QCloseEvent* aEvent) override;

private:
    TcBaseSession& fSession;
};

//! Shows the window (made when there is none) and attaches its scripter to
//! the session's database; nothing when that is not connected.
void ShowOISQLWindow(TcBaseSession& aSession);
//! The window's input becomes aText (the window is made when needed).
void SetOISQLWindowText(TcBaseSession& aSession, const std::string& aText);
//! The same, then runs it.
void ExecuteInOISQLWindow(TcBaseSession& aSession, const std::string& aText);
//! Runs DISCONNECT in the window when there is one (its own transaction
//! asks the commit question).
void DisconnectOISQLWindow(TcBaseSession& aSession);
//! The window, or null when there is none.
TfVorlaneOISQL* OISQLWindow();

} // namespace vor
