// Asks a server for its version under a short time-out, since a phone without that server may not answer at all; and
// the one reading of a generated reply whose refusal chooses a path.
#pragma once

#include "messages/server.h"
#include "pj_common/communicationstream/rvtcommunicationstream.h"
#include "pj_common/errors/checks.h"
#include "pj_common/errors/report.h"
#include "pj_common/exchange.h"

#include <optional>

// Decodes the reply into the response, and tells whether it was the answer. Any reply that is not the awaited message
// (a refusal such as "not identified", another sub-message, a common error reply such as "entity not reachable", a
// frame that does not decode) is the phone saying that it does not know the request: it is reported as the stream
// reports a reply that does not decode, and false comes back for the path that the object takes for it. The awaited
// message cut inside its fields is no answer: it fails with the message layer's code.
template <class Response>
bool DecodeAnswer(const CExchange& reply, Response& response, IDLogInterface* log)
{
    try
    {
        response.SetData(ByteVector(reply.Reply().begin(), reply.Reply().end()));
        return true;
    }
    catch (const Rvt::ServerApi::CException& refusal)
    {
        ReportServerApiError(log, refusal);
        if (response.CarriesId(reply.Reply()))
            ThrowHr(refusal.GetHr());
        return false;
    }
}

// Request and Response are the server's version messages; CFeature::QueryServerVersion runs the query on the
// object's stream. The time-out holds for as long as the query lives. `start` and `await` are the object's two halves
// of an exchange: a query that cannot be sent fails with the stream
// library's code, and one that gets no reply is the server's silence. A version reply cut inside its fields fails
// the query (DecodeAnswer), so that nothing is chosen from it and the next call asks again.
template <class Request, class Response>
class CServerVersionQuery
{
public:
    struct Version
    {
        BYTE zzz;
        BYTE yyy;
    };

    CServerVersionQuery(Rvt::Communication::CStream& stream, DWORD timeout, IDLogInterface* log, const auto& start,
                        const auto& await)
        : m_timeout(stream, timeout)
    {
        const auto started = start(Request());
        std::optional<CExchange> reply;
        try
        {
            reply.emplace(await(started));
        }
        catch (const Rvt::CHrException&)
        {
            return; // whatever the stream had to report, it has reported
        }
        if (Response response; DecodeAnswer(*reply, response, log))
            m_version = {response.GetXelVersionZzz(), response.GetXelVersionYyy()};
    }

    // Empty when the server did not answer or did not know the query.
    const std::optional<Version>& Answer() const { return m_version; }

private:
    const Rvt::Communication::CReceiveTimeoutScope m_timeout;
    std::optional<Version> m_version;
};
