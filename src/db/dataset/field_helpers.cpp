/*
 * Answers simple questions about fields and data sets, copies a field's text into a query
 * parameter, and moves packed blobs between fields, parameters and streams. Both blob routines go
 * through WithCoder, so they run on the caller's coder or on one that lives just for the call.
 */
#include "db/dataset/field_helpers.hpp"

#include <memory>

namespace vor {

bool IsFieldEmpty(const TField& aField) {
    return aField.IsNull() || aField.AsString().empty();
}

bool IsDataSetEditing(const TDataSet& aDataSet) noexcept {
    return aDataSet.State() == dsEdit || aDataSet.State() == dsInsert;
}

bool IsTextField(const TField& aField) noexcept {
    return IsTextFieldType(aField.DataType());
}

void AssignFieldValueToParam(TcQueryParam& aParam, const TField& aField) {
    if (aField.IsNull())
        aParam.Clear();
    else
        aParam.SetAsString(aField.AsString());
}

// The caller's coder, or one taken for the duration of the call (the coder
// is process-wide: taking it waits while another thread holds it).
template <class Work> static void WithCoder(TcCompress* aCompress, Work aWork) {
    if (aCompress) {
        aWork(*aCompress);
        return;
    }
    TcCompress coder;
    aWork(coder);
}

void LoadCompressedBlobField(const TField& aField, TMemoryStream& aOutput, TcCompress* aCompress) {
    // Emptied before the null check, so a NULL field leaves none of the stream's earlier content
    // behind.
    aOutput.SetSize(0);
    aOutput.SetPosition(0);
    if (aField.IsNull()) return;
    const Variant value = aField.AsVariant();
    TBytesStream packed(value.RawString());
    WithCoder(aCompress, [&](TcCompress& aCoder) { aCoder.UnPackStream(packed, aOutput); });
    aOutput.SetPosition(0);
}

void SaveCompressedBlobParam(TParam& aParam, TStream& aInput, TcCompress* aCompress) {
    TMemoryStream packed;
    WithCoder(aCompress, [&](TcCompress& aCoder) { aCoder.PackStream(aInput, packed); });
    // Packing wrote to this stream, so it is rewound before the parameter loads it.
    packed.SetPosition(0);
    aParam.LoadFromStream(packed, ftBlob);
}

} // namespace vor
