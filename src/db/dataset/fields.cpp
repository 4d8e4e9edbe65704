// Field classes: value conversion, text forms, validation and change events.
#include "db/dataset/fields.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/date_time.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "db/dataset/data_set.hpp"

namespace vor {

namespace {

// Puts the field's display label in place of the %s in aText. Callers that first build the text
// with Format write %%s, which that pass turns into the %s needed here. Being noreturn, it can end
// a function that must return a value.
[[noreturn]] void FieldError(const TField& aField, const std::string& aText) {
    throw EDatabaseError(Format(aText, {aField.DisplayLabel()}));
}

bool IsBlankText(const Variant& aValue) {
    return aValue.IsText() && aValue.RawString().empty();
}

// Converts with aConvert; empty text is null, a failed conversion names the
// field and the kind of value it takes.
template <class TConvert>
Variant ConvertOrFail(const TField& aField, const Variant& aValue, const char* aKind, TConvert aConvert) {
    if (IsBlankText(aValue)) {
        return Variant::Null();
    }
    try {
        return aConvert(aValue);
    } catch (const EVariantError&) {
        FieldError(aField,
                   Format("'%s' is not a valid %s value for field \"%%s\"", {aValue.AsString(), aKind}));
    }
}

} // namespace

// ------------------------------------------------------------ field defs

TFieldDef& TFieldDefs::Add(std::string aName, TFieldType aType, int32_t aSize, bool aRequired) {
    TFieldDef def;
    def.Name = std::move(aName);
    def.DataType = aType;
    def.Size = aSize;
    if (aRequired) {
        def.Attributes |= faRequired;
    }
    fItems.push_back(std::move(def));
    // Refers to the stored item, not to the local def that was moved from, so the caller can go on
    // filling it in.
    return fItems.back();
}

// Linear search; when names repeat the first one wins, and -1 means not found.
int TFieldDefs::IndexOf(std::string_view aName) const noexcept {
    for (size_t i = 0; i < fItems.size(); ++i) {
        if (SameText(fItems[i].Name, aName)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// ----------------------------------------------------------------- field

TField::TField(TFieldType aType, int32_t aSize) : Size(aSize), fDataType(aType) {}

TField::~TField() = default;

int32_t TField::DisplayWidth() const noexcept {
    // A negative fDisplayWidth means none was set, so 0 counts as an explicit width. Otherwise the
    // type decides: a string field of Size 30 gives 30, one of Size 0 gives 20.
    if (fDisplayWidth >= 0) {
        return fDisplayWidth;
    }
    switch (fDataType) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
        return Size > 0 ? Size : 20;
    case ftBoolean:
        return 5;
    case ftDate:
    case ftTime:
        return 10;
    case ftDateTime:
    case ftTimeStamp:
        return 18;
    default:
        return 10;
    }
}

bool TField::IsBlob() const noexcept {
    return fDataType == ftBlob || fDataType == ftMemo || fDataType == ftGraphic || fDataType == ftFmtMemo ||
           fDataType == ftWideMemo;
}

Variant TField::RawValue() const {
    // During OnValidate every getter built on this method reads the value about to be stored, not
    // the one in the data set. Without a data set the field reads as null.
    if (fValidating) {
        return fPendingValue;
    }
    if (!fDataSet) {
        return Variant::Null();
    }
    return fDataSet->GetFieldValue(*this);
}

void TField::SetRawValue(const Variant& aValue) {
    if (!fDataSet) {
        FieldError(*this, "Field \"%s\" has no dataset");
    }
    // Goes straight to the data set, without the state check, conversion and validation that
    // SetVarValue applies.
    fDataSet->SetFieldValue(*this, aValue);
}

bool TField::IsNull() const {
    return RawValue().IsNull();
}

Variant TField::GetAsVariant() const {
    Variant value = RawValue();
    return value.IsNull() ? Variant::Null() : value;
}

std::string TField::GetAsString() const {
    return RawValue().AsString();
}

void TField::SetAsStringImpl(const std::string& aValue) {
    // Empty text means null for numbers, dates and booleans, but for string and blob types it is a
    // value of its own and is stored as such.
    if (aValue.empty() && fDataType != ftString && fDataType != ftFixedChar && fDataType != ftWideString &&
        !IsBlob()) {
        SetVarValue(Variant::Null());
        return;
    }
    SetVarValue(Variant(aValue));
}

Variant TField::ConvertIn(const Variant& aValue) const {
    return aValue;
}

std::string TField::FormatValue(const Variant& aValue, bool) const {
    return aValue.AsString();
}

std::string TField::GetText(bool aDisplayText) const {
    std::string text;
    // The handler replaces the normal text entirely and is called for null values too. Without
    // one, null gives empty text before FormatValue is reached, so the overrides get no null from
    // here.
    if (OnGetText) {
        OnGetText(const_cast<TField&>(*this), text, aDisplayText);
        return text;
    }
    const Variant value = GetAsVariant();
    if (value.IsNull()) {
        return {};
    }
    return FormatValue(value, aDisplayText);
}

void TField::SetText(const std::string& aText) {
    // The handler takes over completely: nothing is stored unless it writes the field itself.
    if (OnSetText) {
        OnSetText(*this, aText);
        return;
    }
    SetAsString(aText);
}

// This getter and the typed ones below read null as zero or false, so a caller that must tell null
// from a real 0 has to ask IsNull. The setters all end in SetVarValue and so share its checks,
// conversion and validation.
int32_t TField::AsInteger() const {
    const Variant value = GetAsVariant();
    return value.IsNull() ? 0 : value.AsInteger();
}
void TField::SetAsInteger(int32_t aValue) {
    SetVarValue(Variant(aValue));
}
int64_t TField::AsLargeInt() const {
    const Variant value = GetAsVariant();
    return value.IsNull() ? 0 : value.AsInt64();
}
void TField::SetAsLargeInt(int64_t aValue) {
    SetVarValue(Variant(aValue));
}
double TField::AsFloat() const {
    const Variant value = GetAsVariant();
    return value.IsNull() ? 0.0 : value.AsDouble();
}
void TField::SetAsFloat(double aValue) {
    SetVarValue(Variant(aValue));
}
int64_t TField::AsCurrency() const {
    const Variant value = GetAsVariant();
    return value.IsNull() ? 0 : value.AsCurrency();
}
void TField::SetAsCurrency(int64_t aScaled) {
    SetVarValue(Variant::FromCurrency(aScaled));
}
TDateTime TField::AsDateTime() const {
    const Variant value = GetAsVariant();
    return value.IsNull() ? 0.0 : value.AsDateTime();
}
void TField::SetAsDateTime(TDateTime aValue) {
    SetVarValue(Variant::FromDateTime(aValue));
}
bool TField::AsBoolean() const {
    const Variant value = GetAsVariant();
    return !value.IsNull() && value.AsBoolean();
}
void TField::SetAsBoolean(bool aValue) {
    SetVarValue(Variant(aValue));
}

Variant TField::OldValue() const {
    return fDataSet ? fDataSet->GetOldFieldValue(*this) : Variant::Null();
}

void TField::Clear() {
    SetVarValue(Variant::Null());
}

bool TField::CanModify() const {
    // A non-zero fOwnWrites lifts the field's own ReadOnly flag, but not the data set's refusal.
    if ((ReadOnly && fOwnWrites == 0) || !fDataSet || !fDataSet->CanModify()) {
        return false;
    }
    // Fields that aren't fkData can be modified only while the data set is in dsCalcFields.
    return FieldKind == fkData || fDataSet->State() == dsCalcFields;
}

void TField::FocusControl() {
    if (fDataSet) {
        // The field travels as an integer in aInfo; TDataLink::HandleDataEvent casts it back, and
        // a TFieldDataLink reacts only if it is bound to this very field.
        fDataSet->DataEvent(deFocusControl, reinterpret_cast<intptr_t>(this));
    }
}

void TField::Validate() {
    if (OnValidate) {
        OnValidate(*this);
    }
}

// The one path for checked writes: it tests the state, converts to the field's own type,
// validates, then stores. A failure in any step before the store throws and leaves the old value
// in place.
void TField::SetVarValue(const Variant& aValue) {
    if (!fDataSet) {
        FieldError(*this, "Field \"%s\" has no dataset");
    }
    const TDataSetState state = fDataSet->State();
    // While fields are being calculated, only calculated and lookup fields may be written, and
    // OnValidate isn't run for them.
    if (state == dsCalcFields) {
        if (!Calculated() && !Lookup()) {
            FieldError(*this, "Field \"%s\" cannot be modified");
        }
        fDataSet->SetFieldValue(*this, aValue.IsNull() ? Variant::Null() : ConvertIn(aValue));
        return;
    }
    if (state != dsEdit && state != dsInsert) {
        throw EDatabaseError("Dataset not in edit or insert mode");
    }
    if (!CanModify()) {
        FieldError(*this, "Field \"%s\" cannot be modified");
    }
    // Converted before validation so that OnValidate sees the value in its final type. Null skips
    // ConvertIn, so the conversions needn't handle it on this path.
    Variant converted = aValue.IsNull() ? Variant::Null() : ConvertIn(aValue);
    if (OnValidate) {
        // While OnValidate runs the field answers the pending value; a
        // failing validation leaves the stored value untouched.
        fPendingValue = converted;
        fValidating = true;
        try {
            Validate();
        } catch (...) {
            // RawValue answers fPendingValue for as long as the flag is set, so leaving it on
            // would make the field show the rejected value from then on.
            fValidating = false;
            throw;
        }
        fValidating = false;
    }
    fDataSet->SetFieldValue(*this, converted);
}

// -------------------------------------------------------------- subclasses

Variant TStringField::ConvertIn(const Variant& aValue) const {
    return Variant(aValue.AsString());
}

std::string TNumericField::FormatValue(const Variant& aValue, bool aDisplayText) const {
    // The inner conditional yields a temporary, so the whole expression is a copy whose life the
    // const reference extends to the end of the function. Display and edit text don't fall back on
    // each other's format; an empty one gives the plain text.
    const std::string& format =
        aDisplayText ? DisplayFormat : (EditFormat.empty() ? std::string() : EditFormat);
    if (format.empty()) {
        return aValue.AsString();
    }
    return FormatFloat(format, aValue.AsDouble());
}

Variant TIntegerField::ConvertIn(const Variant& aValue) const {
    return ConvertOrFail(*this, aValue, "integer", [](const Variant& v) { return Variant(v.AsInteger()); });
}

Variant TLargeintField::ConvertIn(const Variant& aValue) const {
    return ConvertOrFail(*this, aValue, "integer", [](const Variant& v) { return Variant(v.AsInt64()); });
}

Variant TFloatField::ConvertIn(const Variant& aValue) const {
    return ConvertOrFail(*this, aValue, "floating point",
                         [](const Variant& v) { return Variant(v.AsDouble()); });
}

Variant TBCDField::ConvertIn(const Variant& aValue) const {
    return ConvertOrFail(*this, aValue, "numeric",
                         [](const Variant& v) { return Variant::FromCurrency(v.AsCurrency()); });
}

Variant TBooleanField::ConvertIn(const Variant& aValue) const {
    return ConvertOrFail(*this, aValue, "boolean", [](const Variant& v) { return Variant(v.AsBoolean()); });
}

std::string TBooleanField::FormatValue(const Variant& aValue, bool) const {
    return aValue.AsBoolean() ? "True" : "False";
}

Variant TDateTimeField::ConvertIn(const Variant& aValue) const {
    if (IsBlankText(aValue)) {
        return Variant::Null();
    }
    // Text is parsed according to the field's type. The Try functions report failure by returning
    // false, so this branch raises the error itself, while the variant conversion further down
    // throws and is caught.
    if (aValue.IsText()) {
        TDateTime value = 0;
        bool ok = false;
        switch (DataType()) {
        case ftDate:
            ok = TryStrToDate(aValue.RawString(), value);
            break;
        case ftTime:
            ok = TryStrToTime(aValue.RawString(), value);
            break;
        default:
            ok = TryStrToDateTime(aValue.RawString(), value);
            break;
        }
        if (!ok) {
            FieldError(*this,
                       Format("'%s' is not a valid date and time for field \"%%s\"", {aValue.RawString()}));
        }
        return Variant::FromDateTime(value);
    }
    try {
        return Variant::FromDateTime(aValue.AsDateTime());
    } catch (const EVariantError&) {
        FieldError(*this, Format("'%s' is not a valid date and time for field \"%%s\"", {aValue.AsString()}));
    }
}

std::string TDateTimeField::FormatValue(const Variant& aValue, bool aDisplayText) const {
    const TDateTime value = aValue.AsDateTime();
    // DisplayFormat applies to display text only; edit text keeps the plain form for the field's
    // type.
    if (aDisplayText && !DisplayFormat.empty()) {
        return FormatDateTime(DisplayFormat, value);
    }
    switch (DataType()) {
    case ftDate:
        return DateToStr(value);
    case ftTime:
        return TimeToStr(value);
    default:
        return DateTimeToStr(value);
    }
}

int32_t TBlobField::BlobSize() const {
    const Variant value = RawValue();
    return value.IsNull() ? 0 : static_cast<int32_t>(value.RawString().size());
}

Variant TBlobField::ConvertIn(const Variant& aValue) const {
    // Bytes are kept as they are. Anything else is stored as the bytes of its text, so the integer
    // 12 becomes the two characters "12".
    if (aValue.Type() == VarType::Bytes) {
        return aValue;
    }
    return Variant::FromBytes(aValue.AsString());
}

std::string TBlobField::FormatValue(const Variant& aValue, bool aDisplayText) const {
    // Display text is a fixed marker; only edit text carries the content.
    if (aDisplayText) {
        return "(BLOB)";
    }
    return aValue.RawString();
}

// Unlike TBlobField, memo content is kept as text, and FormatValue shows that text in display mode
// too.
Variant TMemoField::ConvertIn(const Variant& aValue) const {
    return Variant(aValue.AsString());
}

std::string TMemoField::FormatValue(const Variant& aValue, bool) const {
    return aValue.AsString();
}

// Several types share a class. Where aType is handed to the constructor the exact type can be
// kept, but ftBytes and ftVarBytes become ftBlob fields. Only string fields use aSize, with 20
// standing in when it is zero or negative. The caller owns the result, and a type outside the list
// throws.
std::unique_ptr<TField> CreateFieldOfType(TFieldType aType, int32_t aSize) {
    switch (aType) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftGuid: {
        auto field = std::make_unique<TStringField>(aSize > 0 ? aSize : 20);
        return field;
    }
    case ftSmallint:
        return std::make_unique<TSmallintField>();
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        return std::make_unique<TIntegerField>(aType);
    case ftLargeint:
        return std::make_unique<TLargeintField>();
    case ftFloat:
        return std::make_unique<TFloatField>();
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        return std::make_unique<TBCDField>(aType);
    case ftBoolean:
        return std::make_unique<TBooleanField>();
    case ftDate:
        return std::make_unique<TDateField>();
    case ftTime:
        return std::make_unique<TTimeField>();
    case ftDateTime:
    case ftTimeStamp:
        return std::make_unique<TDateTimeField>(aType);
    case ftMemo:
    case ftFmtMemo:
        return std::make_unique<TMemoField>();
    case ftWideMemo:
        return std::make_unique<TWideMemoField>();
    case ftBlob:
    case ftGraphic:
    case ftBytes:
    case ftVarBytes:
        return std::make_unique<TBlobField>(aType == ftGraphic ? ftGraphic : ftBlob);
    default:
        throw EDatabaseError(Format("Field type %d is not supported", {static_cast<int>(aType)}));
    }
}

// ------------------------------------------------------------ formatting

std::string FormatFloat(std::string_view aFormat, double aValue) {
    // Sections "positive;negative;zero".
    std::vector<std::string> sections;
    {
        // Semicolons inside quotes don't split, and the quotes stay in the section because the
        // later passes need them. For example, 0.00;"a;b" gives two sections, not three.
        std::string current;
        char quote = 0;
        for (char c : aFormat) {
            if (quote) {
                if (c == quote) {
                    quote = 0;
                }
                current += c;
            } else if (c == '"' || c == '\'') {
                quote = c;
                current += c;
            } else if (c == ';') {
                sections.push_back(current);
                current.clear();
            } else {
                current += c;
            }
        }
        // Runs even for an empty format, so sections[0] always exists.
        sections.push_back(current);
    }
    std::string format = sections[0];
    bool negativeSection = false;
    // A missing or empty section falls back to the first one. With 0;(0) the value -5 gives (5):
    // the negative section brings its own marking, so no minus sign is added later.
    if (aValue < 0 && sections.size() > 1 && !sections[1].empty()) {
        format = sections[1];
        negativeSection = true;
    } else if (aValue == 0 && sections.size() > 2 && !sections[2].empty()) {
        format = sections[2];
    }
    if (format.empty()) {
        return FloatToStr(aValue);
    }
    // Analyse the digit placeholders.
    int minInt = 0;
    // For #,##0.0# the scan ends with minInt 1, minDec 1 and maxDec 2: at least one digit before
    // the point, and one to two after it.
    int minDec = 0;
    int maxDec = 0;
    bool thousands = false;
    bool inDecimals = false;
    bool any = false;
    char quote = 0;
    for (char c : format) {
        if (quote) {
            if (c == quote) {
                quote = 0;
            }
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '.') {
            inDecimals = true;
        } else if (c == ',') {
            // A comma turns grouping on only before the decimal point; a later one changes
            // nothing.
            thousands = !inDecimals || thousands;
        } else if (c == '0' || c == '#') {
            any = true;
            if (inDecimals) {
                ++maxDec;
                if (c == '0') {
                    // A 0 makes all decimal places up to its own mandatory, so 0.#0 always shows
                    // two.
                    minDec = maxDec;
                }
            } else if (c == '0') {
                ++minInt;
            }
        }
    }
    // Halves round away from zero.
    const double scale = std::pow(10.0, maxDec);
    // Works on the absolute value, since the sign is decided separately below. With format 0 both
    // 2.5 and -2.5 round to magnitude 3, whereas printf alone commonly turns 2.5 into 2.
    const double magnitude = std::round(std::fabs(aValue) * scale) / scale;
    // A double can have 309 digits before the point, which leaves room for 89 decimals beside the
    // point and the terminator; snprintf cuts off anything longer.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", maxDec, magnitude);
    std::string digits = buffer;
    std::string intPart = digits.substr(0, digits.find('.'));
    std::string decPart = digits.find('.') == std::string::npos ? "" : digits.substr(digits.find('.') + 1);
    // Drops optional trailing zeros but keeps minDec places: 1.5 in 0.0# is printed as 1.50 and
    // shortened to 1.5.
    while (static_cast<int>(decPart.size()) > minDec && !decPart.empty() && decPart.back() == '0') {
        decPart.pop_back();
    }
    // Without a 0 before the point the lone zero disappears, so 0.5 in #.00 gives .50.
    if (intPart == "0" && minInt == 0) {
        intPart.clear();
    }
    // Pads to the mandatory width: 7 in 000 becomes 007.
    while (static_cast<int>(intPart.size()) < minInt) {
        intPart.insert(intPart.begin(), '0');
    }
    if (thousands && intPart.size() > 3) {
        std::string grouped;
        const size_t lead = intPart.size() % 3;
        for (size_t i = 0; i < intPart.size(); ++i) {
            if (i != 0 && (i - lead) % 3 == 0) {
                grouped += ',';
            }
            grouped += intPart[i];
        }
        intPart = grouped;
    }
    std::string number = intPart;
    if (!decPart.empty()) {
        number += '.';
        number += decPart;
    }
    // Tests the rounded digits, not aValue, so -0.001 in 0.00 gives 0.00 without a minus sign. An
    // empty number, such as 0 in #, counts as zero as well.
    const bool isZero =
        std::all_of(number.begin(), number.end(), [](char c) { return c == '0' || c == '.' || c == ','; });
    // Rebuild: literal text before the first placeholder, the number, the
    // literal text after the last one.
    std::string before;
    std::string after;
    bool seenNumber = false;
    quote = 0;
    for (char c : format) {
        // Quoted characters are copied without their quotes and never act as placeholders: "No. "0
        // with 5 gives No. 5, the quoted point being plain text.
        if (quote) {
            if (c == quote) {
                quote = 0;
            } else {
                (seenNumber ? after : before) += c;
            }
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '0' || c == '#' || c == '.' || c == ',') {
            seenNumber = true;
            // Another placeholder shows that the text gathered so far stood inside the number, so
            // it is dropped: 0-0 with 12 gives 12.
            after.clear();
        } else {
            (seenNumber ? after : before) += c;
        }
    }
    // A section without digit placeholders prints only its literal text, so 0;0;"none" turns a
    // zero into none.
    if (!any) {
        return before + after;
    }
    // The minus sign goes between the leading text and the digits: $0 with -5 gives $-5.
    std::string sign = (aValue < 0 && !negativeSection && !isZero) ? "-" : "";
    return before + sign + number + after;
}

// Names are trimmed and empty parts skipped, while order and duplicates are kept: "Id; Name;;"
// gives Id and Name.
std::vector<std::string> SplitFieldNames(std::string_view aFields) {
    std::vector<std::string> names;
    size_t start = 0;
    // The last part sets start to size + 1, which ends the loop. With <= an empty part after a
    // final semicolon is still visited, then discarded by the empty check.
    while (start <= aFields.size()) {
        size_t end = aFields.find(';', start);
        if (end == std::string_view::npos) {
            end = aFields.size();
        }
        std::string name = Trim(aFields.substr(start, end - start));
        if (!name.empty()) {
            names.push_back(std::move(name));
        }
        start = end + 1;
    }
    return names;
}

} // namespace vor
