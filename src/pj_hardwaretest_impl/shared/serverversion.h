// Asks a server for its version under a short time-out, since a phone without that server may not answer at all.
#pragma once

#include "messages/server.h"
#include "pj_common/communicationstream/rvtcommunicationstream.h"
#include "pj_common/errors/checks.h"

#include <optional>

// Request and Response are the server's version messages. The time-out holds for as long as the query lives.
template <class Request, class Response>
class CServerVersionQuery
{
public:
    struct Version
    {
        BYTE zzz;
        BYTE yyy;
    };

    CServerVersionQuery(Rvt::Communication::CStream& stream, DWORD timeout) : m_timeout(stream, timeout)
    {
        Request request;
        Response response;
        m_sent = stream.ClearBuffer();
        if (SUCCEEDED(m_sent))
            m_sent = stream.Send(request);
        if (FAILED(m_sent))
            return;
        const HRESULT replied = stream.WaitForReply(response);
        if (SUCCEEDED(replied))
            m_version = {response.GetXelVersionZzz(), response.GetXelVersionYyy()};
        else if (HRESULT_FACILITY(replied) == HRESULT_FACILITY(SERVER_E_NOT_DECODABLE))
            m_unreadable = replied;
    }

    // Empty when the server did not answer, or when its reply did not tell the version.
    const std::optional<Version>& Answer() const { return m_version; }

    // A query that never reached the phone tells nothing of its server: the library's code.
    void RequireSent() const { ThrowIfFailed(m_sent); }
    // A reply that came but does not tell the version, such as one cut after the major version, is no silence: the
    // message layer's code.
    void RequireReadable() const { ThrowIfFailed(m_unreadable); }

private:
    const Rvt::Communication::CReceiveTimeoutScope m_timeout;
    HRESULT m_sent = S_OK;
    HRESULT m_unreadable = S_OK;
    std::optional<Version> m_version;
};
