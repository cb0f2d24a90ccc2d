/*
 * Tests one COM object whose two interfaces each serve another phone server, the light one at 0x3A
 * and the sensor one at 0x47. The first call for a product sends a version query to 0x47 and, from
 * version 3.3 on, a hardware query, and the object keeps the resulting choice until the product
 * changes. A test therefore queues that exchange with ExpectLightPhone or ExpectSensorPhone before
 * its first call. On the light server the order is Start, Calibrate, Write, and a result is lost
 * on Stop, another product, a new connection or a failed calibration that the phone ran.
 */
#include "idl/pullupresistorcalibration.h"
#include "tests/support/componenttest.h"

namespace
{

using ILight = IPullupResistorCalibration;
using ISensor = IPullupResistorCalibration2;

constexpr char kVersionQuery[] = "F0 12 00";
constexpr char kHardwareQuery[] = "02 03 05";
constexpr char kHardware[] = "03 00 01 08 04 01 00";
constexpr char kSensorCalibrate[] = "09 03 00 00 00 00 00";

class PullupResistorTest : public ComponentTest
{
protected:
    // Queues no reply: silence after the version query is what makes the object take the light
    // server.
    void ExpectLightPhone() { phone.Expect(0x47, kVersionQuery); }

    void ExpectSensorPhone()
    {
        // The version is 5.11, which is late enough for the hardware query to follow, and the 08
        // block in its answer confirms the sensor server.
        phone.Expect(0x47, kVersionQuery).Reply("F0 13 05 0B 00 00 00");
        phone.Expect(0x47, kHardwareQuery).Reply(kHardware);
    }

    // Needs a Start before it. FF FE is a signed 16-bit start level of -2, and C8 is a correction
    // of 200.
    void CalibrateOnLightServer()
    {
        phone.Expect(0x3A, "1A 00 00").Within(5000).Reply("1B FF FE C8 00 00 00 00 00 00 00");
        EXPECT_HR(light->Calibrate(), S_OK);
    }

    void ExpectWrite(const char* request)
    {
        phone.Expect(0x3A, request).Reply("1D 00 00");
        EXPECT_HR(light->Write(), S_OK);
    }

    // The server is checked before the pointer.
    bool IsOnSensorServer() { return Hr(sensor->ReadResistorCorrection(nullptr)) == 0x840f1200; }

    // The object made again while the host refuses one of its sinks with E_FAIL.
    void RecreateRefusing(const char* advise)
    {
        // Both references belong to one object, so both have to go before it is destroyed and its
        // sinks are given up.
        light.Release(), sensor.Release();
        host.calls.Fail(advise, E_FAIL);
        light = host.Create<ILight>(CLSID_PullupResistorCalibration);
        sensor = light.Query<ISensor>();
    }

    CComPtr<ILight> light = host.Create<ILight>(CLSID_PullupResistorCalibration);
    // Declared after light because it is queried from it. The two share the chosen server and the
    // results.
    CComPtr<ISensor> sensor = light.Query<ISensor>();
};

TEST_F(PullupResistorTest, OffersItsInterfaces)
{
    ExpectDualInterfaces(light.Get(), {IID_IPullupResistorCalibration, IID_IPullupResistorCalibration2});
    ExpectConnectionPoint(light.Get(), DIID_IPullupResistorCalibrationEvents);
}

TEST_F(PullupResistorTest, TakesTheSensorServerFromVersion3Point3IfItKnowsTheHardware)
{
    // Major and minor are compared as a pair: 3.3 and 4.0 qualify, while 3.2 and 2.9 do not,
    // though 9 is above 3. A null hardware entry means that no second query may be sent. The last
    // logged code is that of the probing call itself, and one before it tells why the sensor
    // server was turned down.
    const struct
    {
        const char* version;
        const char* hardware;
        bool onSensorServer;
        std::vector<Hr> logged;
    } cases[] = {
        {"F0 13 03 03 00 00 00", kHardware, true, {0x840f1200}},
        {"F0 13 03 02 00 00 00", nullptr, false, {0x840f120b}},
        {"F0 13 04 00 00 00 00", kHardware, true, {0x840f1200}},
        {"F0 13 02 09 00 00 00", nullptr, false, {0x840f120b}},
        {"F0 13 03 03 00 00 00", "03 00 01 1B 04 01 00", false, {0x840f1209, 0x840f120b}},
        {"F0 13 03 03 00 00 00", "03 01 01 08 04 01 00", false, {0x840f1206, 0x840f120b}},
        {"F0 13 03 03 00 00 00", "03 00 00", false, {0x840f1209, 0x840f120b}},
        {"F0 13 03 03 00 00 00", "05 00 01 08 04 01 00", false, {0x840f1209, 0x840f120b}},
        {"F0 13 03 03 00 00 00", "F0 14 02 00 00", false, {0x840f1209, 0x840f120b}},
        {"F0 01 F0 00 12 00 00", nullptr, false, {0x8403002c, 0x840f120b}},
        {"F0 14 F0 12 00 00 00", nullptr, false, {0x8403002d, 0x840f120b}},
        {"F0 14 00", nullptr, false, {0x84030014, 0x840f120b}},
    };
    for (const auto& [version, hardware, onSensorServer, logged] : cases)
    {
        SCOPED_TRACE(version);
        // Drops the choice of the previous round, which would otherwise be kept and leave the
        // queued queries unsent.
        host.ChangeProduct();
        phone.Expect(0x47, kVersionQuery).Within(2000).Reply(version);
        if (hardware)
            phone.Expect(0x47, kHardwareQuery).Within(2000).Reply(hardware);
        EXPECT_EQ(IsOnSensorServer(), onSensorServer);
        EXPECT_EQ(TakeLoggedErrors(), logged);
    }
}

// Only the Sensor server's silence, a reply that is not its version, or an older version tells of a phone on the
// Light server. A query that could not be sent, or a version or hardware reply that is cut, tells nothing of the phone.
TEST_F(PullupResistorTest, AQueryThatWasNotSentOrWasCutFailsTheCallAndIsMadeAgain)
{
    LONG value = 0;
    phone.library.Fail("QLNSend", E_ABORT);
    EXPECT_HR(light->Start(), E_ABORT);
    phone.library.Fail("QLNSend", S_OK);

    // Both replies lack part of the version, so the call fails. The next round is asked again,
    // which shows that no choice was stored.
    for (const char* reply : {"F0 13 03", "F0 13"})
    {
        phone.Expect(0x47, kVersionQuery).Reply(reply);
        EXPECT_HR(light->Start(), 0x84030016);
    }
    for (const char* reply : {"03 00 01", "03 00", "03"})
    {
        SCOPED_TRACE(reply);
        phone.Expect(0x47, kVersionQuery).Reply("F0 13 03 03 00 00 00");
        phone.Expect(0x47, kHardwareQuery).Reply(reply);
        EXPECT_HR(light->Start(), 0x840f1209);
    }

    // The hardware is asked under the same choice: a question that did not go out is no answer either.
    phone.Expect(0x47, kVersionQuery).Reply("F0 13 03 03 00 00 00");
    // The version query still goes out and is answered, and the failure strikes the second send,
    // the hardware query.
    phone.library.Fail("QLNSend", E_ABORT, 1);
    EXPECT_HR(sensor->ReadResistorCorrection(&value), E_ABORT);
    phone.library.Fail("QLNSend", S_OK);

    // One queued exchange serves two calls, so a complete answer is kept.
    ExpectSensorPhone();
    EXPECT_TRUE(IsOnSensorServer());
    EXPECT_TRUE(IsOnSensorServer());
}

TEST_F(PullupResistorTest, AsksAgainOnlyForAnotherProductEvenOneThatComesDuringTheQuery)
{
    // The version query goes unanswered, and another product is reported meanwhile. This call
    // still goes by the silence, but the next one asks again.
    phone.Expect(0x47, kVersionQuery).Then([&](auto&) {
        host.FireProductEvent(2, VARIANT_FALSE, VARIANT_FALSE, VARIANT_TRUE);
    });
    EXPECT_FALSE(IsOnSensorServer());
    ExpectSensorPhone();
    EXPECT_TRUE(IsOnSensorServer());

    // These flags do not announce another product. No query is queued, so a repeated one would
    // fail the test.
    host.FireProductEvent(2, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE);
    EXPECT_TRUE(IsOnSensorServer());
}

// An object that the host does not tell of another phone asks each call for the server, and starts no calibration,
// whose results it would keep for a phone that may have gone.
TEST_F(PullupResistorTest, WithoutTheProductsEventsChoosesAtEachCallAndStartsNothing)
{
    RecreateRefusing("AdviseProduct");
    ExpectSensorPhone();
    EXPECT_TRUE(IsOnSensorServer());

    host.ChangeProduct();
    ExpectLightPhone();
    EXPECT_HR(light->Start(), E_FAIL);
    // The query is queued again because the choice made for Start was not kept. Calibrate then
    // reports that nothing was started.
    ExpectLightPhone();
    EXPECT_HR(light->Calibrate(), 0x840f1202);
}

// An object that the host does not tell of a new connection would have a restarted phone store a result that it
// lost: it starts no calibration until the host takes the connection's sink.
TEST_F(PullupResistorTest, WithoutTheConnectionsEventsStartsNothing)
{
    RecreateRefusing("AdviseConnection");
    // A single query covers the whole test, since this object does hear of products and keeps its
    // choice.
    ExpectLightPhone();
    EXPECT_HR(light->Start(), E_FAIL);
    EXPECT_HR(light->Calibrate(), 0x840f1202);

    host.calls.Fail("AdviseConnection", S_OK);
    ASSERT_HR(light->Start(), S_OK);
    CalibrateOnLightServer();
    host.Reconnect();
    // The new connection takes the result but not the started state: the code is 0x840f1204 for a
    // missing result, not 0x840f1202 for a missing Start.
    EXPECT_HR(light->Write(), 0x840f1204);
}

TEST_F(PullupResistorTest, ChoosesNoServerWithoutAStream)
{
    const auto unwired = CreateUnwired<ISensor>(CLSID_PullupResistorCalibration);
    EXPECT_HR(unwired->WriteResistorCorrection(1), 0x840e0005);

    // The earlier failure stored no choice, so the same object works once it is wired. The null
    // pointer code tells that it reached the sensor server.
    host.Wire(unwired.Get());
    ExpectSensorPhone();
    EXPECT_HR(unwired->Calibrate(nullptr), 0x840f1200);
}

TEST_F(PullupResistorTest, EachInterfaceRefusesTheOtherServer)
{
    LONG value = 0;
    ExpectSensorPhone();
    for (const HRESULT hr :
         {light->Start(), light->Stop(), light->Calibrate(), light->Write(), light->get_StartLevel(&value),
          light->get_ResistorCorrection(&value), light->put_ResistorCorrection(1)})
        EXPECT_HR(hr, 0x840f120b);

    host.ChangeProduct();
    ExpectLightPhone();
    for (const HRESULT hr :
         {sensor->Calibrate(&value), sensor->WriteResistorCorrection(1), sensor->ReadResistorCorrection(&value)})
        EXPECT_HR(hr, 0x840f120b);
    ExpectErrorWithoutExchange();
    // The wrong server is reported before the user's right is even asked for.
    EXPECT_EQ(host.calls.Count("Check"), 0);
}

TEST_F(PullupResistorTest, WritesTheClientsCorrectionOrElseThePhonesOwn)
{
    ExpectLightPhone();
    ASSERT_HR(light->Start(), S_OK);
    CalibrateOnLightServer();
    EXPECT_EQ(Get(light, &ILight::get_StartLevel), -2);
    EXPECT_EQ(Get(light, &ILight::get_ResistorCorrection), 200);
    // The client has set nothing, so Write sends 00, which leaves the phone its own correction,
    // and not the 200 that was read.
    ExpectWrite("1C 01 00");

    EXPECT_HR(light->put_ResistorCorrection(1), S_OK);
    EXPECT_HR(light->put_ResistorCorrection(255), S_OK);
    // The range is 1 to 255. A 0 would be sent as the byte for the phone's own correction, and 257
    // cut to a byte would be 1. The refused numbers leave the 255 set before them in place.
    for (const LONG correction : {0, 256, 257, -1})
        EXPECT_HR(light->put_ResistorCorrection(correction), 0x840f1201);
    ExpectWrite("1C 01 FF");
    CalibrateOnLightServer();
    // Once the client has set a correction, a new calibration replaces the number, but Write goes
    // on sending a number: C8, which is 200. Stop and Start bring back the 00.
    ExpectWrite("1C 01 C8");

    ASSERT_HR(light->Stop(), S_OK);
    ASSERT_HR(light->Start(), S_OK);
    EXPECT_HR(light->Write(), 0x840f1204);
    CalibrateOnLightServer();
    ExpectWrite("1C 01 00");

    phone.Expect(0x3A, "1C 01 00").Reply("1D 01 00");
    EXPECT_HR(light->Write(), 0x840f1206);
    ExpectErrorShowsExchange("Light server", "1D 01 00");
    phone.Expect(0x3A, "1C 01 00").Reply("1D");
    EXPECT_TRUE(FAILED(light->Write()));
}

TEST_F(PullupResistorTest, AnotherPhoneIsGivenNoCorrectionOfThePreviousOne)
{
    ExpectLightPhone();
    ASSERT_HR(light->Start(), S_OK);
    CalibrateOnLightServer();
    EXPECT_HR(light->put_ResistorCorrection(17), S_OK);

    host.ChangeProduct();
    ExpectLightPhone();
    EXPECT_HR(light->Write(), 0x840f1204);
    EXPECT_HR(light->put_ResistorCorrection(18), 0x840f1204);
    CalibrateOnLightServer();
    // Calibrate needed no new Start after the change. The 17 is gone, but Write still sends a
    // number, since the client had set one in this sequence.
    ExpectWrite("1C 01 C8");

    // Nor the result of a calibration during which the host reported it.
    phone.Expect(0x3A, "1A 00 00").Reply("1B FF FE C8 00 00 00 00 00 00 00").Then([&](auto&) { host.ChangeProduct(); });
    // The call succeeds because the reply was good, but its result belongs to the previous phone
    // and is dropped.
    EXPECT_HR(light->Calibrate(), S_OK);
    ExpectLightPhone();
    EXPECT_HR(light->Write(), 0x840f1204);
}

// The phone ran the calibration once the request went out: the results before it are gone, and Write would have the
// phone store a result that the client never saw. A request that never went out keeps them.
TEST_F(PullupResistorTest, ACalibrationThatThePhoneRanEndsTheResultsBeforeIt)
{
    LONG value = 0;
    ExpectLightPhone();
    ASSERT_HR(light->Start(), S_OK);
    CalibrateOnLightServer();
    phone.library.Fail("QLNSend", E_ABORT);
    EXPECT_HR(light->Calibrate(), E_ABORT);
    phone.library.Fail("QLNSend", S_OK);
    // The request did not go out, so the earlier start level must still be there.
    EXPECT_EQ(Get(light, &ILight::get_StartLevel), -2);

    // The type is spelled out because a null pointer and a string cannot be deduced as one list.
    // The rounds cover a reply cut before the correction and no reply at all.
    for (const char* reply : std::initializer_list<const char*>{"1B FF FE", nullptr})
    {
        SCOPED_TRACE(reply ? reply : "no answer");
        // Gives each round a fresh result that the failing calibration can end.
        CalibrateOnLightServer();
        auto& calibration = phone.Expect(0x3A, "1A 00 00");
        if (reply)
            calibration.Reply(reply);
        EXPECT_TRUE(FAILED(light->Calibrate()));
        for (const HRESULT hr : {light->Write(), light->get_StartLevel(&value), light->get_ResistorCorrection(&value)})
            EXPECT_HR(hr, 0x840f1204);
    }

    // A message that is not the reply to the calibration fails it as any exchange's does, and the phone ran it.
    CalibrateOnLightServer();
    // The payload is a full calibration reply, but the ninth byte of the frame, the transaction
    // id, is FE. The length 0E is 14, counted from the byte after it.
    phone.Expect(0x3A, "1A 00 00").ReplyFrame("00 10 00 3A 00 0E ?? 00 FE 1B FF FE C8 00 00 00 00 00 00 00");
    EXPECT_HR(light->Calibrate(), 0x8400a00c);
    for (const HRESULT hr : {light->Write(), light->get_StartLevel(&value), light->get_ResistorCorrection(&value)})
        EXPECT_HR(hr, 0x840f1204);
}

TEST_F(PullupResistorTest, TheLightSequenceKeepsItsOrder)
{
    LONG value = 0;
    // The 0 is out of range on purpose: the state is checked first, so it gives the same code as
    // the other calls.
    const auto expectNoResult = [&](Hr code) {
        for (const HRESULT hr : {light->Write(), light->get_StartLevel(&value), light->get_ResistorCorrection(&value),
                                 light->put_ResistorCorrection(0)})
            EXPECT_EQ(Hr(hr), code);
    };
    ExpectLightPhone();
    expectNoResult(0x840f1202);
    EXPECT_HR(light->Stop(), 0x840f1202);
    EXPECT_HR(light->Calibrate(), 0x840f1202);
    // For the getters the null pointer comes before the state, as nothing has been started here.
    EXPECT_HR(light->get_StartLevel(nullptr), 0x840f1200);
    EXPECT_HR(light->get_ResistorCorrection(nullptr), 0x840f1200);

    ASSERT_HR(light->Start(), S_OK);
    EXPECT_HR(light->Start(), 0x840f1203);
    phone.Expect(0x3A, "1A 00 00");
    EXPECT_HR(light->Calibrate(), sim::kTimeout);
    // The sequence is still started after the timeout, so the code changes from a missing Start to
    // a missing result.
    expectNoResult(0x840f1204);
}

// The server's refusal of the version query is reported, and then taken for a phone without the Sensor server.
TEST_F(PullupResistorTest, LeavesNoTextOfTheVersionQueryForALaterFailure)
{
    phone.Expect(0x47, kVersionQuery).Reply("F0 01 F0 00 12 00 00");
    ASSERT_HR(light->Start(), S_OK);
    EXPECT_EQ(TakeLoggedErrors(), std::vector<Hr>{0x8403002c});
    phone.Expect(0x3A, "1A 00 00");
    EXPECT_HR(light->Calibrate(), sim::kTimeout);
    // The refusal was logged during Start, and its text must not be taken for the cause of this
    // timeout.
    EXPECT_EQ(TakeErrorText(), "");
}

TEST_F(PullupResistorTest, WritesNothingWithoutTheRight)
{
    ExpectLightPhone();
    ASSERT_HR(light->Start(), S_OK);
    host.calls.Fail("Check", E_ACCESSDENIED);
    // The sequence is already started, so without the check of the right coming first this would
    // be 0x840f1203. Write would likewise report its missing result.
    EXPECT_HR(light->Start(), E_ACCESSDENIED);
    EXPECT_HR(light->Write(), E_ACCESSDENIED);

    host.ChangeProduct();
    ExpectSensorPhone();
    EXPECT_HR(sensor->WriteResistorCorrection(1), E_ACCESSDENIED);
}

TEST_F(PullupResistorTest, CalibratesWritesAndReadsOnTheSensorServer)
{
    ExpectSensorPhone();
    // The first record of type 06 gives the correction, 0x01020304. The type 02 before it and the
    // second 06 after it are ignored.
    phone.Expect(0x47, kSensorCalibrate)
        .Within(5000)
        .Reply("0A 00 03  07 08 00 02 00 00 00 01  07 08 00 06 01 02 03 04  07 08 00 06 00 00 00 09");
    EXPECT_EQ(Get(sensor, &ISensor::Calibrate), 0x01020304);

    // The correction is a signed 32-bit number here, without the byte limit of the light server:
    // 300 is 00 00 01 2C, and the negative one below is sent in two's complement.
    phone.Expect(0x47, "09 03 01 00 00 00 01 07 08 00 06 00 00 01 2C").Reply("0A 00");
    EXPECT_HR(sensor->WriteResistorCorrection(300), S_OK);
    phone.Expect(0x47, "09 03 01 00 00 00 01 07 08 00 06 FE DC BA 98").Reply("0A 01");
    EXPECT_HR(sensor->WriteResistorCorrection(-0x01234568), 0x840f1206);

    // A record of the type that holds no value is passed over.
    phone.Expect(0x47, "02 03 03").Reply("03 00 02 07 08 01 06 00 00 00 05  07 08 00 06 00 00 00 2A");
    EXPECT_EQ(Get(sensor, &ISensor::ReadResistorCorrection), 42);

    TakeTraces();
    phone.Expect(0x47, "02 03 03").Reply("03 00 01 07 08 00 06 FF FF FF FE");
    EXPECT_EQ(Get(sensor, &ISensor::ReadResistorCorrection), -2);
    // The step that chooses the server is entered at each call, but it sends no query once the
    // choice is kept.
    EXPECT_EQ(TakeTraces(),
              (Texts{"CPullupResistorCalibration::ReadResistorCorrection",
                     "CPullupResistorCalibration::QuerySensorServerImplementation",
                     "CPullupResistorCalibration::SendSensorReadReq", "CPullupResistorCalibration::ReceiveSensorResp",
                     "CPullupResistorCalibration::FindRcValue"}));
}

// A late reply to an earlier request (transaction id 00), or one from another server, is passed over.
TEST_F(PullupResistorTest, TakesOnlyTheReplyToItsRequest)
{
    ExpectSensorPhone();
    for (const char* other : {"00 10 00 47 00 05 ?? 00 00 0A 00", "00 10 00 58 00 05 ?? 00 ?? 0A 00"})
    {
        SCOPED_TRACE(other);
        // The stray frame says 0A 00, a success, and the true reply 0A 01, a failure. The failing
        // code shows which of them was used.
        phone.Expect(0x47, "09 03 01 00 00 00 01 07 08 00 06 00 00 00 01").ReplyFrame(other).Reply("0A 01");
        EXPECT_HR(sensor->WriteResistorCorrection(1), 0x840f1206);
        ExpectErrorShowsExchange("Sensor server", "0A 01");
    }
    phone.Expect(0x47, "02 03 03")
        .ReplyFrame("00 10 00 47 00 0E ?? 00 00 03 00 01 07 08 00 06 00 00 00 07")
        .Reply("03 00 01 07 08 00 06 00 00 00 2A");
    EXPECT_EQ(Get(sensor, &ISensor::ReadResistorCorrection), 42);
}

TEST_F(PullupResistorTest, HandsOutNoCorrectionThatThePhoneDidNotSend)
{
    // A bad status outweighs the good record behind it. In the third reply the count is 1, so the
    // matching record after it is not looked at. The others have a wrong message, a cut value, or
    // a type 06 record whose own status is bad.
    const std::pair<const char*, Hr> cases[] = {
        {"0A 01 01 07 08 00 06 00 00 00 2A", 0x840f1206},
        {"03 00 01 07 08 00 06 00 00 00 2A", 0x840f1209},
        {"0A 00 01 07 08 00 05 00 00 00 01 07 08 00 06 00 00 00 2A", 0x840f1209},
        {"0A 00 01 07 08 00 06 00 00 00", 0x840f1209},
        {"0A 00 01 07 08 01 06 00 00 00 2A", 0x840f1209},
        {"0A 00 02 07 08 02 06 00 00 00 2A 07 08 00 05 00 00 00 01", 0x840f1209},
        {"0A", 0x840f1209},
    };
    ExpectSensorPhone();
    for (const auto& [reply, code] : cases)
    {
        SCOPED_TRACE(reply);
        phone.Expect(0x47, kSensorCalibrate).Reply(reply);
        // A value that no reply holds, to show that a failing Calibrate leaves the caller's
        // variable untouched.
        LONG correction = -1;
        EXPECT_HR(sensor->Calibrate(&correction), code);
        EXPECT_EQ(correction, -1);
        ExpectErrorShowsExchange("Sensor server", reply);
        EXPECT_EQ(TakeLoggedErrors(), std::vector{code});
    }
}

} // namespace
