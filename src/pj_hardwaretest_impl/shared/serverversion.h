// Asks a server for its version under a short time-out, since a phone without that server may not answer at all.
#pragma once

#include "messages/server.h"
#include "pj_common/communicationstream/rvtcommunicationstream.h"
#include "pj_common/errors/checks.h"
#include "pj_common/errors/report.h"
#include "pj_common/exchange.h"

#include <optional>

// Request and Response are the server's version messages. The time-out holds for as long as the query lives. `start`
// and `await` are the object's two halves of an exchange: a query that cannot be sent fails with the stream
// library's code, and one that gets no reply is the server's silence.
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
        Request request;
        Rvt::Communication::CMessage message(Rvt::Communication::kXelMessage, log);
        message.SetData(*request.GetData());
        const auto started = start(std::move(message));
        std::optional<CExchange> reply;
        try
        {
            reply.emplace(await(started));
        }
        catch (const Rvt::CHrException&)
        {
            return; // whatever the stream had to report, it has reported
        }
        Response response;
        try
        {
            response.SetData(ByteVector(reply->Reply().begin(), reply->Reply().end()));
            m_version = {response.GetXelVersionZzz(), response.GetXelVersionYyy()};
        }
        catch (const Rvt::ServerApi::CException& refusal)
        {
            // Reported as the stream reports a reply that does not decode. A server too old to know the query says
            // so, which is as good as its silence.
            if (log)
                log->Log(kLogErrors, CErrorLogRecord(refusal.GetHr(), refusal.GetDescription()));
            SetServerApiErrorInfo(refusal);
            if (refusal.GetHr() != SERVER_E_NOT_IDENTIFIED)
                m_unreadable = refusal.GetHr();
        }
    }

    // Empty when the server did not answer or did not know the query, or when its reply did not tell the version.
    const std::optional<Version>& Answer() const { return m_version; }

    // Any other reply that does not tell the version, such as one cut after the major version or one that says the
    // server cannot be reached, is no silence: it fails with the message layer's code.
    void RequireReadable() const { ThrowIfFailed(m_unreadable); }

private:
    const Rvt::Communication::CReceiveTimeoutScope m_timeout;
    std::optional<Version> m_version;
    HRESULT m_unreadable = S_OK;
};
