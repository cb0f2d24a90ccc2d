#include "pj_hardwaretest_impl/ambientlightsensor/ambientlightsensorvalues.h"

#include "messages/lightcalibration.h"

STDMETHODIMP CAmbientLightSensorValue::put_Type(LONG type)
{
    return Boundary("CAmbientLightSensorValue::put_Type", [&] { m_type = type; });
}

STDMETHODIMP CAmbientLightSensorValue::get_Type(LONG* type)
{
    return GetProperty("CAmbientLightSensorValue::get_Type", type, m_type, LIGHT_E_NULL_POINTER);
}

STDMETHODIMP CAmbientLightSensorValue::put_Value(LONG value)
{
    return Boundary("CAmbientLightSensorValue::put_Value", [&] { m_value = value; });
}

STDMETHODIMP CAmbientLightSensorValue::get_Value(LONG* value)
{
    return GetProperty("CAmbientLightSensorValue::get_Value", value, m_value, LIGHT_E_NULL_POINTER);
}

STDMETHODIMP CAmbientLightSensorValues::AddValue(LONG type, LONG value)
{
    return Boundary("CAmbientLightSensorValues::AddValue",
                    [&] { m_items.emplace_back(CComObject<CAmbientLightSensorValue>::Create(type, value).Get()); });
}

STDMETHODIMP CAmbientLightSensorValues::FindValue(LONG type, IAmbientLightSensorValue** item)
{
    return Boundary("CAmbientLightSensorValues::FindValue", [&]() -> HRESULT {
        EnsureHr(item != nullptr, LIGHT_E_NULL_POINTER);
        *item = nullptr;
        for (const auto& candidate : m_items)
        {
            LONG candidateType = 0;
            ThrowIfFailed(candidate->get_Type(&candidateType));
            if (candidateType == type)
                return candidate.CopyTo(item);
        }
        // Not reported: this is how callers ask whether the list has a type.
        return LIGHT_E_VALUE_NOT_FOUND;
    });
}
