// Owners of OLE Automation values, and the conversions between narrow and wide text.
#pragma once

#include <ole2.h>

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>

std::wstring ToWide(std::string_view text, UINT codePage = CP_THREAD_ACP);
std::string ToNarrow(std::wstring_view text, UINT codePage = CP_THREAD_ACP);

// In braces, as the registry has it.
std::wstring GuidText(const GUID& guid);

// A null BSTR is an empty text.
inline std::wstring_view ViewOf(BSTR text)
{
    return {text ? text : L"", SysStringLen(text)};
}

class CComBSTR
{
public:
    CComBSTR() = default;
    explicit CComBSTR(std::wstring_view text);
    explicit CComBSTR(std::string_view text) : CComBSTR(ToWide(text)) {}
    CComBSTR(CComBSTR&& other) noexcept : m_text(other.Detach()) {}
    ~CComBSTR() { SysFreeString(m_text); }

    BSTR Get() const { return m_text; }
    std::wstring_view View() const { return ViewOf(m_text); }
    [[nodiscard]] BSTR Detach() { return std::exchange(m_text, nullptr); }

    BSTR* Out()
    {
        SysFreeString(Detach());
        return &m_text;
    }

private:
    BSTR m_text = nullptr;
};

// What an argument that a client passes by reference leads to: the variable that a VT_BYREF | VT_VARIANT names, or
// else the argument itself. Null where the reference leads to nothing, or to a variable that names yet another one.
const VARIANT* Referenced(const VARIANT& argument);

// Sets the thread's COM error information. The source may be null.
HRESULT SetComErrorInfo(const CComBSTR& description, const CComBSTR& source);

// An array whose dimensions all start at 0 and whose elements start as zero.
class CComSafeArray
{
public:
    CComSafeArray(VARTYPE elementType, std::initializer_list<std::size_t> dimensions);
    CComSafeArray(CComSafeArray&& other) noexcept : m_array(other.Detach()), m_elementType(other.m_elementType) {}
    ~CComSafeArray();

    // All elements; the first index varies fastest. The array owns a BSTR that is stored in it.
    template <class Element>
    std::span<Element> Elements()
    {
        return {static_cast<Element*>(m_array->pvData), Count()};
    }

    VARTYPE ElementType() const { return m_elementType; }
    [[nodiscard]] SAFEARRAY* Detach() { return std::exchange(m_array, nullptr); }

private:
    std::size_t Count() const;

    SAFEARRAY* m_array;
    VARTYPE m_elementType;
};

class CComVariant : public VARIANT
{
public:
    CComVariant() : VARIANT{} {}
    explicit CComVariant(LONG value);
    explicit CComVariant(double value);
    explicit CComVariant(IDispatch* object);
    explicit CComVariant(CComSafeArray array);
    CComVariant(CComVariant&& other) noexcept : VARIANT(other.Detach()) {}
    ~CComVariant() { VariantClear(this); }

    [[nodiscard]] VARIANT Detach() { return std::exchange<VARIANT>(*this, {}); }
};
