#include "pj_hardwaretest_impl/quendal/quendalfeature.h"

#include "messages/quendal.h"
#include "pj_hardwaretest_impl/shared/productconfiguration.h"
#include "pj_hardwaretest_impl/shared/resources.h"

using namespace Rvt::Communication;

namespace
{

constexpr WORD kOpeningAddress = 0x00D0;

constexpr std::size_t kResultOffset = 12;
constexpr WORD kConfirmed = 1;

} // namespace

HRESULT CQuendalFeature::Switch(LONG state)
{
    return Boundary(m_transducer.setStateTrace, [&] {
        EnsureHr(IsQuendalGeneration(), QUENDAL_E_WRONG_GENERATION);
        SetQuendalState(state);
    });
}

bool CQuendalFeature::IsQuendalGeneration()
{
    const auto trace = Trace(m_transducer.queryGenerationTrace);
    return ReadGeneration(GetSubsystemAccess()) != Generation::Other;
}

void CQuendalFeature::SetQuendalState(LONG state)
{
    const auto trace = Trace(m_transducer.setQuendalStateTrace);
    SendQuendalBlock(kAudioOperation, kOpeningAddress, {});
    WriteBlocks(state);
}

void CQuendalFeature::WriteBlock(COperation operation, WORD address, std::initializer_list<BYTE> data)
{
    const auto reply = SendQuendalBlock(operation, address, data);
    // The result's high byte comes second. A reply cut before it confirms nothing: its missing byte would pass for 0.
    const bool whole = reply.Holds(kResultOffset, sizeof(WORD));
    const WORD result = MakeWord(reply.Byte(kResultOffset + 1), reply.Byte(kResultOffset));
    reply.Require(whole && result == kConfirmed, m_transducer.refused);
}

// The frame names no sender device, and the chip set takes its numbers low byte first.
CExchange CQuendalFeature::SendQuendalBlock(COperation operation, WORD address, std::initializer_list<BYTE> data)
{
    const auto count = static_cast<WORD>(data.size());
    const BYTE header[] = {operation[0], operation[1], LoByte(address), HiByte(address), LoByte(count), HiByte(count)};

    CMessage request(kMavroMessage, Logger());
    request.At(kResourceOffset) = kChipSetResource;
    request.Write(kMavroHeaderSize, header, sizeof header);
    for (const BYTE value : data)
        request.Append(value);
    // The chip set's messages carry no transaction id.
    return Exchange(request, m_transducer.refused, ReplyMatch::kAny);
}
