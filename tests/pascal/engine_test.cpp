// Table-driven tests of the script engine: small programs with the expected
// result of one procedure, or the expected compile message with its position.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "pascal/compiler.hpp"
#include "pascal/executer.hpp"

using namespace vor;
using namespace vor::pascal;

namespace {

// The C++ object behind script instances. The host functions get it back from Self() as an untyped
// pointer, so a class that casts to StringList must also have created one.
struct StringList {
    std::vector<std::string> items;
};

// A small host: the platform's raise routines and a string list class.
const Registry& TestHost() {
    // The registry is built once, on the first call, and lives until the program ends. Compilers
    // and executers in many tests share this one instance by address, so a declaration added or
    // changed here is seen by each of them.
    static Registry* r = [] {
        auto* reg = new Registry;
        // Argument numbers in a HostCall start at 0 in the order of the heading. The message
        // reaches the script with a closing full stop added, 'boom' as "boom.", while a text that
        // already ends in one, such as 'Invalid value.', keeps just that one.
        reg->AddRoutine("PROCEDURE EUsr(CONST aMessage: String);",
                        [](HostCall& c) { RaiseUserError(c.Str(0)); });
        // The open array arrives as one argument, which Format then matches against the
        // placeholders: 'Value %d is below %s' with [-5, 'zero'] gives "Value -5 is below zero"
        // before the full stop is added.
        reg->AddRoutine("PROCEDURE EUsrF(CONST aMessage: String; CONST aArgs: ARRAY OF CONST);",
                        [](HostCall& c) { RaiseUserError(Format(c.Str(0), c.Array(1))); });
        // Unlike EUsr this raises a developer error, which the host can tell apart by its class,
        // EDeveloper.
        reg->AddRoutine("PROCEDURE EDev(CONST aMessage: String);",
                        [](HostCall& c) { RaiseDeveloperError(c.Str(0)); });
        reg->AddRoutine("FUNCTION HostAdd(a, b: Integer): Integer",
                        [](HostCall& c) { c.Return(c.Int(0) + c.Int(1)); });
        // VAR parameters are written back by position with SetInt. The week is only a number that
        // is easy to predict: day 60 modulo 53 gives 7, so the case HostVarParams expects
        // "2024/7".
        reg->AddRoutine("PROCEDURE GetWeekOfDate(aDate: TDate; VAR aYear, aWeek: Integer);", [](HostCall& c) {
            c.SetInt(1, 2024);
            c.SetInt(2, static_cast<int64_t>(c.Float(0)) % 53);
        });
        reg->AddType("TColor = Integer");
        reg->AddType("TMsgDlgBtn = (mbYes, mbNo, mbOK, mbCancel)");
        // The set names TMsgDlgBtn, so the enumeration has to be registered on the line before it.
        reg->AddType("TMsgDlgButtons = set of TMsgDlgBtn");
        reg->AddConstant("MAXINT: Integer = 2147483647");
        reg->AddConstant("cVariableNotifyViewOnClose: String = 'NotifyViewOnClose'");
        // A small set reaches the host as an integer with one bit per member, counted from the
        // first. [mbYes, mbNo] sets bits 0 and 1 and comes back as 3, the last digit of the case
        // EnumsAndSets.
        reg->AddRoutine("FUNCTION ButtonMask(const aButtons: TMsgDlgButtons): Integer",
                        [](HostCall& c) { c.Return(c.Int(0)); });
        // A class with no members of its own. Scripts can raise it and catch it by name, and a
        // handler for Exception also takes it, which lets the cases check the order of handlers.
        reg->AddClass("EDatabaseError", "Exception");
        // The constructor hands a new StringList to the engine, and the function given to
        // SetDestroy deletes it when the script calls Free. The script itself holds only a
        // reference, which the engine checks: using it after Free is the case StaleObject.
        reg->AddClass("TStringList", "TObject")
            .AddMethod("CONSTRUCTOR Create", [](HostCall& c) { c.ReturnObj(new StringList, ""); })
            .AddMethod("FUNCTION Add(const S: String): Integer",
                       [](HostCall& c) {
                           auto* l = static_cast<StringList*>(c.Self());
                           l->items.push_back(c.Str(0));
                           // Add returns the position of the new item, as the script's heading
                           // promises: 0 for the first, one less than the new size after that.
                           c.Return(static_cast<int64_t>(l->items.size() - 1));
                       })
            .AddProperty("Count: Integer", false,
                         [](HostCall& c) {
                             c.Return(static_cast<int64_t>(static_cast<StringList*>(c.Self())->items.size()));
                         })
            .AddProperty(
                "Strings[Index: Integer]: String", true,
                [](HostCall& c) {
                    // The index is the only argument of the getter. The property answers both to
                    // its name and to plain brackets, so l.Strings[1] and l[1] read the same item.
                    auto* l = static_cast<StringList*>(c.Self());
                    size_t i = static_cast<size_t>(c.Int(0));
                    // A negative index turns into a huge number in the cast to size_t, so this one
                    // comparison refuses values below zero as well as those past the end.
                    if (i >= l->items.size()) RaiseDeveloperError("List index out of bounds");
                    c.ReturnStr(l->items[i]);
                },
                [](HostCall& c) {
                    auto* l = static_cast<StringList*>(c.Self());
                    size_t i = static_cast<size_t>(c.Int(0));
                    if (i >= l->items.size()) RaiseDeveloperError("List index out of bounds");
                    // For an indexed property the setter gets the index first and the new value
                    // after it, hence Str(1) here against Int(0) above.
                    l->items[i] = c.Str(1);
                },
                true)
            .SetDestroy([](void* p) { delete static_cast<StringList*>(p); });
        // A second class that shares nothing with TStringList in the script but their common
        // parent, so that casting one to the other must fail. Underneath it allocates a StringList
        // too, and its destroy function has to delete that same type.
        reg->AddClass("TMemoryStream", "TObject")
            .AddMethod("CONSTRUCTOR Create", [](HostCall& c) { c.ReturnObj(new StringList, ""); })
            .SetDestroy([](void* p) { delete static_cast<StringList*>(p); });
        return reg;
    }();
    return *r;
}

// One row of the tables below. Since the whole outcome is folded into one string, a result, a
// run-time failure and a compile message can stand side by side in a table and be compared in the
// same way.
struct Case {
    // Becomes the last part of the test's name, so it must be unique within its table and consist
    // of letters and digits only.
    const char* name;
    // The complete program. Its line breaks count: expected rows and columns are measured in this
    // text, so adding or removing a \n moves them.
    const char* source;
    const char* proc; // procedure to run (a function of no arguments)
    const char*
        expect; // its result as text, or "error: <text>" for a run failure, or "compile: row:col text"
};

// Takes a program through the whole path: compile, save to bytes, load the bytes, run, turn the
// result into text. Whichever stage fails first gives the returned string its prefix, "compile:",
// "load:" or "error:", so a case that breaks at the wrong stage cannot pass by accident.
std::string RunCase(const Case& c, const std::set<std::string>& defines = {}) {
    Compiler comp;
    CompileOptions o;
    // The compiler reads the host's headings from this registry, and the executer below is given
    // the same one. The two must agree, because the module names host routines whose functions
    // live in the registry.
    o.registries = {&TestHost()};
    o.defines = defines;
    o.include = [](const std::string& name, std::string&, std::string& text) {
        if (name != "common") return false;
        text = "function CommonName: String; begin Result := 'c'; end;";
        return true;
    };
    Module m;
    if (!comp.Compile(c.source, o, m)) {
        // front() needs at least one message, so a failed compile is expected to have left one. It
        // serves only as the fallback, without a position, when no message in the list is an
        // error.
        const Message& msg = comp.Messages().front();
        // The first error decides. Messages of another kind may come before it and are passed
        // over, so they do not disturb the expected position.
        for (auto& x : comp.Messages())
            if (x.kind == Message::Kind::Error)
                return "compile: " + std::to_string(x.row) + ":" + std::to_string(x.col) + " " + x.text;
        return "compile: " + msg.text;
    }
    Executer ex({&TestHost()});
    // round trip through the byte stream on every case
    if (!ex.LoadBytes(m.Save())) return "load: " + ex.LastErrorMessage();
    std::vector<Arg> args;
    Arg res;
    // The row is taken from the executer's last position and joined with "@", as in "error:
    // Division by zero @3". The cases therefore check where a program failed as well as why.
    if (!ex.Run(c.proc, args, &res)) {
        return "error: " + ex.LastErrorMessage() + " @" + std::to_string(ex.LastErrorPosition().row);
    }
    // The result is compared as the engine's own text for the value, so a Boolean is expected as
    // "True" and an Integer as its digits.
    return res.value.AsString();
}

// One fixture for each of the tables. Every INSTANTIATE_TEST_SUITE_P further down feeds it another
// array, so a new case needs only a new row.
class Programs : public ::testing::TestWithParam<Case> {};

TEST_P(Programs, Result) {
    // The source is streamed into the message so that a failure shows the whole program, since the
    // test name alone gives only the case.
    EXPECT_EQ(RunCase(GetParam()), GetParam().expect) << GetParam().source;
}

// Values come first, then run-time errors with their row, then mostly compile errors with row and
// column. In IntegerArithmetic, (7 + 3) * 2 is 20, 10 div 3 mod 2 is 3 mod 2 = 1, and 20 - 1 - 4
// gives 15. The string limit cases start from 140,000,000 characters, which still fits, and double
// them to 280,000,000, which does not. Several cases put the failing statement on a line of its
// own, so that its row cannot be confused with that of the setup before it.
const Case kCases[] = {
    {"IntegerArithmetic", "function F: Integer; begin Result := (7 + 3) * 2 - 10 div 3 mod 2 + (-4); end;",
     "F", "15"},
    {"Precedence",
     "function F: Boolean; var a: Integer; begin a := 5; Result := (a > 3) and not (a = 4) or False; end;",
     "F", "True"},
    {"FloatAndCurrency",
     "function F: String; var c: Currency; d: Double; begin c := 0.1; c := c * 3; d := 1 / 4; Result := "
     "FloatToStr(d) + ' ' + CurrToStr(c); end;",
     "F", "0.25 0.3"},
    {"Strings",
     "function F: String; var s: String; i: Integer; begin s := 'abc'; s[2] := 'X'; for i := 1 to 3 do s := "
     "s + IntToStr(i); Result := UpperCase(s) + IntToStr(Length(s)) + Copy(s, 2, 2) + IntToStr(Pos('c', s)); "
     "end;",
     "F", "AXC1236Xc3"},
    {"StringBuiltins",
     "function F: String; var s: String; begin s := '  hello  '; s := Trim(s); Delete(s, 1, 1); Insert('J', "
     "s, 1); Result := s + '|' + Format('%d-%s', [42, 'x']); end;",
     "F", "Jello|42-x"},
    {"WhileRepeatBreakContinue",
     "function F: Integer; var i: Integer; begin i := 0; Result := 0; while True do begin Inc(i); if i > 10 "
     "then Break; if Odd(i) then Continue; Result := Result + i; end; repeat Dec(i) until i < 5; Result := "
     "Result * 100 + i; end;",
     "F", "3004"},
    {"ForDownto",
     "function F: String; var i: Integer; begin for i := 5 downto 1 do Result := Result + IntToStr(i); end;",
     "F", "54321"},
    {"CaseOrdinalAndString",
     "function G(i: Integer): String; begin case i of 1: Result := 'one'; 2..4: Result := 'few'; else Result "
     ":= 'many'; end; end;\nfunction H(s: String): Integer; begin case s of 'a': Result := 1; 'b', 'c': "
     "Result := 2; end; end;\nfunction F: String; begin Result := G(1) + G(3) + G(9) + IntToStr(H('c')); "
     "end;",
     "F", "onefewmany2"},
    {"VarConstOutDefault",
     "procedure P(const a: Integer; var b: Integer; out c: String; d: Integer = 5); begin b := b + a + d; c "
     ":= 'o'; end;\nfunction F: String; var x: Integer; s: String; begin x := 1; P(2, x, s); P(1, x, s, 0); "
     "Result := IntToStr(x) + s; end;",
     "F", "9o"},
    {"Recursion",
     "function Fib(n: Integer): Integer; begin if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - "
     "2); end;\nfunction F: Integer; begin Result := Fib(20); end;",
     "F", "6765"},
    {"ForwardAndOverload",
     "function Twice(x: Integer): Integer; forward;\nfunction F: Integer; begin Result := Twice(21); "
     "end;\nfunction Twice(x: Integer): Integer; begin Result := x * 2; end;",
     "F", "42"},
    {"RecordsAndArrays",
     "type TLine = record Code: String; Qty: Integer; Price: Currency; end; TLines = array of "
     "TLine;\nfunction Total(const aLines: TLines): Currency; var i: Integer; begin for i := Low(aLines) to "
     "High(aLines) do Result := Result + aLines[i].Qty * aLines[i].Price; end;\nfunction F: String; var l: "
     "TLines; sq: array[1..3] of Integer; i: Integer; begin SetLength(l, 2); l[0].Code := 'A'; l[0].Qty := "
     "3; l[0].Price := 0.1; l[1] := l[0]; l[1].Qty := 7; for i := 1 to 3 do sq[i] := i * i; if Total(l) = 1 "
     "then Result := 'exact' else Result := 'inexact'; Result := Result + '/' + l[0].Code + "
     "IntToStr(l[0].Qty) + '/' + IntToStr(sq[3]) + '/' + IntToStr(Length(l)); end;",
     "F", "exact/A3/9/2"},
    {"EnumsAndSets",
     "type TDay = (dMon, dTue, dWed, dThu, dFri, dSat, dSun); TDays = set of TDay;\nfunction F: String; var "
     "w, s: TDays; d: TDay; begin w := [dMon..dFri]; s := [dFri, dSat] + [dMon]; for d := dMon to dSun do if "
     "(d in s) and not (d in w - [dMon]) then Result := Result + IntToStr(Ord(d)); if [dSat] <= s then "
     "Result := Result + '+'; if w * s = [dMon, dFri] then Result := Result + '='; Result := Result + "
     "IntToStr(ButtonMask([mbYes, mbNo])); end;",
     "F", "05+=3"},
    // s := s + a + b ... appends the parts to s in place; what the parts read
    // and do comes out as when s was copied: s itself as a part, a nested
    // routine or a var argument that changes s, a part that fails
    {"AppendingToAString",
     "var g: String;\nprocedure Touch(var x: String); begin x := x + '!'; end;\n"
     "function Side: String; begin g := g + 'g'; Result := 'side'; end;\n"
     "function Risky(i: Integer): String; begin if i > 2 then i := i div (i - i); Result := IntToStr(i); "
     "end;\n"
     "function F: String;\nvar s, t: String; c: Char; i: Integer;\n"
     "  function Inner: String; begin s := s + '[i]'; Result := 'f'; end;\n"
     "begin\n"
     "  s := 'a'; t := 'tt'; c := 'c';\n"
     "  s := s + t + ','; s := s + c + IntToStr(42) + t; s := s + s + 'x'; s := s + 'y' + s;\n"
     "  s := s + Copy(t, 1, 1) + '.'; s := s + Inner + '|'; Touch(s);\n"
     "  s := s + UpperCase(t) + LowerCase('AB') + Trim('  z  ') + IntToStr(Length(s));\n"
     "  for i := 1 to 3 do s := s + IntToStr(i) + ';';\n"
     "  for i := 1 to 4 do try s := s + '<' + Risky(i) + '>'; except s := s + 'E'; end;\n"
     "  g := 'G'; g := g + Side + '#'; t := s + 'q' + 'r';\n"
     "  Result := s + '/' + t + '/' + g; Result := Result + '$' + '%';\n"
     "end;",
     "F",
     "att,c42ttatt,c42ttxyatt,c42ttatt,c42ttxt.[i]f|!TTabz471;2;3;<1><2>EE/"
     "att,c42ttatt,c42ttxyatt,c42ttatt,c42ttxt.[i]f|!TTabz471;2;3;<1><2>EEqr/Ggside#$%"},
    // scalar fields of record elements read and written straight in the
    // element: dynamic and static arrays, through a var parameter, an index
    // worked out, WITH, a call between fetch and use that changes the array,
    // an index out of bounds at its row
    {"FieldsOfRecordElements",
     "type TP = record X, Y: Integer; N: String; end; TPs = array of TP;\nvar gP: TPs;\n"
     "function Shrink: Integer; begin SetLength(gP, 1); gP[0].X := 7; Result := 1; end;\n"
     "procedure Bump(var a: TPs; i: Integer); begin a[i].X := a[i].X + a[i - 1].Y; a[i].N := a[i].N + '+'; "
     "end;\n"
     "function F: String; var p: TPs; q: array[1..3] of TP; i: Integer;\nbegin\n"
     "  SetLength(p, 3);\n"
     "  for i := 0 to 2 do begin p[i].X := i * 10; p[i].Y := i + 1; p[i].N := IntToStr(i); end;\n"
     "  Bump(p, 2); p[p[0].Y].Y := p[p[1].Y].X + p[2 - 2].Y;\n"
     "  for i := 1 to 3 do q[i] := p[i - 1];\n"
     "  q[2].X := -q[3].X; with q[1] do begin X := Y + 5; Y := X * 2; end;\n"
     "  for i := 0 to 2 do Result := Result + IntToStr(p[i].X) + ',' + IntToStr(p[i].Y) + p[i].N + ';';\n"
     "  for i := 1 to 3 do Result := Result + IntToStr(q[i].X) + '/' + IntToStr(q[i].Y) + ';';\n"
     "  SetLength(gP, 2); gP[1].X := 3; i := gP[1].X + Shrink; Result := Result + IntToStr(i) + "
     "IntToStr(gP[0].X);\n"
     "end;\n"
     "function Outside: Integer; var p: TPs;\nbegin\n  SetLength(p, 2);\n  Result := p[2].Y;\nend;",
     "F", "0,10;10,231;22,32+;6/12;-22/23;22/3;47"},
    {"FieldOfARecordElementOutOfBounds",
     "type TP = record X, Y: Integer; end;\nfunction F: Integer; var p: array of TP;\nbegin\n  SetLength(p, "
     "2);\n"
     "  p[1].X := 4;\n  p[2].Y := 5;\nend;",
     "F", "error: Index out of bounds (2) @6"},
    {"WithRecord",
     "type TP = record X, Y: Integer; end;\nfunction F: Integer; var p: TP; begin with p do begin X := 3; Y "
     ":= 4; end; Result := p.X * p.Y; end;",
     "F", "12"},
    {"CharInLiteralSet",
     "function F: Integer; var s: String; i: Integer; begin s := 'a1-b2_c'; for i := 1 to Length(s) do if "
     "s[i] in ['a'..'z', '_'] then Inc(Result); end;",
     "F", "4"},
    {"ShortCircuit",
     "var g: Integer;\nfunction T(r: Boolean): Boolean; begin Inc(g); Result := r; end;\nfunction F: "
     "Integer; begin g := 0; if T(False) and T(True) then Inc(g, 100); if T(True) or T(True) then Inc(g, "
     "10); Result := g; end;",
     "F", "12"},
    {"Variants",
     "function D(V: Variant): String; begin if VarIsNull(V) then Result := 'null' else Result := V + 1; "
     "end;\nfunction F: String; begin Result := D(Null) + '/' + D('41') + '/' + D(2.5); end;",
     "F", "null/42/3.5"},
    {"TryFinallyExcept",
     "var t: String;\nprocedure Step(c: Integer); begin try try case c of 1: EUsr('Bad value'); 2: "
     "EUsrF('Value %d is below %s', [-5, 'zero']); end; t := t + 'ok;'; finally t := t + 'fin;'; end; except "
     "on E: EDatabaseError do t := t + 'db;'; on E: Exception do t := t + E.Message + ';'; end; "
     "end;\nfunction F: String; begin t := ''; Step(0); Step(1); Step(2); Result := t; end;",
     "F", "ok;fin;fin;Bad value.;fin;Value -5 is below zero.;"},
    {"RaiseAndReraise",
     "function F: String; begin try try raise Exception.Create('inner'); except on E: Exception do begin "
     "Result := 'caught ' + E.Message; raise; end; end; except Result := Result + '/outer'; end; end;",
     "F", "caught inner/outer"},
    {"ExitInsideFinally",
     "var g: String;\nprocedure P; begin try g := g + 'a'; Exit; g := g + 'x'; finally g := g + 'f'; end; "
     "end;\nfunction F: String; begin g := ''; P; Result := g; end;",
     "F", "af"},
    {"HostObjects",
     "function F: String; var l: TStringList; begin l := TStringList.Create; try l.Add('x'); l.Add('y'); "
     "l[1] := 'z'; Result := l[0] + l.Strings[1] + IntToStr(l.Count); if l is TStringList then Result := "
     "Result + '!'; finally l.Free; end; end;",
     "F", "xz2!"},
    {"HostConstantsAndTypes",
     "function F: String; var c: TColor; begin c := MAXINT; Result := IntToStr(c) + "
     "cVariableNotifyViewOnClose; end;",
     "F", "2147483647NotifyViewOnClose"},
    {"HostVarParams",
     "function F: String; var y, w: Integer; begin GetWeekOfDate(60, y, w); Result := IntToStr(y) + '/' + "
     "IntToStr(w); end;",
     "F", "2024/7"},
    {"ProcedureValue",
     "type TFn = function(x: Integer): Integer;\nfunction Sq(x: Integer): Integer; begin Result := x * x; "
     "end;\nfunction F: Integer; var f: TFn; begin f := @Sq; Result := f(7); end;",
     "F", "49"},
    {"NoMainBlockAndEmptyMain", "function F: Integer; begin Result := 1; end;\nbegin end.", "F", "1"},
    {"FormatArrayOfConst",
     "function F: String; var lCount: Integer; lBig: Int64; lAmount: Currency; lRate: Double; begin lCount "
     ":= 3; lBig := 5000000000; lAmount := 12.5; lRate := 0.125; Result := Format('%s: %d/%d rows, %.2f EUR, "
     "%5.1f%%, [%-4s], %x', ['Orders', lCount, lBig, lAmount, lRate * 100, 'ab', 255]); end;",
     "F", "Orders: 3/5000000000 rows, 12.50 EUR,  12.5%, [ab  ], FF"},
    {"CharCaseAndExit",
     "function Initials(const aName: String): String; var i: Integer; lTake: Boolean; begin if Trim(aName) = "
     "'' then Exit; lTake := True; for i := 1 to Length(aName) do case aName[i] of ' ', '-': lTake := True; "
     "else if lTake then Result := Result + UpperCase(aName[i]); lTake := False; end; end;\nfunction F: "
     "String; begin Result := Initials('jan van der-berg') + '|' + Initials('  ') + '|It''s' + "
     "IntToStr(Length(#13#10)); end;",
     "F", "JVDB||It's2"},
    {"ScriptArrayOfConst",
     "function Count(const a: array of const): String; var i: Integer; begin for i := 0 to High(a) do Result "
     ":= Result + VarToStr(a[i]) + ';'; end;\nfunction F: String; begin Result := Count([1, 'x', True, "
     "2.5]); end;",
     "F", "1;x;True;2.5;"},
    {"NestedRecordsCopy",
     "type TIn = record A: Integer; S: String; end; TOut = record I: TIn; N: array[0..1] of TIn; "
     "end;\nfunction F: String; var x, y: TOut; begin x.I.A := 1; x.I.S := 'a'; x.N[1].S := 'n'; y := x; "
     "y.I.A := 2; y.N[1].S := 'm'; Result := IntToStr(x.I.A) + x.I.S + x.N[1].S + IntToStr(y.I.A) + "
     "y.N[1].S; end;",
     "F", "1an2m"},
    {"WithObject",
     "function F: Integer; var l: TStringList; begin l := TStringList.Create; with l do begin Add('a'); "
     "Add('b'); Result := Count; Free; end; end;",
     "F", "2"},
    {"DynamicArrayGrowAndShare",
     "function F: String; var a, b: array of String; i: Integer; begin SetLength(a, 3); for i := 0 to 2 do "
     "a[i] := IntToStr(i); b := a; b[0] := 'z'; SetLength(a, 1); Result := a[0] + b[0] + IntToStr(Length(a)) "
     "+ IntToStr(Length(b)); end;",
     "F", "zz13"},
    {"IntegerTypesWrap",
     "function F: String; var b: Byte; w: Word; s: ShortInt; begin b := 250; b := b + 10; w := 65535; w := w "
     "+ 2; s := 127; s := s + 1; Result := IntToStr(b) + ' ' + IntToStr(w) + ' ' + IntToStr(s); end;",
     "F", "4 1 -128"},
    {"FinallyRunsOnBreakAndException",
     "var g: String;\nprocedure P; var i: Integer; begin for i := 1 to 3 do try if i = 2 then Break; g := g "
     "+ IntToStr(i); finally g := g + 'f'; end; end;\nfunction F: String; begin g := ''; P; try try "
     "EUsr('x'); finally g := g + 'F'; end; except g := g + 'E'; end; Result := g; end;",
     "F", "1ffFE"},
    {"StringCompareAndSetLength",
     "function F: String; var s: String; begin s := 'abc'; SetLength(s, 2); if (s < 'b') and ('b' > s) and "
     "(s <> 'ab ') then Result := s + '<' else Result := '?'; end;",
     "F", "ab<"},
    {"ScriptOverloads",
     "function Sq(x: Integer): Integer; overload; begin Result := x * x; end;\nfunction Sq(const x: String): "
     "String; overload; begin Result := x + x; end;\nfunction F: String; begin Result := IntToStr(Sq(3)) + "
     "Sq('ab'); end;",
     "F", "9abab"},
    {"ChrOrdAssignedHighLow",
     "function F: String; var l: TStringList; b: Byte; begin l := nil; if not Assigned(l) then Result := "
     "Chr(65) + Chr(Ord('a') + 1); Result := Result + IntToStr(High(b)) + IntToStr(Low(Integer)) + "
     "IntToStr(Ord(High(Boolean))); end;",
     "F", "Ab255-21474836481"},
    {"ScriptRaisesHostClass",
     "function F: String; begin try raise EDatabaseError.Create('db down'); except on E: EDatabaseError do "
     "Result := E.ClassName + ':' + E.Message; end; end;",
     "F", "EDatabaseError:db down"},
    {"ShiftsAndBitwise",
     "function F: Int64; begin Result := (1 shl 40) or ($FF and not $F) xor 3 + (256 shr 4); end;", "F",
     "1099511628035"},
    {"VariantConstraint",
     "procedure ConstraintCode(Value: Variant); begin if not (Value > 10) then EUsr('Invalid value.'); "
     "end;\nfunction F: String; begin ConstraintCode('12'); try ConstraintCode('9'); except on E: Exception "
     "do Result := E.Message; end; try ConstraintCode('abc'); except on E: EVariantError do Result := Result "
     "+ '/' + E.ClassName; end; end;",
     "F", "Invalid value./EVariantError"},
    {"MixedManagedValues",
     "type TP = record X: Integer; S: String; end;\n     TMatrix = array of array of Integer;\nvar g: "
     "String;\nfunction A: String; begin Result := 'a'; end;\nfunction B(const s: String): String; begin "
     "Result := s + 'b'; end;\nfunction MakeP(x: Integer): TP; begin Result.X := x; Result.S := IntToStr(x); "
     "end;\nprocedure AddX(var s: String); begin s := s + 'x'; end;\nfunction Boom(s: String): String; begin "
     "if s = 'boom' then raise Exception.Create('bang'); Result := s; end;\nfunction F: String;\nvar p, q: "
     "TP; m: TMatrix; i, j: Integer; s: String;\nbegin\n  Result := A + B(A) + B(B('c'));\n  p := MakeP(5); "
     "q := p; q.S := 'q';\n  Result := Result + '|' + IntToStr(p.X) + p.S + q.S;\n  SetLength(m, 3);\n  for "
     "i := 0 to 2 do begin SetLength(m[i], i + 1); for j := 0 to i do m[i][j] := i * 10 + j; end;\n  Result "
     ":= Result + '|' + IntToStr(m[2][1]) + IntToStr(Length(m[1]));\n  s := 'v'; AddX(s); AddX(s); g := ''; "
     "AddX(g);\n  Result := Result + '|' + s + g;\n  for i := 1 to 5 do\n  begin\n    try\n      if i = 2 "
     "then Continue;\n      if i = 4 then Break;\n      s := Boom('x' + IntToStr(i)) + Boom('boom');\n    "
     "except\n      on E: Exception do Result := Result + E.Message + IntToStr(i);\n    end;\n  end;\n  case "
     "Length(Result) of\n    0..10: Result := Result + 'short';\n  else\n    Result := Result + '!';\n  "
     "end;\nend;\n",
     "F", "aabcbb|55q|212|vxxxbang1bang3!"},
    {"VarRecordsSetsWithAndHandlers",
     "type TP = record X: Integer; S: String; V: Variant; end;\n     TDay = (dMon, dTue, dWed);\n     TDays "
     "= set of TDay;\n     TArr = array[1..2] of TP;\nprocedure Up(var s: String); begin s[1] := 'X'; "
     "end;\nprocedure SetP(var p: TP); begin p.X := 5; p.S := 'y'; with p do V := X + 1; end;\nprocedure "
     "ByVal(a: TArr); begin a[1].S := 'changed'; end;\nfunction Leaky(n: Integer): String; var s: String; l: "
     "array of String; begin s := 'abc'; SetLength(l, 3); l[0] := s + s; if n > 0 then raise "
     "Exception.Create('L' + s); Result := l[0]; end;\nprocedure ExitInHandler(var r: String); begin try try "
     "raise Exception.Create('e'); except r := r + 'h'; Exit; end; finally r := r + 'f'; end; end;\nfunction "
     "F: String;\nvar s: String; p: TP; d: TDays; a: TArr; v: Variant; i: Integer;\nbegin\n  s := 'abc'; "
     "Up(s);\n  SetP(p);\n  d := [dMon]; d := d + [dWed]; Include(d, dTue); Exclude(d, dMon);\n  a[1].S := "
     "'orig'; ByVal(a);\n  Result := s + IntToStr(p.X) + p.S + VarToStr(p.V) + IntToStr(Ord(dTue in d)) + "
     "IntToStr(Ord(dMon in d)) + a[1].S;\n  for i := 0 to 1 do\n    try Result := Result + Leaky(i); except "
     "on E: Exception do Result := Result + E.Message; end;\n  v := 5; v := v * 2 + '3';\n  Result := Result "
     "+ VarToStr(v);\n  s := ''; ExitInHandler(s); Result := Result + s;\nend;\n",
     "F", "Xbc5y610origabcabcLabc13hf"},
    {"EnumsCharsObjectsNumbersDates",
     "type TColorX = (cRed, cGreen, cBlue);\nfunction Name(c: TColorX): String;\nbegin\n  case c of\n    "
     "cRed: Result := 'r';\n    cGreen, cBlue: Result := 'gb';\n  end;\nend;\nfunction F: String;\nvar c: "
     "TColorX; ch: Char; l: TStringList; i: Integer; e: Extended; cur: Currency; dt: TDateTime;\nbegin\n  "
     "for c := cRed to cBlue do Result := Result + Name(c);\n  for ch := 'a' to 'c' do Result := Result + "
     "ch;\n  l := TStringList.Create;\n  try\n    for i := 1 to 3 do l.Add(IntToStr(i * i));\n    Result := "
     "Result + '|' + l[l.Count - 1] + l.Strings[0] + IntToStr(l.Count + l.Count * 2);\n    l[0] := l[1] + "
     "l[2];\n    Result := Result + l[0];\n  finally\n    l.Free;\n  end;\n  e := 10 / 4; cur := e; cur := "
     "cur * 2 + 0.0001;\n  Result := Result + '|' + FloatToStr(e) + '|' + CurrToStr(cur) + '|' + "
     "IntToStr(Trunc(e)) + IntToStr(Round(2.5)) + IntToStr(Round(3.5));\n  dt := EncodeDate(2024, 2, 29);\n  "
     "Result := Result + '|' + FormatDateTime('yyyy-mm-dd', dt + 1);\n  Result := Result + '|' + "
     "IntToStr(Ord(ch)) + Chr(Ord(ch) - 1) + BoolToStr(c = cBlue) + "
     "IntToStr(Length(IntToStr(-123)));\nend;\n",
     "F", "rgbgbabc|91949|2.5|5.0001|224|2024-03-01|99bTrue4"},
    {"ArrayShrinksDuringAssignment",
     "type TP = record X: Integer; S: String; end;\nvar gA: array of TP;\nfunction Shrink: Integer; begin "
     "SetLength(gA, 0); Result := 7; end;\nfunction F: Integer; begin SetLength(gA, 2); gA[1].S := 'keep'; "
     "gA[1].X := Shrink; SetLength(gA, 1); with gA[0] do begin SetLength(gA, 0); X := 1; end; Result := "
     "Length(gA); end;",
     "F", "0"},
    {"OutParamsStartEmpty",
     "procedure P(out s: String); begin s := s + 'x'; end;\nfunction F: String; begin Result := 'abc'; "
     "P(Result); Result := Result + Copy('hello', 3); end;",
     "F", "xllo"},
    {"WithSubjectSurvivesHandler",
     "type TP = record X: Integer; end;\nvar gA: array of TP;\nfunction F: Integer; var i: Integer; begin "
     "SetLength(gA, 1); for i := 1 to 3 do with gA[0] do begin try raise Exception.Create('x'); except X := "
     "X + i; end; X := X * 2; end; Result := gA[0].X; end;",
     "F", "22"},
    // run-time errors with their row
    {"DivisionByZero", "function F: Integer; var z: Integer; begin\n z := 0;\n Result := 10 div z;\nend;",
     "F", "error: Division by zero @3"},
    {"UnhandledException", "function F: Integer; begin\n EUsr('boom');\nend;", "F",
     "error: Exception: boom. @2"},
    {"IndexOutOfBounds",
     "function F: Integer; var a: array of Integer; begin SetLength(a, 2);\n Result := a[5];\nend;", "F",
     "error: Index out of bounds (5) @2"},
    // an index is reported as the script wrote it, whatever the array's first index
    {"StaticArrayIndexAsWritten",
     "function F: Integer; var a: array[1..3] of Integer; i: Integer; begin i := 7;\n Result := a[i];\nend;",
     "F", "error: Index out of bounds (7) @2"},
    {"NegativeLowBoundIndexAsWritten",
     "function F: Integer; var a: array[-2..2] of Integer; i: Integer; begin i := -3;\n a[i] := 1;\nend;",
     "F", "error: Index out of bounds (-3) @2"},
    {"NestedArrayIndexAsWritten",
     "function F: Integer; var a: array[1..2, 5..6] of Integer; i: Integer; begin i := 4;\n Result := a[2, "
     "i];\nend;",
     "F", "error: Index out of bounds (4) @2"},
    // the most negative Int64 divided by -1 does not fit
    {"Int64MinDivMinusOne",
     "function F: Int64; var x, y: Int64; begin x := -9223372036854775807 - 1; y := -1;\n Result := x div "
     "y;\nend;",
     "F", "error: Integer overflow @2"},
    {"Int64MinModMinusOne",
     "function F: Int64; var x, y: Int64; begin x := -9223372036854775807 - 1; y := -1;\n Result := x mod "
     "y;\nend;",
     "F", "error: Integer overflow @2"},
    {"VariantInt64MinDivMinusOne",
     "function F: Variant; var x: Int64; v: Variant; begin x := -9223372036854775807 - 1; v := x;\n Result "
     ":= "
     "v div (-1);\nend;",
     "F", "error: Integer overflow @2"},
    {"ConstantInt64MinDivMinusOne",
     "function F: Int64; begin Result := (-9223372036854775807 - 1) div (-1); end;", "F",
     "compile: 1:63 Integer overflow"},
    {"OtherDivisionsByMinusOne",
     "function F: String; var x, y: Int64; begin x := -9223372036854775807; y := -1; Result := IntToStr(x "
     "div "
     "y) + ' ' + IntToStr(x mod y) + ' ' + IntToStr(7 div y); end;",
     "F", "9223372036854775807 0 -7"},
    // one limit for every operation that makes a string longer
    {"ConcatBeyondTheStringLimit",
     "function F: Integer; var s, t: String; begin s := StringOfChar('a', 140000000);\n t := s + s; Result "
     ":= "
     "Length(t);\nend;",
     "F", "error: String too long @2"},
    {"AppendBeyondTheStringLimit",
     "function F: Integer; var s: String; begin s := StringOfChar('a', 140000000);\n s := s + s; Result := "
     "Length(s);\nend;",
     "F", "error: String too long @2"},
    {"StringOfCharBeyondTheStringLimit",
     "function F: Integer; var s: String; begin\n s := StringOfChar('a', 300000000); Result := "
     "Length(s);\nend;",
     "F", "error: String too long @2"},
    {"SetLengthBeyondTheStringLimit",
     "function F: Integer; var s: String; begin\n SetLength(s, 300000000); Result := Length(s);\nend;", "F",
     "error: String too long @2"},
    {"InsertBeyondTheStringLimit",
     "function F: Integer; var s: String; begin s := StringOfChar('a', 140000000);\n Insert(s, s, 1); Result "
     ":= "
     "Length(s);\nend;",
     "F", "error: String too long @2"},
    {"InvalidCast",
     "function F: Integer; var o: TObject; begin o := TMemoryStream.Create;\n Result := (o as "
     "TStringList).Count;\nend;",
     "F", "error: Invalid class typecast @2"},
    {"StaleObject",
     "function F: Integer; var l: TStringList; begin l := TStringList.Create; l.Free;\n Result := "
     "l.Count;\nend;",
     "F", "error: Invalid object reference @2"},
    {"NilObject", "function F: Integer; var l: TStringList; begin l := nil;\n Result := l.Count;\nend;", "F",
     "error: Access to a nil object @2"},
    {"StackOverflow",
     "function R(n: Integer): Integer; begin\n Result := R(n + 1);\nend;\nfunction F: Integer; begin Result "
     ":= R(0); end;",
     "F", "error: Stack overflow @2"},
    // compile errors with row and column
    {"UnknownIdentifier", "function F: Integer;\nbegin\n  Result := Foo;\nend;", "F",
     "compile: 3:13 Unknown identifier 'Foo'"},
    {"TypeMismatch", "function F: Integer;\nbegin\n  Result := 'x' + 1;\nend;", "F",
     "compile: 3:17 Incompatible types: 'CHAR' and 'INTEGER'"},
    {"WrongArgumentCount",
     "function G(a: Integer): Integer; begin Result := a; end;\nfunction F: Integer;\nbegin\n  Result := "
     "G(1, 2);\nend;",
     "F", "compile: 4:13 Too many actual parameters"},
    {"ProcedureValueShape",
     "type TFn = function(x: Integer): Integer;\nfunction Cat(s: String): Integer; begin Result := 1; "
     "end;\nfunction F: Integer; var f: TFn; begin\n  f := @Cat; Result := 0; end;",
     "F", "compile: 4:3 Incompatible types: the procedure's parameters differ from 'TFN'"},
    {"ConstRecordViaWith",
     "type TP = record X: Integer; end;\nprocedure P(const a: TP);\nbegin\n  with a do X := 1;\nend;", "P",
     "compile: 4:13 Left side cannot be assigned to"},
    {"ConstArgumentSurvivesCallee",
     "procedure P(const a: String; var b: String; var r: String); begin b := b + 'x'; b := ''; r := a + '!'; "
     "end;\nfunction F: String; var s: String; begin s := 'abc'; P(s, s, Result); end;",
     "F", "abc!"},
    {"VarParameterTypesMustMatch",
     "procedure P(var v: Variant); begin v := 'x'; end;\nfunction F: Integer; var i: Integer;\nbegin\n  "
     "P(i);\nend;",
     "F", "compile: 4:5 Types of actual and formal var parameters must be identical"},
    {"MissingSemicolon", "function F: Integer;\nbegin\n  Result := 1\n  Result := 2;\nend;", "F",
     "compile: 4:3 ';' expected"},
    {"HostDeclarationTypes", "function F: Integer; begin EUsr(5); end;", "F",
     "compile: 1:33 Incompatible types: 'INTEGER' and 'STRING'"},
    // and/or/xor/not of boolean variables taken as values (stored, passed),
    // each row of the truth table; the left operand's jump used to be lost
    {"BooleanOperatorsOfVariablesAsValues",
     "function Id(b: Boolean): Boolean; begin Result := b; end;\n"
     "function B(x: Boolean): String; begin if x then Result := 'T' else Result := 'F'; end;\n"
     "function F: String; var p, q, r: Boolean; i, j: Integer;\n"
     "begin\n"
     "  Result := '';\n"
     "  for i := 0 to 1 do for j := 0 to 1 do begin\n"
     "    p := i = 1; q := j = 1;\n"
     "    r := p or q; Result := Result + B(r);\n"
     "    r := p and q; Result := Result + B(r);\n"
     "    Result := Result + B(Id(p or q)) + B(Id(p and q)) + B(p or Id(q)) + B(p and Id(q)) + B(Id(p) or q) "
     "+\n"
     "      B(p xor q) + B(not p or q) + B((p or q) and not (p and q)) + ' ';\n"
     "  end;\n"
     "end;",
     "F", "FFFFFFFFTF TFTFTFTTTT TFTFTFTTFT TTTTTTTFTF "},
    // the same value stored into a global, a field, an element, a var
    // parameter and a variant, passed as const, returned, compared, and as
    // the selector of a case
    {"BooleanOperatorsOfVariablesStoredEverywhere",
     "type TR = record b: Boolean; end;\n"
     "var gB: Boolean;\n"
     "procedure SetIt(var x: Boolean; v: Boolean); begin x := v; end;\n"
     "function Id(const b: Boolean): Boolean; begin Result := b; end;\n"
     "function Fn(p, q: Boolean): Boolean; begin Result := p or q; end;\n"
     "function B(x: Boolean): String; begin if x then Result := 'T' else Result := 'F'; end;\n"
     "function F: String; var p, q, l: Boolean; r: TR; a: array of Boolean; v: Variant;\n"
     "begin\n"
     "  p := True; q := False; SetLength(a, 1);\n"
     "  gB := p or q; r.b := p or q; a[0] := p or q; SetIt(l, p or q); v := p or q;\n"
     "  Result := B(gB) + B(r.b) + B(a[0]) + B(l) + B(Fn(True, False)) + B(Id(p or q)) + B(v) +\n"
     "    B((p or q) = True);\n"
     "  case p or q of True: Result := Result + 'T'; False: Result := Result + 'F'; end;\n"
     "end;",
     "F", "TTTTTTTTT"},
    // The engine's own routines are read when first named: from inside a
    // routine with a type of its own under a name their headings use, by a
    // routine declared before a script routine that stands in for one, and
    // past a local variable of the same name.
    {"HostRoutinesReadWhereFirstNamed",
     "var gD: TDateTime;\n"
     "function G: String; begin Result := Trim(' b '); end;\n"
     "function Trim(const S: String): String; begin Result := '[' + S + ']'; end;\n"
     "function H: String; var Now: Integer; begin Now := 3; Result := IntToStr(Now); end;\n"
     "function F: String;\n"
     "type TDateTime = String;\n"
     "begin\n"
     "  gD := EncodeDate(2024, 2, 29);\n"
     "  Result := G + Trim(' a ') + FormatDateTime('yyyy-mm-dd', gD) + ' ' + IntToStr(Abs(-5)) + ' ' +\n"
     "    FloatToStr(Abs(-2.5)) + H;\n"
     "end;",
     "F", "b[ a ]2024-02-29 5 2.53"},
};

// Each table needs its own prefix, here Engine, because they share one fixture and gtest wants the
// instantiations apart. The lambda replaces the running number by the case's name, giving
// Engine/Programs.Result/Precedence, which can be used as a test filter.
INSTANTIATE_TEST_SUITE_P(Engine, Programs, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Object Pascal as people write it for other compilers: results assigned
// through the function's name, value parameters that are copies whatever the
// argument, the integer and the floating overloads of the host's Abs and Sqr,
// and strings of a fixed greatest length.
const Case kDialectCases[] = {
    {"ResultThroughTheFunctionsName",
     "function Five: Integer; begin Five := 5; end;\n"
     "function Twice(n: Integer): Integer; begin Twice := n * 2; end;\n"
     "function Fact(n: Integer): Int64; begin if n <= 1 then Fact := 1 else Fact := n * Fact(n - 1); end;\n"
     "function Outer: String;\n"
     "  procedure SetIt; begin Outer := 'nested'; end;\n"
     "begin SetIt; end;\n"
     "function F: String; begin F := IntToStr(Five) + ' ' + IntToStr(Twice(4)) + ' ' + IntToStr(Fact(10)) + "
     "' ' + Outer; end;",
     "F", "5 8 3628800 nested"},
    {"ValueParametersAreCopies",
     "type TP = record x: Integer; s: String; end; TA = array[1..3] of Integer;\n"
     "  TH = record p: TP; end;\n"
     "var g: TP; ga: TA; gs: array of TP; gh: TH;\n"
     "procedure M(p: TP); begin p.x := 999; p.s := 'changed'; end;\n"
     "procedure MA(a: TA); begin a[1] := 999; end;\n"
     "procedure ViaVar(var p: TP); begin M(p); end;\n"
     "procedure O(p: TP); overload; begin p.x := 7; end;\n"
     "procedure O(a: TA); overload; begin a[1] := 7; end;\n"
     "function F: String; var l: TP;\n"
     "begin\n"
     "  g.x := 1; g.s := 'g'; ga[1] := 2; SetLength(gs, 1); gs[0].x := 3; gh.p.x := 4; l.x := 5;\n"
     "  M(g); MA(ga); M(gs[0]); M(gh.p); ViaVar(g); M(l); O(g); O(ga);\n"
     "  Result := IntToStr(g.x) + g.s + IntToStr(ga[1]) + IntToStr(gs[0].x) + IntToStr(gh.p.x) + "
     "IntToStr(l.x);\n"
     "end;",
     "F", "1g2345"},
    {"IntegerAndFloatOverloadsOfHostRoutines",
     "function F: String; var i, n: Integer; d: Double;\n"
     "begin\n"
     "  n := -3; d := -2.5;\n"
     "  Result := IntToStr(Abs(-5)) + ' ' + IntToStr(Sqr(7)) + ' ' + FloatToStr(Abs(d)) + ' ' + "
     "FloatToStr(Sqr(1.5)) + ' ' + IntToStr(Abs(n)) + ' ';\n"
     "  for i := 1 to Abs(n) do Result := Result + '.';\n"
     "end;",
     "F", "5 49 2.5 2.25 3 ..."},
    {"ShortStringsAreCut",
     "type TName = string[5]; TR = record n: string[3]; end;\n"
     "var g: string[4];\n"
     "function F: String; var t: TName; r: TR; c: string[1];\n"
     "begin\n"
     "  g := 'abcdefgh'; t := g + 'xyz'; r.n := t; c := 'q';\n"
     "  Result := g + ' ' + t + ' ' + r.n + ' ' + c + ' ' + IntToStr(Length(t));\n"
     "end;",
     "F", "abcd abcdx abc q 5"},
    {"RoutinesNamedBareAreProcedureValues",
     "type TIntFunc = function(x: Integer): Integer; TProc = procedure(var s: String);\n"
     "function Square(x: Integer): Integer; begin Result := x * x; end;\n"
     "function Apply(f: TIntFunc; v: Integer): Integer; begin Result := f(v); end;\n"
     "function Outer(f: TIntFunc): Integer; begin Result := Apply(f, 7); end;\n"
     "procedure AddA(var s: String); begin s := s + 'A'; end;\n"
     "procedure Twice(p: TProc; var s: String); begin p(s); p(s); end;\n"
     "function F: String; var g: TIntFunc; t: String;\n"
     "begin\n"
     "  g := Square; t := '';\n"
     "  Twice(AddA, t);\n"
     "  Result := IntToStr(Apply(Square, 3)) + ' ' + IntToStr(Apply(@Square, 4)) + ' ' + IntToStr(g(5)) + ' "
     "' +\n"
     "    IntToStr(Outer(g)) + ' ' + t;\n"
     "end;",
     "F", "9 16 25 49 AA"},
    {"RoutineWithoutItsArgumentsIsNoStatement",
     "procedure P(x: Integer); begin end;\nfunction F: Integer; begin P; Result := 1; end;", "F",
     "compile: 2:28 Not enough actual parameters"},
    {"TheEnginesNamesMayBeShadowed",
     "uses SysUtils, Variants;\n"
     "function Double(x: Integer): Integer; begin Result := x * 2; end;\n"
     "function Half(x: Integer): Integer; var Single: Integer; begin Single := x div 2; Result := Single; "
     "end;\n"
     "function F: String;\n"
     "begin\n"
     "  Result := IntToStr(Double(21)) + ' ' + IntToStr(Half(9)) + ' ' + BoolToStr(IsLeapYear(2000)) + "
     "BoolToStr(IsLeapYear(1900)) + BoolToStr(IsLeapYear(2024)) + BoolToStr(IsLeapYear(2023));\n"
     "end;",
     "F", "42 4 TrueFalseTrueFalse"},
    {"UnknownUnitIsRefused", "uses NoSuchUnit;\nfunction F: Integer; begin Result := 1; end;", "F",
     "compile: 1:6 Unit 'NoSuchUnit' not found"},
    {"ShortStringLengthOutOfRange", "var s: string[0];\nfunction F: Integer; begin Result := 1; end;", "F",
     "compile: 1:15 String length must lie between 1 and 255"},
};

// In this table ShortStringsAreCut shows where a text is shortened: at each store, by the target's
// own length. 'abcdefgh' stored in a string[4] leaves 'abcd'; adding 'xyz' and storing in a
// string[5] leaves 'abcdx'; storing that in a string[3] leaves 'abc'. ValueParametersAreCopies
// passes a global, an array element, a nested field and a local to procedures that overwrite their
// parameter, and expects the old values 1, 2, 3, 4 and 5 afterwards.
INSTANTIATE_TEST_SUITE_P(Dialect, Programs, ::testing::ValuesIn(kDialectCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Loops whose test is repeated after the body, elements read through a var
// parameter in one instruction, products with a small constant.
const Case kLoopCases[] = {
    {"WhileWithContinueAndBreak",
     "function F: String; var i, n: Integer;\n"
     "begin\n"
     "  i := 0; n := 0; Result := '';\n"
     "  while i < 10 do begin Inc(i); if i mod 2 = 0 then Continue; if i > 7 then Break; n := n + i; end;\n"
     "  while n < 0 do n := 99;\n"
     "  while (i > 0) and (n > 0) do begin Dec(i); n := n - 4; end;\n"
     "  Result := IntToStr(i) + ' ' + IntToStr(n);\n"
     "end;",
     "F", "5 0"},
    {"ElementsThroughAVarParameter",
     "procedure Scan(var a: array of Integer; var lo, hi: Integer; p: Integer);\n"
     "begin while a[lo] < p do Inc(lo); while a[hi] > p do Dec(hi); end;\n"
     "function F: String; var a: array of Integer; lo, hi, i: Integer;\n"
     "begin\n"
     "  SetLength(a, 10); for i := 0 to 9 do a[i] := i * 3;\n"
     "  lo := 0; hi := 9; Scan(a, lo, hi, 15);\n"
     "  Result := IntToStr(lo) + ' ' + IntToStr(hi) + ' ' + IntToStr(a[9] * (-1000));\n"
     "end;",
     "F", "5 5 -27000"},
    {"ElementThroughAVarParameterOutOfBounds",
     "procedure Scan(var a: array of Integer; var i: Integer); begin while a[i] >= 0 do Inc(i); end;\n"
     "function F: Integer; var a: array of Integer; i: Integer;\n"
     "begin SetLength(a, 3); i := 0; Scan(a, i); Result := i; end;",
     "F", "error: Index out of bounds (3) @1"},
    // stores through a var parameter, an element read straight into a variable,
    // a store whose value grows the array on the way
    {"ElementsStoredThroughAVarParameter",
     "var gA: array of Integer;\n"
     "function Grow: Integer; begin SetLength(gA, 8); Result := 5; end;\n"
     "procedure Swap(var a: array of Integer; i, j: Integer); var t: Integer;\n"
     "begin t := a[i]; a[i] := a[j]; a[j] := t; end;\n"
     "procedure Put(var a: array of Integer; i: Integer); begin a[i] := Grow; end;\n"
     "function F: String; var b: array of Integer; x, i: Integer;\n"
     "begin\n"
     "  SetLength(b, 4); for i := 0 to 3 do b[i] := i * 10;\n"
     "  Swap(b, 0, 3); x := b[0]; i := 1; i := b[i];\n"
     "  SetLength(gA, 2); Put(gA, 6);\n"
     "  Result := IntToStr(x) + ' ' + IntToStr(b[3]) + ' ' + IntToStr(i) + ' ' + IntToStr(gA[6]);\n"
     "end;",
     "F", "30 0 10 5"},
    // arrays grown one element at a time, cut and grown again (the new
    // elements empty), of strings and records, shared and then resized
    {"ArraysGrownShrunkAndShared",
     "type TP = record x: Integer; n: String; end;\n"
     "function F: String;\n"
     "var a, b: array of Integer; s: array of String; r: array of TP; i, t: Integer;\n"
     "begin\n"
     "  for i := 1 to 1000 do begin SetLength(a, Length(a) + 1); a[High(a)] := i; end;\n"
     "  t := 0;\n"
     "  for i := 0 to High(a) do t := t + a[i];\n"
     "  SetLength(a, 10);\n"
     "  SetLength(a, 20);\n"
     "  for i := 10 to 19 do t := t + a[i];\n"
     "  SetLength(s, 3); s[0] := 'a'; s[1] := 'b' + s[0]; s[2] := s[1] + 'c';\n"
     "  SetLength(s, 1); SetLength(s, 3);\n"
     "  SetLength(r, 2); r[1].n := 'x'; r[1].x := 4; SetLength(r, 4); r[3].x := 5;\n"
     "  b := a; SetLength(b, 5); b[0] := 99;\n"
     "  SetLength(a, 0);\n"
     "  Result := IntToStr(t) + ' ' + s[0] + '|' + s[1] + '|' + s[2] + ' ' + IntToStr(Length(s)) + ' ' +\n"
     "    r[1].n + IntToStr(r[1].x) + r[3].n + IntToStr(r[3].x) + IntToStr(r[2].x) + ' ' + "
     "IntToStr(Length(a)) +\n"
     "    ' ' + IntToStr(b[0]) + IntToStr(b[1]) + ' ' + IntToStr(Length(b));\n"
     "end;",
     "F", "500500 a|| 3 x450 0 992 5"},
    // arrays of several MiB (their blocks ask for huge pages), grown past
    // their room and cut back: the values stay, new elements are empty
    {"LargeArraysGrownAndCut",
     "function F: String; var a: array of Integer; i: Integer; t, z: Int64;\n"
     "begin\n"
     "  SetLength(a, 300000);\n"
     "  for i := 0 to High(a) do a[i] := i;\n"
     "  SetLength(a, 700000);\n"
     "  t := 0; z := 0;\n"
     "  for i := 0 to 299999 do t := t + a[i];\n"
     "  for i := 300000 to High(a) do z := z + a[i];\n"
     "  SetLength(a, 10); SetLength(a, 400000);\n"
     "  for i := 10 to High(a) do z := z + a[i];\n"
     "  Result := IntToStr(t) + ' ' + IntToStr(z) + ' ' + IntToStr(a[9]) + ' ' + IntToStr(Length(a));\n"
     "end;",
     "F", "44999850000 0 9 400000"},
    // for loops nested, in a routine called from a loop's body and in
    // recursion (each step goes back to its own body), left by Break,
    // Continue, Exit and an exception and entered again, run zero times, with
    // the limit read once, and at the ends of Integer and Int64
    {"ForLoopsNestedCalledLeftAndAtTheEnds",
     "function Depth(n: Integer): Integer; var i: Integer;\n"
     "begin Result := 0; if n = 0 then Exit; for i := 1 to n do Result := Result + Depth(n - 1) + 1; end;\n"
     "function Inner(k: Integer): Integer; var j: Integer; begin for j := k downto 1 do Result := Result + "
     "j; end;\n"
     "function FirstOver(aLimit: Integer): Integer; var i: Integer;\n"
     "begin Result := -1; for i := 1 to 100 do if i * i > aLimit then begin Result := i; Exit; end; end;\n"
     "function F: String; var i, j, n, t: Integer; b, b0: Int64;\n"
     "begin\n"
     "  t := 0; for i := 1 to 3 do for j := 1 to i do t := t + i * 10 + j;\n"
     "  Result := IntToStr(t);\n"
     "  t := 0; for i := 1 to 4 do t := t + Inner(i);\n"
     "  Result := Result + ' ' + IntToStr(t) + ' ' + IntToStr(Depth(3)) + ' ' + IntToStr(FirstOver(50));\n"
     "  n := 3; t := 0; for i := 1 to n do begin n := 10; t := t + 1; end;\n"
     "  for i := 5 to 4 do t := t + 100; for i := 4 downto 5 do t := t + 100;\n"
     "  Result := Result + ' ' + IntToStr(t);\n"
     "  t := 0; for i := 1 to 10 do begin if i = 2 then Continue; if i = 6 then Break; t := t + i; end;\n"
     "  Result := Result + ' ' + IntToStr(t);\n"
     "  t := 0; for i := 2147483645 to 2147483647 do t := t + 1;\n"
     "  for b := 9223372036854775805 to 9223372036854775807 do t := t + 1;\n"
     "  b0 := -9223372036854775807; b0 := b0 - 1; for b := b0 + 2 downto b0 do t := t + 1;\n"
     "  Result := Result + ' ' + IntToStr(t);\n"
     "  t := 0;\n"
     "  for i := 1 to 3 do\n"
     "    try for j := 1 to 5 do begin if j = i then raise Exception.Create('x'); t := t + 1; end;\n"
     "    except t := t + 100; end;\n"
     "  Result := Result + ' ' + IntToStr(t);\n"
     "end;",
     "F", "150 20 15 8 3 13 9 303"},
    // scans that step their index and test the element at it (the step, the
    // fetch and the compare done at once), each comparison, up and down and by
    // two, through a var parameter and of a local array, and one that steps
    // past the end
    {"ScansThatStepTheirIndex",
     "function Scans(var a: array of Integer; p, q: Integer): String; var i: Integer;\n"
     "begin\n"
     "  i := 0; while a[i] < p do Inc(i); Result := IntToStr(i);\n"
     "  i := 9; while a[i] > q do Dec(i); Result := Result + ' ' + IntToStr(i);\n"
     "  i := 0; while a[i] <= q do i := i + 2; Result := Result + ' ' + IntToStr(i);\n"
     "  i := 1; while a[i] <> p do Inc(i); Result := Result + ' ' + IntToStr(i);\n"
     "  i := 0; while a[i] = q do Inc(i); Result := Result + ' ' + IntToStr(i);\n"
     "  i := 9; while a[i] >= p do Dec(i); Result := Result + ' ' + IntToStr(i);\n"
     "end;\n"
     "function F: String; var a: array of Integer; i, p, q: Integer;\n"
     "begin\n"
     "  SetLength(a, 10); for i := 0 to 9 do a[i] := i * i;\n"
     "  p := 49; q := 16;\n"
     "  Result := Scans(a, p, q) + ' |';\n"
     "  i := 0; while a[i] < p do Inc(i); Result := Result + ' ' + IntToStr(i);\n"
     "  i := 9; while a[i] > q do Dec(i); Result := Result + ' ' + IntToStr(i);\n"
     "  i := 0; while a[i] <= q do i := i + 2; Result := Result + ' ' + IntToStr(i);\n"
     "  i := 1; while a[i] <> p do Inc(i); Result := Result + ' ' + IntToStr(i);\n"
     "  q := 0; i := 0; while a[i] = q do Inc(i); Result := Result + ' ' + IntToStr(i);\n"
     "  i := 9; while a[i] >= p do Dec(i); Result := Result + ' ' + IntToStr(i);\n"
     "end;",
     "F", "7 4 6 7 0 6 | 7 4 6 7 1 6"},
    {"ScanThatStepsPastTheEnd",
     "function F: Integer; var a: array of Integer; i, q: Integer;\n"
     "begin\n"
     "  SetLength(a, 4); q := 0; i := 0;\n"
     "  while a[i] >= q do\n"
     "    Inc(i);\n"
     "  Result := i;\n"
     "end;",
     "F", "error: Index out of bounds (4) @4"},
    // scans run as one looping instruction: stopping at the first step, past
    // the end caught (the handler sees the index the scan left), compared
    // with the index itself (each round the new index), in a loop left by
    // Continue and Break, with Exit after it, and a sort that partitions by
    // them (random with repeats, all equal, sorted, reversed, one and two)
    {"ScanLoopsAndTheirEnds",
     "procedure QSort(var a: array of Integer; lo, hi: Integer); var i, j, p, t: Integer;\n"
     "begin\n"
     "  i := lo; j := hi; p := a[(lo + hi) div 2];\n"
     "  repeat\n"
     "    while a[i] < p do Inc(i);\n"
     "    while a[j] > p do Dec(j);\n"
     "    if i <= j then begin t := a[i]; a[i] := a[j]; a[j] := t; Inc(i); Dec(j); end;\n"
     "  until i > j;\n"
     "  if lo < j then QSort(a, lo, j);\n"
     "  if i < hi then QSort(a, i, hi);\n"
     "end;\n"
     "function Sorted(n, kind: Integer): String; var a: array of Integer; i, x, bad: Integer; sum: Int64;\n"
     "begin\n"
     "  SetLength(a, n); x := 7; sum := 0;\n"
     "  for i := 0 to n - 1 do begin\n"
     "    x := (x * 1103515245 + 12345) mod 2147483648;\n"
     "    if kind = 0 then a[i] := x mod 50 else if kind = 1 then a[i] := 3 else if kind = 2 then a[i] := i\n"
     "    else a[i] := n - i;\n"
     "    sum := sum + a[i];\n"
     "  end;\n"
     "  QSort(a, 0, n - 1);\n"
     "  bad := 0; for i := 1 to n - 1 do if a[i - 1] > a[i] then Inc(bad);\n"
     "  for i := 0 to n - 1 do sum := sum - a[i];\n"
     "  Result := IntToStr(bad) + IntToStr(sum) + ':' + IntToStr(a[0]) + '-' + IntToStr(a[n - 1]);\n"
     "end;\n"
     "function FirstOver(var a: array of Integer; p: Integer): Integer;\n"
     "begin Result := 0; while a[Result] <= p do Inc(Result); Exit; Result := -1; end;\n"
     "function F: String; var a: array of Integer; i, k, p, t: Integer;\n"
     "begin\n"
     "  SetLength(a, 6); for i := 0 to 5 do a[i] := i * 10;\n"
     "  p := 5; i := 0; while a[i] < p do Inc(i); Result := IntToStr(i);\n"
     "  p := 1000; i := 0;\n"
     "  try while a[i] < p do Inc(i); except Result := Result + ' ' + IntToStr(i); end;\n"
     "  i := 5; try while a[i] >= 0 do Dec(i); except Result := Result + ' ' + IntToStr(i); end;\n"
     "  for i := 0 to 5 do a[i] := 12 - i * 3;\n"
     "  i := 0; while a[i] > i do Inc(i); Result := Result + ' ' + IntToStr(i);\n"
     "  for i := 0 to 5 do a[i] := i * 10;\n"
     "  t := 0;\n"
     "  for k := 0 to 9 do begin\n"
     "    p := k * 6; i := 0; while a[i] < p do Inc(i);\n"
     "    if k = 2 then Continue; if k = 8 then Break; t := t + i;\n"
     "  end;\n"
     "  Result := Result + ' ' + IntToStr(t) + ' ' + IntToStr(FirstOver(a, 25)) + ' ' + Sorted(500, 0) + ' ' "
     "+\n"
     "    Sorted(100, 1) + ' ' + Sorted(100, 2) + ' ' + Sorted(100, 3) + ' ' + Sorted(1, 0) + ' ' + "
     "Sorted(2, 3);\n"
     "end;",
     "F", "1 6 -1 3 18 3 00:0-49 00:3-3 00:0-99 00:1-100 00:16-16 00:1-2"},
    {"ScanThatStartsPastTheEnd",
     "function F: Integer; var a: array of Integer; i, q: Integer;\n"
     "begin\n"
     "  SetLength(a, 4); q := 0; i := 4;\n"
     "  while a[i] >= q do\n"
     "    Inc(i);\n"
     "  Result := i;\n"
     "end;",
     "F", "error: Index out of bounds (4) @4"},
    {"ScanLoopDownPastTheStart",
     "function Last(var a: array of Integer; p: Integer): Integer;\n"
     "begin\n"
     "  Result := High(a);\n"
     "  while a[Result] > p do\n"
     "    Dec(Result);\n"
     "end;\n"
     "function F: Integer; var a: array of Integer; i: Integer;\n"
     "begin SetLength(a, 3); for i := 0 to 2 do a[i] := 5; Result := Last(a, 0); "
     "end;",
     "F", "error: Index out of bounds (-1) @4"},
    // two elements swapped through a variable (one instruction): through a
    // var parameter and of a local array, an element with itself, the swap
    // entered at its second word (its first statement skipped), the variable
    // that is also an index (not one instruction), and an index out of
    // bounds, caught: the variable is set only when the first one is in
    {"SwapsOfTwoElements",
     "procedure Swap(var a: array of Integer; i, j: Integer); var t: Integer;\n"
     "begin t := a[i]; a[i] := a[j]; a[j] := t; end;\n"
     "function F: String; var a: array of Integer; i, j, t: Integer; c: Boolean;\n"
     "  function Text: String; var k: Integer;\n"
     "  begin Result := ''; for k := 0 to 3 do Result := Result + IntToStr(a[k]); end;\n"
     "begin\n"
     "  SetLength(a, 4); for i := 0 to 3 do a[i] := i + 1;\n"
     "  Swap(a, 0, 3); Swap(a, 1, 1);\n"
     "  i := 1; j := 2; t := a[i]; a[i] := a[j]; a[j] := t;\n"
     "  Result := Text + ' ' + IntToStr(t);\n"
     "  c := False; t := 9; if c then t := a[0]; a[0] := a[3]; a[3] := t;\n"
     "  i := 1; j := 3; i := a[i]; a[i] := a[j]; a[j] := i;\n"
     "  Result := Result + ' ' + Text + ' ' + IntToStr(i);\n"
     "  t := 0; i := 4; j := 0;\n"
     "  try t := a[i]; a[i] := a[j]; a[j] := t; except Result := Result + ' ' + IntToStr(t); end;\n"
     "  i := 0; j := -1;\n"
     "  try t := a[i]; a[i] := a[j]; a[j] := t; except Result := Result + ' ' + IntToStr(t); end;\n"
     "  Result := Result + ' ' + Text;\n"
     "end;",
     "F", "4321 2 1323 3 0 1 1323"},
    {"BooleansComparedWithAndOrOperands",
     "function F: String; var b, c: Integer; x: Boolean;\n"
     "begin\n"
     "  Result := ''; b := 5; c := 3;\n"
     "  x := (b > 1) = ((c < 1) and (b > 0)); Result := Result + BoolToStr(x);\n"
     "  x := (b > 1) <> ((c > 1) and (b > 0)); Result := Result + BoolToStr(x);\n"
     "  x := (b < 1) = ((c > 1) or (b > 0)); Result := Result + BoolToStr(x);\n"
     "  x := (b > 1) xor ((c > 1) and (b > 0)); Result := Result + BoolToStr(x);\n"
     "  x := (b < 1) = (False and (b <> -40000)); Result := Result + BoolToStr(x);\n"
     "  if ((b > 1) and (c > 1)) = ((c < 1) or (b < 0)) then Result := Result + ' no' else Result := Result "
     "+ ' yes';\n"
     "end;",
     "F", "FalseFalseFalseFalseTrue yes"},
    {"ComparesWithLargeConstants",
     "function F: String; var i, n: Integer; b: Int64; c: Integer;\n"
     "begin\n"
     "  Result := ''; b := 5000000000;\n"
     "  for n := 99999 to 100001 do\n"
     "    Result := Result + BoolToStr(n = 100000) + BoolToStr(n <> 100000) + BoolToStr(n < 100000) + "
     "BoolToStr(n <= 100000) + BoolToStr(n > 100000) + BoolToStr(n >= 100000) + ' ';\n"
     "  c := 0; i := 0; while i <= 200000 do begin Inc(c); i := i + 1000; end;\n"
     "  if (b > 4999999999) and (-100000 < -b) = False and (b <> -40000) then Result := Result + "
     "IntToStr(c);\n"
     "end;",
     "F", "FalseTrueTrueTrueFalseFalse TrueFalseFalseTrueFalseTrue FalseTrueFalseFalseTrueTrue 201"},
    {"ConstantsOnTheLeftOfSumsAndProducts",
     "function F: String; var n: Integer; b: Int64;\n"
     "begin\n"
     "  n := 7; b := 3000000000;\n"
     "  Result := IntToStr(3 * n + 1) + ' ' + IntToStr(7 + n) + ' ' + IntToStr(-2 * n) + ' ' + "
     "IntToStr(100000 * n) + "
     "' ' + IntToStr(3 * b) + ' ' + IntToStr(1 - n) + ' ' + IntToStr(2 * 3 * n);\n"
     "end;",
     "F", "22 14 -14 700000 9000000000 -6 42"},
    {"ElementsReadThroughAVarParameterAfterTheirIndex",
     "function Pick(var a: array of Integer; i: Integer): String;\n"
     "begin\n"
     "  Result := IntToStr(a[i + 1] + a[i * 2]);\n"
     "  if a[i] < a[i + 1] then Result := Result + '<' else Result := Result + '>=';\n"
     "  try Result := Result + IntToStr(a[i + 10]); except on E: Exception do Result := Result + ' caught'; "
     "end;\n"
     "end;\n"
     "procedure SiftDown(var a: array of Integer; root, last: Integer);\n"
     "var child, t: Integer;\n"
     "begin\n"
     "  while root * 2 + 1 <= last do begin\n"
     "    child := root * 2 + 1;\n"
     "    if (child + 1 <= last) and (a[child] < a[child + 1]) then child := child + 1;\n"
     "    if a[root] < a[child] then begin t := a[root]; a[root] := a[child]; a[child] := t; root := child; "
     "end\n"
     "    else Exit;\n"
     "  end;\n"
     "end;\n"
     "function F: String; var a: array of Integer; i, last, t: Integer;\n"
     "begin\n"
     "  SetLength(a, 9); for i := 0 to 8 do a[i] := (i * 7) mod 9;\n"
     "  Result := Pick(a, 2) + ' ';\n"
     "  last := High(a);\n"
     "  for i := (last - 1) div 2 downto 0 do SiftDown(a, i, last);\n"
     "  while last > 0 do begin t := a[last]; a[last] := a[0]; a[0] := t; last := last - 1; SiftDown(a, 0, "
     "last); end;\n"
     "  for i := 0 to 8 do Result := Result + IntToStr(a[i]);\n"
     "end;",
     "F", "4>= caught 012345678"},
    {"SwapPastTheEnd",
     "procedure Swap(var a: array of Integer; i, j: Integer); var t: Integer;\n"
     "begin\n"
     "  t := a[i];\n"
     "  a[i] := a[j]; a[j] := t;\n"
     "end;\n"
     "function F: Integer; var a: array of Integer; begin SetLength(a, 3); Swap(a, 2, 3); Result := 0; end;",
     "F", "error: Index out of bounds (3) @4"},
    {"ElementStoredThroughAVarParameterOutOfBounds",
     "procedure Put(var a: array of Integer; i: Integer); begin\n a[i] := 1;\nend;\n"
     "function F: Integer; var a: array of Integer; begin SetLength(a, 3); Put(a, -1); Result := 0; end;",
     "F", "error: Index out of bounds (-1) @2"},
};

// Many expected texts here are lists of loop counts. In the case of nested for loops, 150 is 11,
// then 21 + 22, then 31 + 32 + 33. The 3 comes from a loop whose limit variable is raised to 10
// inside the body, which shows that the limit is read once. The 9 is three rounds each at the top
// of Integer, the top of Int64 and the bottom of Int64, where stepping once more would overflow.
// The last, 303, is 100, 101 and 102 from three loops left by an exception.
INSTANTIATE_TEST_SUITE_P(Loops, Programs, ::testing::ValuesIn(kLoopCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The last pass over the code: jumps onto jumps and returns, moves merged in
// pairs, emptied fetches taken out; each program's paths must still go where
// they went.
const Case kTidyCases[] = {
    // sums stored into their first, their second or both operands (added in
    // place), wrapping round at the end of Int64, of globals, and as a loop's
    // total
    {"SumsStoredIntoTheirOperands",
     "var gT: Int64;\n"
     "function F: String; var x, y, z: Int64; i: Integer;\n"
     "begin\n"
     "  x := 9223372036854775807; y := 1; x := x + y;\n"
     "  z := 5; z := z + z; y := 40; y := z + y;\n"
     "  gT := 7; gT := gT + y;\n"
     "  for i := -3 to 3 do z := z + i;\n"
     "  Result := IntToStr(x) + ' ' + IntToStr(y) + ' ' + IntToStr(z) + ' ' + IntToStr(gT);\n"
     "end;",
     "F", "-9223372036854775808 50 10 57"},
    {"JumpsOntoJumpsAndReturns",
     "function Grade(n: Integer): String;\n"
     "begin\n"
     "  if n > 90 then Result := 'A'\n"
     "  else if n > 80 then Result := 'B'\n"
     "  else if n > 70 then begin if n mod 2 = 0 then Result := 'C+' else Result := 'C' end\n"
     "  else Result := 'D';\n"
     "end;\n"
     "function Find(n: Integer): Integer; var i: Integer;\n"
     "begin\n"
     "  Result := -1;\n"
     "  for i := 0 to 100 do begin\n"
     "    if i * i = n then begin Result := i; Exit; end;\n"
     "    if i * i > n then Break;\n"
     "  end;\n"
     "  Result := Result - 100;\n"
     "end;\n"
     "function Loop(n: Integer): Integer; var i: Integer;\n"
     "begin\n"
     "  Result := 0; i := 0;\n"
     "  while i < n do begin\n"
     "    Inc(i);\n"
     "    if i mod 3 = 0 then Continue else if i mod 5 = 0 then begin Result := Result + 100; Continue; "
     "end;\n"
     "    Result := Result + i;\n"
     "  end;\n"
     "end;\n"
     "function Fin(n: Integer): String;\n"
     "begin\n"
     "  Result := '';\n"
     "  try\n"
     "    if n > 0 then begin Result := 'pos'; Exit; end else Result := 'neg';\n"
     "  finally\n"
     "    Result := Result + '!';\n"
     "  end;\n"
     "  Result := Result + '?';\n"
     "end;\n"
     "function Kind(n: Integer): String;\n"
     "begin\n"
     "  case n of 1: Result := 'one'; 2, 3: Result := 'few'; else if n < 0 then Result := 'neg' else Result "
     ":= "
     "'many'; end;\n"
     "end;\n"
     "function F: String;\n"
     "begin\n"
     "  Result := Grade(95) + Grade(85) + Grade(74) + Grade(75) + Grade(10) + ' ' + IntToStr(Find(49)) + ' ' "
     "+\n"
     "    IntToStr(Find(50)) + ' ' + IntToStr(Loop(10)) + ' ' + Fin(1) + Fin(-1) + ' ' + Kind(1) + Kind(3) "
     "+\n"
     "    Kind(-2) + Kind(9);\n"
     "end;",
     "F", "ABC+CD 7 -101 222 pos!neg!? onefewnegmany"},
    // arguments from locals in every order, one twice, a call's result, a
    // boolean made with jumps; a move that starts a loop stays on its own
    {"MovesIntoNeighbouringRegisters",
     "function Sub(a, b: Integer): Integer; begin Result := a - b; end;\n"
     "function Three(a, b, c: Integer): Integer; begin Result := a * 100 + b * 10 + c; end;\n"
     "function Pick(b: Boolean; x: Integer): Integer; begin if b then Result := x else Result := -x; end;\n"
     "function Both(x: Integer; b: Boolean): Integer; begin if b then Result := x else Result := -x; end;\n"
     "function Rep(n: Integer): Integer; var a, b, c: Integer;\n"
     "begin\n"
     "  c := 0;\n"
     "  a := n;\n"
     "  repeat\n"
     "    b := a;\n"
     "    a := a - 1;\n"
     "    c := c * 10 + b;\n"
     "  until a <= 0;\n"
     "  Result := c;\n"
     "end;\n"
     "function F: String; var x, y, z: Integer; p, q: Boolean;\n"
     "begin\n"
     "  x := 7; y := 3; z := 5; p := True; q := False;\n"
     "  Result := IntToStr(Sub(x, y)) + ' ' + IntToStr(Sub(y, x)) + ' ' + IntToStr(Sub(x, x)) + ' ' +\n"
     "    IntToStr(Three(z, y, x)) + ' ' + IntToStr(Three(x, x, y)) + ' ' + IntToStr(Both(x, p and q)) + ' ' "
     "+\n"
     "    IntToStr(Both(y, p or q)) + ' ' + IntToStr(Pick(x > y, z)) + ' ' + IntToStr(Sub(Sub(x, y), Sub(y, "
     "z))) +\n"
     "    ' ' + IntToStr(Rep(3));\n"
     "end;",
     "F", "4 -4 0 537 773 -7 3 5 6 321"},
    // stores through a var parameter whose values are made with jumps
    {"StoresThroughAVarParameterAroundJumps",
     "procedure Mark(var a: array of Boolean; var b: array of Integer; i, x: Integer);\n"
     "begin\n"
     "  a[i] := (x > 1) and (x < 5);\n"
     "  b[i] := Ord((x > 2) or (x = 0));\n"
     "  if x > 3 then b[i] := b[i] + 10 else b[i] := b[i] - 10;\n"
     "end;\n"
     "function F: String; var a: array of Boolean; b: array of Integer; i: Integer;\n"
     "begin\n"
     "  SetLength(a, 6); SetLength(b, 6);\n"
     "  for i := 0 to 5 do Mark(a, b, i, i);\n"
     "  Result := '';\n"
     "  for i := 0 to 5 do begin\n"
     "    if a[i] then Result := Result + 'T' else Result := Result + 'F';\n"
     "    Result := Result + IntToStr(b[i]) + ' ';\n"
     "  end;\n"
     "end;",
     "F", "F-9 F-10 T-10 T-9 T11 F11 "},
    // the line of a failure after taken-out instructions is still its own
    {"LineOfAFailureAfterTheTidying",
     "procedure Put(var a: array of Integer; i: Integer);\n"
     "begin\n"
     "  a[0] := 1; a[1] := 2;\n"
     "  if i > 0 then a[i] := 3\n"
     "  else\n"
     "    a[i - 5] := 4;\n"
     "end;\n"
     "function F: Integer; var a: array of Integer; begin SetLength(a, 3); Put(a, 1); Put(a, 0); Result := "
     "0; "
     "end;",
     "F", "error: Index out of bounds (-5) @6"},
    // an element fetch and the compare-and-jump of it in one instruction:
    // every comparison, through a var parameter and of a local array, the
    // element as the second operand, the element still in its variable
    // afterwards, scans that stop at once, at the end and run past it
    {"ElementsComparedAsFetched",
     "function Tally(var a: array of Integer; p: Integer): String;\n"
     "var i, lt, le, gt, ge, eq, ne: Integer;\n"
     "begin\n"
     "  lt := 0; le := 0; gt := 0; ge := 0; eq := 0; ne := 0;\n"
     "  for i := 0 to High(a) do begin\n"
     "    if a[i] < p then Inc(lt);\n"
     "    if p > a[i] then Inc(lt);\n"
     "    if a[i] <= p then Inc(le);\n"
     "    if a[i] > p then Inc(gt);\n"
     "    if a[i] >= p then Inc(ge);\n"
     "    if a[i] = p then Inc(eq);\n"
     "    if a[i] <> p then Inc(ne);\n"
     "  end;\n"
     "  Result := IntToStr(lt) + IntToStr(le) + IntToStr(gt) + IntToStr(ge) + IntToStr(eq) + IntToStr(ne);\n"
     "end;\n"
     "function Scan(var a: array of Integer; p: Integer): Integer;\n"
     "begin\n"
     "  Result := 0;\n"
     "  while a[Result] < p do Inc(Result);\n"
     "end;\n"
     "function F: String;\n"
     "var a: array of Integer; i, x, y, lt, ge, eq: Integer;\n"
     "begin\n"
     "  SetLength(a, 5);\n"
     "  for i := 0 to 4 do a[i] := i * 2;\n"
     "  lt := 0; ge := 0; eq := 0; y := 4;\n"
     "  for i := 0 to 4 do begin\n"
     "    if a[i] < y then Inc(lt);\n"
     "    if a[i] >= y then Inc(ge);\n"
     "    if y <= a[i] then Inc(ge);\n"
     "    if a[i] = y then Inc(eq);\n"
     "    x := a[i];\n"
     "    if x > y then x := x + 100;\n"
     "  end;\n"
     "  Result := Tally(a, 4) + ' ' + IntToStr(lt) + IntToStr(ge) + IntToStr(eq) + ' ' + IntToStr(x) + ' ' "
     "+\n"
     "    IntToStr(Scan(a, 5)) + ' ' + IntToStr(Scan(a, 0)) + ' ' + IntToStr(Scan(a, 8));\n"
     "end;",
     "F", "432314 261 108 3 0 4"},
    {"ElementComparedAsFetchedOutOfBounds",
     "function Scan(var a: array of Integer; p: Integer): Integer;\n"
     "begin\n"
     "  Result := 0;\n"
     "  while a[Result] < p do Inc(Result);\n"
     "end;\n"
     "function F: Integer; var a: array of Integer; begin SetLength(a, 3); Result := Scan(a, 1); end;",
     "F", "error: Index out of bounds (3) @4"},
    // products, quotients and remainders by constants from the table: the
    // same values as by a variable holding them (wrapping, signs), and the
    // divisors 0 and -1 still checked at run time
    {"ArithmeticByTableConstants",
     "function F: String;\n"
     "var x, y, m, k3, k100000, km100000, k7: Int64; i: Integer;\n"
     "begin\n"
     "  x := 9223372036854775807; y := -7; i := 40000; k3 := 3; k100000 := 100000; km100000 := -100000;\n"
     "  k7 := 7;\n"
     "  Result := IntToStr(x * 3) + ' ' + IntToStr(x * k3) + ' ' + IntToStr(x * 1103515245) + ' ' +\n"
     "    IntToStr(y div 2) + IntToStr(y mod 2) + ' ' + IntToStr(y div (-2)) + IntToStr(y mod (-2)) + ' ' +\n"
     "    IntToStr(y * (-100000)) + ' ' + IntToStr(y * km100000) + ' ' + IntToStr(i * 100000) + ' ' +\n"
     "    IntToStr(x div 100000) + ' ' + IntToStr(x mod 100000) + ' ' + IntToStr(x div k100000) + ' ' +\n"
     "    IntToStr(x mod k100000);\n"
     "  m := 100;\n"
     "  m := m mod 7;\n"
     "  x := x div 1000000000;\n"
     "  Result := Result + ' ' + IntToStr(m) + ' ' + IntToStr(x) + ' ' + IntToStr(100 mod k7);\n"
     "end;",
     "F",
     "9223372036854775805 9223372036854775805 9223372035751260563 -3-1 3-1 700000 700000 4000000000 "
     "92233720368547 75807 92233720368547 75807 2 9223372036 2"},
    {"DivisionByTheConstantZero",
     "function F: Int64; var x: Int64;\nbegin\n  x := 5;\n  Result := x div 0;\nend;", "F",
     "error: Division by zero @4"},
    {"LowestInt64DividedByTheConstantMinusOne",
     "function F: Int64; var x: Int64;\nbegin\n  x := -9223372036854775807 - 1;\n  Result := x div "
     "(-1);\nend;",
     "F", "error: Integer overflow @4"},
};

// These programs check that control still arrives where the source says. Loop(10) adds 1, 2, 4, 7
// and 8 to get 22, skips the multiples of 3 and adds 100 each for 5 and 10, which makes 222.
// Find(50) breaks at i = 8, since 64 is greater than 50, and so runs on to -1 - 100 = -101, while
// Find(49) leaves by Exit with 7 and misses that subtraction.
INSTANTIATE_TEST_SUITE_P(Tidied, Programs, ::testing::ValuesIn(kTidyCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Routines declared inside routines reach the parameters and locals of every
// routine around them, each activation its own.
const Case kNestedCases[] = {
    {"ThreeLevelsRecursionAndSiblings",
     "function Walk(aText: String; aDepth: Integer): String;\n"
     "var lCount: Integer; lLog: String;\n"
     "  procedure Note(const s: String); begin lLog := lLog + s; Inc(lCount); end;\n"
     "  function Level2(n: Integer): Integer;\n"
     "  var lLocal: Integer;\n"
     "    function Level3(m: Integer): Integer;\n"
     "    begin\n"
     "      Note(aText[m]); lLocal := lLocal + m;\n"
     "      if m > 1 then Result := Level3(m - 1) + m else Result := 1;\n"
     "    end;\n"
     "  begin lLocal := 100; Result := Level3(n) + lLocal; end;\n"
     "begin lCount := 0; Result := IntToStr(Level2(aDepth)) + ':' + lLog + ':' + IntToStr(lCount); end;\n"
     "function F: String; begin Result := Walk('abc', 3); end;",
     "F", "112:cba:3"},
    // each activation of the outer routine is the one its nested routine sees
    {"OuterRecursion",
     "function Fact(n: Integer): Integer;\n"
     "  function Down: Integer; begin if n <= 1 then Result := 1 else Result := n * Fact(n - 1); end;\n"
     "begin Result := Down; end;\nfunction F: Integer; begin Result := Fact(5); end;",
     "F", "120"},
    {"OuterVarParameters",
     "procedure Split(const s: String; var aLeft: String; var aCount: Integer);\nvar p: Integer;\n"
     "  procedure Take(i: Integer); begin aLeft := Copy(s, 1, i - 1); Inc(aCount); end;\n"
     "begin p := Pos('=', s); if p > 0 then Take(p); end;\n"
     "function F: String; var l: String; c: Integer; begin c := 5; Split('k=v', l, c); Result := l + "
     "IntToStr(c); end;",
     "F", "k6"},
    {"ShadowingRecordsAndCharsOfOuterStrings",
     "type TP = record X: Integer; end;\nfunction F: String;\nvar r: TP; s: String; x: Integer;\n"
     "  procedure Set1; var x: Integer; begin x := 7; r.X := x; s[2] := 'Z'; end;\n"
     "begin x := 1; s := 'abc'; Set1; Result := IntToStr(r.X) + s + IntToStr(x); end;",
     "F", "7aZc1"},
    {"OuterResult",
     "function F: String;\n  procedure Add(const s: String); begin Result := Result + s; end;\n"
     "begin Add('a'); Add('b'); end;",
     "F", "ab"},
    {"ForwardSiblings",
     "function F: Integer;\n  function IsOdd(n: Integer): Boolean; forward;\n"
     "  function IsEven(n: Integer): Boolean; begin if n = 0 then Result := True else Result := IsOdd(n - "
     "1); end;\n"
     "  function IsOdd(n: Integer): Boolean; begin if n = 0 then Result := False else Result := IsEven(n - "
     "1); end;\n"
     "begin if IsEven(10) and IsOdd(7) then Result := 1 else Result := 0; end;",
     "F", "1"},
    {"ExceptionLeavesTheNestedRoutine",
     "function F: String;\nvar lStep: String;\n"
     "  procedure Fail; begin lStep := 'in'; EUsr('nested'); lStep := 'after'; end;\n"
     "begin try Fail; except on E: Exception do Result := lStep + '/' + E.Message; end; end;",
     "F", "in/nested."},
    {"RunTimeErrorRowInsideTheNestedRoutine",
     "function F: Integer;\nvar a, b: Integer;\n  function Divide: Integer;\n  begin\n    Result := a div "
     "b;\n  end;\nbegin a := 1; b := 0; Result := Divide; end;",
     "F", "error: Division by zero @5"},
    {"NoProcedureValueOfANestedRoutine",
     "type TP = procedure;\nprocedure P;\n  procedure Q; begin end;\nvar v: TP;\nbegin\n  v := @Q;\nend;",
     "P", "compile: 6:9 A nested routine cannot be used as a procedure value"},
    {"OuterVariableIsNoLoopControl",
     "procedure P;\nvar i: Integer;\n  procedure Q;\n  begin\n    for i := 1 to 2 do ;\n  end;\nbegin Q; "
     "end;",
     "P", "compile: 5:9 For loop control variable must be a local variable"},
    {"UnsatisfiedNestedForward", "procedure P;\n  procedure Q; forward;\nbegin\n  Q;\nend;", "P",
     "compile: 3:1 Unsatisfied forward declaration 'Q'"},
    {"LaterLocalsAreNotInScope",
     "procedure P;\n  procedure Q;\n  begin\n    Later := 1;\n  end;\nvar Later: Integer;\nbegin Q; end;",
     "P", "compile: 4:5 Unknown identifier 'Later'"},
};

// In the first case, Walk('abc', 3) sets lLocal to 100, and three nested calls of Level3 add 3, 2
// and 1 to it, giving 106. The calls themselves return 3 + 2 + 1 = 6, so the number is 112. The
// log reads 'cba' because each call notes its character before it goes deeper. A wrong link to an
// outer frame would change the sum, the log or the count.
INSTANTIATE_TEST_SUITE_P(Nested, Programs, ::testing::ValuesIn(kNestedCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Sets of Char and Byte and other sets of up to 256 members.
const Case kBigSetCases[] = {
    {"MembersOperatorsAndComparisons",
     "type TChars = set of Char;\nvar gSeen: TChars;\nfunction F: String;\n"
     "var s: TChars; b: set of Byte; c: Char; i: Integer;\nbegin\n"
     "  s := ['a'..'c']; Include(s, 'x'); Exclude(s, 'b');\n"
     "  for i := 0 to 255 do if Chr(i) in s then Result := Result + Chr(i);\n"
     "  b := [1, 200, 255];\n"
     "  if (200 in b) and (255 in b) and not (100 in b) and not (0 in b) then Result := Result + '|b';\n"
     "  if s * ['a', 'x', 'z'] = ['x', 'a'] then Result := Result + '|*';\n"
     "  if (['a'] <= s) and (s >= ['c', 'x']) and not (s <= ['a']) then Result := Result + '|<=';\n"
     "  if (s - ['a'..'z'] = []) and (s <> []) then Result := Result + '|empty';\n"
     "  c := 'q'; i := 5;\n"
     "  if (c in ['p'..'r', Chr(i)]) and (Chr(5) in ['p'..'r', Chr(i)]) and not ('s' in ['p'..'r', Chr(i)]) "
     "then Result := Result + '|var';\n"
     "  gSeen := gSeen + [c];\n"
     "  if 'q' in gSeen then Result := Result + '|g';\n"
     "end;",
     "F", "acx|b|*|<=|empty|var|g"},
    {"ConstantsParametersResultsAndCopies",
     "type TChars = set of Char;\nconst cIdent = ['a'..'z', 'A'..'Z', '_'];\n"
     "function Digits: TChars; begin Result := ['0'..'9']; end;\n"
     "function IsIdent(const s: String; const aMore: TChars): Boolean; var i: Integer;\n"
     "begin Result := s <> ''; for i := 1 to Length(s) do if not (s[i] in cIdent + aMore) then Result := "
     "False; end;\n"
     "function F: String; var a, b: TChars;\nbegin\n"
     "  if IsIdent('Ab_9', Digits) and not IsIdent('Ab-9', Digits) and not IsIdent('x9', []) then Result := "
     "'ident';\n"
     "  a := ['a']; b := a; Include(b, 'b');\n"
     "  if 'b' in a then Result := Result + '|shared' else Result := Result + '|copied';\n"
     "end;",
     "F", "ident|copied"},
    {"SubrangeAndSmallConstantsWiden",
     "function F: String; var s: set of 0..100; i: Integer;\nbegin\n"
     "  s := [1, 2]; s := s + [70, 99];\n"
     "  for i := 0 to 100 do if i in s then Result := Result + IntToStr(i) + ',';\n"
     "end;",
     "F", "1,2,70,99,"},
    {"MemberOutOfRangeAtRunTime",
     "function F: Boolean; var b: set of Byte; i: Integer;\nbegin i := 300;\n  b := [i];\n Result := 1 in "
     "b; end;",
     "F", "error: Set member out of range @3"},
    {"ConstantMemberOutOfRange", "procedure P;\nvar s: set of Byte;\nbegin\n  s := [1, 256];\nend;", "P",
     "compile: 4:8 Set members must lie between 0 and 255"},
    {"NoVariantOfABigSet", "function F: Variant; var s: set of Char;\nbegin\n  Result := s;\nend;", "F",
     "compile: 3:3 Incompatible types: 'SET OF CHAR' and 'VARIANT'"},
    // every comparison Free Pascal takes on sets, and >< (the members of one
    // of the two only) on small and big sets, constant or not
    {"ComparisonsAndSymmetricDifference",
     "type TDay = (dMon, dTue, dWed, dThu, dFri); TDays = set of TDay;\n"
     "const cOdd = [dMon, dWed] >< [dWed, dFri];\n"
     "function F: String; var a, b, c: TDays; x, y: set of Char;\nbegin\n"
     "  a := [dMon, dTue]; b := [dMon, dTue, dWed]; c := [dTue, dMon];\n"
     "  if a = c then Result := Result + '=';\n"
     "  if a <> b then Result := Result + '<>';\n"
     "  if (a <= b) and (b >= a) and (a <= a) and (a >= c) then Result := Result + '<=>=';\n"
     "  if not (b <= a) and not (a >= b) then Result := Result + '!';\n"
     "  if dWed in b then Result := Result + 'in';\n"
     "  c := a >< [dTue, dFri];\n"
     "  if (c = [dMon, dFri]) and (a >< a = []) and (cOdd = [dMon, dFri]) then Result := Result + '|><';\n"
     "  x := ['a'..'e']; y := ['c'..'z'];\n"
     "  if x >< y = ['a', 'b', 'f'..'z'] then Result := Result + '|big><';\n"
     "  if (x >< x = []) and (x >< [] = x) and (['a'] >< ['a', 'z'] = ['z']) then Result := Result + "
     "'|empty';\n"
     "  if (x <> y) and (['c', 'd'] <= x) and (y >= ['z']) and not (x <= y) then Result := Result + '|big';\n"
     "end;",
     "F", "=<><=>=!in|><|big><|empty|big"},
    {"SymmetricDifferenceTakesSetsOnly", "function F: Integer;\nbegin\n  Result := 6 >< 3;\nend;", "F",
     "compile: 3:15 Incompatible types: 'INTEGER' and 'INTEGER'"},
    {"BigAndSmallSetsDoNotMix",
     "type TDay = (dMon, dTue);\nfunction F: Boolean; var d: set of TDay; c: set of Char;\nbegin\n  c := "
     "d;\nend;",
     "F", "compile: 4:3 Incompatible types: 'SET OF TDAY' and 'SET OF CHAR'"},
};

// The same bad member is caught at two different times: the constant 256 is refused by the
// compiler, the variable holding 300 only when the set is built. The operator >< keeps what is in
// exactly one of the two sets, so ['a'..'e'] >< ['c'..'z'] loses c, d and e and leaves a, b and f
// to z.
INSTANTIATE_TEST_SUITE_P(BigSets, Programs, ::testing::ValuesIn(kBigSetCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Characters of strings inside arrays and records that belong to globals:
// read and written in place, the variable's own string changed and no other.
const Case kStringCharCases[] = {
    {"OfGlobalArrayElements",
     "var gA: array[1..3] of String;\n    gD: array of String;\nfunction F: String;\nbegin\n"
     "  gA[1] := 'lit'; gA[1][2] := 'X'; gA[2] := 'hello';\n"
     "  SetLength(gD, 2); gD[1] := 'abc'; gD[1][3] := 'Z';\n"
     "  Result := gA[1] + gA[2][1] + gA[2][5] + gD[1];\nend;",
     "F", "lXthoabZ"},
    {"OfNestedArraysAndRecords",
     "type TRec = record S: String; Arr: array[1..2] of String; end;\n"
     "var gM: array[1..2] of array[1..2] of String; gR: TRec; gRs: array of TRec;\n"
     "function F: String; var i: Integer;\nbegin\n"
     "  gM[2][1] := 'abc'; gM[2][1][2] := 'Y'; gR.Arr[2] := 'xyz'; gR.Arr[2][3] := 'Q';\n"
     "  SetLength(gRs, 3);\n"
     "  for i := 0 to 2 do begin gRs[i].S := 'abc'; gRs[i].S[1] := Chr(Ord('A') + i); end;\n"
     "  Result := gM[2][1] + gR.Arr[2] + gRs[0].S + gRs[1].S + gRs[2].S;\nend;",
     "F", "aYcxyQAbcBbcCbc"},
    {"CopiesKeepTheirText",
     "var gA: array[1..2] of String;\nfunction F: String; var s: String; i: Integer;\nbegin\n"
     "  gA[1] := 'same'; s := gA[1]; gA[1][1] := 'X';\n"
     "  gA[2] := 'aaaaa'; for i := 1 to 5 do gA[2][i] := Chr(Ord('0') + i);\n"
     "  Result := s + ' ' + gA[1] + ' ' + gA[2];\nend;",
     "F", "same Xame 12345"},
};

// Strings may share their text until one is changed, so a store into a single character must first
// give the variable a text of its own. In the last case `s` was copied from the element before its
// first letter became X, and has to read 'same' next to 'Xame'. In the loop over records, the same
// literal 'abc' is assigned three times and must come back unchanged each time.
INSTANTIATE_TEST_SUITE_P(StringChars, Programs, ::testing::ValuesIn(kStringCharCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// External routines reach code only through the host's resolver, which sees
// the library and the symbol as written and the parameters' kinds.
TEST(Engine, ExternalRoutinesAreBoundByTheHostsResolver) {
    // The program declares two externals: Twice, bound under another symbol name, and Bump, bound
    // under its own. It is loaded once without a resolver and once with one, and then a second
    // program asks for a symbol that the resolver does not know.
    Compiler comp;
    CompileOptions o;
    o.registries = {&TestHost()};
    Module m;
    // Compiling succeeds with no resolver in sight. An external routine is only recorded in the
    // module at this stage, and whether it can be bound is decided when an executer loads it.
    ASSERT_TRUE(
        comp.Compile("function Twice(x: Integer): Integer; external 'mathx' name 'twice_it';\n"
                     "procedure Bump(var x: Int64); external 'mathx.dll' stdcall;\n"
                     "function F: Integer; var b: Int64; begin b := 1; Bump(b); Result := Twice(20) + "
                     "b; end;",
                     o, m))
        << comp.MessagesText();
    {
        // With no resolver set, Load itself fails, so a program with an unbound routine does not
        // even start. The message names the library as the script wrote it, with its ".dll".
        Executer ex({&TestHost()});
        EXPECT_FALSE(ex.Load(m));
        EXPECT_EQ(ex.LastErrorMessage(), "External routine Bump of library mathx.dll cannot be bound here");
    }
    std::vector<std::string> seen;
    auto resolver = [&](const ImportRef& imp) -> HostFn {
        // An import without parameters is turned down here, which also keeps params[0] below
        // valid. The function Gone further down takes this way out.
        if (imp.params.empty()) return {};
        // `cls` carries the library and `name` the symbol. For Twice that is 'twice_it' from the
        // NAME clause and not the name it has in the script.
        seen.push_back(imp.cls + "/" + imp.name + "/" + imp.params[0].typeName +
                       (imp.params[0].mode == ParamMode::Var ? " var" : ""));
        // The host function sees the arguments as for a registered routine: Int(0) is the first
        // one, and Return sets the result.
        if (imp.name == "twice_it") return [](HostCall& c) { c.Return(c.Int(0) * 2); };
        // Bump has no result; it writes the raised value back into its var parameter at position
        // 0.
        if (imp.name == "Bump") return [](HostCall& c) { c.SetInt(0, c.Int(0) + 1); };
        return {};
    };
    Executer ex({&TestHost()});
    // The resolver has to be in place before Load, because that is where the routines are bound.
    ex.SetExternalResolver(resolver);
    ASSERT_TRUE(ex.Load(m)) << ex.LastErrorMessage();
    // Bump is asked for first although the script declares it second, so the order of these
    // requests does not follow the source. The parameter types arrive in capitals, whatever the
    // script's spelling.
    EXPECT_EQ(seen, (std::vector<std::string>{"mathx.dll/Bump/INT64 var", "mathx/twice_it/INTEGER"}));
    std::vector<Arg> none;
    Arg r;
    ASSERT_TRUE(ex.Run("F", none, &r)) << ex.LastErrorMessage();
    // Bump raises b from 1 to 2, then Twice(20) gives 40, and the sum is 42. The var parameter's
    // new value must be back in `b` before the addition.
    EXPECT_EQ(r.value.AsInteger(), 42);

    // This module is sound as far as the compiler can tell; only the host can know that the
    // library has no such symbol.
    Module unknown;
    ASSERT_TRUE(
        comp.Compile("function Gone: Integer; external 'mathx';\nfunction F: Integer; begin Result := "
                     "Gone; end;",
                     o, unknown));
    Executer ex2({&TestHost()});
    ex2.SetExternalResolver(resolver);
    EXPECT_FALSE(ex2.Load(unknown));
    // A resolver that answers with an empty function leads to "not found", whereas having no
    // resolver at all leads to "cannot be bound here". The two messages let a user tell a wrong
    // name from a host that binds nothing.
    EXPECT_EQ(ex2.LastErrorMessage(), "External routine Gone of library mathx not found");
}

// What may cross the border to an external routine is settled by the compiler, at the parameter
// that breaks the rule. A record cannot pass, nor can a String by var; the declaration must stand
// outside routines, and the library name is required.
const Case kExternalCases[] = {
    {"ExternalRecordParameter",
     "type TP = record X: Integer; end;\nprocedure Take(a: TP); external 'lib';\nprocedure P; begin end;",
     "P", "compile: 2:24 Type TP of parameter a cannot pass to an external routine"},
    {"ExternalVarString", "procedure Take(var s: String); external 'lib';\nprocedure P; begin end;", "P",
     "compile: 1:32 Type STRING of parameter s cannot pass to an external routine"},
    {"ExternalInsideARoutine", "procedure P;\n  function Q: Integer; external 'lib';\nbegin end;", "P",
     "compile: 2:24 External routines must be declared outside routines"},
    {"ExternalWithoutLibrary", "function Q: Integer; external;\nprocedure P; begin end;", "P",
     "compile: 1:30 Library name expected"},
};

// RunCase sets no resolver, which does not matter for this table: each of its cases stops at a
// compile error, and the library 'lib' is not looked for.
INSTANTIATE_TEST_SUITE_P(External, Programs, ::testing::ValuesIn(kExternalCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// A nested routine needs the frame of the one around it, so the host has no way to call it by
// itself. Such a routine must be hidden from the list of procedures, from HasProcedure, from Run
// and from the compiler's verify hook.
TEST(Engine, NestedRoutinesAreNoEntryPoints) {
    Compiler comp;
    CompileOptions o;
    o.registries = {&TestHost()};
    std::vector<std::string> verified;
    // The hook is called with a routine's description and returns true to accept it. It records
    // the names so that the test can see which routines it was shown.
    o.verify = [&](const ProcInfo& p, std::string&) {
        verified.push_back(p.name);
        return true;
    };
    Module m;
    ASSERT_TRUE(comp.Compile("procedure Outer;\n  procedure Inner; begin end;\nbegin Inner; end;", o, m))
        << comp.MessagesText();
    Executer ex({&TestHost()});
    ASSERT_TRUE(ex.Load(m));
    EXPECT_EQ(ex.Procedures(), std::vector<std::string>{"Outer"});
    EXPECT_EQ(verified, std::vector<std::string>{"Outer"});
    // The plain name, the qualified name and the qualified name in capitals are tried, since
    // procedure names are matched without regard to case.
    for (const char* name : {"Inner", "Outer.Inner", "OUTER.INNER"}) {
        EXPECT_FALSE(ex.HasProcedure(name)) << name;
        EXPECT_FALSE(ex.Run(name)) << name;
        // The reason matters as much as the failure: an unknown name must give ProcNotFound, and
        // not look like an error inside a script.
        EXPECT_EQ(ex.LastError(), ErrorCode::ProcNotFound) << name;
    }
    // Inner is hidden only from the host. Outer still calls it, and the failed calls before have
    // not harmed the executer.
    EXPECT_TRUE(ex.Run("Outer"));
}

TEST(Engine, ConditionalsIncludesAndUnits) {
    // The program picks one constant by a define and leaves out a function by another. It also has
    // an include that cannot be found, inside a branch that is not taken, so skipped text must not
    // be acted on. The expected field stays empty because the results are compared below, once for
    // each set of defines.
    Case c{"Cond",
           "{$I common}\n{$IFDEF VORLANE}\nconst cEnv = 'platform';\n{$ELSE}\nconst cEnv = "
           "'other';\n{$ENDIF}\n{$IFNDEF DEBUG}\nfunction Mode: String; begin Result := 'release'; "
           "end;\n{$ENDIF}\n{@RULE 12} // comment\n{$IFDEF NOTDEFINED}\n{$I missing}\n{$ENDIF}\nfunction "
           "Env: String;\nbegin\n  Result := cEnv + '/' + CommonName + '/' + Mode;\nend;",
           "Env", ""};
    // CommonName, which returns 'c', comes from the included text, and Mode is there because DEBUG
    // is not defined.
    EXPECT_EQ(RunCase(c, {"VORLANE"}), "platform/c/release");
    // The define is given in small letters and still matches. With DEBUG set the function Mode is
    // gone, and the error is reported at its use. Row 16 counts the skipped lines of the program
    // but none of the included text, so the position fits the file the author sees.
    EXPECT_EQ(RunCase(c, {"vorlane", "DEBUG"}), "compile: 16:45 Unknown identifier 'Mode'");
}

// One executer is used for several calls in a row. The test follows what must carry over from call
// to call, the globals, and what comes back to the host: var arguments, also after a failure, and
// the exception with its class.
TEST(Engine, GlobalsPersistVarArgsAndHostExceptionClass) {
    Compiler comp;
    CompileOptions o;
    o.registries = {&TestHost()};
    Module m;
    ASSERT_TRUE(comp.Compile(
        "var gLog: String;\nprocedure Add(const s: String); begin gLog := gLog + s; end;\n"
        "function GetLog: String; begin Result := gLog; end;\n"
        "procedure Split(const aStr: String; var aLeft, aRight: String; var aCount: Integer); var p: "
        "Integer; begin Inc(aCount); p := Pos('=', aStr); if p = 0 then begin aLeft := aStr; aRight := ''; "
        "end else begin aLeft := Copy(aStr, 1, p - 1); aRight := Copy(aStr, p + 1, Length(aStr)); end; end;\n"
        "procedure Filter(var aAccept: Boolean); begin try aAccept := False; EDev('stop'); except raise; "
        "end; end;",
        o, m))
        << comp.MessagesText();
    Executer ex({&TestHost()});
    ASSERT_TRUE(ex.Load(m));
    // The host may spell a procedure name in whatever case it likes; the script wrote GetLog.
    EXPECT_TRUE(ex.HasProcedure("getlog"));
    // "!MAIN" is no procedure of the script, so the host is told that it does not exist.
    EXPECT_FALSE(ex.HasProcedure("!MAIN"));
    std::vector<Arg> a{Arg(Variant("P"))};
    // The two calls reach the same procedure under different spellings. Since the global gLog is
    // kept between runs, the second appends to what the first left, and the log reads "PP".
    ASSERT_TRUE(ex.Run("ADD", a));
    ASSERT_TRUE(ex.Run("add", a));
    std::vector<Arg> none;
    Arg r;
    ASSERT_TRUE(ex.Run("GetLog", none, &r));
    EXPECT_EQ(r.value.AsString(), "PP");
    // There is one Arg for each parameter, var parameters included, as their new values are
    // written into this same vector. The text is cut at its first '=', at position 4, so the left
    // part is "KEY" and the right part "A=B" still contains a '='. The count goes in as 4 and
    // comes back as 5.
    std::vector<Arg> s{Arg(Variant("KEY=A=B")), Arg(Variant("")), Arg(Variant("")), Arg(Variant(4))};
    ASSERT_TRUE(ex.Run("Split", s));
    EXPECT_EQ(s[1].value.AsString(), "KEY");
    EXPECT_EQ(s[2].value.AsString(), "A=B");
    EXPECT_EQ(s[3].value.AsInteger(), 5);
    // Filter sets its var parameter to False, raises through EDev and raises again from its
    // handler, so the run fails after the argument has already changed.
    std::vector<Arg> f{Arg(Variant(true))};
    EXPECT_FALSE(ex.Run("Filter", f));
    EXPECT_EQ(f[0].value.AsBoolean(), false); // copied back after the failure
    // The exception stays available after the run has returned, so the host can look at its class
    // and message.
    ASSERT_NE(ex.LastExceptionObject(), nullptr);
    EXPECT_STREQ(ex.LastExceptionObject()->ClassName(), "EDeveloper");
    EXPECT_EQ(ex.LastExceptionObject()->Message(), "stop.");
    // Rethrowing gives the host a C++ exception of the original type, which its own catch clauses
    // can handle as if the script had not been in between.
    EXPECT_THROW(ex.RethrowLastException(), EDeveloper);
}

// A script that does not end by itself must still be stoppable, by another thread or by the clock.
// Each procedure loops in a different way, because every kind of backward step in the code has to
// notice the request.
TEST(Engine, TheHostStopsARunningScriptFromAnotherThreadOrByADeadline) {
    Compiler comp;
    CompileOptions o;
    o.registries = {&TestHost()};
    Module m;
    // WhileLoop has a handler inside its loop that would swallow an ordinary error and carry on.
    // ForLoop counts towards a limit it cannot reach in any useful time. Calls goes four
    // activations deep and comes back, round after round. Threaded chains jumps onto jumps, and
    // One is there to show that the executer still works afterwards.
    ASSERT_TRUE(comp.Compile(
        "var gCount: Integer;\n"
        "procedure WhileLoop; begin while True do try gCount := gCount + 1; except gCount := -1; end; end;\n"
        "procedure RepeatLoop; begin repeat gCount := gCount + 1; until gCount < 0; end;\n"
        "procedure ForLoop; var i: Int64; begin for i := 1 to 9223372036854775806 do gCount := i; end;\n"
        "procedure Deep(n: Integer); begin if n > 0 then Deep(n - 1) else gCount := gCount + 1; end;\n"
        "procedure Calls; begin while True do Deep(3); end;\n"
        "procedure Threaded; var i: Integer; begin i := 0; while True do if i > 5 then i := 0 else Inc(i); "
        "end;\n"
        // a scan that steps by nothing never ends: the scan loop itself must look at the flag
        "procedure Scan; var a: array of Integer; i, p: Integer;\n"
        "begin SetLength(a, 2); i := 0; p := 1; while a[i] < p do i := i + 0; end;\n"
        "function One: Integer; begin Result := 1; end;",
        o, m))
        << comp.MessagesText();
    Executer ex({&TestHost()});
    ASSERT_TRUE(ex.Load(m));
    for (const char* proc : {"WhileLoop", "RepeatLoop", "ForLoop", "Calls", "Threaded", "Scan"}) {
        SCOPED_TRACE(proc);
        // The pause of 50 milliseconds lets Run get under way first, so that the request meets a
        // running loop and not an idle executer.
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ex.Interrupt();
        });
        // EXPECT and not ASSERT, because control has to go on to the join below: leaving the
        // function with the thread still joinable would end the whole test program.
        EXPECT_FALSE(ex.Run(proc)); // the script's own handler does not catch the stop
        // The thread is finished before the checks, so nothing touches the executer from the other
        // side while its state is read or while it runs One.
        stopper.join();
        // Being stopped has its own error code, which lets the host tell it from a failure of the
        // script.
        EXPECT_EQ(ex.LastError(), ErrorCode::Stopped);
        EXPECT_EQ(ex.LastErrorMessage(), "Script stopped");
        EXPECT_FALSE(ex.InterruptRequested()); // the request ended with the run
        Arg r;
        std::vector<Arg> none;
        // The stop must not stick to the executer. The next run starts normally and returns its
        // value.
        ASSERT_TRUE(ex.Run("One", none, &r));
        EXPECT_EQ(r.value.AsInteger(), 1);
    }
    // a deadline set before the run is a time limit for it, kept within a
    // few polls of the clock (and a loaded machine's slack)
    for (const char* proc : {"WhileLoop", "ForLoop", "Calls", "Threaded", "Scan"}) {
        SCOPED_TRACE(proc);
        // The start is taken before the deadline is computed from it, which makes the lower bound
        // of 100 milliseconds below exact and not a matter of luck.
        const auto start = std::chrono::steady_clock::now();
        // The deadline is a point on the steady clock, not a duration, and it is set before Run.
        // Time between the two calls therefore counts against the script.
        ex.InterruptAt(start + std::chrono::milliseconds(100));
        EXPECT_FALSE(ex.Run(proc));
        EXPECT_EQ(ex.LastError(), ErrorCode::Stopped);
        const auto took = std::chrono::steady_clock::now() - start;
        // Stopping early would be as wrong as stopping late, so both sides are checked. The upper
        // bound leaves a whole second beyond the deadline for a busy machine.
        EXPECT_GE(took, std::chrono::milliseconds(100));
        EXPECT_LT(took, std::chrono::milliseconds(1100));
        // The deadline has passed by now, but it belonged to the run before and must not end this
        // one.
        EXPECT_TRUE(ex.Run("One"));
    }
}

// div and mod by a constant power of two are shifts: the same results as
// the division for dividends of every size and sign and divisors of either
// sign, the ends of Int64 included; other constants divide as before.
TEST(Engine, DivisionByAConstantPowerOfTwo) {
    // The divisors are kept as script text because they are pasted into the source. The last is
    // written as a subtraction, since the lowest Int64 has no positive counterpart that could be
    // negated.
    const std::vector<std::string> divisors = {"1",
                                               "2",
                                               "-2",
                                               "4",
                                               "-8",
                                               "1024",
                                               "-4096",
                                               "65536",
                                               "3",
                                               "10",
                                               "-7",
                                               "2147483648",
                                               "4611686018427387904",
                                               "-4611686018427387904",
                                               "-9223372036854775807 - 1"};
    std::string src;
    // Each divisor gets a function of its own, D0 to D14, because only a divisor that is a
    // constant in the source can become a shift. A function returns quotient and remainder in one
    // text, "-3,-1" for -7 by 2. The brackets around the divisor keep a minus sign or the
    // subtraction together as one operand.
    for (size_t i = 0; i < divisors.size(); ++i)
        src += "function D" + std::to_string(i) + "(x: Int64): String; begin Result := IntToStr(x div (" +
               divisors[i] + ")) + ',' + IntToStr(x mod (" + divisors[i] + ")); end;\n";
    Compiler comp;
    CompileOptions o;
    // No host registry is set: IntToStr belongs to the engine itself.
    Module m;
    ASSERT_TRUE(comp.Compile(src, o, m)) << comp.MessagesText();
    // Counting the instructions makes sure that the shifts are really being tested. If the
    // compiler stopped using them, the results would still be right and only this count would show
    // it.
    size_t shifts = 0;
    for (const Proc& p : m.procs)
        for (const Instr& in : p.code)
            shifts += in.op == Op::DIVP || in.op == Op::MODP;
    // Twelve of the fifteen divisors are powers of two by size, 1 and the lowest Int64 among them,
    // and each gives one DIVP and one MODP, which makes 24.
    EXPECT_EQ(shifts, 2u * 12); // all but 3, 10 and -7
    Executer ex;
    // The module goes through its stored form, so the shift instructions also have to pass the
    // checks made on loading.
    ASSERT_TRUE(ex.LoadBytes(m.Save())) << ex.LastErrorMessage();
    // A plain shift rounds down while div rounds towards zero, so negative dividends next to a
    // multiple are the critical ones: -7 div 2 must be -3, where shifting alone would give -4.
    // Hence the pairs of both signs around 0 and 1024, near 2 to the power of 62 and at both ends
    // of Int64.
    std::vector<int64_t> dividends = {0,
                                      1,
                                      -1,
                                      2,
                                      -2,
                                      3,
                                      -3,
                                      7,
                                      -7,
                                      1023,
                                      -1023,
                                      1024,
                                      -1024,
                                      1025,
                                      -1025,
                                      INT64_MAX,
                                      INT64_MIN,
                                      INT64_MAX - 1,
                                      INT64_MIN + 1,
                                      int64_t(1) << 62,
                                      -(int64_t(1) << 62),
                                      (int64_t(1) << 62) + 1,
                                      -(int64_t(1) << 62) - 1};
    // The start value is fixed, so each run of the test tries the same numbers and a failure can
    // be repeated.
    uint64_t x = 88172645463325252ull; // xorshift: dividends of every size
    for (int i = 0; i < 40; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // Shifting by the round's number makes the dividends smaller step by step, from the full
        // 64 bits at i = 0 to about 25 bits at i = 39. The cast to a signed type comes first, so
        // that the shift keeps the sign and negative values stay negative.
        dividends.push_back(static_cast<int64_t>(x) >> (i % 64));
    }
    for (size_t i = 0; i < divisors.size(); ++i) {
        // stoll would read just the first number of the last entry, "-9223372036854775807 - 1",
        // and be off by one. That entry is therefore replaced by INT64_MIN itself.
        const int64_t d = i + 1 == divisors.size() ? INT64_MIN : std::stoll(divisors[i]);
        for (int64_t n : dividends) {
            std::vector<Arg> args{Arg(Variant(n))};
            Arg r;
            ASSERT_TRUE(ex.Run("D" + std::to_string(i), args, &r)) << ex.LastErrorMessage();
            // C++ division also rounds towards zero and gives the remainder the sign of the
            // dividend, so it can serve as the yardstick. The list of divisors has neither 0 nor
            // -1, so no division here can overflow or fail.
            ASSERT_EQ(r.value.AsString(), std::to_string(n / d) + "," + std::to_string(n % d))
                << n << " by " << divisors[i];
        }
    }
}

// Building a string part by part in a loop takes time in step with its
// length: s := s + x + ',' appends to s instead of copying it every round
// (which took minutes here).
TEST(Engine, BuildingAStringInALoopTakesLinearTime) {
    // The body appends two parts to the same variable in each round, a number and a comma. Both
    // appends have to work in place for the time to grow in step with the length.
    Compiler comp;
    CompileOptions o;
    Module m;
    ASSERT_TRUE(comp.Compile("function Build: Integer; var s: String; i: Integer;\n"
                             "begin for i := 1 to 200000 do s := s + IntToStr(i) + ','; Result := Length(s); "
                             "end;",
                             o, m))
        << comp.MessagesText();
    Executer ex;
    ASSERT_TRUE(ex.Load(m));
    // The deadline turns a return to copying into a failed run after 20 seconds instead of a test
    // that seems to hang. It is generous, so that a slow machine does not fail by itself.
    ex.InterruptAt(std::chrono::steady_clock::now() + std::chrono::seconds(20));
    Arg r;
    std::vector<Arg> none;
    ASSERT_TRUE(ex.Run("Build", none, &r)) << ex.LastErrorMessage();
    // The numbers from 1 to 99,999 have 488,889 digits, the 100,001 numbers from 100,000 to
    // 200,000 have 600,006, and there are 200,000 commas: 1,288,895 characters in all.
    EXPECT_EQ(r.value.AsInteger(), 1288895);
}

// Stored code is checked when it is read: an instruction done with the next word
// needs that word to be what it reads, a constant divisor must not be one the
// run no longer checks, a move into two registers must stay in the frame.
TEST(Engine, RefusesMalformedCombinedInstructions) {
    // The test compiles one good module, damages a copy of it in one place at a time and expects
    // the loader to refuse each copy. The run trusts combined instructions without looking at
    // their later words again, so a mismatch has to be found on loading.
    Compiler comp;
    CompileOptions o;
    Module m;
    // Each function is here for the instruction it compiles to: Scan for the scan loop WGRJGE and
    // the fused fetch and jump GRJLT, Climb for IGRJLT, Q for DIVK, Big for JLTKT, T for MOVE2,
    // Swap for SWAPER, Fld for GETEF and SETEF, Half for DIVP and MODP. A change to one of these
    // bodies may make its instruction disappear, which the null checks below then report.
    ASSERT_TRUE(comp.Compile("function Scan(var a: array of Integer; p: Integer): Integer;\n"
                             "begin Result := 0; while a[Result] < p do Inc(Result); end;\n"
                             "function Climb(var a: array of Integer): Integer;\n"
                             "begin Result := 0; while a[Result] < Result do Inc(Result); end;\n"
                             "function Q(x: Int64): Int64; begin Result := x div 7; end;\n"
                             "function Big(x: Int64): Boolean; begin Result := x < 100000; end;\n"
                             "function S(a, b: Int64): Int64; begin Result := a - b; end;\n"
                             "function T(x, y: Int64): Int64; begin Result := S(x, y); end;\n"
                             "procedure Swap(var a: array of Integer; i, j: Integer); var t: Integer;\n"
                             "begin t := a[i]; a[i] := a[j]; a[j] := t; end;\n"
                             "type TP = record X: Integer; end;\n"
                             "function Fld: Integer; var p: array of TP;\n"
                             "begin SetLength(p, 1); p[0].X := 2; Result := p[0].X; end;\n"
                             "function Half(x: Int64): Int64; begin Result := x div 2 + x mod 4; end;",
                             o, m))
        << comp.MessagesText();
    // Finds the first instruction of a kind in a named procedure, or gives null if it has none.
    // The pointer leads into the given module, so the following words can be reached as [1], [2]
    // and so on and changed in place. The name must be one the module has, as the result of
    // FindProc is used directly as an index.
    auto at = [](Module& aModule, const char* aProc, Op aOp) -> Instr* {
        for (Instr& in : aModule.procs[static_cast<size_t>(aModule.FindProc(aProc))].code)
            if (in.op == aOp) return &in;
        return nullptr;
    };
    Executer ex;
    // The untouched module has to load first. Without this check the refusals below would prove
    // nothing, since they might come from something wrong with the module as a whole.
    EXPECT_TRUE(ex.LoadBytes(m.Save())) << ex.LastErrorMessage();
    {
        // Each block works on a fresh copy, so a refusal can only come from the one change made in
        // it and not from an earlier one.
        Module b = m;
        Instr* cmp = at(b, "Big", Op::JLTKT);
        ASSERT_NE(cmp, nullptr);
        // The size of the table is the first index that is not in it, the smallest mistake the
        // bounds check has to catch.
        cmp->b = static_cast<uint16_t>(b.kints.size()); // a constant past the table
        EXPECT_FALSE(ex.LoadBytes(b.Save()));
    }
    for (Op op : {Op::DIVP, Op::MODP}) {
        Module b = m;
        Instr* shift = at(b, "Half", op);
        ASSERT_NE(shift, nullptr) << OpName(op);
        // Int64 has 64 bits, so 63 is the largest shift that makes sense, and 64 is the first
        // value to refuse.
        shift->c = 64; // a shift past the word
        EXPECT_FALSE(ex.LoadBytes(b.Save())) << OpName(op);
    }
    for (Op op : {Op::GETEF, Op::SETEF}) {
        Module b = m;
        // An instruction on a record's field takes two words; field[1] carries the rest of its
        // operands and is not meant to be run by itself.
        Instr* field = at(b, "Fld", op);
        ASSERT_NE(field, nullptr) << OpName(op);
        // Reading and writing are both tried, as GETEF and SETEF each have to look at the word
        // behind them.
        field[1].op = Op::MOVE; // the field's word is no data word
        EXPECT_FALSE(ex.LoadBytes(b.Save())) << OpName(op);
    }
    {
        Module b = m;
        Instr* fused = at(b, "Scan", Op::GRJLT);
        // GRJLT fetches an element and does the compare and jump of the next word as well. That
        // word stays in the code, so the two have to agree.
        ASSERT_NE(fused, nullptr);
        // With JGEI the second word would jump on the opposite condition, and the outcome would
        // depend on whether the pair or the single word was run.
        fused[1].op = Op::JGEI; // not the jump it does
        EXPECT_FALSE(ex.LoadBytes(b.Save()));
    }
    {
        Module b = m;
        Instr* fused = at(b, "Scan", Op::GRJLT);
        // The jump has to test the register the fetch has just filled. With the neighbouring
        // register the second word describes another comparison than the one done with the fetch.
        fused[1].a = static_cast<uint16_t>(fused->a + 1); // a jump of another register
        EXPECT_FALSE(ex.LoadBytes(b.Save()));
    }
    {
        Module b = m;
        // Climb compares the element with Result, the same variable it steps, so its loop is a
        // step, a fetch and a jump in which the compared value changes with each round. The words
        // of IGRJLT after the first are the fetch and the jump.
        Instr* step = at(b, "Climb", Op::IGRJLT);
        ASSERT_NE(step, nullptr);
        // The step must be followed by a fetch through the reference, as `a` is a var parameter.
        // The replacement has the same comparison but another way of fetching, so checking the
        // comparison alone would not be enough.
        step[1].op = Op::GEJLT; // not the fetch it does
        EXPECT_FALSE(ex.LoadBytes(b.Save()));
    }
    {
        Module b = m;
        Instr* step = at(b, "Climb", Op::IGRJLT);
        // The fetch takes its index from field c. Copying b over it makes the fetch use another
        // register, while the step still changes the old one.
        step[1].c = step[1].b; // a fetch at another index than the one stepped
        EXPECT_FALSE(ex.LoadBytes(b.Save()));
    }
    {
        Module b = m;
        // The loop begins with its test, which takes two words; the step, the fetch and the jump
        // back follow from the third word on. Adding 2 therefore moves from the test to the step.
        Instr* loop = at(b, "Scan", Op::WGRJGE);
        ASSERT_NE(loop, nullptr);
        loop += 2;                             // the scan loop's step
        // Jump distances are kept in an unsigned 16-bit field, where a backward jump of 2 is
        // stored as 65534. The loader has to read it as negative and see that it misses the step.
        loop[2].c = static_cast<uint16_t>(-2); // a jump that does not go back to the step
        EXPECT_FALSE(ex.LoadBytes(b.Save()));
    }
    {
        Module b = m;
        Instr* loop = at(b, "Scan", Op::WGRJGE) + 2;
        // The scan loop relies on the compared value staying the same from round to round. If it
        // is the stepped index itself, that no longer holds, which is why Climb has to get by
        // without this instruction.
        loop[2].b = loop->a; // compared with the index it steps
        EXPECT_FALSE(ex.LoadBytes(b.Save()));
    }
    {
        Module b = m;
        Instr* loop = at(b, "Scan", Op::WGRJGE) + 2;
        // The register that is read and the one that is written must be the same, or the loop
        // would write the same sum into its index in every round instead of moving on.
        loop->b = loop[2].b; // steps another register than its index
        EXPECT_FALSE(ex.LoadBytes(b.Save()));
    }
    {
        Module b = m;
        Instr* test = at(b, "Scan", Op::WGRJGE);
        ASSERT_NE(test, nullptr);
        // The exit of the test has to lead behind the last word of the loop. A distance of 1 would
        // land among the words that belong to the loop.
        test[1].c = 1; // leaves into the loop's fetch, not past the loop
        EXPECT_FALSE(ex.LoadBytes(b.Save()));
    }
    {
        Module b = m;
        Instr* test = at(b, "Scan", Op::WGRJGE);
        // a loop whose compare is not the opposite of the test's (its own words agree)
        test[2].op = Op::IGRJLE;
        // The three words of the loop are changed together to "less or equal", so they still fit
        // each other. What no longer fits is the test in front, whose exit on "greater or equal"
        // is the opposite of "less" only, and the loader has to compare the two parts.
        test[3].op = Op::GRJLE;
        test[4].op = Op::JLEI;
        EXPECT_FALSE(ex.LoadBytes(b.Save()));
    }
    {
        Module b = m;
        // SWAPER covers four words: two fetches and two stores. The run does the exchange in one
        // go, so the loader has to prove that the four words really describe an exchange.
        Instr* swap = at(b, "Swap", Op::SWAPER);
        ASSERT_NE(swap, nullptr);
        // The last store should write the element that was fetched first and kept in the variable.
        // Here it takes the result of the second fetch, so that both places would end up with the
        // same value.
        swap[3].c = swap[1].a; // stores the other element back
        EXPECT_FALSE(ex.LoadBytes(b.Save()));
    }
    {
        Module b = m;
        Instr* swap = at(b, "Swap", Op::SWAPER);
        // The first index would be overwritten before the store that needs it. The store's value
        // register is changed to match, so the words stay consistent and only the overlap of
        // registers is left to be noticed.
        swap[1].a = swap->c; // the second fetch writes the first index
        swap[2].c = swap->c;
        EXPECT_FALSE(ex.LoadBytes(b.Save()));
    }
    {
        Module b = m;
        Instr* swap = at(b, "Swap", Op::SWAPER);
        // Both elements have to come from the same array, reached in the same way. GETE fetches
        // directly, while the other three words go through the var parameter.
        swap[1].op = Op::GETE; // the second fetch not through the reference
        EXPECT_FALSE(ex.LoadBytes(b.Save()));
    }
    // These are the two divisors with a special outcome: 0 has no quotient, and -1 overflows for
    // the lowest Int64. DIVK leaves out both checks at run time, so neither value may come in
    // through the table of constants.
    for (int64_t divisor : {0, -1}) {
        Module b = m;
        Instr* div = at(b, "Q", Op::DIVK);
        ASSERT_NE(div, nullptr);
        // The instruction itself is left alone and only the constant it points to is changed, so
        // the loader must look the value up and not just check the index.
        b.kints[div->c] = divisor;
        EXPECT_FALSE(ex.LoadBytes(b.Save()));
    }
    {
        Module b = m;
        Instr* move = at(b, "T", Op::MOVE2);
        ASSERT_NE(move, nullptr);
        // MOVE2 writes the named register and the next one. With the last register of the frame as
        // its first target, the second write would fall just outside, although the number in the
        // instruction is itself in range.
        move->a = static_cast<uint16_t>(b.procs[static_cast<size_t>(b.FindProc("T"))].frameSize - 1);
        EXPECT_FALSE(ex.LoadBytes(b.Save()));
    }
}

// Bytes that do not form a whole module of this engine have to be turned down with an error and
// without a crash: another version, plain nonsense and streams that were cut short.
TEST(Engine, RefusesOtherVersionsAndGarbage) {
    Compiler comp;
    CompileOptions o;
    Module m;
    ASSERT_TRUE(comp.Compile("function F: Integer; begin Result := 1; end;", o, m));
    std::string bytes = m.Save();
    // The byte at offset 6 belongs to the version, as the message checked below shows. The rest of
    // the stream stays as it was, so the refusal must come from that mark.
    bytes[6] = 99;
    Executer ex;
    EXPECT_FALSE(ex.LoadBytes(bytes));
    // Only part of the message is compared. The point is that a version mismatch is named as such
    // and not reported as general damage.
    EXPECT_NE(ex.LastErrorMessage().find("another engine version"), std::string::npos);
    EXPECT_FALSE(ex.LoadBytes("garbage"));
    std::string good = m.Save();
    // Every seventh length is tried, starting from the empty stream and staying below the full
    // size. The cuts thus fall at many places, within numbers and texts as well as between them,
    // and the loader must notice the early end in each.
    for (size_t cut = 0; cut < good.size(); cut += 7)
        EXPECT_FALSE(ex.LoadBytes(good.substr(0, cut)));
}

// The debugger works through hooks that the executer calls during Run. The test follows one
// program through line events, a breakpoint, a look at variables and the call stack, and a stop
// ordered from within a hook.
TEST(Engine, DebuggerLineEventsBreakpointsAndVariables) {
    Compiler comp;
    CompileOptions o;
    // Set for the compiler, because the information about lines and variables has to be in the
    // module before an executer can report it.
    o.debugInfo = true;
    Module m;
    ASSERT_TRUE(comp.Compile(
        "function F: Integer;\nvar i: Integer;\nbegin\n  i := 41;\n  Result := i + 1;\nend;", o, m));
    Executer ex;
    ASSERT_TRUE(ex.Load(m));
    std::vector<uint32_t> rows;
    std::string seen;
    DebugHooks h;
    h.onLine = [&](const std::string&, uint32_t row, uint16_t) { rows.push_back(row); };
    // Called while the script is paused, which makes it the place to inspect it. It must call
    // Resume; Run does not go on while the pause lasts.
    h.onIdle = [&] {
        VarInfo v;
        if (ex.GetVar("i", v)) seen = v.typeName + "=" + v.text;
        auto stack = ex.CallStack();
        // Entry 0 of the call stack is the routine that is running now, with the row it has
        // stopped at.
        if (!stack.empty()) seen += "@" + stack[0].proc + ":" + std::to_string(stack[0].row);
        ex.Resume();
    };
    ex.SetDebugHooks(h);
    // "Main" is the unit name of the program's own text. Row 5 holds the assignment to Result.
    ex.SetBreakpoint("Main", 5);
    Arg r;
    std::vector<Arg> none;
    ASSERT_TRUE(ex.Run("F", none, &r));
    EXPECT_EQ(r.value.AsInteger(), 42);
    // Only the rows with statements are reported, once each; the heading, the declaration and the
    // begin and end lines give no event.
    EXPECT_EQ(rows, (std::vector<uint32_t>{4, 5}));
    // The pause comes before the row is executed, after row 4 has set `i`, hence 41.
    EXPECT_EQ(seen, "INTEGER=41@F:5");
    // inside a nested routine the enclosing routine's variables are in scope too
    Module nested;
    ASSERT_TRUE(comp.Compile("function G: Integer;\nvar lOuter: Integer;\n  procedure Inner;\n  var lInner: "
                             "Integer;\n  begin\n    lInner := 2;\n    lOuter := lInner;\n  end;\nbegin\n  "
                             "lOuter := 7;\n  Inner;\n  Result := lOuter;\nend;",
                             o, nested));
    Executer nex;
    ASSERT_TRUE(nex.Load(nested));
    std::string vars;
    DebugHooks nh;
    // Asks for a local of the nested routine, a local of the routine around it and a name that
    // does not exist. GetVar answers the last with false, which is written down as "?".
    nh.onIdle = [&] {
        for (const char* name : {"lInner", "lOuter", "Nothing"}) {
            VarInfo v;
            vars += std::string(name) + "=" + (nex.GetVar(name, v) ? v.text : "?") + ";";
        }
        nex.Resume();
    };
    nex.SetDebugHooks(nh);
    // Row 7 is `lOuter := lInner`. The script stops in front of it, so lOuter still shows the 7
    // from the outer routine although lInner is already 2.
    nex.SetBreakpoint("Main", 7);
    ASSERT_TRUE(nex.Run("G", none, &r));
    EXPECT_EQ(vars, "lInner=2;lOuter=7;Nothing=?;");
    // stop from the line event ends the run as an abort
    h.onLine = [&](const std::string&, uint32_t, uint16_t) { ex.Stop(); };
    // The hooks are handed over again after the change, so that the next run uses the new line
    // event.
    ex.SetDebugHooks(h);
    EXPECT_FALSE(ex.Run("F", none, &r));
    // Stop from the debugger is reported as "Operation aborted", whereas an interrupt by the host
    // gives "Script stopped", so the two can be told apart.
    EXPECT_EQ(ex.LastErrorMessage(), "Operation aborted");
}

// A breakpoint belongs to one unit's row: the same row of another unit does
// not stop, rows past the first machine word do, and breakpoints set,
// cleared or replaced while paused take effect from the next line.
TEST(Engine, BreakpointsStopOnlyAtTheirUnitsRow) {
    // The unit is generated so that its only procedure spans rows 7 to 76. That gives it rows that
    // also exist in the main program, such as 7, and rows beyond 64, where marks kept as bits need
    // a second 64-bit word.
    std::string lib = "unit Lib;\ninterface\nprocedure Bump;\nimplementation\nprocedure Bump;\nbegin\n";
    for (int i = 0; i < 70; ++i)
        lib += "  gCount := gCount + 1;\n"; // rows 7 to 76
    lib += "end;\nend.\n";
    Compiler comp;
    CompileOptions o;
    o.debugInfo = true;
    // Supplies the text of a unit named in USES. For an unknown name it returns false, which means
    // that there is no such unit.
    o.unitSource = [&](const std::string& aName, std::string& aText) {
        if (aName != "Lib") return false;
        aText = lib;
        return true;
    };
    Module m;
    // gCount is declared before the USES clause because the unit's procedure uses it. Bump is
    // called twice, so a breakpoint inside it is reached twice in one run. Rows 7 and 8 of this
    // text hold the main program's own two statements.
    ASSERT_TRUE(comp.Compile("var gCount: Integer;\nuses Lib;\nprocedure P;\nbegin\n  Bump;\n  Bump;\n"
                             "  gCount := gCount + 1;\n  gCount := gCount + 1;\nend;",
                             o, m))
        << comp.MessagesText();
    Executer ex;
    ASSERT_TRUE(ex.Load(m));
    std::vector<std::string> stops;
    // What to do at the next stop, besides resuming. It is empty for the cases in the table and is
    // filled only for the last part of the test.
    std::function<void()> atStop;
    DebugHooks h;
    // Each stop is noted as unit and row, so the expected lists show which unit was meant as well
    // as how often it stopped.
    h.onPause = [&](const std::string& aUnit, uint32_t aRow, uint16_t) {
        stops.push_back(aUnit + ":" + std::to_string(aRow));
    };
    // The action runs before Resume, while the script is still standing at the breakpoint. Without
    // Resume the run would stay paused.
    h.onIdle = [&] {
        if (atStop) atStop();
        ex.Resume();
    };
    ex.SetDebugHooks(h);
    std::vector<Arg> none;
    // A set of breakpoints and the stops one run of P must make with them, in order.
    struct TCase {
        std::vector<std::pair<std::string, uint32_t>> set;
        std::vector<std::string> expected;
    };
    // Main row 7 stops once, although the unit has a row 7 that is passed twice. "LIB" finds the
    // unit regardless of case, and the stop reports its name as declared. Row 76 works in the
    // unit, while the main program has no such row. A row past the end and a unit that does not
    // exist are accepted quietly and stop nothing.
    const TCase cases[] = {
        {{{"Main", 7}}, {"Main:7"}},
        {{{"LIB", 7}}, {"Lib:7", "Lib:7"}},
        {{{"Lib", 76}, {"Main", 76}}, {"Lib:76", "Lib:76"}},
        {{{"Lib", 200}, {"Other", 8}}, {}},
    };
    for (const TCase& c : cases) {
        // The executer is kept from case to case, so the breakpoints of the case before have to go
        // first.
        ex.ClearBreakpoints();
        for (const auto& [unit, row] : c.set)
            ex.SetBreakpoint(unit, row);
        stops.clear();
        // P is a procedure, so no place for a result is passed.
        ASSERT_TRUE(ex.Run("P", none, nullptr)) << ex.LastErrorMessage();
        EXPECT_EQ(stops, c.expected) << c.set[0].first << c.set[0].second;
    }
    // while paused at the first stop: the breakpoint goes and another comes
    ex.ClearBreakpoints();
    // Row 70 is well inside the unit's procedure, so the change is made while a routine called
    // from P is still active.
    ex.SetBreakpoint("Lib", 70);
    // The first stop clears its own breakpoint, so the second call of Bump must run through
    // without stopping. The new one at Main row 8 must be noticed once control is back in P,
    // although it was not there when the run began.
    atStop = [&] {
        ex.ClearBreakpoint("Lib", 70);
        ex.SetBreakpoint("Main", 8);
        // Emptied after the first use, so that the stop at Main row 8 just resumes and does not
        // set the breakpoint again.
        atStop = nullptr;
    };
    stops.clear();
    ASSERT_TRUE(ex.Run("P", none, nullptr)) << ex.LastErrorMessage();
    // Exactly two stops: a second "Lib:70" would mean that the clearing came too late, a missing
    // "Main:8" that the new breakpoint was not seen during the run.
    EXPECT_EQ(stops, (std::vector<std::string>{"Lib:70", "Main:8"}));
}

} // namespace
