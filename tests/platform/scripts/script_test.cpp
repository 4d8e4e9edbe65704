/*
 * Follows a TcScript from source to result: compiling, running procedures by name, reporting
 * failures with positions, pulling in units, saving and loading compiled code, and stepping in the
 * debugger. The identifier given before Compile is the name that error positions and breakpoints
 * use. Line numbers in messages are those of the author's text, although the preprocessor removes
 * lines before the engine compiles it, and the unit translates between the two. One test fills the
 * global library set and another switches the global debug flag, and both put them back.
 */
#include <gtest/gtest.h>

#include <map>

#include "platform/scripts/script.hpp"
#include "script_test_support.hpp"

namespace vor {
namespace {

using test::MessageOf;

TEST(Script, ProceduresRunByNameInAnyCase) {
    TcScript script;
    script.SetIdentifier("MAIN");
    // No script code calls NeverCalled, yet it must stay in the compiled program, since the host
    // can ask for any procedure by name.
    script.Compile("var Calls: Integer;\n"
                   "procedure NeverCalled;\nbegin\n  Calls := Calls + 1;\nend;\n"
                   "function Twice(a: Integer): Integer;\nbegin\n  Result := a * 2;\nend;\n",
                   "LIBR");
    EXPECT_TRUE(script.HasProcedure("nevercalled"));
    script.RunProcedure("neverCALLED");
    std::vector<pascal::Arg> args{pascal::Arg(Variant(int32_t(21)))};
    pascal::Arg result;
    script.RunProcedure("twice", &args, &result);
    EXPECT_EQ(result.value.AsInteger(), 42);
    EXPECT_EQ(MessageOf([&] { script.RunProcedure("Missing"); }),
              "EDeveloper: Method Missing not found in script.");
    TStringList methods;
    script.GetMethods(methods);
    EXPECT_GE(methods.IndexOf("NEVERCALLED"), 0);
    // IndexOf is negative for an absent name, so this demands that the entry !MAIN is kept out of
    // the list of methods.
    EXPECT_LT(methods.IndexOf("!MAIN"), 0);
}

TEST(Script, FailuresComeBackWithTheirClassTextAndPosition) {
    TcScript script;
    script.SetIdentifier("ORDERS");
    script.Compile("procedure User;\nbegin\n  EUsr('x');\nend;\n"
                   "procedure Dev;\nbegin\n  EDev('broken');\nend;\n"
                   "procedure Inner;\nbegin\n  EDev('deep');\nend;\n"
                   "procedure Outer;\nbegin\n  CallProcedureIfExists('Inner');\nend;\n"
                   "procedure Stop;\nbegin\n  Abort;\nend;\n"
                   "procedure Engine;\nvar a, b: Integer;\nbegin\n  b := 0;\n  a := 10 div b;\nend;\n",
                   "FORM");
    // EUsr gives the bare message, while EDev adds a line with the position for each procedure on
    // the call stack, innermost first. The column is that of the call's closing parenthesis: in
    // Dev, 'broken' fills columns 8 to 15, which gives 7:16.
    struct TCase {
        const char* Procedure;
        const char* Expected;
    } cases[] = {
        {"User", "EUser: x."},
        {"Dev", "EDeveloper: broken.\r\n(ORDERS: Dev:  at 7:16 in ORDERS)"},
        {"Outer",
         "EDeveloper: deep.\r\n(ORDERS: Inner:  at 11:14 in ORDERS)\r\n(ORDERS: Outer:  at 15:32 in ORDERS)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MessageOf([&] { script.RunProcedure(c.Procedure); }), c.Expected) << c.Procedure;
    // Abort reaches the caller as EAbort itself, so a host can tell a deliberate stop from an
    // error.
    EXPECT_THROW(script.RunProcedure("Stop"), EAbort);
    std::string engine = MessageOf([&] { script.RunProcedure("Engine"); });
    // Searching backwards from index 0 can match only at the very start, which makes this a test
    // for a prefix.
    EXPECT_EQ(engine.rfind("EDeveloper: ORDERS: Engine: ", 0), 0u) << engine;
    EXPECT_NE(engine.find("Division by zero at 25:15 in ORDERS"), std::string::npos) << engine;
}

TEST(Script, ThePreprocessorKeepsTheAuthorsLines) {
    // Goes into the global set, so it is deleted at the end of the test to keep it from later
    // scripts.
    GlobalScriptLibraries().RegisterLibrary("MAILLIB", 25, [](pascal::Registry& r) {
        r.AddRoutine("function MailCount: Integer;", [](pascal::HostCall& c) { c.Return(3); });
    });
    TcScript script;
    script.SetIdentifier("PAGE");
    // Removed lines: {$CACHE-} (line 2), the USES directive (lines 3-5) and
    // one inside an excluded block (lines 7-8); the error stays at line 11.
    std::string text = "procedure A;\n"
                       "{$CACHE-}\n"
                       "USES\n"
                       "  MAILLIB,\n"
                       "  MAILLIB;\n"
                       "{$IFDEF NOTDEFINED}\n"
                       "USES\n"
                       "  NOSUCHLIB;\n"
                       "{$ENDIF}\n"
                       "begin\n"
                       "  Undefined := MailCount;\n"
                       "end;\n";
    // Undefined is not declared, so this compile has to fail; the unit stays available afterwards
    // and is examined below.
    std::string error = MessageOf([&] { script.Compile(text, "WEBS"); });
    EXPECT_NE(error.find("PAGE(11:"), std::string::npos) << error;
    TcScriptUnit* unit = script.MainUnit();
    ASSERT_NE(unit, nullptr);
    EXPECT_FALSE(unit->StoreCompiledInCache());
    EXPECT_EQ(unit->RequiredLibraries().Count(), 2);
    EXPECT_EQ(unit->TranslateLineFromScriptToCode(2), 0);  // the removed {$CACHE-}
    EXPECT_EQ(unit->TranslateLineFromScriptToCode(11), 5); // code line 5 is author line 11
    // Zero stands for "no such line" in both directions; the compiled text has only six lines.
    EXPECT_EQ(unit->TranslateLineFromCodeToScript(99), 0);

    // A required library that is not registered is refused by name.
    std::string missing = MessageOf([&] { script.Compile("USES\n  NOSUCHLIB;\nbegin\nend.\n", "WEBS"); });
    EXPECT_EQ(missing.rfind("EDeveloper: Library NOSUCHLIB is not loaded (", 0), 0u) << missing;
    GlobalScriptLibraries().DeleteLibrary("MAILLIB");
}

TEST(Script, IncludedUnitsAreAskedForAndCompiledOnce) {
    TcScript script;
    script.SetIdentifier("site\\index");
    std::map<std::string, std::string> files{{"site\\common", "function Greeting: String;\nbegin\n"
                                                              "  Result := 'hello';\nend;\n"}};
    int asked = 0;
    // Receives the unit's name and fills in its text and type. The include says only common, but
    // the name asked for is site\common, taken relative to the main script's identifier; another
    // name would make files.at throw.
    script.OnGetUnitScript = [&](TcScript*, std::string& aUnit, TStringList& aScript, std::string& aType) {
        ++asked;
        aType = "WEBS";
        aScript.SetText(files.at(aUnit));
    };
    script.Compile("{$I common}\n{$I common}\nfunction Run: String;\nbegin\n  Result := Greeting;\nend;\n",
                   "WEBS");
    // Both includes call the handler, but the repeated one adds no unit: the two units are the
    // main script and common.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(script.Units().size(), 2u);
    pascal::Arg result;
    std::vector<pascal::Arg> none;
    script.RunProcedure("Run", &none, &result);
    EXPECT_EQ(result.value.AsString(), "hello");

    TcScript orphan;
    std::string error = MessageOf([&] { orphan.Compile("{$I other}\nbegin\nend.\n", "WEBS"); });
    EXPECT_NE(error.find("Cannot get script, no handler defined"), std::string::npos) << error;
}

TEST(Script, CompiledCodeRoundTripsAndOtherStreamsAreRefused) {
    TcScript script;
    script.SetIdentifier("LIB");
    TMemoryStream empty;
    // Before the first compile there is no code, and nothing is written, not even a version.
    script.GetCompiledData(empty);
    EXPECT_EQ(empty.Size(), 0);
    script.Compile("function Answer: Integer;\nbegin\n  Result := 42;\nend;\n", "LIBR", true);
    TMemoryStream stream;
    script.GetCompiledData(stream);
    ASSERT_GT(stream.Size(), 12);

    TcScript loaded;
    stream.SetPosition(0);
    loaded.SetCompiledData(stream);
    pascal::Arg result;
    std::vector<pascal::Arg> none;
    loaded.RunProcedure("Answer", &none, &result);
    EXPECT_EQ(result.value.AsInteger(), 42);

    std::string bytes = stream.ToString();
    std::string version1 = bytes;
    // The stream begins with its version, so changing the first byte is enough to make it version
    // 1.
    version1[0] = 1;
    TMemoryStream old(version1);
    EXPECT_EQ(MessageOf([&] { loaded.SetCompiledData(old); }),
              "EDeveloper: Invalid TcScript compiled stream version (1 found, 2 supported).");
    // Every shorter stream, and damaged code, is refused without a crash.
    for (size_t n = 0; n < bytes.size(); n += 7) {
        // The first cut is the empty stream, which is refused like the others.
        TMemoryStream cut(bytes.substr(0, n));
        EXPECT_THROW(loaded.SetCompiledData(cut), Exception) << n;
        // A refused load leaves the script without a program; it does not fall back to the one
        // loaded before.
        EXPECT_FALSE(loaded.HasProcedure("Answer"));
    }
    for (size_t i = 12; i < bytes.size(); i += 5) {
        std::string damaged = bytes;
        // XOR with a nonzero value changes the byte whatever it was, so each pass really tests
        // altered data. Starting at 12 keeps the version intact, so the damage gets past that
        // check.
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
        TMemoryStream s(damaged);
        // Damaged data may still load or may raise an Exception, and both pass. An exception of
        // another kind would escape and fail the test.
        try {
            loaded.SetCompiledData(s);
        } catch (const Exception&) {
        }
    }
}

// Counts the calls of the hook, so a test can see how often the debugger stopped.
class TStepCountingScript : public TcScript {
public:
    int Steps = 0;
    void BeforeDebugStep() override { ++Steps; }
};

TEST(Script, DebuggerStepsFollowTheAuthorsLines) {
    TStepCountingScript script;
    script.SetIdentifier("DBG");
    const char* text = "{$CACHE-}\nvar A, B, C: Integer;\nprocedure Run;\nbegin\n  A := 1;\n  B := 2;\n"
                       "  C := 3;\nend;\n";
    // Without debug information there is nothing to step.
    script.Compile(text, "LIBR");
    EXPECT_THROW(script.MainUnit()->StepOver(), EDeveloper);

    // The flag matters while compiling, so it is on for this one Compile and off again at once for
    // the scripts that follow.
    gScriptDebugInfo = true;
    script.Compile(text, "LIBR");
    gScriptDebugInfo = false;
    // Taken after the second Compile, so that unit and executer belong to the program with debug
    // information.
    TcScriptUnit& unit = *script.MainUnit();
    pascal::Executer& debugger = *script.GetDebugCompExec();
    // Author line 5 is code line 4: the {$CACHE-} line is not compiled.
    debugger.SetBreakpoint("DBG", static_cast<uint32_t>(unit.TranslateLineFromScriptToCode(5)));
    std::vector<int32_t> paused;
    uint32_t row = 0;
    // The first hook only notes the code line reached; the second runs at a pause and turns that
    // line into the author's. The breakpoint causes the first pause and StepOver the second, where
    // Reset ends the run before C is assigned.
    debugger.SetDebugHooks({[&](const std::string&, uint32_t aRow, uint16_t) { row = aRow; },
                            [&] {
                                paused.push_back(
                                    unit.TranslateLineFromCodeToScript(static_cast<int32_t>(row)));
                                if (paused.size() == 1)
                                    unit.StepOver();
                                else
                                    unit.Reset();
                            },
                            {}});
    EXPECT_THROW(script.RunProcedure("Run"), EAbort); // a stopped run ends silently
    EXPECT_EQ(paused, (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(script.Steps, 2);
}

} // namespace
} // namespace vor
