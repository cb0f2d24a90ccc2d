#include "simulator/phone/conversation.h"

#include <algorithm>

namespace sim
{
namespace
{

constexpr std::uint8_t kPcDevice = 0x10;
constexpr std::size_t kLengthCountsFrom = 6;
constexpr std::size_t kSenderObjectOffset = 7;
constexpr std::size_t kUtidOffset = 8;

} // namespace

Bytes Framed(std::uint8_t resource, std::uint8_t receiver, std::uint8_t utid, const Bytes& message)
{
    const std::size_t length = kMessageIdOffset - kLengthCountsFrom + message.size();
    Bytes frame{0, kPcDevice, 0, resource, std::uint8_t(length >> 8), std::uint8_t(length), receiver, 0, utid};
    frame.resize(kMessageIdOffset + message.size());
    std::ranges::copy(message, frame.begin() + kMessageIdOffset);
    return frame;
}

Bytes Conversation::FramedReply(const Bytes& message) const
{
    return Framed(Byte(kResourceOffset), Byte(kSenderObjectOffset), Byte(kUtidOffset), message);
}

void Conversation::Reply(const Bytes& message)
{
    answers.push_back(FramedReply(message));
}

void Conversation::ReplyFrame(std::string_view hex)
{
    const Pattern frame(hex);
    answers.push_back(
        frame.FilledFrom(FramedReply(Bytes(std::max(frame.Size(), kMessageIdOffset) - kMessageIdOffset))));
}

} // namespace sim
