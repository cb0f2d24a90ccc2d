#include "idl/bootmode.h"
#include "tests/support/componenttest.h"

namespace
{

constexpr char kRead[] = "62 64 00 00 00 00 00";
constexpr char kWrite2[] = "62 63 02 00 00 00 00";

class BootModeTest : public ComponentTest
{
protected:
    CComPtr<IBootMode> bootMode = host.Create<IBootMode>(CLSID_BootMode);
};

TEST_F(BootModeTest, OffersItsInterfaces)
{
    ExpectDualInterfaces(bootMode.Get(), {IID_IBootMode});
    ExpectConnectionPoint(bootMode.Get(), DIID_IBootModeEvents);
}

TEST_F(BootModeTest, ReadsTheMode)
{
    phone.Expect(0x58, kRead).Within(5000).Reply("63 00 64 87");

    EXPECT_EQ(Get(bootMode, &IBootMode::Read), 0x87);
    EXPECT_EQ(TakeTraces(), Texts{"CBootMode::Read"});
}

TEST_F(BootModeTest, WriteCarriesTheUsbFlashFlagOnlyForVariantTrue)
{
    phone.Expect(0x58, "62 63 FF 01 00 00 00").Reply("63 00 63 FF");
    ASSERT_HR(bootMode->put_UsbFlashMode(VARIANT_TRUE), S_OK);
    EXPECT_HR(bootMode->Write(255), S_OK);
    EXPECT_EQ(TakeTraces(), (Texts{"CBootMode::put_UsbFlashMode", "CBootMode::Write"}));

    phone.Expect(0x58, kWrite2).Reply("63 00 63 02");
    ASSERT_HR(bootMode->put_UsbFlashMode(1), S_OK);
    EXPECT_HR(bootMode->Write(2), S_OK);
}

TEST_F(BootModeTest, OnlyAUserWithTheRightWritesTheMode)
{
    phone.Expect(0x58, kWrite2).Reply("63 00 63 02");
    EXPECT_HR(bootMode->Write(2), S_OK);
    EXPECT_EQ(host.calls.Count("Check"), 1);

    host.calls.Fail("Check", E_ACCESSDENIED);
    EXPECT_HR(bootMode->Write(2), E_ACCESSDENIED);
    EXPECT_HR(bootMode->Write(256), E_ACCESSDENIED);
    EXPECT_EQ(host.calls.Count("Check"), 3);
    EXPECT_TRUE(TakeLoggedErrors().empty());

    phone.Expect(0x58, kRead).Reply("63 00 64 02");
    EXPECT_EQ(Get(bootMode, &IBootMode::Read), 2);
}

TEST_F(BootModeTest, RefusesBadArgumentsWithoutSending)
{
    for (const LONG mode : {256, 0x102, -1})
    {
        EXPECT_HR(bootMode->Write(mode), 0x840f0b06);
        ExpectErrorWithoutExchange();
    }
    EXPECT_HR(bootMode->Read(nullptr), E_POINTER);
}

TEST_F(BootModeTest, WriteFailsOnAnyReplyButTheEcho)
{
    const std::pair<const char*, Hr> cases[] = {
        {"63 01 63 02", 0x840f0b00},
        {"63 44 63 02", 0x840f0b01},
        {"63 53 00 00", 0x840f0b02},
        {"63 5B 63 02", 0x840f0b03},
        {"65 00 63 02", 0x840f0b04},
        {"F0 14 62 00", 0x840f0b04},
        {"", 0x840f0b04},
        {"63", 0x840f0b04},
        {"63 00 63", 0x840f0b04},
        {"63 00 64 02", 0x840f0b05},
        {"63 00 63 03", 0x840f0b06},
    };
    for (const auto& [reply, code] : cases)
    {
        SCOPED_TRACE(reply);
        phone.Expect(0x58, kWrite2).Reply(reply);
        EXPECT_HR(bootMode->Write(2), code);
        ExpectErrorShowsExchange("Application-processor test server", reply);
        EXPECT_EQ(TakeLoggedErrors(), std::vector{code});
    }
}

TEST_F(BootModeTest, ReadHandsOutNoModeThatThePhoneDidNotConfirm)
{
    const std::pair<const char*, Hr> cases[] = {
        {"F0 17 62", 0x840f0b04},    {"63 00", 0x840f0b04},       {"63 00 64", 0x840f0b04},
        {"63 44 64 07", 0x840f0b01}, {"63 00 63 07", 0x840f0b05},
    };
    for (const auto& [reply, code] : cases)
    {
        SCOPED_TRACE(reply);
        phone.Expect(0x58, kRead).Reply(reply);
        LONG mode = -1;
        EXPECT_HR(bootMode->Read(&mode), code);
        EXPECT_EQ(mode, -1);
    }
}

TEST_F(BootModeTest, WriteTellsOfAServiceThatIsNotAuthenticatedWithoutLoggingIt)
{
    phone.Expect(0x58, kWrite2).Reply("F0 17 62");

    EXPECT_HR(bootMode->Write(2), 0x8403002e);
    EXPECT_TRUE(Contains(TakeErrorText(), "not authenticated"));
    EXPECT_TRUE(TakeLoggedErrors().empty());
}

} // namespace
