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

bool Verdict(const CExchange& reply, Command command, std::optional<HRESULT> cut)
{
    if (reply.Byte(Rvt::Communication::kMessageIdOffset) != kTestResp)
        return false;
    // Each answer has the number after its command's. The bytes are judged in their order, and the first that differs
    // decides; none of them is 0, so a byte that the reply does not hold confirms nothing.
    const std::pair<std::size_t, BYTE> checks[] = {{kSubjectOffset, kConnectorTests},
                                                   {kAnswerOffset, static_cast<BYTE>(static_cast<BYTE>(command) + 1)},
                                                   {kConfirmationOffset, kConfirmed}};
    for (const auto& [offset, expected] : checks)
    {
        if (cut)
            reply.Require(reply.Holds(offset), *cut);
        if (reply.Byte(offset) != expected)
            return false;
    }
    return true;
}

bool Confirms(const CExchange& reply, Command command)
{
    return Verdict(reply, command, std::nullopt);
}

BYTE ConfirmedValue(const CExchange& reply, Command command, HRESULT otherwise)
{
    reply.Require(Confirms(reply, command) && reply.Holds(kValueOffset), otherwise);
    return reply.Byte(kValueOffset);
}

} // namespace Connector::Cmx
