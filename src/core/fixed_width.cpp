/*
 * Builds text lines of fields for export, either padded to fixed widths or joined by a separator.
 * A call of Field checks one value against its type, length and null flag, shapes it with Fit
 * where needed and hands it to Append, which adds it to the current line. Problems are reported
 * through FieldError with the field's name and number. AddLine has to follow the last field of a
 * line, since only then does the line enter fLines.
 */
#include "core/fixed_width.hpp"

#include "core/date_time.hpp"
#include "core/exceptions.hpp"

namespace vor {

namespace {

// Lengths and cuts count characters, not the bytes of their UTF-8 form.
size_t CharCount(std::string_view aText) noexcept {
    size_t n = 0;
    for (unsigned char c : aText)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string_view FirstChars(std::string_view aText, size_t aCount) noexcept {
    size_t chars = 0;
    for (size_t i = 0; i < aText.size(); ++i) {
        if ((static_cast<unsigned char>(aText[i]) & 0xC0) != 0x80) {
            // The cut falls where the next character starts, so none is split: two characters of
            // "héllo" are its first three bytes.
            if (chars == aCount) return aText.substr(0, i);
            ++chars;
        }
    }
    return aText;
}

const char* kTooLarge = "Value \"%s\" is too large for a field with length %d.";
const char* kRequired = "Value required.";

} // namespace

void TcExportFixedLength::FieldError(int aNumber, std::string_view aName, std::string_view aError) const {
    const std::string context = fContext.empty() ? std::string() : "(" + fContext + ")";
    RaiseDeveloperErrorFmt("Error in field %s (%d): %s %s", {aName, aNumber, aError, context});
}

void TcExportFixedLength::Append(std::string_view aText) {
    // The field count decides, not whether fLine is empty, because a first field may be empty
    // text: with ";" the fields "" and "a" give ";a".
    if (!fFieldSeparator.empty() && fFieldsInLine > 0) fLine += fFieldSeparator;
    fLine += aText;
    ++fFieldsInLine;
}

std::string TcExportFixedLength::Fit(std::string_view aText, int aLength, char aPad, bool aPadLeft) const {
    std::string text(aText);
    // Separated fields are neither padded nor cut, and a length of 0 or less means no fixed width.
    // Otherwise "42" with length 5, pad '0' and aPadLeft gives "00042".
    if (!fFieldSeparator.empty() || aLength <= 0) return text;
    const size_t length = static_cast<size_t>(aLength);
    text = FirstChars(text, length);
    const size_t chars = CharCount(text);
    if (chars < length) {
        const std::string pad(length - chars, aPad);
        text = aPadLeft ? pad + text : text + pad;
    }
    return text;
}

std::string TcExportFixedLength::CheckedNumber(int aNumber, std::string_view aName, int aLength,
                                               std::string_view aText) const {
    int64_t value = 0;
    if (!TryStrToInt64(aText, value))
        FieldError(aNumber, aName, Format("\"%s\" is not a valid numeric value.", {aText}));
    // The length is checked on the number written back, so leading zeros do not count: "0042"
    // becomes "42" and fits a length of 2. There is no truncation here, as a shortened number
    // would be a different value.
    std::string plain = IntToStr(value);
    if (aLength > 0 && plain.size() > static_cast<size_t>(aLength))
        FieldError(aNumber, aName, Format(kTooLarge, {plain, aLength}));
    return plain;
}

void TcExportFixedLength::Field(int aNumber, std::string_view aName, TcExportFixedLength_Datatype aDatatype,
                                int aLength, TcExportFixedLength_NullFlag aNullFlag, std::string_view aData,
                                bool aAllowTruncate) {
    const bool required = aNullFlag == eflRequired;
    switch (aDatatype) {
    case eflAlphaNumeric:
        if (!aData.empty() && aLength > 0 && CharCount(aData) > static_cast<size_t>(aLength) &&
            !aAllowTruncate)
            FieldError(aNumber, aName, Format(kTooLarge, {aData, aLength}));
        if (aData.empty() && required) FieldError(aNumber, aName, kRequired);
        Append(Fit(aData, aLength, ' ', false));
        break;
    case eflDate: {
        const int formatLength = static_cast<int>(fDateFormat.size());
        if (aLength != formatLength)
            FieldError(aNumber, aName, "Field length does not match the size of a date field.");
        if (aData.empty()) {
            if (required) FieldError(aNumber, aName, kRequired);
            Append(fEmptyDate);
            break;
        }
        int64_t value = 0;
        // Date text must arrive in its output form, a whole number with as many characters as
        // fDateFormat, because it is appended unchanged.
        if (!TryStrToInt64(aData, value) || (aLength > 0 && static_cast<int>(aData.size()) != formatLength))
            FieldError(aNumber, aName, Format("\"%s\" is not a valid date.", {aData}));
        Append(aData);
        break;
    }
    case eflNumeric:
    case eflMoney: {
        std::string text;
        if (aData.empty()) {
            if (required) FieldError(aNumber, aName, kRequired);
        } else {
            text = CheckedNumber(aNumber, aName, aLength, aData);
        }
        // An optional number without data is still empty here, and Fit fills it with zeros: length
        // 5 gives "00000". With a separator it stays empty.
        Append(Fit(text, aLength, '0', true));
        break;
    }
    default:
        // A type without a case still takes its place in the line as an empty field, so the
        // separators keep their count.
        Append("");
        break;
    }
}

void TcExportFixedLength::Field(int aNumber, std::string_view aName, TcExportFixedLength_Datatype aDatatype,
                                int aLength, TcExportFixedLength_NullFlag aNullFlag, int64_t aData,
                                bool aAllowTruncate) {
    const std::string text = IntToStr(aData);
    switch (aDatatype) {
    case eflAlphaNumeric:
        // The text holds only digits and perhaps a minus sign, so its byte count is its character
        // count.
        if (aLength > 0 && text.size() > static_cast<size_t>(aLength) && !aAllowTruncate)
            FieldError(aNumber, aName, Format(kTooLarge, {text, aLength}));
        Append(Fit(text, aLength, ' ', false));
        break;
    case eflDate: {
        const int formatLength = static_cast<int>(fDateFormat.size());
        if (aLength > 0 && aLength != formatLength)
            FieldError(aNumber, aName, "Field length does not match the size of a date field.");
        // Zero stands for a missing date; other values are day numbers written out with
        // fDateFormat. For numbers zero is an ordinary value, and aNullFlag plays no part in this
        // overload except for dates.
        if (aData == 0) {
            if (aNullFlag == eflRequired) FieldError(aNumber, aName, kRequired);
            Append(fEmptyDate);
        } else {
            Append(FormatDateTime(fDateFormat, static_cast<TDateTime>(aData)));
        }
        break;
    }
    case eflNumeric:
    case eflMoney:
        Append(Fit(CheckedNumber(aNumber, aName, aLength, text), aLength, '0', true));
        break;
    default:
        Append("");
        break;
    }
}

void TcExportFixedLength::AddLine() {
    fLines.Add(fLine);
    fLine.clear();
    // Without this reset the next line would begin with a separator.
    fFieldsInLine = 0;
}

// Also drops fields of a line that AddLine has not yet stored; the format settings stay as they
// are.
void TcExportFixedLength::Clear() {
    fLines.Clear();
    fLine.clear();
    fFieldsInLine = 0;
}

} // namespace vor
