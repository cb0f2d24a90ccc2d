/*
 * Converts text between code pages and UTF-16 and builds the BSTR, array and variant owners that
 * carry values over the COM boundary. An allocation that fails in a constructor throws
 * std::bad_alloc, whereas SetComErrorInfo answers with an HRESULT. Ownership moves on by Detach,
 * as when an array goes into a variant, so that one owner frees each value.
 */
#include "com/automation.h"

#include "com/pointers.h"

#include <new>
#include <vector>

std::wstring ToWide(std::string_view text, UINT codePage)
{
    std::wstring wide(text.size(), L'\0');
    const int size = static_cast<int>(text.size());
    // A length of 0 is an error to MultiByteToWideChar. The buffer starts with one unit per byte
    // and shrinks to what was written: the two UTF-8 bytes of é leave one unit.
    if (size != 0)
        wide.resize(MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), size));
    return wide;
}

std::string ToNarrow(std::wstring_view text, UINT codePage)
{
    const auto convert = [&](char* out, std::size_t room) {
        return WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out, static_cast<int>(room),
                                   nullptr, nullptr);
    };
    std::string narrow(text.empty() ? 0 : convert(nullptr, 0), '\0');
    if (!narrow.empty())
        convert(narrow.data(), narrow.size());
    return narrow;
}

std::wstring GuidText(const GUID& guid)
{
    wchar_t text[40];
    StringFromGUID2(guid, text, ARRAYSIZE(text));
    return text;
}

CComBSTR::CComBSTR(std::wstring_view text) : m_text(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())))
{
    // An empty text still gives a BSTR, of length 0, so null means that memory ran out.
    if (!m_text)
        throw std::bad_alloc();
}

const VARIANT* Referenced(const VARIANT& argument)
{
    const VARIANT* value = argument.vt == (VT_BYREF | VT_VARIANT) ? argument.pvarVal : &argument;
    return value && value->vt != (VT_BYREF | VT_VARIANT) ? value : nullptr;
}

HRESULT SetComErrorInfo(const CComBSTR& description, const CComBSTR& source)
{
    CComPtr<ICreateErrorInfo> creator;
    HRESULT hr = CreateErrorInfo(creator.Out());
    // The system may leave the GUID unset, and a host reads it whatever it holds.
    if (SUCCEEDED(hr))
        hr = creator->SetGUID(GUID_NULL);
    if (SUCCEEDED(hr))
        hr = creator->SetDescription(description.Get());
    if (SUCCEEDED(hr) && source.Get())
        hr = creator->SetSource(source.Get());
    if (FAILED(hr))
        return hr;
    const auto info = creator.Query<IErrorInfo>();
    return info ? SetErrorInfo(0, info.Get()) : E_NOINTERFACE;
}

CComSafeArray::CComSafeArray(VARTYPE elementType, std::initializer_list<std::size_t> dimensions)
    : m_elementType(elementType)
{
    std::vector<SAFEARRAYBOUND> bounds;
    for (const std::size_t count : dimensions)
        bounds.push_back({static_cast<ULONG>(count), 0});
    m_array = SafeArrayCreate(elementType, static_cast<UINT>(bounds.size()), bounds.data());
    if (!m_array)
        throw std::bad_alloc();
}

CComSafeArray::~CComSafeArray()
{
    if (m_array)
        SafeArrayDestroy(m_array);
}

std::size_t CComSafeArray::Count() const
{
    std::size_t count = 1;
    // The plus turns the array, which is declared with one bound, into a pointer, so that the span
    // reaches all cDims bounds; 3 by 4 gives 12.
    for (const SAFEARRAYBOUND& bound : std::span(+m_array->rgsabound, m_array->cDims))
        count *= bound.cElements;
    return count;
}

CComVariant::CComVariant(LONG value) : CComVariant()
{
    vt = VT_I4;
    lVal = value;
}

CComVariant::CComVariant(double value) : CComVariant()
{
    vt = VT_R8;
    dblVal = value;
}

CComVariant::CComVariant(IDispatch* object) : CComVariant()
{
    vt = VT_DISPATCH;
    pdispVal = object;
    // The destructor's VariantClear gives this reference back.
    if (object)
        object->AddRef();
}

CComVariant::CComVariant(CComSafeArray array) : CComVariant()
{
    vt = VT_ARRAY | array.ElementType();
    // After Detach the parameter's destructor finds null and leaves the array to this variant.
    parray = array.Detach();
}
