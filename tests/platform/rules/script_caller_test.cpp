// Script callers: each event method hands its arguments to a script
// procedure with the heading of its rule type and copies var arguments back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/exceptions.hpp"
#include "db/dataset/client_data_set.hpp"
#include "platform/rules/rules.hpp"
#include "platform/scripts/script.hpp"
#include "platform/scripts/script_caller.hpp"

namespace vor {
namespace {

// Runs one compiled script through the callers of many event kinds and checks what comes back.
// Most procedures append a marker to the script-level string Log, which outlives the single call,
// so the tests can read the arguments and the order of calls afterwards through the script
// function GetLog. Procedures with var parameters are checked through the C++ variable passed in,
// and functions through their answer. GoogleTest builds a new fixture per test, so script, dataset
// and log start afresh.
constexpr const char* kScript = R"(var Log: String;
function GetLog: String;
begin
  Result := Log;
end;
procedure Empty;
begin
  Log := Log + 'empty;';
end;
procedure Notify(aSender: TObject);
begin
  if aSender <> nil then Log := Log + 'notify;';
end;
procedure AfterPost(aDataset: TDataset);
begin
  Log := Log + aDataset.FieldByName('NAME').AsString + ';';
end;
procedure PostError(aMessage: String; var aAction: TDataAction);
begin
  Log := Log + aMessage + ';';
  aAction := daAbort;
end;
procedure FilterFails(var aAccept: Boolean);
begin
  aAccept := False;
  EUsr('Filter failed');
end;
procedure NameChange(aField: TField);
begin
  Log := Log + aField.FieldName + ';';
end;
procedure NameGetText(aField: TField; var aText: string; aDisplayText: Boolean);
begin
  if aDisplayText then aText := '<' + aText + '>';
end;
procedure NameSetText(aField: TField; const aText: string);
begin
  Log := Log + aField.FieldName + '=' + aText + ';';
end;
procedure UpdateStep(var aState, aCacheState: Boolean);
begin
  if aCacheState then aState := not aState;
  aCacheState := False;
end;
procedure Submit(aParams: TStringList);
begin
  aParams.Add('answered');
end;
procedure CloseQuery(aSender: TObject; aFormCancelled: Boolean);
begin
  if aFormCancelled then Log := Log + 'cancelled;';
end;
function MayClose(aFormCancelled: Boolean): Boolean;
begin
  Result := not aFormCancelled;
end;
function ForgetsItsResult(aFormCancelled: Boolean): Boolean;
begin
end;
function CloseRaises(aFormCancelled: Boolean): Boolean;
begin
  EDev('Not now');
end;
)";

class ScriptCallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Script.SetIdentifier("ORDERS");
        Script.Compile(kScript, "DATA");
        Data.FieldDefs.Add("NAME", ftString, 20);
        Data.CreateDataSet();
        // Leaves one posted record as the current one; AfterPost reads its NAME.
        Data.Append();
        Data.FieldByName("NAME").SetAsString("Ann");
        Data.Post();
    }
    // Callers are made per call; what must last between calls sits in the shared Script.
    TcScriptCaller Caller(const char* aProcedure) { return TcScriptCaller(Script, aProcedure); }
    std::string Log() {
        std::vector<pascal::Arg> none;
        // Receives the function's return value, which RunProcedure hands out through its last
        // parameter.
        pascal::Arg result;
        Script.RunProcedure("GetLog", &none, &result);
        return result.value.AsString();
    }

    TcScript Script;
    TClientDataSet Data;
};

TEST_F(ScriptCallerTest, ArgumentsReachTheProcedureAndVarArgumentsComeBack) {
    TcRules rules(nullptr);
    TField& name = Data.FieldByName("NAME");
    Caller("Empty").Handle_EmptyEvent();
    Caller("Notify").Handle_NotifyEvent(rules);
    Caller("AfterPost").Handle_DatasetEvent(Data);
    Caller("NameChange").Handle_FieldEvent(name);
    Caller("NameSetText").Handle_FieldSetTextEvent(name, "Bea");
    Caller("CloseQuery").Handle_CloseQueryEvent(rules, true);
    EDatabaseError error("Key violation");
    TDataAction action = daFail;
    Caller("PostError").Handle_DatasetErrorEvent(error, action);
    EXPECT_EQ(action, daAbort);
    // The markers stand in call order, so moving a call above changes this text.
    EXPECT_EQ(Log(), "empty;notify;Ann;NAME;NAME=Bea;cancelled;Key violation;");

    std::string text = "Ann";
    // The text travels both ways: Ann goes in and <Ann> comes back. The second call passes false
    // for aDisplayText, so the script leaves <Ann> without a second pair of brackets.
    Caller("NameGetText").Handle_FieldGetTextEvent(name, text, true);
    EXPECT_EQ(text, "<Ann>");
    Caller("NameGetText").Handle_FieldGetTextEvent(name, text, false);
    EXPECT_EQ(text, "<Ann>");

    // CacheState arrives preset to true whatever the caller held.
    uint8_t state = 1, cacheState = 0;
    // Seeing True, the script flips state from 1 to 0 and then clears the flag. Had the caller's 0
    // been handed over, state would have stayed 1.
    Caller("UpdateStep").Handle_UpdateFrameEvent(state, cacheState);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(cacheState, 0);

    TStringList params;
    Caller("Submit").Handle_StringListEvent(params);
    EXPECT_EQ(params.Text(), "answered\r\n");
}

// MayClose returns the negation of its argument. ForgetsItsResult assigns nothing to Result, which
// counts as a refusal to close.
TEST_F(ScriptCallerTest, CloseQueryAnswersAndAFunctionWithoutResultSaysNo) {
    EXPECT_TRUE(Caller("MayClose").Handle_CloseQuery4Event(false));
    EXPECT_FALSE(Caller("MayClose").Handle_CloseQuery4Event(true));
    EXPECT_FALSE(Caller("ForgetsItsResult").Handle_CloseQuery4Event(false));
}

TEST_F(ScriptCallerTest, FailuresKeepWhatTheProcedureSetAndReachTheCaller) {
    // Starts as true, so the false found after the exception must come from the script, which
    // assigns it before raising.
    bool accept = true;
    try {
        Caller("FilterFails").Handle_FilterRecordEvent(accept);
        FAIL() << "no exception";
    } catch (const EUser& e) {
        EXPECT_EQ(e.Message(), "Filter failed.");
    }
    EXPECT_FALSE(accept);

    try {
        Caller("Missing").Handle_EmptyEvent();
        FAIL() << "no exception";
    } catch (const EDeveloper& e) {
        EXPECT_EQ(e.Message(), "Method Missing not found in script.");
    }
    // Empty exists in the script, so this failure belongs to the event kind and not to a missing
    // name.
    EXPECT_THROW(Caller("Empty").Handle_ActionProcessEvent(), EInternal);
    // Without a session nobody may suppress a failing close query.
    EXPECT_THROW(Caller("CloseRaises").Handle_CloseQuery4Event(false), EDeveloper);
}

} // namespace
} // namespace vor
