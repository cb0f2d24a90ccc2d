// The bases of the component's objects: CVivovorUzeFeature for the creatable ones, CVivovorUzeFeatureLite for the
// result objects that can be wired, and CResultObject for those that log through their creator.
#pragma once

#include "com/connectionpoint.h"
#include "com/dispatch.h"
#include "com/object.h"
#include "pj_common/diagnostics/logclient.h"
#include "pj_common/exchange.h"
#include "pj_common/isetsubsystemaccessimpl.h"
#include "pj_common/pj_connectionclient.h"

class CWirableObject : public CComObjectRoot, public ISetSubsystemAccessImpl, public CDiagnosticLogClient
{
protected:
    explicit CWirableObject(CLogSource source) : CDiagnosticLogClient(std::move(source)) {}

    // Runs each time the host wires the object, once the log is attached. What it throws is reported and dropped.
    virtual void InitializeFeature() {}

private:
    IUnknown* FindChainedInterface(REFIID iid) override;
    void OnSubsystemAccessSet(ISubsystemAccess* access) noexcept override;
};

// An object that talks to the phone. A failure of the stream is thrown with the stream's code.
class CFeature : public CWirableObject, public CConnectionClientImpl
{
protected:
    using CMessage = Rvt::Communication::CMessage;
    using CMessageInterface = Rvt::Communication::CMessageInterface;

    explicit CFeature(CLogSource source);

    // The frame of a COM method, and of an internal operation whose failure the caller wants as a code.
    template <class Body>
    HRESULT Boundary(const char* name, Body&& body) noexcept
    {
        const auto trace = Trace(name);
        return UntracedBoundary(body);
    }

    template <class Body>
    HRESULT UntracedBoundary(Body&& body) noexcept
    {
        CClientCallScope client;
        return client.Return([&] {
            const CCallScope call(*this);
            return CatchAsHResult(Logger(), body);
        }());
    }

    // The frame of a handler that runs on the host's or the stream library's thread, and leaves the default stream
    // alone.
    template <class Body>
    void EventBoundary(const char* name, Body&& body) const noexcept
    {
        CErrorHandler::Boundary(name, body);
    }

    // Every exchange with the phone goes through the three ways below: ask, start and await, and await a server's next
    // message. Each send first clears what has come so far, so that a reply to an earlier request can neither confirm a
    // write nor supply a value.

    // How a reply is tied to its request. Where the server stamps no transaction id, as the chip set does, any
    // message is taken for the reply.
    enum class ReplyMatch
    {
        kOwn,
        kAny,
    };

    // A request that the stream library did not send throws Rvt::CUnsentRequestException with its code, whichever way
    // it was sent: the phone never heard it, and so cannot have refused it. Any other failure is a CHrException.
    static void ThrowIfExchangeFailed(HRESULT hr, bool sent);

    // Asks: sends a hand-built request and takes its reply. The reply starts empty, so that it holds nothing that the
    // phone did not send.
    CExchange Exchange(CMessage request, HRESULT unexpectedReply, ReplyMatch match = ReplyMatch::kOwn);

    // Asks with a generated request, and takes the reply as its bytes: for a reply whose codes, where it is short or
    // another message, are the object's own.
    template <std::derived_from<CMessageInterface> Request>
    requires(!std::derived_from<Request, CMessage>) CExchange
        Exchange(Request& request, HRESULT unexpectedReply, ReplyMatch match = ReplyMatch::kOwn)
    {
        return Exchange(AsMessage(request), unexpectedReply, match);
    }

    // Asks with a generated request, and lets the response decode the reply: a reply that is another message, or that
    // ends inside the response's fields, fails with the message layer's code. `unexpectedReply` is the code of what
    // the caller reads of the frame besides.
    template <std::derived_from<CMessageInterface> Response>
    CExchange Exchange(auto&& request, Response& response, HRESULT unexpectedReply = E_UNEXPECTED)
    {
        bool sent = false;
        const HRESULT hr = GetDefaultStream().SendAndWait(request, response, &sent);
        ThrowIfExchangeFailed(hr, sent);
        return {Logger(), request.GetData(), response.GetData(), unexpectedReply};
    }

    // A request as it was sent: its resource and transaction id identify its reply.
    class CStartedRequest
    {
    public:
        explicit CStartedRequest(MessageBytes bytes) : m_bytes(std::move(bytes)) {}
        std::span<const BYTE> Bytes() const { return *m_bytes; }

    private:
        friend class CFeature;
        MessageBytes m_bytes;
    };

    // Whether a failure quotes the request with the reply. An answer that a later call takes quotes only itself,
    // since its request belongs to the call that sent it.
    enum class Quote
    {
        kRequest,
        kReplyOnly,
    };

    // Sends now, for the reply to be awaited later, also after other requests.
    CStartedRequest StartExchange(CMessage request);
    // The same with a generated request. One that cannot be encoded is not sent.
    CStartedRequest StartExchange(CMessageInterface&& request);
    // Takes as the reply only a message with the started request's resource and transaction id, passing over others
    // until the time-out.
    CExchange AwaitReply(const CStartedRequest& started, HRESULT unexpectedReply, Quote quote = Quote::kRequest);
    // The same, letting a generated response decode the reply, as Exchange does.
    template <std::derived_from<CMessageInterface> Response>
    CExchange AwaitReply(const CStartedRequest& started, Response& response, HRESULT unexpectedReply = E_UNEXPECTED)
    {
        ThrowIfFailed(GetDefaultStream().WaitForReply(started.Bytes(), response));
        return {Logger(), started.m_bytes, response.GetData(), unexpectedReply};
    }

    // Takes a server's next message, such as the result of a run that was started earlier, passing over messages
    // of other servers until the time-out.
    CExchange AwaitNext(BYTE resource, HRESULT unexpectedReply);

    // Asks a server for its version: Query is a CServerVersionQuery, whose time-out holds for as long as it lives.
    template <class Query>
    Query QueryServerVersion(DWORD timeout)
    {
        return Query(
            GetDefaultStream(), timeout, Logger(),
            [this](CMessageInterface&& request) { return StartExchange(std::move(request)); },
            [this](const CStartedRequest& started) { return AwaitReply(started, E_UNEXPECTED); });
    }

private:
    // A generated request as the bytes that it encodes now. One that cannot be encoded is reported as the stream
    // reports it.
    CMessage AsMessage(CMessageInterface& request) const;

    void FinalRelease() override;
};

template <class T>
class CVivovorUzeFeature : public CFeature
{
protected:
    CVivovorUzeFeature() : CFeature(CLogSource::Next<T>()) {}
};

template <class T>
class CVivovorUzeFeatureLite : public CWirableObject
{
protected:
    CVivovorUzeFeatureLite() : CWirableObject(CLogSource::Next<T>()) {}
};

class CResultObject : public CComObjectRoot, public CDiagnosticLogClientLite
{
};

// A new result object that is wired as its creator is. Fill it, then hand it out with QueryInterface(out).
template <std::derived_from<CWirableObject> T>
CObjectPtr<T> CreateResultObject(ISubsystemAccess* access)
{
    auto object = CComObject<T>::Create();
    object->SetSubsystemAccess(access);
    return object;
}

// A new result object that writes to its creator's log.
template <std::derived_from<CResultObject> T>
CObjectPtr<T> CreateResultObject(const CErrorHandler& creator)
{
    auto object = CComObject<T>::Create();
    object->SetLog(creator);
    return object;
}
