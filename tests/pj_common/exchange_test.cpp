#include "pj_common/errors/boundary.h"
#include "pj_common/exchange.h"
#include "tests/support/componenttest.h"

namespace
{

// A length from the phone, less the size of its header, can come out below zero.
TEST(Exchange, HandsOutNoBytesBeyondTheReplyWhateverTheCount)
{
    const CExchange reply(nullptr, {}, MessageBytes(sim::FromHex("00 10 00 58 00 06 00 00 01 63 AA BB")), 0x840f0b04);
    const struct
    {
        std::size_t offset, count;
        Hr code;
    } cases[] = {
        {10, 2, S_OK}, {12, 0, S_OK}, {10, 3, 0x840f0b04}, {10, SIZE_MAX - 1, 0x840f0b04}, {SIZE_MAX, 2, 0x840f0b04},
    };
    for (const auto& [offset, count, code] : cases)
        EXPECT_HR(CatchAsHResult(nullptr, [&] { reply.RequireBytes(offset, count); }), code);
    TakeErrorText();
}

// Two sub-blocks of four bytes after a count. The walk moves on by each one's length byte; it refuses a sub-block
// shorter than its header, which would not move it on, or than the fields that are read of it, and reads nothing of a
// frame that its length field disowns.
TEST(Exchange, WalksSubBlocksByTheirLengthsAndRefusesShortOnes)
{
    constexpr auto kUnexpected = static_cast<HRESULT>(0x840f0b04), kMalformed = static_cast<HRESULT>(0x840f0b05);
    const struct
    {
        const char* frame;
        std::size_t fields;
        std::vector<BYTE> ids;
        Hr code;
    } cases[] = {
        {"00 10 00 3E 00 0E 00 00 01 4E 00 02 08 04 AA BB 09 04 CC DD", 4, {0x08, 0x09}, S_OK},
        {"00 10 00 3E 00 0E 00 00 01 4E 00 02 08 04 AA BB 09 04 CC DD", 5, {}, kMalformed},
        {"00 10 00 3E 00 0E 00 00 01 4E 00 02 08 01 AA BB 09 04 CC DD", 0, {0x08}, kMalformed},
        {"00 10 00 3E 00 0E 00 00 01 4E 00 03 08 04 AA BB 09 04 CC DD", 0, {0x08, 0x09}, kUnexpected},
        {"00 10 00 3E 00 0F 00 00 01 4E 00 02 08 04 AA BB 09 04 CC DD", 0, {}, kUnexpected},
    };
    for (const auto& [frame, fields, ids, code] : cases)
    {
        const CExchange reply(nullptr, {}, MessageBytes(sim::FromHex(frame)), kUnexpected);
        std::vector<BYTE> seen;
        EXPECT_HR(CatchAsHResult(nullptr,
                                 [&] {
                                     for (CSubBlockCursor cursor(reply, 12, reply.RequiredByte(11)); !cursor.AtEnd();
                                          cursor.Next(kMalformed))
                                     {
                                         cursor.Block().RequireLength(fields, kMalformed);
                                         seen.push_back(cursor.Block().Id());
                                     }
                                 }),
                  code)
            << frame;
        EXPECT_EQ(seen, ids) << frame;
    }
    TakeErrorText();
}

} // namespace
