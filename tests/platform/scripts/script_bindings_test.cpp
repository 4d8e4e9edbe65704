// The bindings, each group exercised by one script: the database layer
// against a real embedded platform database, then variables, lists, XML,
// caches and settings.
#include <gtest/gtest.h>

#include <map>

#include "core/cache.hpp"
#include "core/text_routines.hpp"
#include "core/variables.hpp"
#include "core/xml_node.hpp"
#include "firebird/services/dataset_ibx.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/scripts/script.hpp"
#include "platform/scripts/script_dialogs.hpp"
#include "platform/scripts/script_lists.hpp"
#include "platform/scripts/script_sql.hpp"
#include "platform/session/presenter.hpp"
#include "script_test_support.hpp"

namespace vor {
namespace {

using test::MessageOf;

// Hands one C++ object to a script procedure as its single argument and returns the script's
// Result as text. The object travels as an untyped pointer, so aClass is the only statement of its
// type and must name the class the pointer really refers to. Script errors pass through to the
// caller, which is why the failure checks wrap this call in MessageOf.
std::string RunWith(TcScript& aScript, const char* aProcedure, void* aObject, const char* aClass) {
    std::vector<pascal::Arg> args{pascal::Arg::Object(aObject, aClass)};
    pascal::Arg result;
    aScript.RunProcedure(aProcedure, &args, &result);
    return result.value.AsString();
}

// BindFormatArguments turns a format string into SQL with numbered parameters, VORP1 upwards in
// order of appearance. Quotes that enclose nothing but a placeholder go away with it, since a
// parameter inside quotes would be plain text. When the literal holds more, as in '%s%%', the rest
// stays a literal and is joined with ||, and the doubled percent sign becomes a single one.
TEST(ScriptBindings, FormatArgumentsBecomeParameters) {
    struct TCase {
        const char* SQL;
        const char* Expected;
        // Number of values bound, which can be smaller than the number supplied: both values are
        // passed for each case, and a statement with one placeholder takes just the first.
        size_t Values;
    } cases[] = {
        {"SELECT * FROM T WHERE ID = %d", "SELECT * FROM T WHERE ID = :VORP1", 1},
        {"SELECT * FROM T WHERE NAME = '%s' AND ID = %d",
         "SELECT * FROM T WHERE NAME = :VORP1 AND ID = :VORP2", 2},
        {"SELECT * FROM T WHERE NAME LIKE '%s%%'",
         "SELECT * FROM T WHERE NAME LIKE CAST(:VORP1 AS VARCHAR(8191)) || '%'", 1},
        {"SELECT 'it''s %%', 100 %% 7 FROM T WHERE A = %.2f",
         "SELECT 'it''s %', 100 % 7 FROM T WHERE A = :VORP1", 1},
    };
    // The first value contains quotes and an OR condition. Splicing it into the statement would
    // make the comparison with Expected fail, because the expected texts hold parameter names
    // only. It also meets %d and %.2f in these cases, so binding accepts text for a numeric
    // placeholder.
    std::vector<Variant> values{Variant("x' OR '1'='1"), Variant(int32_t(2))};
    for (const auto& c : cases) {
        TBoundSQL bound = BindFormatArguments(c.SQL, values);
        EXPECT_EQ(bound.SQL, c.Expected) << c.SQL;
        EXPECT_EQ(bound.Values.size(), c.Values) << c.SQL;
    }
    // Three placeholders against two values: running out of values is an error of the script's
    // developer and is not filled with null.
    EXPECT_THROW(BindFormatArguments("WHERE A = %d AND B = %d AND C = %d", values), EDeveloper);
    // The literal is never closed, so the end of the quoted text cannot be found and the statement
    // is refused.
    EXPECT_THROW(BindFormatArguments("WHERE A = '%s", values), EDeveloper);
}

TEST(ScriptBindings, DatabaseAccess) {
    RegisterFirebirdDataSetLayer();
    // The sample rows supply the customers and products that the expected strings below count and
    // add up.
    test::PlatformDatabase fixture(/*withSample=*/true);
    auto db = fixture.Connect();
    TcScript script;
    script.SetIdentifier("DBSCRIPT");
    // Run covers two transactions: TA, created by the script, and the connection's own
    // DB.Transaction. Each is committed by the script, otherwise the second connection further
    // down would not see the changes. The query is also turned into an integer and back, to show
    // that a live object survives the round trip. Parameter names ignore case ('notes' finds
    // :NOTES), and Params counts from zero, so Params[2] is :CODE.
    script.Compile(R"(
function Run(DB: TcDatabase): String;
var
  TA: TcTransaction;
  Q: TcQuery;
  DS: TDataSet;
  Total: Double;
  Handle: Integer;
begin
  TA := DB.CreateTransaction;
  TA.StartTransaction;
  // A value that looks like SQL stays a value.
  TA.ExecSQLF('UPDATE Customer SET City = ''%s'' WHERE Code = %s', ['x'', Name = ''hacked', 'C003']);
  TA.ExecSQL('UPDATE Customer SET City = ''Leiden'' WHERE Code = ''C001''');
  Result := BoolToStr(TA.InTransaction) + ';';
  TA.Commit(False);
  Result := Result + BoolToStr(TA.InTransaction) + ';';

  Q := DB.ExecQryF('SELECT Code, Name, City FROM Customer WHERE Code LIKE ''%s%%'' AND Blocked = %s ORDER BY Code',
    ['C00', 'N']);
  Handle := ObjectToInt(Q);
  while Q.HasNext do
  begin
    Result := Result + Q['CODE'].AsString + '=' + Q.FieldByName('CITY').AsString + ',';
    Q.Next;
  end;
  Result := Result + BoolToStr(TcQuery(IntToObject(Handle)).EOF) + ';';
  Q.Free;

  DS := DB.OpenDSF('SELECT ID, Code, Price FROM Product WHERE Price > %f ORDER BY ID', [0.03]);
  while not DS.EOF do
  begin
    Total := Total + DS.FieldByName('PRICE').AsFloat;
    DS.Next;
  end;
  Result := Result + FloatToStr(Total) + ';';
  DS.Free;
  Q := DB.Transaction.CreateQry('UPDATE Product SET Price = :PRICE, Notes = :NOTES WHERE Code = :CODE');
  Q.ParamByName('PRICE').AsFloat := 1.5;
  Q.ParamByName('notes').AsString := 'written by a script';
  Q.Params[2].AsString := 'P100';
  Q.Execute;
  Result := Result + IntToStr(Q.RowsAffected) + ';';
  Q.Free;
  DB.Transaction.Commit(False);
  TA.Free;
end;

function Stale(DB: TcDatabase): String;
var Q: TcQuery; Handle: Integer;
begin
  Q := DB.CreateQry('SELECT 1 FROM RDB$DATABASE');
  Handle := ObjectToInt(Q);
  Q.Free;
  Result := TcQuery(IntToObject(Handle)).FieldByName('X').AsString;
end;

function Forged(DB: TcDatabase): String;
begin
  Result := TcQuery(IntToObject(123456)).FieldByName('X').AsString;
end;
)",
                   "LIBR");
    // In order: in a transaction before Commit and out of it afterwards, the three unblocked
    // customers whose code starts with C00, EOF read through the integer handle, the sum of the
    // prices above 0.03, and one updated product. The city of C003 comes back with its quotes
    // intact.
    EXPECT_EQ(RunWith(script, "Run", db.get(), "TcDatabase"),
              "True;False;C001=Leiden,C002=K\xC3\xB6ln,C003=x', Name = 'hacked,True;25.15;1;");
    // A separate connection sees committed data only, so the following checks prove that the
    // script's commits reached the database.
    auto check = fixture.Connect();
    // The name is still O'Neill Trading. Had the city been pasted into the UPDATE, its text would
    // have closed the literal and assigned Name as well.
    EXPECT_EQ(test::QueryRows(*check, "SELECT Name, City FROM Customer WHERE Code = 'C003'"),
              std::vector<std::string>{"O'Neill Trading|x', Name = 'hacked"});
    EXPECT_EQ(test::QueryRows(*check, "SELECT Price, Notes FROM Product WHERE Code = 'P100'"),
              std::vector<std::string>{"1.5|written by a script"});
    // A freed or forged object reference is a script error, not a crash.
    for (const char* procedure : {"Stale", "Forged"}) {
        // Stale converts the number of a query it has already freed; Forged makes up a number.
        // Both have to be caught when the reference is used, before any memory behind it is
        // touched. Only part of the message is compared, as the rest of its text is not fixed
        // here.
        std::string error = MessageOf([&] { RunWith(script, procedure, db.get(), "TcDatabase"); });
        EXPECT_NE(error.find("Invalid object reference"), std::string::npos) << procedure << ": " << error;
    }
}

// The statement of a query as a string list the script edits; fields and
// the list live inside the query and die with it.
TEST(ScriptBindings, QuerySQLAndThePartsOfAFreedQuery) {
    RegisterFirebirdDataSetLayer();
    test::PlatformDatabase fixture(/*withSample=*/true);
    auto db = fixture.Connect();
    TcScript script;
    script.SetIdentifier("SQLSCRIPT");
    // Run changes the statement of one query twice, first by assigning SQL.Text and then line by
    // line, and executes it again each time without creating a new query. The three AfterFree
    // functions keep a part of an object, free the object and then read the part.
    script.Compile(R"(
function Run(DB: TcDatabase): String;
var Q: TcQuery;
begin
  Q := DB.CreateQry('SELECT Code FROM Customer WHERE Code = ''C001''');
  Result := Trim(Q.SQL.Text) + ';';
  Q.SQL.Text := 'SELECT Code FROM Customer WHERE Code = ''C002''';
  Q.Execute;
  Result := Result + Q.FieldByName('CODE').AsString + ';';
  Q.SQL.Clear;
  Q.SQL.Add('SELECT COUNT(*) AS N');
  Q.SQL.Add('FROM Customer');
  Q.Execute;
  Result := Result + Q.FieldByName('N').AsString + ';' + IntToStr(Q.SQL.Count) + ';' + Q.SQL[1];
  Q.Free;
end;

function FieldAfterFree(DB: TcDatabase): String;
var Q: TcQuery; F: TcQueryField;
begin
  Q := DB.ExecQry('SELECT Code FROM Customer');
  F := Q.FieldByName('CODE');
  Q.Free;
  Result := F.AsString;
end;

function SQLAfterFree(DB: TcDatabase): String;
var Q: TcQuery; L: TStrings;
begin
  Q := DB.CreateQry('SELECT 1 FROM RDB$DATABASE');
  L := Q.SQL;
  Q.Free;
  Result := L.Text;
end;

function DataSetFieldAfterFree(DB: TcDatabase): String;
var DS: TDataSet; F: TField;
begin
  DS := DB.OpenDS('SELECT Code FROM Customer');
  F := DS.FieldByName('CODE');
  DS.Free;
  Result := F.AsString;
end;

function NilObject(DB: TcDatabase): String;
begin
  if Assigned(IntToObject(0)) then Result := 'assigned' else Result := 'nil';
end;
)",
                   "LIBR");
    // Trim removes the line break that Text puts after the last line. C002 shows that Execute used
    // the replaced statement and not the one given to CreateQry. Then come the count of four
    // customers, the two lines of the statement, and its second line at index 1.
    EXPECT_EQ(RunWith(script, "Run", db.get(), "TcDatabase"),
              "SELECT Code FROM Customer WHERE Code = 'C001';C002;4;2;FROM Customer");
    for (const char* procedure : {"FieldAfterFree", "SQLAfterFree", "DataSetFieldAfterFree"}) {
        // The script never freed the field or the list itself; its reference must become invalid
        // because the query or data set that owns it is gone.
        std::string error = MessageOf([&] { RunWith(script, procedure, db.get(), "TcDatabase"); });
        EXPECT_NE(error.find("Invalid object reference"), std::string::npos) << procedure << ": " << error;
    }
    // Zero is the one number without an object that is accepted: it converts to nil, while an
    // unknown number such as the one in Forged above is an error.
    EXPECT_EQ(RunWith(script, "NilObject", db.get(), "TcDatabase"), "nil");
}

// Messages and dialogs go to the presenter installed on the thread.
TEST(ScriptBindings, MessagesAndDialogsGoToThePresenter) {
    TcScript script;
    script.SetIdentifier("DIALOGS");
    script.Compile(R"(
function Ask: String;
begin
  ShowMessage('Saved');
  Result := IntToStr(MessageDlg('Sure?', mtConfirmation, [mbYes, mbNo], 0)) + ',' +
    IntToStr(MessageDlg('Again?', mtWarning, [mbOK, mbCancel, mbHelp], 0));
  if MessageDlg('Now?', mtConfirmation, [mbYes, mbNo], 0) = mrNo then Result := Result + ',no';
end;
)",
                   "LIBR");
    TcHeadlessPresenter presenter;
    std::vector<std::string> shown;
    // The callback stores into shown by reference, so shown has to exist for as long as scripts
    // can send messages to this presenter.
    presenter.OnMessage = [&](const std::string& aMessage) { shown.push_back(aMessage); };
    // A zero-based position in the set of buttons offered, not a result code. Position 1 is mbNo
    // in the first dialog, returned as 7, and mbCancel in the second, returned as 2.
    presenter.DialogAnswer = 1;
    TcPresenterScriptDialogs dialogs(presenter);
    {
        // Installs the dialogs for this block only. The check for nullptr after the block and the
        // error at the end both depend on the scope having restored the previous state.
        TScriptDialogsScope scope(&dialogs);
        std::vector<pascal::Arg> none;
        pascal::Arg result;
        script.RunProcedure("Ask", &none, &result);
        // the second button each time: No, then Cancel
        EXPECT_EQ(result.value.AsString(), "7,2,no");
    }
    // Asserted, not merely expected, because front() on an empty vector is undefined behaviour.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "Saved");
    EXPECT_EQ(CurrentScriptDialogs(), nullptr);
    // The same compiled script now runs without dialogs. ShowMessage is its first statement, so
    // the error names that routine and no MessageDlg is reached.
    std::string error = MessageOf([&] {
        std::vector<pascal::Arg> none;
        script.RunProcedure("Ask", &none, nullptr);
    });
    // Finding the text at position 0 makes this a prefix test; what follows the message is left
    // open.
    EXPECT_EQ(
        error.rfind("EDeveloper: ShowMessage: this program has no presenter for the messages of scripts", 0),
        0u)
        << error;
}

// AddList moves the objects over, so that each keeps one owner; the program
// hands objects to scripts as values of exported classes only.
TEST(ScriptBindings, AddListAndHeapValues) {
    TcScript script;
    script.SetIdentifier("LISTS");
    script.Compile(R"(
function Merge(aTo, aFrom: TcList): String;
begin
  aTo.AddList(aFrom);
  Result := IntToStr(aTo.Count) + ',' + IntToStr(aFrom.Count) + ',' + TcXMLNode(aTo.Objects[2]).Name;
  try aTo.AddList(aTo); except on E: Exception do Result := Result + ';' + E.Message; end;
end;
function CountOf(aList: TStrings): Integer;
begin
  Result := aList.Count;
end;
)",
                   "LIBR");
    // The C++ lists own their nodes, which is why moving matters: a node left in both lists would
    // be destroyed twice.
    TcList<TcXMLNode> to, from;
    to.Add(std::make_unique<TcXMLNode>("a"));
    from.Add(std::make_unique<TcXMLNode>("b"));
    from.Add(std::make_unique<TcXMLNode>("c"));
    // The views give scripts access to these same lists and are not copies, so the lists are
    // declared first and outlive them.
    TcScriptListOf<TcXMLNode> toView(to, "TcXMLNode"), fromView(from, "TcXMLNode");
    std::vector<pascal::Arg> args{pascal::Arg::Object(&toView, "TcList"),
                                  pascal::Arg::Object(&fromView, "TcList")};
    pascal::Arg result;
    script.RunProcedure("Merge", &args, &result);
    // The target held a, then received b and c in order, so index 2 is c and the source is left
    // empty. Adding the list to itself is refused with an exception the script can catch.
    EXPECT_EQ(result.value.AsString(), "3,0,c;A list cannot be added to itself.");
    EXPECT_EQ(to.Count(), 3);
    EXPECT_EQ(from.Count(), 0);

    TStringList lines;
    lines.Add("x");
    lines.Add("y");
    // Allocated with new because FreeList takes the pointer over, deletes the vector and clears
    // the caller's variable. The class name is matched without regard to case, and a TStringList
    // is accepted where the script declares TStrings.
    auto* params = new std::vector<pascal::Arg>{script.InitHeapVariant("tstringlist", &lines)};
    script.RunProcedure("CountOf", params, &result);
    EXPECT_EQ(result.value.AsInteger(), 2);
    // lines is a local variable with its own destructor, so releasing the argument list must leave
    // the object it refers to alone.
    TcScript::FreeList(params);
    EXPECT_EQ(params, nullptr);
    EXPECT_EQ(MessageOf([&] { script.InitHeapVariant("TNoSuchClass"); }),
              "EDeveloper: TNoSuchClass is not exported.");
}

// What lives inside an object the script frees (nodes of a tree, variables
// of a bag, fields of a data set) cannot be reached after it.
TEST(ScriptBindings, PartsOfAFreedObjectAreNoLongerReachable) {
    TcScript script;
    script.SetIdentifier("PARTS");
    // Each of the first three functions reaches a part differently: GrandChild through an index
    // two levels down, AddedNode through the reference the script got from Create before handing
    // the node over, and Variable through the return value of AddVariable. WhileTheOwnerLives is
    // the counterpart, where the same kinds of part stay usable until their owner is freed.
    script.Compile(R"(
function GrandChild: String;
var Root, Child, Grand: TcXMLNode;
begin
  Root := TcXMLNode.Create('a');
  Child := TcXMLNode.Create('b');
  Root.AddNode(Child);
  Child.AddNode(TcXMLNode.Create('c'));
  Grand := Child.Nodes[0];
  Root.Free;
  Result := Grand.Name;
end;
function AddedNode: String;
var Root, Child: TcXMLNode;
begin
  Root := TcXMLNode.Create('a');
  Child := TcXMLNode.Create('b');
  Root.AddNode(Child);
  Root.Free;
  Result := Child.Name;
end;
function Variable: String;
var Vars: TcVariables; V: TcVariable;
begin
  Vars := TcVariables.Create;
  V := Vars.AddVariable('x');
  Vars.Free;
  Result := V.Name;
end;
function WhileTheOwnerLives: String;
var Root, Child: TcXMLNode; Vars: TcVariables;
begin
  Root := TcXMLNode.Create('a');
  Child := TcXMLNode.Create('b');
  Root.AddNode(Child);
  Child.AddNode(TcXMLNode.Create('c'));
  Child.Free; // not the script's any more: this only lets go of the reference
  Vars := TcVariables.Create;
  Result := Root.Nodes[0].Nodes[0].Name + Vars.AddVariable('x').Name;
  Vars.Free;
  Root.Free;
end;
)",
                   "LIBR");
    for (const char* procedure : {"GrandChild", "AddedNode", "Variable"}) {
        std::string error = MessageOf([&] {
            std::vector<pascal::Arg> none;
            script.RunProcedure(procedure, &none, nullptr);
        });
        // AddedNode is the least obvious case: the script created Child itself, but AddNode gave
        // it to Root, so freeing Root ends it too.
        EXPECT_NE(error.find("Invalid object reference"), std::string::npos) << procedure << ": " << error;
    }
    std::vector<pascal::Arg> none;
    pascal::Arg result;
    script.RunProcedure("WhileTheOwnerLives", &none, &result);
    // The c is read below Child after Child.Free, which shows that the node stayed in the tree.
    EXPECT_EQ(result.value.AsString(), "cX"); // variable names are upper-cased
}

TEST(ScriptBindings, VariablesListsXMLCachesAndSettings) {
    TcScript script;
    script.SetIdentifier("CLASSES");
    script.Compile(R"(
function Variables: String;
var Bag, Copy: TcVariables; V: TcVariable;
begin
  Bag := TcVariables.Create;
  Bag.Add('Customer', 'C001');
  V := Bag.AddVariable('Amount');
  V.AsInteger := 5;
  // The value of a property set goes beside its object, whatever the right side used.
  Bag['amount'].AsInteger := Bag.ByName['AMOUNT'].AsInteger + 1;
  Copy := TcVariables.Create;
  Copy.Assign(Bag);
  Bag.Delete('Customer');
  Result := IntToStr(Bag.Count) + IntToStr(Copy.Count) + Copy['CUSTOMER'].AsString + V.Name + IntToStr(V.AsInteger)
    + BoolToStr(Bag.HasVariable('Customer'));
  Bag.Free;
  Copy.Free;
end;

function Lists: String;
var Ints: TcIntegerList; Values: TcValueStringList; Index: Integer; Names: TStringList;
begin
  Ints := TcIntegerList.Create;
  Ints.Sorted := True;
  Ints.Add(30); Ints.Add(10); Ints.Add(20);
  Ints.Find(20, Index);
  Ints[0] := 11;
  Result := IntToStr(Ints[0]) + IntToStr(Index) + IntToStr(Ints.IndexOf(30)) + ';';
  Values := TcValueStringList.Create;
  Values.Add('a', '1');
  Values['b'] := '2';
  Values.ValuesByIndex[0] := 'one';
  Result := Result + Values.Names[1] + Values['A'] + IntToStr(Values.Count) + ';';
  Names := StringToStringList('x,y,z', ',');
  Result := Result + StringListToString(Names, ', ', ' and ');
  Names.Free;
  Values.Free;
  Ints.Free;
end;

function XML: String;
var Root, Line, Loaded: TcXMLNode;
begin
  Root := TcXMLNode.Create('order');
  Root.Add('id', '7');
  Line := TcXMLNode.Create('line');
  Line.Add('qty', '3');
  Root.AddNode(Line);
  Result := SaveXMLToString(Root);
  Loaded := LoadXMLFromString(Result, xrmNoSimplify);
  Result := Result + '|' + Loaded.Name + IntToStr(Loaded.NodeCount) + Loaded.Nodes[0].Name
    + Loaded.FindNodeByName('line').Name;
  // Freeing what a tree owns lets go of the reference only; the tree stays whole.
  Line.Free;
  Loaded.Nodes[0].Values.Free;
  Result := Result + '|' + IntToStr(Root.NodeCount) + Loaded.Nodes[0].Values.Values['id'];
  Root.Free;
  Loaded.Free;
end;

function ObjectList(aList: TcList): String;
var N, Old: TcXMLNode; V: TcVariables; Index: Integer;
begin
  Old := TcXMLNode(aList[2]);
  N := TcXMLNode.Create('d');
  aList[2] := N;
  Result := TcXMLNode(aList[2]).Name;
  Result := Result + IntToStr(aList.Count);
  Index := aList.IndexOf(N);
  Result := Result + IntToStr(Index);
  Result := Result + Old.Name + ';';
  Old.Free;
  aList.Add(TcXMLNode.Create('e'));
  aList.KillAt(0);
  aList.RemoveAt(0);
  Result := Result + IntToStr(aList.Count);
  N := TcXMLNode(aList[0]);
  Result := Result + N.Name + ';';
  V := TcVariables.Create;
  try
    aList.Add(V);
  except
    on E: Exception do Result := Result + E.Message;
  end;
  V.Free;
end;

function Settings(aSettings: TcSettings): String;
begin
  // One expression of several calls: temporaries of strings and objects share registers.
  Result := aSettings.AsString['Colour'] + IntToStr(aSettings.AsInteger['Width'])
    + BoolToStr(aSettings.AsBoolean['Wide']) + BoolToStr(aSettings.HasSetting('Missing'));
  aSettings.AsInteger['Width'] := 640;
  aSettings.Free; // the program's object: not the script's to destroy
end;

function Cache(aCache: TcCache): String;
var Value: String;
begin
  aCache.SetValue('Customers', 'C001', 'Anders');
  if aCache.GetValue('Customers', 'C001', Value) then Result := Value;
  if not aCache.GetValue('Customers', 'C999', Value) then Result := Result + '-';
  aCache.Clear;
  if not aCache.GetValue('Customers', 'C001', Value) then Result := Result + 'cleared';
end;

function Routines: String;
var Year, Week: Integer;
begin
  GetWeekOfDate(EncodeDate(2024, 12, 30), Year, Week);
  Result := StringReplace('a-B-b', 'b', 'x') + ';' + DateToStr(IncYear(EncodeDate(2024, 2, 29), 1)) + ';'
    + DateToStr(AddYear(EncodeDate(2024, 2, 29), 1)) + ';' + IntToStr(Year) + '/' + IntToStr(Week) + ';'
    + DateToStr(IncMonth(EncodeDate(2024, 1, 31), 1)) + ';' + UTF8ToLatin1('Köln €') + ';'
    + IntToStr(Min(3, Max(1, 2))) + ';' + ConvertToFilename('a/b:c') + ';'
    + FormatFloat('#,##0.00', 1234567.5) + ' ' + FormatFloat('0.##', 2.5) + ' ' + FormatFloat('EUR 0', 7.6);
end;

function Streams: String;
var S: TMemoryStream; L: TStringList;
begin
  S := TMemoryStream.Create;
  L := TStringList.Create;
  WriteStringToStream(S, 'first');
  L.Add('a');
  L.Add('b');
  WriteStringlistToStream(S, L);
  L.Clear;
  S.Position := 0;
  Result := ReadStringFromStream(S, 0);
  ReadStringlistFromStream(S, L);
  Result := Result + L.Text;
  S.Position := 0;
  try
    ReadStringFromStream(S, 3);
  except
    on E: Exception do Result := Result + E.Message;
  end;
  L.Free;
  S.Free;
end;

function Programs: String;
var Code: Integer;
begin
  // No shell: the text after the program name is its arguments, nothing more.
  ExecuteApplicationAndWait('true', '; exit 3', 0, '', Code);
  Result := IntToStr(Code);
  ExecuteApplicationAndWait('false', '', 0, '', Code);
  Result := Result + IntToStr(Code);
end;

procedure OpenDocument;
begin
  ExecuteApplication('', '/nonexistent/document.pdf', 1, '');
end;
)",
                   "LIBR");
    std::vector<pascal::Arg> none;
    // Runs a procedure without parameters and returns its Result as text; errors pass through, so
    // the call can be wrapped in MessageOf.
    auto run = [&](const char* aProcedure) {
        pascal::Arg result;
        script.RunProcedure(aProcedure, &none, &result);
        return result.value.AsString();
    };
    // Bag is down to one variable after Delete, while Copy keeps both, so Assign made independent
    // variables. V refers to the same variable as Bag['amount'], whose spelling does not matter,
    // and therefore reads 5 + 1 = 6.
    EXPECT_EQ(run("Variables"), "12C001AMOUNT6False");
    // Sorted gives 10, 20, 30, so 20 is found at 1 and 30 at 2; overwriting the first item makes
    // it 11, hence 1112. In the value list, index 1 is named b, the lookup of 'A' ignores case and
    // finds the replaced 'one', and two entries remain. The last separator is used only before the
    // final name.
    EXPECT_EQ(run("Lists"), "1112;bone2;x, y and z");
    std::string xml = run("XML");
    // Only the elements are looked for, so the layout of the saved XML can change without breaking
    // the test.
    EXPECT_NE(xml.find("<order"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<line"), std::string::npos) << xml;
    // With xrmNoSimplify the loaded root is a #Document node holding one child, order, and
    // FindNodeByName finds line although it lies a level deeper. After the bar, 1 is the node
    // count of Root after Line.Free, and 7 is the id still readable after Values.Free.
    EXPECT_NE(xml.find("|#Document1orderline|17"), std::string::npos) << xml;

    // The third of three objects is replaced; what a script adds or stores is the list's.
    TcList<TcXMLNode> nodes;
    for (const char* name : {"a", "b", "c"})
        nodes.Add(std::make_unique<TcXMLNode>(name));
    TcScriptListOf<TcXMLNode> view(nodes, "TcXMLNode");
    // The replaced item reads d, the count stays 3 and its index is 2. Old still answers c,
    // because replacing an item does not destroy the one the script holds. Adding e makes four,
    // and KillAt and RemoveAt take a and b off the front, leaving two with d first. A TcVariables
    // does not fit a list of nodes and is refused.
    EXPECT_EQ(RunWith(script, "ObjectList", &view, "TcList"), "d32c;2d;Invalid class typecast");
    ASSERT_EQ(nodes.Count(), 2);
    // Both remaining nodes were created by the script and are still alive after it ended, so the
    // C++ list owns them now.
    EXPECT_EQ(nodes[0]->Name(), "d");
    EXPECT_EQ(nodes[1]->Name(), "e");

    TcSettings settings;
    settings.SetAsString("Colour", "blue");
    settings.SetAsInteger("Width", 80);
    settings.SetAsBoolean("Wide", true);
    EXPECT_EQ(RunWith(script, "Settings", &settings, "TcSettings"), "blue80TrueFalse");
    // Reading the new width from the C++ object proves two things: the script wrote to this object
    // and not to a copy, and its Free call left the object intact.
    EXPECT_EQ(settings.GetAsInteger("Width"), 640);
    TcCache cache(false);
    // A hit returns the stored value, an unknown key adds the dash, and after Clear the key that
    // was found before is missing too.
    EXPECT_EQ(RunWith(script, "Cache", &cache, "TcCache"), "Anders-cleared");
    // The replacement ignores case. Adding a year to 29 February 2024 or a month to 31 January
    // 2024 falls back to the last day of the target month. 30 December 2024 is a Monday that
    // belongs to ISO week 1 of 2025. The euro sign does not exist in Latin-1 and becomes a
    // question mark, and 7.6 is rounded to 8.
    EXPECT_EQ(run("Routines"), "a-x-x;28-02-2025;28-02-2025;2025/1;29-02-2024;K\xC3\xB6ln ?;2;" +
                                   ConvertToFilename("a/b:c") + ";1,234,567.50 2.5 EUR 8");
    // true ignores its arguments and exits with 0; a shell would have run the text after the
    // semicolon and returned 3. The 1 comes from false. Both programs must be found on the machine
    // running the test.
    EXPECT_EQ(run("Programs"), "01");
    // A limit of 0 reads a string of whatever length, while a limit of 3 rejects the five
    // characters of 'first' with an error. Setting Position back to 0 is needed before each round
    // of reading, since writing and reading move the same position.
    EXPECT_EQ(run("Streams"), "firsta\r\nb\r\nString size overflow.");
    EXPECT_EQ(MessageOf([&] { run("OpenDocument"); }), "EUser: Unable to open /nonexistent/document.pdf.");
}

TEST(ScriptBindings, ErrorsInAnIncludedUnitNameThatUnit) {
    std::map<std::string, std::string> units{
        {"ORDERLIB", "procedure Check(aValue: Integer);\nbegin\n  if aValue > 2 then\n"
                     "    EDev('too large');\nend;\n"},
        {"BROKEN", "procedure Broken;\nbegin\n  Undefined := 1;\nend;\n"},
    };
    // Supplies the source of an included unit by name. A name absent from the map makes at() throw
    // instead of compiling an empty unit.
    auto unitsOf = [&](TcScript* aScript, std::string& aUnit, TStringList& aScript_, std::string&) {
        (void)aScript;
        aScript_.SetText(units.at(aUnit));
    };
    TcScript script;
    script.SetIdentifier("MAIN");
    // Set before Compile, because the include is resolved while compiling.
    script.OnGetUnitScript = unitsOf;
    script.Compile("{$I ORDERLIB}\nprocedure Run;\nbegin\n  Check(3);\nend;\n"
                   "procedure User;\nbegin\n  EUsr('Not allowed');\nend;\n",
                   "FORM");
    // Position 4:21 counts within ORDERLIB: its fourth line is the EDev call, whose closing
    // parenthesis is at column 21. MAIN and Run tell which script and procedure the host started.
    // The full stop after the text is added on the way.
    EXPECT_EQ(MessageOf([&] { script.RunProcedure("Run"); }),
              "EDeveloper: too large.\r\n(MAIN: Run:  at 4:21 in ORDERLIB)");

    // An unhandled user error reaches the host with its class and text and can be raised again.
    try {
        script.RunProcedure("User");
        FAIL() << "no exception";
    } catch (const EUser& e) {
        // Unlike the developer error above, the user error carries no script position, so its text
        // can be shown as it is.
        EXPECT_EQ(e.Message(), "Not allowed.");
    }
    // The catch block has already ended, so the error must have been kept outside normal C++
    // exception handling to be raised here with its class.
    EXPECT_EQ(MessageOf([] { ReraiseLastException(); }), "EUser: Not allowed.");

    TcScript broken;
    broken.SetIdentifier("MAIN");
    broken.OnGetUnitScript = unitsOf;
    std::string error = MessageOf([&] { broken.Compile("\n\n{$I BROKEN}\nbegin\nend.\n", "FORM"); });
    EXPECT_NE(error.find("BROKEN(3:3)"), std::string::npos) << error;
}

} // namespace
} // namespace vor
