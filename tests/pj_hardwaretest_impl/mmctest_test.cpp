#include "idl/mmctest.h"
#include "tests/support/componenttest.h"

namespace
{

constexpr char kApeServer[] = "Application-processor test server";
constexpr char kVersion[] = "F0 12 00";
constexpr char kReaderQuery[] = "5A 01 01  49 00 00 08 00 01 00 04";

class MmcTestTest : public ComponentTest
{
protected:
    void ExpectTheFirstFormToTestReader(const std::string& reader)
    {
        phone.Expect(0x58, "4A" + reader + "00").Reply("4B 00 00");
        EXPECT_EQ(Get(mmc, &IMmcTest::RunMmcTest), 0);
    }

    CComPtr<IMmcTest> mmc = host.Create<IMmcTest>(CLSID_MmcTest);
    CComPtr<IMmcTest2> mmc2 = mmc.Query<IMmcTest2>();
    CComPtr<IMmcTest3> mmc3 = mmc.Query<IMmcTest3>();
    LONG result = -1;
};

TEST_F(MmcTestTest, OffersItsInterfaces)
{
    ExpectDualInterfaces(mmc.Get(), {IID_IMmcTest, IID_IMmcTest2, IID_IMmcTest3});
    ExpectConnectionPoint(mmc.Get(), DIID_IMmcTestEvents);
}

TEST_F(MmcTestTest, TheTestTypeIs1Or2AndOutlivesThePhone)
{
    EXPECT_EQ(Get(mmc, &IMmcTest::get_TestType), 1);
    ASSERT_HR(mmc2->put_TestType(2), S_OK);
    EXPECT_EQ(TakeTraces(), (Texts{"CMmcTest::get_TestType", "CMmcTest::put_TestType"}));
    EXPECT_HR(mmc->put_TestType(0), 0x840f1453);
    EXPECT_HR(mmc3->put_TestType(3), 0x840f1453);
    host.ChangeProduct();
    EXPECT_EQ(Get(mmc3, &IMmcTest3::get_TestType), 2);
}

TEST_F(MmcTestTest, TranslatesTheResultOfTheApplicationProcessor)
{
    const std::pair<const char*, LONG> cases[] = {{"4B 00 00", 0}, {"4B 00 07", 1}, {"4B 00 19", 2}, {"4B 00 58", 3}};
    for (const auto& [reply, expected] : cases)
    {
        phone.Expect(0x58, "4A 00 00").Within(5000).Reply(reply);
        EXPECT_EQ(Get(mmc, &IMmcTest::RunMmcTest), expected);
        EXPECT_EQ(TakeTraces(), (Texts{"CMmcTest::RunMmcTest", "CMmcTest::SosSendAndWaitCardTestMessage"}));
    }

    phone.Expect(0x58, "4A 00 00").Reply("4B 01 00");
    EXPECT_HR(mmc->RunMmcTest(&result), 0x840f1451);
    ExpectErrorShowsExchange(kApeServer, "4B 01 00");
    phone.Expect(0x58, "4A 00 00").Reply("4B 00");
    EXPECT_HR(mmc->RunMmcTest(&result), 0x84030016);
    EXPECT_EQ(result, -1);
}

TEST_F(MmcTestTest, KeepsTheCardReaderUntilThePhoneChanges)
{
    phone.Expect(0x58, "4A FF 00").Reply("4B 00 00");
    EXPECT_HR(mmc2->RunMmcTest(255, &result), S_OK);
    ExpectTheFirstFormToTestReader("FF");

    phone.Expect(0x58, "4A 02 00").Reply("4B 00 00");
    EXPECT_HR(mmc3->RunMmcTest(2, 999, &result), S_OK);
    host.FireProductEvent(2, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE);
    ExpectTheFirstFormToTestReader("02");

    host.ChangeProduct();
    ExpectTheFirstFormToTestReader("00");
}

TEST_F(MmcTestTest, NeverStoresACardReaderThatIsOutOfRange)
{
    ASSERT_HR(mmc->put_TestType(2), S_OK);
    phone.Expect(0x6D, kVersion).Reply("F0 13 1B 00 00 00 00");
    for (const LONG reader : {5, 300})
    {
        phone.Expect(0x6D, "7A 00 00").Reply("7B 00 00");
        EXPECT_HR(mmc2->RunMmcTest(reader, &result), S_OK);
    }

    ASSERT_HR(mmc->put_TestType(1), S_OK);
    EXPECT_HR(mmc2->RunMmcTest(256, &result), 0x840f1454);
    EXPECT_HR(mmc3->RunMmcTest(-1, 0, &result), 0x840f1454);
    ExpectErrorWithoutExchange();
    ExpectTheFirstFormToTestReader("05");
}

TEST_F(MmcTestTest, ANewFileServerMustBeToldTheDrive)
{
    ASSERT_HR(mmc->put_TestType(2), S_OK);
    host.TakeLog();
    phone.Expect(0x6D, kVersion).Reply("F0 13 1C 00 00 00 00");
    phone.Expect(0x6D, "7A 04 00").Reply("7B 00 00");
    EXPECT_HR(mmc3->RunMmcTest(1, 4, &result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(TakeTraces(), (Texts{"CMmcTest::RunMmcTest", "CMmcTest::QueryFileXelVersion",
                                   "CMmcTest::FileSendAndWaitCardTestWithDriveMessage"}));

    for (const auto& [drive, value] : {std::pair{256L, "256"}, {-1L, "-1"}})
    {
        EXPECT_HR(mmc3->RunMmcTest(1, drive, &result), 0x84030024);
        EXPECT_EQ(TakeErrorText(), std::string("CMmcTest::RunMmcTest(): the drive: the value ") + value +
                                       " does not fit an unsigned field of 8 bits.");
    }
    EXPECT_HR(mmc->RunMmcTest(&result), 0x840f1457);
    EXPECT_HR(mmc2->RunMmcTest(1, &result), 0x840f1457);
    ExpectErrorWithoutExchange();

    // The version outlives the connection, and the refusal needs no new stream.
    host.Reconnect();
    EXPECT_HR(mmc->RunMmcTest(&result), 0x840f1457);
    EXPECT_EQ(phone.Clients(), Texts{});
}

TEST_F(MmcTestTest, AnOldOrSilentFileServerIsAskedOnceAndNotToldTheDrive)
{
    ASSERT_HR(mmc->put_TestType(2), S_OK);
    phone.Expect(0x6D, kVersion).Reply("F0 13 1C 00 00 00 00");
    ASSERT_HR(mmc->RunMmcTest(&result), 0x840f1457);

    for (const char* version : std::initializer_list<const char*>{
             nullptr, "F0 13 1B FF 00 00 00", "F0 01 F0 00 12 00 00", "F0 14 F0 12 00 00 00", "F0 14 00"})
    {
        SCOPED_TRACE(version ? version : "no answer");
        host.ChangeProduct();
        host.TakeLog();
        auto& query = phone.Expect(0x6D, kVersion).Within(1000);
        if (version)
            query.Reply(version);
        phone.Expect(0x6D, "7A 00 00").Within(5000).Reply("7B 19 00");
        EXPECT_HR(mmc3->RunMmcTest(1, 4, &result), S_OK);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(TakeTraces(), (Texts{"CMmcTest::RunMmcTest", "CMmcTest::QueryFileXelVersion",
                                       "CMmcTest::FileSendAndWaitCardTestMessage"}));

        phone.Expect(0x6D, "7A 00 00").Reply("7B 00 00");
        EXPECT_EQ(Get(mmc, &IMmcTest::RunMmcTest), 0);
    }
}

// Only a server's silence, a reply that is not its version, or its older version leads to the request without the
// drive, which a newer server would take for drive 0. A query that never went out, or a version reply cut before the
// version, tells nothing.
TEST_F(MmcTestTest, AVersionQueryThatWasNotSentOrWasCutFailsTheCallAndIsMadeAgain)
{
    ASSERT_HR(mmc->put_TestType(2), S_OK);
    phone.library.Fail("QLNSend", E_ABORT);
    EXPECT_HR(mmc3->RunMmcTest(1, 4, &result), E_ABORT);
    phone.library.Fail("QLNSend", S_OK);

    for (const char* reply : {"F0 13 1C", "F0 13"})
    {
        phone.Expect(0x6D, kVersion).Reply(reply);
        EXPECT_HR(mmc3->RunMmcTest(1, 4, &result), 0x84030016);
    }

    phone.Expect(0x6D, kVersion).Reply("F0 13 1C 00 00 00 00");
    phone.Expect(0x6D, "7A 04 00").Reply("7B 00 00");
    EXPECT_HR(mmc3->RunMmcTest(1, 4, &result), S_OK);
    EXPECT_EQ(result, 0);
}

// An object that the host does not tell of another phone asks each test for the version, until a wiring advises it.
TEST_F(MmcTestTest, WithoutTheProductsEventsEachTestAsksTheVersion)
{
    mmc.Release(), mmc2.Release(), mmc3.Release();
    host.calls.Fail("AdviseProduct", E_FAIL);
    mmc = host.Create<IMmcTest>(CLSID_MmcTest);
    mmc3 = mmc.Query<IMmcTest3>();
    ASSERT_HR(mmc->put_TestType(2), S_OK);
    phone.Expect(0x6D, kVersion).Reply("F0 13 1B 00 00 00 00");
    phone.Expect(0x6D, "7A 00 00").Reply("7B 00 00");
    EXPECT_HR(mmc3->RunMmcTest(1, 4, &result), S_OK);

    host.ChangeProduct();
    phone.Expect(0x6D, kVersion).Reply("F0 13 1C 00 00 00 00");
    phone.Expect(0x6D, "7A 04 00").Reply("7B 00 00");
    EXPECT_HR(mmc3->RunMmcTest(1, 4, &result), S_OK);

    host.calls.Fail("AdviseProduct", S_OK);
    host.Wire(mmc.Get());
    phone.Expect(0x6D, kVersion).Reply("F0 13 1C 00 00 00 00");
    for (int test = 0; test < 2; ++test)
    {
        phone.Expect(0x6D, "7A 04 00").Reply("7B 00 00");
        EXPECT_HR(mmc3->RunMmcTest(1, 4, &result), S_OK);
    }
}

TEST_F(MmcTestTest, CountsTheReadersOfAllSubBlocks)
{
    phone.Expect(0x58, kReaderQuery)
        .Reply("5B 00 03  6A 0C 00 02 00 45 01 00 01 46 01 00  4A 08 00 01 00 01 00 00  6A 08 00 01 02 47 01 00");
    EXPECT_EQ(Get(mmc2, &IMmcTest2::GetNumberOfCardReaders), 3);
    EXPECT_EQ(TakeTraces(),
              (Texts{"CMmcTest::GetNumberOfCardReaders", "CMmcTest::SosSendAndWaitCardNumberReadMessage"}));

    const std::pair<const char*, Hr> cases[] = {{"5B 01 00", 0x840f1455}, {"5B 00 00", 0x840f1452}};
    for (const auto& [reply, code] : cases)
    {
        phone.Expect(0x58, kReaderQuery).Reply(reply);
        EXPECT_HR(mmc3->GetNumberOfCardReaders(&result), code);
        ExpectErrorShowsExchange(kApeServer, reply);
        EXPECT_EQ(TakeLoggedErrors(), std::vector{code});
    }

    ASSERT_HR(mmc->put_TestType(2), S_OK);
    EXPECT_HR(mmc2->GetNumberOfCardReaders(&result), 0x840f1453);
    EXPECT_EQ(result, -1);
}

TEST_F(MmcTestTest, RefusesNullPointersBeforeAnythingElse)
{
    EXPECT_HR(mmc->RunMmcTest(nullptr), 0x840f1450);
    EXPECT_HR(mmc2->RunMmcTest(7, nullptr), 0x840f1450);
    EXPECT_HR(mmc3->RunMmcTest(300, 0, nullptr), 0x840f1450);
    EXPECT_HR(mmc->get_TestType(nullptr), 0x840f1450);
    EXPECT_HR(mmc3->GetNumberOfCardReaders(nullptr), 0x840f1450);
    ExpectTheFirstFormToTestReader("00");
}

TEST_F(MmcTestTest, ACallBeforeWiringDoesNotUseUpTheVersionQuery)
{
    mmc = CreateUnwired<IMmcTest>(CLSID_MmcTest);
    ASSERT_HR(mmc->put_TestType(2), S_OK);
    EXPECT_HR(mmc->RunMmcTest(&result), 0x840e0005);

    host.Wire(mmc.Get());
    phone.Expect(0x6D, kVersion).Reply("F0 13 1C 00 00 00 00");
    EXPECT_HR(mmc->RunMmcTest(&result), 0x840f1457);
}

TEST_F(MmcTestTest, AHealthyPhonePassesOnTheFileServer)
{
    phone.SetStrict(false);
    ASSERT_HR(mmc->put_TestType(2), S_OK);
    EXPECT_EQ(Get(mmc, &IMmcTest::RunMmcTest), 0);
    EXPECT_TRUE(TakeLoggedErrors().empty());
}

} // namespace
