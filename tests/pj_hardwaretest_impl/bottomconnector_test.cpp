#include "com/automation.h"
#include "tests/pj_hardwaretest_impl/bottomconnectorfixture.h"

namespace
{

constexpr char kAllTests[] = "50 00 00";
constexpr char kTests1And2[] = "50 01 01 4B 08 02 00 01 02 00 00";

std::string Repeated(const char* hex, int count)
{
    std::string text;
    for (; count > 0; --count)
        text += hex;
    return text;
}

class ConnectorRunTest : public ConnectorFixture
{
protected:
    Results Run(const Ids& ids, Hr expected = S_OK)
    {
        CComPtr<IBottomConnectorItems> results;
        EXPECT_EQ(Hr(oneCall->Run(Tests(ids).Get(), results.Out())), expected);
        EXPECT_EQ(bool(results), expected == S_OK);
        return Read<IBottomConnectorItem>(results);
    }
};

TEST_F(ConnectorRunTest, OffersItsInterfaces)
{
    ExpectDualInterfaces(oneCall.Get(),
                         {IID_IBottomConnectorTest, IID_IBottomConnectorTest2, IID_IBottomConnectorTest3});
    ExpectConnectionPoint(oneCall.Get(), DIID_IBottomConnectorTestEvents);
}

TEST_F(ConnectorRunTest, RunsTheApplicationProcessorAndThenBothModemGroups)
{
    phone.Expect(0x58, "50 01 01 4B 08 02 00 02 01 00 00").Within(5000).Reply("51 00 02 4D 04 00 55 4C 04 00 40");
    phone.Expect(0xD7, "09 1B 22 09").Reply("0A 1B 00 23 01 03");
    phone.Expect(0xD7, "09 1B 24 06").Reply("0A 1B 77 25 01 04");

    EXPECT_EQ(Run({0x2004, 0x1008, 2, 0x2002, 0x1001, 1, 0x1008}),
              (Results{{1, 2}, {2, 4}, {0x1001, 0}, {0x1008, 8}, {0x2002, 10}, {0x2004, 0}}));
}

TEST_F(ConnectorRunTest, EachFailedModemTestHasItsOwnCode)
{
    phone.Expect(0xD7, "09 1B 22 0F").Reply("0A 1B 00 23 01 F0");
    phone.Expect(0xD7, "09 1B 24 07").Reply("0A 1B 00 25 01 00");

    EXPECT_EQ(Run({0x1001, 0x1002, 0x1004, 0x1008, 0x2001, 0x2002, 0x2004}),
              (Results{{0x1001, 5}, {0x1002, 6}, {0x1004, 7}, {0x1008, 8}, {0x2001, 9}, {0x2002, 10}, {0x2004, 11}}));
}

TEST_F(ConnectorRunTest, AnEmptyCollectionRunsAllTestsOfTheApplicationProcessor)
{
    const std::pair<const char*, Results> cases[] = {
        {"51 00 00", {{0, 0}}},
        {"51 40 00", {{0, 1}}},
        {"51 00 03 10 04 00 00 4D 04 00 00 4C 04 00 00", {{1, 0}, {2, 0}}},
        {"51 00 04 4D 04 00 54 4D 04 00 5C 4D 04 00 43 4C 04 00 41", {{1, 3}, {1, 1}, {1, 1}}},
    };
    for (const auto& [reply, results] : cases)
    {
        SCOPED_TRACE(reply);
        phone.Expect(0x58, kAllTests).Reply(reply);
        EXPECT_EQ(Run({}), results);
        EXPECT_EQ(TakeTraces(), (Texts{"CBottomConnectorTest::CreateConnectorItems", "CBottomConnectorTest::Run",
                                       "CBottomConnectorTest::SendAndWaitSosResponse"}));
    }
}

TEST_F(ConnectorRunTest, TheTestListIsPaddedAndGrowsUpToItsLengthByte)
{
    phone.Expect(0x58, "50 01 01 4B 08 04 00 00 01 02 00").Reply("51 00 00");
    Run({0, 1, 2, 0});
    phone.Expect(0x58, "50 01 01 4B 0C 05 00 01 01 01 01 02 00 00 00").Reply("51 00 00");
    Run({1, 1, 1, 1, 2});

    phone.Expect(0x58, "50 01 01 4B FC F8 00" + Repeated(" 02", 248)).Reply("51 00 F8" + Repeated(" 4C 04 00 40", 248));
    EXPECT_EQ(Run(Ids(248, 2)), Results(248, {2, 4}));
    Run(Ids(249, 2), 0x840f0e05);
}

TEST_F(ConnectorRunTest, RefusesBadArgumentsWithoutSending)
{
    for (const LONG id : {3, -2, 0x1000, 0x1003, 0x1005, 0x2008, 0x11001})
    {
        SCOPED_TRACE(id);
        Run({1, 0x1001, id}, 0x840f0e05);
        ExpectErrorWithoutExchange();
        EXPECT_EQ(TakeLoggedErrors(), std::vector<Hr>{0x840f0e05});
    }
    CComPtr<IBottomConnectorItems> results;
    EXPECT_HR(oneCall->Run(nullptr, results.Out()), 0x840f0e00);
    EXPECT_HR(oneCall->Run(Tests({}).Get(), nullptr), 0x840f0e00);
    EXPECT_HR(oneCall->CreateConnectorItems(nullptr), E_POINTER);
}

TEST_F(ConnectorRunTest, ABadOrShortAnswerOfTheApplicationProcessorEndsTheRun)
{
    const std::pair<const char*, Hr> cases[] = {
        {"51 40 00", 0x840f0e07}, {"51 44 00", 0x840f0e06},
        {"51 02 00", 0x840f0e01}, {"52 00 00", 0x840f0e01},
        {"", 0x840f0e01},         {"51", 0x840f0e01},
        {"51 00", 0x840f0e01},    {"51 00 02 4D 04 00 00 4C 04 00", 0x840f0e01},
    };
    for (const auto& [reply, code] : cases)
    {
        SCOPED_TRACE(reply);
        phone.Expect(0x58, kTests1And2).Reply(reply);
        Run({1, 2, 0x1001}, code);
        ExpectErrorShowsExchange(kApeServer, reply);
        EXPECT_EQ(TakeLoggedErrors(), std::vector{code});
    }
}

TEST_F(ConnectorRunTest, AGroupThatTheModemDoesNotConfirmEndsTheRun)
{
    for (const char* reply :
         {"0B 1B 00 23 01 01", "0A 1C 00 23 01 01", "0A 1B 00 25 01 01", "0A 1B 00 23 00 01", "0A 1B 00 23 01", ""})
    {
        SCOPED_TRACE(reply);
        phone.Expect(0xD7, "09 1B 22 01").Reply(reply);
        Run({0x1001, 0x2001}, 0x840f0e04);
        ExpectErrorShowsExchange(kModemServer, reply);
    }
}

TEST_F(ConnectorRunTest, SilenceAndMissingAuthenticationKeepTheirCodesAndAreNotLogged)
{
    phone.Expect(0x58, kAllTests);
    Run({}, sim::kTimeout);
    phone.Expect(0x58, kAllTests).Reply("F0 17 50");
    Run({}, 0x8403002e);
    phone.Expect(0xD7, "09 1B 24 01").Reply("F0 17 09");
    Run({0x2001}, 0x8403002e);
    EXPECT_TRUE(TakeLoggedErrors().empty());
}

TEST_F(ConnectorRunTest, StartAndStopSwitchTheTestMode)
{
    phone.Expect(0xD7, "09 1B 20 01").Reply("0A 1B 00 21 01");
    phone.Expect(0xD7, "09 1B 20 00").Reply("0A 1B 00 21 02");

    EXPECT_HR(oneCall->Start(), S_OK);
    EXPECT_HR(oneCall->Stop(), 0x840f0e04);
    ExpectErrorShowsExchange(kModemServer, "0A 1B 00 21 02");
}

TEST_F(ConnectorRunTest, AnUnwiredObjectFailsWhereItNeedsTheHost)
{
    const auto unwired = CreateUnwired<IBottomConnectorTest>(CLSID_BottomConnectorTest);
    CComPtr<IBottomConnectorItems> items;

    EXPECT_HR(unwired->CreateConnectorItems(items.Out()), 0x840e0005);
    EXPECT_HR(unwired->Run(Tests({}).Get(), items.Out()), 0x840e0005);
    EXPECT_HR(unwired->Start(), 0x840e0005);
    EXPECT_HR(unwired.Query<IBottomConnectorTest3>()->RunUsbTest(1, 0), 0x840e0005);
    EXPECT_HR(unwired.Query<IBottomConnectorTest3>()->Execute(Tests2({1}).Get()), 0x840e0005);
}

TEST_F(ConnectorRunTest, AHealthyPhonePassesEveryTest)
{
    phone.SetStrict(false);

    EXPECT_HR(oneCall->Start(), S_OK);
    EXPECT_EQ(Run({}), (Results{{0, 0}}));
    EXPECT_EQ(Run({0, 1, 2, 0x1008, 0x2004}), (Results{{1, 0}, {2, 0}, {0x1008, 0}, {0x2004, 0}}));
}

class ConnectorItemsTest : public ConnectorFixture
{
protected:
    template <class Item, class Items>
    void ExpectWorkingCollection(const CComPtr<Items>& items)
    {
        ExpectDualInterfaces(items.Get(), {__uuidof(Items)});
        EXPECT_HR(items->Add(-1, -1), 0x840f0e05);
        EXPECT_HR(items->Add(0x1001, -1), 0x840f0e09);
        ExpectErrorWithoutExchange();
        EXPECT_HR(items->Add(7, 3), S_OK);
        EXPECT_HR(items->Add(7, -2), S_OK);
        EXPECT_EQ(Read<Item>(items), (Results{{7, 3}, {7, -2}}));

        CComPtr<IUnknown> enumerator;
        CComVariant first;
        ASSERT_HR(items->get__NewEnum(enumerator.Out()), S_OK);
        ASSERT_HR(enumerator.Query<IEnumVARIANT>()->Next(1, &first, nullptr), S_OK);
        const auto item = CComPtr<IDispatch>(first.pdispVal).Query<Item>();
        ExpectDualInterfaces(item.Get(), {__uuidof(Item)});
        EXPECT_HR(item->get_TestId(nullptr), 0x840f0e00);
        EXPECT_HR(item->get_TestResult(nullptr), 0x840f0e00);

        EXPECT_HR(items->Clear(), S_OK);
        EXPECT_EQ(Get(items, &Items::get_Count), 0);
        DISPPARAMS none{};
        CComVariant result;
        EXPECT_HR(item->Invoke(2, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
        EXPECT_EQ(result.lVal, 3);
    }
};

TEST_F(ConnectorItemsTest, TheFirstGenerationWritesToTheHostsLog)
{
    ExpectWorkingCollection<IBottomConnectorItem>(Tests({}));
    EXPECT_EQ(TakeLoggedErrors(), (std::vector<Hr>{0x840f0e05, 0x840f0e09, 0x840f0e00, 0x840f0e00}));

    Read<IBottomConnectorItem>(Tests({0x1001}));
    EXPECT_EQ(TakeLoggedTexts(), (Texts{"Constructing object class CBottomConnectorItems",
                                        "CBottomConnectorItem::get_TestId Test id start: 4097",
                                        "CBottomConnectorItem::get_TestId Test id end: 4097",
                                        "Destroying object class CBottomConnectorItems"}));
}

TEST_F(ConnectorItemsTest, ClearIsTracedAsAddIs)
{
    const auto first = Tests({});
    const auto second = Tests2({});
    host.Wire(second.Get());
    host.TakeLog();
    EXPECT_HR(first->Add(7, 3), S_OK);
    EXPECT_HR(first->Clear(), S_OK);
    EXPECT_HR(second->Add(7, 3), S_OK);
    EXPECT_HR(second->Clear(), S_OK);
    Texts traces;
    for (const sim::LogRecord& record : host.TakeLog())
    {
        if (record.kind == sim::LogRecord::kEntry || record.kind == sim::LogRecord::kExit)
            traces.push_back(record.text);
    }
    EXPECT_EQ(traces,
              (Texts{"CBottomConnectorItems::Add", "CBottomConnectorItems::Add", "CBottomConnectorItems::Clear",
                     "CBottomConnectorItems::Clear", "CBottomConnectorItems2::Add", "CBottomConnectorItems2::Add",
                     "CBottomConnectorItems2::Clear", "CBottomConnectorItems2::Clear"}));
}

TEST_F(ConnectorItemsTest, TheSecondGenerationLogsNothing)
{
    ExpectWorkingCollection<IBottomConnectorItem2>(Tests2({}));
    EXPECT_HR(twoPhase->CreateConnectorItems2(nullptr), E_POINTER);
    EXPECT_TRUE(host.TakeLog().empty());
}

} // namespace
