// Lines of a fixed-width (or separated) text export, built field by field.
// Each value is checked against its declared type, length and requiredness;
// a failure is a developer error naming the field, its number and the record
// being exported ("Error in field %s (%d): %s %s.").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/strings.hpp"

namespace vor {

enum TcExportFixedLength_Datatype { eflNumeric = 0, eflAlphaNumeric = 1, eflDate = 2, eflMoney = 3 };
enum TcExportFixedLength_NullFlag { eflRequired = 0, eflOptional = 1 };

class TcExportFixedLength {
public:
    TcExportFixedLength() = default;
    virtual ~TcExportFixedLength() = default;

    //! Appends a field with text data. aLength <= 0: the field has no length.
    void Field(int aNumber, std::string_view aName, TcExportFixedLength_Datatype aDatatype, int aLength,
               TcExportFixedLength_NullFlag aNullFlag, std::string_view aData, bool aAllowTruncate = false);
    //! Appends a field with integer data; for `eflDate` the integer is a date serial (0: no date).
    void Field(int aNumber, std::string_view aName, TcExportFixedLength_Datatype aDatatype, int aLength,
               TcExportFixedLength_NullFlag aNullFlag, int64_t aData, bool aAllowTruncate = false);
    //! Raises the developer error for a field.
    [[noreturn]] void FieldError(int aNumber, std::string_view aName, std::string_view aError) const;

    void SetContext(std::string_view aContext) { fContext = aContext; }
    //! Appends the current line (also an empty one) to `Lines` and starts a new one.
    void AddLine();
    //! Empties `Lines` and the current line.
    virtual void Clear();
    //! Finished lines, plus 1 while the current line is not empty.
    int RecNo() const noexcept { return fLines.Count() + (fLine.empty() ? 0 : 1); }

    const std::string& Line() const noexcept { return fLine; }
    const TStringList& Lines() const noexcept { return fLines; }
    TStringList& Lines() noexcept { return fLines; }
    const std::string& DateFormat() const noexcept { return fDateFormat; }
    void SetDateFormat(std::string_view aValue) { fDateFormat = aValue; }
    const std::string& EmptyDate() const noexcept { return fEmptyDate; }
    void SetEmptyDate(std::string_view aValue) { fEmptyDate = aValue; }
    const std::string& FieldSeparator() const noexcept { return fFieldSeparator; }
    void SetFieldSeparator(std::string_view aValue) { fFieldSeparator = aValue; }

private:
    void Append(std::string_view aText);
    std::string CheckedNumber(int aNumber, std::string_view aName, int aLength, std::string_view aText) const;
    std::string Fit(std::string_view aText, int aLength, char aPad, bool aPadLeft) const;

    std::string fDateFormat = "YYYYMMDD";
    std::string fEmptyDate = "00000000";
    std::string fLine;
    int fFieldsInLine = 0;
    TStringList fLines;
    std::string fFieldSeparator;
    std::string fContext;
};

} // namespace vor
