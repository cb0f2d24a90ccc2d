#include "pj_common/notificationstream.h"

using namespace Rvt::Communication;

namespace
{

// The stream library's filter language.
constexpr DWORD kByteAt = 0x10000001;
constexpr DWORD kEquals = 0x10000002;
constexpr DWORD kAnd = 0x10000200;

constexpr DWORD kPhoneFrameA = 1;
constexpr DWORD kPhoneFrameB = 3;

} // namespace

CModuleHandle CNotificationStream::HoldComponent()
{
    HMODULE component = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(CComModule::Handle()),
                       &component);
    return CModuleHandle(component);
}

// The library's thread still has to return through our code, so from there the DLL cannot be given up.
CNotificationStream::~CNotificationStream()
{
    Close();
    if (IsOnLibraryThread())
        static_cast<void>(m_component.release());
}

void CNotificationStream::Open(const CComPtr<IUnknown>& connection)
{
    Close();
    auto stream = std::make_unique<CStream>(connection, m_client, CStream::kBufferSize, m_log);
    const DWORD filter[] = {kByteAt, kResourceOffset,  kEquals, m_resource, kAnd,
                            kByteAt, kMessageIdOffset, kEquals, m_messageId};
    stream->EnableObjectIdFilter(false);
    stream->DefineFilter(filter);
    stream->SetReceiveCallback(this);
    Replace(std::move(stream));
}

// The old stream ends outside the lock: the library may wait there for a callback that is under way.
void CNotificationStream::Replace(std::unique_ptr<CStream> stream)
{
    {
        const std::scoped_lock lock(m_lock);
        m_stream.swap(stream);
    }
    if (stream && IsOnLibraryThread())
        stream->KeepLibraryLoaded();
}

void CNotificationStream::OnDataReceived(std::span<const BYTE> frame, DWORD a, DWORD b)
{
    if (const auto alive = m_owner.KeepAlive())
    {
        m_libraryThread = GetCurrentThreadId();
        CatchAsHResult(m_log, [&] { m_receiver.OnDataReceived(frame, a, b); });
    }
}

void CNotificationStream::EnsurePhoneFrame(DWORD a, DWORD b)
{
    Ensure(b == kPhoneFrameB);
    Ensure(a == kPhoneFrameA);
}
