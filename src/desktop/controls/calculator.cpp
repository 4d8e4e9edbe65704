/*
 * Runs a desk calculator that works strictly from left to right. Buttons, keys and pasted text all
 * end in FormKeyPress or FormKeyDown, which either edit the display text or apply an operator.
 * Three fields carry the state: fCalcValue is the accumulator, fOperator the operation still
 * waiting for its right-hand side, and fOperation the kind of the last input, which decides
 * whether a digit extends the display and whether the operand comes from the display or the
 * accumulator. Bad input and division by zero are reported and then raised as EAbort, which the
 * two key handlers catch.
 */
#include "desktop/controls/calculator.hpp"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QToolButton>
#include <cstdio>

#include "core/date_time.hpp"
#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "desktop/desktop_texts.hpp"
#include "desktop/dialog_box.hpp"
#include "desktop/style_guide_win.hpp"
#include "platform/session/base_session.hpp"

namespace vor {

namespace {

// Indexed by TOperator, so the order must follow that enum: orResult is 1 and gives '=', orInverse
// is 7 and gives 'i'.
constexpr char cSymbols[] = {' ', '=', '-', '+', '/', '*', '%', 'i'};
// Room for a number of 16 characters, a space and the operator symbol.
constexpr int cTapeWidth = 18;

//! The standard text of a number with "." as decimal point, at most 16 characters.
std::string NumberText(long double aValue) {
    char lBuffer[64];
    std::snprintf(lBuffer, sizeof lBuffer, "%.15Lg", aValue);
    std::string lText = lBuffer;
    // Negating zero yields a negative zero, which would print with a sign.
    if (lText == "-0") lText = "0";
    return lText.substr(0, 16);
}

} // namespace

TfCalculator::TfCalculator(QWidget* aOwner, TcBaseSession* aSession) : TfBase(aOwner, aSession) {
    setObjectName(QStringLiteral("fCalculator"));
    setWindowTitle(QStr(Text("Calculator", "Rekenmachine")));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    QFont lFixed(QStringLiteral("Monospace"));
    lFixed.setStyleHint(QFont::TypeWriter);
    const QColor lNormal = aSession ? DesktopColor(aSession->SG().FieldNormalColor()) : QColor(Qt::white);

    auto* lPad = new QWidget(this);
    lPad->setObjectName(QStringLiteral("pnlBtn"));
    auto* lGrid = new QGridLayout(lPad);
    lGrid->setSpacing(2);
    eOperand = new QLabel(QStringLiteral("0"), lPad);
    eOperand->setObjectName(QStringLiteral("eOperand"));
    eOperand->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    eOperand->setFont(lFixed);
    eOperand->setFrameShape(QFrame::Panel);
    eOperand->setFrameShadow(QFrame::Sunken);
    // A label paints no background of its own by default, so without this the palette colour set
    // below would not show.
    eOperand->setAutoFillBackground(true);
    QPalette lPalette = eOperand->palette();
    lPalette.setColor(QPalette::Window, lNormal);
    eOperand->setPalette(lPalette);
    lGrid->addWidget(eOperand, 0, 0, 1, 5);
    struct TButton {
        const char* fName;
        const char* fCaption;
        int fTag;
        int fRow;
        int fColumn;
    };
    // Tags 0 to 9 are the digits themselves; the others are codes that btnClick translates, so a
    // tag changed here must change there too.
    const TButton cButtons[] = {
        {"btnBackSpace", "<-", 400, 1, 0},
        {"btnClearEdit", "CE", 401, 1, 1},
        {"btnClear", "C", 402, 1, 2},
        {"btnClearTape", "CT", 403, 1, 3},
        {"btnPercent", "%", 302, 1, 4},
        {"btn7", "7", 7, 2, 0},
        {"btn8", "8", 8, 2, 1},
        {"btn9", "9", 9, 2, 2},
        {"btnDivision", "/", 200, 2, 3},
        {"btnInverse", "inv", 303, 2, 4},
        {"btn4", "4", 4, 3, 0},
        {"btn5", "5", 5, 3, 1},
        {"btn6", "6", 6, 3, 2},
        {"btnMultiply", "*", 201, 3, 3},
        {"btn1", "1", 1, 4, 0},
        {"btn2", "2", 2, 4, 1},
        {"btn3", "3", 3, 4, 2},
        {"btnSubstract", "\u2013", 202, 4, 3},
        {"btn0", "0", 0, 5, 0},
        {"btnSign", "\u00B1", 100, 5, 1},
        {"btnDot", ".", 101, 5, 2},
        {"btnAdd", "+", 203, 5, 3},
        {"btnResult", "=", 500, 4, 4},
    };
    for (const TButton& lButton : cButtons) {
        auto* lTool = new QToolButton(lPad);
        lTool->setObjectName(QString::fromUtf8(lButton.fName));
        lTool->setText(QString::fromUtf8(lButton.fCaption));
        lTool->setFixedSize(25, 25);
        // Buttons never take the focus, so typing keeps reaching the form after a click.
        lTool->setFocusPolicy(Qt::NoFocus);
        const int lTag = lButton.fTag;
        connect(lTool, &QToolButton::clicked, [this, lTag] { btnClick(lTag); });
        lGrid->addWidget(lTool, lButton.fRow, lButton.fColumn);
    }
    eTape = new QPlainTextEdit(this);
    eTape->setObjectName(QStringLiteral("eTape"));
    eTape->setReadOnly(true);
    eTape->setFont(lFixed);
    eTape->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    eTape->setFocusPolicy(Qt::NoFocus);
    QPalette lTapePalette = eTape->palette();
    lTapePalette.setColor(QPalette::Base, lNormal);
    eTape->setPalette(lTapePalette);
    eTape->setFixedWidth(QFontMetrics(lFixed).horizontalAdvance(QString(cTapeWidth + 4, 'x')) + 20);
    auto* lLayout = new QHBoxLayout(this);
    lLayout->addWidget(lPad);
    lLayout->addWidget(eTape);
    adjustSize();
}

std::string TfCalculator::Text(const char* aEnglish, const char* aDutch) const {
    return Language() == lNL ? aDutch : aEnglish;
}

std::string TfCalculator::Display() const {
    return StdStr(eOperand->text());
}

void TfCalculator::SetDisplay(const std::string& aText) {
    eOperand->setText(QStr(aText));
}

std::string TfCalculator::Tape() const {
    return StdStr(eTape->toPlainText());
}

void TfCalculator::ReportError(const std::string& aMessage) {
    QMessageBox::warning(this, windowTitle(), QStr(aMessage));
}

long double TfCalculator::Operand() {
    // Right after an operator the accumulator is the operand, at full precision and not as the
    // rounded display text. So 5 + = gives 10.
    if (fOperation == opOperator) return fCalcValue;
    std::string lText = Display();
    const char lSeparator = FormatSettings().DecimalSeparator;
    // The display always uses a point, while the parser expects the configured separator: with a
    // comma set, 1.5 is parsed as 1,5.
    for (char& c : lText)
        if (c == '.') c = lSeparator;
    double lValue = 0;
    if (!TryStrToFloat(lText, lValue)) {
        ReportError(Text("Invalid input", "Ongeldige invoer"));
        throw EAbort();
    }
    return lValue;
}

void TfCalculator::ShowNumber(long double aValue) {
    SetDisplay(NumberText(aValue));
}

void TfCalculator::AddTape(long double aValue, TOperator aOperator) {
    std::string lEntry = NumberText(aValue) + " " + cSymbols[aOperator];
    // Right-aligns the entry: 12 with orAdd becomes "12 +", 4 characters, and gets 14 spaces in
    // front to reach 18.
    if (lEntry.size() < cTapeWidth) lEntry.insert(0, cTapeWidth - lEntry.size(), ' ');
    eTape->appendPlainText(QStr(" " + lEntry));
}

void TfCalculator::AddSeparator(char aChar) {
    eTape->appendPlainText(QStr(" " + std::string(cTapeWidth, aChar)));
}

[[noreturn]] void TfCalculator::DivisionByZero() {
    // The misspelling is the text users have always seen.
    ReportError(Text("Disivion by zero", "Kan niet delen door 0"));
    // Clear comes before the throw, so the user goes on from an empty calculation and not from a
    // half-applied one.
    Clear();
    throw EAbort();
}

void TfCalculator::ApplyOperator(TOperator aOperator) {
    if (aOperator == orNone || aOperator == orPercent || aOperator == orInverse) {
        fOperator = aOperator;
        return;
    }
    // Read first, because an unreadable display throws here, before the tape or any state has
    // changed.
    const long double lOperand = Operand();
    AddTape(lOperand, aOperator);
    // Carries out the operator that was waiting, not the one just pressed, which is only stored
    // for next time. For 2 + 3 * 4 =, the * computes 2 + 3 = 5 and the = computes 5 * 4 = 20;
    // there is no precedence.
    switch (fOperator) {
    // Nothing is waiting, so the operand simply starts the calculation.
    case orNone:
        fCalcValue = lOperand;
        fOperator = aOperator;
        fOperation = opOperator;
        return;
    case orSubstract:
        fCalcValue -= lOperand;
        break;
    case orAdd:
        fCalcValue += lOperand;
        break;
    case orMultiply:
        fCalcValue *= lOperand;
        break;
    case orDivision:
        if (lOperand == 0) DivisionByZero();
        fCalcValue /= lOperand;
        break;
    default:
        break; // a pending result, percent or inverse keeps the accumulator
    }
    // The tape gets the result and a blank line. With orNone waiting and opOperator as last input,
    // the next operator continues from the result: 2 + 3 = and then * 2 = gives 10.
    if (aOperator == orResult) {
        AddTape(fCalcValue, orNone);
        AddSeparator(' ');
        fOperator = orNone;
        ShowNumber(fCalcValue);
    } else {
        fOperator = aOperator;
    }
    fOperation = opOperator;
}

void TfCalculator::Percent() {
    const long double lOperand = Operand();
    AddTape(lOperand, orPercent);
    // Takes the operand alone and replaces both accumulator and pending operator: 50 becomes 0.5.
    // A following + 3 = then gives 3.5, as ApplyOperator keeps the accumulator while orPercent is
    // pending.
    fCalcValue = lOperand / 100;
    fOperator = orPercent;
    ShowNumber(fCalcValue);
    fOperation = opOperator;
}

void TfCalculator::Inverse() {
    const long double lOperand = Operand();
    // Checked before the tape entry and the division, so a refused zero is not logged as an
    // inverse.
    if (lOperand == 0) DivisionByZero();
    AddTape(lOperand, orInverse);
    fCalcValue = 1 / lOperand;
    fOperator = orInverse;
    ShowNumber(fCalcValue);
    fOperation = opOperator;
}

void TfCalculator::Clear() {
    AddSeparator('-');
    SetDisplay("0");
    // The accumulator keeps its old number; with orNone pending, the next operator overwrites it.
    fOperator = orNone;
    fOperation = opClear;
}

void TfCalculator::ClearOperand() {
    SetDisplay("0");
    // The pending operator survives, so 2 + 9, clear entry, 3 = gives 5. FormKeyDown looks for
    // this value to turn a second Delete into a full Clear.
    fOperation = opClearOperand;
}

void TfCalculator::Negate() {
    ShowNumber(-Operand());
    // Marking the number as typed makes the next operator read the negated display and not the
    // unchanged accumulator.
    fOperation = opType;
}

void TfCalculator::FormKeyPress(char aChar) {
    // True while a number is being entered, when a digit is appended. Otherwise the digit replaces
    // the display, so 0 followed by 5 shows 5 and not 05.
    const bool lTyping = Display() != "0" && fOperation == opType;
    try {
        if (aChar >= '0' && aChar <= '9') {
            SetDisplay(lTyping ? Display() + aChar : std::string(1, aChar));
            fOperation = opType;
        } else if (aChar == '.') {
            if (!lTyping)
                SetDisplay("0.");
            else if (Display().find('.') == std::string::npos)
                SetDisplay(Display() + ".");
            fOperation = opType;
        } else if (aChar == '-') {
            // A minus is either a sign or a subtraction. In 2 * - 3 = the multiplication is still
            // waiting, so it starts -3 and the result is -6. After 2 + 3 = nothing is waiting, so
            // it subtracts from 5.
            const bool lPending = fOperator != orNone && fOperator != orPercent && fOperator != orInverse;
            if (lTyping) {
                ApplyOperator(orSubstract);
            } else if (fOperation != opOperator || lPending) {
                SetDisplay("-"); // a negative number starts
                fOperation = opType;
            } else {
                ApplyOperator(orSubstract);
            }
        } else if (aChar == '+') {
            ApplyOperator(orAdd);
        } else if (aChar == '*') {
            ApplyOperator(orMultiply);
        } else if (aChar == '/') {
            ApplyOperator(orDivision);
        } else if (aChar == '%') {
            Percent();
        } else if (aChar == 'i') {
            Inverse();
        } else if (aChar == '\r' || aChar == '=') {
            // Repeating = while a result is already pending would only add tape lines.
            if (fOperator != orResult) ApplyOperator(orResult);
        } else if (aChar == '\b') {
            // Removing the last character leaves 0, never an empty display. A shortened result
            // counts as typed input from then on.
            std::string lText = Display();
            if (!lText.empty()) lText.pop_back();
            SetDisplay(lText.empty() ? "0" : lText);
            fOperation = opType;
        } else if (aChar == 3) {
            QApplication::clipboard()->setText(eOperand->text());
            fOperation = opCopy;
        } else if (aChar == 22) {
            // Each pasted character runs as if typed, so 2+3= is calculated. Characters without a
            // branch are skipped, which turns 1,234.5 into 1234.5. The nested calls catch their
            // own EAbort, so a refused character does not stop the rest.
            SetDisplay("0");
            for (char c : StdStr(QApplication::clipboard()->text()))
                FormKeyPress(c);
            fOperation = opPaste;
        } else if (aChar == 20) {
            eTape->clear();
        } else if (aChar == 27) {
            done(mrCancel);
        }
    } catch (const EAbort&) {
        // the key was refused; the calculator stays as it was told
    }
}

void TfCalculator::FormKeyDown(int aKey, Qt::KeyboardModifiers aModifiers) {
    try {
        if (aModifiers & Qt::ControlModifier) {
            if (aKey == Qt::Key_Return || aKey == Qt::Key_Enter)
                done(mrOk);
            else if (aKey == Qt::Key_Insert)
                Negate();
            else if (aKey == Qt::Key_Delete)
                Clear();
        } else if (aKey == Qt::Key_Delete) {
            // The first Delete clears the entry, a second one directly after it the whole
            // calculation.
            if (fOperation == opClearOperand)
                Clear();
            else
                ClearOperand();
        }
    } catch (const EAbort&) {
    }
}

void TfCalculator::btnClick(int aTag) {
    // Digits map straight to their character, tag 7 to '7'. The remaining tags are turned into the
    // same characters and keys the keyboard uses, so both share one path.
    if (aTag >= 0 && aTag <= 9) return FormKeyPress(static_cast<char>('0' + aTag));
    switch (aTag) {
    case 100:
        FormKeyDown(Qt::Key_Insert, Qt::ControlModifier);
        break;
    case 101:
        FormKeyPress('.');
        break;
    case 200:
        FormKeyPress('/');
        break;
    case 201:
        FormKeyPress('*');
        break;
    case 202:
        FormKeyPress('-');
        break;
    case 203:
        FormKeyPress('+');
        break;
    case 302:
        FormKeyPress('%');
        break;
    case 303:
        FormKeyPress('i');
        break;
    case 400:
        FormKeyPress('\b');
        break;
    case 401:
        FormKeyDown(Qt::Key_Delete, Qt::NoModifier);
        break;
    case 402:
        FormKeyDown(Qt::Key_Delete, Qt::ControlModifier);
        break;
    case 403:
        FormKeyPress(20);
        break;
    case 500:
        FormKeyPress('=');
        break;
    default:
        break;
    }
}

void TfCalculator::keyPressEvent(QKeyEvent* aEvent) {
    const Qt::KeyboardModifiers lMods = aEvent->modifiers() & ~Qt::KeypadModifier;
    // Copy and paste must be picked out before the general Ctrl branch, because FormKeyDown does
    // nothing with C or V.
    if ((lMods & Qt::ControlModifier) && aEvent->key() == Qt::Key_C) return FormKeyPress(3);
    if ((lMods & Qt::ControlModifier) && aEvent->key() == Qt::Key_V) return FormKeyPress(22);
    // Delete is sent on by key code, ahead of the text handling below, because FormKeyPress has no
    // branch for it.
    if ((lMods & Qt::ControlModifier) || aEvent->key() == Qt::Key_Delete)
        return FormKeyDown(aEvent->key(), lMods);
    switch (aEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return FormKeyPress('\r');
    case Qt::Key_Backspace:
        return FormKeyPress('\b');
    case Qt::Key_Escape:
        return FormKeyPress(27);
    default:
        break;
    }
    const QString lText = aEvent->text();
    // Every single ASCII character stops here, even one FormKeyPress ignores; only other keys go
    // on to the base form.
    if (lText.size() == 1 && lText.at(0).unicode() < 128)
        return FormKeyPress(static_cast<char>(lText.at(0).unicode()));
    TfBase::keyPressEvent(aEvent);
}

} // namespace vor
