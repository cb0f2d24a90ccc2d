// The programme-service names that a client fills in for the transmitter, or that a status holds.
#pragma once

#include "com/collection.h"
#include "pj_hardwaretest_impl/fmtransmitter/fmtransmitterresult.h"

// Unlike the other results, it refuses a null pointer without a text of its own.
class CFmTransmitterPsName : public CFmTransmitterResult, public CDualInterfaces<IFmTransmitterPsName>
{
public:
    CFmTransmitterPsName(LONG value, std::string name) : m_value(value), m_name(std::move(name)) {}

    STDMETHODIMP get_Value(LONG* value) override
    {
        return ClientCall([&] { return value ? GetValue(value, m_value) : FMTRANSMITTER_E_NULL_POINTER; });
    }
    STDMETHODIMP get_Name(BSTR* name) override
    {
        return ClientCall([&] { return name ? GetText(name, m_name) : FMTRANSMITTER_E_NULL_POINTER; });
    }

private:
    const LONG m_value;
    const std::string m_name;
};

class CFmTransmitterPsNames : public CVivovorUzeFeatureLite<CFmTransmitterPsNames>,
                              public IInterfaceCollectionImpl<IFmTransmitterPsNames, IFmTransmitterPsName>
{
public:
    void Add(LONG value, std::string name)
    {
        m_items.emplace_back(CComObject<CFmTransmitterPsName>::Create(value, std::move(name)).Get());
    }

    STDMETHODIMP AddName(LONG value, BSTR name) override
    {
        return Boundary("CFmTransmitterPsNames::AddName", [&] { Add(value, ToNarrow(ViewOf(name))); });
    }
};
