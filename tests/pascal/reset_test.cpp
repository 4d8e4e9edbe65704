// An executer made ready for another run: whatever one run changed or left
// is gone, as if the program had just been loaded.
#include <gtest/gtest.h>

#include <string>

#include "core/exceptions.hpp"
#include "pascal/compiler.hpp"
#include "pascal/executer.hpp"

namespace vor::pascal {
namespace {

// Counts the instances that exist now, so a test can tell whether the executer really destroyed an
// object the script created. The count is shared by the whole process.
struct Counted {
    static inline int Live = 0;
    Counted() { ++Live; }
    ~Counted() { --Live; }
};

// Built on the first call and kept until the process ends, so compilers and executers can hold its
// address without caring about lifetime.
const Registry& CountingHost() {
    static Registry* r = [] {
        auto* reg = new Registry;
        reg->AddRoutine("PROCEDURE EUsr(CONST aMessage: String);",
                        [](HostCall& c) { RaiseUserError(c.Str(0)); });
        // The constructor hands a new C++ object to the script, and SetDestroy supplies the
        // matching delete. Without it, the live count could not fall back to 0 on Reset.
        reg->AddClass("TCounted", "TObject")
            .AddMethod("CONSTRUCTOR Create", [](HostCall& c) { c.ReturnObj(new Counted, ""); })
            .SetDestroy([](void* p) { delete static_cast<Counted*>(p); });
        return reg;
    }();
    return *r;
}

// Globals of every kind, changed by Change; Show gives them as text.
constexpr const char* kProgram = R"(
type TPoint = record X: Integer; Name: String; end;
     TColor = (cRed, cGreen, cBlue);
var gS: String; gR: TPoint; gA: array[1..3] of String; gD: array of String;
    gSet: set of TColor; gV: Variant; gO: TCounted; gN: Integer = 7; gT: String = 'start';
function Show: String;
begin
  Result := gS + '|' + IntToStr(gR.X) + gR.Name + '|' + gA[2] + '|' + IntToStr(Length(gD)) + '|';
  if cGreen in gSet then Result := Result + 'green';
  if VarIsNull(gV) then Result := Result + '|null' else Result := Result + '|other';
  if gO <> nil then Result := Result + '|object';
  Result := Result + '|' + IntToStr(gN) + '|' + gT + '|' + 'lit';
end;
procedure Deep(aDepth: Integer; aText: String);
var local: String;
begin
  local := aText + 'x';
  if aDepth = 0 then EUsr('deep ' + local) else Deep(aDepth - 1, local);
end;
procedure Change(aFail: Boolean);
begin
  gR.X := 3; gR.Name := 'point'; gA[2] := 'two';
  SetLength(gD, 4); gD[3] := 'last'; gSet := [cGreen, cBlue]; gV := 'v';
  gO := TCounted.Create; gN := 99; gT := gT + ' more';
  gT[1] := 'S'; gS := 'lit'; gS[1] := 'L'; // the literals stay as they are
  if aFail then Deep(20, 'y');
end;
)";

TEST(ExecuterReset, TheNextRunSeesTheProgramAsLoaded) {
    Compiler comp;
    CompileOptions o;
    o.registries = {&CountingHost()};
    Module m;
    ASSERT_TRUE(comp.Compile(kProgram, o, m)) << comp.MessagesText();
    // Both executers load from these same bytes, so neither depends on the compiler's module
    // object.
    const std::string bytes = m.Save();
    auto show = [](Executer& ex) {
        std::vector<Arg> none;
        Arg r;
        EXPECT_TRUE(ex.Run("Show", none, &r)) << ex.LastErrorMessage();
        return r.value.AsString();
    };
    Executer fresh({&CountingHost()});
    ASSERT_TRUE(fresh.LoadBytes(bytes));
    const std::string loaded = show(fresh);
    // In order: empty text, 0 with an empty name, empty element, length 0, empty set, null, no
    // object, then the two initial values and the literal.
    EXPECT_EQ(loaded, "|0||0||null|7|start|lit");

    Executer ex({&CountingHost()});
    ASSERT_TRUE(ex.LoadBytes(bytes));
    // Both passes use one executer, so the failing pass also starts from a state that Reset has
    // produced.
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "a run that failed deep in its calls" : "a run that ended");
        std::vector<Arg> args{Arg(Variant(fail))};
        // Change sets every global before it calls Deep, which fails 20 calls further down. The
        // state left behind is therefore the same in both passes.
        EXPECT_EQ(ex.Run("Change", args), !fail) << ex.LastErrorMessage();
        // Writing to gS[1] gives 'Lit' while the literal at the end still reads 'lit', so the
        // change did not reach the program's own text.
        EXPECT_EQ(show(ex), "Lit|3point|two|4|green|other|object|99|Start more|lit");
        EXPECT_EQ(Counted::Live, 1);
        ASSERT_TRUE(ex.Reset()) << ex.LastErrorMessage();
        EXPECT_EQ(Counted::Live, 0); // the object the script never freed went with the reset
        EXPECT_EQ(ex.LastError(), ErrorCode::None);
        EXPECT_EQ(ex.LastExceptionObject(), nullptr);
        EXPECT_EQ(show(ex), loaded);
    }
}

} // namespace
} // namespace vor::pascal
