#include "idl/ambientlightsensorcalibration.h"
#include "tests/support/componenttest.h"

namespace
{

using ISingle = IAmbientLightSensorCalibration;
using ILists = IAmbientLightSensorCalibration2;
using IValue = IAmbientLightSensorValue;
using IValues = IAmbientLightSensorValues;
using Pairs = std::vector<std::pair<LONG, LONG>>;

constexpr char kServerTypeKey[] = "/ProductConfiguration/AmbientLightSensorConfiguration/ServerType";
constexpr char kLightQuery[] = "2D 00 00";
constexpr char kSensorQuery[] = "02 03 05";
constexpr char kApeServer[] = "Application-processor test server";

Pairs PairsOf(const CComPtr<IValues>& values)
{
    Pairs pairs;
    EXPECT_TRUE(values);
    for (LONG index = 1; values && index <= Get(values, &IValues::get_Count); ++index)
    {
        CComPtr<IValue> item;
        EXPECT_HR(values->get_Item(index, item.Out()), S_OK);
        pairs.emplace_back(Get(item, &IValue::get_Type), Get(item, &IValue::get_Value));
    }
    return pairs;
}

std::string Repeated(std::string_view hex, int count)
{
    std::string text;
    while (count-- > 0)
        text += hex;
    return text;
}

class AmbientLightTest : public ComponentTest
{
protected:
    void Configure(const char* serverType)
    {
        host.SetConfiguration(kServerTypeKey, serverType);
        host.ChangeProduct();
    }

    // Without a reply to the hardware query, it is a legacy server.
    void UseLightServer(const char* hardware = nullptr)
    {
        Configure("Light");
        auto& query = phone.Expect(0x3A, kLightQuery);
        if (hardware)
            query.Reply(hardware);
        HardwareType();
    }

    void UseSensorServer()
    {
        Configure("Sensor");
        phone.Expect(0x47, kSensorQuery).Reply("03 00 01 08 04 01 00");
        HardwareType();
    }

    LONG HardwareType() { return Get(lists, &ILists::get_HardwareType); }

    CComPtr<IValues> List(const Pairs& pairs)
    {
        CComPtr<IValues> values;
        EXPECT_HR(lists->CreateSensorValues(values.Out()), S_OK);
        for (const auto& [type, value] : pairs)
            EXPECT_HR(values->AddValue(type, value), S_OK);
        return values;
    }

    HRESULT Calibrate(const Pairs& input) { return lists->Calibrate(List(input).Get(), result.Out()); }
    HRESULT Write(const Pairs& values) { return lists->WriteSensorValues(List(values).Get()); }

    void CalibrateAgainstOneLevel()
    {
        UseLightServer();
        EXPECT_HR(single->Start(), S_OK);
        EXPECT_HR(single->put_ReferenceLevel(32767), S_OK);
        phone.Expect(0x3A, "0E 7F FF").Reply("0F FF FE 90 01 FF FF");
        EXPECT_HR(single->Calibrate(), S_OK);
    }

    void ExpectNoResults(Hr code)
    {
        LONG number = 0;
        float coefficient = 0;
        for (const HRESULT hr : {single->Write(), single->get_StartLevel(&number), single->get_Iphoto(&number),
                                 single->get_CalculatedCoefficient(&coefficient)})
            EXPECT_EQ(Hr(hr), code);
    }

    // The object made again while the host refuses one of its sinks with E_FAIL.
    void RecreateRefusing(const char* advise)
    {
        lists.Release(), single.Release();
        host.calls.Fail(advise, E_FAIL);
        lists = host.Create<ILists>(CLSID_AmbientLightSensorCalibration);
        single = lists.Query<ISingle>();
    }

    CComPtr<ILists> lists = host.Create<ILists>(CLSID_AmbientLightSensorCalibration);
    CComPtr<ISingle> single = lists.Query<ISingle>();
    CComPtr<IValues> result;
};

TEST_F(AmbientLightTest, OffersItsInterfaces)
{
    ExpectDualInterfaces(lists.Get(), {IID_IAmbientLightSensorCalibration2, IID_IAmbientLightSensorCalibration});
    ExpectConnectionPoint(lists.Get(), DIID_IAmbientLightSensorCalibrationEvents);
}

TEST_F(AmbientLightTest, RefusesNullPointersBeforeAskingThePhone)
{
    for (const HRESULT hr :
         {lists->get_HardwareType(nullptr), lists->get_ManufacturerId(nullptr), lists->CreateSensorValues(nullptr),
          lists->ReadReferenceValues(nullptr), lists->ReadSensorValues(nullptr), lists->WriteSensorValues(nullptr),
          lists->Calibrate(nullptr, result.Out()), single->get_StartLevel(nullptr), single->get_Iphoto(nullptr),
          single->get_CalculatedCoefficient(nullptr)})
        EXPECT_HR(hr, 0x840f1200);
    ExpectErrorWithoutExchange();

    Configure("ApeTest");
    EXPECT_HR(lists->Calibrate(List({}).Get(), nullptr), 0x840f1200);
}

TEST_F(AmbientLightTest, WithoutAConfigurationTakesTheLightServerIfItAnswersElseTheSensorServer)
{
    phone.Expect(0x3A, kLightQuery).Reply("2E 02 00");
    EXPECT_EQ(HardwareType(), 2);
    ASSERT_HR(single->Start(), S_OK);
    EXPECT_HR(single->put_ReferenceLevel(1), S_OK);
    EXPECT_HR(single->Calibrate(), 0x840f120b);

    host.ChangeProduct();
    phone.Expect(0x3A, kLightQuery);
    phone.Expect(0x47, kSensorQuery).Reply("03 00 01 08 04 04 00");
    TakeLoggedErrors();
    EXPECT_HR(lists->ReadReferenceValues(result.Out()), 0x840f1212);
    EXPECT_EQ(TakeLoggedErrors(), std::vector<Hr>{0x840f1212});

    phone.Expect(0x3A, kLightQuery);
    phone.Expect(0x47, kSensorQuery).Reply("03 01");
    EXPECT_EQ(HardwareType(), 0);
    phone.Expect(0x47, "02 03 03").Reply("03 00 00");
    EXPECT_HR(lists->ReadReferenceValues(result.Out()), S_OK);

    // A refused reply tells no hardware, not even in the records before its fault.
    for (const char* reply : {"03 00 02 1B 04 81 00 09 04 01 00", "04 00 01 08 04 03 00"})
    {
        SCOPED_TRACE(reply);
        host.ChangeProduct();
        phone.Expect(0x3A, kLightQuery);
        phone.Expect(0x47, kSensorQuery).Reply(reply);
        EXPECT_EQ(HardwareType(), 0);
        LONG id = -1;
        EXPECT_HR(lists->get_ManufacturerId(&id), 0x840f1207);
    }
}

// A hardware question that the stream could not send tells nothing of the phone's server: the call fails with the
// library's code and chooses nothing, and the next one asks again. Only the phone's silence or refusal counts.
TEST_F(AmbientLightTest, AHardwareQuestionThatWasNotSentChoosesNoServer)
{
    const struct
    {
        const char* serverType;
        bool lightProbeSent; // and went unanswered
    } cases[] = {{nullptr, false}, {nullptr, true}, {"Light", false}, {"Sensor", false}};
    for (const auto& [serverType, lightProbeSent] : cases)
    {
        SCOPED_TRACE(std::string(serverType ? serverType : "none") + (lightProbeSent ? ", Light server silent" : ""));
        serverType ? host.SetConfiguration(kServerTypeKey, serverType) : host.RemoveConfiguration(kServerTypeKey);
        host.ChangeProduct();
        if (lightProbeSent)
            phone.Expect(0x3A, kLightQuery);
        phone.library.Fail("QLNSend", E_ABORT, lightProbeSent ? 1 : 0);
        LONG type = -1;
        EXPECT_HR(lists->get_HardwareType(&type), E_ABORT);
        EXPECT_EQ(type, -1);
        phone.library.Fail("QLNSend", S_OK);

        if (serverType && serverType == std::string_view("Sensor"))
            phone.Expect(0x47, kSensorQuery).Reply("03 00 01 08 04 02 00");
        else
            phone.Expect(0x3A, kLightQuery).Reply("2E 02 00");
        EXPECT_EQ(HardwareType(), 2);
    }
}

// A hardware reply that is cut tells nothing of the server or its hardware: the call fails, and the next one asks
// again. Silence, or a reply that is not the hardware reply, is the phone's refusal and takes the path it always took.
TEST_F(AmbientLightTest, ACutHardwareReplyChoosesNoServer)
{
    const struct
    {
        const char* serverType;
        const char* light;  // nullptr: silence
        const char* sensor; // nullptr: not asked
        Hr code;
        LONG type;
    } cases[] = {
        {nullptr, "2E", nullptr, 0x84030016, -1},
        {"Light", "2E", nullptr, 0x84030016, -1},
        {nullptr, nullptr, "03 00 02 08 04 03 00", 0x840f1209, -1},
        {nullptr, nullptr, "03 00 02 08 04 04 00 1B 04", 0x840f1209, -1},
        {nullptr, nullptr, "03 00", 0x840f1209, -1},
        {"Light", "F0 14 2D 00 00 00 00", nullptr, S_OK, 1},
        {"Light", "2F 02 00", nullptr, S_OK, 1},
        {nullptr, "F0 01 2D 00 00 00 00", "03 00 01 08 04 03 00", S_OK, 3},
        {nullptr, "F0 14 00", "03 00 01 08 04 03 00", S_OK, 3},
    };
    for (const auto& [serverType, light, sensor, code, expected] : cases)
    {
        SCOPED_TRACE(std::string(serverType ? serverType : "none") + ": " + (light ? light : "silent") + ", " +
                     (sensor ? sensor : ""));
        serverType ? host.SetConfiguration(kServerTypeKey, serverType) : host.RemoveConfiguration(kServerTypeKey);
        host.ChangeProduct();
        auto& query = phone.Expect(0x3A, kLightQuery);
        if (light)
            query.Reply(light);
        if (sensor)
            phone.Expect(0x47, kSensorQuery).Reply(sensor);
        LONG type = -1;
        EXPECT_HR(lists->get_HardwareType(&type), code);
        EXPECT_EQ(type, expected);
        if (code != Hr(S_OK))
        {
            phone.Expect(0x3A, kLightQuery).Reply("2E 02 00");
            EXPECT_EQ(HardwareType(), 2);
        }
    }
}

TEST_F(AmbientLightTest, AnUnknownServerNameFailsUntilItIsCorrected)
{
    for (const char* name : {"light", ""})
    {
        host.SetConfiguration(kServerTypeKey, name);
        EXPECT_HR(lists->CreateSensorValues(result.Out()), 0x840f1210);
        EXPECT_EQ(TakeLoggedErrors(), std::vector<Hr>{0x840f1210});
    }
    host.SetConfiguration(kServerTypeKey, "ApeTest");
    EXPECT_EQ(HardwareType(), 0);
}

TEST_F(AmbientLightTest, ChoosesNoLightServerWithoutAStream)
{
    for (const char* serverType : {"Light", static_cast<const char*>(nullptr)})
    {
        SCOPED_TRACE(serverType ? serverType : "none");
        serverType ? host.SetConfiguration(kServerTypeKey, serverType) : host.RemoveConfiguration(kServerTypeKey);
        host.ChangeProduct();
        host.Reconnect();
        phone.library.Fail("QLNRegister", E_ACCESSDENIED);
        LONG type = -1;
        EXPECT_HR(lists->get_HardwareType(&type), E_ACCESSDENIED);
        EXPECT_EQ(type, -1);
        phone.library.Fail("QLNRegister", S_OK);
        phone.Expect(0x3A, kLightQuery).Reply("2E 02 00");
        EXPECT_EQ(HardwareType(), 2);
    }
}

// A host that fails to give the configuration has not said that the product has none: nothing is probed, and the
// choice is made at the next call. A configuration that is missing lets the phone tell its server.
TEST_F(AmbientLightTest, AHostThatFailsToGiveTheConfigurationFailsTheChoice)
{
    host.SetConfiguration(kServerTypeKey, "ApeTest");
    for (const char* step : {"GetProductDetection", "GetCurrentProduct", "GetConfigurationReader"})
    {
        SCOPED_TRACE(step);
        for (const HRESULT failure : {E_ACCESSDENIED, E_NOINTERFACE})
        {
            host.calls.Fail(step, failure);
            LONG type = -1;
            EXPECT_HR(lists->get_HardwareType(&type), failure);
            EXPECT_EQ(type, -1);
        }
        host.calls.Fail(step, S_FALSE);
        phone.Expect(0x3A, kLightQuery).Reply("2E 02 00");
        EXPECT_EQ(HardwareType(), 2);
        host.calls.Fail(step, S_OK);
        host.ChangeProduct();
    }
}

// An object that the host does not tell of another phone asks each call for the server, and starts no calibration,
// whose results it would keep for a phone that may have gone. Once the host takes the sink, it keeps them again.
TEST_F(AmbientLightTest, WithoutTheProductsEventsChoosesAtEachCallAndStartsNothing)
{
    RecreateRefusing("AdviseProduct");
    phone.Expect(0x3A, kLightQuery).Reply("2E 02 00");
    EXPECT_EQ(HardwareType(), 2);
    host.ChangeProduct();
    phone.Expect(0x3A, kLightQuery).Reply("2E 03 00");
    EXPECT_EQ(HardwareType(), 3);
    EXPECT_HR(single->Start(), E_FAIL);
    EXPECT_HR(single->Calibrate(), 0x840f1202);

    host.calls.Fail("AdviseProduct", S_OK);
    ASSERT_HR(single->Start(), S_OK);
    phone.Expect(0x3A, kLightQuery).Reply("2E 02 00");
    EXPECT_EQ(HardwareType(), 2);
    EXPECT_EQ(HardwareType(), 2);
}

// An object that the host does not tell of a new connection would give a restarted phone the results that it lost:
// it starts no calibration until the host takes the connection's sink, and then hears the next connection.
TEST_F(AmbientLightTest, WithoutTheConnectionsEventsStartsNothing)
{
    RecreateRefusing("AdviseConnection");
    UseLightServer();
    EXPECT_HR(single->Start(), E_FAIL);
    EXPECT_HR(single->Calibrate(), 0x840f1202);

    host.calls.Fail("AdviseConnection", S_OK);
    CalibrateAgainstOneLevel();
    host.Reconnect();
    ExpectNoResults(0x840f1204);
}

TEST_F(AmbientLightTest, AnUnwiredObjectReachesNoPhone)
{
    EXPECT_HR(CreateUnwired<ISingle>(CLSID_AmbientLightSensorCalibration)->Start(), 0x840e0005);
    EXPECT_HR(CreateUnwired<ILists>(CLSID_AmbientLightSensorCalibration)->ReadSensorValues(result.Out()), 0x840e0005);
}

TEST_F(AmbientLightTest, AConfiguredSensorServerIsAskedUntilItTellsItsHardware)
{
    const std::pair<const char*, Hr> cases[] = {
        {"03 01 01 08 04 01 00", 0x840f1206}, {"03 00 00", 0x840f120f},       {"03 00 01 09 04 01 00", 0x840f1209},
        {"03 00 02 08 04 01 00", 0x840f1209}, {"03 00 01 08 04", 0x840f1209}, {"03", 0x840f1209}};
    Configure("Sensor");
    LONG value = 0;
    for (const auto& [reply, code] : cases)
    {
        SCOPED_TRACE(reply);
        phone.Expect(0x47, kSensorQuery).Reply(reply);
        EXPECT_HR(lists->get_HardwareType(&value), code);
        ExpectErrorShowsExchange("Sensor server", reply);
    }

    phone.Expect(0x47, kSensorQuery).Reply("03 00 02 1B 04 81 00 08 04 04 00");
    EXPECT_EQ(Get(lists, &ILists::get_ManufacturerId), 0x81);
    EXPECT_EQ(HardwareType(), 4);

    UseLightServer("2E 04 00");
    EXPECT_EQ(Get(lists, &ILists::get_ManufacturerId), 0);
    UseSensorServer();
    EXPECT_HR(lists->get_ManufacturerId(&value), 0x840f1207);
}

TEST_F(AmbientLightTest, CalibratesAgainstOneLevelOnALegacyLightServer)
{
    CalibrateAgainstOneLevel();
    EXPECT_EQ(HardwareType(), 1);
    EXPECT_EQ(Get(single, &ISingle::get_ReferenceLevel), 32767);
    EXPECT_EQ(Get(single, &ISingle::get_StartLevel), -2);
    EXPECT_EQ(Get(single, &ISingle::get_CalculatedCoefficient), 4.5001220703125f);
    EXPECT_EQ(Get(single, &ISingle::get_Iphoto), 65535);
    EXPECT_HR(single->get_ReferenceLevel(nullptr), 0x840f1200);

    phone.Expect(0x3A, "1C 02 00").Reply("1D 00 00");
    EXPECT_HR(single->Write(), S_OK);
    phone.Expect(0x3A, "1C 02 00").Reply("1D 03 00");
    EXPECT_HR(single->Write(), 0x840f1206);
    ExpectErrorShowsExchange("Light server", "1D 03 00");
}

TEST_F(AmbientLightTest, StopForgetsTheLevelAndTheResults)
{
    CalibrateAgainstOneLevel();
    EXPECT_HR(single->Start(), 0x840f1203);
    ASSERT_HR(single->Stop(), S_OK);

    ExpectNoResults(0x840f1202);
    for (const HRESULT hr :
         {single->Stop(), single->Calibrate(), single->put_ReferenceLevel(0), single->get_ReferenceLevel(nullptr)})
        EXPECT_HR(hr, 0x840f1202);
    for (const LONG level : {32768, -1})
        EXPECT_HR(single->put_ReferenceLevel(level), 0x840f1201);

    ASSERT_HR(single->Start(), S_OK);
    EXPECT_HR(single->Calibrate(), 0x840f1205);
    EXPECT_HR(single->get_ReferenceLevel(nullptr), 0x840f1205);
    ExpectNoResults(0x840f1204);
}

TEST_F(AmbientLightTest, AnotherPhoneIsGivenNoResultsOfThePreviousOne)
{
    CalibrateAgainstOneLevel();
    host.ChangeProduct();
    ExpectNoResults(0x840f1204);
    phone.Expect(0x3A, kLightQuery);
    EXPECT_EQ(Get(single, &ISingle::get_ReferenceLevel), 32767);

    // Nor the results of a calibration during which the host reported it.
    phone.Expect(0x3A, "0E 7F FF").Reply("0F FF FE 90 01 FF FF").Then([&](auto&) { host.ChangeProduct(); });
    EXPECT_HR(single->Calibrate(), S_OK);
    ExpectNoResults(0x840f1204);
}

// The phone ran the calibration once the request went out: the results before it are gone, and Write would have the
// phone store a result that the client never saw. A request that never went out keeps them.
TEST_F(AmbientLightTest, ACalibrationThatThePhoneRanEndsTheResultsBeforeIt)
{
    CalibrateAgainstOneLevel();
    phone.library.Fail("QLNSend", E_ABORT);
    EXPECT_HR(single->Calibrate(), E_ABORT);
    phone.library.Fail("QLNSend", S_OK);
    EXPECT_EQ(Get(single, &ISingle::get_StartLevel), -2);

    for (const char* reply : std::initializer_list<const char*>{"0F FF FE 90", nullptr})
    {
        SCOPED_TRACE(reply ? reply : "no answer");
        phone.Expect(0x3A, "0E 7F FF").Reply("0F FF FE 90 01 FF FF");
        EXPECT_HR(single->Calibrate(), S_OK);
        auto& calibration = phone.Expect(0x3A, "0E 7F FF");
        if (reply)
            calibration.Reply(reply);
        EXPECT_TRUE(FAILED(single->Calibrate()));
        ExpectNoResults(0x840f1204);
    }

    // A message that is not the reply to the calibration fails it as any exchange's does, and the phone ran it.
    phone.Expect(0x3A, "0E 7F FF").Reply("0F FF FE 90 01 FF FF");
    EXPECT_HR(single->Calibrate(), S_OK);
    phone.Expect(0x3A, "0E 7F FF").ReplyFrame("00 10 00 3A 00 0A ?? 00 FE 0F FF FE 90 01 FF FF");
    EXPECT_HR(single->Calibrate(), 0x8400a00c);
    ExpectNoResults(0x840f1204);
}

// A phone that is connected anew may have restarted, and lost what it measured.
TEST_F(AmbientLightTest, APhoneConnectedAnewIsGivenNoResults)
{
    CalibrateAgainstOneLevel();
    host.Reconnect();
    ExpectNoResults(0x840f1204);
}

TEST_F(AmbientLightTest, MethodsRefuseAServerThatTheyDoNotServe)
{
    CalibrateAgainstOneLevel();
    EXPECT_HR(lists->ReadReferenceValues(result.Out()), 0x840f120b);
    EXPECT_HR(lists->ReadSensorValues(result.Out()), 0x840f120b);
    EXPECT_FALSE(result);

    // The results went with the Light server's phone.
    Configure("ApeTest");
    ExpectNoResults(0x840f1204);
    LONG level = 0;
    for (const HRESULT hr : {single->Calibrate(), single->put_ReferenceLevel(1), single->get_ReferenceLevel(&level),
                             single->WriteCorrectionCoefficient(1)})
        EXPECT_HR(hr, 0x840f120b);
}

TEST_F(AmbientLightTest, WritesNothingWithoutTheRight)
{
    host.calls.Fail("Check", E_ACCESSDENIED);
    EXPECT_HR(single->Start(), E_ACCESSDENIED);
    EXPECT_HR(single->Write(), E_ACCESSDENIED);
    UseLightServer();
    EXPECT_HR(single->WriteCorrectionCoefficient(256), E_ACCESSDENIED);
    EXPECT_HR(Write({{5, 1}}), E_ACCESSDENIED);
    UseSensorServer();
    EXPECT_HR(Write({{5, 1}}), E_ACCESSDENIED);
    Configure("ApeTest");
    EXPECT_HR(Write({{5, 1}}), E_ACCESSDENIED);
}

TEST_F(AmbientLightTest, WritesCoefficientsOnTheLightServer)
{
    UseLightServer("2E 02 00");
    phone.Expect(0x3A, "1C 02 FF").Reply("1D 00 00");
    EXPECT_HR(single->WriteCorrectionCoefficient(255), S_OK);
    EXPECT_HR(single->WriteCorrectionCoefficient(256), 0x840f1201);
    EXPECT_HR(single->WriteCorrectionCoefficient(-1), 0x840f1201);

    phone.Expect(0x3A, "1C 02 11").Reply("1D 00 00");
    phone.Expect(0x3A, "1C 02 12").Reply("1D 00 00");
    EXPECT_HR(Write({{5, 0x11}, {2, 1}, {5, 0x12}}), S_OK);
    EXPECT_HR(Write({{2, 1}}), 0x840f120e);

    phone.Expect(0x3A, "1C 02 11").Reply("1D 01 00");
    EXPECT_HR(Write({{5, 0x11}, {5, 0x12}}), 0x840f1206);
    ExpectErrorWithoutExchange();
}

TEST_F(AmbientLightTest, CalibratesAListByTheLightServersHardwareType)
{
    UseLightServer("2E 01 00");
    phone.Expect(0x3A, "0E 7F FF").Reply("0F FF FE 90 01 FF FF");
    EXPECT_HR(Calibrate({{2, 8192}, {2, 268435455}}), S_OK);
    EXPECT_EQ(PairsOf(result), (Pairs{{0x1000, -2}, {5, 0x9001}, {2, 536862720}}));
    EXPECT_HR(Calibrate({{2, 268435456}}), 0x84030023);
    // The phone's field counts in steps of 8192: the text must say so, or it names a level that the client never gave.
    EXPECT_EQ(TakeErrorText(), "CAmbientLightSensorCalibration::Calibrate(): the level, in steps of 8192: the value "
                               "32768 does not fit a signed field of 16 bits.");
    EXPECT_HR(Calibrate({}), 0x84030003);
    EXPECT_HR(Calibrate({{5, 1}, {2, 1}}), 0x840f120d);

    UseLightServer("2E 02 00");
    phone.Expect(0x3A, "2F 00 00 10 00 00 01").Reply("30 FF FE 01 02 03 04 05 06 07 08");
    EXPECT_HR(Calibrate({{2, 0x10000001}}), S_OK);
    EXPECT_EQ(PairsOf(result), (Pairs{{0x1000, -2}, {5, 0x01020304}, {2, 0x05060708}}));

    // Another hardware measures nothing, and no calibration passes for one.
    for (const char* hardware : {"2E 03 00", "2E 00 00"})
    {
        SCOPED_TRACE(hardware);
        UseLightServer(hardware);
        EXPECT_HR(Calibrate({{2, 1}}), 0x840f120b);
        EXPECT_FALSE(result);
    }
}

TEST_F(AmbientLightTest, CalibratesAndWritesOnTheSensorServer)
{
    UseSensorServer();
    phone.Expect(0x47, "09 03 00 00 00 00 02  07 08 00 02 01 02 03 04  07 08 00 09 FF FF FF FF")
        .Reply("0A 00 04  07 08 00 05 80 00 00 01  07 08 01 02 00 00 00 02  07 08 02 03 00 00 00 03"
               "07 08 03 04 00 00 00 04");
    EXPECT_HR(Calibrate({{2, 0x01020304}, {9, -1}}), S_OK);
    EXPECT_EQ(PairsOf(result), (Pairs{{5, -0x7FFFFFFF}, {4, 4}}));

    phone.Expect(0x47, "09 03 01 00 00 00 FF" + Repeated(" 07 08 00 05 00 00 00 01", 255)).Reply("0A 00 09");
    EXPECT_HR(Write(Pairs(255, {5, 1})), S_OK);
    EXPECT_HR(Write(Pairs(256, {5, 1})), 0x840f1201);
    EXPECT_HR(Calibrate(Pairs(256, {5, 1})), 0x840f1201);

    phone.Expect(0x47, "09 03 01 00 00 00 00").Reply("0A");
    EXPECT_HR(Write({}), 0x840f1209);
}

TEST_F(AmbientLightTest, CalibratesAndWritesOnTheApplicationProcessor)
{
    Configure("ApeTest");
    const auto input = List({{2, 0x01020304}});
    TakeTraces();
    phone.Expect(0x58, "6A 00 01 76 10 03 00 00 00 00 01  79 08 00 02 01 02 03 04")
        .Reply("6B 00 01 77 1C 00 03  79 08 00 05 00 00 01 00  7A 08 01 02 00 00 00 02  79 08 00 06 00 00 00 03");
    EXPECT_HR(lists->Calibrate(input.Get(), result.Out()), S_OK);
    EXPECT_EQ(PairsOf(result), (Pairs{{5, 256}, {6, 3}}));
    EXPECT_EQ(TakeTraces(), (Texts{"CAmbientLightSensorCalibration::Calibrate",
                                   "CAmbientLightSensorCalibration::QueryServerImplementation",
                                   "CAmbientLightSensorCalibration::CreateSensorValues",
                                   "CAmbientLightSensorCalibration::QueryServerImplementation",
                                   "CAmbientLightSensorCalibration::SendApeSensorCalibrateRequest",
                                   "CAmbientLightSensorCalibration::ReceiveApeSensorReadResp",
                                   "CAmbientLightSensorCalibration::GetApeSensorValues"}));

    phone.Expect(0x58, "6A 00 01 76 F8 03 01 00 00 00 1E" + Repeated(" 79 08 00 05 00 00 00 01", 30))
        .Reply("6B 00 01 77 04 00 09");
    EXPECT_HR(Write(Pairs(30, {5, 1})), S_OK);
    EXPECT_HR(Write(Pairs(31, {5, 1})), 0x840f1201);
    EXPECT_HR(Calibrate(Pairs(31, {5, 1})), 0x840f1201);
}

// A late reply to an earlier request (transaction id 00) must not confirm a write that the phone refuses.
TEST_F(AmbientLightTest, TakesOnlyTheReplyToItsRequest)
{
    const struct
    {
        const char* serverType;
        BYTE resource;
        const char* request;
        const char* lateAcceptance;
        const char* refusal;
        const char* server;
    } cases[] = {
        {"Sensor", 0x47, "09 03 01 00 00 00 01 07 08 00 05 00 00 00 01", "00 10 00 47 00 05 ?? 00 00 0A 00", "0A 01",
         "Sensor server"},
        {"ApeTest", 0x58, "6A 00 01 76 10 03 01 00 00 00 01 79 08 00 05 00 00 00 01",
         "00 10 00 58 00 0A ?? 00 00 6B 00 01 77 04 00 00", "6B 00 01 77 04 01 00", kApeServer},
    };
    for (const auto& [serverType, resource, request, lateAcceptance, refusal, server] : cases)
    {
        SCOPED_TRACE(serverType);
        if (resource == 0x47)
            UseSensorServer();
        else
            Configure(serverType);
        phone.Expect(resource, request).ReplyFrame(lateAcceptance).Reply(refusal);
        EXPECT_HR(Write({{5, 1}}), 0x840f1206);
        ExpectErrorShowsExchange(server, refusal);
    }
    // Nor does a reply of the application processor that holds no result, only padding.
    phone.Expect(0x58, cases[1].request).Reply("6B 00 00 00  00 00 00 00");
    EXPECT_HR(Write({{5, 1}}), 0x840f1209);
}

TEST_F(AmbientLightTest, NeitherCalibratesNorStoresAValueUnderAnotherType)
{
    const auto expectRefusals = [&] {
        for (const LONG type : {256, 0x109, -1})
        {
            EXPECT_HR(Write({{5, 1}, {type, 2}}), 0x840f1201);
            EXPECT_HR(Calibrate({{5, 1}, {type, 2}}), 0x840f1201);
        }
    };
    Configure("ApeTest");
    expectRefusals();
    UseSensorServer();
    expectRefusals();

    phone.Expect(0x47, "09 03 01 00 00 00 02  07 08 00 00 00 00 00 01  07 08 00 FF 00 00 00 02").Reply("0A 00");
    EXPECT_HR(Write({{0, 1}, {255, 2}}), S_OK);
}

TEST_F(AmbientLightTest, ReadsTheSensorServersDataSetsOfWhichTwoAreOptional)
{
    UseSensorServer();
    phone.Expect(0x47, "02 03 01").Reply("03 00 02  07 08 00 01 00 00 00 01  07 08 00 02 00 00 00 02");
    phone.Expect(0x47, "02 03 03");
    phone.Expect(0x47, "02 03 00").Reply("03 00 02  07 08 00 03 00 00 00 03  07 08 00 01 00 00 00 09");
    phone.Expect(0x47, "02 03 07").Reply("03 01 01  07 08 00 04 00 00 00 04");
    EXPECT_HR(lists->ReadSensorValues(result.Out()), S_OK);
    EXPECT_EQ(PairsOf(result), (Pairs{{1, 9}, {2, 2}, {3, 3}}));
    EXPECT_EQ(TakeLoggedErrors(), std::vector<Hr>{0x840f1206});

    phone.Expect(0x47, "02 03 01").Reply("03 00 00");
    phone.Expect(0x47, "02 03 03").Reply("03 00 01  07 08 00 05 00 00 00 05");
    phone.Expect(0x47, "02 03 00").Reply("03 01 00");
    EXPECT_HR(lists->ReadSensorValues(result.Out()), 0x840f1206);
    EXPECT_EQ(PairsOf(result), (Pairs{{5, 5}}));

    phone.Expect(0x47, "02 03 01");
    EXPECT_HR(lists->ReadSensorValues(result.Out()), sim::kTimeout);

    // An optional data set whose reply is cut was not refused.
    for (const char* reply : {"03", "03 00"})
    {
        SCOPED_TRACE(reply);
        phone.Expect(0x47, "02 03 01").Reply("03 00 00");
        phone.Expect(0x47, "02 03 03").Reply(reply);
        EXPECT_HR(lists->ReadSensorValues(result.Out()), 0x840f1209);
    }
}

// The choice of the server and an optional data set report what they then pass over.
TEST_F(AmbientLightTest, LeavesNoTextOfAPassedOverFailureForALaterOne)
{
    const std::function<void()> passingOver[] = {
        [&] {
            phone.Expect(0x3A, kLightQuery).Reply("F0 14 2D 00 00 00 00");
            phone.Expect(0x47, kSensorQuery).Reply("03 01");
            EXPECT_EQ(HardwareType(), 0);
        },
        [&] {
            phone.Expect(0x47, "02 03 01").Reply("03 00 00");
            phone.Expect(0x47, "02 03 03").Reply("03 01 00");
            phone.Expect(0x47, "02 03 00").Reply("03 00 00");
            phone.Expect(0x47, "02 03 07").Reply("03 00 00");
            EXPECT_HR(lists->ReadSensorValues(result.Out()), S_OK);
        },
    };
    for (const auto& passOver : passingOver)
    {
        SCOPED_TRACE(&passOver - passingOver);
        passOver();
        EXPECT_FALSE(TakeLoggedErrors().empty());
        phone.Expect(0x47, "02 03 01");
        EXPECT_HR(lists->ReadSensorValues(result.Out()), sim::kTimeout);
        EXPECT_EQ(TakeErrorText(), "");
    }
}

TEST_F(AmbientLightTest, ReadsTheApplicationProcessorsDataSetsOfWhichTheLastIsOptional)
{
    Configure("ApeTest");
    phone.Expect(0x58, "6A 00 01 74 04 03 00").Reply("6B 00 01 75 0C 00 01  79 08 00 01 00 00 00 01");
    phone.Expect(0x58, "6A 00 01 74 04 03 01").Reply("6B 00 01 75 0C 00 01  79 08 00 01 00 00 00 02");
    phone.Expect(0x58, "6A 00 01 74 04 03 03").Reply("6B 00 01 75 04 01 00");
    EXPECT_HR(lists->ReadSensorValues(result.Out()), S_OK);
    EXPECT_EQ(PairsOf(result), (Pairs{{1, 2}}));

    phone.Expect(0x58, "6A 00 01 74 04 03 00").Reply("6B 00 01 75 04 00 00");
    phone.Expect(0x58, "6A 00 01 74 04 03 01");
    EXPECT_HR(lists->ReadSensorValues(result.Out()), sim::kTimeout);

    // An optional data set whose reply is cut before its result was not refused.
    for (const char* reply : {"6B 00 01 75", "6B 00 01", "6B"})
    {
        SCOPED_TRACE(reply);
        phone.Expect(0x58, "6A 00 01 74 04 03 00").Reply("6B 00 01 75 04 00 00");
        phone.Expect(0x58, "6A 00 01 74 04 03 01").Reply("6B 00 01 75 04 00 00");
        phone.Expect(0x58, "6A 00 01 74 04 03 03").Reply(reply);
        EXPECT_HR(lists->ReadSensorValues(result.Out()), 0x840f1209);
    }
}

TEST_F(AmbientLightTest, MakesUpNoValueThatTheSensorServerDidNotSend)
{
    UseSensorServer();
    for (const char* reply : {"03 00 02 07 08 00 05 00 00 00 01", "03 00 02 07 08 00 05 00 00 00 01 07 08 00 06 00"})
    {
        phone.Expect(0x47, "02 03 03").Reply(reply);
        EXPECT_HR(lists->ReadReferenceValues(result.Out()), 0x840f1209);
        ExpectErrorShowsExchange("Sensor server", reply);
        EXPECT_EQ(PairsOf(result), (Pairs{{5, 1}}));
    }
    phone.Expect(0x47, "02 03 03").Reply("03 00");
    EXPECT_HR(lists->ReadReferenceValues(result.Out()), 0x840f1209);
    ExpectErrorShowsExchange("Sensor server", "03 00");
}

TEST_F(AmbientLightTest, AFaultyReplyOfTheApplicationProcessorLeavesTheValuesBeforeTheFault)
{
    const struct
    {
        const char* reply;
        Hr code;
        Pairs values{};
        bool showsExchange = true;
    } cases[] = {
        {"F0 14 6A", 0x840f1209},
        {"6B", 0x840f1209},
        {"6B 01", 0x840f1206},
        {"6B 00 00 00  00 00 00 00", 0x840f1209},
        {"6B 00 01 75 04", 0x840f1209},
        {"6B 00 01 75 04 00", 0x840f1209},
        {"6B 00 01 75 0C 01 01 79 08 00 05 00 00 00 01", 0x840f1206},
        {"6B 00 01 75 14 00 02 79 08 00 05 00 00 00 01", 0x840f1209, {{5, 1}}},
        {"6B 00 01 75 14 00 02 79 08 00 05 00 00 00 01 79 08 00 06 00 00 00", 0x840f1209, {{5, 1}}},
        {"6B 00 01 75 14 00 02 79 08 00 05 00 00 00 01 79 08 01 06 00 00 00 02", 0x840f1206, {{5, 1}}, false},
    };
    Configure("ApeTest");
    for (const auto& [reply, code, values, showsExchange] : cases)
    {
        SCOPED_TRACE(reply);
        phone.Expect(0x58, "6A 00 01 74 04 03 03").Reply(reply);
        EXPECT_HR(lists->ReadReferenceValues(result.Out()), code);
        showsExchange ? ExpectErrorShowsExchange(kApeServer, reply) : ExpectErrorWithoutExchange();
        EXPECT_EQ(TakeLoggedErrors(), std::vector{code});
        EXPECT_EQ(PairsOf(result), values);
    }
}

TEST_F(AmbientLightTest, AListSharesItsItemsAndFindsTheFirstOfAType)
{
    Configure("ApeTest");
    const auto values = List({{2, 10}, {5, 20}, {5, 30}});
    TakeTraces();

    CComPtr<IValue> item;
    EXPECT_HR(values->FindValue(6, item.Out()), 0x840f120c);
    EXPECT_EQ(TakeErrorText(), "");
    ASSERT_HR(values->FindValue(5, item.Out()), S_OK);
    EXPECT_HR(item->put_Type(6), S_OK);
    EXPECT_HR(item->put_Value(-1), S_OK);
    EXPECT_EQ(PairsOf(values), (Pairs{{2, 10}, {6, -1}, {5, 30}}));

    for (const HRESULT hr : {values->FindValue(5, nullptr), item->get_Type(nullptr), item->get_Value(nullptr)})
        EXPECT_HR(hr, 0x840f1200);
    ExpectErrorWithoutExchange();
    EXPECT_TRUE(host.TakeLog().empty());
    ExpectDualInterfaces(values.Get(), {IID_IAmbientLightSensorValues});
    ExpectDualInterfaces(item.Get(), {IID_IAmbientLightSensorValue});
}

TEST_F(AmbientLightTest, AHealthyPhoneServesEveryServer)
{
    phone.SetStrict(false);
    Configure("Light");
    EXPECT_HR(Calibrate({{2, 8192}}), S_OK);
    EXPECT_HR(lists->WriteSensorValues(result.Get()), S_OK);
    for (const char* server : {"Sensor", "ApeTest"})
    {
        SCOPED_TRACE(server);
        Configure(server);
        EXPECT_HR(Calibrate({{2, 8192}}), S_OK);
        const Pairs measured = PairsOf(result);
        EXPECT_HR(lists->WriteSensorValues(result.Get()), S_OK);
        EXPECT_HR(lists->ReadReferenceValues(result.Out()), S_OK);
        EXPECT_EQ(PairsOf(result), measured);
        EXPECT_HR(lists->ReadSensorValues(result.Out()), S_OK);
    }
    EXPECT_EQ(TakeLoggedErrors(), std::vector<Hr>{});
}

} // namespace
