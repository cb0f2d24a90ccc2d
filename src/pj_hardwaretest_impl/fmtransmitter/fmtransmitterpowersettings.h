// The transmitter's power settings. A reading fills the properties of one of the two interfaces.
#pragma once

#include "pj_hardwaretest_impl/fmtransmitter/fmtransmitterresult.h"

#include <array>

class CFmTransmitterPowerSettings : public CFmTransmitterResult,
                                    public CDualInterfaces<IFmTransmitterPowerSettings, IFmTransmitterPowerSettings2>
{
public:
    // False for a level that has no property.
    [[nodiscard]] bool SetPowerLevel(int level, LONG power)
    {
        if (level < kFirstLevel || level > kLastLevel)
            return false;
        m_powerLevels[level - kFirstLevel] = power;
        return true;
    }

    STDMETHODIMP get_CurrentPower(LONG* power) override { return GetValue(power, m_currentPower); }
    STDMETHODIMP put_CurrentPower(LONG power) override { return Put(m_currentPower, power); }
    STDMETHODIMP get_Level(LONG* level) override { return GetValue(level, m_level); }
    STDMETHODIMP put_Level(LONG level) override { return Put(m_level, level); }
    STDMETHODIMP get_LevelPower(LONG* power) override { return GetValue(power, m_levelPower); }
    STDMETHODIMP put_LevelPower(LONG power) override { return Put(m_levelPower, power); }

    STDMETHODIMP get_PowerLevel2(LONG* power) override { return GetPowerLevel(power, 2); }
    STDMETHODIMP get_PowerLevel3(LONG* power) override { return GetPowerLevel(power, 3); }
    STDMETHODIMP get_PowerLevel4(LONG* power) override { return GetPowerLevel(power, 4); }
    STDMETHODIMP get_PowerLevel5(LONG* power) override { return GetPowerLevel(power, 5); }

private:
    static constexpr int kFirstLevel = 2;
    static constexpr int kLastLevel = 5;

    // Like every call, it leaves no text behind from before.
    static HRESULT Put(LONG& field, LONG value)
    {
        return ClientCall([&] {
            field = value;
            return S_OK;
        });
    }

    HRESULT GetPowerLevel(LONG* power, int level) const { return GetValue(power, m_powerLevels[level - kFirstLevel]); }

    LONG m_currentPower = 0;
    LONG m_level = 1;
    LONG m_levelPower = 0;
    std::array<LONG, kLastLevel - kFirstLevel + 1> m_powerLevels{};
};
