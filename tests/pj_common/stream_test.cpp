#include "tests/support/streamtest.h"

#include <functional>

namespace
{

using namespace Rvt::Communication;
using sim::FromHex;
using sim::ToHex;

TEST(Message, GetsItsLengthWhenItsBytesAreTaken)
{
    CXelMessage xel(nullptr);
    EXPECT_EQ(ToHex(*xel.GetData()), "00 00 10 00 00 02 00 00");
    const BYTE payload[] = {0xAA, 0xBB};
    xel.SetPayload(payload, 2);
    EXPECT_HR(xel.SetHeaderByte(9, 0x01), 0x04000000);
    EXPECT_EQ(ToHex(*xel.GetData()), "00 00 10 00 00 06 00 00 00 01 AA BB");

    CMavroMessage mavro(nullptr);
    mavro.SetPayload(payload, 2);
    mavro.At(299) = 1;
    EXPECT_EQ(ToHex(std::span(*mavro.GetData()).first(11)), "00 00 10 00 01 26 00 00 AA BB 00");

    CMessage other(4, nullptr);
    other.SetData(FromHex("01 02 03 04 05 06 07"));
    other.SetData(FromHex("FF"));
    EXPECT_EQ(ToHex(*other.GetData()), "FF 02 03 04 05 06 07");
}

TEST(Message, RefusesWhatItsFrameCannotHold)
{
    CXelMessage xel(nullptr);
    EXPECT_HR(xel.SetHeaderByte(10, 1), 0x8400a003);
    EXPECT_HR(xel.SetHeaderByte(-1, 1), 0x8400a003);
    EXPECT_HR(CMavroMessage(nullptr).SetHeaderByte(8, 1), 0x8400a003);
    EXPECT_HR(xel.SetPayload(nullptr, 1), 0x8400a002);
    EXPECT_EQ(xel.GetData()->size(), 8u);
    EXPECT_THROW(xel.SetData({}), std::out_of_range);
    EXPECT_THROW(CMessage(3, nullptr).Append(1).GetData(), std::out_of_range);
    EXPECT_THROW(*MessageBytes(), std::logic_error);

    xel.At(65540) = 0;
    EXPECT_EQ(WordAt(*xel.GetData(), 4), 0xFFFF);
    EXPECT_THROW(xel.Append(0).GetData(), std::length_error);
}

TEST(Message, IsQuotedUpToAHundredBytesAndNamedByItsResource)
{
    EXPECT_EQ(MessageHexDump({}), "");
    EXPECT_EQ(MessageHexDump(FromHex("01 A0")), "01,a0");
    const std::string hundred = MessageHexDump(ByteVector(100, 0xEE));
    EXPECT_EQ(hundred.size(), 299u);
    EXPECT_EQ(MessageHexDump(ByteVector(101, 0xEE)), hundred + "|Truncated|");

    EXPECT_EQ(GetResourceName(FromHex("00 00 10 47")), "Sensor server");
    EXPECT_EQ(GetResourceName(FromHex("00 00 10 48")), "");
    EXPECT_THROW(GetResourceName(FromHex("00 00 10")), std::out_of_range);
}

TEST_F(StreamTest, MatchesAReplyByItsFilterFlags)
{
    constexpr char kOtherResource[] = "00 10 00 36 00 04 ?? 00 ?? 01";
    constexpr char kOtherUtid[] = "00 10 00 35 00 04 ?? 00 00 01";
    const std::tuple<DWORD, const char*, Hr> cases[] = {
        {0, kOtherResource, 0x04000000}, {1, kOtherResource, 0x8400a00c}, {2, kOtherResource, 0x04000000},
        {0, kOtherUtid, 0x04000000},     {1, kOtherUtid, 0x04000000},     {2, kOtherUtid, 0x8400a00c}};
    for (const auto& [flags, frame, code] : cases)
    {
        CXelMessage request(nullptr), reply(nullptr);
        request.At(3) = 0x35;
        request.At(9) = 0x02;
        phone.Expect(0x35, "02").ReplyFrame(frame);
        stream.SetFilter(flags);
        EXPECT_HR(stream.SendAndWait(request, reply), code) << flags << " " << frame;
        EXPECT_EQ(reply.At(9), 0x01);
    }
}

// A longer message that was passed over leaves none of its bytes behind the shorter one that is taken.
TEST_F(StreamTest, TakesOnlyTheBytesOfTheMessageThatItWaitedFor)
{
    const std::function<HRESULT(CMessage&, CMessage&)> waits[] = {
        [&](CMessage& request, CMessage& reply) { return stream.WaitForReply(*request.Bytes(), reply); },
        [&](CMessage&, CMessage& reply) { return stream.WaitFrom(0x35, reply); }};
    for (const auto& wait : waits)
    {
        CXelMessage request(nullptr), reply(nullptr);
        request.At(3) = 0x35;
        request.At(9) = 0x02;
        phone.Expect(0x35, "02")
            .ReplyFrame("00 10 00 36 00 08 ?? 00 ?? 01 00 C8 00 64")
            .ReplyFrame("00 10 00 35 00 04 ?? 00 ?? 01");
        EXPECT_HR(stream.Send(request), 0x04000000);
        EXPECT_HR(wait(request, reply), 0x04000000);
        EXPECT_EQ(reply.Bytes()->size(), 10u);
        EXPECT_EQ(reply.At(3), 0x35);
    }
}

TEST_F(StreamTest, KeepsItsSettingsAgainstBadArguments)
{
    DWORD value = 0;
    stream.AddFilter(4);
    stream.GetFilter(&value);
    EXPECT_EQ(value, 7u);
    {
        const CAnyReplyScope anyReply(stream);
        stream.GetFilter(&value);
        EXPECT_EQ(value, 0u);
    }
    stream.GetFilter(&value);
    EXPECT_EQ(value, 7u);

    EXPECT_HR(stream.GetFilter(nullptr), 0x8400a002);
    EXPECT_HR(stream.GetTimeout(2, nullptr), 0x8400a002);
    EXPECT_HR(stream.GetTimeout(2, &value), 0x8400a001);
    EXPECT_HR(stream.SetTimeout(2, 100), 0x8400a001);
    EXPECT_EQ(log.errors.size(), 4u);

    CMavroMessage message(nullptr);
    stream.SetTimeout(1, 77);
    phone.ExpectAny();
    {
        const CReceiveTimeoutScope timeout(stream, 0);
        EXPECT_HR(stream.SendAndWait(message, message), sim::kTimeout);
    }
    stream.Wait(message);
    EXPECT_EQ(phone.TakeRequests().at(0).sendTimeout, 77u);
    EXPECT_EQ(phone.TakeWaits(), (std::vector<DWORD>{0, 5000}));
}

TEST_F(StreamTest, StampsOnlyWhatTheMessagesTypeHas)
{
    const auto send = [&](int type, const char* expected) {
        CMessage message(type, nullptr);
        message.SetData(FromHex("01 02 03 04 05 06 07 08 09 0A"));
        phone.ExpectFrame(expected);
        EXPECT_HR(stream.Send(message), 0x04000000);
        return phone.TakeRequests().at(0).type;
    };
    EXPECT_EQ(send(3, "01 02 03 04 00 04 07 21 09 0A"), 3u);
    EXPECT_EQ(send(4, "01 02 03 04 05 06 07 08 09 0A"), 4u);
    stream.EnableObjectIdFilter(false);
    EXPECT_EQ(send(3, "01 02 03 04 00 04 07 08 09 0A"), 3u);
    EXPECT_EQ(phone.library.Count("QLNGetObjectID"), 1);
}

} // namespace
