#include "idl/host/product.h"
#include "idl/vibra.h"
#include "tests/support/componenttest.h"

namespace
{

constexpr char kServerTypeKey[] = "/ProductConfiguration/VibraControlConfiguration/ServerType";
constexpr char kChooseServer[] = "CVibra::ReadRvtApiConfiguration";

class VibraTest : public ComponentTest
{
protected:
    void UseApe() { host.SetConfiguration(kServerTypeKey, "ApeTest"); }

    void RejectOlderMessages() { phone.Expect(0x1C, "0E ?? 00").Reply("F0 01 0E 00 00 00 00"); }

    // The priority, the intensity and the mode.
    void ExpectControl(const std::string& fields, const std::string& status = "00")
    {
        phone.Expect(0x1C, "67 " + fields + " 00 00 00").Reply("68 " + status + " 01");
    }

    // Switches a phone that only knows the control message, at intensity 50, and expects these modes.
    void ExpectModes(LONG state, const Texts& modes)
    {
        RejectOlderMessages();
        for (const std::string& mode : modes)
            ExpectControl("04 32 " + mode);
        EXPECT_HR(vibra->SetState(state, 50), S_OK);
    }

    CComPtr<IVibra> vibra = host.Create<IVibra>(CLSID_Vibra);
};

TEST_F(VibraTest, OffersItsInterfaces)
{
    ExpectDualInterfaces(vibra.Get(), {IID_IVibra});
    ExpectConnectionPoint(vibra.Get(), DIID_IVibraEvents);
}

TEST_F(VibraTest, SendsOnlyTheOlderMessagesToAPhoneThatTakesThem)
{
    phone.Expect(0x1C, "0E 64 00").Within(5000).Reply("0F 00 00");
    phone.Expect(0x1C, "0C 02 00").Reply("0D 00 00");

    EXPECT_HR(vibra->SetState(2, 100), S_OK);
    EXPECT_EQ(TakeTraces(), (Texts{"CVibra::SetState", kChooseServer, "CVibra::SetNormalState"}));
}

TEST_F(VibraTest, TakesControlOnceAndReleasesItWhenSwitchingOff)
{
    ExpectModes(1, {"03", "01"});
    EXPECT_EQ(TakeTraces(),
              (Texts{"CVibra::SetState", kChooseServer, "CVibra::SetNormalState", "CVibra::SetAlternativeState"}));

    host.Reconnect();
    ExpectControl("04 32 04");
    EXPECT_HR(vibra->SetStateWithPriority(4, 4, 50), S_OK);
    ExpectModes(1, {"01"});

    ExpectModes(0, {"00", "04"});
    ExpectModes(1, {"03", "01"});
}

TEST_F(VibraTest, ControlChangesHandsOnlyWhenThePhoneAgrees)
{
    RejectOlderMessages();
    ExpectControl("04 32 03", "03");
    EXPECT_HR(vibra->SetState(1, 50), 0x840f1303);
    ExpectErrorShowsExchange("Accessory server", "68 03 01");
    ExpectModes(1, {"03", "01"});

    RejectOlderMessages();
    ExpectControl("04 32 00");
    ExpectControl("04 32 04", "01");
    EXPECT_HR(vibra->SetState(0, 50), 0x840f1301);
    ExpectModes(1, {"01"});
}

TEST_F(VibraTest, FallsBackOnAnyFailureOfTheOlderMessages)
{
    ExpectControl("04 EC 03");
    ExpectControl("04 EC 01");
    EXPECT_HR(vibra->SetState(1, -20), S_OK);
    EXPECT_EQ(TakeLoggedErrors(), std::vector<Hr>{0x840f1305});

    phone.Expect(0x1C, "0E 00 00").Reply("0F 00 00");
    phone.Expect(0x1C, "0C 01 00");
    phone.Expect(0x1C, "67 04 00 01 00 00 00");
    EXPECT_HR(vibra->SetState(1, 0), sim::kTimeout);

    RejectOlderMessages();
    EXPECT_HR(vibra->SetState(2, 50), 0x840f1307);
    ExpectErrorWithoutExchange();
}

// An older message that the stream did not send, or could not send for want of a stream, was not refused by the
// phone: the newer one is not sent in its place.
TEST_F(VibraTest, AnOlderMessageThatWasNotSentFailsTheCall)
{
    phone.library.Fail("QLNRegister", E_ACCESSDENIED);
    phone.library.BeforeNext("QLNRegister", [this] { phone.library.Fail("QLNRegister", S_OK); });
    EXPECT_HR(vibra->SetState(1, 50), E_ACCESSDENIED);

    // Fails the send after `passing` ones that succeed, and no other.
    const auto failOnlySend = [this](int passing) {
        phone.library.Fail("QLNSend", E_ABORT, passing);
        const auto passAgain = [this] { phone.library.Fail("QLNSend", S_OK); };
        if (passing == 0)
            phone.library.BeforeNext("QLNSend", passAgain);
        else
            phone.library.BeforeNext("QLNSend", [this, passAgain] { phone.library.BeforeNext("QLNSend", passAgain); });
    };
    failOnlySend(0);
    EXPECT_HR(vibra->SetState(1, 50), E_ABORT);

    phone.Expect(0x1C, "0E 32 00").Reply("0F 00 00");
    failOnlySend(1);
    EXPECT_HR(vibra->SetState(1, 50), E_ABORT);

    phone.Expect(0x1C, "0E 32 00").Reply("0F 00 00");
    phone.Expect(0x1C, "0C 01 00").Reply("0D 00 00");
    EXPECT_HR(vibra->SetState(1, 50), S_OK);
}

TEST_F(VibraTest, SendsOneControlMessageWithThePriority)
{
    ExpectControl("07 64 0A");
    EXPECT_HR(vibra->SetStateWithPriority(7, 10, 100), S_OK);
    EXPECT_EQ(TakeTraces(), (Texts{"CVibra::SetStateWithPriority", kChooseServer}));

    ExpectControl("00 9C 00");
    EXPECT_HR(vibra->SetStateWithPriority(0, 0, -100), S_OK);

    ExpectControl("07 00 01", "5E");
    EXPECT_HR(vibra->SetStateWithPriority(7, 1, 0), 0x840f1308);
    EXPECT_HR(vibra->SetStateWithPriority(7, 11, 0), 0x840f1307);
}

// Cut to a byte, -255 would switch the vibra on and -252 release its control.
TEST_F(VibraTest, RefusesAStateOrPriorityThatDoesNotFitItsByteBeforeSendingAnything)
{
    for (const LONG state : {-255, -252, -1, 256, 257})
    {
        EXPECT_HR(vibra->SetStateWithPriority(7, state, 50), 0x840f1307);
        EXPECT_HR(vibra->SetState(state, 50), 0x840f1307);
        ExpectErrorWithoutExchange();
    }
    for (const LONG priority : {-1, 256, 0x102})
        EXPECT_HR(vibra->SetStateWithPriority(priority, 1, 50), E_INVALIDARG);
}

TEST_F(VibraTest, RefusesAnIntensityOutOfRangeOnEveryPath)
{
    for (const char* serverType : {"Acc", "ApeTest"})
    {
        host.SetConfiguration(kServerTypeKey, serverType);
        for (const LONG intensity : {101, -101, 0x132})
        {
            EXPECT_HR(vibra->SetState(1, intensity), 0x840f1305);
            EXPECT_HR(vibra->SetStateWithPriority(7, 11, intensity), 0x840f1305);
            ExpectErrorWithoutExchange();
        }
    }
}

// Every path checks the intensity first, so a state that does not fit its byte is refused only after it.
TEST_F(VibraTest, SetStateChecksTheIntensityBeforeTheState)
{
    const struct
    {
        const char* serverType;
        LONG intensity;
        DWORD code;
    } cases[] = {
        {"Acc", 101, 0x840f1305},
        {"Acc", -101, 0x840f1305},
        {"ApeTest", 101, 0x840f1305},
        {"ApeTest", -101, 0x840f1305},
        // The older messages take no negative intensity; the control message then refuses the state.
        {"Acc", -50, 0x840f1307},
    };
    for (const auto& [serverType, intensity, code] : cases)
    {
        host.SetConfiguration(kServerTypeKey, serverType);
        for (const LONG state : {256, -255})
        {
            EXPECT_HR(vibra->SetState(state, intensity), code) << serverType << " " << state << " " << intensity;
            ExpectErrorWithoutExchange();
        }
    }
}

TEST_F(VibraTest, TheApplicationProcessorKnowsOnlyOnAndOff)
{
    UseApe();
    phone.Expect(0x58, "8A 00 9C 58 00 00 00").Reply("8B 00");
    EXPECT_HR(vibra->SetState(1, -100), S_OK);
    EXPECT_EQ(TakeTraces(), (Texts{"CVibra::SetState", kChooseServer, "CVibra::SetApeState"}));

    for (const LONG state : {0, 2, 3, 4, 11})
    {
        phone.Expect(0x58, state == 3 ? "8A 00 64 58 00 00 00" : "8A 00 64 59 00 00 00").Reply("8B 00");
        EXPECT_HR(vibra->SetStateWithPriority(7, state, 100), S_OK);
    }
}

TEST_F(VibraTest, TellsTheFailuresOfTheApplicationProcessor)
{
    UseApe();
    const std::pair<const char*, Hr> cases[] = {{"8B 01", 0x840f1301}, {"8B 02", 0x840f1302}, {"8B 03", 0x840f1303},
                                                {"8B 04", 0x840f1304}, {"8B 05", 0x840f1306}, {"8B 40", 0x840f1302},
                                                {"8B 5E", 0x840f1308}, {"F0 14", 0x840f1308}, {"F0 01", 0x840f1308},
                                                {"F0 17", 0x840f1300}, {"8C 00", 0x840f1300}, {"8B", 0x840f1300},
                                                {"", 0x840f1300}};
    for (const auto& [reply, code] : cases)
    {
        SCOPED_TRACE(reply);
        phone.ExpectAny().Reply(reply);
        EXPECT_HR(vibra->SetState(1, 50), code);
        ExpectErrorShowsExchange("Application-processor test server", reply);
        EXPECT_EQ(TakeLoggedErrors(), std::vector{code});
    }
}

TEST_F(VibraTest, AnythingButTheExactServerTypeSilentlyMeansTheAccessoryServer)
{
    const auto expectAccessoryServer = [&] {
        ExpectControl("07 00 01");
        EXPECT_HR(vibra->SetStateWithPriority(7, 1, 0), S_OK);
        EXPECT_TRUE(TakeLoggedErrors().empty());
    };
    host.SetConfiguration(kServerTypeKey, "apetest");
    expectAccessoryServer();

    UseApe();
    for (const char* step : {"GetProductDetection", "GetCurrentProduct", "GetConfigurationReader"})
    {
        SCOPED_TRACE(step);
        host.calls.Fail(step, S_FALSE);
        expectAccessoryServer();
        host.calls.Fail(step, S_OK);
    }
    host.Withhold(IID_IVivovorUzeConfigurationEx);
    expectAccessoryServer();

    EXPECT_HR(CreateUnwired<IVibra>(CLSID_Vibra)->SetState(1, 50), 0x840e0005);
}

// A host that fails to give the configuration has not said that the vibra is on the accessory server.
TEST_F(VibraTest, AHostThatFailsToGiveTheConfigurationFailsTheCall)
{
    UseApe();
    for (const char* step : {"GetSubsystem", "GetProductDetection", "GetCurrentProduct", "GetConfigurationReader"})
    {
        SCOPED_TRACE(step);
        for (const HRESULT failure : {E_ACCESSDENIED, E_NOINTERFACE})
        {
            host.calls.Fail(step, failure);
            EXPECT_HR(vibra->SetStateWithPriority(7, 1, 0), failure);
            EXPECT_HR(vibra->SetState(1, 50), failure);
        }
        host.calls.Fail(step, S_OK);
    }
    EXPECT_TRUE(phone.TakeRequests().empty());
}

} // namespace
