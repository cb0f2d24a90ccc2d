// The identification of the transmitter chip.
#pragma once

#include "pj_hardwaretest_impl/fmtransmitter/fmtransmitterresult.h"

class CFmTransmitterChipHwInfo : public CFmTransmitterResult, public CDualInterfaces<IFmTransmitterChipHwInfo>
{
public:
    struct CValues
    {
        LONG partNumber = 0;
        LONG firmwareMajorRevision = 0;
        LONG firmwareMinorRevision = 0;
        LONG patchIdHigh = 0;
        LONG patchIdLow = 0;
        LONG componentMajorRevision = 0;
        LONG componentMinorRevision = 0;
        LONG chipRevision = 0;
    };

    CValues& Values() { return m_values; }

    STDMETHODIMP get_PartNumber(LONG* value) override { return GetValue(value, m_values.partNumber); }
    STDMETHODIMP get_FirmwareMajorRevision(LONG* value) override
    {
        return GetValue(value, m_values.firmwareMajorRevision);
    }
    STDMETHODIMP get_FirmwareMinorRevision(LONG* value) override
    {
        return GetValue(value, m_values.firmwareMinorRevision);
    }
    STDMETHODIMP get_PatchIdHigh(LONG* value) override { return GetValue(value, m_values.patchIdHigh); }
    STDMETHODIMP get_PatchIdLow(LONG* value) override { return GetValue(value, m_values.patchIdLow); }
    STDMETHODIMP get_ComponentMajorRevision(LONG* value) override
    {
        return GetValue(value, m_values.componentMajorRevision);
    }
    STDMETHODIMP get_ComponentMinorRevision(LONG* value) override
    {
        return GetValue(value, m_values.componentMinorRevision);
    }
    STDMETHODIMP get_ChipRevision(LONG* value) override { return GetValue(value, m_values.chipRevision); }

private:
    CValues m_values;
};
