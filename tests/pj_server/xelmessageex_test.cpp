#include "pj_server/helpers/xelmessageex.h"

#include "codec_support.h"

TEST(XelMessageEx, GetsItsLengthWhenItsBytesAreTaken)
{
    XelMessageEx message(0x02, 0x35, nullptr);
    EXPECT_EQ(*message.Bytes(), Bytes("00 00 10 35 00 00 00 00 00 02"));
    message.AppendWord(0x1234);
    message.AppendFiller();
    EXPECT_EQ(*message.GetData(), Bytes("00 00 10 35 00 07 00 00 00 02 12 34 00"));
}

TEST(XelMessageEx, AppendsNumbersTextsAndCountedSubBlocks)
{
    XelMessageEx message(0x02, 0x35, nullptr, {0x7F});
    message.BeginSubBlocks();
    message.AddSubBlock(0x10, 8);
    message.AppendFillers(2);
    message.AppendDword(0x81020304);
    message.AddSubBlock(0x11, 12);
    message.AppendString("AB", 4);
    message.AppendString("CDEFGH", 3);
    message.AppendString(nullptr, 3);
    message.AppendString("X", -1);
    message.AppendFillers(-1);
    EXPECT_EQ(*message.GetData(),
              Frame(0x35, "02 7F 02  10 08 00 00 81 02 03 04  11 0C 41 42 00 00 43 44 45 00 00 00"));
}

TEST(XelMessageEx, RefusesASubBlockWithoutACountByte)
{
    XelMessageEx message(0x02, 0x35, nullptr);
    EXPECT_THROW(message.AddSubBlock(0x10, 4), std::logic_error);
}

TEST(XelMessageEx, NeitherTheCountNorTheLengthWraps)
{
    XelMessageEx counted(0x02, 0x35, nullptr);
    counted.BeginSubBlocks();
    for (int block = 0; block < 255; ++block)
        counted.AddSubBlock(0x10, 2);
    EXPECT_THROW(counted.AddSubBlock(0x10, 2), std::logic_error);
    EXPECT_EQ(counted.At(10), 255);

    XelMessageEx longest(0x02, 0x35, nullptr);
    longest.AppendFillers(65531);
    EXPECT_THROW(longest.AppendByte(0), std::logic_error);
    EXPECT_EQ(XelMessageEx::ReadWord(*longest.GetData(), 4), 0xFFFF);
}

TEST(XelMessageEx, ReadsZerosPastTheEnd)
{
    const ByteVector message = Bytes("41 00 42 F3 04");
    EXPECT_EQ(XelMessageEx::ReadWord(message, 2), 0x42F3);
    EXPECT_EQ(XelMessageEx::ReadWord(message, 5), 0);
    EXPECT_EQ(XelMessageEx::ReadDword(message, 0), 0x410042F3u);
    EXPECT_EQ(XelMessageEx::ReadDword(message, 3), 0xF3040000u);
    EXPECT_EQ(XelMessageEx::ReadString(message, 0, 3), "AB");
    EXPECT_EQ(XelMessageEx::ReadString(message, 4, 9), "\x04");
    EXPECT_EQ(XelMessageEx::ReadString(message, 0, -1), "");
}
