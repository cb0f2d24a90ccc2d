// The raw values of the three axes of the compass or the magnetometer.
#pragma once

#include "idl/compass.h"
#include "messages/compass.h"
#include "pj_common/feature.h"

class CCompassRawData : public CVivovorUzeFeatureLite<CCompassRawData>, public CDualInterfaces<ICompassRawData>
{
public:
    STDMETHODIMP get_XAxis(LONG* value) override
    {
        return GetProperty("CCompassRawData::get_XAxis", value, m_xAxis, COMPASS_E_NULL_POINTER);
    }
    STDMETHODIMP get_YAxis(LONG* value) override
    {
        return GetProperty("CCompassRawData::get_YAxis", value, m_yAxis, COMPASS_E_NULL_POINTER);
    }
    STDMETHODIMP get_ZAxis(LONG* value) override
    {
        return GetProperty("CCompassRawData::get_ZAxis", value, m_zAxis, COMPASS_E_NULL_POINTER);
    }

    void put_XAxis(LONG value) { SetProperty("CCompassRawData::put_XAxis", m_xAxis, value); }
    void put_YAxis(LONG value) { SetProperty("CCompassRawData::put_YAxis", m_yAxis, value); }
    void put_ZAxis(LONG value) { SetProperty("CCompassRawData::put_ZAxis", m_zAxis, value); }

private:
    LONG m_xAxis = 0;
    LONG m_yAxis = 0;
    LONG m_zAxis = 0;
};
