#include "com/automation.h"
#include "idl/accessorymode.h"
#include "tests/support/componenttest.h"

#include <algorithm>
#include <climits>
#include <functional>

namespace
{

constexpr char kServer[] = "Accessory server";
constexpr char kHook[] = "15 01 00";
constexpr char kHookFrame[] = "00 10 00 1C 00 06 00 00 00 15 01 00";

class AccessoryModeTest : public ComponentTest
{
protected:
    LONG HookFlag() { return Get(accessory, &IAccessoryMode::get_HookIndicationReceived); }

    void Deliver(std::string_view frame, LONG resource = 0x1C)
    {
        const sim::Bytes bytes = sim::FromHex(frame);
        CComSafeArray array(VT_UI1, {bytes.size()});
        std::ranges::copy(bytes, array.Elements<BYTE>().begin());
        host.FireIndication(CComVariant(std::move(array)), resource);
    }

    // The frame as an array of VARIANTs, with its message id given as a text.
    void DeliverVariants(std::string_view frame, const char* messageId)
    {
        const sim::Bytes bytes = sim::FromHex(frame);
        CComSafeArray array(VT_VARIANT, {bytes.size()});
        auto elements = array.Elements<VARIANT>();
        for (std::size_t index = 0; index < bytes.size(); ++index)
            elements[index].vt = VT_UI1, elements[index].bVal = bytes[index];
        elements[9].vt = VT_BSTR;
        elements[9].bstrVal = CComBSTR(messageId).Detach();
        host.FireIndication(CComVariant(std::move(array)), 0x1C);
    }

    CComPtr<IAccessoryMode4> accessory = host.Create<IAccessoryMode4>(CLSID_AccessoryMode);
};

TEST_F(AccessoryModeTest, OffersItsInterfaces)
{
    ExpectDualInterfaces(accessory.Get(),
                         {IID_IAccessoryMode, IID_IAccessoryMode2, IID_IAccessoryMode3, IID_IAccessoryMode4});
    ExpectConnectionPoint(accessory.Get(), DIID_IAccessoryModeEvents);
}

TEST_F(AccessoryModeTest, EachCallIsOneExchange)
{
    phone.Expect(0x1C, "10 00 00").Within(5000).Reply("11 83 07");
    EXPECT_EQ(Get(accessory.Query<IAccessoryMode>(), &IAccessoryMode::GetAccessoryMode), 0x83);

    phone.Expect(0x1C, "2B 01 00").Reply("2C 00 00");
    EXPECT_HR(accessory->SetTestMode(0), S_OK);
    phone.Expect(0x1C, "2B 00 00").Reply("2C 01 01");
    EXPECT_HR(accessory->SetTestMode(1), S_OK);

    phone.Expect(0x1C, "35 83 00").Reply("36 83 00");
    EXPECT_HR(accessory.Query<IAccessoryMode2>()->Test(0x83), S_OK);

    phone.Expect(0x1C, "7A 00 00").Reply("7B 81 2C 00");
    EXPECT_EQ(Get(accessory.Query<IAccessoryMode3>(), &IAccessoryMode3::CalibrateCompositeVideoCable), 0x812C);

    phone.Expect(0x1C, "3A 07 FF").Reply("3B 00 00");
    EXPECT_HR(accessory->SetAccessoryConnectionState(7, 255), S_OK);

    EXPECT_EQ(TakeTraces(),
              (Texts{"CAccessoryMode::GetAccessoryMode", "CAccessoryMode::SetTestMode", "CAccessoryMode::SetTestMode",
                     "CAccessoryMode::Test", "CAccessoryMode::CalibrateCompositeVideoCable",
                     "CAccessoryMode::SetAccessoryConnectionState"}));
}

TEST_F(AccessoryModeTest, ATestPassesOnlyWithStatus0AndALineAlsoHasTheStates5And6)
{
    const struct
    {
        const char* reply;
        Hr test, read;
        LONG state;
    } cases[] = {
        {"36 03 00", S_OK, S_OK, 0},
        {"36 03 05", 0x840f1604, S_OK, 5},
        {"36 03 06", 0x840f1604, S_OK, 6},
        {"36 04 01", 0x840f1605, 0x840f1605, -1},
        {"36 03 02", 0x840f1604, 0x840f1604, -1},
        {"36 04 00", 0x840f1606, 0x840f1606, -1},
        {"36 04 05", 0x840f1604, 0x840f1606, -1},
    };
    for (const auto& [reply, test, read, expectedState] : cases)
    {
        SCOPED_TRACE(reply);
        phone.Expect(0x1C, "35 03 00").Reply(reply);
        EXPECT_HR(accessory->Test(3), test);
        if (test != S_OK)
            ExpectErrorShowsExchange(kServer, reply);

        phone.Expect(0x1C, "35 03 00").Reply(reply);
        LONG state = -1;
        EXPECT_HR(accessory->ReadLineState(3, &state), read);
        EXPECT_EQ(state, expectedState);
        EXPECT_EQ(TakeTraces(), (Texts{"CAccessoryMode::Test", "CAccessoryMode::ReadLineState"}));
    }
}

TEST_F(AccessoryModeTest, TheCalibrationHandsOutNoValueWithoutAGoodStatus)
{
    const std::pair<const char*, Hr> cases[] = {{"7B 01 2C 01", 0x840f1604},
                                                {"7C 01 2C 00", 0x840f1606},
                                                {"F0 14 7A 00", 0x840f1606},
                                                {"7B 01 2C", 0x840f1606},
                                                {"", 0x840f1606}};
    for (const auto& [reply, code] : cases)
    {
        SCOPED_TRACE(reply);
        phone.Expect(0x1C, "7A 00 00").Reply(reply);
        LONG value = -1;
        EXPECT_HR(accessory->CalibrateCompositeVideoCable(&value), code);
        EXPECT_EQ(value, -1);
        ExpectErrorShowsExchange(kServer, reply);
        EXPECT_EQ(TakeLoggedErrors(), std::vector{code});
    }
}

TEST_F(AccessoryModeTest, FailsOnARefusalAndOnAReplyThatDoesNotDecode)
{
    phone.Expect(0x1C, "3A 00 01").Reply("3B 01 00");
    EXPECT_HR(accessory->SetAccessoryConnectionState(0, 1), 0x840f1604);
    ExpectErrorShowsExchange(kServer, "3B 01 00");

    phone.Expect(0x1C, "2B 00 00").Reply("F0 14 2B 00 00 00 00");
    EXPECT_HR(accessory->SetTestMode(1), 0x8403002d);
    phone.Expect(0x1C, "35 03 00").Reply("36 03");
    EXPECT_HR(accessory->Test(3), 0x84030016);
}

TEST_F(AccessoryModeTest, RefusesBadArgumentsWithoutSending)
{
    LONG state = 0;
    // The text names the number as the client gave it, not as 32 unsigned bits.
    const struct
    {
        std::function<HRESULT()> call;
        const char* text;
    } refusals[] = {
        {[&] { return accessory->Test(259); }, "CAccessoryMode::Test(): the test id: the value 259"},
        {[&] { return accessory->Test(-1); }, "CAccessoryMode::Test(): the test id: the value -1"},
        {[&] { return accessory->ReadLineState(-1, &state); },
         "CAccessoryMode::ReadLineState(): the line: the value -1"},
        {[&] { return accessory->SetAccessoryConnectionState(0, 256); },
         "CAccessoryMode::SetAccessoryConnectionState(): the second value: the value 256"},
        {[&] { return accessory->SetAccessoryConnectionState(LONG_MIN, 0); },
         "CAccessoryMode::SetAccessoryConnectionState(): the first value: the value -2147483648"},
    };
    for (const auto& [call, text] : refusals)
    {
        EXPECT_HR(call(), 0x84030024) << text;
        EXPECT_EQ(TakeErrorText(), std::string(text) + " does not fit an unsigned field of 8 bits.");
    }
    EXPECT_HR(accessory->GetAccessoryMode(nullptr), 0x840f1600);
    EXPECT_HR(accessory->ReadLineState(3, nullptr), 0x840f1600);
    EXPECT_HR(accessory->CalibrateCompositeVideoCable(nullptr), 0x840f1600);
    EXPECT_HR(accessory->get_HookIndicationReceived(nullptr), 0x840f1600);
    EXPECT_HR(accessory->SetTestMode(2), 0x840f1601);
    EXPECT_HR(accessory->SetTestMode(-1), 0x840f1601);
    ExpectErrorWithoutExchange();
}

TEST_F(AccessoryModeTest, TheHookFlagIs0FromAnIndicationUntilTheNextStart)
{
    EXPECT_EQ(HookFlag(), 1);
    ASSERT_HR(accessory->StartHookIndications(), S_OK);
    host.Indicate(0x1C, kHook);
    ASSERT_HR(accessory->StopHookIndications(), S_OK);
    EXPECT_EQ(TakeTraces(), (Texts{"CAccessoryMode::get_HookIndicationReceived", "CAccessoryMode::StartHookIndications",
                                   "CAccessoryMode::OnIndicationMsg", "CAccessoryMode::StopHookIndications"}));
    EXPECT_EQ(host.Subscription(), std::nullopt);
    EXPECT_EQ(HookFlag(), 0);
    EXPECT_HR(accessory->StopHookIndications(), 0x840f1603);

    ASSERT_HR(accessory->StartHookIndications(), S_OK);
    EXPECT_EQ(HookFlag(), 1);
    EXPECT_EQ(host.calls.Count("GetIndication"), 1);
    EXPECT_EQ(host.calls.Count("AdviseIndication"), 1);

    accessory = {};
    EXPECT_EQ(host.Subscription(), std::nullopt);
    EXPECT_EQ(host.calls.Count("Unsubscribe"), 2);
}

TEST_F(AccessoryModeTest, NothingButAHookIndicationClearsTheFlag)
{
    ASSERT_HR(accessory->StartHookIndications(), S_OK);
    for (const char* message : {"16 01 00", "F0 14 15 00 00 00 00", "F0 17 15", ""})
    {
        host.Indicate(0x1C, message);
        EXPECT_EQ(HookFlag(), 1) << message;
    }
    Deliver(kHookFrame, 0x1D);
    Deliver("00 10 00 1D 00 06 00 00 00 15 01 00");
    Deliver("00 10 00 1C 00 09 00 00 00 16 01 00");
    host.FireIndication(CComVariant(LONG{0x15}), 0x1C);
    EXPECT_EQ(HookFlag(), 1);
    EXPECT_EQ(TakeLoggedErrors(), std::vector<Hr>{0x840e03ec});

    // One that was under way at the stop still counts.
    ASSERT_HR(accessory->StopHookIndications(), S_OK);
    Deliver(kHookFrame);
    EXPECT_EQ(HookFlag(), 0);
}

// Each element is taken for the number that it holds, never for the bits of a pointer.
TEST_F(AccessoryModeTest, TakesAFrameOfVariantsForTheirNumbers)
{
    ASSERT_HR(accessory->StartHookIndications(), S_OK);
    DeliverVariants(kHookFrame, "x");
    EXPECT_EQ(HookFlag(), 1);
    EXPECT_EQ(TakeLoggedErrors(), std::vector<Hr>{0x840e03ed});
    DeliverVariants(kHookFrame, "21");
    EXPECT_EQ(HookFlag(), 0);
    ASSERT_HR(accessory->StopHookIndications(), S_OK);
}

TEST_F(AccessoryModeTest, AFailedSubscriptionChangesNothing)
{
    const std::pair<DWORD, Hr> cases[] = {{0x840B0007, 0x840f1602}, {0x840F0000, 0x840f1602}, {0x840A0007, 0x840A0007}};
    for (const auto& [failure, code] : cases)
    {
        SCOPED_TRACE(failure);
        host.calls.Fail("Subscribe", failure);
        EXPECT_HR(accessory->StartHookIndications(), code);
        EXPECT_HR(accessory->StopHookIndications(), 0x840f1603);

        host.calls.Fail("Subscribe", S_OK);
        ASSERT_HR(accessory->StartHookIndications(), S_OK);
        host.calls.Fail("Unsubscribe", failure);
        EXPECT_HR(accessory->StopHookIndications(), code);
        host.calls.Fail("Unsubscribe", S_OK);
        EXPECT_HR(accessory->StopHookIndications(), S_OK);
    }
}

TEST_F(AccessoryModeTest, LeavesTheHostsIndicationsAloneUntilStarted)
{
    EXPECT_HR(accessory->StopHookIndications(), 0x840f1603);
    accessory = CreateUnwired<IAccessoryMode4>(CLSID_AccessoryMode);
    EXPECT_HR(accessory->StartHookIndications(), 0x840e0005);
    accessory = {};

    EXPECT_EQ(host.calls.Count("GetIndication"), 0);
    EXPECT_EQ(host.calls.Count("UnadviseIndication"), 0);
    EXPECT_EQ(host.calls.Count("Unsubscribe"), 0);
}

// Without the sink no hook indication can arrive, and a flag of 1 would read as a phone that sent none: the start fails
// with the host's code, subscribes to nothing, and is not taken as made.
TEST_F(AccessoryModeTest, AFailedFetchOrAdviseIsAnErrorAndBothAreTriedAgain)
{
    host.calls.Fail("GetIndication", E_ACCESSDENIED);
    EXPECT_HR(accessory->StartHookIndications(), E_ACCESSDENIED);

    host.calls.Fail("GetIndication", S_OK);
    host.calls.Fail("AdviseIndication", E_FAIL);
    host.TakeLog();
    EXPECT_HR(accessory->StartHookIndications(), E_FAIL);
    EXPECT_HR(accessory->StartHookIndications(), E_FAIL);
    EXPECT_HR(accessory->StopHookIndications(), 0x840f1603);
    host.Indicate(0x1C, kHook);
    EXPECT_EQ(HookFlag(), 1);
    EXPECT_EQ(host.calls.Count("AdviseIndication"), 2);
    EXPECT_EQ(host.calls.Count("Subscribe"), 0);
    EXPECT_EQ(TakeLoggedErrors(), std::vector<Hr>{0x840f1603});

    host.calls.Fail("AdviseIndication", S_OK);
    EXPECT_HR(accessory->StartHookIndications(), S_OK);
    host.Indicate(0x1C, kHook);
    EXPECT_EQ(HookFlag(), 0);
    EXPECT_HR(accessory->StopHookIndications(), S_OK);
    EXPECT_EQ(host.calls.Count("AdviseIndication"), 3);
    EXPECT_EQ(host.calls.Count("GetIndication"), 2);
}

TEST_F(AccessoryModeTest, AHealthyPhoneTakesTheSettingsAndPassesTheTests)
{
    phone.SetStrict(false);
    EXPECT_HR(accessory->SetTestMode(1), S_OK);
    EXPECT_HR(accessory->Test(9), S_OK);
    EXPECT_HR(accessory->SetAccessoryConnectionState(1, 2), S_OK);
}

} // namespace
