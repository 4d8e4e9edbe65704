/*
 * Tests the symbol table, completion, stepping, watches, breakpoints and saved editor settings
 * that a script editor needs when it debugs a script. Most cases compile the small script in
 * kOrders through TDebugScript, then either query the resulting table or run a routine with
 * callbacks hooked into the debugger. TDebugSession turns such a run into a queue of actions, one
 * taken at each idle callback, and collects the script lines where it paused. Expected lines refer
 * to the numbers at the right of kOrders, so a line added there shifts them. The last two tests
 * work on breakpoint lists, line maps and settings without compiling anything.
 */
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>

#include "core/files.hpp"
#include "platform/scripts/script.hpp"
#include "platform/scripts/script_debugger.hpp"
#include "platform/scripts/script_watches.hpp"

namespace vor {
namespace {

// A script as the editor debugs it: records, enums, constants, globals,
// routines with locals, host classes.
const char* const kOrders = "type\n"                                                                   // 1
                            "  TLine = record Code: String; Qty: Integer; end;\n"                      // 2
                            "  TState = (stNew, stDone);\n"                                            // 3
                            "const cLimit = 10;\n"                                                     // 4
                            "var gCount: Integer; gList: TStringList; _Hidden: Integer;\n"             // 5
                            "function Twice(aValue: Integer): Integer;\n"                              // 6
                            "begin\n"                                                                  // 7
                            "  Result := aValue * 2;\n"                                                // 8
                            "end;\n"                                                                   // 9
                            "procedure Post(aName: String);\n"                                         // 10
                            "var lLine: TLine; lList: TStringList; lEmpty: TStringList;\n"             // 11
                            "begin\n"                                                                  // 12
                            "  lLine.Code := aName;\n"                                                 // 13
                            "  lLine.Qty := Twice(3);\n"                                               // 14
                            "  lList := TStringList.Create;\n"                                         // 15
                            "  lList.Text := 'a' + #13#10 + 'b';\n"                                    // 16
                            "  gCount := gCount + lLine.Qty;\n"                                        // 17
                            "  lList.Free;\n"                                                          // 18
                            "end;\n"                                                                   // 19
                            "function Check(aFirst, aSecond: String; var aCount: Integer): Boolean;\n" // 20
                            "var lOther: Integer;\n"                                                   // 21
                            "begin\n"                                                                  // 22
                            "  lOther := 1; Result := aFirst = aSecond;\n"                             // 23
                            "end;\n";                                                                  // 24

// Bundles a compiled script with the debug table its compile fills. The table belongs to this
// struct and, being declared after Script, is destroyed before it.
struct TDebugScript {
    TcScript Script;
    std::unique_ptr<TcScriptDebugInfo> Info;
    explicit TDebugScript(const char* aText) {
        Script.SetIdentifier("ORDERS");
        // The flag is global, so it is on just for this table request and compile and goes off
        // again below; otherwise later compiles in the same process would run with it set.
        gScriptDebugInfo = true;
        // the editor takes the table before the compile that fills it
        Script.GetScriptDebugger()->GetDebugInfo(Info);
        Script.Compile(aText, "FORM");
        gScriptDebugInfo = false;
    }
    TcScriptDebugger& Debugger() { return *Script.GetScriptDebugger(); }
};

// Turns a failed lookup into null so that tests can compare the result directly. The pointer
// refers to the table's own entry, which lets one test compare it with DefaultProperty, so it must
// not outlive aInfo.
TcScriptDebugItem* Find(TcScriptDebugInfo& aInfo, std::string_view aName) {
    TcScriptDebugItem* item = nullptr;
    return aInfo.FindItem(aName, item) ? item : nullptr;
}

TEST(ScriptDebugInfo, HoldsTheSymbolsOfTheCompileWithTheirDeclarations) {
    TDebugScript s(kOrders);
    TcScriptDebugInfo& info = *s.Info;
    ASSERT_GT(info.Count(), 0);
    for (int32_t i = 0; i < info.Count(); ++i) {
        const std::string& id = info.Item(i).Identifier;
        EXPECT_TRUE(id[0] != '!' && id[0] != '_' && id[0] != ' ') << id; // the main block, _Hidden
    }
    // OrgParams is the declaration's tail as display text, while Params quotes each parameter
    // separately. Grouped names are split: "aFirst, aSecond: String" becomes two parameters, each
    // with its own type. "check" and "result" are spelled unlike the script on purpose, as lookup
    // ignores case. IntToStr is not declared in kOrders, so the table must also hold routines the
    // engine supplies.
    struct TCase {
        const char* Name;
        TcScriptDebuggerItemType Kind;
        const char* OrgParams;
        const char* Params;
    } cases[] = {
        {"Twice", sdptFunction, " (aValue: Integer): Integer", "\"aValue: Integer\": Integer"},
        {"check", sdptFunction, " (aFirst: String; aSecond: String; VAR aCount: Integer): Boolean",
         "\"aFirst: String\", \"aSecond: String\", \"VAR aCount: Integer\": Boolean"},
        {"Post", sdptProcedure, " (aName: String)", "\"aName: String\""},
        {"lLine", sdptVar, ": TLine", ""},   // a local of Post
        {"aFirst", sdptVar, ": String", ""}, // a parameter of the last routine
        {"result", sdptVar, ": Boolean", ""},
        {"gList", sdptVar, ": TStringList", ""},
        {"cLimit", sdptConstant, ": Integer", ""},
        {"TLine", sdptType, "", "\"CastValue\""},
        {"lLine.Qty", sdptField, ": Integer", ""},
        {"IntToStr", sdptFunction, " (Value: Int64): String", "\"Value: Int64\": String"},
    };
    for (const auto& c : cases) {
        TcScriptDebugItem* item = Find(info, c.Name);
        // Stops the test here, because the checks below dereference the item.
        ASSERT_NE(item, nullptr) << c.Name;
        EXPECT_EQ(item->Type_, c.Kind) << c.Name;
        EXPECT_EQ(item->OrgParams, c.OrgParams) << c.Name;
        EXPECT_EQ(item->Params, c.Params) << c.Name;
    }
    EXPECT_EQ(Find(info, "aName"), nullptr); // only the last routine's parameters
    // What Nr holds depends on the kind of item: for this constant it is the value 10, for a
    // record field the zero-based position, so Code is 0 and Qty is 1.
    EXPECT_EQ(Find(info, "cLimit")->Nr, 10);
    EXPECT_EQ(Find(info, "lLine.Qty")->Nr, 1);
    // The field points to its record by name hash; the lower-case spelling has to match the type
    // declared as TLine.
    EXPECT_EQ(Find(info, "lLine.Qty")->ParentHash, NameHash("tline"));
    EXPECT_EQ(Find(info, "lLine")->Identifier, "lLine"); // the case of the declaration
    // an indexed part takes the class's default property (inherited from TStrings)
    TcScriptDebugItem* strings = Find(info, "gList[0]");
    ASSERT_NE(strings, nullptr);
    EXPECT_EQ(strings->Identifier, "Strings");
    // Compares pointers, not names: the indexed lookup must end at the very entry the class refers
    // to.
    EXPECT_EQ(Find(info, "TStringList")->DefaultProperty, strings);
    EXPECT_EQ(Find(info, "gList.Count")->Type_, sdptField);
    EXPECT_EQ(Find(info, "gList.Nothing"), nullptr);
}

// FindIdentifier walks back from the caret. Balanced brackets belong to the expression, as in
// Twice(gCount), while an unmatched opening one ends it, so "Foo(lList[1].Text" gives just the
// argument. ScanParameters looks for the enclosing call instead and reports the zero-based
// argument the caret is in.
TEST(ScriptDebugInfo, FindsTheExpressionBeforeTheCaretAndTheCallItStandsIn) {
    struct TCase {
        const char* Line;
        const char* Expected;
    } cases[] = {
        {"  x := lLine.Code", " lLine.Code"},                          // the callers trim
        {"  if Twice(gCount).", " Twice(gCount)."}, {"  x := a)", ""}, // an unmatched closing bracket
        {"  Foo(lList[1].Text", "lList[1].Text"},   {"  a + b", " b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TcScriptDebugInfo::FindIdentifier(c.Line, std::string_view(c.Line).size()), c.Expected)
            << c.Line;

    TDebugScript s(kOrders);
    std::vector<std::string> lines = {"begin", "  Check('a',", "    lName, "};
    TcScriptDebugItem* item = nullptr;
    int argument = -1;
    // The call opens one line above the caret, so the scan has to cross lines. One comma follows
    // 'a' and one follows lName, which puts the caret in argument 2.
    ASSERT_TRUE(s.Info->ScanParameters(lines, 2, static_cast<int>(lines[2].size()), item, argument));
    EXPECT_EQ(item->Identifier, "Check");
    EXPECT_EQ(argument, 2);
    lines = {"  Post(Twice(1), "};
    // Column 17 is the end of the line. The inner Twice(1) is already closed, so it is skipped,
    // and the single comma after it gives argument 1 of Post.
    ASSERT_TRUE(s.Info->ScanParameters(lines, 0, 17, item, argument));
    EXPECT_EQ(item->Identifier, "Post");
    EXPECT_EQ(argument, 1);
    lines = {"  gCount := 1;"};
    // The caret stands in a plain assignment with no call around it, so there is nothing to
    // report.
    EXPECT_FALSE(s.Info->ScanParameters(lines, 0, 10, item, argument));
}

TEST(ScriptDebugInfo, CompletionListsAncestorsFirstAndFitsTheExpectedType) {
    TDebugScript s(kOrders);
    TcScriptDebugInfo& info = *s.Info;
    TcCompletionProposal p;
    const uint32_t members = KindBit(sdptProcedure) | KindBit(sdptFunction) | KindBit(sdptField);
    info.FillAutoComplete(p, members, "", NameHash("TStringList"));
    // Gives the position of a name in the latest fill, or -1 when it is absent. It captures p by
    // reference, so it stays valid across refills. InsertList and ItemList run in parallel, so the
    // position also finds the display text.
    auto at = [&](const char* aName) {
        auto it = std::find(p.InsertList.begin(), p.InsertList.end(), aName);
        return it == p.InsertList.end() ? -1 : static_cast<int>(it - p.InsertList.begin());
    };
    ASSERT_GE(at("Sorted"), 0);
    ASSERT_GE(at("Add"), 0);
    EXPECT_LT(at("Add"), at("Sorted")); // TStrings' members before TStringList's own
    EXPECT_EQ(p.ItemList[static_cast<size_t>(at("Sorted"))],
              "FIELD \\column{}\\style{+B}Sorted\\style{-B}: Boolean");
    // after a type name only its constructors
    info.FillAutoComplete(p, KindBit(sdptConstructor), "", NameHash("TStringList"));
    // The loop below would pass on an empty list, hence this check. It also shows that a fill
    // replaces the earlier entries, since names such as Add must be gone.
    ASSERT_FALSE(p.InsertList.empty()); // the ancestors' constructors, then its own
    for (const std::string& name : p.InsertList)
        EXPECT_EQ(name, "Create");

    // an expected string: no integer function; a record offered only with a string member, with dots
    const uint32_t values = KindBit(sdptFunction) | KindBit(sdptVar) | KindBit(sdptConstant);
    // Twice returns Integer and drops out, IntToStr returns String and stays. lLine is a record,
    // but its Code member is a String, so it is offered; the dots appear in the display text while
    // the inserted text stays plain.
    info.FillAutoComplete(p, values, "String", 0);
    EXPECT_LT(at("Twice"), 0);
    EXPECT_GE(at("IntToStr"), 0);
    ASSERT_GE(at("lLine"), 0);
    EXPECT_EQ(p.ItemList[static_cast<size_t>(at("lLine"))], "VAR \\column{}\\style{+B}lLine...\\style{-B}");
    // nothing fits: the unfiltered list
    info.FillAutoComplete(p, KindBit(sdptConstant), "TLine", 0);
    EXPECT_GE(at("cLimit"), 0);

    // The order of the arguments matters: 8 with 6 passes, 6 with 8 does not.
    EXPECT_TRUE(TcScriptDebugInfo::BaseTypeCompatible(10, 18));
    EXPECT_TRUE(TcScriptDebugInfo::BaseTypeCompatible(8, 6));
    EXPECT_FALSE(TcScriptDebugInfo::BaseTypeCompatible(6, 8));
    EXPECT_FALSE(TcScriptDebugInfo::BaseTypeCompatible(10, 6));
    EXPECT_TRUE(TcScriptDebugInfo::BaseTypeCompatible(6, 16));
}

// Drives a paused run: each pause records where it is and runs the next action.
struct TDebugSession {
    // Both are references, and the callbacks set below capture this, so the script must outlive
    // the session and the session must stay where it is while a run can call back.
    TDebugScript& S;
    TcScriptUnit& Unit;
    std::deque<std::function<void()>> Actions;
    std::vector<int32_t> Lines;
    explicit TDebugSession(TDebugScript& aScript) : S(aScript), Unit(*aScript.Script.MainUnit()) {
        // Lines are also reported while the run is not paused, so those are filtered out. The row
        // counts lines of the compiled code and is translated back to the script's own numbering
        // before it is stored.
        S.Debugger().OnLineInfo = [this](const std::string&, uint32_t aRow, uint16_t, bool aPaused) {
            if (aPaused) Lines.push_back(Unit.TranslateLineFromCodeToScript(static_cast<int32_t>(aRow)));
        };
        S.Debugger().OnIdle = [this] {
            // With no action left the run is resumed, so it goes on to its end instead of waiting
            // at the pause.
            if (Actions.empty()) return S.Debugger().Resume();
            // The action leaves the queue before it runs, so the front is already the next step.
            // Each action should end with a step or Resume; otherwise the next idle call takes the
            // following action at the same pause.
            auto next = std::move(Actions.front());
            Actions.pop_front();
            next();
        };
    }
    // Takes a line of the script as numbered in kOrders and converts it, the reverse of the
    // translation in OnLineInfo. The unit name has to match the identifier given in TDebugScript.
    void Break(int32_t aLine) {
        S.Debugger().SetBreakPoint("ORDERS",
                                   static_cast<uint32_t>(Unit.TranslateLineFromScriptToCode(aLine)));
    }
    std::string Watch(const char* aExpression, bool aEnabled = true) {
        TcScriptWatch w{aExpression, aEnabled, {}};
        return WatchValue(w, &S.Script);
    }
};

TEST(ScriptDebugger, StopsAtBreakpointsStepsAndShowsWhatTheEngineHolds) {
    TDebugScript s(kOrders);
    TDebugSession d(s);
    d.Break(14);
    std::vector<std::string> seen;
    std::vector<std::string> stack;
    d.Actions = {
        [&] { // at 14
            seen.push_back(d.Watch("lLine.Code"));
            seen.push_back(d.Watch("aName"));
            seen.push_back(d.Watch("cLimit"));
            seen.push_back(d.Watch("lOther")); // a local of another routine
            seen.push_back(d.Watch("gCount", false));
            s.Debugger().StepInto();
        },
        [&] { // in Twice
            // Frames come innermost first, hence Twice before Post.
            for (auto& f : s.Debugger().CallStack())
                stack.push_back(f.proc);
            s.Debugger().StepOut();
        },
        [&] { s.Debugger().StepOver(); }, // back at 15
        [&] { s.Debugger().StepOver(); }, // 16
        [&] {                             // 17: the list holds two lines
            seen.push_back(d.Watch("lLine.Qty"));
            seen.push_back(d.Watch("lList.Count"));
            seen.push_back(d.Watch("lEmpty.Text"));
            seen.push_back(d.Watch("SameText(aName, 'Widget')"));
            s.Debugger().Resume();
        },
    };
    std::vector<pascal::Arg> args{pascal::Arg(Variant(std::string("Widget")))};
    // The pauses and their actions all happen inside this call, so the collected vectors are
    // complete when it returns.
    s.Script.RunProcedure("Post", &args);
    EXPECT_EQ(d.Lines, (std::vector<int32_t>{14, 8, 15, 16, 17}));
    EXPECT_EQ(stack, (std::vector<std::string>{"Twice", "Post"}));
    EXPECT_EQ(seen, (std::vector<std::string>{"Widget", "Widget", "Constant", "Unknown in current context",
                                              "Disabled", "6", "2", "NIL", "True"}));
    EXPECT_EQ(d.Watch("gCount"), "Not running");
    Variant count;
    s.Script.GetScriptExecuter()->GetGlobal("gCount", count);
    EXPECT_EQ(count.AsInteger(), 6); // the run went on to its end
}

TEST(ScriptDebugger, AStopFromTheEditorEndsARunThatNeverEnds) {
    TDebugScript s("procedure Forever;\nvar i: Integer;\nbegin\n  while True do\n    i := i + 1;\nend;\n"
                   "procedure Empty;\nbegin\n  while True do ;\nend;\n"
                   "function Done: Integer;\nbegin\n  Result := 7;\nend;\n");
    // a loop whose body is a line is stopped there; one without is stopped at its jump back
    for (auto [proc, after] : {std::pair{"Forever", 1000}, std::pair{"Empty", 1}}) {
        int lines = 0;
        // after is copied into a capture of its own because C++17 does not let a lambda capture a
        // structured binding.
        s.Debugger().OnLineInfo = [&, after = after](const std::string&, uint32_t, uint16_t, bool) {
            if (++lines == after) s.Debugger().Stop();
        };
        // The stop reaches the caller as an exception, which is how an aborted run differs from
        // one that returned.
        EXPECT_ANY_THROW(s.Script.RunProcedure(proc)) << proc;
        // At most one more line may be reported after Stop: 1001 for Forever, 2 for Empty.
        EXPECT_LE(lines, after + 1) << proc;
    }
    // The handler holds a reference to the loop's lines counter, which no longer exists, so it
    // must be removed before the next run.
    s.Debugger().OnLineInfo = nullptr;
    std::vector<pascal::Arg> none;
    pascal::Arg result;
    s.Script.RunProcedure("Done", &none, &result); // the script runs again afterwards
    EXPECT_EQ(result.value.AsInteger(), 7);
}

TEST(ScriptBreakPoints, FollowInsertedAndDeletedLines) {
    TcScriptBreakPoints b;
    b.Add(5, false);
    b.Add(10, false);
    b.Add(10, true); // one per line
    EXPECT_EQ(b.Count(), 2);
    EXPECT_FALSE(b.FindBreakPoint(10)->IsTemporary);
    // Both move up by three: 5 becomes 2 and 10 becomes 7.
    b.LinesDeleted(1, 3); // three lines above both
    EXPECT_NE(b.FindBreakPoint(2), nullptr);
    EXPECT_NE(b.FindBreakPoint(7), nullptr);
    b.LinesDeleted(7, 1); // its own line
    EXPECT_EQ(b.FindBreakPoint(7), nullptr);
    // Inserting at the breakpoint's own line pushes it down, from 2 to 6.
    b.LinesInserted(2, 4);
    EXPECT_NE(b.FindBreakPoint(6), nullptr);
    // Toggle returns false when it has removed the breakpoint.
    EXPECT_FALSE(b.Toggle(6));
    EXPECT_EQ(b.Count(), 0);
    TcIntegerList map;
    for (int v : {0, 1, 2, 5, 6})
        map.Add(v);
    // Unlike a breakpoint, a map entry on the deleted line is kept and moves up: entry 3 goes from
    // 5 to 4. The insertion below then shifts entry 2 from 2 to 4.
    LinesDeletedInLineMap(map, 5, 1);
    EXPECT_EQ(map[3], 4);
    LinesInsertedInLineMap(map, 2, 2);
    EXPECT_EQ(map[2], 4);
}

TEST(ScriptEditorSettings, KeepBreakpointsAndWatchesOrLeaveNoFile) {
    std::string folder = (std::filesystem::temp_directory_path() / "script_editor_settings_test").string();
    // Clears what an aborted earlier run may have left. The folder is not created again here, so
    // saving has to create it.
    std::filesystem::remove_all(folder);
    std::string file = folder + "/ORDERS.xml";
    TcScriptEditorSettings out;
    out.CodeWatchHeight = 120;
    out.BreakPoints.Add(3, false);
    out.BreakPoints.Add(40, false);
    // Quotes and angle brackets have a meaning in XML, so this expression shows that they survive
    // the round trip.
    out.Watches.Add("lLine.Code <\"x\">");
    out.Watches.Add("gCount", false);
    SaveScriptEditorSettings(file, out);
    TcScriptEditorSettings in;
    // The second argument is the script's line count, here 20, and it decides which breakpoints
    // are kept.
    ASSERT_TRUE(LoadScriptEditorSettings(file, 20, in));
    EXPECT_EQ(in.CodeWatchHeight, 120);
    ASSERT_EQ(in.BreakPoints.Count(), 1); // 40 lies beyond the script's end
    EXPECT_EQ(in.BreakPoints[0].Line, 3);
    ASSERT_EQ(in.Watches.Count(), 2);
    EXPECT_EQ(in.Watches[0].Identifier, "lLine.Code <\"x\">");
    EXPECT_FALSE(in.Watches[1].Enabled);
    // Settings with nothing in them remove the existing file instead of writing an empty one.
    SaveScriptEditorSettings(file, TcScriptEditorSettings());
    EXPECT_FALSE(std::filesystem::exists(file));
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace vor
