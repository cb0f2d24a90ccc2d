#include "pj_hardwaretest_impl/selftest/testextendedname.h"

#include "messages/selftest.h"

STDMETHODIMP CTestExtendedName::get_Id(LONG* id)
{
    return GetProperty("CTestExtendedName::get_Id", id, m_id, SELFTEST_E_NULL_POINTER);
}

STDMETHODIMP CTestExtendedName::get_FriendlyName(BSTR* text)
{
    return GetText("CTestExtendedName::get_FriendlyName", text, m_friendlyName);
}

STDMETHODIMP CTestExtendedName::get_DefinitionDescription(BSTR* text)
{
    return GetText("CTestExtendedName::get_DefinitionDescription", text, m_definitionDescription);
}

STDMETHODIMP CTestExtendedName::get_MethodDescription(BSTR* text)
{
    return GetText("CTestExtendedName::get_MethodDescription", text, m_methodDescription);
}

STDMETHODIMP CTestExtendedName::get_DetailedResponseDescription(BSTR* text)
{
    return GetText("CTestExtendedName::get_DetailedResponseDescription", text, m_detailedResponseDescription);
}

void CTestExtendedName::put_Id(LONG id)
{
    SetProperty("CTestExtendedName::put_Id", m_id, id);
}

void CTestExtendedName::put_FriendlyName(const std::string& text)
{
    const auto trace = Trace("CTestExtendedName::put_FriendlyName");
    m_friendlyName = text;
}

void CTestExtendedName::put_DefinitionDescription(const std::string& text)
{
    const auto trace = Trace("CTestExtendedName::put_DefinitionDescription");
    m_definitionDescription = text;
}

void CTestExtendedName::put_MethodDescription(const std::string& text)
{
    const auto trace = Trace("CTestExtendedName::put_MethodDescription");
    m_methodDescription = text;
}

void CTestExtendedName::put_DetailedResponseDescription(const std::string& text)
{
    const auto trace = Trace("CTestExtendedName::put_DetailedResponseDescription");
    m_detailedResponseDescription = text;
}

HRESULT CTestExtendedName::GetText(const char* name, BSTR* out, const std::string& text) const
{
    return Boundary(name, [&] {
        EnsureHr(out != nullptr, SELFTEST_E_NULL_POINTER);
        *out = CComBSTR(text).Detach();
    });
}
