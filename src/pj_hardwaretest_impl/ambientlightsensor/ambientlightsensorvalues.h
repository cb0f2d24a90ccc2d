// The typed values that go into and come out of the ambient light sensor's calibration, and their list.
#pragma once

#include "com/collection.h"
#include "idl/ambientlightsensorcalibration.h"
#include "pj_common/feature.h"

class CAmbientLightSensorValue : public CVivovorUzeFeatureLite<CAmbientLightSensorValue>,
                                 public CDualInterfaces<IAmbientLightSensorValue>
{
public:
    CAmbientLightSensorValue(LONG type, LONG value) : m_type(type), m_value(value) {}

    STDMETHODIMP put_Type(LONG type) override;
    STDMETHODIMP get_Type(LONG* type) override;
    STDMETHODIMP put_Value(LONG value) override;
    STDMETHODIMP get_Value(LONG* value) override;

private:
    LONG m_type;
    LONG m_value;
};

class CAmbientLightSensorValues : public CVivovorUzeFeatureLite<CAmbientLightSensorValues>,
                                  public IInterfaceCollectionImpl<IAmbientLightSensorValues, IAmbientLightSensorValue>
{
public:
    STDMETHODIMP AddValue(LONG type, LONG value) override;
    STDMETHODIMP FindValue(LONG type, IAmbientLightSensorValue** item) override;
};
