// The metadataset's field states, field errors and warnings, lookups,
// required checks, rules and definition as a dataset script uses them, both
// as members of the dataset and as the free routines of a dataset script,
// on the sample application in a real embedded platform database.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/dialogs.hpp"
#include "firebird/services/dataset_ibx.hpp"
#include "platform/metadataset/metadataset_fixture.hpp"
#include "platform/scripts/constraint_code.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/session/presenter.hpp"
#include "platform/session/style_guide.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/simple_view_session.hpp"
#include "platform/views/view_handler.hpp"
#include "platform/views/view_parser.hpp"
#include "script_test_support.hpp"

namespace vor::test {
namespace {

//! Answers the warnings as told and keeps what was asked.
class TAnsweringPresenter : public TcHeadlessPresenter {
public:
    void ShowMessage(const std::string& aMessage) override { Shown.push_back(aMessage); }
    std::vector<std::string> Shown;
    bool MessageDialogWarning(const std::string& aMessage) override {
        Asked.push_back(aMessage);
        return WarningAnswer;
    }
    std::vector<std::string> Asked;
};

class MetadatasetScriptTest : public MetadatasetFixture {
protected:
    void SetUp() override {
        MetadatasetFixture::SetUp();
        RegisterFirebirdDataSetLayer();
        Session->SetPresenter(&Presenter);
    }
    void TearDown() override {
        Session->SetPresenter(nullptr);
        MetadatasetFixture::TearDown();
    }
    //! A dataset script over aDataset, compiled from aText.
    std::unique_ptr<TVorlaneScriptCompiler> DatasetScript(TcMetadataset& aDataset, const std::string& aText) {
        auto compiler = std::make_unique<TVorlaneScriptCompiler>();
        compiler->SetIdentifier("TEST");
        compiler->Init(Session.get(), 5, "DATA", nullptr);
        compiler->InitMetaDataset(&aDataset);
        compiler->Compile(aText, "DATA");
        return compiler;
    }
    static std::string Call(TcScript& aScript, const std::string& aFunction) {
        std::vector<pascal::Arg> none;
        pascal::Arg result;
        aScript.RunProcedure(aFunction, &none, &result);
        return result.value.AsString();
    }
    //! The result of the function, or "<class>: <message>" of what it raised
    //! (its first line: a developer error adds the script position after it).
    static std::string Outcome(TcScript& aScript, const std::string& aFunction) {
        std::string result;
        std::string error = MessageOf([&] { result = Call(aScript, aFunction); });
        return error == "(no exception)" ? result : error.substr(0, error.find("\r\n"));
    }

    TAnsweringPresenter Presenter;
};

// Each state switch as a member of the dataset and as a routine of the
// dataset script; the column's flags and colour show the effect.
TEST_F(MetadatasetScriptTest, FieldStatesThroughMembersAndRoutines) {
    auto mds = Customers();
    mds->FindColumnByFieldName("CITY")->DefaultValue = "Gouda";
    mds->OpenKey("2");
    auto script = DatasetScript(*mds, R"(
function Flags(aField: String): String;
var Column: TcColumnInfo;
begin
  Column := Dataset.Columns.FindByFieldname(aField);
  Result := '';
  if Column.Readonly then Result := Result + 'R';
  if Column.Required then Result := Result + 'Q';
  if Column.RequiredWarning then Result := Result + 'W';
  Result := Result + ':';
end;

function Warning: String;
begin Dataset.SetFieldState('CITY', True, frsWarning); Result := Flags('CITY'); end;
function Required: String;
begin SetFieldState('CITY', True, frsRequired); Result := Flags('CITY'); end;
function SubtypeOffInEdit: String;
begin
  Dataset.Edit;
  FieldInSubtype('CITY', False, frsRequired);
  Result := Flags('CITY') + '=' + AsString('CITY');
  Dataset.Cancel;
end;
function SubtypeOn: String;
begin Dataset.FieldInSubtype('CITY', True, frsOptional); Result := Flags('CITY'); end;
function ReadonlyAndRequired: String;
begin
  Dataset.SetFieldReadonly('CODE', True);
  SetFieldRequired('NAME', False);
  Result := Flags('CODE') + ' ' + Flags('NAME');
  SetFieldReadonly('CODE', False);
  Dataset.SetFieldRequired('NAME', True);
  Result := Result + ' ' + Flags('CODE') + ' ' + Flags('NAME');
end;
function DefaultColor: String;
begin
  Dataset.SetFieldColor('CITY', $0000FF);
  SetFieldColor('CITY', $00FF00);
  SetDefaultFieldColor('NAME');
  Dataset.SetDefaultFieldColor('CITY');
  Result := Flags('NAME') + ' ' + Flags('CITY');
end;
function UnknownField: String;
begin SetFieldState('NOPE', True, frsRequired); Result := 'ignored'; end;
)");
    const TcStyleGuide& sg = Session->SG();
    mds->FindColumnByFieldName("NAME")->SetEditColor(0x123456);
    // The flags the script reads, and the colour of one column afterwards.
    const struct {
        const char* Function;
        const char* Expected;
        const char* Field;
        TColor Color;
    } cases[] = {
        {"Warning", "W:", "CITY", sg.FieldRequiredColor()},
        {"Required", "Q:", "CITY", sg.FieldRequiredColor()},
        // Switched off in edit mode: the default comes back, nothing is required.
        {"SubtypeOffInEdit", "R:=Gouda", "CITY", sg.FieldReadOnlyColor()},
        {"SubtypeOn", ":", "CITY", sg.FieldNormalColor()},
        {"ReadonlyAndRequired", "RQ: : Q: Q:", "CODE", sg.FieldRequiredColor()},
        // The base dataset paints no custom colour; the default colour is the state's.
        {"DefaultColor", "Q: :", "NAME", sg.FieldRequiredColor()},
        {"UnknownField", "ignored", "CITY", sg.FieldNormalColor()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Outcome(*script, c.Function), c.Expected) << c.Function;
        EXPECT_EQ(mds->FindColumnByFieldName(c.Field)->EditColor, c.Color) << c.Function;
    }
    EXPECT_EQ(mds->FieldByNameAsString("CITY"), "Köln") << "the cancelled edit left the row alone";
}

// Field errors and warnings, focus, lookups and the required check: what
// they raise reaches the script's caller with its class and message.
// A script writes a field through the field: a read-only one refuses it,
// and the field follows the column when the script switches it.
TEST_F(MetadatasetScriptTest, AScriptCannotWriteAReadOnlyField) {
    auto mds = Customers();
    mds->OpenKey("2");
    auto script = DatasetScript(*mds, R"(
function Write: String;
begin
  Dataset.Edit;
  Dataset.FieldByName('CITY').AsString := 'Gent';
  Result := Dataset.AsString('CITY');
  Dataset.Cancel;
end;
function Lock: String;
begin Dataset.SetFieldReadonly('CITY', True); Result := 'locked'; end;
function Unlock: String;
begin Dataset.SetFieldReadonly('CITY', False); Result := 'unlocked'; end;
)");
    EXPECT_EQ(Outcome(*script, "Write"), "Gent");
    EXPECT_EQ(Outcome(*script, "Lock"), "locked");
    EXPECT_NE(Outcome(*script, "Write").find("cannot be modified"), std::string::npos);
    mds->Cancel();
    EXPECT_EQ(Outcome(*script, "Unlock"), "unlocked");
    EXPECT_EQ(Outcome(*script, "Write"), "Gent");
}

TEST_F(MetadatasetScriptTest, FieldErrorsWarningsLookupsAndChecks) {
    auto mds = Customers();
    mds->OpenKey("3");
    auto script = DatasetScript(*mds, R"(
function Error: String;
begin FieldError('CITY', 'City is wrong'); Result := 'went on'; end;
function ErrorF: String;
begin Dataset.FieldErrorF('CITY', 'City %s is wrong (%d)', ['Delft', 7]); end;
function Warn: String;
begin FieldWarning('CITY', True, 'Sure?'); Result := 'passed'; end;
function WarnF: String;
begin Dataset.FieldWarningF('CITY', False, 'Keep %s?', ['it']); Result := 'passed'; end;
function Focus: String;
begin FocusField('CITY'); Dataset.FocusField('NOPE'); end;
function Lookup: String;
var Column: TcColumnInfo;
begin
  Column := Dataset.Columns.FindByFieldname('CITY');
  Dataset.SetCachedQuery('CITY', 'orv$yesno');
  Result := Column.CachedQueryLookup.CachedQuery.Identifier;
  Dataset.SetCachedQuery('CITY', '');
  Result := Result + ';' + BoolToStr(Column.CachedQueryLookup = nil);
end;
function UnknownLookup: String;
begin Dataset.SetCachedQuery('CITY', 'NO_SUCH_LOOKUP'); end;
function CheckFilled: String;
begin Dataset.CheckRequiredFieldsInRecord; Result := 'complete'; end;
function CheckEmpty: String;
begin
  Dataset.Edit;
  FieldByName('NAME').Clear;
  try
    Dataset.CheckRequiredFieldsInRecord;
  finally
    Dataset.Cancel;
  end;
end;
function Caught: String;
begin
  try
    FieldError('CITY', 'Again');
  except
    on E: Exception do Result := 'caught ' + E.Message;
  end;
end;
)");
    const struct {
        const char* Function;
        bool WarningAnswer;
        const char* Expected;
    } cases[] = {
        {"Error", false, "EUser: City is wrong."},
        {"ErrorF", false, "EUser: City Delft is wrong (7)."},
        // The warning stops silently when the answer is the abort answer.
        {"Warn", true, "EAbort: "},
        {"Warn", false, "passed"},
        {"WarnF", false, "EAbort: "},
        {"WarnF", true, "passed"},
        {"Focus", false, "EDeveloper: Field NOPE not found in FocusField."},
        {"Lookup", false, "ORV$YESNO;True"},
        {"UnknownLookup", false, "EDeveloper: Cannot find lookup NO_SUCH_LOOKUP."},
        {"CheckFilled", false, "complete"},
        {"CheckEmpty", false, "EUser: A value has to be entered for field Name."},
        {"Caught", false, "caught Again."},
    };
    for (const auto& c : cases) {
        Presenter.WarningAnswer = c.WarningAnswer;
        EXPECT_EQ(Outcome(*script, c.Function), c.Expected) << c.Function;
    }
    EXPECT_EQ(Presenter.Asked, (std::vector<std::string>{"Sure?", "Sure?", "Keep it?", "Keep it?"}));
    EXPECT_EQ(mds->State(), dsBrowse);
}

// The rules container of a dataset runs the actions registered on it and
// holds its variables; the definition and the navigator flag are the
// dataset's; the rules of a dataset the script freed are out of reach.
TEST_F(MetadatasetScriptTest, RulesDefinitionAndNavigatorFlag) {
    TcSimpleViewSession viewSession;
    std::unique_ptr<TcViewDef> view;
    TViewType type;
    ParseViewScript(&viewSession, nullptr,
                    "Version = 5\nForm\n  Dataset\n    Identifier = Cust\n  End\nEnd\n", view, false, false,
                    type, true, "", "V", 1);
    auto* form = dynamic_cast<TcFormDef*>(view.get());
    ASSERT_NE(form, nullptr);
    TcMetadatasetParts parts = Parts("SELECT ID, Code, Name, City FROM Customer");
    parts.MainTableIdentifier = "Customer";
    auto mds = TcMetadataset::CreateIn(Session->CT(), parts, form->DatasetDefs()[0].get());
    std::vector<std::string> ran;
    mds->Rules().Add(rAction, "Greet", rpNormal, [&](TcRules& aSender) {
        ran.push_back("greet " + aSender.Variables().ByName("WHO").AsString());
    });
    auto script = DatasetScript(*mds, R"(
function Action: String;
begin
  Dataset.Rules.Variables.AddVariable('Who').AsString := 'script';
  Dataset.Rules.ExecuteAction('greet');
  Result := Dataset.Rules.Variables.ByName['WHO'].AsString;
end;
function NoAction: String;
begin Dataset.Rules.ExecuteAction('Nope'); end;
function Definition: String;
begin Result := Dataset.DatasetDef.Identifier; end;
function Navigator: String;
begin
  Result := BoolToStr(Dataset.NavigatorReadOnly);
  Dataset.NavigatorReadOnly := True;
  Result := Result + BoolToStr(Dataset.NavigatorReadOnly);
end;
function NoDefinition: String;
var Other: TcMetaDataset;
begin
  Other := TcMetaDataset.CreateIn(Session, nil, CT, '', 'SELECT ID FROM Customer', 'Customer');
  try
    Result := BoolToStr(Other.DatasetDef = nil);
  finally
    Other.Free;
  end;
end;
function RulesOfAFreedDataset: String;
var Other: TcMetaDataset; Rules: TcRules;
begin
  Other := TcMetaDataset.CreateIn(Session, nil, CT, '', 'SELECT ID FROM Customer', 'Customer');
  Rules := Other.Rules;
  Other.Free;
  Rules.ExecuteAction('Greet');
end;
)");
    const struct {
        const char* Function;
        const char* Expected;
    } cases[] = {
        {"Action", "script"},
        {"NoAction", "EDeveloper: Action Nope not defined."},
        {"Definition", "CUST"},
        {"Navigator", "FalseTrue"},
        {"NoDefinition", "True"},
        {"RulesOfAFreedDataset",
         "EDeveloper: TEST: RulesOfAFreedDataset: Invalid object reference at 34:30 in TEST."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Outcome(*script, c.Function), c.Expected) << c.Function;
    EXPECT_EQ(ran, std::vector<std::string>{"greet script"});
    EXPECT_TRUE(mds->NavigatorReadOnly);
}

// A form script reaches the handler of its view: the view's dataset
// definitions and metadatasets, the master, and the commit-after-post
// setting under both its names, which decides whether a post is committed.
TEST_F(MetadatasetScriptTest, AFormScriptReachesTheHandlerOfItsView) {
    TcSimpleViewSession viewSession;
    std::unique_ptr<TcViewDef> view;
    TViewType type;
    ParseViewScript(
        &viewSession, nullptr,
        "Version = 5\nForm\n  Caption = Client %customer.Code% in %CUSTOMER.CITY%, %CITY% %Nope.Code% %%\n"
        "  Dataset\n    Identifier = Customer\n    Table = Customer\n"
        "    SQL = SELECT ID, Code, Name, City FROM Customer\n  End\n  Dataset\n"
        "    Identifier = Order-Lines\n    Table = Orders\n    SQL = SELECT ID, Remark FROM Orders\n"
        "  End\nEnd\n",
        view, false, false, type, true, "", "V", 1);
    auto* form = dynamic_cast<TcFormDef*>(view.get());
    ASSERT_NE(form, nullptr);
    TcViewHandler handler(*Session);
    handler.Init(*form);
    auto script = std::make_unique<TVorlaneScriptCompiler>();
    script->SetIdentifier("TEST");
    script->Init(Session.get(), 5, "FORM", form);
    script->BindHandler(&handler);
    script->Compile(R"(
function Views: String;
begin
  Result := IntToStr(Handler.Datasets.Count) + ';' + Handler.DatasetDefs[1].Identifier + ';' +
    Handler.MasterDataset.MainTable.Identifier + ';' + BoolToStr(Handler.Datasets[1] = Order_Lines) + ';' +
    BoolToStr(Handler.Datasets[0] = Customer);
end;
function Post(aKey, aCity: String; aAutoCommit: Boolean): String;
begin
  Handler.AutoCommit := aAutoCommit;
  Result := BoolToStr(Handler.AutoCommitAfterPost);
  Customer.OpenKey(aKey);
  Customer.Edit;
  Customer.FieldByName('CITY').AsString := aCity;
  Customer.Post;
end;
function CaptionOf: String;
begin Result := Handler.Caption; end;
function OutOfRange: String;
begin Result := Handler.Datasets[2].KeyValue; end;
procedure PostOnTheHandler;
var Other: TcMetaDataset;
begin
  Handler.AutoCommit := True;
  Other := TcMetaDataset.CreateIn(Session, Handler, CT, '', 'SELECT ID, Code, Name, City FROM Customer', 'Customer');
  try
    Other.OpenKey('4');
    Other.Edit;
    Other.FieldByName('CITY').AsString := 'Breda';
    Other.Post;
  finally
    Other.Free;
  end;
end;
)",
                    "FORM");
    EXPECT_EQ(Call(*script, "Views"), "2;ORDER-LINES;CUSTOMER;True;True");
    const std::string outOfRange = Outcome(*script, "OutOfRange");
    EXPECT_NE(outOfRange.find("List index out of bounds (2)"), std::string::npos) << outOfRange;
    auto post = [&](const char* aKey, const char* aCity, bool aAutoCommit) {
        std::vector<pascal::Arg> args{Variant(std::string(aKey)), Variant(std::string(aCity)),
                                      Variant(aAutoCommit)};
        pascal::Arg result;
        script->RunProcedure("Post", &args, &result);
        return result.value.AsString();
    };
    EXPECT_EQ(post("2", "Leiden", true), "True");
    EXPECT_EQ(Rows("SELECT City FROM Customer WHERE ID = 2"), std::vector<std::string>{"Leiden"})
        << "committed after the post";
    EXPECT_EQ(post("3", "Haarlem", false), "False");
    EXPECT_NE(Rows("SELECT City FROM Customer WHERE ID = 3"), std::vector<std::string>{"Haarlem"})
        << "not committed without the setting";
    EXPECT_FALSE(handler.DatasetByIdentifier("customer")->AutoCommit);
    // The caption's field parameters: a dataset of the view by identifier,
    // any case; a bare field name only with a primary dataset; the rest stays.
    EXPECT_EQ(Call(*script, "CaptionOf"), "Client C003 in Haarlem, %CITY% %Nope.Code% %%");
    TcMetadataset* customers = handler.DatasetByIdentifier("Customer");
    TcMetadataset* linked = nullptr;
    EXPECT_EQ(handler.ResolveStringWithFieldVariables("%City%: %ORDER-LINES.nope% %Customer.code%", customers,
                                                      &linked),
              "Haarlem: %ORDER-LINES.nope% C003");
    EXPECT_EQ(linked, customers);
    EXPECT_EQ(handler.ResolveStringWithFieldVariables("%Order-Lines.Remark", nullptr, &linked),
              "%Order-Lines.Remark");
    EXPECT_EQ(linked, nullptr);
    // A dataset a script makes on the handler follows its setting.
    script->RunProcedure("PostOnTheHandler");
    EXPECT_EQ(Rows("SELECT City FROM Customer WHERE ID = 4"), std::vector<std::string>{"Breda"});
    EXPECT_EQ(handler.DatasetByIdentifier("nope"), nullptr);
}

} // namespace
} // namespace vor::test

namespace vor::test {
namespace {

//! Answers the one-line question with a given text, or cancels.
class TAnsweringDialogs : public THeadlessDialogs {
public:
    bool InputQuery(std::string_view aCaption, std::string_view aPrompt, std::string& aValue) override {
        Asked.push_back(std::string(aCaption) + ": " + std::string(aPrompt));
        if (!Answer) return false;
        aValue = *Answer;
        return true;
    }
    std::optional<std::string> Answer;
    std::vector<std::string> Asked;
};

// The designer's constraint code: the field check compiles or says why not,
// and the test form runs with the value asked for.
TEST_F(MetadatasetScriptTest, ConstraintCodeIsCheckedAndTestedWithAnEnteredValue) {
    CheckConstraintCode(Session->CT(), "Value <> 'bad'", "");
    CheckConstraintCode(Session->CT(), "!this is never compiled", "");
    CheckConstraintCode(Session->CT(), "", "");
    EXPECT_THROW(CheckConstraintCode(Session->CT(), "Value <>", ""), Exception);

    TAnsweringDialogs dialogs;
    SetDialogs(&dialogs);
    struct TReset {
        ~TReset() { SetDialogs(nullptr); }
    } reset;
    const struct {
        const char* Code;
        const char* Message;
        std::optional<std::string> Answer;
        const char* Outcome;
    } cases[] = {
        {"Value <> 'bad'", "", std::string("good"), "shown: Value is valid."},
        {"Value <> 'bad'", "It's bad", std::string("bad"), "EUser: It's bad."},
        {"Value <> 'bad'", "", std::string("bad"), "EUser: Invalid value."},
        {"Value <> 'bad'", "", std::nullopt, "nothing"},
        {"!Value <> 'bad'", "", std::string("good"), "EUser: Cannot test this code."},
    };
    for (const auto& c : cases) {
        dialogs.Answer = c.Answer;
        Presenter.Shown.clear();
        std::string outcome = MessageOf([&] { TestConstraintCode(Session->CT(), c.Code, c.Message); });
        if (outcome == "(no exception)")
            outcome = Presenter.Shown.empty() ? "nothing" : "shown: " + Presenter.Shown.front();
        EXPECT_EQ(outcome.substr(0, outcome.find("\r\n")), c.Outcome) << c.Code << " " << c.Message;
    }
    EXPECT_EQ(dialogs.Asked.front(), "Constraint test: Enter a value");
}

} // namespace
} // namespace vor::test
