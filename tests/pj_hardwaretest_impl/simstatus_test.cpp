#include "idl/host/product.h"
#include "idl/simstatus.h"
#include "simulator/thread.h"
#include "tests/support/componenttest.h"

namespace
{

constexpr char kServerKey[] = "/ProductConfiguration/SimTestConfiguration/SimTestServer";
constexpr char kCardStatus[] = "C0 00";
constexpr char kVersion[] = "F0 12 00";
constexpr char kModemInserted[] = "50 34 FF 01 00 00 00";
constexpr char kModemDual[] = "50 34 FF 02 00 00 00";
constexpr char kApeInserted[] = "86 34 FF 01 00 00 00";
constexpr char kApeDual[] = "86 34 FF 02 00 00 00";

class SimStatusTest : public ComponentTest
{
protected:
    HRESULT IsInserted() { return card->IsSimInserted(0x34, 0xFF, &inserted); }
    HRESULT GetDual() { return card->GetDualSimStatus(0x34, 0xFF, &dual); }
    HRESULT GetDual2() { return card->GetDualSimStatus2(0x34, 0xFF, &dual); }
    LONG ServerType() { return Get(card, &ISimStatus4::get_ServerType); }

    void ExpectModemDual() { phone.Expect(0x40, kModemDual).Reply("51 00 01 2C 04 07 00"); }

    CComPtr<ISimStatus4> card = host.Create<ISimStatus4>(CLSID_SimStatus);
    VARIANT_BOOL inserted = 7;
    LONG dual = -1;
};

TEST_F(SimStatusTest, OffersItsInterfaces)
{
    ExpectDualInterfaces(card.Get(), {IID_ISimStatus, IID_ISimStatus2, IID_ISimStatus3, IID_ISimStatus4});
    ExpectConnectionPoint(card.Get(), DIID_ISimStatusEvents);
}

TEST_F(SimStatusTest, TranslatesTheCardStatus)
{
    LONG expected = 0;
    for (const std::string status : {"01", "06", "24", "4B", "1C"})
    {
        phone.Expect(0x09, kCardStatus).Within(5000).Reply("C1 00" + status + "01 00 00 00");
        EXPECT_EQ(Get(card.Query<ISimStatus>(), &ISimStatus::GetSimStatus), expected++);
        EXPECT_EQ(TakeTraces(), (Texts{"CSimStatus::GetSimStatus", "CSimStatus::SimStatusMsgIo"}));
    }

    LONG status = -1;
    phone.Expect(0x09, kCardStatus).Reply("C1 00 02 01 00 00 00");
    EXPECT_HR(card->GetSimStatus(&status), 0x840f0c01);
    ExpectErrorShowsExchange("SIM server", "C1 00 02 01 00 00 00");
    phone.Expect(0x09, kCardStatus).Reply("C1 00");
    EXPECT_HR(card->GetSimStatus(&status), 0x84030016);
    EXPECT_EQ(status, -1);
}

TEST_F(SimStatusTest, TranslatesTheCardTypeWhateverTheStatus)
{
    const std::pair<std::string, LONG> cases[] = {{"01 00", 0}, {"01 80", 1}, {"01 04", 2}, {"01 01", 4},
                                                  {"02 81", 5}, {"01 02", 3}, {"00 80", 3}};
    for (const auto& [type, expected] : cases)
    {
        phone.Expect(0x09, kCardStatus).Reply("C1 00 02" + type + "00 00");
        EXPECT_EQ(Get(card, &ISimStatus::GetSimCardType), expected) << type;
        EXPECT_EQ(TakeTraces(), (Texts{"CSimStatus::GetSimCardType", "CSimStatus::SimStatusMsgIo"}));
    }
}

TEST_F(SimStatusTest, AsksTheApplicationProcessorWhenTheConfigurationSaysSo)
{
    host.SetConfiguration(kServerKey, "APE");
    phone.Expect(0x58, kApeInserted).Reply("87 00 01 85 04 00 00");
    phone.Expect(0x58, kApeDual).Reply("87 00 01 85 04 FE 00");

    EXPECT_HR(IsInserted(), S_OK);
    EXPECT_HR(GetDual2(), S_OK);

    EXPECT_EQ(inserted, VARIANT_TRUE);
    EXPECT_EQ(dual, 0xFE);
    EXPECT_EQ(TakeTraces(), (Texts{"CSimStatus::IsSimInserted", "CSimStatus::ReadRvtApiConfiguration",
                                   "CSimStatus::IsApeSimInserted", "CSimStatus::GetDualSimStatus2",
                                   "CSimStatus::ReadRvtApiConfiguration", "CSimStatus::GetApeDualSimStatus"}));
    EXPECT_EQ(ServerType(), 3);
    EXPECT_EQ(host.calls.Count("GetString"), 1);
}

TEST_F(SimStatusTest, AsksTheModemForAnyOtherValueAndTheLastResultStands)
{
    host.SetConfiguration(kServerKey, "Ape");
    phone.Expect(0x40, kModemDual).Reply("51 00 02 2C 04 01 00 2C 04 02 00");
    phone.Expect(0x40, kVersion).Reply("F0 13 12 00 00 00 00");
    phone.Expect(0x40, kModemInserted).Reply("51 00 02 2C 04 00 00 2C 04 01 00");

    EXPECT_HR(GetDual(), S_OK);
    EXPECT_HR(IsInserted(), S_OK);

    EXPECT_EQ(dual, 2);
    EXPECT_EQ(inserted, VARIANT_FALSE);
    EXPECT_EQ(TakeTraces(), (Texts{"CSimStatus::GetDualSimStatus", "CSimStatus::ReadRvtApiConfiguration",
                                   "CSimStatus::GetCmxDualSimStatus", "CSimStatus::IsSimInserted",
                                   "CSimStatus::ReadRvtApiConfiguration", "CSimStatus::IsCmxSimInserted",
                                   "CSimStatus::QueryTestServerVersion"}));
    EXPECT_EQ(ServerType(), 2);
}

TEST_F(SimStatusTest, WithoutAConfigurationAsksTheModemAndLeavesTheChoiceOpen)
{
    ExpectModemDual();
    EXPECT_HR(GetDual(), S_OK);
    EXPECT_EQ(ServerType(), 1);

    host.SetConfiguration(kServerKey, "APE");
    host.Withhold(IID_IVivovorUzeConfigurationEx);
    ExpectModemDual();
    EXPECT_HR(GetDual(), S_OK);
    EXPECT_EQ(ServerType(), 1);
    EXPECT_TRUE(TakeLoggedErrors().empty());
}

// A host that fails to give the configuration has not said that the modem serves the SIM. The choice stays open.
TEST_F(SimStatusTest, AHostThatFailsToGiveTheConfigurationFailsTheCall)
{
    host.SetConfiguration(kServerKey, "APE");
    for (const char* step : {"GetProductDetection", "GetCurrentProduct", "GetConfigurationReader"})
    {
        SCOPED_TRACE(step);
        for (const HRESULT failure : {E_ACCESSDENIED, E_NOINTERFACE})
        {
            host.calls.Fail(step, failure);
            EXPECT_HR(GetDual(), failure);
            EXPECT_EQ(ServerType(), 1);
        }
        host.calls.Fail(step, S_FALSE);
        ExpectModemDual();
        EXPECT_HR(GetDual(), S_OK);
        EXPECT_EQ(ServerType(), 1);
        host.calls.Fail(step, S_OK);
    }
}

TEST_F(SimStatusTest, AProductChangeDuringTheConfigurationReadLeavesTheChoiceToTheNextCall)
{
    host.SetConfiguration(kServerKey, "APE");
    host.calls.BeforeNext("GetString", [&] { host.ChangeProduct(); });
    phone.Expect(0x58, kApeDual).Reply("87 00 01 85 04 01 00");
    EXPECT_HR(GetDual(), S_OK);
    EXPECT_EQ(ServerType(), 1);

    host.SetConfiguration(kServerKey, "Modem");
    phone.Expect(0x40, kModemDual).Reply("51 00 01 2C 04 02 00");
    EXPECT_HR(GetDual(), S_OK);
    EXPECT_EQ(dual, 2);
    EXPECT_EQ(ServerType(), 2);
}

TEST_F(SimStatusTest, TheClientsServerTypeHoldsOverTheConfiguration)
{
    host.SetConfiguration(kServerKey, "APE");
    ASSERT_HR(card->put_ServerType(7), S_OK);
    EXPECT_EQ(ServerType(), 7);
    EXPECT_EQ(TakeTraces(), (Texts{"CSimStatus::put_ServerType", "CSimStatus::get_ServerType"}));
    ExpectModemDual();
    EXPECT_HR(GetDual(), S_OK);
    EXPECT_EQ(host.calls.Count("GetCurrentProduct"), 0);

    ASSERT_HR(card->put_ServerType(1), S_OK);
    phone.Expect(0x58, kApeDual).Reply("87 00 01 85 04 01 00");
    EXPECT_HR(GetDual(), S_OK);
}

TEST_F(SimStatusTest, TheVersionOfEachPhoneIsAskedOnceAndChoosesTheSubBlockOfTheInsertedQuery)
{
    const std::pair<const char*, std::string> cases[] = {{"F0 13 11 01 00 00 00", "27"}, {"F0 13 11 02 00 00 00", "2C"},
                                                         {"F0 13 12 00 00 00 00", "2C"}, {"F0 13 10 02 00 00 00", "2C"},
                                                         {"F0 13 10 00 00 00 00", "27"}, {nullptr, "2C"},
                                                         {"F0 14 F0 12 00 00 00", "2C"}, {"F0 14 00", "2C"}};
    for (const auto& [version, subBlock] : cases)
    {
        SCOPED_TRACE(version ? version : "no answer");
        host.ChangeProduct();
        auto& query = phone.Expect(0x40, kVersion).Within(2000);
        if (version)
            query.Reply(version);
        for (int call = 0; call < 2; ++call)
        {
            phone.Expect(0x40, kModemInserted).Within(5000).Reply("51 00 01" + subBlock + "04 00 00");
            EXPECT_HR(IsInserted(), S_OK);
        }
        ExpectModemDual();
        EXPECT_HR(GetDual(), S_OK);
    }
}

// A query that never reached the phone, or a version reply cut before the version, tells nothing of its server.
TEST_F(SimStatusTest, AVersionQueryThatWasNotSentOrWasCutFailsTheCallAndIsMadeAgain)
{
    phone.library.Fail("QLNSend", E_ABORT);
    EXPECT_HR(IsInserted(), E_ABORT);
    phone.library.Fail("QLNSend", S_OK);

    for (const char* reply : {"F0 13 10", "F0 13"})
    {
        phone.Expect(0x40, kVersion).Reply(reply);
        EXPECT_HR(IsInserted(), 0x84030016);
        EXPECT_EQ(inserted, 7);
    }

    phone.Expect(0x40, kVersion).Reply("F0 13 10 00 00 00 00");
    phone.Expect(0x40, kModemInserted).Reply("51 00 01 27 04 00 00");
    EXPECT_HR(IsInserted(), S_OK);
}

TEST_F(SimStatusTest, APhoneThatChangesDuringTheVersionQueryIsAskedAgain)
{
    phone.Expect(0x40, kVersion).Reply("F0 13 10 00 00 00 00").Then([&](sim::Conversation&) { host.ChangeProduct(); });
    phone.Expect(0x40, kModemInserted).Reply("51 00 01 2C 04 00 00");
    EXPECT_HR(IsInserted(), 0x840f0c06);

    phone.Expect(0x40, kVersion).Reply("F0 13 12 00 00 00 00");
    phone.Expect(0x40, kModemInserted).Reply("51 00 01 2C 04 00 00");
    EXPECT_HR(IsInserted(), S_OK);
}

TEST_F(SimStatusTest, BothQueriesFailOnAReplyWithoutASoundResult)
{
    const std::pair<const char*, Hr> cases[] = {
        {"87 01 01 85 04 00 00", 0x840f0c01},
        {"87 40 01 85 04 00 00", 0x840f0c02},
        {"87 56 01 85 04 00 00", 0x840f0c03},
        {"87 5E 00", 0x840f0c04},
        {"87 00 00", 0x840f0c05},
        {"87 00 01 2C 04 00 00", 0x840f0c06},
        {"87 00 02 85 04 00 00", 0x840f0c06},
        {"F0 14 86 00", 0x840f0c07},
        {"F0 01 86 00", 0x840f0c07},
        {"F0 17 86", 0x840f0c08},
        {"51 00 01 85 04 00 00", 0x840f0c08},
        {"", 0x840f0c08},
        {"87", 0x840f0c08},
        {"87 00 01 85 04", 0x840f0c08},
        {"87 00", 0x840f0c08}, // cut before its count: no word on the result
    };
    ASSERT_HR(card->put_ServerType(3), S_OK);
    for (const auto& [reply, code] : cases)
    {
        for (const char* request : {kApeInserted, kApeDual})
        {
            SCOPED_TRACE(std::string(request) + " answered by " + reply);
            phone.Expect(0x58, request).Reply(reply);
            EXPECT_HR(request == kApeInserted ? IsInserted() : GetDual2(), code);
            if (code == 0x840f0c05)
                ExpectErrorWithoutExchange();
            else
                ExpectErrorShowsExchange("Application-processor test server", reply);
            EXPECT_EQ(TakeLoggedErrors(), std::vector{code});
        }
    }
}

TEST_F(SimStatusTest, OnlyTheSecondDualQueryTakesAResultThatComesWithStatus40)
{
    phone.Expect(0x40, kModemDual).Reply("51 40 01 2C 04 02 00");
    EXPECT_HR(GetDual2(), S_OK);
    EXPECT_EQ(dual, 2);

    phone.Expect(0x40, kModemDual).Reply("51 40 01 2C 04 03 00");
    EXPECT_HR(GetDual(), 0x840f0c02);
    ExpectErrorShowsExchange("Test server", "51 40 01 2C 04 03 00");
    EXPECT_EQ(dual, 3);
}

// Cut to a byte, 0x134 would ask about the SIM of selector 0x34.
TEST_F(SimStatusTest, RefusesASelectorThatDoesNotFitItsByteBeforeSendingAnything)
{
    for (const LONG serverType : {2, 3})
    {
        ASSERT_HR(card->put_ServerType(serverType), S_OK);
        for (const LONG noByte : {0x134, -1})
        {
            EXPECT_HR(card->IsSimInserted(noByte, 0, &inserted), E_INVALIDARG);
            EXPECT_HR(card->IsSimInserted(0, noByte, &inserted), E_INVALIDARG);
            EXPECT_HR(card->GetDualSimStatus(noByte, 0, &dual), E_INVALIDARG);
            EXPECT_HR(card->GetDualSimStatus2(0, noByte, &dual), E_INVALIDARG);
        }
    }
}

TEST_F(SimStatusTest, RefusesNullPointersWithoutSending)
{
    EXPECT_HR(card->GetSimStatus(nullptr), 0x840f0c00);
    EXPECT_HR(card->GetSimCardType(nullptr), 0x840f0c00);
    EXPECT_HR(card->get_ServerType(nullptr), 0x840f0c00);
    for (const LONG serverType : {2, 3})
    {
        ASSERT_HR(card->put_ServerType(serverType), S_OK);
        EXPECT_HR(card->IsSimInserted(0, 0, nullptr), 0x840f0c00);
        EXPECT_HR(card->GetDualSimStatus(0, 0, nullptr), 0x840f0c00);
        EXPECT_HR(card->GetDualSimStatus2(0, 0, nullptr), 0x840f0c00);
        ExpectErrorWithoutExchange();
    }
}

// A missing result is what the caller hears of first, also when a selector does not fit its byte either.
TEST_F(SimStatusTest, ANullResultIsRefusedBeforeASelectorThatDoesNotFit)
{
    for (const LONG serverType : {2, 3})
    {
        ASSERT_HR(card->put_ServerType(serverType), S_OK);
        EXPECT_HR(card->IsSimInserted(0x134, 0, nullptr), 0x840f0c00);
        EXPECT_HR(card->GetDualSimStatus(0, -1, nullptr), 0x840f0c00);
        EXPECT_HR(card->GetDualSimStatus2(-1, 0x134, nullptr), 0x840f0c00);
        ExpectErrorWithoutExchange();
    }
}

TEST_F(SimStatusTest, ACallBeforeWiringDoesNotUseUpTheVersionQuery)
{
    card = CreateUnwired<ISimStatus4>(CLSID_SimStatus);
    EXPECT_HR(IsInserted(), 0x840e0005);

    host.Wire(card.Get());
    phone.Expect(0x40, kVersion).Reply("F0 13 10 00 00 00 00");
    phone.Expect(0x40, kModemInserted).Reply("51 00 01 27 04 00 00");
    EXPECT_HR(IsInserted(), S_OK);
}

TEST_F(SimStatusTest, ForgetsTheServerOnlyForTheSecondEventWithItsSecondOrThirdFlag)
{
    const struct
    {
        int event;
        VARIANT_BOOL flag1, flag2, flag3;
        LONG serverType;
    } cases[] = {{2, -1, 0, 0, 3}, {1, -1, -1, -1, 3}, {2, 0, -1, 0, 1}, {2, 0, 0, 1, 1}};
    for (const auto& event : cases)
    {
        SCOPED_TRACE(&event - cases);
        ASSERT_HR(card->put_ServerType(3), S_OK);
        host.FireProductEvent(event.event, event.flag1, event.flag2, event.flag3, /*withProduct*/ false);
        EXPECT_EQ(ServerType(), event.serverType);
    }
}

// An object that the host does not tell of another phone reads the configuration and the version at each call; the
// client's own server type is no reading of the phone, and stays.
TEST_F(SimStatusTest, WithoutTheProductsEventsEachCallChoosesAnew)
{
    card.Release();
    host.calls.Fail("AdviseProduct", E_FAIL);
    card = host.Create<ISimStatus4>(CLSID_SimStatus);
    host.SetConfiguration(kServerKey, "APE");
    phone.Expect(0x58, kApeDual).Reply("87 00 01 85 04 FE 00");
    EXPECT_HR(GetDual2(), S_OK);
    EXPECT_EQ(ServerType(), 1);

    host.SetConfiguration(kServerKey, "Modem");
    for (const auto& [version, subBlock] : {std::pair{"F0 13 11 01 00 00 00", "27"}, {"F0 13 12 00 00 00 00", "2C"}})
    {
        SCOPED_TRACE(version);
        host.ChangeProduct();
        phone.Expect(0x40, kVersion).Reply(version);
        phone.Expect(0x40, kModemInserted).Reply(std::string("51 00 01") + subBlock + "04 00 00");
        EXPECT_HR(IsInserted(), S_OK);
        EXPECT_EQ(ServerType(), 1);
    }

    ASSERT_HR(card->put_ServerType(3), S_OK);
    host.ChangeProduct();
    phone.Expect(0x58, kApeDual).Reply("87 00 01 85 04 FE 00");
    EXPECT_HR(GetDual2(), S_OK);
    EXPECT_EQ(ServerType(), 3);
}

TEST_F(SimStatusTest, AdvisesTheProductDetectionOnceAndOnlyWhenWired)
{
    host.Wire(card.Get());
    card = CreateUnwired<ISimStatus4>(CLSID_SimStatus);
    card = {};

    EXPECT_EQ(host.calls.Count("GetProductDetection"), 1);
    EXPECT_EQ(host.calls.Count("AdviseProduct"), 1);
    EXPECT_EQ(host.calls.Count("UnadviseProduct"), 1);
}

TEST_F(SimStatusTest, AFailedAdviseIsSilentAndTriedAgainAtTheNextWiring)
{
    host.calls.Fail("AdviseProduct", E_FAIL);
    card = host.Create<ISimStatus4>(CLSID_SimStatus);
    ASSERT_HR(card->put_ServerType(3), S_OK);
    host.ChangeProduct();
    EXPECT_EQ(ServerType(), 3);

    host.calls.Fail("AdviseProduct", S_OK);
    host.Wire(card.Get());
    host.Wire(card.Get());
    host.ChangeProduct();
    EXPECT_EQ(ServerType(), 1);
    EXPECT_EQ(host.calls.Count("GetProductDetection"), 2);
    EXPECT_EQ(host.calls.Count("AdviseProduct"), 3);
    EXPECT_TRUE(TakeLoggedErrors().empty());

    const int unadvised = host.calls.Count("UnadviseProduct");
    card = {};
    EXPECT_EQ(host.calls.Count("UnadviseProduct"), unadvised + 1);
}

// Two threads may wire an object at once. Each product change would then come twice, and one sink would stay with the
// host after the object has gone.
TEST_F(SimStatusTest, TwoWiringsAtOnceAdviseOnce)
{
    card = CreateUnwired<ISimStatus4>(CLSID_SimStatus);
    const int advised = host.calls.Count("AdviseProduct"), unadvised = host.calls.Count("UnadviseProduct");
    const CKernelHandle secondWired(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    std::optional<sim::Thread> second;
    host.calls.BeforeNext("AdviseProduct", [&] {
        second.emplace([&] {
            host.Wire(card.Get());
            SetEvent(secondWired.get());
        });
        // Bounded, so that a second wiring that waited for this one would fail the test rather than hang it.
        EXPECT_EQ(WaitForSingleObject(secondWired.get(), 30000), WAIT_OBJECT_0);
    });
    host.Wire(card.Get());
    second->Join();

    EXPECT_EQ(host.calls.Count("AdviseProduct"), advised + 1);
    ASSERT_HR(card->put_ServerType(3), S_OK);
    host.ChangeProduct();
    EXPECT_EQ(ServerType(), 1);
    card = {};
    EXPECT_EQ(host.calls.Count("UnadviseProduct"), unadvised + 1);
}

TEST_F(SimStatusTest, AHealthyPhoneAnswersOnBothPaths)
{
    phone.SetStrict(false);
    for (const LONG serverType : {2, 3})
    {
        ASSERT_HR(card->put_ServerType(serverType), S_OK);
        EXPECT_HR(IsInserted(), S_OK);
        EXPECT_EQ(inserted, VARIANT_TRUE);
        EXPECT_HR(GetDual(), S_OK);
    }
    EXPECT_TRUE(TakeLoggedErrors().empty());
}

} // namespace
