#include "pj_common/feature.h"

#include "pj_common/errors/report.h"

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

void CFeature::ThrowIfExchangeFailed(HRESULT hr, bool sent)
{
    if (!sent)
        throw Rvt::CUnsentRequestException(LocationText(CLocation::current()), hr);
    ThrowIfFailed(hr);
}

CExchange CFeature::Exchange(CMessage request, HRESULT unexpectedReply, ReplyMatch match)
{
    auto& stream = GetDefaultStream();
    CMessage reply(request.GetType(), Logger());
    std::optional<Rvt::Communication::CAnyReplyScope> anyReply;
    if (match == ReplyMatch::kAny)
        anyReply.emplace(stream);
    bool sent = false;
    const HRESULT hr = stream.SendAndWait(request, reply, &sent);
    ThrowIfExchangeFailed(hr, sent);
    return {Logger(), request.Bytes(), reply.Bytes(), unexpectedReply};
}

CFeature::CStartedRequest CFeature::StartExchange(CMessage request)
{
    auto& stream = GetDefaultStream();
    HRESULT hr = stream.ClearBuffer();
    if (SUCCEEDED(hr))
        hr = stream.Send(request);
    ThrowIfExchangeFailed(hr, SUCCEEDED(hr));
    return CStartedRequest(request.Bytes());
}

CFeature::CMessage CFeature::AsMessage(CMessageInterface& request) const
{
    CMessage message(request.GetType(), Logger());
    try
    {
        message.SetData(*request.GetData());
    }
    catch (const Rvt::ServerApi::CException& refusal)
    {
        ThrowHr(ReportServerApiError(Logger(), refusal));
    }
    return message;
}

CFeature::CStartedRequest CFeature::StartExchange(CMessageInterface&& request)
{
    return StartExchange(AsMessage(request));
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
