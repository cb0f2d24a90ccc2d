#include "pj_common/feature.h"

IUnknown* CWirableObject::FindChainedInterface(REFIID iid)
{
    return iid == IID_ISetSubsystemAccess ? static_cast<ISetSubsystemAccess*>(this) : nullptr;
}

void CWirableObject::OnSubsystemAccessSet(ISubsystemAccess* access) noexcept
{
    AttachLog(access);
    CatchAsHResult(Logger(), [&] { InitializeFeature(); });
}

CFeature::CFeature(CLogSource source)
    : CWirableObject(std::move(source)), CConnectionClientImpl(*this, *this, SourceName(), Logger())
{
}

// The reply starts empty, so that it holds nothing that the phone did not send.
CExchange CFeature::Exchange(CMessage request, HRESULT unexpectedReply)
{
    CMessage reply(request.GetType(), Logger());
    ThrowIfFailed(GetDefaultStream().SendAndWait(request, reply));
    return {Logger(), request.Bytes(), reply.Bytes(), unexpectedReply};
}

MessageBytes CFeature::Send(CMessage request)
{
    ThrowIfFailed(GetDefaultStream().Send(request));
    return request.Bytes();
}

CExchange CFeature::Wait(MessageBytes request, HRESULT unexpectedReply)
{
    CMessage reply(Rvt::Communication::kXelMessage, Logger());
    ThrowIfFailed(GetDefaultStream().Wait(reply));
    return {Logger(), std::move(request), reply.Bytes(), unexpectedReply};
}

CExchange CFeature::WaitFrom(BYTE resource, HRESULT unexpectedReply)
{
    CMessage message(Rvt::Communication::kXelMessage, Logger());
    ThrowIfFailed(GetDefaultStream().WaitFrom(resource, message));
    return {Logger(), {}, message.Bytes(), unexpectedReply};
}

MessageBytes CFeature::SendRequest(CMessage request)
{
    ThrowIfFailed(GetDefaultStream().ClearBuffer());
    return Send(std::move(request));
}

CExchange CFeature::WaitForReply(MessageBytes request, HRESULT unexpectedReply)
{
    CMessage reply(Rvt::Communication::kXelMessage, Logger());
    ThrowIfFailed(GetDefaultStream().WaitForReply(reply));
    return {Logger(), std::move(request), reply.Bytes(), unexpectedReply};
}

void CFeature::FinalRelease()
{
    CatchAsHResult(Logger(), [&] { ReleaseAllStreams(); });
}
