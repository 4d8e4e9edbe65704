// The progress display of the desktop: `TcProgressWin` shows `TfProgress`,
// a borderless window with a header line and a text line over the
// configuration picture "IMG_PROGRESS" (else "VOR_IMG_PROGRESS"), from the
// first `Show` to the last `Hide`. The picture's ".INFO" item may place
// and style the two lines (sections Header and Text).
#pragma once

#include <QDialog>
#include <QLabel>

#include "platform/session/progress.hpp"

namespace vor {

class TcIniStringList;

class TfProgress : public QDialog {
public:
    TfProgress(TcBaseSession& aSession, QWidget* aOwner);
    QLabel& C1() noexcept { return *fC1; }
    QLabel& C2() noexcept { return *fC2; }
    //! Places and styles the two lines from a layout text (ini form).
    void ApplyLayout(TcIniStringList& aLayout);
    //! False until the progress hides the window.
    bool CanClose = false;

protected:
    void closeEvent(QCloseEvent* aEvent) override;

private:
    TcBaseSession& fSession;
    QLabel* fBackground;
    QLabel* fC1;
    QLabel* fC2;
};

class TcProgressWin : public TcProgress {
public:
    using TcProgress::TcProgress;
    ~TcProgressWin() override;
    TfProgress* Window() const noexcept { return fProgress; }

protected:
    void DoShow() override;
    void DoHide() override;
    void DoSetState(const std::string& aCaption1, const std::string& aCaption2) override;
    void DoSetSubState(const std::string& aCaption2) override;

private:
    TfProgress* fProgress = nullptr;
};

void RegisterProgressWindow();

} // namespace vor
