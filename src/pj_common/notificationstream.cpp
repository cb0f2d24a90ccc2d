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

// Nothing holds the object now, so a callback that is still under way delivers nothing and returns at once.
CNotificationStream::~CNotificationStream()
{
    std::vector<std::unique_ptr<CLink>> links;
    {
        const std::scoped_lock lock(m_lock);
        links.swap(m_closing);
        links.push_back(std::move(m_open));
    }
    for (auto& link : links)
        End(std::move(link));
}

void CNotificationStream::Open(const CStreamConnection& connection)
{
    if (!IsNewest(connection.number))
        return;
    auto link = std::make_unique<CLink>(*this);
    link->registration = std::make_unique<CStream>(connection.connection, m_client, CStream::kBufferSize, m_log);
    const DWORD filter[] = {kByteAt, kResourceOffset,  kEquals, m_resource, kAnd,
                            kByteAt, kMessageIdOffset, kEquals, m_messageId};
    // A stream whose library refused a step would deliver nothing, or other messages: it is not open, and its
    // registration ends with the link here.
    ThrowIfFailed(link->registration->EnableObjectIdFilter(false));
    ThrowIfFailed(link->registration->DefineFilter(filter));
    ThrowIfFailed(link->registration->SetReceiveCallback(link.get()));

    std::unique_ptr<CLink> idle;
    {
        const std::scoped_lock lock(m_lock);
        if (connection.number >= m_newest)
            m_open.swap(link);
        idle = CloseLink(std::move(link));
    }
    End(std::move(idle));
}

bool CNotificationStream::IsNewest(unsigned number)
{
    const std::scoped_lock lock(m_lock);
    if (number < m_newest)
        return false;
    m_newest = number;
    return true;
}

void CNotificationStream::Close()
{
    std::unique_ptr<CLink> idle;
    {
        const std::scoped_lock lock(m_lock);
        idle = CloseLink(std::move(m_open));
    }
    End(std::move(idle));
}

bool CNotificationStream::IsOpen()
{
    const std::scoped_lock lock(m_lock);
    return m_open != nullptr;
}

// Under the lock.
std::unique_ptr<CNotificationStream::CLink> CNotificationStream::CloseLink(std::unique_ptr<CLink> link)
{
    if (!link)
        return nullptr;
    link->closed = true;
    if (link->deliveries == 0)
        return link;
    m_closing.push_back(std::move(link));
    return nullptr;
}

std::unique_ptr<CNotificationStream::CLink> CNotificationStream::EndDelivery(CLink& link)
{
    const std::scoped_lock lock(m_lock);
    if (--link.deliveries != 0 || !link.closed)
        return nullptr;
    const auto found = std::ranges::find_if(m_closing, [&](const auto& closing) { return closing.get() == &link; });
    if (found == m_closing.end())
        return nullptr; // the destructor has it
    auto ended = std::move(*found);
    m_closing.erase(found);
    return ended;
}

// The library waits here for a callback of this registration that is under way, unless it runs on this thread; that
// one still has to return into the library, which must so stay loaded.
void CNotificationStream::End(std::unique_ptr<CLink> link)
{
    if (!link || !link->registration)
        return;
    if (CDelivery::Delivers(link.get()))
        link->registration->KeepLibraryLoaded();
    link->registration.reset();
}

void CNotificationStream::CLink::OnDataReceived(std::span<const BYTE> frame, DWORD a, DWORD b)
{
    m_stream.Deliver(*this, frame, a, b);
}

void CNotificationStream::Deliver(CLink& link, std::span<const BYTE> frame, DWORD a, DWORD b)
{
    const CDelivery delivery(&link);
    {
        // Only the open stream delivers. A new one that is still being set up waits until it takes over from the one
        // that was open, which delivers until then and nothing afterwards.
        const std::scoped_lock lock(m_lock);
        if (m_open.get() != &link)
            return;
        ++link.deliveries;
    }
    std::unique_ptr<CLink> ended;
    {
        const auto alive = m_owner.KeepAlive();
        if (alive)
            CatchAsHResult(m_log, [&] { m_receiver.OnDataReceived(frame, a, b); });
        ended = EndDelivery(link);
    }
    // The object may be gone from here on.
    End(std::move(ended));
}

void CNotificationStream::EnsurePhoneFrame(DWORD a, DWORD b)
{
    Ensure(b == kPhoneFrameB);
    Ensure(a == kPhoneFrameA);
}
