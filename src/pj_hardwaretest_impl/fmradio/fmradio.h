// Tests the phone's FM receiver, on the modem's radio server (Cmx) or the application-processor test server (APE).
#pragma once

#include "idl/fmradio.h"
#include "messages/fmradio.h"
#include "pj_hardwaretest_impl/fmradio/frequencyranges.h"
#include "pj_hardwaretest_impl/shared/fmfeature.h"

class CFmRadio : public CFmFeature,
                 public CDualInterfaces<IFmRadio, IFmRadio2, IFmRadio3, IFmRadio4>,
                 public IConnectionPointContainerImpl<IFmRadioEvents>
{
public:
    CFmRadio() : CFmFeature(CLogSource::Next<CFmRadio>(), "CFmRadio::ReadRvtApiConfiguration", FMRADIO_E_WRONG_SERVER)
    {
    }

    STDMETHODIMP Start(LONG frequency, LONG mode) override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP WriteFrequency(LONG frequency) override;
    STDMETHODIMP ReadRssiLevel(LONG* level) override;
    STDMETHODIMP WriteAudioMode(LONG mode) override;
    STDMETHODIMP ReadAudioMode(LONG* mode) override;
    STDMETHODIMP Mute(LONG state) override;
    STDMETHODIMP SetRange(LONG range) override;
    STDMETHODIMP GetRanges(LONG* ranges) override;
    STDMETHODIMP GetRangeFrequencyStep(LONG range, LONG* step) override;
    STDMETHODIMP WriteRadioSetting(LONG setting) override;
    STDMETHODIMP SetApeAudioVolumeLevel(LONG level) override;

private:
    // The two audio modes that both servers know.
    static constexpr LONG kFirstAudioMode = 9;
    static constexpr LONG kSecondAudioMode = 10;

    void StartCmxRadio(LONG frequency, LONG mode);
    void StopCmxRadio();
    void WriteCmxFrequency(LONG frequency);
    void WriteCmxRadioSetting(LONG setting);
    // Most requests are one byte and a filler.
    CExchange ExchangeCmx(BYTE requestId, BYTE value);
    CExchange ExchangeByHand(const CMessage& request);
    void SendCmxCommand(BYTE requestId, BYTE value);

    // In fmradioape.cpp.
    void StartApeRadio(LONG frequency);
    void StopApeRadio();
    LONG ReadApeRssiLevel();
    void WriteApeAudioMode(LONG mode);
    void WriteApeRadioSetting(LONG setting);
    void RunApeTestCase(DWORD testCase);
    CExchange RunApeTest(CRadioTest& test);

    // The ranges of the receiver that reported them: a phone connected anew may be another one.
    CConnectedPhoneValue<CFrequencyRanges> m_ranges{Phone()};
};
