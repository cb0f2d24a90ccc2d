#include "pj_server/helpers/commonmessages.h"

using namespace Rvt::Communication;

namespace Rvt::ServerApi::Common
{
namespace
{

// A malformed error reply is left to the caller's own decoding, which rejects it.
bool Decodes(CErrorReply& reply, const ByteVector& bytes)
{
    try
    {
        reply.SetData(bytes);
        return true;
    }
    catch (const CException&)
    {
        return false;
    }
}

} // namespace

void CheckCommonResponse(const CServer& server, const ByteVector& bytes)
{
    if (bytes.size() <= kXelHeaderSize || bytes[kMessageIdOffset] != kCommonMessage)
        return;

    switch (bytes[kXelHeaderSize])
    {
    case kServiceNotIdentified:
        if (CNotIdentified reply(server); Decodes(reply, bytes))
            ThrowError(server.Site(SERVER_E_NOT_IDENTIFIED),
                       {HexInsert(server.resource), HexInsert(reply.GetNotServedMessageid()),
                        HexInsert(reply.GetNotServedSubmessageid())});
        break;
    case kEntityNotReachable:
        if (CNotReachable reply(server); Decodes(reply, bytes))
            ThrowError(server.Site(SERVER_E_NOT_REACHABLE),
                       {HexInsert(server.resource), HexInsert(reply.GetNotDeliveredMessageid())});
        break;
    case kServiceNotAuthenticated:
        if (CNotAuthenticated reply(server); Decodes(reply, bytes))
            ThrowError(server.Site(SERVER_E_NOT_AUTHENTICATED));
        break;
    }
}

} // namespace Rvt::ServerApi::Common
