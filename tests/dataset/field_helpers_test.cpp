// The field helpers: emptiness, editing state, and packed blobs through a
// parameter and back through a field.
#include <gtest/gtest.h>

#include "db/dataset/client_data_set.hpp"
#include "db/dataset/field_helpers.hpp"
#include "memdb/datatype_conversion.hpp"

namespace vor {
namespace {

std::unique_ptr<TClientDataSet> MakeDocuments() {
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs.Add("NAME", ftString, 20);
    ds->FieldDefs.Add("DATA", ftBlob);
    ds->CreateDataSet();
    return ds;
}

TEST(FieldHelpers, EmptinessAndEditingState) {
    auto ds = MakeDocuments();
    EXPECT_FALSE(IsDataSetEditing(*ds));
    ds->Append();
    EXPECT_TRUE(IsDataSetEditing(*ds));
    TField& name = ds->FieldByName("NAME");
    EXPECT_TRUE(IsFieldEmpty(name)); // NULL
    name.SetAsString("");
    EXPECT_TRUE(IsFieldEmpty(name)); // empty text
    name.SetAsString("x");
    EXPECT_FALSE(IsFieldEmpty(name));
    EXPECT_TRUE(IsTextField(name));
    EXPECT_FALSE(IsTextField(ds->FieldByName("DATA")));
    ds->Post();
    EXPECT_FALSE(IsDataSetEditing(*ds));
}

TEST(FieldHelpers, CompressedBlobRoundTripAndNull) {
    std::string bytes(5000, 'a');
    for (size_t i = 0; i < bytes.size(); i += 7)
        bytes[i] = static_cast<char>(i % 251);
    TMemoryStream input(bytes);
    TParam param("DATA");
    SaveCompressedBlobParam(param, input);
    EXPECT_EQ(param.DataType, ftBlob);
    const std::string packed = param.AsVariant().RawString();
    ASSERT_GE(packed.size(), 4u);
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(packed.data()), 5000); // the uncompressed size first
    EXPECT_LT(packed.size(), bytes.size());

    auto ds = MakeDocuments();
    ds->Append();
    ds->FieldByName("DATA").SetAsVariant(Variant::FromBytes(packed));
    ds->Post();
    TMemoryStream output;
    output.WriteInt32(99); // whatever was there goes
    LoadCompressedBlobField(ds->FieldByName("DATA"), output);
    EXPECT_EQ(output.Position(), 0);
    EXPECT_EQ(output.ToString(), bytes);

    ds->Append();
    ds->Post();
    LoadCompressedBlobField(ds->FieldByName("DATA"), output); // NULL field
    EXPECT_EQ(output.Size(), 0);
    EXPECT_EQ(output.Position(), 0);
}

// What the memory database holds of a field definition: a graphic field is
// left out (unknown), BCD is a decimal, and the text kinds keep their kind.
TEST(FieldHelpers, FieldDefinitionsToMemoryDatabaseTypes) {
    TFieldDefs defs;
    const std::pair<TFieldType, TmDatatype> cases[] = {
        {ftGraphic, mdtUnknown}, {ftBCD, mdtDecimal},    {ftFixedChar, mdtChar},
        {ftWideMemo, mdtMemo},   {ftString, mdtVarChar}, {ftAutoInc, mdtNumeric},
    };
    for (const auto& [type, expected] : cases) {
        const TFieldDef& def = defs.Add("F" + std::to_string(defs.Count()), type);
        EXPECT_EQ(ConvertFieldDefToMemDBDataType(def), expected) << int(type);
    }
}

} // namespace
} // namespace vor
