// Asks a server for its version under a short time-out, since a phone without that server may not answer at all.
#pragma once

#include "pj_common/communicationstream/rvtcommunicationstream.h"
#include "pj_common/errors/exceptions.h"

#include <optional>

// Request and Response are the server's version messages. The time-out holds for as long as the query lives. `ask`
// is the object's exchange of a generated request.
template <class Request, class Response>
class CServerVersionQuery
{
public:
    struct Version
    {
        BYTE zzz;
        BYTE yyy;
    };

    CServerVersionQuery(Rvt::Communication::CStream& stream, DWORD timeout, const auto& ask)
        : m_timeout(stream, timeout)
    {
        Request request;
        Response response;
        try
        {
            ask(request, response);
        }
        catch (const Rvt::CHrException&)
        {
            // Whatever the exchange had to report, it has reported.
            return;
        }
        m_version = {response.GetXelVersionZzz(), response.GetXelVersionYyy()};
    }

    // Empty when the exchange failed.
    const std::optional<Version>& Answer() const { return m_version; }

private:
    const Rvt::Communication::CReceiveTimeoutScope m_timeout;
    std::optional<Version> m_version;
};
