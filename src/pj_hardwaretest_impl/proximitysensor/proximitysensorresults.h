// The objects that carry the proximity sensor's data to its clients, and their lists back to it.
#pragma once

#include "idl/proximitysensor.h"
#include "messages/proximitysensor.h"
#include "pj_common/feature.h"
#include "pj_hardwaretest_impl/shared/apesensor.h"

class CProximitySensorTestResults : public CResultObject, public CDualInterfaces<IProximitySensorTestResults>
{
public:
    STDMETHODIMP get_Status(LONG* value) override
    {
        return GetProperty("CProximitySensorTestResults::get_Status", value, m_status, PROXIMITY_E_NULL_POINTER);
    }
    STDMETHODIMP get_LedCount(LONG* value) override
    {
        return GetProperty("CProximitySensorTestResults::get_LedCount", value, m_ledCount, PROXIMITY_E_NULL_POINTER);
    }
    STDMETHODIMP get_Led1Value(LONG* value) override
    {
        return GetProperty("CProximitySensorTestResults::get_Led1Value", value, m_led1Value, PROXIMITY_E_NULL_POINTER);
    }
    STDMETHODIMP get_Led2Value(LONG* value) override
    {
        return GetProperty("CProximitySensorTestResults::get_Led2Value", value, m_led2Value, PROXIMITY_E_NULL_POINTER);
    }
    STDMETHODIMP get_Led3Value(LONG* value) override
    {
        return GetProperty("CProximitySensorTestResults::get_Led3Value", value, m_led3Value, PROXIMITY_E_NULL_POINTER);
    }

    void SetStatus(LONG value) { SetProperty("CProximitySensorTestResults::SetStatus", m_status, value); }
    void SetLedCount(LONG value) { SetProperty("CProximitySensorTestResults::SetLedCount", m_ledCount, value); }
    void SetLed1Value(LONG value) { SetProperty("CProximitySensorTestResults::SetLed1Value", m_led1Value, value); }
    void SetLed2Value(LONG value) { SetProperty("CProximitySensorTestResults::SetLed2Value", m_led2Value, value); }
    void SetLed3Value(LONG value) { SetProperty("CProximitySensorTestResults::SetLed3Value", m_led3Value, value); }

private:
    LONG m_status = 0;
    LONG m_ledCount = 0;
    LONG m_led1Value = 0;
    LONG m_led2Value = 0;
    LONG m_led3Value = 0;
};

class CProximitySensorUnitData : public CResultObject, public CDualInterfaces<IProximitySensorUnitData>
{
public:
    STDMETHODIMP get_Status(LONG* value) override
    {
        return GetProperty("CProximitySensorUnitData::get_Status", value, m_status, PROXIMITY_E_NULL_POINTER);
    }
    STDMETHODIMP get_Led1State(LONG* value) override
    {
        return GetProperty("CProximitySensorUnitData::get_Led1State", value, m_led1State, PROXIMITY_E_NULL_POINTER);
    }
    STDMETHODIMP get_Led2State(LONG* value) override
    {
        return GetProperty("CProximitySensorUnitData::get_Led2State", value, m_led2State, PROXIMITY_E_NULL_POINTER);
    }
    STDMETHODIMP get_Led3State(LONG* value) override
    {
        return GetProperty("CProximitySensorUnitData::get_Led3State", value, m_led3State, PROXIMITY_E_NULL_POINTER);
    }

    void SetStatus(LONG value) { SetProperty("CProximitySensorUnitData::SetStatus", m_status, value); }
    void SetLed1State(LONG value) { SetProperty("CProximitySensorUnitData::SetLed1State", m_led1State, value); }
    void SetLed2State(LONG value) { SetProperty("CProximitySensorUnitData::SetLed2State", m_led2State, value); }
    void SetLed3State(LONG value) { SetProperty("CProximitySensorUnitData::SetLed3State", m_led3State, value); }

private:
    static constexpr LONG kNotActive = 2;

    LONG m_status = 0;
    LONG m_led1State = kNotActive;
    LONG m_led2State = kNotActive;
    LONG m_led3State = kNotActive;
};

class CProximitySensorHwType : public CResultObject, public CDualInterfaces<IProximitySensorHwType>
{
public:
    STDMETHODIMP get_HwType(LONG* value) override
    {
        return GetProperty("CProximitySensorHwType::get_HwType", value, m_hwType, PROXIMITY_E_NULL_POINTER);
    }
    STDMETHODIMP get_HwRevision(LONG* value) override
    {
        return GetProperty("CProximitySensorHwType::get_HwRevision", value, m_hwRevision, PROXIMITY_E_NULL_POINTER);
    }
    STDMETHODIMP get_ManufacturerId(LONG* value) override
    {
        return GetProperty("CProximitySensorHwType::get_ManufacturerId", value, m_manufacturerId,
                           PROXIMITY_E_NULL_POINTER);
    }

    void SetHwType(LONG value) { SetProperty("CProximitySensorHwType::SetHwType", m_hwType, value); }
    void SetHwRevision(LONG value) { SetProperty("CProximitySensorHwType::SetHwRevision", m_hwRevision, value); }
    void SetManufacturerId(LONG value)
    {
        SetProperty("CProximitySensorHwType::SetManufacturerId", m_manufacturerId, value);
    }

private:
    LONG m_hwType = 0;
    LONG m_hwRevision = 0;
    LONG m_manufacturerId = 0;
};

// The result of a read or a calibration, and also the client's list of values for a calibration.
class CProximitySensorValues : public CResultObject,
                               public CDualInterfaces<IProximitySensorValues, IProximitySensorValues2>
{
public:
    STDMETHODIMP get_Irradiance(LONG* value) override
    {
        return GetProperty("CProximitySensorValues::get_Irradiance", value, m_irradiance, PROXIMITY_E_NULL_POINTER);
    }
    STDMETHODIMP get_State(LONG* value) override
    {
        return GetProperty("CProximitySensorValues::get_State", value, m_state, PROXIMITY_E_NULL_POINTER);
    }
    STDMETHODIMP get_Threshold(LONG* value) override
    {
        return GetProperty("CProximitySensorValues::get_Threshold", value, m_threshold, PROXIMITY_E_NULL_POINTER);
    }
    STDMETHODIMP Add(LONG type, LONG value) override
    {
        return Boundary("CProximitySensorValues::Add", [&] { m_entries.push_back({type, value}); });
    }
    STDMETHODIMP Clear() override
    {
        return Boundary("CProximitySensorValues::Clear", [&] { m_entries.clear(); });
    }

    void SetIrradiance(LONG value) { SetProperty("CProximitySensorValues::SetIrradiance", m_irradiance, value); }
    void SetState(LONG value) { SetProperty("CProximitySensorValues::SetState", m_state, value); }
    void SetThreshold(LONG value) { SetProperty("CProximitySensorValues::SetThreshold", m_threshold, value); }
    std::vector<ApeSensor::Value> GetEntries() const
    {
        const auto trace = Trace("CProximitySensorValues::GetEntries");
        return m_entries;
    }

private:
    static constexpr LONG kNoState = 89;

    LONG m_irradiance = 0;
    LONG m_state = kNoState;
    LONG m_threshold = 0;
    std::vector<ApeSensor::Value> m_entries;
};

class CProximitySensorConfigurations : public CResultObject, public CDualInterfaces<IProximitySensorConfigurations>
{
public:
    struct Entry
    {
        LONG first;
        LONG second;
    };

    STDMETHODIMP Add(LONG first, LONG second) override
    {
        return Boundary("CProximitySensorConfigurations::Add", [&] { m_entries.push_back({first, second}); });
    }
    STDMETHODIMP Clear() override
    {
        return Boundary("CProximitySensorConfigurations::Clear", [&] { m_entries.clear(); });
    }

    std::vector<Entry> GetEntries() const
    {
        const auto trace = Trace("CProximitySensorConfigurations::GetEntries");
        return m_entries;
    }

private:
    std::vector<Entry> m_entries;
};
