#include "com/automation.h"
#include "pj_common/variantarray.h"
#include "tests/support/streamtest.h"

namespace
{

CComVariant Array(VARTYPE type, std::initializer_list<std::size_t> dimensions)
{
    return CComVariant(CComSafeArray(type, dimensions));
}

CComVariant Variants(std::initializer_list<std::pair<VARTYPE, LONG>> elements)
{
    CComSafeArray array(VT_VARIANT, {elements.size()});
    auto element = array.Elements<VARIANT>().begin();
    for (const auto& [type, value] : elements)
    {
        element->vt = type;
        element++->lVal = value;
    }
    return CComVariant(std::move(array));
}

std::string Convert(const VARIANT& value)
{
    ByteVector bytes{0xEE};
    EXPECT_HR(CVariantArray::VariantToByteVector(value, bytes, nullptr), S_OK);
    return sim::ToHex(bytes);
}

TEST(VariantToByteVector, ReadsAnyArrayOfBytes)
{
    CComVariant fromOne;
    fromOne.vt = VT_ARRAY | VT_UI1;
    fromOne.parray = SafeArrayCreateVector(VT_UI1, 1, 3);
    std::ranges::copy(sim::FromHex("0A 0B 0C"), static_cast<BYTE*>(fromOne.parray->pvData));
    VARIANT byReference{};
    byReference.vt = VT_BYREF | VT_ARRAY | VT_UI1;
    byReference.pparray = &fromOne.parray;

    EXPECT_EQ(Convert(fromOne), "0A 0B 0C");
    EXPECT_EQ(Convert(byReference), "0A 0B 0C");
    EXPECT_EQ(Convert(Array(VT_UI1, {0})), "");
    EXPECT_EQ(Convert(Variants({{VT_UI1, 1}, {VT_I2, 0x1234}})), "01 34");
}

TEST(VariantToByteVector, ReportsAnythingElse)
{
    const std::pair<CComVariant, Hr> cases[] = {
        {CComVariant(), 0x840e03eb},         {CComVariant(1L), 0x840e03ec},
        {Array(VT_I4, {1}), 0x840e03ed},     {Variants({{VT_I4, 1}}), 0x840e03ed},
        {Array(VT_UI1, {2, 2}), 0x840e03ee}, {Array(VT_VARIANT, {2, 2}), 0x840e03ee},
        {Array(VT_VARIANT, {0}), 0x840e0003}};
    for (const auto& [value, code] : cases)
    {
        RecordingLog log;
        ByteVector bytes;
        EXPECT_HR(CVariantArray::VariantToByteVector(value, bytes, &log), code);
        EXPECT_EQ(log.errors.size(), 1u);
    }
}

} // namespace
