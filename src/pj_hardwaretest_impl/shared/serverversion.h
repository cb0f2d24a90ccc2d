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
        // A server too old to know the query says so, which is as good as its silence.
        else if (HRESULT_FACILITY(replied) == HRESULT_FACILITY(SERVER_E_NOT_DECODABLE) &&
                 replied != SERVER_E_NOT_IDENTIFIED)
            m_unreadable = replied;
    }

    // Empty when the server did not answer or did not know the query, or when its reply did not tell the version.
    const std::optional<Version>& Answer() const { return m_version; }

    // A query that never reached the phone tells nothing of its server: the library's code.
    void RequireSent() const { ThrowIfFailed(m_sent); }
    // Any other reply that does not tell the version, such as one cut after the major version or one that says the
    // server cannot be reached, is no silence: the message layer's code.
    void RequireReadable() const { ThrowIfFailed(m_unreadable); }

private:
    const Rvt::Communication::CReceiveTimeoutScope m_timeout;
    HRESULT m_sent = S_OK;
    HRESULT m_unreadable = S_OK;
    std::optional<Version> m_version;
};
