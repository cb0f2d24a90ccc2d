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

} // namespace
