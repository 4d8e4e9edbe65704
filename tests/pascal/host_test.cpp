// The host side of the engine: indexed and default properties, procedure
// values called after the run, nested runs, units, the verification
// callback, message texts and the emitted code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "core/exceptions.hpp"
#include "pascal/compiler.hpp"
#include "pascal/executer.hpp"

using namespace vor;
using namespace vor::pascal;

namespace {

// Host object behind the script class TcVariable. The property callbacks cast Self() straight to
// Var*, so a pointer handed to a script under that class name must really point to a Var.
struct Var {
    std::string name;
    Variant value;
};
// Owns its variables through unique_ptr, so a Var keeps its address when the vector grows. Scripts
// receive those raw addresses while the Bag stays the owner.
struct Bag {
    std::vector<std::unique_ptr<Var>> vars;
    // Exact, case-sensitive search that returns the first match. A missing name gives nullptr,
    // which the default property Variables passes on to ReturnObj as it is.
    Var* Find(const std::string& n) {
        for (auto& v : vars)
            if (v->name == n) return v.get();
        return nullptr;
    }
};

struct Fixture {
    // Compile and the executers take this registry by address, and some callbacks capture this.
    // The fixture must therefore stay in place and outlive every executer built on it.
    Registry reg;
    Executer* ex = nullptr;
    // The procedure value from the latest ShowDialog call, kept so that a test can call it after
    // the run. It tests false when the script passed nil.
    ScriptMethod stored;
    // Starts at -1 so that a dialog with no buttons, which stores 0, differs from a dialog that
    // was never shown.
    int captions = -1;

    Fixture() {
        // Name has no setter and passes false, while AsString and AsInteger pass true together
        // with a setter. Both setters replace the whole Variant, so the last write also decides
        // its type.
        reg.AddClass("TcVariable", "TObject")
            .AddProperty("Name: String", false,
                         [](HostCall& c) { c.ReturnStr(static_cast<Var*>(c.Self())->name); })
            .AddProperty(
                "AsString: String", true,
                [](HostCall& c) { c.ReturnStr(static_cast<Var*>(c.Self())->value.AsString()); },
                [](HostCall& c) { static_cast<Var*>(c.Self())->value = Variant(c.Str(0)); })
            .AddProperty(
                "AsInteger: Integer", true,
                [](HostCall& c) { c.Return(static_cast<Var*>(c.Self())->value.AsInt64()); },
                [](HostCall& c) { static_cast<Var*>(c.Self())->value = Variant(c.Int(0)); });
        reg.AddClass("TcVariables", "TObject")
            .AddProperty(
                "Count: Integer", false,
                [](HostCall& c) { c.Return(static_cast<int64_t>(static_cast<Bag*>(c.Self())->vars.size())); })
            .AddProperty("Variable[aIndex: Integer]: TcVariable", false,
                         [](HostCall& c) {
                             auto* b = static_cast<Bag*>(c.Self());
                             // The conversion to an unsigned type lets one comparison cover both
                             // ends: an index of -1 becomes a huge number and fails the size check
                             // just as an index equal to the size does.
                             size_t i = static_cast<size_t>(c.Int(0));
                             if (i >= b->vars.size()) RaiseDeveloperError("Index out of bounds");
                             c.ReturnObj(b->vars[i].get(), "TcVariable");
                         })
            .AddProperty(
                "Variables[aName: String]: TcVariable", false,
                [](HostCall& c) { c.ReturnObj(static_cast<Bag*>(c.Self())->Find(c.Str(0)), "TcVariable"); },
                {}, true);
        // ShowDialog names this type for its last parameter. It is declared OF OBJECT, yet the
        // scripts below pass a plain procedure such as @OnAnswer for it.
        reg.AddType("TDialogResumeEvent = PROCEDURE (aSelectedButton: Integer) OF OBJECT");
        // Returns -1 at once without waiting for an answer. The answer comes later, when the test
        // calls the stored procedure value with a button number.
        reg.AddRoutine("FUNCTION ShowDialog(aTitle, aQuestion: String; CONST aButtons: ARRAY OF String; "
                       "aResumeEvent: TDialogResumeEvent): Integer;",
                       [this](HostCall& c) {
                           captions = static_cast<int>(c.Array(2).size());
                           stored = c.Method(3);
                           c.Return(-1);
                       });
        // Starts a second run on the executer that is already running the caller. An unknown name
        // is skipped silently. A failed inner run is raised again here, so the outer script can
        // catch it with its own try and except.
        reg.AddRoutine("PROCEDURE CallProcedureIfExists(CONST aProcedureName: String)", [](HostCall& c) {
            Executer& e = c.Exec();
            if (!e.HasProcedure(c.Str(0))) return;
            if (!e.Run(c.Str(0))) e.RethrowLastException();
        });
        reg.AddRoutine("PROCEDURE EUsr(CONST aMessage: String);",
                       [](HostCall& c) { RaiseUserError(c.Str(0)); });
        // Fills both VAR parameters by position. The object goes out with an empty class name, and
        // the script still reads Name and AsString through the declared type of its variable.
        reg.AddRoutine("PROCEDURE NextVariable(VAR aVar: TcVariable; VAR aFound: Boolean);",
                       [this](HostCall& c) {
                           c.SetObj(0, &fallback, "");
                           c.SetBool(1, true);
                       });
    }
    // A member rather than a local of the callback, because the script goes on using the address
    // after the callback has returned.
    Var fallback{"Z", Variant(9)};

    // Takes the options by value, so callers can set hooks such as unitSource while the registry
    // list is replaced here. A compile error fails the test with the message texts but does not
    // stop it, and the module is still returned.
    Module Compile(const std::string& text, CompileOptions o = {}) {
        Compiler comp;
        o.registries = {&reg};
        Module m;
        EXPECT_TRUE(comp.Compile(text, o, m)) << comp.MessagesText();
        return m;
    }
};

TEST(Host, IndexedAndDefaultPropertiesOverAHostList) {
    Fixture fx;
    // Summary never sets Result before appending to it, so it relies on a String result starting
    // empty. It reads through the named indexed property and writes through the default one,
    // aVars['B'].
    Module m = fx.Compile(R"(
function Summary(aVars: TcVariables): String;
var i, lTotal: Integer;
begin
  lTotal := 0;
  for i := 0 to aVars.Count - 1 do
  begin
    Result := Result + aVars.Variable[i].Name + '=' + aVars.Variable[i].AsString + ',';
    lTotal := lTotal + aVars.Variable[i].AsInteger;
  end;
  aVars['B'].AsInteger := lTotal;
  Result := Result + IntToStr(aVars['B'].AsInteger);
end;
function Next: String; var v: TcVariable; found: Boolean;
begin NextVariable(v, found); if found then Result := v.Name + v.AsString; end;)");
    Executer ex({&fx.reg});
    ASSERT_TRUE(ex.Load(m));
    Bag bag;
    bag.vars.push_back(std::make_unique<Var>(Var{"A", Variant(1)}));
    bag.vars.push_back(std::make_unique<Var>(Var{"B", Variant(22)}));
    std::vector<Arg> args{Arg::Object(&bag, "TcVariables")};
    Arg r;
    ASSERT_TRUE(ex.Run("Summary", args, &r)) << ex.LastErrorMessage();
    // B is listed as 22 because the loop ends before the assignment. The total 1 + 22 = 23 is then
    // stored in B and read back as the last part.
    EXPECT_EQ(r.value.AsString(), "A=1,B=22,23");
    // The setter wrote to the host's own Var, not to a copy held by the script.
    EXPECT_EQ(bag.vars[1]->value.AsInt64(), 23);
    std::vector<Arg> none;
    ASSERT_TRUE(ex.Run("Next", none, &r)) << ex.LastErrorMessage();
    EXPECT_EQ(r.value.AsString(), "Z9");
    // The pointer is the same as before, but the class name is not registered. The run is refused
    // with BadParams.
    std::vector<Arg> wrong{Arg::Object(&bag, "NoSuchClass")};
    EXPECT_FALSE(ex.Run("Summary", wrong, &r));
    EXPECT_EQ(ex.LastError(), ErrorCode::BadParams);
    // the borrowed object is forgotten after the run: the handle a script kept is stale
}

TEST(Host, ProcedureValueCalledAfterTheRunAndNestedRuns) {
    Fixture fx;
    // Ask stores 'none' before it opens the dialog and adds ' pending' only when -1 comes back, so
    // the text shows whether OnAnswer has already run. Outer covers a nested run that works, one
    // with an unknown name and one that fails.
    Module m = fx.Compile(R"(
var gAnswer: String; gValue: Integer;
procedure OnAnswer(aSelectedButton: Integer);
begin gAnswer := 'button ' + IntToStr(aSelectedButton); end;
procedure Ask;
begin
  gAnswer := 'none';
  if ShowDialog('Title', 'Proceed?', ['Yes', 'No', 'Later'], @OnAnswer) = -1 then
    gAnswer := gAnswer + ' pending';
end;
procedure AskNil; begin ShowDialog('T', 'Q', [], nil); end;
function Answer: String; begin Result := gAnswer; end;
procedure Inner; begin gValue := gValue + 10; end;
procedure Failing; begin EUsr('inner failed'); end;
function Outer: String;
begin
  gValue := 1;
  CallProcedureIfExists('Inner');
  CallProcedureIfExists('NoSuchProc');
  try CallProcedureIfExists('Failing');
  except on E: Exception do Result := E.Message; end;
  Result := Result + '/' + IntToStr(gValue * 2);
end;)");
    Executer ex({&fx.reg});
    ASSERT_TRUE(ex.Load(m));
    ASSERT_TRUE(ex.Run("Ask")) << ex.LastErrorMessage();
    std::vector<Arg> none;
    Arg r;
    ASSERT_TRUE(ex.Run("Answer", none, &r));
    // Answer is a separate run, so this also shows that globals keep their values from one run to
    // the next on the same executer.
    EXPECT_EQ(r.value.AsString(), "none pending");
    EXPECT_EQ(fx.captions, 3);
    // Stops the test when no procedure value was kept, since the next step calls it.
    ASSERT_TRUE(fx.stored);
    std::vector<Arg> one{Arg(Variant(1))};
    // No run is active at this point. The executer enters OnAnswer directly with 1 as
    // aSelectedButton, and the procedure changes the same global that Answer reads.
    ASSERT_TRUE(ex.Call(fx.stored, one));
    ASSERT_TRUE(ex.Run("Answer", none, &r));
    EXPECT_EQ(r.value.AsString(), "button 1");
    ASSERT_TRUE(ex.Run("AskNil"));
    EXPECT_EQ(fx.captions, 0);
    // The nil handler replaced the earlier one, and the empty list [] arrived as an array of size
    // 0.
    EXPECT_FALSE(fx.stored);
    ASSERT_TRUE(ex.Run("Outer", none, &r)) << ex.LastErrorMessage();
    // Inner raises gValue from 1 to 11, which Outer doubles to 22, so a nested run shares the
    // globals of its caller. The message carries a full stop that the script text did not have.
    EXPECT_EQ(r.value.AsString(), "inner failed./22");
    // runs nested through the host end with an error, not a crash
    Module deep = fx.Compile("procedure Again; begin CallProcedureIfExists('Again'); end;");
    Executer ex2({&fx.reg});
    ASSERT_TRUE(ex2.Load(deep));
    // Each level starts the next through CallProcedureIfExists. When the limit is hit, every level
    // fails and rethrows, and the outermost Run still reports the first message unchanged.
    EXPECT_FALSE(ex2.Run("Again"));
    EXPECT_EQ(ex2.LastErrorMessage(), "Stack overflow");
}

TEST(Host, UnitsIncludesAndPositionsPerUnit) {
    Fixture fx;
    CompileOptions o;
    // Receives the unit name as the uses clause spells it and fills in the source text. Returning
    // false means that the host has no such unit.
    o.unitSource = [](const std::string& name, std::string& text) {
        if (name != "Tools") return false;
        text = "unit Tools;\ninterface\nfunction Twice(x: Integer): Integer;\nimplementation\n"
               "function Twice(x: Integer): Integer; begin Result := x * 2; end;\nend.";
        return true;
    };
    Module m = fx.Compile("uses Tools;\nfunction F: Integer; begin Result := Twice(21); end;", o);
    Executer ex({&fx.reg});
    ASSERT_TRUE(ex.Load(m));
    std::vector<Arg> none;
    Arg r;
    ASSERT_TRUE(ex.Run("F", none, &r));
    EXPECT_EQ(r.value.AsInt64(), 42);

    Compiler comp;
    CompileOptions bad;
    // The third argument receives the included text. This text holds a valid function on its first
    // row and the error on its second, so the reported row can only come from the included text.
    bad.include = [](const std::string&, std::string&, std::string& text) {
        text =
            "function CommonName: String; begin Result := 'c'; end;\nprocedure Bad; begin Undeclared; end;";
        return true;
    };
    Module m2;
    EXPECT_FALSE(comp.Compile("{$I common}\nfunction F: Integer; begin Result := 1; end;", bad, m2));
    ASSERT_FALSE(comp.Messages().empty());
    // The message names the include and counts rows within it, although the error was found while
    // compiling the main program. Column 22 is where Undeclared starts, after 'procedure Bad;
    // begin '.
    EXPECT_EQ(comp.Messages()[0].unit, "common");
    EXPECT_EQ(comp.Messages()[0].row, 2u);
    EXPECT_EQ(comp.MessagesText(), "[Error] common(2:22): Unknown identifier 'Undeclared'\r\n");
    CompileOptions raising;
    // The return type has to be written out. The body only throws, so it would otherwise be
    // deduced as void and would not fit a callback that returns bool.
    raising.include = [](const std::string&, std::string&, std::string&) -> bool {
        throw vor::Exception("No access to database.x");
    };
    Module m4;
    EXPECT_FALSE(
        comp.Compile("\n  {$I database.x}\nfunction F: Integer; begin Result := 1; end;", raising, m4));
    // An exception from the host becomes an ordinary compile error placed at the directive, on row
    // 2, column 3. The compiler object is reused, and the messages of the previous compile are
    // gone.
    EXPECT_EQ(comp.MessagesText(), "[Error] Main(2:3): No access to database.x\r\n");
    Module m3;
    // These options have no unitSource at all, and the result is a normal error about the unit.
    EXPECT_FALSE(comp.Compile("uses Missing;", CompileOptions{}, m3));
    EXPECT_EQ(comp.Messages()[0].text, "Unit 'Missing' not found");
}

TEST(Host, VerificationCallbackSeesEveryProcedure) {
    Fixture fx;
    std::vector<std::string> seen;
    CompileOptions o;
    o.verify = [&](const ProcInfo& p, std::string& err) {
        std::string s = p.name + "(";
        // Writes each parameter as mode:base type:type name. A value parameter shows mode 0 and a
        // var parameter mode 2, and a function adds its result's base type after the bracket.
        for (auto& q : p.params)
            s += std::to_string(static_cast<int>(q.mode)) + ":" + std::to_string(q.baseType) + ":" +
                 q.typeName + ";";
        seen.push_back(s + ")" + (p.isFunction ? std::to_string(p.resultBaseType) : ""));
        // A false result makes the compile fail, and the text put into err becomes the compile
        // message word for word.
        if (p.name == "Refused") {
            err = "Invalid parameters for method Refused (aX).";
            return false;
        }
        return true;
    };
    // This test calls the compiler directly instead of through the fixture's Compile, so it must
    // supply the registry that declares TcVariables itself.
    o.registries = {&fx.reg};
    Compiler comp;
    Module m;
    EXPECT_TRUE(comp.Compile(
        "procedure A(aVars: TcVariables; var s: String); begin end;\nfunction B: String; begin end;", o, m));
    // The exact comparison also proves that each procedure is reported once, in source order. Type
    // names arrive in upper case, and 28 appears both for the String parameter and for the String
    // result of B.
    EXPECT_EQ(seen, (std::vector<std::string>{"A(0:25:TCVARIABLES;2:28:STRING;)", "B()28"}));
    EXPECT_FALSE(comp.Compile("procedure Refused(aX: Integer);\nbegin end;", o, m));
    EXPECT_EQ(comp.Messages()[0].text, "Invalid parameters for method Refused (aX).");
}

TEST(Host, EmittedCodeForTheHotPaths) {
    Compiler comp;
    Module m;
    ASSERT_TRUE(comp.Compile(
        "function Fib(n: Integer): Integer; begin if n < 2 then Result := n else Result := Fib(n - 1) + "
        "Fib(n - 2); end;\n"
        "function Sum: Int64; var i: Integer; begin for i := 1 to 10 do Result := Result + i; end;\n"
        "function Cat: String; var i: Integer; begin for i := 1 to 3 do Result := Result + 'x'; end;\n"
        "function Add(a, b: Int64): Int64; begin Result := a + b; end;\n"
        "function Calls: Int64; var i: Integer; begin for i := 1 to 10 do Result := Add(Result, i); end;\n"
        "procedure Swap(var a: array of Integer; i, j: Integer); var t: Integer;\n"
        "begin t := a[i]; a[i] := a[j]; a[j] := t; end;\n"
        "function Scan(var a: array of Integer; p: Integer): Integer;\n"
        "begin Result := 0; while a[Result] < p do Inc(Result); end;\n"
        "function Next(x: Int64): Int64; begin Result := (x * 1103515245 + 12345) mod 2147483648; end;",
        CompileOptions{}, m));
    // Lists the instruction names of one procedure, each followed by a space, which is why the
    // expected texts end in one. The result of FindProc is used as an index unchecked, so the name
    // must be one from the source above.
    auto ops = [&](const char* name) {
        std::string s;
        const Proc& p = m.procs[static_cast<size_t>(m.FindProc(name))];
        for (auto& in : p.code)
            s += std::string(OpName(in.op)) + " ";
        return s;
    };
    // The condition n < 2 is turned round into a jump for n >= 2, so the short branch follows
    // directly. Both n - 1 and n - 2 become an ADDIK, an addition of a constant, and no separate
    // subtraction appears.
    EXPECT_EQ(ops("Fib"), "JGEIK MOVE RET ADDIK CALL ADDIK CALL ADDI RET ");
    // Both arguments of Add are passed by a single MOVE2 instead of two moves, and the loop closes
    // with one FORI.
    EXPECT_EQ(ops("Calls"), "LOADI LOADI JGTI MOVE2 CALL MOVE FORI RET ");
    // the swap through a var parameter: one instruction, its words kept after it
    EXPECT_EQ(ops("Swap"), "SWAPER GETER SETER SETER RET ");
    // the scan of a partition: the element fetch does the compare-and-jump
    // after it, and the test before the loop and the loop of the step, the fetch and
    // the jump (kept after it) are one instruction
    EXPECT_EQ(ops("Scan"), "LOADI WGRJGE JGEI IGRJLT GRJLT JLTI RET ");
    // a step of a random sequence: the constants come from the table
    EXPECT_EQ(ops("Next"), "MULK ADDIK MODP RET ");
    // the loop's sum adds into its variable in place
    EXPECT_EQ(ops("Sum"), "LOADI LOADI JGTI ADDTO FORI RET ");
    // LOADS, APPEND and CLEAR stand between the entry test and FORI, so they run once for each of
    // the three characters, and Result is extended by APPEND.
    EXPECT_EQ(ops("Cat"), "LOADI LOADI JGTI LOADS APPEND CLEAR FORI RET ");
}

} // namespace

namespace {

TEST(Debugger, StepOverStepIntoAndResume) {
    Compiler comp;
    CompileOptions o;
    // The pauses are checked by source row, so the program is compiled with debug information.
    o.debugInfo = true;
    Module m;
    // The trailing numbers are the script's own rows. The breakpoint and the expected pauses refer
    // to them, so adding a row means changing both.
    ASSERT_TRUE(comp.Compile("var gX: Integer;\n"     // 1
                             "procedure Inner;\n"     // 2
                             "begin\n"                // 3
                             "  gX := gX + 1;\n"      // 4
                             "end;\n"                 // 5
                             "function F: Integer;\n" // 6
                             "begin\n"                // 7
                             "  Inner;\n"             // 8
                             "  Inner;\n"             // 9
                             "  Result := gX;\n"      // 10
                             "end;",
                             o, m));
    Executer ex;
    ASSERT_TRUE(ex.Load(m));
    std::vector<uint32_t> pauses;
    std::vector<size_t> depths;
    int step = 0;
    DebugHooks h;
    // Called while the script is paused, and it must pick how to go on. The first pause steps
    // over, the second steps into, and any later one resumes so that the run can end.
    h.onIdle = [&] {
        auto stack = ex.CallStack();
        // Entry 0 is the innermost call: at the third pause it gives row 4 inside Inner while the
        // stack holds two calls. An empty stack is recorded as row 0.
        pauses.push_back(stack.empty() ? 0 : stack[0].row);
        depths.push_back(stack.size());
        EXPECT_TRUE(ex.Executing());
        switch (step++) {
        case 0:
            ex.StepOver();
            break;
        case 1:
            ex.StepInto();
            break;
        default:
            ex.Resume();
        }
    };
    // The hook refers to the executer and to the test's locals by reference, so they must all
    // outlive every run that can pause.
    ex.SetDebugHooks(h);
    // The unit is given in lower case, while the compile messages spell it Main.
    ex.SetBreakpoint("main", 8);
    std::vector<Arg> none;
    Arg r;
    ASSERT_TRUE(ex.Run("F", none, &r)) << ex.LastErrorMessage();
    EXPECT_EQ(r.value.AsInt64(), 2);
    // The breakpoint stops on row 8, stepping over runs the whole first Inner and stops on row 9,
    // and stepping into stops on row 4 of the second Inner. The depths 1, 1, 2 confirm that only
    // the last step entered a call.
    EXPECT_EQ(pauses, (std::vector<uint32_t>{8, 9, 4}));
    EXPECT_EQ(depths, (std::vector<size_t>{1, 1, 2}));
    EXPECT_FALSE(ex.Executing());
    // The hook stays installed for the second run. Without a breakpoint and after a Resume,
    // nothing may pause, so the list must stay empty.
    ex.ClearBreakpoints();
    pauses.clear();
    ASSERT_TRUE(ex.Run("F", none, &r));
    EXPECT_TRUE(pauses.empty());
}

} // namespace

namespace {

TEST(Host, GlobalsBoundToHostObjectsAndBorrowedObjectsExpire) {
    Fixture fx;
    // Must come before the compile, because UseContext can use the name Context only once the
    // registry declares it.
    fx.reg.AddVariable("Context: TcVariables");
    Module m = fx.Compile(R"(
var gKept: TcVariables;
function UseContext: Integer; begin Result := Context.Count; end;
procedure Keep(aVars: TcVariables); begin gKept := aVars; end;
function UseKept: Integer; begin Result := gKept.Count; end;
function Fmt: String;
begin
  try raise Exception.CreateFmt('%d items', [3]); except on E: Exception do Result := E.ClassName + ' ' + E.Message; end;
end;)");
    Executer ex({&fx.reg});
    ASSERT_TRUE(ex.Load(m));
    Bag bag;
    bag.vars.push_back(std::make_unique<Var>(Var{"A", Variant(1)}));
    // The variable is found although the case differs from its declaration. An unknown name is
    // reported by a false result and not by an exception.
    EXPECT_TRUE(ex.SetVarToInstance("context", &bag));
    EXPECT_FALSE(ex.SetVarToInstance("NoSuchVar", &bag));
    std::vector<Arg> none;
    Arg r;
    for (int i = 0; i < 2; ++i) { // the binding lasts across runs
        ASSERT_TRUE(ex.Run("UseContext", none, &r)) << ex.LastErrorMessage();
        EXPECT_EQ(r.value.AsInt64(), 1);
    }
    Bag other;
    std::vector<Arg> a{Arg::Object(&other, "TcVariables")};
    ASSERT_TRUE(ex.Run("Keep", a));
    // the object was lent for that run only: keeping it in a global gives a stale reference
    EXPECT_FALSE(ex.Run("UseKept", none, &r));
    // The Bag named other still exists in C++ here. The error therefore comes from the executer
    // ending the loan after Keep, not from the object being destroyed.
    EXPECT_EQ(ex.LastError(), ErrorCode::NilObject);
    EXPECT_EQ(ex.LastErrorMessage(), "Invalid object reference");
    // the host deleting a bound object tells the executer; the script then gets an error
    ex.ForgetObject(&bag);
    // The Bag itself is alive here too, so ForgetObject alone ends a binding that had lasted
    // across runs.
    EXPECT_FALSE(ex.Run("UseContext", none, &r));
    EXPECT_EQ(ex.LastErrorMessage(), "Invalid object reference");
    ASSERT_TRUE(ex.Run("Fmt", none, &r));
    // The executer goes on working after the failed runs. The message is the formatted text alone,
    // with 3 put in place of %d.
    EXPECT_EQ(r.value.AsString(), "Exception 3 items");
}

} // namespace

namespace {

// The engine's own routines are read only when a script names them, so a
// declaration of theirs that did not read would show in no other compile.
TEST(Compiler, EveryRoutineOfTheEngineReads) {
    // Counts the declarations tried, so that an empty registry cannot let the test pass without
    // checking anything.
    size_t routines = 0;
    for (const auto& d : SystemRegistry().Decls()) {
        if (d.kind != Registry::Decl::Kind::Routine) continue;
        ++routines;
        std::istringstream words(d.text);
        std::string keyword, name;
        words >> keyword >> name;
        // The second word may still carry the start of the parameter list, as in
        // 'ShowDialog(aTitle,', so it is cut at the first bracket, colon or semicolon. A bare name
        // stays whole.
        name = name.substr(0, name.find_first_of("(:;"));
        Compiler comp;
        Module m;
        // The result is ignored, because naming a routine without its arguments may rightly fail.
        // Only a message that begins with 'Invalid declaration' counts, and rfind from position 0
        // tests for that prefix.
        comp.Compile("procedure P; begin " + name + "; end;", CompileOptions{}, m);
        for (const auto& msg : comp.Messages())
            EXPECT_EQ(msg.text.rfind("Invalid declaration", 0), std::string::npos) << msg.text;
    }
    EXPECT_GT(routines, 0u);
}

TEST(Compiler, RecoversAfterErrorsWithoutCascades) {
    Compiler comp;
    Module m;
    EXPECT_FALSE(comp.Compile(
        "function F: Integer;\nvar i: Integer\nbegin\n  if i > 0 Result := 1;\n  for i := 1 to do ;\n"
        "  Result := (1 + ;\n  Foo(1);\nend;\nprocedure G; begin Result := 2; end;\n",
        CompileOptions{}, m));
    std::vector<std::string> got;
    for (auto& msg : comp.Messages())
        got.push_back(std::to_string(msg.row) + ":" + std::to_string(msg.col) + " " + msg.text);
    // The whole list is compared, so one extra follow-on error fails the test. The missing
    // semicolon of row 2 is reported at 3:1, where the next token stands, and Result is unknown in
    // G because a procedure has none.
    EXPECT_EQ(got, (std::vector<std::string>{
                       "3:1 ';' expected", "4:12 'THEN' expected", "5:17 Expression expected but 'DO' found",
                       "6:18 Expression expected but ';' found", "7:3 Unknown identifier 'Foo'",
                       "9:20 Unknown identifier 'Result'"}));
}

} // namespace

namespace {

// Inputs the fuzzer found crashing the compiler; each must now compile or fail cleanly.
TEST(Compiler, FuzzRegressions) {
    const char* inputs[] = {
        // Include without its second argument
        "procedure P; var s: set of 0..7; begin Include(s); Exclude(s) end;",
        // a constant initialiser whose boolean jumps pointed into discarded code
        "var a: Integer; var b: Boolean = (a > 8) and not (a = 4) or False;",
        "fu`ction F: Boolean; v{$ELSE}ar a: Integer; bg Falsetse= (a > 3) a Boolean; var a: Integer; bg "
        "Fsaletse= "
        "(TStringLista > 3) and not (a = 4) or Fau`ction F :Boolean; var a: Integer; bg Falsetse= (a > 8) "
        "and not "
        "Variant(a = 4) or False; e",
    };
    for (const char* text : inputs) {
        Compiler comp;
        Module m;
        // All of these inputs are invalid programs, so the compile must return false and also say
        // why in at least one message.
        EXPECT_FALSE(comp.Compile(text, CompileOptions{}, m));
        EXPECT_FALSE(comp.Messages().empty());
    }
}

} // namespace

namespace {

// Declaration texts as the platform writes them: every form must be accepted.
TEST(Host, PlatformDeclarationForms) {
    // The spellings below differ on purpose: with and without a final semicolon, spaces before a
    // colon or a bracket, mixed keyword case and bare procedure names. Tidying them up would
    // remove what is being tested.
    Registry reg;
    std::string log;
    reg.AddType("TRulePriority = (rpHighest, rpCorrectData, rpMeta, rpMetaDesc, rpNormal, rpLow)");
    reg.AddType("TCOLOR = Integer");
    reg.AddType("TGenerateReport_ResolveCustomVariable = FUNCTION (aVariable: String): String OF OBJECT;");
    reg.AddRoutine("PROCEDURE EInt(CONST aMethod, aMessage: String);",
                   [&](HostCall& c) { log += c.Str(0) + ":" + c.Str(1) + ";"; });
    reg.AddRoutine("PROCEDURE EIntF(CONST aMethod, aMessage: String; CONST aArgs: ARRAY OF CONST);",
                   [&](HostCall& c) { log += std::to_string(c.Array(2).size()) + ";"; });
    reg.AddRoutine("PROCEDURE Abort", [&](HostCall&) { log += "abort;"; });
    reg.AddRoutine("PROCEDURE ActivateDatabase(aDatabaseName :String);",
                   [&](HostCall& c) { log += c.Str(0) + ";"; });
    // Registered twice under one name, and the later registration wins, so the script gets 'new'.
    // Both name TStream before that class is added further down.
    reg.AddRoutine("function ReadStringFromStream(aStream: TStream): String;",
                   [&](HostCall& c) { c.ReturnStr("old"); });
    reg.AddRoutine("FUNCTION ReadStringFromStream(aStream: TStream): String;",
                   [&](HostCall& c) { c.ReturnStr("new"); });
    // The declaration alone is enough to compile a call. Loading is what fails later, since there
    // is no callback to bind.
    reg.AddRoutine("PROCEDURE ExecuteCECommand(aCommand: String);"); // declared, never bound
    // A group such as aName, aKey counts as two parameters, so the priority has index 3. It
    // arrives as its ordinal: rpLow is the sixth name and gives 5.
    reg.AddRoutine("PROCEDURE RegisterHandlerWithPriority(aType: Integer; aName, aKey: String; aPriority: "
                   "TRulePriority);",
                   [&](HostCall& c) { log += c.Str(1) + "," + std::to_string(c.Int(3)) + ";"; });
    reg.AddClass("TStream", "TObject");
    // Returns a fixed text and never looks at Self, so the object behind a TcmRecord may be
    // anything.
    reg.AddClass("TcmRecord", "TObject").AddProperty("Name: String", false, [](HostCall& c) {
        c.ReturnStr("rec");
    });
    // Records gives its index type after the property type instead of in brackets, and the last
    // argument makes it the default property, used as aTable[0]. CreateIn and Kind name types that
    // are not declared here, which may cause warnings but not errors.
    reg.AddClass("TcmTable", "TObject")
        .AddMethod("FUNCTION Find (aFieldValue: String): TcmRecord;",
                   [](HostCall& c) { c.ReturnObj(c.Self(), "TcmRecord"); })
        .AddMethod("PROCEDURE Clear; VIRTUAL;", [&](HostCall&) { log += "clear;"; })
        .AddMethod("CONSTRUCTOR CreateIn(aSession: TcBaseSession; aSQL: String)") // a parameter of an
                                                                                  // undeclared type
        .AddProperty(
            "Records: TcmRecord Integer", false, [](HostCall& c) { c.ReturnObj(c.Self(), "TcmRecord"); }, {},
            true)
        .AddProperty("Kind: TLogicalDatatype", false, {});
    reg.AddVariable("Rules: TcmTable");
    reg.AddConstant("cVariableNotifyViewOnClose: String = 'NotifyViewOnClose'");

    Compiler comp;
    CompileOptions o;
    o.registries = {&reg};
    Module m;
    ASSERT_TRUE(comp.Compile(R"(
function Go(aTable: TcmTable): String;
var c: TCOLOR;
begin
  c := 5;
  RegisterHandlerWithPriority(c, 'DoIt', 'DOIT', rpLow);
  EInt('Go', 'inside');
  EIntF('Go', '%d %s', [1, 'x']);
  ActivateDatabase('main');
  aTable.Clear;
  Result := aTable.Find('k').Name + aTable[0].Name + ReadStringFromStream(nil) + cVariableNotifyViewOnClose;
  Abort;
end;
procedure UsesUnbound; begin ExecuteCECommand('x'); end;)",
                             o, m))
        << comp.MessagesText();
    // the refused pieces are warnings, not errors
    for (auto& msg : comp.Messages())
        EXPECT_EQ(msg.kind, Message::Kind::Warning) << msg.Full();
    Executer ex({&reg});
    // a script that uses an unbound import cannot load; one that does not, can
    EXPECT_FALSE(ex.Load(m));
    // Go is compiled into the same module, but loading covers the whole module, so one procedure
    // that uses the unbound routine stops it all. The name is reported in upper case.
    EXPECT_EQ(ex.LastErrorMessage(), "Unknown import: EXECUTECECOMMAND");
    Module m2;
    ASSERT_TRUE(comp.Compile(
        "function Go(aTable: TcmTable): String; begin Result := aTable.Find('k').Name; end;", o, m2));
    // The same executer accepts a new module after a failed load.
    ASSERT_TRUE(ex.Load(m2));
    ASSERT_TRUE(comp.Compile(R"(
function Go(aTable: TcmTable): String;
var c: TCOLOR;
begin
  c := 5;
  RegisterHandlerWithPriority(c, 'DoIt', 'DOIT', rpLow);
  EInt('Go', 'inside');
  EIntF('Go', '%d %s', [1, 'x']);
  ActivateDatabase('main');
  aTable.Clear;
  Result := aTable.Find('k').Name + aTable[0].Name + ReadStringFromStream(nil) + cVariableNotifyViewOnClose;
  Abort;
end;)",
                             o, m2));
    ASSERT_TRUE(ex.Load(m2));
    // Only an address is needed, since none of the callbacks reads through the pointer.
    int table = 0;
    std::vector<Arg> args{Arg::Object(&table, "TcmTable")};
    Arg r;
    // Procedure names are found regardless of case: the script declares Go.
    ASSERT_TRUE(ex.Run("go", args, &r)) << ex.LastErrorMessage();
    // 'rec' comes from Find('k').Name, the second 'rec' from aTable[0].Name, 'new' from the later
    // stream routine, and the rest is the constant without its quotes.
    EXPECT_EQ(r.value.AsString(), "recrecnewNotifyViewOnClose");
    // The entries follow the order of the statements. The 2 is the length of the array [1, 'x'],
    // and Abort only adds to the log here, so the run still succeeds.
    EXPECT_EQ(log, "DoIt,5;Go:inside;2;main;clear;abort;");
}

} // namespace

namespace {

// Every crashing input the fuzzer saved (tests/pascal/fuzz/crashes) compiles
// or fails cleanly now.
TEST(Compiler, FuzzCrashFiles) {
    auto dir = std::filesystem::path(VOR_PASCAL_FUZZ_DIR) / "crashes";
    // Stops here when the directory is missing, because the iterator below would throw.
    ASSERT_TRUE(std::filesystem::exists(dir)) << dir;
    int n = 0;
    for (auto& f : std::filesystem::directory_iterator(dir)) {
        // Binary mode hands the saved bytes to the compiler unchanged, including line ends and
        // control characters.
        std::ifstream in(f.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        Compiler comp;
        Module m;
        // Either outcome is accepted. The test passes when the call returns for every file.
        comp.Compile(ss.str(), CompileOptions{}, m);
        ++n;
    }
    // An empty directory would otherwise pass without compiling anything.
    EXPECT_GT(n, 0);
}

} // namespace
