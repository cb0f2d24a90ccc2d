// The transmitter's status. The properties are named after the sub-blocks that the phone reports them in.
#pragma once

#include "pj_hardwaretest_impl/fmtransmitter/fmtransmitterpsnames.h"

class CFmTransmitterStatus : public CFmTransmitterResult,
                             public CDualInterfaces<IFmTransmitterStatus, IFmTransmitterStatus2>
{
public:
    struct CValues
    {
        LONG block8Byte = 0;
        LONG block8Value = 0;
        LONG block9Byte1 = 0;
        LONG block9Byte2 = 0;
        LONG block9Byte3 = 0;
        LONG block9Value1 = 0;
        LONG block9Value2 = 0;
        LONG block9Value3 = 0;
        LONG block9Value4 = 0;
        LONG block11Word = 0;
        LONG block11Byte = 0;
        std::string text;
    };

    CValues& Values() { return m_values; }
    void AddPsName(LONG value, std::string name) { m_psNames->Add(value, std::move(name)); }

    STDMETHODIMP get_Block8Byte(LONG* value) override { return GetValue(value, m_values.block8Byte); }
    STDMETHODIMP get_Block8Value(LONG* value) override { return GetValue(value, m_values.block8Value); }
    STDMETHODIMP get_Block9Byte1(LONG* value) override { return GetValue(value, m_values.block9Byte1); }
    STDMETHODIMP get_Block9Byte2(LONG* value) override { return GetValue(value, m_values.block9Byte2); }
    STDMETHODIMP get_Block9Byte3(LONG* value) override { return GetValue(value, m_values.block9Byte3); }
    STDMETHODIMP get_Block9Value1(LONG* value) override { return GetValue(value, m_values.block9Value1); }
    STDMETHODIMP get_Block9Value2(LONG* value) override { return GetValue(value, m_values.block9Value2); }
    STDMETHODIMP get_Block9Value3(LONG* value) override { return GetValue(value, m_values.block9Value3); }
    STDMETHODIMP get_Block9Value4(LONG* value) override { return GetValue(value, m_values.block9Value4); }
    STDMETHODIMP get_Block11Word(LONG* value) override { return GetValue(value, m_values.block11Word); }
    STDMETHODIMP get_Block11Byte(LONG* value) override { return GetValue(value, m_values.block11Byte); }
    STDMETHODIMP get_Text(BSTR* text) override { return GetText(text, m_values.text); }

    STDMETHODIMP get_PsNames(IFmTransmitterPsNames** names) override
    {
        return Get(names, [&] { return CComPtr<IFmTransmitterPsNames>(m_psNames.Get()).Detach(); });
    }

private:
    CValues m_values;
    const CObjectPtr<CFmTransmitterPsNames> m_psNames = CComObject<CFmTransmitterPsNames>::Create();
};
