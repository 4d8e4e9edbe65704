// Small stateless helpers over data-set fields, query parameters and packed
// blobs, shared by the platform's forms, exports and the cache database.
#pragma once

#include "core/compress.hpp"
#include "core/streams.hpp"
#include "db/dataset/data_set.hpp"
#include "db/dataset/fields.hpp"
#include "db/dataset/params.hpp"
#include "db/query_field.hpp"

namespace vor {

//! True when the field is NULL or its text is empty.
bool IsFieldEmpty(const TField& aField);
//! True when the data set is in edit or insert state.
bool IsDataSetEditing(const TDataSet& aDataSet) noexcept;
//! `IsTextFieldType` of the field's type.
bool IsTextField(const TField& aField) noexcept;
//! A NULL field clears the parameter; otherwise the parameter takes the field's text.
void AssignFieldValueToParam(TcQueryParam& aParam, const TField& aField);

//! Unpacks a blob written by `SaveCompressedBlobParam` (int32 uncompressed
//! size, then the LZH code) into aOutput, left at position 0; a NULL field
//! gives an empty stream. Without a coder one is taken for the call.
void LoadCompressedBlobField(const TField& aField, TMemoryStream& aOutput, TcCompress* aCompress = nullptr);
//! Packs the whole input stream and loads the packed bytes into the parameter
//! as a blob. Without a coder one is taken for the call.
void SaveCompressedBlobParam(TParam& aParam, TStream& aInput, TcCompress* aCompress = nullptr);

} // namespace vor
