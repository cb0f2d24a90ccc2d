#include "pj_common/feature.h"

#include <optional>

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

CExchange CFeature::Exchange(CMessage request, HRESULT unexpectedReply, ReplyMatch match)
{
    auto& stream = GetDefaultStream();
    CMessage reply(request.GetType(), Logger());
    std::optional<Rvt::Communication::CAnyReplyScope> anyReply;
    if (match == ReplyMatch::kAny)
        anyReply.emplace(stream);
    ThrowIfFailed(stream.SendAndWait(request, reply));
    return {Logger(), request.Bytes(), reply.Bytes(), unexpectedReply};
}

CFeature::CStartedRequest CFeature::StartExchange(CMessage request)
{
    auto& stream = GetDefaultStream();
    ThrowIfFailed(stream.ClearBuffer());
    ThrowIfFailed(stream.Send(request));
    return CStartedRequest(request.Bytes());
}

CFeature::CMessage CFeature::AsMessage(CMessageInterface& request) const
{
    CMessage message(Rvt::Communication::kXelMessage, Logger());
    message.SetData(*request.GetData());
    return message;
}

CExchange CFeature::AwaitReply(const CStartedRequest& started, HRESULT unexpectedReply, Quote quote)
{
    CMessage reply(Rvt::Communication::kXelMessage, Logger());
    ThrowIfFailed(GetDefaultStream().WaitForReply(started.Bytes(), reply));
    return {Logger(), quote == Quote::kRequest ? started.m_bytes : MessageBytes(), reply.Bytes(), unexpectedReply};
}

CExchange CFeature::AwaitNext(BYTE resource, HRESULT unexpectedReply)
{
    CMessage message(Rvt::Communication::kXelMessage, Logger());
    ThrowIfFailed(GetDefaultStream().WaitFrom(resource, message));
    return {Logger(), {}, message.Bytes(), unexpectedReply};
}

void CFeature::FinalRelease()
{
    CatchAsHResult(Logger(), [&] { ReleaseAllStreams(); });
}
