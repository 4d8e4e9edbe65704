// `TfCalculator`: the small calculator a decimal field opens on Alt+Down. It
// keeps an accumulator, the pending operator and the kind of the last input,
// shows the operand in its display (always with "." as decimal point) and
// logs every operation on a paper tape beside the buttons.
#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <string>

#include "desktop/base_windows.hpp"

namespace vor {

enum TOperator : uint8_t {
    orNone,
    orResult,
    orSubstract,
    orAdd,
    orDivision,
    orMultiply,
    orPercent,
    orInverse
};
enum TOperation : uint8_t { opNone, opType, opCopy, opPaste, opClearOperand, opClear, opOperator };

class TfCalculator : public TfBase {
public:
    TfCalculator(QWidget* aOwner, TcBaseSession* aSession);
    const char* ClassName() const override { return "TfCalculator"; }

    long double CalcValue() const noexcept { return fCalcValue; }
    void SetCalcValue(long double aValue) noexcept { fCalcValue = aValue; }
    //! The display's text; the caller puts the start value here.
    std::string Display() const;
    void SetDisplay(const std::string& aText);
    //! The tape, one line per entry.
    std::string Tape() const;
    TOperator PendingOperator() const noexcept { return fOperator; }

    //! A character as typed (also what the buttons and a paste feed in).
    void FormKeyPress(char aChar);
    //! The keys with Ctrl, and Delete.
    void FormKeyDown(int aKey, Qt::KeyboardModifiers aModifiers);
    //! A button by its tag.
    void btnClick(int aTag);

protected:
    void keyPressEvent(QKeyEvent* aEvent) override;
    //! Shows an error of the input; a message box by default.
    virtual void ReportError(const std::string& aMessage);

private:
    long double Operand();
    void ShowNumber(long double aValue);
    void AddTape(long double aValue, TOperator aOperator);
    void AddSeparator(char aChar);
    void ApplyOperator(TOperator aOperator);
    void Percent();
    void Inverse();
    void Clear();
    void ClearOperand();
    void Negate();
    [[noreturn]] void DivisionByZero();
    std::string Text(const char* aEnglish, const char* aDutch) const;

    QLabel* eOperand;
    QPlainTextEdit* eTape;
    long double fCalcValue = 0;
    TOperator fOperator = orNone;
    TOperation fOperation = opNone;
};

} // namespace vor
