// Fields of a data set: the value holders that controls, rules and scripts
// read and write. A field does not store its value; it reads and writes the
// record buffer its data set currently exposes (the current row, the edit
// buffer, the row a data link points at, or the row being calculated), so
// one field object serves every row.
//
// Kinds: data fields map to a column of the data set's source; calculated
// fields get their value from the data set's OnCalcFields; lookup fields from
// another data set through `TDataSet::Lookup`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/field_type.hpp"
#include "core/variant.hpp"
#include "db/db_errors.hpp"

namespace vor {

class TDataSet;
class TField;

enum TFieldKind : uint8_t { fkData, fkCalculated, fkLookup, fkInternalCalc };
enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

using TFieldNotifyEvent = std::function<void(TField& aSender)>;
using TFieldGetTextEvent = std::function<void(TField& aSender, std::string& aText, bool aDisplayText)>;
using TFieldSetTextEvent = std::function<void(TField& aSender, const std::string& aText)>;

//! Attribute bits of a field definition.
enum TFieldAttribute : uint8_t { faHiddenCol = 1, faReadonly = 2, faRequired = 4, faFixed = 8 };

//! The description of one column of a data set's source.
struct TFieldDef {
    std::string Name;
    TFieldType DataType = ftUnknown;
    int32_t Size = 0;
    int32_t Precision = 0;
    uint8_t Attributes = 0;
    bool Required() const noexcept { return (Attributes & faRequired) != 0; }
};

//! The column descriptions of a data set, in source order.
class TFieldDefs {
public:
    TFieldDef& Add(std::string aName, TFieldType aType, int32_t aSize = 0, bool aRequired = false);
    int Count() const noexcept { return static_cast<int>(fItems.size()); }
    const TFieldDef& operator[](int aIndex) const { return fItems.at(static_cast<size_t>(aIndex)); }
    TFieldDef& operator[](int aIndex) { return fItems.at(static_cast<size_t>(aIndex)); }
    //! Index by name without regard to case; -1 when absent.
    int IndexOf(std::string_view aName) const noexcept;
    void Clear() noexcept { fItems.clear(); }

private:
    std::vector<TFieldDef> fItems;
};

//! A field. Subclasses fix the data type and the text conversions.
class TField {
public:
    TField(TFieldType aType, int32_t aSize = 0);
    virtual ~TField();
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    // Identity and layout.
    std::string FieldName;
    TFieldKind FieldKind = fkData;
    TFieldType DataType() const noexcept { return fDataType; }
    int32_t Size = 0;
    int32_t Precision = 0;
    //! Position among the data set's fields (0-based).
    int Index() const noexcept { return fIndex; }
    //! 1-based number of the source column for a data field, 0 otherwise.
    int FieldNo() const noexcept { return fFieldNo; }
    TDataSet* DataSet() const noexcept { return fDataSet; }

    // Presentation and editing properties.
    std::string DisplayLabel() const { return fDisplayLabel.empty() ? FieldName : fDisplayLabel; }
    void SetDisplayLabel(std::string aLabel) { fDisplayLabel = std::move(aLabel); }
    int32_t DisplayWidth() const noexcept;
    void SetDisplayWidth(int32_t aWidth) noexcept { fDisplayWidth = aWidth; }
    std::string DisplayFormat;
    std::string EditFormat;
    bool ReadOnly = false;
    bool Required = false;
    bool Visible = true;
    TAlignment Alignment = taLeftJustify;
    //! Free slot for the owner (the metadata layer keeps its column here).
    intptr_t Tag = 0;
    //! Characters the field accepts when typed (all when empty).
    std::string ValidChars;

    // Lookup definition (fkLookup): KeyFields of this data set are looked up
    // in LookupKeyFields of LookupDataSet, and LookupResultField is the value.
    TDataSet* LookupDataSet = nullptr;
    std::string KeyFields;
    std::string LookupKeyFields;
    std::string LookupResultField;

    TFieldNotifyEvent OnChange;
    TFieldNotifyEvent OnValidate;
    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;

    // Values.
    bool IsNull() const;
    Variant AsVariant() const { return GetAsVariant(); }
    void SetAsVariant(const Variant& aValue) { SetVarValue(aValue); }
    Variant Value() const { return GetAsVariant(); }
    void SetValue(const Variant& aValue) { SetVarValue(aValue); }
    std::string AsString() const { return GetAsString(); }
    void SetAsString(const std::string& aValue) { SetAsStringImpl(aValue); }
    int32_t AsInteger() const;
    void SetAsInteger(int32_t aValue);
    int64_t AsLargeInt() const;
    void SetAsLargeInt(int64_t aValue);
    double AsFloat() const;
    void SetAsFloat(double aValue);
    int64_t AsCurrency() const;
    void SetAsCurrency(int64_t aScaled);
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime aValue);
    bool AsBoolean() const;
    void SetAsBoolean(bool aValue);
    //! The value of the row as it was before the current edit.
    Variant OldValue() const;
    virtual void Clear();

    //! The text a control shows (DisplayText) or edits (not DisplayText),
    //! through OnGetText when assigned.
    std::string Text() const { return GetText(false); }
    std::string DisplayText() const { return GetText(true); }
    //! Sets the value from typed text, through OnSetText when assigned.
    void SetText(const std::string& aText);

    //! Not read-only (or the read-only state lifted for an own write), the
    //! data set can be modified, and for calculated fields the data set is
    //! calculating.
    virtual bool CanModify() const;
    //! An own write of the data set's owner is under way (`TFieldOwnWrite`).
    bool OwnWrite() const noexcept { return fOwnWrites > 0; }
    //! Asks the controls to focus this field.
    void FocusControl();
    //! Runs OnValidate; called with the value pending before it is stored.
    void Validate();
    bool IsBlob() const noexcept;
    bool Calculated() const noexcept { return FieldKind == fkCalculated || FieldKind == fkInternalCalc; }
    bool Lookup() const noexcept { return FieldKind == fkLookup; }
    //! A calculated value that is kept with the row (internal calculated
    //! fields, editable calculated fields) rather than recalculated.
    virtual bool KeepsValue() const noexcept { return FieldKind == fkInternalCalc; }

protected:
    virtual Variant GetAsVariant() const;
    virtual std::string GetAsString() const;
    virtual void SetAsStringImpl(const std::string& aValue);
    //! Converts a value to this field's stored kind (raises on bad input).
    virtual Variant ConvertIn(const Variant& aValue) const;
    //! Text of a value for display or edit (no event).
    virtual std::string FormatValue(const Variant& aValue, bool aDisplayText) const;
    std::string GetText(bool aDisplayText) const;
    //! Stores a value into the current buffer: checks, OnValidate, store, OnChange.
    void SetVarValue(const Variant& aValue);
    //! The raw value of the current buffer.
    Variant RawValue() const;
    //! Writes without conversion or checks (used by Clear overrides).
    void SetRawValue(const Variant& aValue);

private:
    friend class TDataSet;
    TFieldType fDataType;
    TDataSet* fDataSet = nullptr;
    int fIndex = -1;
    int fFieldNo = 0;
    //! Slot in the record buffer: data column index or calculated slot.
    int fSlot = -1;
    std::string fDisplayLabel;
    int32_t fDisplayWidth = -1;
    bool fValidating = false;
    Variant fPendingValue;
    friend class TFieldOwnWrite;
    int fOwnWrites = 0;
};

//! Lifts a field's read-only state while the owner of its data set writes
//! it (defaults of a new row, master links, generated keys): users and
//! scripts are refused a read-only field, the owner's own writes go
//! through. Only this field is lifted, so handlers the write triggers are
//! still refused other read-only fields.
class TFieldOwnWrite {
public:
    explicit TFieldOwnWrite(TField& aField) noexcept : fField(aField) { ++fField.fOwnWrites; }
    ~TFieldOwnWrite() { --fField.fOwnWrites; }
    TFieldOwnWrite(const TFieldOwnWrite&) = delete;
    TFieldOwnWrite& operator=(const TFieldOwnWrite&) = delete;

private:
    TField& fField;
};

class TStringField : public TField {
public:
    explicit TStringField(int32_t aSize = 20) : TField(ftString, aSize) {}

protected:
    Variant ConvertIn(const Variant& aValue) const override;
};

class TNumericField : public TField {
public:
    using TField::TField;
    TNumericField(TFieldType aType) : TField(aType) { Alignment = taRightJustify; }

protected:
    std::string FormatValue(const Variant& aValue, bool aDisplayText) const override;
};

class TIntegerField : public TNumericField {
public:
    explicit TIntegerField(TFieldType aType = ftInteger) : TNumericField(aType) {}

protected:
    Variant ConvertIn(const Variant& aValue) const override;
};
class TSmallintField : public TIntegerField {
public:
    TSmallintField() : TIntegerField(ftSmallint) {}
};
class TLargeintField : public TNumericField {
public:
    TLargeintField() : TNumericField(ftLargeint) {}

protected:
    Variant ConvertIn(const Variant& aValue) const override;
};
class TFloatField : public TNumericField {
public:
    explicit TFloatField(TFieldType aType = ftFloat) : TNumericField(aType) {}

protected:
    Variant ConvertIn(const Variant& aValue) const override;
};
//! Fixed-point values with four decimals (currency, BCD).
class TBCDField : public TNumericField {
public:
    explicit TBCDField(TFieldType aType = ftBCD) : TNumericField(aType) {}

protected:
    Variant ConvertIn(const Variant& aValue) const override;
};
class TBooleanField : public TField {
public:
    TBooleanField() : TField(ftBoolean) {}

protected:
    Variant ConvertIn(const Variant& aValue) const override;
    std::string FormatValue(const Variant& aValue, bool aDisplayText) const override;
};
class TDateTimeField : public TField {
public:
    explicit TDateTimeField(TFieldType aType = ftDateTime) : TField(aType) {}

protected:
    Variant ConvertIn(const Variant& aValue) const override;
    std::string FormatValue(const Variant& aValue, bool aDisplayText) const override;
};
class TDateField : public TDateTimeField {
public:
    TDateField() : TDateTimeField(ftDate) {}
};
class TTimeField : public TDateTimeField {
public:
    TTimeField() : TDateTimeField(ftTime) {}
};
//! Binary large objects; the value is the bytes.
class TBlobField : public TField {
public:
    explicit TBlobField(TFieldType aType = ftBlob) : TField(aType) {}
    //! Size of the stored bytes.
    int32_t BlobSize() const;

protected:
    Variant ConvertIn(const Variant& aValue) const override;
    std::string FormatValue(const Variant& aValue, bool aDisplayText) const override;
};
//! Text blobs; display text is "(MEMO)" unless read as text.
class TMemoField : public TBlobField {
public:
    explicit TMemoField(TFieldType aType = ftMemo) : TBlobField(aType) {}

protected:
    Variant ConvertIn(const Variant& aValue) const override;
    std::string FormatValue(const Variant& aValue, bool aDisplayText) const override;
};
class TWideMemoField : public TMemoField {
public:
    TWideMemoField() : TMemoField(ftWideMemo) {}
};

//! A new field object of the class that serves the type.
std::unique_ptr<TField> CreateFieldOfType(TFieldType aType, int32_t aSize = 0);

//! Formats a number with a display format of the kind "#,##0.00"
//! ("0" digit, "#" optional digit, "," thousands, "." decimals; text in
//! quotes kept; an empty format gives the shortest text).
std::string FormatFloat(std::string_view aFormat, double aValue);

//! Splits "A;B;C" field lists.
std::vector<std::string> SplitFieldNames(std::string_view aFields);

} // namespace vor
