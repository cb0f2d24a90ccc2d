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
        const CCallScope call(*this);
        return CatchAsHResult(Logger(), body);
    }

    // The frame of a handler that runs on the host's or the stream library's thread, and leaves the default stream
    // alone.
    template <class Body>
    void EventBoundary(const char* name, Body&& body) const noexcept
    {
        CErrorHandler::Boundary(name, body);
    }

    // Sends a hand-built request and takes its reply.
    CExchange Exchange(CMessage request, HRESULT unexpectedReply);

    // Sends a generated request and lets the response decode the reply.
    template <std::derived_from<CMessageInterface> Response>
    CExchange Exchange(auto&& request, Response& response)
    {
        ThrowIfFailed(GetDefaultStream().SendAndWait(request, response));
        return {Logger(), request.GetData(), response.GetData(), E_UNEXPECTED};
    }

    // The two halves of an exchange whose reply is not matched to its request. Send gives the bytes as sent.
    MessageBytes Send(CMessage request);
    CExchange Wait(MessageBytes request, HRESULT unexpectedReply);

private:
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
