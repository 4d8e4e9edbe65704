// Result columns (`TcQueryField`) and statement parameters (`TcQueryParam`)
// of a `TcQuery`: abstract value holders with typed accessors. Each back end
// wraps its own column or parameter descriptor in a subclass.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/field_type.hpp"
#include "core/variant.hpp"

namespace vor {

class TStream;
class TcQuery;
class TField; // data-set field (data-set layer)
class TParam; // data-set parameter (data-set layer)

//! A 16-byte GUID; its text form is braced, 38 characters:
//! "{00112233-4455-6677-8899-AABBCCDDEEFF}".
struct TGUID {
    uint32_t D1 = 0;
    uint16_t D2 = 0;
    uint16_t D3 = 0;
    std::array<uint8_t, 8> D4{};
    bool operator==(const TGUID&) const = default;
};
std::string GUIDToString(const TGUID& aGUID);
//! Parses the braced text form; raises EConvertError on a malformed text.
TGUID StringToGUID(std::string_view aText);

//! One result column of a query, owned by the query's `Fields` list.
class TcQueryField {
public:
    virtual ~TcQueryField() = default;

    const std::string& FieldName() const noexcept { return fFieldName; }

    virtual Variant AsVariant() const = 0;
    virtual void SetAsVariant(const Variant& aValue) = 0;
    virtual std::string AsString() const = 0;
    virtual void SetAsString(const std::string& aValue) = 0;
    virtual int32_t AsInteger() const = 0;
    virtual void SetAsInteger(int32_t aValue) = 0;
    virtual double AsFloat() const = 0;
    virtual void SetAsFloat(double aValue) = 0;
    //! Fixed point with four decimals, scaled by `kCurrencyScale`.
    virtual int64_t AsCurrency() const = 0;
    virtual void SetAsCurrency(int64_t aValue) = 0;
    virtual TDateTime AsDateTime() const = 0;
    virtual void SetAsDateTime(TDateTime aValue) = 0;
    virtual TDateTime AsDate() const = 0;
    virtual void SetAsDate(TDateTime aValue) = 0;
    virtual bool IsNull() const = 0;
    //! Sets the value to NULL.
    virtual void InternalClear() = 0;
    //! Writes the value (a blob's bytes, else the text) to the stream; nothing in the base.
    virtual void SaveToStream(TStream& aStream) const;
    virtual void LoadFromStream(TStream& aStream) = 0;
    //! Writes the value to a file; nothing in the base.
    virtual void SaveToFile(const std::string& aFileName) const;
    virtual void LoadFromFile(const std::string& aFileName) = 0;
    virtual TFieldType FieldType() const = 0;
    virtual int32_t DataSize() const = 0;

    // Beyond the 32-bit and floating accessors: BIGINT and BOOLEAN columns.
    virtual int64_t AsInt64() const = 0;
    virtual bool AsBoolean() const = 0;

    void Clear() { InternalClear(); }

protected:
    explicit TcQueryField(std::string aFieldName) : fFieldName(std::move(aFieldName)) {}

private:
    std::string fFieldName;
};

//! One parameter of a query's statement, owned by the query's `Params` list.
//! The typed writers close the owning query (an open result ends when a
//! parameter changes); writing `AsVariant`, `Assign` and `Clear` do not.
class TcQueryParam {
public:
    virtual ~TcQueryParam() = default;

    const std::string& ParamName() const noexcept { return fParamName; }
    TcQuery& Query() const noexcept { return *fQuery; }

    virtual Variant AsVariant() const = 0;
    virtual void SetAsVariant(const Variant& aValue) = 0;
    virtual std::string AsString() const = 0;
    virtual void SetAsString(const std::string& aValue);
    virtual int32_t AsInteger() const = 0;
    virtual void SetAsInteger(int32_t aValue);
    virtual double AsFloat() const = 0;
    virtual void SetAsFloat(double aValue);
    virtual int64_t AsCurrency() const = 0;
    virtual void SetAsCurrency(int64_t aValue);
    virtual TDateTime AsDateTime() const = 0;
    virtual void SetAsDateTime(TDateTime aValue);
    virtual TDateTime AsDate() const = 0;
    virtual void SetAsDate(TDateTime aValue);
    virtual TGUID AsGUID() const = 0;
    virtual void SetAsGUID(const TGUID& aValue);
    virtual bool IsNull() const = 0;
    virtual void InternalClear() = 0;
    //! Loads the parameter's value (as a blob) from the stream; nothing in the base.
    virtual void LoadFromStream(TStream& aStream);
    virtual void LoadFromFile(const std::string& aFileName);
    virtual void Assign(const TcQueryParam& aSource) = 0;
    virtual void Assign(const TcQueryField& aSource) = 0;
    virtual void Assign(const TField& aSource) = 0;
    virtual void Assign(const TParam& aSource) = 0;

    // Beyond the 32-bit and floating accessors: BIGINT and BOOLEAN parameters.
    virtual int64_t AsInt64() const = 0;
    virtual void SetAsInt64(int64_t aValue);
    virtual bool AsBoolean() const = 0;
    virtual void SetAsBoolean(bool aValue);

    //! Prepares the query first when it asks for that, then sets NULL.
    void Clear();

protected:
    //! A back end sets its descriptor and name before it calls `Clear` (which
    //! reaches the back end); the constructor itself does not clear.
    TcQueryParam(TcQuery& aQuery, std::string aParamName)
        : fQuery(&aQuery), fParamName(std::move(aParamName)) {}

    //! What every typed writer of the base does: closes the owning query.
    void CloseQuery();

private:
    TcQuery* fQuery;
    std::string fParamName;
};

//! True when both are NULL; false when exactly one is; otherwise whether
//! their texts are equal (case-sensitive).
bool SameQueryFieldValue(const TcQueryField& a, const TcQueryField& b);

} // namespace vor
