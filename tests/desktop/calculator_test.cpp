// The calculator's tapes as a table of cases: the characters typed (a "D"
// stands for Delete, "N" for Ctrl+Insert, "V" for Ctrl+V), the display and
// every line of the tape afterwards, and the errors it reported.
#include <QApplication>
#include <QClipboard>
#include <gtest/gtest.h>

#include "desktop/controls/calculator.hpp"

namespace vor {
namespace {

// Drives the calculator through its key and button handlers, without showing a window, and
// compares display, tape and reported errors with what is expected. The subclass overrides the
// error hook, so messages collect in a vector in the order they were reported. The helpers build
// expected tape text with the tape's own padding and rulers. The table test makes a new calculator
// per case, so no pending operator or tape line carries over from one case to the next.
class TRecordingCalculator : public TfCalculator {
public:
    TRecordingCalculator() : TfCalculator(nullptr, nullptr) {}
    std::vector<std::string> Errors;

protected:
    void ReportError(const std::string& aMessage) override { Errors.push_back(aMessage); }
};

//! A tape line: the number and symbol right-aligned in 18 characters.
std::string Line(const std::string& aEntry) {
    // The entry may have at most 18 characters, because the unsigned difference would wrap for a
    // longer one. "2 +" gets one leading blank and 15 of padding. Results such as "5  " keep two
    // blanks where the symbol would stand, so digits line up.
    return " " + std::string(18 - aEntry.size(), ' ') + aEntry;
}
const std::string cSpaces = " " + std::string(18, ' ');
const std::string cDashes = " " + std::string(18, '-');

std::string Lines(std::initializer_list<std::string> aLines) {
    std::string lText;
    // The line break goes in front of a line once there is text, so the result has none at its
    // end.
    for (const std::string& lLine : aLines)
        lText += (lText.empty() ? "" : "\n") + lLine;
    return lText;
}

TEST(Calculator, TapesOfTypedInput) {
    struct TCase {
        const char* fKeys;
        const char* fDisplay;
        std::string fTape;
        std::vector<std::string> fErrors;
    };
    // Operators work strictly from left to right: 10-4*3 is (10-4)*3 = 18, not -2. In "4+D5=" one
    // Delete keeps the pending plus, giving 9; a second Delete ends the calculation with a dashed
    // line.
    const TCase cCases[] = {
        {"2+3=", "5", Lines({Line("2 +"), Line("3 ="), Line("5  "), cSpaces}), {}},
        {"-5+2=", "-3", Lines({Line("-5 +"), Line("2 ="), Line("-3  "), cSpaces}), {}},
        {"10-4*3=", "18", Lines({Line("10 -"), Line("4 *"), Line("3 ="), Line("18  "), cSpaces}), {}},
        {"7/2=", "3.5", Lines({Line("7 /"), Line("2 ="), Line("3.5  "), cSpaces}), {}},
        {"1.5.5+1=", "2.55", Lines({Line("1.55 +"), Line("1 ="), Line("2.55  "), cSpaces}), {}},
        {"4+DD", "0", Lines({Line("4 +"), cDashes}), {}},
        {"4+D5=", "9", Lines({Line("4 +"), Line("5 ="), Line("9  "), cSpaces}), {}},
        {"5/0=", "0", Lines({Line("5 /"), Line("0 ="), cDashes}), {"Disivion by zero"}},
        {"0i", "0", cDashes, {"Disivion by zero"}},
        {"4i", "0.25", Line("4 i"), {}},
        {"50%", "0.5", Line("50 %"), {}},
        {"123\b\b", "1", "", {}},
        {"12N", "-12", "", {}},
        {".5*2=", "1", Lines({Line("0.5 *"), Line("2 ="), Line("1  "), cSpaces}), {}},
        {"V*2=", "25", Lines({Line("12.5 *"), Line("2 ="), Line("25  "), cSpaces}), {}},
    };
    // Must be set before the loop, as the case starting with V pastes this 12.5.
    QApplication::clipboard()->setText(QStringLiteral("12.5"));
    for (const TCase& lCase : cCases) {
        SCOPED_TRACE(lCase.fKeys);
        TRecordingCalculator lCalculator;
        // Letters D, N and V are translated into keys; other characters, the backspace included,
        // go in as typed.
        for (const char* c = lCase.fKeys; *c; ++c) {
            if (*c == 'D')
                lCalculator.FormKeyDown(Qt::Key_Delete, Qt::NoModifier);
            else if (*c == 'N')
                lCalculator.FormKeyDown(Qt::Key_Insert, Qt::ControlModifier);
            else if (*c == 'V')
                lCalculator.FormKeyPress(22);
            else
                lCalculator.FormKeyPress(*c);
        }
        EXPECT_EQ(lCalculator.Display(), lCase.fDisplay);
        EXPECT_EQ(lCalculator.Tape(), lCase.fTape);
        EXPECT_EQ(lCalculator.Errors, lCase.fErrors);
    }
}

TEST(Calculator, InvalidDisplayTextIsRefusedAndButtonsActAsKeys) {
    TRecordingCalculator lCalculator;
    // Setting the display directly bypasses the typing of keys, so the text is first refused when
    // the operator needs its number.
    lCalculator.SetDisplay("12,3x");
    lCalculator.FormKeyPress('+');
    EXPECT_EQ(lCalculator.Errors, std::vector<std::string>{"Invalid input"});
    EXPECT_EQ(lCalculator.PendingOperator(), orNone);
    EXPECT_EQ(lCalculator.Tape(), "");

    TRecordingCalculator lButtons;
    for (int lTag : {1, 2, 203, 8, 500})
        lButtons.btnClick(lTag);
    EXPECT_EQ(lButtons.Display(), "20");
    EXPECT_EQ(static_cast<double>(lButtons.CalcValue()), 20.0);
    lButtons.btnClick(403);
    EXPECT_EQ(lButtons.Tape(), "");
}

} // namespace
} // namespace vor
