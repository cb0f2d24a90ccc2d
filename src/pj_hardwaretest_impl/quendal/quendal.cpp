#include "pj_hardwaretest_impl/quendal/quendal.h"

#include "messages/quendal.h"

namespace
{

constexpr WORD kOutputAddress = 0x008F;
constexpr WORD kPrepareAddress = 0x0042;
constexpr WORD kLevelAddress = 0x0067;
constexpr WORD kParametersAddress = 0x00B1;
constexpr BYTE kEarpieceOutput = 0x03;
constexpr BYTE kSpeakerOutput = 0x05;
constexpr BYTE kEndOfParameters = 0xFD;
constexpr LONG kHighestLevel = 100;

constexpr WORD kVibraOnAddress = 0x0000;
constexpr WORD kVibraOffAddress = 0x0001;
constexpr LONG kOn = 1;

} // namespace

constinit const CQuendalAudio::COutput CQuendalAudio::kEarpiece{
    {"CQuendalEarpiece::SetState", "CQuendalEarpiece::SetParameters", "CQuendalEarpiece::SetQuendalState",
     "CQuendalEarpiece::QueryGenerationType", QUENDAL_E_EARPIECE_REFUSED},
    kEarpieceOutput,
    QUENDAL_E_EARPIECE_BAD_LEVEL};

constinit const CQuendalAudio::COutput CQuendalAudio::kSpeaker{
    {"CQuendalSpeaker::SetState", "CQuendalSpeaker::SetParameters", "CQuendalSpeaker::SetQuendalState",
     "CQuendalSpeaker::QueryGenerationType", QUENDAL_E_SPEAKER_REFUSED},
    kSpeakerOutput,
    QUENDAL_E_SPEAKER_BAD_LEVEL};

constinit const CQuendalVibra::CTransducer CQuendalVibra::kVibra{
    "CQuendalVibra::SetState", "CQuendalVibra::SetParameters", "CQuendalVibra::SetQuendalState",
    "CQuendalVibra::QueryGenerationType", QUENDAL_E_VIBRA_REFUSED};

HRESULT CQuendalAudio::StoreParameters(LONG level, LONG second, LONG third, LONG fourth)
{
    return ParametersBoundary([&] {
        const BYTE fittedLevel = InRange<BYTE>(level, 0, kHighestLevel, m_output.badLevel);
        // Each goes to the phone as 16 bits, so a larger one is refused and the earlier values stay.
        const WORD fitted[] = {Fitted<WORD>(second), Fitted<WORD>(third), Fitted<WORD>(fourth)};
        m_level = fittedLevel;
        m_second = fitted[0];
        m_third = fitted[1];
        m_fourth = fitted[2];
    });
}

// The audio path has one sequence, whatever the state.
void CQuendalAudio::WriteBlocks(LONG)
{
    WriteBlock(kAudioOperation, kOutputAddress, {m_output.id});
    WriteBlock(kAudioOperation, kPrepareAddress);
    WriteBlock(kAudioOperation, kLevelAddress, {m_level});
    WriteBlock(kAudioOperation, kParametersAddress,
               {LoByte(m_second), HiByte(m_second), LoByte(m_third), HiByte(m_third), LoByte(m_fourth),
                HiByte(m_fourth), 0, 0, 0, 0, 0, 0, 0, 0, kEndOfParameters});
}

STDMETHODIMP CQuendalVibra::SetParameters(LONG first, LONG second, LONG third)
{
    return ParametersBoundary([&] {
        // Each goes to the phone as 16 bits, so a larger one is refused and the earlier values stay.
        const WORD fitted[] = {Fitted<WORD>(first), Fitted<WORD>(second), Fitted<WORD>(third)};
        m_first = fitted[0];
        m_second = fitted[1];
        m_third = fitted[2];
    });
}

void CQuendalVibra::WriteBlocks(LONG state)
{
    if (state == kOn)
        WriteBlock(
            kVibraOperation, kVibraOnAddress,
            {LoByte(m_first), HiByte(m_first), LoByte(m_second), HiByte(m_second), LoByte(m_third), HiByte(m_third)});
    else
        WriteBlock(kVibraOperation, kVibraOffAddress);
}
