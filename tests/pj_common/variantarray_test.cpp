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

CComVariant Text(const char* text)
{
    CComVariant value;
    value.vt = VT_BSTR;
    value.bstrVal = CComBSTR(text).Detach();
    return value;
}

// An array of VARIANTs: a byte, then the element under test.
CComVariant AfterAByte(const VARIANT& element)
{
    CComSafeArray array(VT_VARIANT, {2});
    auto elements = array.Elements<VARIANT>();
    elements[0].vt = VT_UI1;
    elements[0].bVal = 1;
    VariantCopy(&elements[1], const_cast<VARIANT*>(&element));
    return CComVariant(std::move(array));
}

// A VARIANT that names another element type than its array holds, whose first bytes are given.
CComVariant Mislabelled(VARTYPE label, VARTYPE held, std::initializer_list<BYTE> leading)
{
    CComSafeArray array(held, {2});
    std::ranges::copy(leading, array.Elements<BYTE>().data());
    CComVariant value(std::move(array));
    value.vt = VT_ARRAY | label;
    return value;
}

// An object whose value is 5, for a client that asks it.
struct FiveObject : IDispatch
{
    STDMETHODIMP QueryInterface(REFIID, void** out) override { return *out = this, S_OK; }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override
    {
        ++invoked;
        if (result)
            result->vt = VT_I4, result->lVal = 5;
        return S_OK;
    }

    int invoked = 0;
};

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
    EXPECT_EQ(Convert(Variants({{VT_UI1, 1}, {VT_I2, 0x12}, {VT_I4, 255}})), "01 12 FF");
}

// Each element after the first is taken for its number, never for the bits of the pointer that it may hold.
TEST(VariantToByteVector, TakesEachVariantForItsNumberOrRefusesIt)
{
    BYTE byte = 0x0C;
    CComVariant seven = Text("7"), notANumber = Text("x"), tooLarge(0x1234L), negative(-1L);
    VARIANT byReference{}, textByReference{}, anObject{};
    byReference.vt = VT_BYREF | VT_UI1;
    byReference.pbVal = &byte;
    textByReference.vt = VT_BYREF | VT_BSTR;
    textByReference.pbstrVal = &notANumber.bstrVal;
    FiveObject object;
    anObject.vt = VT_DISPATCH;
    anObject.pdispVal = &object;

    EXPECT_EQ(Convert(AfterAByte(seven)), "01 07");
    EXPECT_EQ(Convert(AfterAByte(byReference)), "01 0C");
    for (const VARIANT* element : {&textByReference, &anObject, static_cast<VARIANT*>(&notANumber),
                                   static_cast<VARIANT*>(&tooLarge), static_cast<VARIANT*>(&negative)})
    {
        RecordingLog log;
        ByteVector bytes;
        EXPECT_HR(CVariantArray::VariantToByteVector(AfterAByte(*element), bytes, &log), 0x840e03ed);
        EXPECT_EQ(log.errors.size(), 1u);
    }
    EXPECT_EQ(object.invoked, 0);
}

TEST(VariantToByteVector, ReportsAnythingElse)
{
    const std::pair<CComVariant, Hr> cases[] = {
        {CComVariant(), 0x840e03eb},
        {CComVariant(1L), 0x840e03ec},
        {Array(VT_I4, {1}), 0x840e03ed},
        {Variants({{VT_I4, 1}}), 0x840e03ed},
        {Array(VT_UI1, {2, 2}), 0x840e03ee},
        {Array(VT_VARIANT, {2, 2}), 0x840e03ee},
        {Array(VT_VARIANT, {0}), 0x840e0003},
        {Mislabelled(VT_UI1, VT_VARIANT, {VT_UI1, 0, 0, 0, 0, 0, 0, 0, 7}), 0x840e03ed},
        {Mislabelled(VT_UI1, VT_I4, {7}), 0x840e03ed},
        {Mislabelled(VT_VARIANT, VT_UI1, {VT_UI1, 0}), 0x840e03ed}};
    for (const auto& [value, code] : cases)
    {
        RecordingLog log;
        ByteVector bytes;
        EXPECT_HR(CVariantArray::VariantToByteVector(value, bytes, &log), code);
        EXPECT_EQ(log.errors.size(), 1u);
    }
}

} // namespace
