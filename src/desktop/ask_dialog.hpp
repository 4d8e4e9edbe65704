// The desktop form of the session's question dialog: an HTML text above a
// row of buttons whose captions the caller chooses; it sizes itself to its
// text and buttons. The result is the index of the pressed button.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "desktop/dialog_box.hpp"

namespace vor {

//! Called with the index of the pressed button (-1 when none was pressed).
using TDialogResumeEvent = std::function<void(int aSelectedButton)>;

class TfAskDialog : public TfBaseDialogBox {
public:
    static constexpr int cFirstButtonResult = 100;

    TfAskDialog(QWidget* aOwner, TcBaseSession* aSession, const std::string& aCaption,
                const std::string& aText, const std::vector<std::string>& aButtonCaptions,
                TDialogResumeEvent aResumeEvent = {});

    //! Shows modally; the index of the pressed button, -1 without one.
    int ExecuteAsk();
    //! The index a modal result stands for.
    static int ButtonIndex(int aModalResult) {
        return aModalResult >= cFirstButtonResult ? aModalResult - cFirstButtonResult : -1;
    }
    THtmlView* HTML() const noexcept { return fHTML; }
    const std::vector<QPushButton*>& AskButtons() const noexcept { return fAskButtons; }
    int ButtonWidth() const noexcept { return fButtonWidth; }

protected:
    void done(int aResult) override;
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void CreateButtons();
    void PlaceAskButtons();

    std::vector<std::string> fButtonCaptions;
    std::vector<int> fButtonWidths;
    TDialogResumeEvent fDialogResumeEvent;
    THtmlView* fHTML;
    std::vector<QPushButton*> fAskButtons;
    int fButtonWidth = 0;
    int fButtonHeight = 0;
    int fGap = 0;
    bool fResumed = false;
};

//! Shows the question for the main window's session and frees it; the index
//! of the pressed button, or -1 when the dialog closed without one.
int ShowAskDialog(const std::string& aCaption, const std::string& aText,
                  const std::vector<std::string>& aButtons, TDialogResumeEvent aResumeEvent = {});

} // namespace vor
