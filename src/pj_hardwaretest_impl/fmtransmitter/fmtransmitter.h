// Drives and tests the phone's FM transmitter. The configuration chooses the server anew for each call: the modem's
// radio server (Cmx) or, for the few methods that it knows, the application processor's test server (Ape). Its
// operations on the latter keep the name that the log's traces give them, Sos.
#pragma once

#include "idl/fmtransmitter.h"
#include "messages/fmtransmitter.h"
#include "pj_hardwaretest_impl/fmtransmitter/protocol.h"
#include "pj_hardwaretest_impl/shared/fmfeature.h"
#include "pj_hardwaretest_impl/shared/pj_securitycheck_impl.h"

class CFmTransmitter : public CFmFeature,
                       public CDualInterfaces<IFmTransmitter, IFmTransmitter2, IFmTransmitter3>,
                       public IConnectionPointContainerImpl<IFmTransmitterEvents>,
                       public CSecurityCheckClientImpl
{
public:
    CFmTransmitter()
        : CFmFeature(CLogSource::Next<CFmTransmitter>(), "CFmTransmitter::ReadRvtApiConfiguration",
                     FMTRANSMITTER_E_MODEM_ONLY),
          CSecurityCheckClientImpl(static_cast<CFeature&>(*this))
    {
    }

    // Commands
    STDMETHODIMP Activate(LONG frequency) override;
    STDMETHODIMP Deactivate() override;
    STDMETHODIMP SetPowerLevel(LONG power) override;
    STDMETHODIMP WritePowerLevel(LONG power, LONG level) override;
    STDMETHODIMP StartAudioTone(LONG level, LONG parameter1, LONG parameter2, LONG parameter3) override;
    STDMETHODIMP StopAudioTone() override;
    STDMETHODIMP SetAudioMode(LONG mode) override;
    STDMETHODIMP SetVolumeLevel(LONG first, LONG second) override;
    STDMETHODIMP SetFrequency(LONG frequency) override;
    STDMETHODIMP CreatePsNames(IFmTransmitterPsNames** names) override;
    STDMETHODIMP SetPsNames(IFmTransmitterPsNames* names) override;
    STDMETHODIMP SetRadioText(LONG value, BSTR text) override;
    STDMETHODIMP ScanFreeChannels(LONG parameter, VARIANT_BOOL option, SAFEARRAY** channels) override;

    // Tests
    STDMETHODIMP RunAudioConnectedTest(LONG parameter1, LONG parameter2) override;
    STDMETHODIMP StartAudioDspToneGenerationTest(LONG parameter1, LONG parameter2) override;
    STDMETHODIMP StopAudioDspToneGenerationTest() override;
    STDMETHODIMP RunRegionChangeTest(VARIANT_BOOL option1, VARIANT_BOOL option2, LONG parameter) override;
    STDMETHODIMP RunAntennaTuneTest(LONG* tuning) override;
    STDMETHODIMP RunRdsTest(LONG parameter1, LONG parameter2, IFmTransmitterRdsInfos** results) override;
    STDMETHODIMP SetChirp(VARIANT_BOOL on) override;

    // Readings
    STDMETHODIMP GetStatus(IFmTransmitterStatus** status) override;
    STDMETHODIMP GetStatus(IFmTransmitterStatus2** status) override;
    STDMETHODIMP ReadPowerLevelSettings(IFmTransmitterPowerSettings** settings) override;
    STDMETHODIMP ReadPowerLevelSettings(IFmTransmitterPowerSettings2** settings) override;
    STDMETHODIMP ReadHwInfo(IFmTransmitterChipHwInfo** chip) override;

private:
    // For an out argument (cleared at the method's start) and for a client's list alike. Unlike RequireOut, it reports
    // at once, so that the record stands within the trace of an internal operation.
    void RequirePointer(const void* pointer) const { Require(pointer != nullptr, FMTRANSMITTER_E_NULL_POINTER); }

    XelMessageEx CmxRequest(BYTE messageId, std::initializer_list<BYTE> payload = {}) const;
    // For a request that the phone only acknowledges, or answers with a reply of its own that says no more.
    void ExchangeCmxCommand(XelMessageEx request, std::optional<BYTE> ownReply = {});
    // For a request that has failed unless it is answered with its data.
    CExchange ExchangeCmxQuery(XelMessageEx request, BYTE dataReply);
    // Fails unless the response's status is 0.
    CExchange ExchangeSos(CRadioTest& test);

    // Switch the transmitter on at the frequency, or off without one.
    void ControlCmxRadio(std::optional<LONG> frequency);
    void ControlSosRadio(std::optional<LONG> frequency);
    void SetCmxPower(LONG power, LONG level, BYTE subBlock);
    // Sets the current power without a level, and stores the power of a level with one.
    void SetSosPower(LONG power, std::optional<LONG> level);

    XelMessageEx CmxTestRequest(BYTE testType) const;
    LONG RunCmxAntennaTuneTest(const CFmServer& server);
    LONG RunSosAntennaTuneTest(const CFmServer& server);

    template <class Status>
    HRESULT ReadStatus(Status** status);
    CExchange ReadCmxPower(const CFmServer& server);
    LONG GetSosCurrentPower();
    HRESULT ReadSosPowerLevelSettings(const CFmServer& server, IFmTransmitterPowerSettings** settings);
    HRESULT ReadSosPowerLevelSettings(const CFmServer& server, IFmTransmitterPowerSettings2** settings);
    HRESULT ReadCmxHwInfo(IFmTransmitterChipHwInfo** chip);
    HRESULT ReadSosHwInfo(IFmTransmitterChipHwInfo** chip);
};
