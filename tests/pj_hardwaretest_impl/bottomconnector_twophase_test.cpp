#include "idl/host/product.h"
#include "tests/pj_hardwaretest_impl/bottomconnectorfixture.h"

namespace
{

constexpr char kSeparateResultQuery[] = "/ProductConfiguration/BottomConnectorTestConfiguration/SeparateResultQuery";
constexpr char kHighSpeedQuery[] = "50 01 01 4B 08 01 00 03 00 00 00";
constexpr char kTest1AsksForHighSpeed[] = "51 00 01 4D 04 00 43";

class TwoPhaseFixture : public ConnectorFixture
{
protected:
    Results GetResults(const Ids& ids, Hr expected = S_OK)
    {
        CComPtr<IBottomConnectorItems2> results;
        EXPECT_EQ(Hr(twoPhase->GetResults(Tests2(ids).Get(), results.Out())), expected);
        EXPECT_EQ(bool(results), expected == S_OK);
        return Read<IBottomConnectorItem2>(results);
    }

    Results Test(const Ids& ids, Hr expected = S_OK)
    {
        EXPECT_HR(twoPhase->Execute(Tests2(ids).Get()), S_OK);
        return GetResults(ids, expected);
    }

    static void ExpectErrorShowsOnlyTheReply(const std::string& server)
    {
        EXPECT_TRUE(Contains(TakeErrorText(), "\r\nServer: " + server + "\r\nReply: 00,10,00,"));
    }
};

class ConnectorPathTest : public TwoPhaseFixture
{
protected:
    static constexpr int kNowhere = 0, kModem = 0xD7, kApe = 0x58;

    ConnectorPathTest() { phone.SetStrict(false); }

    // The resource on which test 1 is started now.
    int Path()
    {
        EXPECT_HR(twoPhase->Execute(Tests2({1}).Get()), S_OK);
        const auto requests = phone.TakeRequests();
        return requests.empty() ? kNowhere : requests.back().frame.at(3);
    }
};

TEST_F(ConnectorPathTest, WiringTakesAnyTrueFlagButAProductChangeOnlyVariantTrue)
{
    const std::tuple<VARIANT_BOOL, VARIANT_BOOL, int, int> cases[] = {
        {-1, 0, kModem, kModem},  {0, 0, kNowhere, kNowhere}, {0, -1, kApe, kApe},   {-1, -1, kApe, kApe},
        {1, 0, kModem, kNowhere}, {0, 1, kApe, kNowhere},     {-1, 1, kApe, kModem},
    };
    for (const auto& [cmx, sos, afterWiring, afterChange] : cases)
    {
        SCOPED_TRACE(testing::Message() << cmx << ", " << sos);
        host.SetTestFlags(cmx, sos);
        host.Wire(twoPhase.Get());
        EXPECT_EQ(Path(), afterWiring);
        host.FireProductEvent(2, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE);
        EXPECT_EQ(Path(), afterChange);
    }
}

// The wiring has read the old product's first flag when another phone is connected.
TEST_F(ConnectorPathTest, AProductChangeDuringTheWiringOutweighsTheProductThatTheWiringRead)
{
    const std::tuple<VARIANT_BOOL, VARIANT_BOOL, int> cases[] = {{-1, 0, kModem}, {0, 0, kNowhere}};
    for (const auto& [cmx, sos, path] : cases)
    {
        SCOPED_TRACE(testing::Message() << cmx << ", " << sos);
        host.SetTestFlags(VARIANT_FALSE, VARIANT_TRUE);
        host.calls.BeforeNext("GetSosTestFlag", [&] { ChangeProduct(cmx, sos); });
        host.Wire(twoPhase.Get());
        EXPECT_EQ(Path(), path);
    }
}

TEST_F(ConnectorPathTest, AProductThatIsMissingIsNotTested)
{
    host.FireProductEvent(2, VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE, false);
    EXPECT_HR(twoPhase->Initialize(), S_OK);
    EXPECT_EQ(Test({1, 0x1001}), Results{});
    EXPECT_HR(twoPhase->Deinitialize(), S_OK);
    EXPECT_TRUE(phone.TakeRequests().empty());
}

// A flag that cannot be read tells nothing of the product, so no path is taken from it: each two-phase call reads the
// flags again and fails with the host's code while it cannot. The USB test does not need them.
TEST_F(ConnectorPathTest, AProductWhoseFlagsCannotBeReadIsAskedAgainAtTheNextTest)
{
    for (const char* flag : {"GetCmxTestFlag", "GetSosTestFlag"})
    {
        SCOPED_TRACE(flag);
        host.calls.Fail(flag, E_FAIL);
        ChangeProduct(VARIANT_TRUE, VARIANT_FALSE);
        EXPECT_HR(twoPhase->Initialize(), E_FAIL);
        EXPECT_HR(twoPhase->Execute(Tests2({1}).Get()), E_FAIL);
        GetResults({1}, E_FAIL);
        host.Wire(twoPhase.Get());
        EXPECT_HR(twoPhase->Deinitialize(), E_FAIL);
        EXPECT_TRUE(phone.TakeRequests().empty());
        EXPECT_HR(usb->RunUsbTest(1, 0), S_OK);
        phone.TakeRequests();

        host.calls.Fail(flag, S_OK);
        EXPECT_EQ(Path(), kModem);
        ChangeProduct(VARIANT_FALSE, VARIANT_TRUE);
    }
}

// Until then the object does not know the product, and would run nothing.
TEST_F(ConnectorPathTest, AnObjectWiredWithoutAStreamFailsItsTestsUntilTheStreamOpens)
{
    host.SetTestFlags(VARIANT_TRUE, VARIANT_FALSE);
    phone.library.Fail("QLNRegister", E_ACCESSDENIED);
    twoPhase = host.Create<IBottomConnectorTest2>(CLSID_BottomConnectorTest);
    EXPECT_HR(twoPhase->Initialize(), E_ACCESSDENIED);
    EXPECT_HR(twoPhase->Execute(Tests2({1}).Get()), E_ACCESSDENIED);
    GetResults({1}, E_ACCESSDENIED);
    EXPECT_HR(twoPhase->Deinitialize(), E_ACCESSDENIED);
    host.Reconnect();
    EXPECT_HR(twoPhase->Execute(Tests2({1}).Get()), E_ACCESSDENIED);
    EXPECT_TRUE(phone.TakeRequests().empty());

    phone.library.Fail("QLNRegister", S_OK);
    // The USB test's outcome comes only on the stream that the set-up opens.
    EXPECT_HR(twoPhase.Query<IBottomConnectorTest3>()->RunUsbTest(1, 0), S_OK);
    EXPECT_EQ(phone.Clients(), (Texts{"USB Test", "class CBottomConnectorTest"}));
    EXPECT_EQ(Path(), kModem);
    ChangeProduct(VARIANT_FALSE, VARIANT_TRUE);
    EXPECT_EQ(Path(), kApe);
}

// Without the product's events the object would test the next phone on this one's path.
TEST_F(ConnectorPathTest, EachTestAsksForTheProductsEventsUntilTheHostTakesTheSink)
{
    host.SetTestFlags(VARIANT_TRUE, VARIANT_FALSE);
    host.calls.Fail("AdviseProduct", E_FAIL);
    twoPhase = host.Create<IBottomConnectorTest2>(CLSID_BottomConnectorTest);
    EXPECT_HR(twoPhase->Initialize(), E_FAIL);
    EXPECT_HR(twoPhase->Execute(Tests2({1}).Get()), E_FAIL);
    GetResults({1}, E_FAIL);
    EXPECT_TRUE(phone.TakeRequests().empty());

    host.calls.Fail("AdviseProduct", S_OK);
    EXPECT_EQ(Path(), kModem);
    ChangeProduct(VARIANT_FALSE, VARIANT_TRUE);
    EXPECT_EQ(Path(), kApe);
}

TEST_F(ConnectorPathTest, BothPathsRefuseBadArgumentsWithoutSending)
{
    for (const VARIANT_BOOL sos : {VARIANT_TRUE, VARIANT_FALSE})
    {
        ChangeProduct(VARIANT_TRUE, sos);
        for (const LONG id : {3, 0x1003, 0x1009, 0x2001, 0x10001})
        {
            SCOPED_TRACE(id);
            EXPECT_HR(twoPhase->Execute(Tests2({1, 0x1001, id}).Get()), 0x840f0e05);
            GetResults({1, 0x1001, id}, 0x840f0e05);
        }
    }
    CComPtr<IBottomConnectorItems2> results;
    EXPECT_HR(twoPhase->Execute(nullptr), 0x840f0e00);
    EXPECT_HR(twoPhase->GetResults(nullptr, results.Out()), 0x840f0e00);
    EXPECT_HR(twoPhase->GetResults(Tests2({}).Get(), nullptr), 0x840f0e00);
    EXPECT_TRUE(phone.TakeRequests().empty());
}

TEST_F(ConnectorPathTest, AHealthyPhonePassesOnBothPathsThroughTheThirdInterface)
{
    twoPhase = usb.Get();
    for (const VARIANT_BOOL sos : {VARIANT_TRUE, VARIANT_FALSE})
    {
        ChangeProduct(VARIANT_TRUE, sos);
        EXPECT_HR(twoPhase->Initialize(), S_OK);
        for (const LONG id : {1, 0x1005, 0x1006})
            EXPECT_EQ(Test({id}), (Results{{id, 0}}));
        EXPECT_EQ(Test({0x1007}), (Results{{0x1007, 6}}));
        EXPECT_EQ(Test({0x1002}), (sos ? Results{} : Results{{0x1002, 0}}));
        EXPECT_HR(twoPhase->Deinitialize(), S_OK);
    }
}

using ConnectorSosTest = TwoPhaseFixture;

TEST_F(ConnectorSosTest, TheLastIdDecidesWhatIsStarted)
{
    const std::pair<Ids, const char*> cases[] = {
        {{}, "50 00 00"},
        {{1, 0}, "50 00 00"},
        {{1, 0x1007}, "50 02 00"},
        {{1, 0x1005, 0x1001}, "50 03 00"},
        {{0x1006}, "50 04 00"},
        {{0x1005, 0x1001, 1}, "50 01 01 4B 08 02 00 05 01 00 00"},
        {{0, 2}, "50 01 01 4B 08 02 00 00 02 00 00"},
    };
    for (const auto& [ids, request] : cases)
    {
        phone.Expect(0x58, request);
        EXPECT_HR(twoPhase->Execute(Tests2(ids).Get()), S_OK);
    }
    EXPECT_HR(twoPhase->Execute(Tests2(Ids(249, 1)).Get()), 0x840f0e05);
    EXPECT_HR(twoPhase->Initialize(), S_OK);
    EXPECT_HR(twoPhase->Deinitialize(), S_OK);
    EXPECT_TRUE(phone.TakeWaits().empty());
}

TEST_F(ConnectorSosTest, ReadsResultsFromTheStatusOrFromTheSubBlocks)
{
    const std::tuple<Ids, const char*, Results> cases[] = {
        {Ids{}, "51 00 00", {}},
        {Ids{}, "51 40 00", {{0, 1}}},
        // Only the last id's selection was started, and a test passes under its id only by its own selection.
        {{0x1005, 2, 0x1006, 0x1007}, "51 00 00", {{0, 0}}},
        {{0x1005, 0x1006}, "51 00 00", {{0x1006, 0}}},
        {{1, 2, 0x1005}, "51 00 00", {{0x1005, 0}}},
        {{0x1006, 0}, "51 00 00", {{0, 0}, {0, 0}}},
        {{0x1005, 1}, "51 00 00", {{0, 0}, {0, 0}}},
        {Ids(101, 1), "51 00 00", Results(101, {0, 0})},
        {{0x1006, 0, 0x1005}, "51 40 00", {{0x1006, 1}, {0, 1}, {0x1005, 1}}},
        {{2}, "51 00 03 4C 04 00 40 4C 04 00 41 4C FF FF 00", {{2, 1}, {2, 0}}},
        {{1}, "51 00 03 4D 04 00 00 4D 04 00 54 4D 04 00 55", {{1, 0}, {1, 3}, {1, 2}}},
        {{1}, "51 00 03 4D 04 00 5C 4D 04 00 5D 4D 04 00 40", {{1, 4}, {1, 5}, {1, 1}}},
        {{0x1007}, "51 00 03 7B 04 00 00 7B 04 00 40 7B 04 00 01", {{0x1007, 6}, {0x1007, 7}, {0x1007, 1}}},
    };
    for (const auto& [ids, reply, results] : cases)
    {
        SCOPED_TRACE(reply);
        phone.ExpectAny().Within(5000).Reply(reply);
        EXPECT_EQ(Test(ids), results);
    }
}

// A late answer to an earlier request (transaction id 00), or one from another server, is passed over.
TEST_F(ConnectorSosTest, TakesOnlyTheAnswerToWhatItStarted)
{
    for (const char* other : {"00 10 00 58 00 06 ?? 00 00 51 00 00", "00 10 00 47 00 06 ?? 00 ?? 51 00 00"})
    {
        SCOPED_TRACE(other);
        phone.Expect(0x58, "50 03 00").ReplyFrame(other).Reply("51 40 00");
        EXPECT_EQ(Test({0x1005}), (Results{{0x1005, 1}}));
    }
}

TEST_F(ConnectorSosTest, ABadOrShortAnswerGivesNoResults)
{
    const std::pair<const char*, Hr> cases[] = {
        {"51 02 00", 0x840f0e0b}, {"51 03 00", 0x840f0e0c},          {"51 04 00", 0x840f0e0a},
        {"51 15 00", 0x840f0e0d}, {"51 40 00", 0x840f0e07},          {"51 44 00", 0x840f0e06},
        {"51 05 00", 0x840f0e01}, {"52 00 00", 0x840f0e01},          {"51", 0x840f0e01},
        {"51 00", 0x840f0e01},    {"51 00 01 4D 04 00", 0x840f0e01}, {"51 00 02 4D 04 00 00 10 04 00 00", 0x840f0e08},
    };
    for (const auto& [reply, code] : cases)
    {
        SCOPED_TRACE(reply);
        phone.ExpectAny().Reply(reply);
        Test({0x1005, 1}, code);
        ExpectErrorShowsOnlyTheReply(kApeServer);
        EXPECT_EQ(TakeLoggedErrors(), std::vector{code});
    }
    phone.ExpectAny().Reply("F0 17 50");
    Test({1}, 0x8403002e);
    GetResults({1}, sim::kTimeout);
}

TEST_F(ConnectorSosTest, TheHighSpeedResultFollowsTheOtherResults)
{
    phone.ExpectAny().Reply("51 00 02 4D 04 00 43 4C 04 00 40");
    phone.Expect(0x58, kHighSpeedQuery).Reply("51 00 02 4D 04 00 5D 4D 04 00 43");

    EXPECT_EQ(Test({1, 2}), (Results{{2, 1}, {1, 5}, {1, 1}}));
    EXPECT_EQ(TakeTraces(), (Texts{"CBottomConnectorTest::Execute", "CBottomConnectorTest::ExecuteSosUsbTest",
                                   "CBottomConnectorTest::GetResults", "CBottomConnectorTest::GetSosResults",
                                   "CBottomConnectorTest::GetSosHsUsbTestResults"}));
    // The query is made once.
    phone.ExpectAny().Reply("51 00 01 4C 04 00 00");
    EXPECT_EQ(Test({1, 2}), (Results{{2, 0}}));
}

TEST_F(ConnectorSosTest, AFailedHighSpeedQueryGivesNoResultsAndEndsWithTheNextExecute)
{
    const std::pair<const char*, Hr> cases[] = {
        {"51 02 00", 0x840f0e0b},          {"51 40 00", 0x840f0e07}, {"51 05 00", 0x840f0e07},
        {"52 00 00", 0x840f0e01},          {"51 00 00", 0x840f0e0e}, {"51 00 01 4C 04 00 00", 0x840f0e08},
        {"51 00 01 4D 04 00", 0x840f0e01},
    };
    for (const auto& [reply, code] : cases)
    {
        SCOPED_TRACE(reply);
        phone.ExpectAny().Reply(kTest1AsksForHighSpeed);
        phone.Expect(0x58, kHighSpeedQuery).Reply(reply);
        Test({1}, code);
        ExpectErrorShowsExchange(kApeServer, reply);
    }
    phone.ExpectAny().Reply("51 00 01 4D 04 00 00");
    EXPECT_EQ(Test({1}), (Results{{1, 0}}));
}

class ConnectorCmxTest : public TwoPhaseFixture
{
protected:
    ConnectorCmxTest() { ChangeProduct(VARIANT_TRUE, VARIANT_FALSE); }

    // The modem answers these requests only once the last one has come, each with its own request's transaction id.
    void ExpectAnsweredAtTheEnd(const std::vector<std::pair<std::string, std::string>>& exchanges)
    {
        auto held = std::make_shared<std::vector<sim::Bytes>>();
        sim::Expectation* last = nullptr;
        for (const auto& [request, reply] : exchanges)
        {
            last = &phone.Expect(0xD7, request).Then([held, reply](sim::Conversation& conversation) {
                sim::Conversation answered(conversation.Request());
                answered.Reply(reply);
                held->push_back(answered.answers.front());
            });
        }
        last->Then([held](sim::Conversation& conversation) { conversation.answers = *held; });
    }
};

TEST_F(ConnectorCmxTest, InitializeAndDeinitializeAreStartAndStop)
{
    phone.Expect(0xD7, "09 1B 20 01").Reply("0A 1B 00 21 01");
    EXPECT_HR(twoPhase->Initialize(), S_OK);
    EXPECT_EQ(TakeTraces(), (Texts{"CBottomConnectorTest::Initialize", "CBottomConnectorTest::Start"}));

    phone.Expect(0xD7, "09 1B 20 00").Reply("0A 1B 00 21");
    EXPECT_HR(twoPhase->Deinitialize(), 0x840f0e04);
    EXPECT_EQ(TakeLoggedErrors(), std::vector<Hr>{0x840f0e04});
}

TEST_F(ConnectorCmxTest, GroupResultsAreQueriedUnlessTheConfigurationSaysOtherwise)
{
    const auto expectTest = [&](bool queried) {
        phone.Expect(0xD7, "09 1B 24 05").Reply(queried ? "0A 1B 00 25 01 04" : "0A 1B 00 25 01 01");
        if (queried)
            phone.Expect(0xD7, "09 1B 24 85").Reply("0A 1B 00 25 01 01");
        EXPECT_EQ(Test({0x1004, 0, 2, 0x1001}), (Results{{0x1001, 0}, {0x1004, 1}}));
    };
    expectTest(true);
    host.SetConfiguration(kSeparateResultQuery, "1");
    expectTest(false);
    host.SetConfiguration(kSeparateResultQuery, "true");
    expectTest(true);
    host.SetConfiguration(kSeparateResultQuery, "0");
    expectTest(false);
    host.Withhold(IID_IVivovorUzeConfiguration);
    expectTest(true);
    EXPECT_TRUE(TakeLoggedErrors().empty());
}

// A host that fails to give the configuration has not said how the modem gives the group's results.
TEST_F(ConnectorCmxTest, AHostThatFailsToGiveTheConfigurationFailsTheStart)
{
    host.SetConfiguration(kSeparateResultQuery, "0");
    for (const char* step : {"GetProductDetection", "GetCurrentProduct", "GetConfigurationReader"})
    {
        SCOPED_TRACE(step);
        for (const HRESULT failure : {E_ACCESSDENIED, E_NOINTERFACE})
        {
            host.calls.Fail(step, failure);
            EXPECT_HR(twoPhase->Execute(Tests2({0x1004}).Get()), failure);
        }
        host.calls.Fail(step, S_FALSE);
        phone.Expect(0xD7, "09 1B 24 04").Reply("0A 1B 00 25 01 04");
        EXPECT_HR(twoPhase->Execute(Tests2({0x1004}).Get()), S_OK);
        host.calls.Fail(step, S_OK);
    }
}

TEST_F(ConnectorCmxTest, AGroupWhoseResultsAreQueriedNeedsNoPassMaskToStart)
{
    phone.Expect(0xD7, "09 1B 24 03").Reply("0A 1B 00 25 01");
    phone.Expect(0xD7, "09 1B 24 83").Reply("0A 1B 00 25 01 02");

    EXPECT_EQ(Test({0x1001, 0x1002}), (Results{{0x1001, 1}, {0x1002, 0}}));
}

TEST_F(ConnectorCmxTest, StartsAndReadsTheTestsInAFixedOrder)
{
    host.SetConfiguration(kSeparateResultQuery, "0");
    ExpectAnsweredAtTheEnd({{"09 1B 24 0A", "0A 1B 00 25 01 08"},
                            {"09 1B 26 00", "0A 1B 00 27 01"},
                            {"09 1B 28", "0A 1B 00 29 01 01"},
                            {"09 1B 2C", "0A 1B 00 2D 01"}});

    EXPECT_EQ(Test({1, 0x1007, 0x1005, 0x1006, 0x1008, 0x1002}),
              (Results{{0x1002, 1}, {0x1008, 0}, {0x1006, 0}, {0x1007, 7}, {1, 0}}));
}

// A late answer from an earlier run (transaction id 00) names the same command, and would pass the test.
TEST_F(ConnectorCmxTest, TakesOnlyTheAnswerToWhatExecuteStarted)
{
    host.SetConfiguration(kSeparateResultQuery, "0");
    const std::tuple<LONG, const char*, const char*, const char*, LONG> cases[] = {
        {1, "09 1B 2C", "00 10 00 D7 00 08 ?? 00 00 0A 1B 00 2D 01", "0A 1B 00 2D 00", 1},
        {0x1005, "09 1B 26 01", "00 10 00 D7 00 08 ?? 00 00 0A 1B 00 27 01", "0A 1B 00 27 00", 1},
        {0x1007, "09 1B 28", "00 10 00 D7 00 09 ?? 00 00 0A 1B 00 29 01 00", "0A 1B 00 29 01 01", 7},
        {0x1001, "09 1B 24 01", "00 10 00 D7 00 09 ?? 00 00 0A 1B 00 25 01 01", "0A 1B 00 25 01 00", 1},
    };
    for (const auto& [id, request, stale, answer, result] : cases)
    {
        SCOPED_TRACE(id);
        phone.Expect(0xD7, request).ReplyFrame(stale).Reply(answer);
        EXPECT_EQ(Test({id}), (Results{{id, result}}));
    }
}

using ConnectorPairingTest = TwoPhaseFixture;

// Only the request that started a test has its answer, so results for other tests are not read from it.
TEST_F(ConnectorPairingTest, ATestThatExecuteDidNotStartHasNoResult)
{
    host.SetConfiguration(kSeparateResultQuery, "0");
    const std::tuple<VARIANT_BOOL, Ids, const char*, const char*, Ids> cases[] = {
        {VARIANT_FALSE, {0x1006}, "09 1B 26 00", "0A 1B 00 27 01", {0x1005}},
        {VARIANT_FALSE, {0x1001, 0x1004}, "09 1B 24 05", "0A 1B 00 25 01 05", {0x1001}},
        {VARIANT_TRUE, {1}, "50 01 01 4B 08 01 00 01 00 00 00", "51 00 00", {0x1005}},
        {VARIANT_TRUE, {1, 2}, "50 01 01 4B 08 02 00 01 02 00 00", "51 00 00", {2, 1}},
        {VARIANT_TRUE, {1, 2}, "50 01 01 4B 08 02 00 01 02 00 00", "51 00 00", {1}},
    };
    for (const auto& [sos, started, request, answer, asked] : cases)
    {
        SCOPED_TRACE(request);
        ChangeProduct(VARIANT_TRUE, sos);
        phone.Expect(sos ? 0x58 : 0xD7, request).Reply(answer);
        EXPECT_HR(twoPhase->Execute(Tests2(started).Get()), S_OK);
        GetResults(asked, 0x840f0e08);
        EXPECT_EQ(TakeLoggedErrors(), std::vector<Hr>{0x840f0e08});
    }
}

// A run on one phone has no results on the next: neither the answer that it queued nor the results that the modem
// holds for it.
TEST_F(ConnectorPairingTest, ANewPhoneHasNoResultsOfTheRunOnThePreviousOne)
{
    const std::tuple<VARIANT_BOOL, Ids, const char*, const char*> cases[] = {
        {VARIANT_FALSE, {0x1001}, "09 1B 24 01", "0A 1B 00 25 01"},
        {VARIANT_TRUE, {0x1005}, "50 03 00", "51 00 00"},
    };
    for (const auto& [sos, ids, request, answer] : cases)
    {
        SCOPED_TRACE(request);
        ChangeProduct(VARIANT_TRUE, sos);
        phone.Expect(sos ? 0x58 : 0xD7, request).Reply(answer);
        EXPECT_HR(twoPhase->Execute(Tests2(ids).Get()), S_OK);
        ChangeProduct(VARIANT_TRUE, sos);
        GetResults(ids, 0x840f0e08);
        EXPECT_EQ(TakeLoggedErrors(), std::vector<Hr>{0x840f0e08});
    }
    phone.Expect(0xD7, "09 1B 24 01").Reply("0A 1B 00 25 01");
    phone.Expect(0xD7, "09 1B 24 81").Reply("0A 1B 00 25 01 01");
    ChangeProduct(VARIANT_TRUE, VARIANT_FALSE);
    EXPECT_EQ(Test({0x1001}), (Results{{0x1001, 0}}));
}

// Only a group that the last Execute started, whole, has a result: the modem keeps the pass mask of an earlier run,
// which is not this one's. So nothing is asked for a group that was not started, or whose Execute went wrong.
TEST_F(ConnectorCmxTest, AGroupThatTheLastExecuteDidNotStartIsNotAskedFor)
{
    const auto expectNoResult = [&](bool queried) {
        SCOPED_TRACE(queried ? "queried" : "awaited");
        TakeLoggedErrors();
        phone.TakeWaits();
        GetResults({0x1001, 0x1004}, 0x840f0e08);
        EXPECT_EQ(TakeLoggedErrors(), std::vector<Hr>{0x840f0e08});
        EXPECT_TRUE(phone.TakeWaits().empty());
    };
    const auto failNextSend = [&](sim::Conversation&) { phone.library.Fail("QLNSend", E_ABORT); };
    const std::tuple<bool, Ids, std::function<void()>, Hr> cases[] = {
        {true, {0x1005}, [&] { phone.Expect(0xD7, "09 1B 26 01"); }, S_OK},
        {true, {0x1001}, [&] { phone.Expect(0xD7, "09 1B 24 01").Reply("0A 1B 00 25 01"); }, S_OK},
        {true, {0x1001, 0x1004, 0x2001}, [] {}, 0x840f0e05},
        {true, {0x1001, 0x1004}, [&] { phone.library.Fail("QLNSend", E_ABORT); }, E_ABORT},
        {true, {0x1001, 0x1004}, [&] { phone.Expect(0xD7, "09 1B 24 05").Reply("0A 1B 00 25 00"); }, 0x840f0e04},
        {true,
         {0x1001, 0x1004, 0x1005},
         [&] { phone.Expect(0xD7, "09 1B 24 05").Then(failNextSend).Reply("0A 1B 00 25 01"); },
         E_ABORT},
        {false, {0x1001, 0x1004, 0x1005}, [&] { phone.Expect(0xD7, "09 1B 24 05").Then(failNextSend); }, E_ABORT},
    };

    expectNoResult(true); // nothing started since the wiring
    for (const auto& [queried, ids, expect, executed] : cases)
    {
        SCOPED_TRACE(testing::PrintToString(executed));
        host.SetConfiguration(kSeparateResultQuery, queried ? "true" : "0");
        phone.Expect(0xD7, "09 1B 24 05").Reply("0A 1B 00 25 01 05");
        EXPECT_HR(twoPhase->Execute(Tests2({0x1004, 0x1001}).Get()), S_OK);
        expect();
        EXPECT_HR(twoPhase->Execute(Tests2(ids).Get()), executed);
        phone.library.Fail("QLNSend", S_OK);
        expectNoResult(queried);
    }
}

TEST_F(ConnectorCmxTest, EachStartDropsTheAnswersBeforeIt)
{
    phone.Expect(0xD7, "09 1B 26 01").Reply("0A 1B 00 27 01");
    phone.Expect(0xD7, "09 1B 2C").Reply("0A 1B 00 2D 01");

    Test({0x1005, 1}, sim::kTimeout);
}

TEST_F(ConnectorCmxTest, ASingleTestFailsOnAnythingButItsConfirmation)
{
    const std::pair<LONG, const char*> cases[] = {
        {1, "0A 1B 00 2D 00"},
        {1, "0A 1C"},
        {1, ""},
        {1, "0B 1B 00 2D 01"},
        {0x1005, "0A 1B 00 27 02"},
        {0x1006, "0A 1B 00 2D 01"},
        {0x1007, "0A 1B 00 29 01 02"},
    };
    for (const auto& [id, reply] : cases)
    {
        SCOPED_TRACE(reply);
        phone.ExpectAny().Reply(reply);
        EXPECT_EQ(Test({id}), (Results{{id, 1}}));
    }
    phone.ExpectAny().Reply("F0 17 09");
    Test({1}, 0x8403002e);
}

// An answer that ends before the modem has confirmed the test or not tells no result: a good phone would fail.
TEST_F(ConnectorCmxTest, AnAnswerThatEndsBeforeItsVerdictIsAnError)
{
    const std::pair<LONG, const char*> cases[] = {
        {1, "0A 1B 00 2D"}, {1, "0A 1B 00"}, {0x1005, "0A 1B 00 27"}, {0x1006, "0A 1B"}, {0x1006, "0A"},
    };
    for (const auto& [id, reply] : cases)
    {
        SCOPED_TRACE(reply);
        phone.ExpectAny().Reply(reply);
        Test({id}, 0x840f0e08);
        ExpectErrorShowsOnlyTheReply(kModemServer);
    }
    phone.ExpectAny().Reply("0A 1B 00 2D 01");
    EXPECT_EQ(Test({1}), (Results{{1, 0}}));
}

TEST_F(ConnectorCmxTest, AnAnswerWithoutItsValueIsAnError)
{
    phone.ExpectAny().Reply("0A 1B 00 29 01");
    Test({0x1007}, 0x840f0e08);
    ExpectErrorShowsOnlyTheReply(kModemServer);

    phone.Expect(0xD7, "09 1B 24 01").Reply("0A 1B 00 25 00 01");
    EXPECT_HR(twoPhase->Execute(Tests2({0x1001, 1}).Get()), 0x840f0e04);
    phone.Expect(0xD7, "09 1B 24 01").Reply("0A 1B 00 25 01");
    EXPECT_HR(twoPhase->Execute(Tests2({0x1001}).Get()), S_OK);
    phone.Expect(0xD7, "09 1B 24 81").Reply("0A 1B 00 25 01");
    GetResults({0x1001}, 0x840f0e08);
    ExpectErrorShowsExchange(kModemServer, "0A 1B 00 25 01");

    host.SetConfiguration(kSeparateResultQuery, "0");
    phone.ExpectAny().Reply("0A 1B 00 23 01 01");
    Test({0x1001}, 0x840f0e08);
    ExpectErrorShowsOnlyTheReply(kModemServer);
}

} // namespace
