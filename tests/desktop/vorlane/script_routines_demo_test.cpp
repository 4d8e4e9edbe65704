// The desktop-only script routines on the demo project, each called from a
// script: the combo questions over SQL and over a cached lookup, the
// quick-find dialog, the data-type text, the experimental-feature question,
// the locks and commands of the message server, the report templates, the
// export dialog and the embedded SQL window.
#include <fstream>

#include "desktop/ask_dialog.hpp"
#include "desktop/export_dialog.hpp"
#include "desktop/script_compiler_win.hpp"
#include "desktop/vorlane_sql_window.hpp"
#include "desktop_client_fixture.hpp"
#include "platform/msgserver/ce_client.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/scripts/script.hpp"

namespace vor::test {
namespace {

// The Pascal unit the test calls into. Its functions return their outcome as a String, so the C++
// side only compares text, and the combo functions answer 'cancelled' when the question returns
// False. gLog belongs to the unit and lives on between calls: ListenTwice empties it, the two
// command handlers append to it and Log reads it.
const char* const kRoutines = R"(var gLog: String;

function SqlText: String;
begin
  Result := ConvertDataTypeToSQLStr('STR', 80, 0) + ';' + ConvertDataTypeToSQLStr('DEC', 18, 4);
end;

function ComboSQL: String;
var lOption: String;
begin
  lOption := '';
  if InputComboQuerySQL('Customer', 'Pick one', 'SELECT ID, Name FROM Customer ORDER BY ID', True, lOption) then
    Result := lOption
  else
    Result := 'cancelled';
end;

function ComboCC(aLookup: String): String;
var lOption: String;
begin
  lOption := '';
  if InputComboQueryCC('Customer', 'Pick one', aLookup, True, lOption) then
    Result := lOption
  else
    Result := 'cancelled';
end;

function QuickFind: String;
var lDS: TDataSet;
begin
  lDS := OpenDS('SELECT Name FROM Customer ORDER BY ID');
  try
    ShowQuickFindDialog('Customer', 'Find one', 'DEMO_CUSTOMERS', lDS.FieldByName('NAME'));
    Result := lDS.FieldByName('NAME').AsString;
  finally
    lDS.Free;
  end;
end;

function Locks: String;
var lID: Integer;
begin
  if RequestLock('CUSTOMER', '1', False, lID) then Result := 'locked' else Result := 'refused';
  ReleaseLock(lID);
end;

procedure OnCommandA(aData: TStream);
begin
  gLog := gLog + 'A';
end;

procedure OnCommandB(aData: TStream);
begin
  gLog := gLog + 'B';
end;

procedure ListenTwice;
begin
  gLog := '';
  RegisterCEHandler(7, 'OnCommandA');
  RegisterCEHandler(7, 'OnCommandB');
end;

function Log: String;
begin
  Result := gLog;
end;

procedure SendAfterCommit;
begin
  CommandToSendToCEAfterCommit(CT, 12);
end;

procedure SendLine;
begin
  CESendLine(3, 'hello');
end;

procedure Experimental(aIdentifier: String);
begin
  TcBaseWinSession(Session).ExperimentalFeature(aIdentifier, 'Try it', 'An <b>experimental</b> feature.');
end;

function Who(aVariable: String): String;
begin
  Result := 'World (' + aVariable + ')';
end;

function Report(aFile: String): String;
var lLines: TStringList;
begin
  lLines := GenerateReport(aFile, [], @Who);
  try
    Result := Trim(lLines.Text);
  finally
    lLines.Free;
  end;
end;

procedure ExportNothing;
begin
  ExportMDS(nil, '');
end;

procedure Sql;
begin
  Teq_Connect;
  Teq_OpenSQL('SELECT COUNT(*) FROM Customer');
end;
)";

// Holds the compiled unit for the test. Compile has to run before the first Call, which uses
// fScript without a check.
class ScriptRoutinesDemoTest : public DesktopClientTest {
protected:
    void Compile() {
        fScript = gScriptCompilerClass();
        // The cast proves that the factory made the desktop compiler, before the static_cast below
        // relies on its type. A failed ASSERT leaves only Compile, so the test wraps the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE(dynamic_cast<TVorlaneScriptCompilerWin*>(fScript.get()), nullptr);
        static_cast<TVorlaneScriptCompiler&>(*fScript).Init(&fMain->Session(), -1, "LIBR", nullptr);
        fScript->SetIdentifier("ROUTINES");
        fScript->Compile(kRoutines, "LIBR");
    }
    // Runs one routine by name and returns its result as text. An exception from the script passes
    // through to the test, which the checks for refused calls rely on.
    std::string Call(const char* aName, std::vector<pascal::Arg> aArgs = {}) {
        pascal::Arg result;
        fScript->RunProcedure(aName, &aArgs, &result);
        return result.value.AsString();
    }
    //! Picks the entry shown as aText in the next combo question and confirms it.
    static void PickCombo(const std::string& aText) {
        // The lambda runs after PickCombo has returned, so it captures aText by copy.
        WhenModal([aText](QWidget& aModal) {
            auto* combo = aModal.findChild<QComboBox*>("eCombo");
            ASSERT_NE(combo, nullptr);
            combo->setCurrentIndex(combo->findText(QString::fromStdString(aText)));
            Child<QPushButton>(aModal, "OK").click();
        });
    }
    std::unique_ptr<TcScript> fScript;
};

// One login and one compiled unit serve all the checks, so script variables and session settings
// carry over from one step to the next.
TEST_F(ScriptRoutinesDemoTest, TheDesktopRoutinesAnswerFromTheSession) {
    ASSERT_NO_FATAL_FAILURE(LogInAsDemo());
    ASSERT_NO_FATAL_FAILURE(Compile());
    EXPECT_EQ(Call("SqlText"), "Varchar(80);Numeric(18, 4)");

    // the combo questions show the names and answer the key of the chosen row
    const std::string second =
        Committed("SELECT ID FROM Customer ORDER BY ID OFFSET 1 ROWS FETCH NEXT 1 ROWS ONLY");
    const std::string secondName = Committed("SELECT Name FROM Customer WHERE ID = " + second);
    // The answer is set up before the call, because the modal question holds Call until it is
    // closed. Picking the second row shows that the choice counts, not just the first entry.
    PickCombo(secondName);
    EXPECT_EQ(Call("ComboSQL"), second);
    PickCombo(secondName);
    const std::string cached = Call("ComboCC", {pascal::Arg(Variant(std::string("demo_customers")))});
    EXPECT_EQ(cached, second);
    // A try block instead of EXPECT_THROW, since the text of the message is checked too.
    try {
        Call("ComboCC", {pascal::Arg(Variant(std::string("NOSUCHLOOKUP")))});
        ADD_FAILURE() << "an unknown lookup is refused";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("Unknown Lookup NOSUCHLOOKUP."), std::string::npos) << e.what();
    }

    // the quick-find dialog shows, but a browsing dataset's field stays as it is
    const std::string first = Committed("SELECT Name FROM Customer ORDER BY ID");
    bool confirmed = false;
    // Each path closes the dialog, by reject or by OK; left open, it would keep the script call
    // waiting. The state of OK is read before the click that ends the dialog.
    WhenDialog<TfQuickFindSelection>([&](TfQuickFindSelection& aDialog) {
        aDialog.eSelection()->setText("e");
        aDialog.Filter();
        if (aDialog.EntryCount() == 0) return aDialog.reject();
        aDialog.lbSelection()->setCurrentIndex(aDialog.lbSelection()->model()->index(0, 0));
        confirmed = aDialog.acOK()->isEnabled();
        if (!confirmed) return aDialog.reject();
        QTest::mouseClick(aDialog.acOK(), Qt::LeftButton);
    });
    EXPECT_EQ(Call("QuickFind"), first);
    EXPECT_TRUE(confirmed) << "the dialog offered the lookup's rows";

    // without a message server the session grants the lock itself
    EXPECT_EQ(Call("Locks"), "locked");
    EXPECT_THROW(Call("SendLine"), std::exception) << "no message server to send to";

    // both handlers of a command run, in the order registered
    Call("ListenTwice");
    // The event number is the base plus the command number, so 7 reaches both handlers. Each
    // appends its letter, which makes the order visible as "AB".
    DesktopMessageDispatch().Broadcast(this, kCECommandEventBase + 7, 0);
    EXPECT_EQ(Call("Log"), "AB");
    // gLog is not emptied in between, so a handler that ran for command 8 would lengthen "AB".
    DesktopMessageDispatch().Broadcast(this, kCECommandEventBase + 8, 0);
    EXPECT_EQ(Call("Log"), "AB") << "another command runs none";

    auto* ct = dynamic_cast<TcVorTransactionWin*>(&fMain->Session().CT());
    ASSERT_NE(ct, nullptr);
    Call("SendAfterCommit");
    EXPECT_EQ(ct->CommandToSendToCEAfterCommit, 12);
    // Takes command 12 back, so that it does not stay pending on the session's transaction.
    ct->CommandToSendToCEAfterCommit = 0;

    // the experimental feature: remembered once answered so, a cancel aborts
    int asked = 0;
    WhenDialog<TfAskDialog>([&](TfAskDialog& aDialog) {
        ++asked;
        aDialog.AskButtons()[1]->click(); // Ok (remember)
    });
    Call("Experimental", {pascal::Arg(Variant(std::string("RoutinesTest")))});
    // The same identifier again: the remembered answer must spare the question, so asked stays at
    // 1.
    Call("Experimental", {pascal::Arg(Variant(std::string("RoutinesTest")))});
    EXPECT_EQ(asked, 1);
    // The setting's name is the identifier in capitals behind a prefix: RoutinesTest is kept as
    // EXPERIMENTAL.ROUTINESTEST.
    EXPECT_EQ(fMain->Session().GetUserSetting("EXPERIMENTAL.ROUTINESTEST", ""), "Y");
    // Needs an identifier of its own, as RoutinesTest would no longer ask. Button 2 is the cancel,
    // which reaches the test as EAbort.
    WhenDialog<TfAskDialog>([&](TfAskDialog& aDialog) { aDialog.AskButtons()[2]->click(); });
    EXPECT_THROW(Call("Experimental", {pascal::Arg(Variant(std::string("RoutinesCancel")))}), EAbort);

    // a report template's custom variables come from the script
    const std::string file = Project().Folder() + "/routines_report.txt";
    // The temporary stream closes the file at the end of this statement, so the report reads the
    // complete template.
    std::ofstream(file) << "Hello %#WHO%\n";
    // %#WHO% calls Who with 'WHO', which gives 'World (WHO)'; Trim in Report takes off the line
    // end.
    EXPECT_EQ(Call("Report", {pascal::Arg(Variant(file))}), "Hello World (WHO)");

    EXPECT_THROW(Call("ExportNothing"), std::exception);
    Call("Sql");
    ASSERT_NE(OISQLWindow(), nullptr);
    EXPECT_EQ(OISQLWindow()->GetInputText(), "SELECT COUNT(*) FROM Customer");
    // Frees the script while the session given to Init still exists; as a member it would
    // otherwise last until after TearDown.
    fScript.reset();
}

} // namespace
} // namespace vor::test
