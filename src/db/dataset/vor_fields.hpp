// The field classes of the platform's metadata datasets.
//
// Memo fields answer the pending text while their OnValidate runs (the
// base field does that for every field) and clear to an empty text.
// The editable calculated fields hold values that are not columns of the
// data set's source (virtual columns): they can be modified like data fields
// whenever they are not read-only and the data set can be modified, and keep
// their value with the row instead of being recalculated.
#pragma once

#include "db/dataset/data_set.hpp"

namespace vor {

//! A memo field: Clear leaves an empty text; a null field reads as Null.
template <class TBase> class TcVorMemoFieldOf : public TBase {
public:
    using TBase::TBase;
    void Clear() override { this->SetValue(Variant(std::string())); }
};
using TcVorMemoField = TcVorMemoFieldOf<TMemoField>;
using TcVorWideMemoField = TcVorMemoFieldOf<TWideMemoField>;

//! A calculated field that can be edited (a virtual column's value).
template <class TBase> class TcCalculatedFieldOf : public TBase {
public:
    using TBase::TBase;
    bool CanModify() const override {
        if (!this->Calculated()) {
            return TBase::CanModify();
        }
        return !this->ReadOnly && this->DataSet() && this->DataSet()->CanModify();
    }
    bool KeepsValue() const noexcept override { return this->Calculated() || TBase::KeepsValue(); }
    //! Clear sets empty data: the field becomes null.
    void Clear() override { this->SetValue(Variant::Null()); }
};
using TcCalculatedIntegerField = TcCalculatedFieldOf<TIntegerField>;
using TcCalculatedDateField = TcCalculatedFieldOf<TDateField>;
using TcCalculatedFloatField = TcCalculatedFieldOf<TFloatField>;
using TcCalculatedBCDField = TcCalculatedFieldOf<TBCDField>;
using TcCalculatedIBStringField = TcCalculatedFieldOf<TStringField>;

} // namespace vor
