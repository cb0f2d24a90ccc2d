#include "pj_server/helpers/xelmessageex.h"

#include <gtest/gtest.h>

TEST(XelMessageEx, RefusesASubBlockWithoutACountByte)
{
    XelMessageEx message(0x02, 0x35, nullptr);
    EXPECT_THROW(message.AddSubBlock(0x10, 4), std::logic_error);
}
