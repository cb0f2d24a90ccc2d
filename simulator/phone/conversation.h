// One request as the phone sees it, and what the phone says to it.
#pragma once

#include "simulator/phone/bytes.h"

#include <functional>

namespace sim
{

constexpr std::size_t kResourceOffset = 3;
constexpr std::size_t kMessageIdOffset = 9;

// A frame from the phone. `message` runs from the message id on.
Bytes Framed(std::uint8_t resource, std::uint8_t receiver, std::uint8_t utid, const Bytes& message);

class Conversation
{
public:
    explicit Conversation(Bytes request) : m_request(std::move(request)) {}

    const Bytes& Request() const { return m_request; }
    // Offsets count from the start of the frame; bytes past its end are 0.
    std::uint8_t Byte(std::size_t offset) const { return offset < m_request.size() ? m_request[offset] : 0; }

    // From the message id on, framed with the request's resource, sender and transaction id.
    void Reply(const Bytes& message);
    void Reply(std::string_view hex) { Reply(FromHex(hex)); }
    // A whole frame as it stands, but for "??": there it takes what Reply would put.
    void ReplyFrame(std::string_view hex);
    // A message for no client in particular, from the message id on.
    void Notify(std::uint8_t resource, std::string_view hex)
    {
        answers.push_back(Framed(resource, 0, 0, FromHex(hex)));
    }

    std::vector<Bytes> answers;

private:
    Bytes FramedReply(const Bytes& message) const;

    Bytes m_request;
};

using Handler = std::function<void(Conversation&)>;

} // namespace sim
