// The connector commands of the modem's test server (the Cmx path), and its answers to them.
#pragma once

#include "pj_common/exchange.h"
#include "pj_server/helpers/xelmessageex.h"

namespace Connector::Cmx
{

enum class Command : BYTE
{
    TestMode = 0x20,
    GroupA = 0x22,
    GroupB = 0x24,
    Test1005Or1006 = 0x26,
    Test1007 = 0x28,
    Test1 = 0x2C,
};

XelMessageEx Request(IDLogInterface* log, Command command, std::optional<BYTE> parameter = {});

// Whether the answer to a command that gives no value confirms it. Another message, or an answer to something else,
// does not; with `cut`, an answer that ends before it has told is no verdict, and is reported with `cut` and thrown.
bool Verdict(const CExchange& reply, Command command, std::optional<HRESULT> cut);
// The same, where an answer that ends early simply does not confirm.
bool Confirms(const CExchange& reply, Command command);

// The pass mask or state in the answer to the command. Any other reply is reported with `otherwise` and thrown.
BYTE ConfirmedValue(const CExchange& reply, Command command, HRESULT otherwise);

} // namespace Connector::Cmx
