#include "idl/compass.h"
#include "tests/support/componenttest.h"
#include "tests/support/eventrecorder.h"

namespace
{

constexpr char kReadHeading[] = "02 01 00";
constexpr char kHeading90[] = "08 01 01  01 08 00 00 03 84 00 00";

using Headings = std::vector<double>;

class CompassTest : public ComponentTest
{
protected:
    HRESULT SwitchUpdates(VARIANT_BOOL enable, const char* request, const char* reply = "07 00 00")
    {
        phone.Expect(0x47, request).Reply(reply);
        return compass->SetContinuousHeadingUpdate(enable);
    }

    Headings TakeHeadings()
    {
        Headings headings;
        for (const auto& event : sink->Take())
        {
            EXPECT_EQ(event.id, 1);
            EXPECT_EQ(event.argument.vt, VT_R8);
            headings.push_back(event.argument.dblVal);
        }
        return headings;
    }

    CComPtr<ICompass2> compass = host.Create<ICompass2>(CLSID_Compass);
    CComPtr<ICompass3> compass3 = compass.Query<ICompass3>();
    CObjectPtr<EventRecorder> sink = EventRecorder::Advise(compass.Get(), DIID_ICompassEvents);
};

TEST_F(CompassTest, OffersItsInterfaces)
{
    ExpectDualInterfaces(compass.Get(), {IID_ICompass, IID_ICompass2, IID_ICompass3});
}

TEST_F(CompassTest, SetsOnlyTheModesThatExist)
{
    for (const LONG mode : {0, 3, 6, 7})
    {
        phone.Expect(0x47, "00 01 0" + std::to_string(mode)).Reply("01 00 00");
        EXPECT_HR(compass->SetMode(mode), S_OK);
        EXPECT_EQ(TakeTraces(), Texts{"CCompass::SetMode"});
    }
    for (const LONG mode : {1, 2, 4, 5, 8, 0x103, -1})
    {
        EXPECT_HR(compass->SetMode(mode), 0x840f1802);
        ExpectErrorWithoutExchange();
    }
}

TEST_F(CompassTest, ReadHeadingAlsoFiresItOnTheCallersThread)
{
    phone.Expect(0x47, kReadHeading).Within(5000).Reply("03 00 01  01 08 00 00 0E 0F 00 00");
    EXPECT_DOUBLE_EQ(Get(compass, &ICompass::ReadHeading), 359.9);
    EXPECT_EQ(TakeTraces(), Texts{"CCompass::ReadHeading"});
    const auto events = sink->Take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_DOUBLE_EQ(events[0].argument.dblVal, 359.9);
    EXPECT_EQ(events[0].thread, GetCurrentThreadId());

    phone.Expect(0x47, kReadHeading).Reply("03 00 01  01 08 06 00 9C 40 00 00");
    EXPECT_EQ(Get(compass, &ICompass::ReadHeading), 4000.0);
    EXPECT_EQ(TakeHeadings(), Headings{4000.0});
}

TEST_F(CompassTest, ReadHeadingGivesAndFiresNothingThatIsNotSound)
{
    std::vector<std::pair<std::string, Hr>> cases = {
        {"03 01 00", 0x840f1808},
        {"03 02 00", 0x840f1809},
        {"03 06 00", 0x840f1810},
        {"03 00 00", 0x840f1804},
        {"03 00 02  01 08 00 00 00 01 00 00  01 08 00 00 00 02 00 00", 0x840f1804},
    };
    const std::pair<std::string, Hr> dataStatuses[] = {
        {"01", 0x840f1808}, {"02", 0x840f1811}, {"03", 0x840f1812}, {"04", 0x840f1813}, {"05", 0x840f1814},
        {"07", 0x840f1816}, {"08", 0x840f1817}, {"09", 0x840f1818}, {"0A", 0x840f1819}, {"0B", 0x840f1820},
        {"0C", 0x840f1821}, {"0D", 0x840f1822}, {"0E", 0x840f1823}, {"0F", 0x840f1810}};
    for (const auto& [status, code] : dataStatuses)
        cases.emplace_back("03 00 01  01 08 " + status + " 00 00 01 00 00", code);

    double heading = -1;
    for (const auto& [reply, code] : cases)
    {
        SCOPED_TRACE(reply);
        phone.Expect(0x47, kReadHeading).Reply(reply);
        EXPECT_HR(compass->ReadHeading(&heading), code);
        ExpectErrorShowsExchange("Sensor server", reply);
        EXPECT_EQ(TakeLoggedErrors(), std::vector{code});
    }
    phone.Expect(0x47, kReadHeading).Reply("03 00 01  01 08 00 00 0E");
    EXPECT_HR(compass->ReadHeading(&heading), 0x84030015);
    phone.Expect(0x47, kReadHeading);
    EXPECT_HR(compass->ReadHeading(&heading), sim::kTimeout);

    EXPECT_EQ(heading, -1);
    EXPECT_EQ(TakeHeadings(), Headings{});
}

TEST_F(CompassTest, ReadsTheSignedAxesOfBothSensors)
{
    const struct
    {
        std::function<HRESULT(ICompassRawData**)> read;
        const char* trace;
        const char* request;
        std::string subBlock, otherSubBlock;
    } cases[] = {
        {[&](auto out) { return compass->ReadRawData(out); }, "CCompass::ReadRawData", "02 01 01", "02", "14"},
        {[&](auto out) { return compass->ReadMagnetometerRawData(out); }, "CCompass::ReadMagnetometerRawData",
         "02 06 01", "14", "02"},
        {[&](auto out) { return compass3->ReadMagnetometerRawData(out); }, "CCompass::ReadMagnetometerRawData",
         "02 06 01", "14", "02"},
    };
    for (const auto& [read, trace, request, subBlock, otherSubBlock] : cases)
    {
        SCOPED_TRACE(trace);
        const std::string body = " 0C 00 00 FF FF 01 02 80 00 00 00 ";
        host.TakeLog();
        CComPtr<ICompassRawData> data;
        phone.Expect(0x47, request).Reply("03 00 01 " + subBlock + body);
        ASSERT_HR(read(data.Out()), S_OK);
        EXPECT_EQ(TakeTraces(), (Texts{trace, "CCompassRawData::put_XAxis", "CCompassRawData::put_YAxis",
                                       "CCompassRawData::put_ZAxis"}));
        EXPECT_EQ(Get(data, &ICompassRawData::get_XAxis), -1);
        EXPECT_EQ(host.TakeLog().at(0).source, "class CCompassRawData");
        EXPECT_EQ(Get(data, &ICompassRawData::get_YAxis), 0x102);
        EXPECT_EQ(Get(data, &ICompassRawData::get_ZAxis), -32768);
        EXPECT_HR(data->get_ZAxis(nullptr), 0x840f1801);
        ExpectDualInterfaces(data.Get(), {IID_ICompassRawData});

        for (const auto& reply : {"03 00 01 " + otherSubBlock + body, "03 00 02 " + subBlock + body + subBlock + body})
        {
            phone.Expect(0x47, request).Reply(reply);
            ICompassRawData* stale = data.Get();
            EXPECT_HR(read(&stale), 0x840f1804);
            EXPECT_EQ(stale, nullptr);
            ExpectErrorWithoutExchange();
        }
        phone.Expect(0x47, request).Reply("03 00 01 " + subBlock + " 0C 05 00 00 00 00 00 00 00 00 00");
        EXPECT_HR(read(data.Out()), 0x840f1814);
        EXPECT_HR(read(nullptr), 0x840f1801);
    }
}

TEST_F(CompassTest, ReadsTheDeclinationUnderItsOwnVersion)
{
    phone.Expect(0x47, "02 01 02").Reply("03 00 01  03 08 00 00 FF 4C 00 00");
    EXPECT_EQ(Get(compass, &ICompass::ReadDeclination), -180);
    EXPECT_EQ(TakeTraces(), Texts{"CCompass::ReadDeclination"});

    LONG declination = 999;
    phone.Expect(0x47, "02 01 02").Reply("03 00 00");
    EXPECT_HR(compass->ReadDeclination(&declination), 0x840f1804);
    ExpectErrorWithoutExchange();
    phone.Expect(0x47, "02 01 02").Reply("03 00 01  03 08 02 00 00 05 00 00");
    EXPECT_HR(compass->ReadDeclination(&declination), 0x840f1811);
    // The second sub-block does not exist in that version.
    phone.Expect(0x47, "02 01 02").Reply("03 00 02  03 08 00 00 00 05 00 00  1F 04 01 00");
    EXPECT_HR(compass->ReadDeclination(&declination), 0x8403000f);
    EXPECT_EQ(declination, 999);
}

TEST_F(CompassTest, WritesADeclinationInRangeForAUserWithTheRight)
{
    phone.Expect(0x47, "04 01 01  03 08 00 00 00 B4 00 00").Reply("05 00 00");
    EXPECT_HR(compass->WriteDeclination(180), S_OK);
    EXPECT_EQ(TakeTraces(), Texts{"CCompass::WriteDeclination"});
    phone.Expect(0x47, "04 01 01  03 08 00 00 FF 4C 00 00").Reply("05 02 00");
    EXPECT_HR(compass->WriteDeclination(-180), 0x840f1809);
    ExpectErrorShowsExchange("Sensor server", "05 02 00");

    for (const LONG declination : {181L, -181L, 0x10000L, LONG_MAX, LONG_MIN})
        EXPECT_HR(compass->WriteDeclination(declination), 0x840f1802);

    host.calls.Fail("Check", E_ACCESSDENIED);
    EXPECT_HR(compass->WriteDeclination(0), E_ACCESSDENIED);
    EXPECT_HR(compass->WriteDeclination(181), E_ACCESSDENIED);
}

TEST_F(CompassTest, TheSelfTestFailsInOneInterfaceWhereTheOtherGivesItsResult)
{
    const struct
    {
        const char* reply;
        Hr withoutResult, withResult;
        LONG result;
    } cases[] = {{"15 00 00", S_OK, S_OK, 0},
                 {"15 01 00", 0x840f1808, S_OK, 1},
                 {"15 04 00", 0x840f1810, S_OK, 4},
                 {"15 05 00", 0x840f1810, 0x840f1810, -1},
                 {"15", 0x84030016, 0x84030016, -1}};
    for (const auto& [reply, withoutResult, withResult, expected] : cases)
    {
        SCOPED_TRACE(reply);
        phone.Expect(0x47, "14 06 00").Reply(reply);
        EXPECT_HR(compass->RunMagnetometerSelfTest(), withoutResult);
        phone.Expect(0x47, "14 06 00").Reply(reply);
        LONG result = -1;
        EXPECT_HR(compass3->RunMagnetometerSelfTest(&result), withResult);
        EXPECT_EQ(result, expected);
        EXPECT_EQ(TakeTraces(), Texts(2, "CCompass::RunMagnetometerSelfTest"));
    }
}

TEST_F(CompassTest, RefusesWithoutSending)
{
    EXPECT_HR(compass3->RunMagnetometerSelfTest(nullptr), 0x840f1801);
    EXPECT_EQ(TakeErrorText(), "");
    EXPECT_TRUE(TakeLoggedErrors().empty());

    EXPECT_HR(compass->ReadHeading(nullptr), 0x840f1801);
    EXPECT_HR(compass->ReadDeclination(nullptr), 0x840f1801);
    ExpectErrorWithoutExchange();
    EXPECT_EQ(TakeLoggedErrors(), std::vector<Hr>(2, 0x840f1801));

    EXPECT_HR(compass->UnsupportedMethod(0), 0x840f1800);
    ExpectErrorWithoutExchange();
    EXPECT_EQ(TakeTraces(), Texts{});

    EXPECT_HR(CreateUnwired<ICompass>(CLSID_Compass)->SetMode(0), 0x840e0005);
}

TEST_F(CompassTest, FiresNotificationsOnlyWhileThePhoneHasAgreedToUpdates)
{
    EXPECT_HR(SwitchUpdates(VARIANT_TRUE, "06 01 00", "07 01 00"), 0x840f1808);
    phone.Notify(0x47, kHeading90);
    EXPECT_EQ(TakeHeadings(), Headings{});
    EXPECT_EQ(TakeTraces(), (Texts{"CCompass::SetContinuousHeadingUpdate", "CCompass::OnDataReceived"}));

    EXPECT_HR(SwitchUpdates(1, "06 01 00"), S_OK);
    EXPECT_HR(SwitchUpdates(VARIANT_FALSE, "06 01 01", "07 02 00"), 0x840f1809);
    phone.Notify(0x47, kHeading90);
    EXPECT_EQ(TakeHeadings(), Headings{90.0});

    EXPECT_HR(SwitchUpdates(VARIANT_FALSE, "06 01 01"), S_OK);
    phone.Notify(0x47, kHeading90);
    EXPECT_EQ(TakeHeadings(), Headings{});
}

TEST_F(CompassTest, FiresANotificationWithOneHeadingWhateverItsStatus)
{
    ASSERT_HR(SwitchUpdates(VARIANT_TRUE, "06 01 00"), S_OK);

    phone.Notify(0x47, "08 07 01  1C 08 00 03 01 02 03 00");
    phone.Notify(0x47, "08 01 02  01 08 00 00 00 0A 00 00  01 08 00 00 00 14 00 00");
    phone.Notify(0x47, "08 01 01  01 08 05 00 00 1E 00 00");

    EXPECT_EQ(TakeHeadings(), Headings{3.0});
    EXPECT_TRUE(TakeLoggedErrors().empty());
}

} // namespace
