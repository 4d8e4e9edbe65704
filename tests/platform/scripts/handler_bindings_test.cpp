// The handler classes of scripts on the order application in a real
// embedded database: a form script and a wizard script reach their handler,
// frames or pages, rule sets and the view presentation routines; each
// script's Check action writes what it saw into the handler's variables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/exceptions.hpp"
#include "platform/handlers/wizard_handler.hpp"
#include "platform/rules/rules.hpp"
#include "platform/rules/scripted_views_fixture.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/scripts/rule_sets.hpp"
#include "platform/scripts/script_actions.hpp"
#include "platform/views/form_defs.hpp"

namespace vor::test {
namespace {

// Lets form, wizard and library scripts use the objects and routines bound for them and compares
// what they saw with the C++ side. A test stores a view with its code, shows it through the
// session's actions, and triggers a script action by name on the handler's rules. The script
// writes its findings as text into the handler's variables, where the test reads them. Storing a
// view replaces session, presenter and actions, so scopes and handler references are taken after
// it.
constexpr const char* kFormView = "Version = 5\n"
                                  "Form\n"
                                  "  Caption = Customers\n"
                                  "  Dataset\n"
                                  "    Identifier = Customer\n"
                                  "    SQL = SELECT ID, Code, Name, City FROM Customer\n"
                                  "    OrderBy = ID\n"
                                  "  End\n"
                                  "  Frame\n"
                                  "    Identifier = Main list\n"
                                  "    Dataset = Customer\n"
                                  "    Location = 1\n"
                                  "  End\n"
                                  "End\n";

// The frame identifier Main list contains a space, and the script reaches that frame as
// frMain_list. Put overwrites an existing variable, so an action can run more than once. CanClose
// looks at whether a variable named MayClose exists and not at its value, which lets the test
// switch between refusing and allowing a close without changing the script.
constexpr const char* kFormCode = R"(procedure RegisterHandlers;
begin
  RegisterHandler(rAction, 'Check', 'CHECK');
  RegisterHandler(rAction, 'Open', 'OPEN');
  RegisterHandler(rAction, 'Library', 'LIBRARY');
  RegisterHandler(rAction, 'TryClose', 'TRYCLOSE');
  RegisterHandler(frOnCloseQuery, 'CanClose', '');
end;

procedure Put(aName, aValue: String);
begin
  Variables.AddOrUpdate(aName, aValue);
end;

procedure Check;
begin
  Put('FormDef', IntToStr(Handler.FormDef.ID));
  Put('FrameDefs', IntToStr(Handler.FrameDefs.Count));
  Put('Frames', IntToStr(Handler.Frames.Count));
  Put('Frame', frMain_list.BaseFrameDef.Identifier);
  Put('Visible', BoolToStr(frMain_list.IsVisible));
  Handler.ActivateFrame(frMain_list);
  Put('Master', Handler.MasterDataset.AsString('CODE'));
  Put('Datasets', IntToStr(Handler.Datasets.Count));
  Put('AutoCommit', BoolToStr(Handler.AutoCommit));
  Put('Cancelled', BoolToStr(Handler.FormCancelled));
  Put('ScriptRuleset', BoolToStr(ScriptRuleset <> nil));
  Put('State', IntToStr(Ord(casDisabled)));
  Rules.Variables.Add('FromScript', 'yes');
end;

procedure Open;
var lHandler: TcFormHandler;
begin
  ShowStatusView('Dashboard', Handler, CT, Variables);
  Put('Modal', BoolToStr(ShowForm('OrderForm', Handler, CT, nil, nil)));
  lHandler := CreateFormHandler('OrderForm', nil);
  Put('Created', lHandler.MasterDataset.AsString('CODE') + ' ' + lHandler.Caption);
  lHandler.Free;
end;

procedure Library;
begin
  InitLibrary(Variables.ByName['Library'].AsString);
end;

function CanClose(aFormCancelled: Boolean): Boolean;
begin
  Result := Variables.HasVariable('MayClose');
end;

procedure TryClose;
begin
  Handler.CloseForm(True, True);
end;
)";

// Page One names Two as its successor, yet the script moves between the pages directly and does
// not depend on that link.
constexpr const char* kWizardView = "Version = 5\n"
                                    "Wizard\n"
                                    "  Dataset\n"
                                    "    Identifier = Customer\n"
                                    "    SQL = SELECT ID, Code, Name, City FROM Customer\n"
                                    "  End\n"
                                    "  Page\n"
                                    "    Identifier = One\n"
                                    "    Dataset = Customer\n"
                                    "    NextPage = Two\n"
                                    "  End\n"
                                    "  Page\n"
                                    "    Identifier = Two\n"
                                    "    Dataset = Customer\n"
                                    "  End\n"
                                    "End\n";

// Notes the current page before and after each move, and moves once through the plain
// ActivateFrame routine and once through the handler's ActivatePage. The cancel is called twice in
// a row on purpose, and the line after it still runs, so cancelling from within a script does not
// end the script.
constexpr const char* kWizardCode = R"(procedure RegisterHandlers;
begin
  RegisterHandler(rAction, 'Check', 'CHECK');
end;

procedure Put(aName, aValue: String);
begin
  Variables.AddOrUpdate(aName, aValue);
end;

procedure Check;
begin
  Put('Current', Handler.CurrentPage.BaseFrameDef.Identifier);
  Put('Step', StepByIdentifier('two').Identifier);
  ActivateFrame(pTwo);
  Put('Now', Handler.CurrentPage.BaseFrameDef.Identifier);
  Handler.ActivatePage(pOne);
  Put('Back', Handler.CurrentPage.BaseFrameDef.Identifier);
  Put('Pages', IntToStr(Handler.PageDefs.Count) + ' ' + IntToStr(Handler.WizardDef.ID));
  Put('SC', BoolToStr(SC <> nil));
  Handler.ForceSilentCancel;
  Handler.ForceSilentCancel;
  Put('Cancelled', BoolToStr(Handler.FormCancelled));
end;
)";

// Holds the comparison of script findings. Variables that are not in the expected list are
// ignored, and each mismatch is reported with the variable's name, since the values alone, such as
// True or 1, would not tell which one failed.
class HandlerBindingsTest : public ScriptedViewsFixture {
protected:
    struct TExpected {
        const char* Name;
        std::string Value;
    };
    static void ExpectVariables(const TcVariables& aVariables, const std::vector<TExpected>& aExpected) {
        for (const TExpected& e : aExpected)
            EXPECT_EQ(Var(aVariables, e.Name), e.Value) << e.Name;
    }
};

TEST_F(HandlerBindingsTest, AFormScriptReachesItsHandlerFramesRulesAndViews) {
    SetView("ORDERFORM", kFormView, kFormCode);
    // The script's view routines find the program's actions through this scope. It is opened after
    // SetView because that call replaces the Actions object, and a pointer taken earlier would be
    // left dangling.
    TScriptActionsScope scope(Actions.get());
    ASSERT_TRUE(Actions->ShowForm("OrderForm", nullptr, nullptr, nullptr, nullptr));
    // Refers to the handler object and not to the presenter's list entry, so it stays usable while
    // the OPEN action below adds further views to the list.
    TcBaseHandler& form = *Presenter->Shown().back().Handler;
    form.Rules().ExecuteAction("CHECK");
    // Identifiers come back in upper case, hence MAIN LIST for a frame written as Main list.
    // Master is the code of the first customer by ID, and State is the ordinal of casDisabled.
    ExpectVariables(form.Variables(), {{"FormDef", "8501"},
                                       {"FrameDefs", "1"},
                                       {"Frames", "1"},
                                       {"Frame", "MAIN LIST"},
                                       {"Visible", "True"},
                                       {"Master", "C001"},
                                       {"Datasets", "1"},
                                       {"AutoCommit", "True"}, // the definition's default
                                       {"Cancelled", "False"},
                                       {"ScriptRuleset", "True"},
                                       {"State", "2"}});
    // The script called ActivateFrame, and the handler must agree on which frame is active.
    EXPECT_EQ(form.ActiveFrame(), &form.FrameByIdentifier("MAIN LIST"));
    EXPECT_EQ(Var(form.Rules().Variables(), "FromScript"), "yes");

    // The presentation routines reach the presenter; a made handler comes with its datasets.
    form.Rules().ExecuteAction("OPEN");
    // The form itself, the status view and the modal form make three. The handler from
    // CreateFormHandler is not presented; the script owns it and frees it.
    ASSERT_EQ(Presenter->Shown().size(), 3u);
    EXPECT_EQ(Presenter->Shown()[1].Kind, "STATUSVIEW");
    EXPECT_EQ(Presenter->Shown()[2].Kind, "FORM");
    EXPECT_TRUE(Presenter->Shown()[2].Modal);
    // Modal holds what ShowForm returned to the script. Created shows that the made handler had
    // its dataset open and its caption set before it was freed.
    ExpectVariables(form.Variables(), {{"Modal", "True"}, {"Created", "C001 Customers"}});

    // InitLibrary adds the library's rule set to the form's rules; it must exist.
    form.Variables().AddOrUpdate("Library", "Tools");
    form.Rules().ExecuteAction("LIBRARY");
    // A library's rule set is appended, so it is looked for at the end of the list.
    auto* library = dynamic_cast<TcScriptRuleSet*>(form.Rules().RuleSets().back().get());
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->ViewType(), "LIBR");
    form.Variables().AddOrUpdate("Library", "Nothing");
    // The inner catch checks the message and throws again, so that EXPECT_THROW can still check
    // the type.
    EXPECT_THROW(
        try { form.Rules().ExecuteAction("LIBRARY"); } catch (const Exception& e) {
            EXPECT_NE(e.Message().find("Ruleset Nothing not found."), std::string::npos) << e.Message();
            throw;
        },
        Exception);

    // A refused close query aborts silently and leaves the form open.
    EXPECT_THROW(form.Rules().ExecuteAction("TRYCLOSE"), EAbort);
    EXPECT_FALSE(form.Closed());
    // TryClose asks for a cancelling close, so the flag must not stay set once the close has been
    // refused.
    EXPECT_FALSE(form.FormCancelled());
    // The value is of no account here; CanClose asks just for the variable's existence.
    form.Variables().AddOrUpdate("MayClose", "Y");
    form.Rules().ExecuteAction("TRYCLOSE");
    EXPECT_TRUE(form.Closed());
    EXPECT_TRUE(form.FormCancelled());
}

TEST_F(HandlerBindingsTest, AWizardScriptMovesBetweenItsPagesAndCancelsSilentlyOnce) {
    // No actions scope is needed in this test, because the wizard's script shows no views.
    SetView("NEWORDER", kWizardView, kWizardCode);
    ASSERT_TRUE(Actions->ShowWizard("NewOrder", nullptr, nullptr, nullptr, nullptr));
    auto* wizard = dynamic_cast<TcWizardHandler*>(Presenter->Shown().back().Handler.get());
    ASSERT_NE(wizard, nullptr);
    // The wizard's script is linked to a wizard rule set of its handler.
    auto* ruleSet = dynamic_cast<TcWizardRuleSet*>(wizard->Rules().RuleSets().at(0).get());
    ASSERT_NE(ruleSet, nullptr);
    EXPECT_EQ(ruleSet->WizardDef(), wizard->GetWizardDef());
    // Before the script moves, the first page is the current one.
    EXPECT_EQ(ruleSet->CurrentFrameHandler(), wizard->Frames().at(0).get());
    wizard->Rules().ExecuteAction("CHECK");
    // Current, Now and Back trace the moves from One to Two and back to One. Pages joins the
    // number of page definitions with the ID of the wizard's definition.
    ExpectVariables(wizard->Variables(), {{"Current", "ONE"},
                                          {"Step", "TWO"},
                                          {"Now", "TWO"},
                                          {"Back", "ONE"},
                                          {"Pages", "2 8503"},
                                          {"SC", "True"},
                                          {"Cancelled", "True"}});
    // The handler stays alive after the cancel, so its flags and variables can still be read.
    EXPECT_TRUE(wizard->SilentCancel());
    EXPECT_TRUE(wizard->Closed());
}

// Selection frames keep the keys of the selected records, choice frames
// write their options' values into fields or variables, and an ordered
// frame renumbers its sequence per master value.
TEST_F(HandlerBindingsTest, FrameKindsSelectRecordsWriteOptionsAndRenumberTheirSequence) {
    {
        // Uses a connection of its own, closed at the end of the block, so the schema change is
        // finished before SetView logs in again and the new session reads the column's
        // description.
        auto db = Database->Connect();
        db->ExecSQL("ALTER TABLE Orders ADD SeqNr INTEGER");
        // Firebird makes a new column usable after the commit, so the UPDATE below could not run
        // in the same transaction as the ALTER.
        db->Transaction().Commit();
        // The column also gets a row in the platform's own column table. ID * 10 + 5 gives numbers
        // with gaps, 25 for order 2 for example, so a later renumbering to 1, 2 is visible.
        for (const char* sql :
             {"INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8053, "
              "8002, 5, 'SEQNR', 'Nr')",
              "UPDATE Orders SET SeqNr = ID * 10 + 5"})
            db->ExecSQL(sql);
        db->Transaction().Commit();
    }
    // Both options of Radio write the same variable, so choosing one replaces the other. Boxes
    // gives every option its own variable, with a value for chosen and one for not chosen: with
    // default G, Express becomes N and Gift becomes G. Town names City, a field of the dataset, so
    // its options write into the record. It has no default, and showing the form therefore does
    // not put the dataset into edit mode.
    SetView("ORDERFORM",
            "Version = 5\nForm\n"
            "  Dataset\n    Identifier = Customer\n    SQL = SELECT ID, Code, Name, City FROM Customer\n"
            "    OrderBy = ID\n  End\n"
            "  Dataset\n    Identifier = Lines\n    Table = Orders\n    SQL = SELECT ID, Customer, SeqNr "
            "FROM Orders\n"
            "    OrderBy = Customer, SeqNr\n  End\n"
            "  Frame\n    Identifier = One\n    Type = SELECTION\n    Dataset = Customer\n    Location = 1\n "
            " End\n"
            "  Frame\n    Identifier = Many\n    Type = SELECTION\n    MultiSelect = Y\n    Dataset = "
            "Customer\n    Location = 1\n"
            "  End\n"
            "  Frame\n    Identifier = Radio\n    Type = CHOICE\n    Dataset = Customer\n    Location = 1\n"
            "    DefaultOption = B\n    Option = Mode, A, , Mode A, First\n    Option = Mode, B, , Mode B, "
            "Second\n"
            "  End\n"
            "  Frame\n    Identifier = Boxes\n    Type = CHOICE\n    Dataset = Customer\n    Location = 1\n"
            "    DefaultOption = G\n    Option = Express, Y, N, Express, Fast\n    Option = Gift, G, N, "
            "Gift, Wrapped\n"
            "  End\n"
            "  Frame\n    Identifier = Town\n    Type = CHOICE\n    Dataset = Customer\n    Location = 1\n"
            "    Option = City, Nowhere1, , One, x\n    Option = City, Nowhere2, , Two, y\n  End\n"
            "  Frame\n    Identifier = Lines\n    Type = ORDERED\n    Dataset = Lines\n    SequenceField = "
            "SeqNr\n"
            "    SequenceMasterField = Customer\n    Location = 2\n  End\n"
            "End\n",
            R"(procedure RegisterHandlers;
begin
  RegisterHandler(rAction, 'Check', 'CHECK');
  RegisterHandler(rAction, 'Missing', 'MISSING');
end;

procedure Put(aName, aValue: String);
begin
  Variables.AddOrUpdate(aName, aValue);
end;

procedure Missing;
begin
  frRadio.GetOption('Nothing', '');
end;

procedure Check;
begin
  frOne.SelectCurrentRecord;
  frMany.SelectCurrentRecord;
  Customer.Next;
  frOne.SelectCurrentRecord;
  frMany.SelectCurrentRecord;
  frMany.SelectCurrentRecord;
  Put('One', frOne.SelectedRecords.CommaText);
  Put('Many', frMany.SelectedRecords.CommaText);
  Put('Current', BoolToStr(frMany.CurrentRecordIsSelected));
  frMany.UnSelectCurrentRecord;
  Put('Unselected', frMany.SelectedRecords.CommaText + ' ' + BoolToStr(frMany.CurrentRecordIsSelected));
  Customer.Close;
  Customer.Open;
  Put('Reopened', IntToStr(frOne.SelectedRecords.Count + frMany.SelectedRecords.Count));
  Put('Radio', Variables.ByName['Mode'].AsString + BoolToStr(frRadio.OptionSelected('mode', 'B')));
  frRadio.SelectOption('Mode', 'A', True);
  Put('Radio2', Variables.ByName['Mode'].AsString + BoolToStr(frRadio.OptionSelected('Mode', 'B')));
  Put('Boxes', Variables.ByName['Express'].AsString + Variables.ByName['Gift'].AsString + ' ' +
      frBoxes.GetOption('gift', '').Description);
  Put('Town', BoolToStr(Customer.InEditMode) + BoolToStr(frTown.OptionSelected('City', '')));
  frTown.SelectOption('City', 'Nowhere2', True);
  Put('Town2', BoolToStr(Customer.InEditMode) + Customer.AsString('CITY') +
      BoolToStr(frTown.OptionSelected('City', 'Nowhere2')));
  Customer.Cancel;
  Lines.Next;
  Put('Before', Lines.KeyValue);
  frLines.MakeSequential;
  Put('After', Lines.KeyValue);
end;
)");
    ASSERT_TRUE(Actions->ShowForm("OrderForm", nullptr, nullptr, nullptr, nullptr));
    TcBaseHandler& form = *Presenter->Shown().back().Handler;
    form.Rules().ExecuteAction("CHECK");
    // One keeps a single key, so selecting customer 2 replaces 1, while Many collects 1 and 2 and
    // does not repeat 2 when it is selected again. Unselecting leaves 1, and reopening the dataset
    // empties both lists. Choosing Nowhere2 starts an edit and fills CITY, which the script then
    // cancels. Before and After are equal because renumbering keeps the current record.
    ExpectVariables(form.Variables(), {{"One", "2"},
                                       {"Many", "1,2"},
                                       {"Current", "True"},
                                       {"Unselected", "1 False"},
                                       {"Reopened", "0"},
                                       {"Radio", "BTrue"},
                                       {"Radio2", "AFalse"},
                                       {"Boxes", "NG Wrapped"},
                                       {"Town", "FalseFalse"},
                                       {"Town2", "TrueNowhere2True"},
                                       {"Before", "2"},
                                       {"After", "2"}});
    try {
        form.Rules().ExecuteAction("MISSING");
        // Records the failure without leaving the test, so the check of the sequence numbers below
        // still runs.
        ADD_FAILURE() << "found";
    } catch (const EDeveloper& e) {
        EXPECT_NE(e.Message().find("Option Nothing not found."), std::string::npos) << e.Message();
    }
    // Written in the session's transaction, not committed.
    auto lines = Session->CT().CreateQry("SELECT Customer, SeqNr FROM Orders ORDER BY Customer, SeqNr");
    std::vector<std::string> rows;
    for (lines->Open(); !lines->Eof(); lines->Next())
        rows.push_back(lines->Fields(0).AsString() + "|" + lines->Fields(1).AsString());
    // Numbering starts at 1 again for each customer: the two orders of customer 1 become 1 and 2,
    // and customers 2 and 3 have one order each.
    EXPECT_EQ(rows, (std::vector<std::string>{"1|1", "1|2", "2|1", "3|1"}));
}

TEST_F(HandlerBindingsTest, PresentationRoutinesNeedTheProgramsActionsAndNoResumeInALibrary) {
    // Compiles the library script directly, without a view or a handler around it, so the routines
    // are called with nil for the handler.
    TVorlaneScriptCompiler library;
    library.Init(Session.get(), 5, "LIBR", nullptr);
    library.Compile(R"(
procedure Resume(aFormCancelled: Boolean; aVariables: TcVariables);
begin
end;
procedure WithResume;
begin
  ShowForm('OrderForm', nil, nil, nil, @Resume);
end;
procedure Plain;
begin
  ShowForm('OrderForm', nil, nil, nil, nil);
end;
)",
                    "LIBR");
    // The first case has the actions at hand, so its error is due to the resume procedure alone.
    // The second fails for want of actions. The third runs the same procedure as the second with
    // actions present and must succeed, which the empty Error stands for.
    struct TCase {
        const char* Procedure;
        bool WithActions;
        const char* Error;
    } cases[] = {{"WithResume", true, "Cannot use a ResumeEvent in a library."},
                 {"Plain", false, "ShowForm: this program presents no views for scripts"},
                 {"Plain", true, ""}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Procedure);
        // Opened inside the loop, so each case decides for itself whether actions are present.
        TScriptActionsScope scope(c.WithActions ? Actions.get() : nullptr);
        std::string error;
        try {
            library.RunProcedure(c.Procedure);
        } catch (const Exception& e) {
            error = e.Message();
        }
        if (*c.Error)
            EXPECT_NE(error.find(c.Error), std::string::npos) << error;
        else
            EXPECT_EQ(error, "");
    }
    // Just the last case got as far as the presenter; both errors came before a view was shown.
    EXPECT_EQ(Presenter->Shown().size(), 1u);
}

} // namespace
} // namespace vor::test
