#include "idl/currentmeasurement.h"
#include "tests/support/componenttest.h"

namespace
{

constexpr char kOneStep[] = "32 00 01  25 08 01 00 0000 0000";

class CurrentMeasurementTest : public ComponentTest
{
protected:
    void ExpectRun(const std::string& request)
    {
        phone.Expect(0x40, request).Within(5000).Reply("33 00");
        EXPECT_HR(measurement->RunSequence(), S_OK);
    }

    CComPtr<ICurrentMeasurement> measurement = host.Create<ICurrentMeasurement>(CLSID_CurrentMeasurement);
};

TEST_F(CurrentMeasurementTest, OffersItsInterfaces)
{
    ExpectDualInterfaces(measurement.Get(), {IID_ICurrentMeasurement});
    EXPECT_TRUE(measurement.Query<IConnectionPointContainer>());
}

TEST_F(CurrentMeasurementTest, SendsTheStepsInOrderWithTheTerminalOneLastAndKeepsThem)
{
    ASSERT_HR(measurement->AddStep(1, 255, 65535, 65535), S_OK);
    ASSERT_HR(measurement->AddStep(9, 1, 0x0203, 0x0405), S_OK);
    ASSERT_HR(measurement->AddStep(16, 0, 0, 0), S_OK);
    ASSERT_HR(measurement->AddStep(7, 0, 0, 1), S_OK);

    for (int run = 0; run < 2; ++run)
        ExpectRun(
            "32 00 04  25 08 01 FF FFFF FFFF  25 08 10 00 0000 0000  25 08 07 00 0000 0001  25 08 09 01 0203 0405");
}

TEST_F(CurrentMeasurementTest, RefusesABadStepWithoutAddingIt)
{
    const struct
    {
        LONG type, first, second, third;
        Hr code;
    } cases[] = {
        {0, 256, 0, 0, 0x840f1001}, {17, 0, 0, 0, 0x840f1001},     {1, 256, -1, 0, 0x840f1003},
        {1, -1, 0, 0, 0x840f1003},  {1, 0, 65536, -1, 0x840f1004}, {8, 0, 0, 65536, 0x840f1005},
        {8, 0, 0, 0, 0x840f1002},   {9, 0, 0, 0, 0x840f1002},
    };
    ASSERT_HR(measurement->AddStep(8, 0, 0, 0), S_OK);
    for (const auto& [type, first, second, third, code] : cases)
    {
        EXPECT_HR(measurement->AddStep(type, first, second, third), code);
        ExpectErrorWithoutExchange();
        EXPECT_EQ(TakeLoggedErrors(), std::vector{code});
    }
    ExpectRun("32 00 01  25 08 08 00 0000 0000");
}

TEST_F(CurrentMeasurementTest, RefusesMoreStepsThanTheRequestCanCount)
{
    std::string request = "32 00 FF";
    for (int step = 0; step < 255; ++step)
    {
        ASSERT_HR(measurement->AddStep(2, 0, 0, 0), S_OK);
        request += " 25 08 02 00 0000 0000";
    }
    EXPECT_HR(measurement->AddStep(2, 0, 0, 0), E_INVALIDARG);
    EXPECT_EQ(TakeErrorText(), SystemText(E_INVALIDARG)); // with no facility's name in front of it
    ExpectRun(request);
}

TEST_F(CurrentMeasurementTest, AClearedSequenceDoesNotRunAndTakesANewTerminalStep)
{
    ASSERT_HR(measurement->AddStep(8, 0, 0, 0), S_OK);
    ASSERT_HR(measurement->ClearSequence(), S_OK);
    EXPECT_HR(measurement->RunSequence(), 0x840e0503);

    host.TakeLog();
    ASSERT_HR(measurement->AddStep(9, 0, 0, 0), S_OK);
    ExpectRun("32 00 01  25 08 09 00 0000 0000");
    measurement.Release();
    EXPECT_EQ(TakeTraces(), (Texts{"CCurrentMeasurement::AddStep", "CCurrentMeasurement::RunSequence",
                                   "SendAndWaitResponse", "CCurrentMeasurement::ClearSequence"}));
}

TEST_F(CurrentMeasurementTest, ReportsARejectedSequenceWithTheExchange)
{
    const std::pair<const char*, Hr> cases[] = {
        {"33 01", 0x840f1009}, {"33 02", 0x840f1006}, {"33 03", 0x840f1010}, {"33 04", 0x840f1007},
        {"33 05", 0x840f1011}, {"33 06", 0x840f1021}, {"33 07", 0x840f1012}, {"33 08", 0x840f1013},
        {"33 14", 0x840f1014}, {"33 15", 0x840f1015}, {"33 16", 0x840f1016}, {"33 17", 0x840f1017},
        {"33 18", 0x840f1018}, {"33 19", 0x840f1019}, {"33 1A", 0x840f1020}, {"33 1B", 0x840f1021},
        {"34 00", 0x840f1008}, {"F0 14", 0x840f1008}, {"33", 0x840f1008},    {"", 0x840f1008},
    };
    ASSERT_HR(measurement->AddStep(1, 0, 0, 0), S_OK);
    for (const auto& [reply, code] : cases)
    {
        SCOPED_TRACE(reply);
        phone.Expect(0x40, kOneStep).Reply(reply);
        EXPECT_HR(measurement->RunSequence(), code);
        ExpectErrorShowsExchange("Test server", reply);
        EXPECT_EQ(TakeLoggedErrors(), std::vector{code});
    }
}

TEST_F(CurrentMeasurementTest, LogsNeitherAMissingAuthenticationNorATimeOut)
{
    ASSERT_HR(measurement->AddStep(1, 0, 0, 0), S_OK);
    phone.Expect(0x40, kOneStep).Reply("F0 17 32");
    EXPECT_HR(measurement->RunSequence(), 0x8403002e);
    phone.Expect(0x40, kOneStep);
    EXPECT_HR(measurement->RunSequence(), sim::kTimeout);
    EXPECT_TRUE(TakeLoggedErrors().empty());
}

} // namespace
