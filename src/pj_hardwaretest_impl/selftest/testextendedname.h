// The friendly name and the descriptions of one self test.
#pragma once

#include "idl/selftest.h"
#include "pj_common/feature.h"

class CTestExtendedName : public CVivovorUzeFeatureLite<CTestExtendedName>, public CDualInterfaces<ITestExtendedName>
{
public:
    STDMETHODIMP get_Id(LONG* id) override;
    STDMETHODIMP get_FriendlyName(BSTR* text) override;
    STDMETHODIMP get_DefinitionDescription(BSTR* text) override;
    STDMETHODIMP get_MethodDescription(BSTR* text) override;
    STDMETHODIMP get_DetailedResponseDescription(BSTR* text) override;

    void put_Id(LONG id);
    void put_FriendlyName(const std::string& text);
    void put_DefinitionDescription(const std::string& text);
    void put_MethodDescription(const std::string& text);
    void put_DetailedResponseDescription(const std::string& text);

private:
    HRESULT GetText(const char* name, BSTR* out, const std::string& text) const;

    LONG m_id = 0;
    std::string m_friendlyName;
    std::string m_definitionDescription;
    std::string m_methodDescription;
    std::string m_detailedResponseDescription;
};
