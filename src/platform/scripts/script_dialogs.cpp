/*
 * Routes the messages and dialogs of scripts to whichever dialogs object is installed on the
 * running thread. The registered routines find it through a thread-local pointer that a scope
 * object sets and later restores, so that scope must be alive on the script's own thread while the
 * script runs; without it the call raises an error. The presenter-backed implementation expands
 * the button set into captions and maps the index chosen there back to a modal result.
 */
#include "platform/scripts/script_dialogs.hpp"

#include <vector>

#include "core/exceptions.hpp"
#include "pascal/executer.hpp"
#include "platform/session/presenter.hpp"

namespace vor {

namespace {

// Not owned: whoever installs the object must keep it alive for as long as the scope that set it.
thread_local IcScriptDialogs* tDialogs = nullptr;

struct TButton {
    const char* Caption;
    int32_t Result;
};
// TMsgDlgBtn in declaration order, with the modal result each gives
constexpr TButton kButtons[] = {{"Yes", 6},       {"No", 7},          {"OK", 1},     {"Cancel", 2},
                                {"Abort", 3},     {"Retry", 4},       {"Ignore", 5}, {"All", 8},
                                {"No to All", 9}, {"Yes to All", 10}, {"Help", 12}};
constexpr const char* kDialogTitles[] = {"Warning", "Error", "Information", "Confirmation", ""};

IcScriptDialogs& Dialogs(const char* aRoutine) {
    if (!tDialogs)
        RaiseDeveloperErrorFmt("%s: this program has no presenter for the messages of scripts", {aRoutine});
    return *tDialogs;
}

} // namespace

// The initializer saves the old pointer before the body replaces it, so scopes can nest. They must
// end in reverse order, on the thread that created them.
TScriptDialogsScope::TScriptDialogsScope(IcScriptDialogs* aDialogs) noexcept : fPrevious(tDialogs) {
    tDialogs = aDialogs;
}

TScriptDialogsScope::~TScriptDialogsScope() {
    tDialogs = fPrevious;
}

IcScriptDialogs* CurrentScriptDialogs() noexcept {
    return tDialogs;
}

void TcPresenterScriptDialogs::ShowMessage(const std::string& aMessage) {
    fPresenter.ShowMessage(aMessage);
}

int32_t TcPresenterScriptDialogs::MessageDlg(const std::string& aMessage, int32_t aDlgType, uint32_t aButtons,
                                             int32_t /*aHelpCtx*/) {
    std::vector<std::string> captions;
    std::vector<int32_t> results;
    // The position in the table is the bit number. With aButtons = 9, bits 0 and 3 are set, so the
    // captions are Yes and Cancel and the results 6 and 2; a chosen index of 1 then answers 2.
    // Bits from 11 upwards match no entry and are ignored.
    for (size_t i = 0; i < std::size(kButtons); ++i)
        if (aButtons & (1u << i)) {
            captions.emplace_back(kButtons[i].Caption);
            results.push_back(kButtons[i].Result);
        }
    if (captions.empty()) { // a dialog needs a button to close it
        captions.emplace_back("OK");
        results.push_back(1);
    }
    // A dialog type outside the table gets an empty title instead of reading past its end.
    const char* title = aDlgType >= 0 && aDlgType < static_cast<int32_t>(std::size(kDialogTitles))
                            ? kDialogTitles[aDlgType]
                            : "";
    int chosen = fPresenter.ShowDialog(title, aMessage, captions);
    if (chosen < 0 || chosen >= static_cast<int>(results.size())) return 2; // closed: mrCancel
    return results[static_cast<size_t>(chosen)];
}

void DeclareDialogRoutines(pascal::Registry& r) {
    for (const char* c :
         {"mrNone: Integer = 0", "mrOk: Integer = 1", "mrCancel: Integer = 2", "mrAbort: Integer = 3",
          "mrRetry: Integer = 4", "mrIgnore: Integer = 5", "mrYes: Integer = 6", "mrNo: Integer = 7",
          "mrAll: Integer = 8", "mrNoToAll: Integer = 9", "mrYesToAll: Integer = 10"})
        r.AddConstant(c);
    r.AddRoutine("PROCEDURE ShowMessage(aStr: string)",
                 [](pascal::HostCall& c) { Dialogs("ShowMessage").ShowMessage(c.Str(0)); });
    r.AddRoutine("FUNCTION MessageDlg(Msg: string; DlgType: TMsgDlgType; Buttons: TMsgDlgButtons; HelpCtx: "
                 "Longint): Integer;",
                 [](pascal::HostCall& c) {
                     c.Return(Dialogs("MessageDlg")
                                  .MessageDlg(c.Str(0), static_cast<int32_t>(c.Int(1)),
                                              static_cast<uint32_t>(c.Int(2)),
                                              static_cast<int32_t>(c.Int(3))));
                 });
}

} // namespace vor
