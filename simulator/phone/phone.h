// The simulated phone. It answers what it was told to expect, in order; anything else as a healthy phone does.
// It shares no code with the component's message layer, so that the two cannot be wrong together.
#pragma once

#include "simulator/phone/callbook.h"
#include "simulator/phone/healthyphone.h"
#include "simulator/streams/line.h"

#include <atomic>
#include <deque>
#include <optional>

namespace sim
{

// A request that the phone waits for. Without a reply the phone stays silent, and the wait times out at once.
class Expectation
{
public:
    // As in Conversation. Several answers go out in the order given.
    Expectation& Reply(std::string_view hex);
    Expectation& ReplyFrame(std::string_view hex);
    Expectation& Notify(std::uint8_t resource, std::string_view hex);
    // Runs on the sender's thread while its request is under way.
    Expectation& Then(Handler handler);
    // The receive time-out under which the reply must be awaited.
    Expectation& Within(DWORD timeout);

private:
    friend class Phone;

    std::string m_frame; // empty for any request
    std::vector<Handler> m_handlers;
    std::optional<DWORD> m_timeout;
};

struct Request
{
    Bytes frame;
    std::string client;
    std::string library;
    DWORD type;
    DWORD sendTimeout;
};

class Phone final : public Line
{
public:
    // A Xel request, whole from its message id on; "??" is any byte. The frame around it is checked too.
    Expectation& Expect(std::uint8_t resource, std::string_view hex);
    // A whole frame.
    Expectation& ExpectFrame(std::string_view hex);
    Expectation& ExpectAny() { return ExpectFrame(""); }

    // While strict, a request that was not expected is a problem and gets no answer.
    void SetStrict(bool strict);
    // Forgets the values that clients wrote into it, which it would otherwise give back to any later client, as a
    // phone fresh from the factory does. Set it while no call is under way.
    void ForgetWrittenValues();
    // Runs after every request, and may change, drop or delay the answers to it. Set it while no call is under way.
    void SetInterference(Handler handler);
    // Requests that differ from what was expected, and expected ones that have not come.
    std::vector<std::string> TakeProblems();

    std::vector<Request> TakeRequests();
    // The receive time-out of every wait since the last call.
    std::vector<DWORD> TakeWaits();
    // The names under which clients are registered with a stream library now.
    std::vector<std::string> Clients();
    // Those registered with one library, as in "k_dv.dll".
    std::vector<std::string> Clients(std::string_view library);

    // A message that the phone sends unasked, from its message id on. Notify returns when every callback has;
    // Post does not wait. A and B are the numbers that the library reports with the frame.
    void Notify(std::uint8_t resource, std::string_view hex, DWORD a = 1, DWORD b = 3);
    void Post(std::uint8_t resource, std::string_view hex, DWORD a = 1, DWORD b = 3);
    // The same with a whole frame, as it stands.
    void NotifyFrame(std::string_view hex);
    void WaitUntilDelivered();

    // The calls of the stream libraries' entry points, as in "QLNSend".
    CallBook library;

    HRESULT EnterLibrary(const char* entry) override { return library.Enter(entry); }
    BYTE Attach(LineListener& listener) override;
    void Detach(LineListener& listener) override;
    void Transmit(LineListener& from, const BYTE* frame, DWORD size, DWORD type, DWORD timeout) override;
    void NoteWait(DWORD timeout) override;
    void BeginDelivery() override { ++m_deliveries; }
    void EndDelivery() override;

private:
    std::vector<Handler> Hear(Conversation& conversation, Request request);
    void Broadcast(const Bytes& frame, DWORD a, DWORD b);

    CComCriticalSection m_lock;
    HealthyPhone m_healthy;
    bool m_strict = false;
    Handler m_interference;
    std::deque<Expectation> m_expected;
    std::optional<DWORD> m_expectedTimeout;
    std::vector<std::string> m_problems;
    std::vector<Request> m_requests;
    std::vector<DWORD> m_waits;
    std::map<BYTE, LineListener*> m_listeners; // by object id
    std::atomic<LONG> m_deliveries = 0;
};

} // namespace sim
