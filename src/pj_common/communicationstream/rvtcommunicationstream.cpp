#include "pj_common/communicationstream/rvtcommunicationstream.h"

#include "idl/host/connection.h"
#include "messages/stream.h"
#include "pj_common/errors/boundary.h"
#include "pj_common/errors/checks.h"
#include "pj_common/errors/report.h"

#include <algorithm>

namespace Rvt::Communication
{
namespace
{

// Values that the library wants from a client like this one.
constexpr DWORD kClientKind = 9;
constexpr DWORD kSendMode = 1;

HRESULT LibraryResult(HRESULT hr)
{
    return FAILED(hr) ? hr : kStreamOk;
}

bool IsFramed(int type)
{
    return type == kMavroMessage || type == kXelMessage;
}

// Hands a received frame on only when it is the awaited one. A message grows but never shrinks, so a longer frame
// that was passed over would otherwise leave its tail behind the reply, to be read as part of it.
template <class IsOther>
class CAwaitedMessage final : public CMessageInterface
{
public:
    CAwaitedMessage(CMessageInterface& message, const IsOther& isOther) : m_message(message), m_isOther(isOther) {}

    MessageBytes GetData() override { return m_message.GetData(); }
    void SetData(const ByteVector& bytes) override
    {
        if (!m_isOther())
            m_message.SetData(bytes);
    }
    int GetType() const override { return m_message.GetType(); }

private:
    CMessageInterface& m_message;
    const IsOther& m_isOther;
};

} // namespace

CStream::CStream(const CComPtr<IUnknown>& connection, const std::wstring& client, DWORD bufferSize, IDLogInterface* log)
    : m_log(log), m_heap(bufferSize, log)
{
    if (const auto streamConnection = connection.Query<IStreamConnection>())
    {
        CComPtr<IUnknown> registrationObject;
        ThrowIfFailed(streamConnection->GetRegistrationObject(registrationObject.Out()));
        Register<CKDvDll>(registrationObject.Get(), client);
    }
    else if (const auto reserved = connection.Query<IReservedStreamConnection>())
    {
        const CFunctionTrace trace(m_log, "Rvt::Communication::CStream::DoReservedStreamConnectionConstruct");
        Register<CKDvDll>(reserved.Get(), client);
    }
    else
    {
        Register<CCmnQlnDll>(connection.Get(), client);
    }
}

template <class Library>
void CStream::Register(IUnknown* connection, const std::wstring& client)
{
    m_library = std::make_unique<Library>(m_log);
    ThrowIfFailed(m_library->QLNRegister(connection, &m_registration.handle, client.c_str(), kClientKind));
    m_registration.library = m_library.get();
    ThrowIfFailed(EnableObjectIdFilter(true));
}

CStream::CRegistration::~CRegistration()
{
    if (!library)
        return;
    library->QLNReleaseObjectID(handle);
    library->QLNUnregister(handle);
}

HRESULT CStream::EnableObjectIdFilter(bool on)
{
    if (m_objectId == 0)
    {
        if (const HRESULT hr = m_library->QLNGetObjectID(m_registration.handle, &m_objectId); FAILED(hr))
            return hr;
    }
    m_objectIdFilter = on;
    return LibraryResult(m_library->QLNEnableObjectIDFilter(m_registration.handle, on));
}

HRESULT CStream::DefineFilter(std::span<const DWORD> words)
{
    return LibraryResult(
        m_library->QLNDefineFilter(m_registration.handle, words.data(), static_cast<DWORD>(words.size())));
}

HRESULT CStream::SetReceiveCallback(CStreamCallback* receiver)
{
    return LibraryResult(m_library->QLNSetOnReceivedCallBack(m_registration.handle, OnReceived, receiver));
}

void WINAPI CStream::OnReceived(const BYTE* frame, DWORD size, DWORD a, DWORD b, void* receiver)
{
    static_cast<CStreamCallback*>(receiver)->OnDataReceived({frame, size}, a, b);
}

HRESULT CStream::SetFilter(DWORD flags)
{
    m_filter = flags;
    return kStreamOk;
}

HRESULT CStream::GetFilter(DWORD* flags) const
{
    if (!flags)
        return ReportStreamError(m_log, STREAM_E_NULL_POINTER);
    *flags = m_filter;
    return kStreamOk;
}

HRESULT CStream::SetTimeout(int which, DWORD milliseconds)
{
    if (which != kReceiveTimeout && which != kSendTimeout)
        return ReportStreamError(m_log, STREAM_E_BAD_TIMEOUT_INDEX);
    m_timeouts[which] = milliseconds;
    return kStreamOk;
}

HRESULT CStream::GetTimeout(int which, DWORD* milliseconds) const
{
    if (!milliseconds)
        return ReportStreamError(m_log, STREAM_E_NULL_POINTER);
    if (which != kReceiveTimeout && which != kSendTimeout)
        return ReportStreamError(m_log, STREAM_E_BAD_TIMEOUT_INDEX);
    *milliseconds = m_timeouts[which];
    return kStreamOk;
}

// The frame of Send and Wait, in which a message that cannot be encoded or decoded keeps its own code.
HRESULT CStream::Transfer(const char* name, const auto& body)
{
    const CFunctionTrace trace(m_log, name);
    return CatchAsHResult(m_log, [&] {
        try
        {
            body();
            return kStreamOk;
        }
        catch (const ServerApi::CException& exception)
        {
            return ReportServerApiError(m_log, exception);
        }
    });
}

HRESULT CStream::Send(CMessageInterface& message, DWORD* cookie)
{
    return Transfer("Rvt::Communication::CStream::Send", [&] {
        const int type = message.GetType();
        const MessageBytes data = message.GetData();
        ByteVector& frame = *data;
        m_sent = {};
        if (type == kXelMessage)
        {
            ThrowIfFailed(m_library->QLNGetUTID(&m_sent.utid));
            frame.at(kUtidOffset) = m_sent.utid;
        }
        if (IsFramed(type))
        {
            m_sent.resource = frame.at(kResourceOffset);
            if (m_objectIdFilter)
                frame.at(kSenderObjectOffset) = m_objectId;
        }
        ThrowIfFailed(m_library->QLNSend(m_registration.handle, frame.data(), static_cast<DWORD>(frame.size()),
                                         IsFramed(type) ? kMavroMessage : type, kSendMode, m_timeouts[kSendTimeout], 0,
                                         0, 0, cookie));
        LogFrame(frame, "Message sent", CLogRecord::kSent);
    });
}

HRESULT CStream::Wait(CMessageInterface& message)
{
    return Transfer("Rvt::Communication::CStream::Wait", [&] {
        DWORD size = 0, a = 0, b = 0;
        ThrowIfFailed(m_library->QLNReceive(m_registration.handle, &m_heap.buffer, &m_heap.size, &size, &a, &b,
                                            m_timeouts[kReceiveTimeout], 0, 0, 0));
        const ByteVector frame(m_heap.buffer, m_heap.buffer + std::min(size, m_heap.size));
        m_received = {};
        if (IsFramed(message.GetType()))
            m_received.resource = ByteAt(frame, kResourceOffset);
        if (message.GetType() == kXelMessage)
        {
            m_received.utid = ByteAt(frame, kUtidOffset);
            m_received.messageId = ByteAt(frame, kMessageIdOffset);
        }
        LogFrame(frame, "Message received", CLogRecord::kReceived);
        message.SetData(frame);
    });
}

HRESULT CStream::ClearBuffer()
{
    m_heap.Clear();
    return LibraryResult(m_library->QLNClearBuffer(m_registration.handle));
}

HRESULT CStream::SendAndWait(CMessageInterface& request, CMessageInterface& response, bool* sent)
{
    DWORD cookie = 0;
    HRESULT hr = ClearBuffer();
    if (SUCCEEDED(hr))
        hr = Send(request, &cookie);
    if (sent)
        *sent = SUCCEEDED(hr);
    if (SUCCEEDED(hr))
        hr = Wait(response);
    if (SUCCEEDED(hr) && !MatchesFilter(m_sent))
        hr = ReportStreamError(m_log, STREAM_E_REPLY_MISMATCH);
    return hr;
}

HRESULT CStream::WaitForReply(std::span<const BYTE> request, CMessageInterface& response)
{
    const CMarks sent{ByteAt(request, kResourceOffset), ByteAt(request, kUtidOffset)};
    return WaitPassingOver(response, [&] { return !MatchesFilter(sent); });
}

HRESULT CStream::WaitFrom(BYTE resource, CMessageInterface& message)
{
    return WaitPassingOver(message, [&] { return m_received.resource != resource; });
}

HRESULT CStream::WaitPassingOver(CMessageInterface& message, const auto& isOther)
{
    const DWORD timeout = m_timeouts[kReceiveTimeout];
    const ULONGLONG start = GetTickCount64();
    CAwaitedMessage awaited(message, isOther);
    HRESULT hr = Wait(awaited);
    while (SUCCEEDED(hr) && isOther())
    {
        const ULONGLONG waited = GetTickCount64() - start;
        if (timeout != INFINITE)
            m_timeouts[kReceiveTimeout] = waited < timeout ? static_cast<DWORD>(timeout - waited) : 0;
        hr = Wait(awaited);
    }
    m_timeouts[kReceiveTimeout] = timeout;
    return hr;
}

// The stream does not know which message answers a request, so the expected message id stays 0.
bool CStream::MatchesFilter(const CMarks& sent) const
{
    return (!(m_filter & kMatchResource) || sent.resource == m_received.resource) &&
           (!(m_filter & kMatchUtid) || sent.utid == m_received.utid) &&
           (!(m_filter & kMatchMessageId) || sent.messageId == m_received.messageId);
}

void CStream::LogFrame(std::span<const BYTE> frame, const char* text, CLogRecord::Direction direction) const
{
    if (m_log)
        m_log->Log(kLogMessages, CDataLogRecord(frame, text, direction));
}

CReceiveTimeoutScope::CReceiveTimeoutScope(CStream& stream, DWORD milliseconds) : m_stream(stream)
{
    stream.GetTimeout(CStream::kReceiveTimeout, &m_saved);
    stream.SetTimeout(CStream::kReceiveTimeout, milliseconds);
}

CAnyReplyScope::CAnyReplyScope(CStream& stream) : m_stream(stream)
{
    stream.GetFilter(&m_saved);
    stream.AddFilter(CStream::kMatchAny);
}

} // namespace Rvt::Communication
