/*
 * Runs Pascal scripts against the libraries they may use: those registered on one script, those in
 * the process-wide set, and external shared objects found through that set's folder list. A test
 * registers steps or sets the folders, compiles source so that the libraries take part, then runs
 * a procedure and compares its result or the error text. The global set and its folder list
 * outlive a test, so tests that fill them empty them again. A script that holds an instance from
 * an external library is first compiled to an empty program, and only then is the library deleted.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/scripts/script.hpp"
#include "script_test_support.hpp"

namespace vor {
namespace {

using test::MessageOf;

// Passes an empty argument list and lets RunProcedure fill the result, so it suits only script
// functions without parameters whose result reads as a string.
std::string RunString(TcScript& aScript, const char* aProcedure) {
    std::vector<pascal::Arg> none;
    pascal::Arg result;
    aScript.RunProcedure(aProcedure, &none, &result);
    return result.value.AsString();
}

// Adds nothing to TcScript; it exists as a distinct class for the class condition of a library to
// tell apart from a plain script.
class TDerivedScript : public TcScript {};

TEST(ScriptLibraries, TheStandardLibrariesKeepTheirKeysAndImportFirst) {
    std::vector<std::pair<std::string, std::string>> seen;
    // ForEach visits the libraries in key order, so the position in this list is also the import
    // order.
    GlobalScriptLibraries().ForEach([&](const TcScriptLibrary& l) { seen.emplace_back(l.Key(), l.Name()); });
    std::vector<std::pair<std::string, std::string>> expected{{"0001002", "IFPS"},
                                                              {"0025000", "IFPS_DB"},
                                                              {"0025001", "IFPS_Utils"},
                                                              {"0025003", "SCRIPTER_CLASSES"},
                                                              {"0025004", "SCRIPTER_XML"}};
    // Ends the test on a shorter list, because begin() + 5 below would otherwise run past its end.
    // Libraries after the fifth are allowed.
    ASSERT_GE(seen.size(), expected.size());
    EXPECT_EQ(std::vector(seen.begin(), seen.begin() + 5), expected);
}

TEST(ScriptLibraries, StepsRunByKeyRegistryAndClass) {
    std::string log;
    TDerivedScript script;
    auto step = [&](const char* aName) {
        // The name is captured by value because the returned step runs long after this call, while
        // the log is shared by all steps through a reference.
        return [&log, aName](TcScript&, pascal::Registry&) { log += aName; };
    };
    TcScriptLibraries& own = script.ScriptLibraries();
    // Two of priority 25 run in registration order; a later one of priority 1 runs first.
    own.RegisterLibrary("A", 25, step("A"), {});
    own.RegisterLibrary("B", 25, step("B"), {});
    own.RegisterLibrary("C", 1, step("C"), {});
    // The key is the priority in four digits followed by the registration number in three. A has
    // priority 25 and came first, giving 0025 and 000; C has priority 1 and came third, giving
    // 0001 and 002. Lookup ignores the case of the name.
    EXPECT_EQ(own.HasLibrary("a")->Key(), "0025000");
    EXPECT_EQ(own.HasLibrary("C")->Key(), "0001002");
    // Another case of a registered name replaces that library.
    own.RegisterLibrary("b", 25, step("b"), {});
    own.RegisterLibrary(
        "ONLYDERIVED", 30,
        [](TcScript&, pascal::Registry& r) {
            // The compile step declares the routine and supplies its body at once, so the script
            // below can call DerivedOnly like a built-in function.
            r.AddRoutine("FUNCTION DerivedOnly: String;",
                         [](pascal::HostCall& c) { c.ReturnStr("derived"); });
        },
        [&](TcScript&, pascal::Executer&) { log += "x"; }, OnlyForScriptersDerivedFrom<TDerivedScript>());
    script.Compile("function Run: String;\nbegin\n  Result := DerivedOnly;\nend;\n", "LIBR");
    // Nothing has been run yet at this point, so the x also shows that the run-time step is
    // carried out as part of Compile.
    EXPECT_EQ(log, "CAbx"); // the compile steps in key order, then the run-time step
    EXPECT_EQ(RunString(script, "Run"), "derived");
    // The result tells whether a library was removed: the first call finds it in another case, the
    // second finds nothing and returns false without raising.
    EXPECT_TRUE(own.DeleteLibrary("onlyderived"));
    EXPECT_FALSE(own.DeleteLibrary("onlyderived"));

    // A plain script does not see a library meant for a derived class.
    TcScript plain;
    // Registration itself succeeds; the class condition takes effect at compile time, when this
    // step is passed over and DerivedOnly stays an unknown name.
    plain.ScriptLibraries().RegisterLibrary(
        "ONLYDERIVED", 30,
        [](TcScript&, pascal::Registry& r) { r.AddRoutine("FUNCTION DerivedOnly: String;"); }, {},
        OnlyForScriptersDerivedFrom<TDerivedScript>());
    std::string error =
        MessageOf([&] { plain.Compile("procedure P;\nbegin\n  DerivedOnly;\nend;\n", "LIBR"); });
    EXPECT_NE(error.find("DerivedOnly"), std::string::npos) << error;

    // A declaration the engine refuses fails the compile.
    plain.ScriptLibraries().RegisterLibrary(
        "BADDECL", 40, [](pascal::Registry& r) { r.AddRoutine("FUNCTION (aBroken: ;"); });
    // The program is empty, so the error can come only from the library's declaration.
    EXPECT_EQ(MessageOf([&] { plain.Compile("begin\nend.\n", "LIBR"); }),
              "EDeveloper: Invalid declaration FUNCTION (aBroken: ;.");
    // Has to go before BROKEN is tried: both have priority 40, and the one registered earlier
    // would fail the compile first.
    plain.ScriptLibraries().DeleteLibrary("BADDECL");

    // A failing step names its library at the end of the text.
    plain.ScriptLibraries().RegisterLibrary(
        "BROKEN", 40, [](TcScript&, pascal::Registry&) { RaiseDeveloperError("cannot declare"); }, {});
    EXPECT_EQ(MessageOf([&] { plain.Compile("begin\nend.\n", "LIBR"); }),
              "EDeveloper: cannot declare. (library BROKEN)");
}

TEST(ScriptLibraries, VariablesAreSetBeforeTheFirstRunOnly) {
    TcScript script;
    int inits = 0;
    // The run-time step gives Counter 10 times the number of times it has run: 10 the first time,
    // 20 the second.
    script.ScriptLibraries().RegisterLibrary(
        "COUNTER", 26, [](pascal::Registry& r) { r.AddVariable("Counter: Integer"); },
        [&](TcScript& s) { s.GetScriptExecuter()->SetGlobal("Counter", Variant(int32_t(++inits * 10))); });
    script.Compile("function Next: Integer;\nbegin\n  Counter := Counter + 1;\n  Result := Counter;\nend;\n",
                   "LIBR");
    std::vector<pascal::Arg> none;
    pascal::Arg result;
    script.RunProcedure("Next", &none, &result);
    script.RunProcedure("Next", &none, &result);
    // Counter starts at 10 and each run adds one, giving 11 and then 12. Had the step run again
    // before the second call, Counter would have restarted at 20 and the result would be 21.
    EXPECT_EQ(result.value.AsInteger(), 12);
    script.Compile("function Next: Integer;\nbegin\n  Result := Counter;\nend;\n", "LIBR");
    script.RunProcedure("Next", &none, &result);
    // A new compile brings a new first run, so the step sets 20 and the 12 left by the former
    // program is gone.
    EXPECT_EQ(result.value.AsInteger(), 20);
    EXPECT_EQ(inits, 2);
}

TEST(ScriptLibraries, ExternalLibrariesLoadOnlyFromTheAllowedFolders) {
    // This is a reference to the process-wide list, so each change below affects every script that
    // looks for an external library.
    TStringList& paths = GlobalScriptLibraries().LibraryPaths();
    paths.Clear();
    // A relative folder is never searched; the file is found in the second real folder.
    paths.Add("extlib");
    paths.Add("/nonexistent/folder");
    paths.Add(SCRIPT_TEST_LIBRARY_FOLDER);

    TcScript script;
    script.SetIdentifier("EXT");
    // Result is assigned only if ExtExecuted is true, so the greeting expected below also proves
    // that the library's run-time step took place.
    const char* text = "USES\n  TESTEXT;\nfunction Run: String;\nbegin\n  if ExtExecuted then\n"
                       "    Result := ExtGreeting('x');\nend;\n";
    script.Compile(text, "LIBR");
    ASSERT_NE(script.ExternalLibrary("testext"), nullptr);
    // The number after # counts calls within one library instance, which the script keeps from one
    // run to the next.
    EXPECT_EQ(RunString(script, "Run"), "hello x #1");
    EXPECT_EQ(RunString(script, "Run"), "hello x #2");
    // Loading through USES also enters the library in the global set, where it carries the handle
    // of its module.
    TcScriptLibrary* library = GlobalScriptLibraries().HasLibrary("TESTEXT");
    ASSERT_NE(library, nullptr);
    EXPECT_NE(library->fModuleHandle, nullptr);

    // The compiled code names the library; a second script gets an instance of its own.
    TMemoryStream stream;
    script.GetCompiledData(stream);
    // Writing leaves the position at the end, and loading reads from the current position.
    stream.SetPosition(0);
    TcScript loaded;
    loaded.SetCompiledData(stream);
    // Counting starts at 1 again although the first script has already reached 2, so the two
    // instances share no counter.
    EXPECT_EQ(RunString(loaded, "Run"), "hello x #1");

    struct TCase {
        const char* Name;
        const char* Expected;
    } refused[] = {
        {"TESTOUT", "EDeveloper: Library TESTOUT is not loaded (libTESTOUT.so was not found in the library "
                    "folders)."},
        {"TESTOLD", "EDeveloper: Library TESTOLD is not loaded (Version of library libTESTOLD.so is not "
                    "supported.)."},
        {"../outside/TESTOUT", "EDeveloper: Library ../outside/TESTOUT is not loaded (Invalid library name "
                               "lib../outside/TESTOUT.so.)."},
    };
    // Each name gets a script of its own, and the error arises in Compile, before anything could
    // run.
    for (const auto& c : refused) {
        std::string uses = std::string("USES\n  ") + c.Name + ";\nbegin\nend.\n";
        EXPECT_EQ(MessageOf([&] {
                      TcScript s;
                      s.Compile(uses, "LIBR");
                  }),
                  c.Expected)
            << c.Name;
    }
    // The refused file does exist, in a folder that is not allowed.
    EXPECT_TRUE(std::filesystem::exists(std::string(SCRIPT_TEST_OUTSIDE_FOLDER) + "/libTESTOUT.so"));

    // Scripts that hold instances go before the library is unloaded.
    script.Compile("begin\nend.\n", "LIBR");
    // This script has its own instance, so emptying only the first one would not be enough.
    loaded.Compile("begin\nend.\n", "LIBR");
    EXPECT_TRUE(GlobalScriptLibraries().DeleteLibrary("TESTEXT"));
    EXPECT_EQ(GlobalScriptLibraries().HasLibrary("TESTEXT"), nullptr);
    paths.Clear();
}

// External routines bind to C functions of a shared object from the allowed
// folders only, or of an external script library the script loaded.
TEST(ScriptLibraries, ExternalRoutinesCallSharedObjectsOfTheAllowedFolders) {
    TStringList& paths = GlobalScriptLibraries().LibraryPaths();
    paths.Clear();
    paths.Add(SCRIPT_TEST_LIBRARY_FOLDER);
    // The bare name, the .dll form and the full libVORPLAIN.so all lead to the same shared object.
    // A name clause gives the C symbol when it differs from the Pascal name, as Scale does for
    // vp_scale.
    const char* declarations =
        "function vp_add(a, b: Integer): Integer; external 'VORPLAIN';\n"
        "function Scale(x: Double; n: Integer): Double; external 'VORPLAIN.dll' name 'vp_scale'; stdcall;\n"
        "function vp_length(const s: String): Int64; external 'libVORPLAIN.so';\n"
        "procedure vp_swap(var a, b: Integer); external 'VORPLAIN';\n"
        "procedure vp_halve(var x: Double); external 'VORPLAIN';\n"
        "function vp_greeting(aFormal: Boolean): String; external 'VORPLAIN';\n"
        "function vp_is_upper(c: Char): Boolean; external 'VORPLAIN';\n"
        "function vp_big(a: Int64): Int64; external 'VORPLAIN';\n"
        "function vp_negate16(a: SmallInt): SmallInt; external 'VORPLAIN';\n";
    // Some values are chosen for the conversion they test. The accented letter takes two bytes in
    // UTF-8, so the length is 6, not 5; "10" is True and False as ordinals side by side; the
    // result of vp_big needs more than 32 bits; -300 needs more than one byte and its sign.
    struct TCase {
        const char* Expression;
        const char* Expected;
    } cases[] = {
        {"IntToStr(vp_add(40, 2))", "42"},
        {"FloatToStr(Scale(1.25, 4))", "5"},
        {"IntToStr(vp_length('h\xc3\xa9llo'))", "6"},
        {"vp_greeting(True) + '/' + vp_greeting(False)", "Good day/hi"},
        {"IntToStr(Ord(vp_is_upper('Q'))) + IntToStr(Ord(vp_is_upper('q')))", "10"},
        {"IntToStr(vp_big(5000000))", "5000000000000"},
        {"IntToStr(vp_negate16(-300))", "300"},
    };
    for (const auto& c : cases) {
        TcScript script;
        std::string text = std::string(declarations) +
                           "function Run: String;\nbegin\n  Result := " + c.Expression + ";\nend;\n";
        script.Compile(text, "LIBR");
        EXPECT_EQ(RunString(script, "Run"), c.Expected) << c.Expression;
    }
    TcScript byRef;
    byRef.Compile(
        std::string(declarations) +
            "function Run: String; var a, b: Integer; x: Double;\nbegin\n  a := 1; b := 2; x := 5;\n"
            "  vp_swap(a, b); vp_halve(x);\n  Result := IntToStr(a) + IntToStr(b) + FloatToStr(x);\nend;\n",
        "LIBR");
    // The swap turns 1 and 2 into "21" and halving 5 gives "2.5", so the joined text shows that
    // all three var parameters were written back.
    EXPECT_EQ(RunString(byRef, "Run"), "212.5");

    // a C function of an external script library the script loads with USES
    TcScript library;
    // TESTEXT is both imported with USES and named as the source of a C function, so the external
    // declaration binds to the module already loaded.
    library.Compile("USES\n  TESTEXT;\nfunction TestExtTwice(a: Integer): Integer; external 'TESTEXT';\n"
                    "function Run: String;\nbegin\n  Result := IntToStr(TestExtTwice(21));\nend;\n",
                    "LIBR");
    EXPECT_EQ(RunString(library, "Run"), "42");
    // Releases the script's instance so that the library can be deleted on the next line.
    library.Compile("begin\nend.\n", "LIBR");
    EXPECT_TRUE(GlobalScriptLibraries().DeleteLibrary("TESTEXT"));

    std::string outside = std::string(SCRIPT_TEST_OUTSIDE_FOLDER) + "/libVORPLAIN.so";
    // Without this check a missing file would give the same "not found" text and prove nothing
    // about the folder rule.
    ASSERT_TRUE(std::filesystem::exists(outside));
    struct TRefused {
        std::string Library;
        std::string Expected;
    } refused[] = {
        // the same file name outside the allowed folders, by its absolute path
        {outside, "EDeveloper: External routine vp_add of library " + outside +
                      ": libVORPLAIN.so was not found in the library folders."},
        {"../outside/VORPLAIN", "EDeveloper: External routine vp_add of library ../outside/VORPLAIN: Invalid "
                                "library name ../outside/libVORPLAIN.so."},
        {"c",
         "EDeveloper: External routine vp_add of library c: libc.so was not found in the library folders."},
        {"VORPLAIN", ""}, // found, then the symbol of the second case is missing
    };
    for (const auto& c : refused) {
        std::string text = "function vp_add(a, b: Integer): Integer; external '" + c.Library +
                           "';\nfunction Run: Integer;\nbegin\n  Result := vp_add(1, 2);\nend;\n";
        if (c.Expected.empty()) {
            EXPECT_EQ(
                MessageOf([&] {
                    TcScript s;
                    // Only Compile is called, so a missing symbol is reported when the routine is
                    // bound, not when Run would first use it.
                    s.Compile("function nothere: Integer; external 'VORPLAIN';\nfunction Run: "
                              "Integer;\nbegin\n  Result := nothere;\nend;\n",
                              "LIBR");
                }),
                "EDeveloper: External routine nothere of library VORPLAIN: Function nothere not found in "
                "library VORPLAIN.");
            continue;
        }
        EXPECT_EQ(MessageOf([&] {
                      TcScript s;
                      s.Compile(text, "LIBR");
                  }),
                  c.Expected)
            << c.Library;
    }
    paths.Clear();
}

} // namespace
} // namespace vor
