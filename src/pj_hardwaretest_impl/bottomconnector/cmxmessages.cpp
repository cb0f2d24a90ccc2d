#include "pj_hardwaretest_impl/bottomconnector/cmxmessages.h"

#include "pj_hardwaretest_impl/shared/resources.h"

namespace Connector::Cmx
{
namespace
{

constexpr BYTE kTestReq = 0x09;
constexpr BYTE kTestResp = 0x0A;
constexpr BYTE kConnectorTests = 0x1B;
constexpr BYTE kConfirmed = 0x01;

constexpr std::size_t kSubjectOffset = 10;
constexpr std::size_t kAnswerOffset = 12;
constexpr std::size_t kConfirmationOffset = 13;
constexpr std::size_t kValueOffset = 14;

} // namespace

XelMessageEx Request(IDLogInterface* log, Command command, std::optional<BYTE> parameter)
{
    XelMessageEx request(kTestReq, kModemTestResource, log, {kConnectorTests, static_cast<BYTE>(command)});
    if (parameter)
        request.AppendByte(*parameter);
    return request;
}

// Each answer has the number after its command's. None of the four bytes is 0, so a short reply confirms nothing.
bool Confirms(const CExchange& reply, Command command)
{
    return reply.Byte(Rvt::Communication::kMessageIdOffset) == kTestResp &&
           reply.Byte(kSubjectOffset) == kConnectorTests &&
           reply.Byte(kAnswerOffset) == static_cast<BYTE>(command) + 1 && reply.Byte(kConfirmationOffset) == kConfirmed;
}

bool Verdict(const CExchange& reply, Command command, HRESULT cut)
{
    if (reply.Byte(Rvt::Communication::kMessageIdOffset) != kTestResp)
        return false;
    // The bytes are judged in their order, and the first that differs decides.
    const std::pair<std::size_t, BYTE> checks[] = {{kSubjectOffset, kConnectorTests},
                                                   {kAnswerOffset, static_cast<BYTE>(static_cast<BYTE>(command) + 1)},
                                                   {kConfirmationOffset, kConfirmed}};
    for (const auto& [offset, expected] : checks)
    {
        reply.Require(reply.Holds(offset), cut);
        if (reply.Byte(offset) != expected)
            return false;
    }
    return true;
}

BYTE ConfirmedValue(const CExchange& reply, Command command, HRESULT otherwise)
{
    reply.Require(Confirms(reply, command) && reply.Holds(kValueOffset), otherwise);
    return reply.Byte(kValueOffset);
}

} // namespace Connector::Cmx
