#include "simulator/phone/phone.h"

#include "com/automation.h"

#include <algorithm>

// These two are newer than the Windows that the component is built for; Wine has them.
extern "C" WINBASEAPI BOOL WINAPI WaitOnAddress(volatile void* address, void* seen, SIZE_T size, DWORD timeout);
extern "C" WINBASEAPI void WINAPI WakeByAddressAll(void* address);

namespace sim
{
namespace
{

constexpr BYTE kFirstObjectId = 0x21;
constexpr DWORD kPhoneFrameA = 1;
constexpr DWORD kPhoneFrameB = 3;

} // namespace

Expectation& Expectation::Reply(std::string_view hex)
{
    return Then([message = FromHex(hex)](Conversation& conversation) { conversation.Reply(message); });
}

Expectation& Expectation::ReplyFrame(std::string_view hex)
{
    return Then([hex = std::string(hex)](Conversation& conversation) { conversation.ReplyFrame(hex); });
}

Expectation& Expectation::Notify(std::uint8_t resource, std::string_view hex)
{
    return Then([resource, hex = std::string(hex)](Conversation& conversation) { conversation.Notify(resource, hex); });
}

Expectation& Expectation::Then(Handler handler)
{
    m_handlers.push_back(std::move(handler));
    return *this;
}

Expectation& Expectation::Within(DWORD timeout)
{
    m_timeout = timeout;
    return *this;
}

Expectation& Phone::Expect(std::uint8_t resource, std::string_view hex)
{
    const std::size_t length = Pattern(hex).Size() + 3;
    const Bytes header{0x00, 0x00, 0x10, resource, BYTE(length >> 8), BYTE(length), 0x00};
    return ExpectFrame(ToHex(header) + " ?? ?? " + std::string(hex));
}

Expectation& Phone::ExpectFrame(std::string_view hex)
{
    const std::scoped_lock lock(m_lock);
    m_expected.emplace_back().m_frame = hex;
    return m_expected.back();
}

void Phone::SetStrict(bool strict)
{
    const std::scoped_lock lock(m_lock);
    m_strict = strict;
}

void Phone::ForgetWrittenValues()
{
    const std::scoped_lock lock(m_lock);
    m_healthy = HealthyPhone();
}

void Phone::SetInterference(Handler handler)
{
    m_interference = std::move(handler);
}

std::vector<std::string> Phone::TakeProblems()
{
    const std::scoped_lock lock(m_lock);
    for (const Expectation& expectation : std::exchange(m_expected, {}))
        m_problems.push_back("never came: " + expectation.m_frame);
    return std::exchange(m_problems, {});
}

std::vector<Request> Phone::TakeRequests()
{
    const std::scoped_lock lock(m_lock);
    return std::exchange(m_requests, {});
}

std::vector<DWORD> Phone::TakeWaits()
{
    const std::scoped_lock lock(m_lock);
    return std::exchange(m_waits, {});
}

std::vector<std::string> Phone::Clients()
{
    const std::scoped_lock lock(m_lock);
    std::vector<std::string> clients;
    for (const auto& [objectId, listener] : m_listeners)
        clients.push_back(ToNarrow(listener->Client()));
    return clients;
}

std::vector<std::string> Phone::Clients(std::string_view library)
{
    const std::scoped_lock lock(m_lock);
    std::vector<std::string> clients;
    for (const auto& [objectId, listener] : m_listeners)
    {
        if (listener->Library() == library)
            clients.push_back(ToNarrow(listener->Client()));
    }
    return clients;
}

void Phone::Notify(std::uint8_t resource, std::string_view hex, DWORD a, DWORD b)
{
    Post(resource, hex, a, b);
    WaitUntilDelivered();
}

void Phone::Post(std::uint8_t resource, std::string_view hex, DWORD a, DWORD b)
{
    Broadcast(Framed(resource, 0, 0, FromHex(hex)), a, b);
}

void Phone::NotifyFrame(std::string_view hex)
{
    Broadcast(FromHex(hex), 1, 3);
    WaitUntilDelivered();
}

void Phone::WaitUntilDelivered()
{
    for (LONG seen; (seen = m_deliveries) != 0;)
        WaitOnAddress(&m_deliveries, &seen, sizeof seen, INFINITE);
}

// The waiter may destroy the phone as soon as the count is 0; waking by address does not touch it.
void Phone::EndDelivery()
{
    if (--m_deliveries == 0)
        WakeByAddressAll(&m_deliveries);
}

BYTE Phone::Attach(LineListener& listener)
{
    const std::scoped_lock lock(m_lock);
    BYTE objectId = kFirstObjectId;
    while (m_listeners.contains(objectId))
        ++objectId;
    m_listeners[objectId] = &listener;
    return objectId;
}

void Phone::Detach(LineListener& listener)
{
    const std::scoped_lock lock(m_lock);
    std::erase_if(m_listeners, [&](const auto& entry) { return entry.second == &listener; });
}

void Phone::Transmit(LineListener& from, const BYTE* frame, DWORD size, DWORD type, DWORD timeout)
{
    Conversation conversation({frame, frame + size});
    const Request request{conversation.Request(), ToNarrow(from.Client()), from.Library(), type, timeout};
    // A test's handlers run outside the lock, as they may call the host or the phone.
    for (const Handler& handler : Hear(conversation, request))
        handler(conversation);
    if (m_interference)
        m_interference(conversation);
    for (const Bytes& answer : conversation.answers)
        Broadcast(answer, kPhoneFrameA, kPhoneFrameB);
}

std::vector<Handler> Phone::Hear(Conversation& conversation, Request request)
{
    const std::scoped_lock lock(m_lock);
    const Bytes& frame = conversation.Request();
    m_requests.push_back(std::move(request));
    m_expectedTimeout.reset();
    if (m_expected.empty())
    {
        if (m_strict)
            m_problems.push_back("not expected: " + ToHex(frame));
        else
            m_healthy.Answer(conversation);
        return {};
    }

    Expectation next = std::move(m_expected.front());
    m_expected.pop_front();
    if (!next.m_frame.empty() && !Pattern(next.m_frame).Matches(frame))
    {
        m_problems.push_back("expected " + next.m_frame + "\n but got " + ToHex(frame));
        return {};
    }
    m_expectedTimeout = next.m_timeout;
    return std::move(next.m_handlers);
}

void Phone::NoteWait(DWORD timeout)
{
    const std::scoped_lock lock(m_lock);
    m_waits.push_back(timeout);
    if (const auto expected = std::exchange(m_expectedTimeout, {}); expected && *expected != timeout)
        m_problems.push_back("waited " + std::to_string(timeout) + " ms instead of " + std::to_string(*expected));
}

void Phone::Broadcast(const Bytes& frame, DWORD a, DWORD b)
{
    const std::scoped_lock lock(m_lock);
    for (const auto& [objectId, listener] : m_listeners)
        listener->OnFrame(frame.data(), static_cast<DWORD>(frame.size()), a, b);
}

} // namespace sim
