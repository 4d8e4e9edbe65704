// Result columns and parameters of `TcQuery_IBX`.
//
// Values convert as the stored data needs: SMALLINT/INTEGER give Integer
// variants, BIGINT Int64; NUMERIC/DECIMAL with up to four decimals Currency,
// with more Double (their text form is exact); DATE, TIME and TIMESTAMP
// DateTime; text blobs String, binary blobs Bytes; BOOLEAN Boolean.
#pragma once

#include "firebird/fb_database.hpp"

namespace vor {

class TcQueryField_IBX : public TcQueryField {
public:
    TcQueryField_IBX(TcQuery_IBX& aQuery, int aIndex);

    const TcFbColumn& Column() const noexcept { return fQuery->OutputColumns()[fIndex]; }

    Variant AsVariant() const override;
    void SetAsVariant(const Variant& aValue) override;
    std::string AsString() const override;
    void SetAsString(const std::string& aValue) override { SetAsVariant(Variant(aValue)); }
    int32_t AsInteger() const override;
    void SetAsInteger(int32_t aValue) override { SetAsVariant(Variant(aValue)); }
    double AsFloat() const override;
    void SetAsFloat(double aValue) override { SetAsVariant(Variant(aValue)); }
    int64_t AsCurrency() const override;
    void SetAsCurrency(int64_t aValue) override { SetAsVariant(Variant::FromCurrency(aValue)); }
    //! AsDateTime and AsDate both give the column's date value as decoded.
    TDateTime AsDateTime() const override;
    void SetAsDateTime(TDateTime aValue) override { SetAsVariant(Variant::FromDateTime(aValue)); }
    TDateTime AsDate() const override { return AsDateTime(); }
    void SetAsDate(TDateTime aValue) override { SetAsDateTime(aValue); }
    bool IsNull() const override;
    void InternalClear() override;
    void SaveToStream(TStream& aStream) const override;
    void LoadFromStream(TStream& aStream) override;
    void SaveToFile(const std::string& aFileName) const override;
    void LoadFromFile(const std::string& aFileName) override;
    //! varying text ftString, fixed text ftMemo, floating ftFloat, integers
    //! (also BIGINT) ftInteger, timestamp ftDateTime, blob ftBlob, array
    //! ftArray, time ftTime, date ftDate, boolean ftBoolean.
    TFieldType FieldType() const override;
    int32_t DataSize() const override;
    int64_t AsInt64() const override;
    bool AsBoolean() const override;

    //! The raw bytes of a blob (or the text of any other column).
    std::string AsBytes() const;

private:
    TcQuery_IBX* fQuery;
    int fIndex;
};

class TcQueryParam_IBX : public TcQueryParam {
public:
    //! aPositions: the input positions (0-based) that this parameter feeds.
    TcQueryParam_IBX(TcQuery_IBX& aQuery, std::string aName, std::vector<int> aPositions);

    //! The first input position's descriptor.
    const TcFbColumn& Column() const;
    const std::vector<int>& Positions() const noexcept { return fPositions; }
    //! The value as it is sent (Empty/Null variants send NULL).
    const Variant& Value() const noexcept { return fValue; }

    Variant AsVariant() const override { return fValue; }
    void SetAsVariant(const Variant& aValue) override { fValue = aValue; }
    std::string AsString() const override { return fValue.AsString(); }
    void SetAsString(const std::string& aValue) override;
    int32_t AsInteger() const override { return IsNull() ? 0 : fValue.AsInteger(); }
    void SetAsInteger(int32_t aValue) override;
    double AsFloat() const override { return IsNull() ? 0 : fValue.AsDouble(); }
    void SetAsFloat(double aValue) override;
    int64_t AsCurrency() const override { return IsNull() ? 0 : fValue.AsCurrency(); }
    void SetAsCurrency(int64_t aValue) override;
    TDateTime AsDateTime() const override { return IsNull() ? 0 : fValue.AsDateTime(); }
    void SetAsDateTime(TDateTime aValue) override;
    TDateTime AsDate() const override;
    void SetAsDate(TDateTime aValue) override;
    //! A GUID travels as its braced text.
    TGUID AsGUID() const override;
    void SetAsGUID(const TGUID& aValue) override;
    bool IsNull() const override { return fValue.IsNull(); }
    void InternalClear() override { fValue = Variant::Null(); }
    //! Loads the bytes of the stream (from its position) as a blob value.
    void LoadFromStream(TStream& aStream) override;
    void LoadFromFile(const std::string& aFileName) override;
    //! Only from another parameter of this back end (the value is copied).
    void Assign(const TcQueryParam& aSource) override;
    //! A text is written as text into a blob parameter; a NULL field clears.
    void Assign(const TcQueryField& aSource) override;
    //! Data-set fields and parameters: their variant value (data-set layer).
    void Assign(const TField& aSource) override;
    void Assign(const TParam& aSource) override;
    int64_t AsInt64() const override { return IsNull() ? 0 : fValue.AsInt64(); }
    void SetAsInt64(int64_t aValue) override;
    bool AsBoolean() const override { return !IsNull() && fValue.AsBoolean(); }
    void SetAsBoolean(bool aValue) override;

    //! Raw bytes for a binary blob parameter.
    void SetAsBytes(std::string aValue);

private:
    std::vector<int> fPositions;
    Variant fValue;
};

//! How the data-set layer reads a data-set field or parameter as a variant;
//! installed by that layer (without it `Assign` from them raises).
void SetDataSetValueReaders(Variant (*aFieldValue)(const TField&),
                            Variant (*aParamValue)(const TParam&)) noexcept;

} // namespace vor
