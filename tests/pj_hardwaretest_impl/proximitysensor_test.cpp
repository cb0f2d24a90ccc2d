/*
 * Tests a COM proximity sensor object against a scripted phone and a simulated host. A test queues
 * the request bytes it expects together with the bytes to answer, calls the object, and then
 * checks the HRESULT, the result object, the traces and the logged errors. The object speaks to
 * one of two servers, at 0x47 or 0x58, and takes the choice from a configuration value or from
 * put_ServerType. At 0x58 a successful Configure has to come before Calibrate or a plain Read, and
 * a successful read, another product or a new connection ends it.
 */
#include "idl/proximitysensor.h"
#include "tests/support/componenttest.h"
#include "tests/support/eventrecorder.h"

namespace
{

constexpr char kServerKey[] = "/ProductConfiguration/ProximitySensorConfiguration/ServerType";
constexpr char kApeServer[] = "Application-processor test server";
constexpr char kChooseServer[] = "CProximitySensor::ReadRvtApiConfiguration";

constexpr char kTest[] = "02 07 00";
constexpr char kReadHwType[] = "02 07 05";
// One read on the 0x58 server is two exchanges, and their requests differ in the last byte alone,
// 06 and then 00.
constexpr char kFirstRead[] = "6A 00 01  74 04 05 06";
constexpr char kSecondRead[] = "6A 00 01  74 04 05 00";
// The replies nest blocks. 6B has a status and a count of blocks, 75 a length, status and count of
// sub-blocks, and 79 a length, status, type and four-byte value with the high byte first. So 0C is
// 12, the four bytes of the 75 header and the eight of the sub-block. Type 09 gives State 1 here,
// and type 00 in the next reply gives Irradiance 7.
constexpr char kState1[] = "6B 00 01  75 0C 00 01  79 08 00 09 00 00 00 01";
constexpr char kIrradiance7[] = "6B 00 01  75 0C 00 01  79 08 00 00 00 00 00 07";

using Numbers = std::vector<LONG>;

// Reads the properties; each of them must refuse a null pointer.
template <class I, class... Getters>
Numbers Properties(const CComPtr<I>& object, Getters... getters)
{
    // An empty list equals none of the expected ones, so a missing object fails the comparison
    // instead of crashing the test.
    if (!object)
        return {};
    for (const HRESULT hr : {(object.Get()->*getters)(nullptr)...})
        EXPECT_HR(hr, 0x840f2100);
    // Braces evaluate their elements from left to right, so the numbers come in the order in which
    // the getters were passed, which the expected lists rely on.
    return {Get(object, getters)...};
}

// The order is that of the bytes in a 1C block: 1C 08 05 03 0A 14 FE 00 gives 5, 3, 10, 20, 254.
Numbers Of(const CComPtr<IProximitySensorTestResults>& results)
{
    using I = IProximitySensorTestResults;
    return Properties(results, &I::get_Status, &I::get_LedCount, &I::get_Led1Value, &I::get_Led2Value,
                      &I::get_Led3Value);
}

// The byte after the status is a mask of the LEDs whose state is given, and the others read as 2.
// In 23 08 04 05 07 08 09 00 the mask 05 has bits 0 and 2 set, so the result is 4, 7, 2, 9: the 08
// is passed over.
Numbers Of(const CComPtr<IProximitySensorUnitData>& data)
{
    using I = IProximitySensorUnitData;
    return Properties(data, &I::get_Status, &I::get_Led1State, &I::get_Led2State, &I::get_Led3State);
}

// Type and revision come from a 1D block and the manufacturer from a 1F block, so either part can
// be missing from a reply.
Numbers Of(const CComPtr<IProximitySensorHwType>& hardware)
{
    using I = IProximitySensorHwType;
    return Properties(hardware, &I::get_HwType, &I::get_HwRevision, &I::get_ManufacturerId);
}

// A State of 89 means that no state was received, as in a new object, whereas the other two start
// at 0.
Numbers Of(const CComPtr<IProximitySensorValues2>& values)
{
    using I = IProximitySensorValues2;
    return Properties(values, &I::get_Irradiance, &I::get_State, &I::get_Threshold);
}

// The count must not be negative, as the recursion ends at 0 alone.
std::string Repeated(int times, const std::string& text)
{
    return times == 0 ? "" : text + Repeated(times - 1, text);
}

class ProximitySensorTest : public ComponentTest
{
protected:
    // The members are initialised before this body runs, so the sensor already exists when the key
    // is set. That works because the object reads the key at the first call that needs a server,
    // not when it is created.
    ProximitySensorTest() { host.SetConfiguration(kServerKey, "Sensor"); }

    // Gives 1 while no server is chosen, 2 once the configuration chose the sensor server and 3
    // for the application processor's. Asking does not make the choice.
    LONG ServerType() { return Get(sensor, &IProximitySensor4::get_ServerType); }

    // The exchange has to be queued before the call, which sends its request at once. Without an
    // argument the phone accepts.
    HRESULT Subscribe(const char* reply = "07 00 00")
    {
        phone.Expect(0x47, "06 07 00").Reply(reply);
        return sensor->SubscribeForNotifications();
    }

    // The object made again while the host refuses one of its sinks with E_FAIL.
    void RecreateRefusing(const char* advise)
    {
        sensor.Release();
        // The refusal is set before the object is made and stays in force afterwards, so later
        // calls meet it too until a test lifts it with S_OK.
        host.calls.Fail(advise, E_FAIL);
        sensor = host.Create<IProximitySensor7>(CLSID_ProximitySensor);
    }

    CComPtr<IProximitySensor7> sensor = host.Create<IProximitySensor7>(CLSID_ProximitySensor);
    CComPtr<IProximitySensorTestResults> results;
    CComPtr<IProximitySensorHwType> hardware;
    CComPtr<IProximitySensorValues2> values;
};

class ProximitySensorApeTest : public ProximitySensorTest
{
protected:
    // Leaves one entry in each input list, (1, 2) to configure and (3, 4) to calibrate, which the
    // bytes expected by the helpers below repeat.
    ProximitySensorApeTest()
    {
        // Replaces the value of the base fixture in time, since no call has chosen a server yet.
        host.SetConfiguration(kServerKey, "ApeTest");
        EXPECT_HR(sensor->CreateSensorConfigurations(configurations.Out()), S_OK);
        EXPECT_HR(configurations->Add(1, 2), S_OK);
        EXPECT_HR(sensor->CreateSensorValues(list.Out()), S_OK);
        EXPECT_HR(list->Add(3, 4), S_OK);
    }

    // The entry (1, 2) travels as the fifth and sixth bytes of its 83 block.
    HRESULT Configure(const char* reply = "6B 00 00")
    {
        phone.Expect(0x58, "6A 00 01  83 08 05 00 01 02 00 00").Reply(reply);
        return sensor->Configure(configurations.Get());
    }

    // The length 10 hex is 16: eight bytes of the 76 header, which ends in the count of entries,
    // and eight for the one 79 entry of type 3 and value 4.
    HRESULT Calibrate(const char* reply)
    {
        phone.Expect(0x58, "6A 00 01  76 10 05 00 00 00 00 01  79 08 00 03 00 00 00 04").Reply(reply);
        return sensor->Calibrate(list.Get(), values.Out());
    }

    // Queues both halves of a read. A test whose first half fails must not use it, as the second
    // request is then not sent.
    void ExpectRead(const char* first = kState1, const char* second = kIrradiance7)
    {
        phone.Expect(0x58, kFirstRead).Reply(first);
        phone.Expect(0x58, kSecondRead).Reply(second);
    }

    CComPtr<IProximitySensorConfigurations> configurations;
    // Input for Calibrate, kept apart from the values member, which receives results.
    CComPtr<IProximitySensorValues2> list;
};

TEST_F(ProximitySensorApeTest, OffersItsInterfaces)
{
    ExpectDualInterfaces(sensor.Get(),
                         {IID_IProximitySensor, IID_IProximitySensor2, IID_IProximitySensor3, IID_IProximitySensor4,
                          IID_IProximitySensor5, IID_IProximitySensor6, IID_IProximitySensor7});
    ExpectDualInterfaces(configurations.Get(), {IID_IProximitySensorConfigurations});
    ExpectDualInterfaces(list.Get(), {IID_IProximitySensorValues, IID_IProximitySensorValues2});
    // Adding an entry to a list does not touch the properties of the same object, which still have
    // their initial values.
    EXPECT_EQ(Of(list), (Numbers{0, 89, 0}));
}

TEST_F(ProximitySensorTest, AProductChangeDuringTheConfigurationReadLeavesTheChoiceToTheNextCall)
{
    host.SetConfiguration(kServerKey, "ApeTest");
    // The product changes while the key is being read. The value just read still decides this
    // call, so Test is refused with 0x840f2101 for the wrong server, but it is not kept for the
    // new product.
    host.calls.BeforeNext("GetString", [&] { host.ChangeProduct(); });
    EXPECT_HR(sensor->Test(nullptr), 0x840f2101);
    EXPECT_EQ(ServerType(), 1);
    host.SetConfiguration(kServerKey, "Sensor");
    // The null pointer code shows that the server check has now passed, so a null argument is
    // enough to tell the chosen server without any exchange.
    EXPECT_HR(sensor->Test(nullptr), 0x840f2100);
    EXPECT_EQ(ServerType(), 2);
}

TEST_F(ProximitySensorTest, ReadsTheServerOnceForEachProduct)
{
    host.SetConfiguration(kServerKey, "ApeTest");
    EXPECT_EQ(ServerType(), 1);
    EXPECT_HR(sensor->Test(nullptr), 0x840f2101);
    EXPECT_EQ(ServerType(), 3);

    // The new spelling has no effect while the old choice is kept. Once it is read it selects the
    // sensor server, so the comparison with ApeTest heeds upper and lower case.
    host.SetConfiguration(kServerKey, "apetest");
    // A product event with these flags does not count as another product, so the choice stays.
    host.FireProductEvent(2, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE);
    EXPECT_HR(sensor->Test(nullptr), 0x840f2101);

    host.ChangeProduct();
    EXPECT_EQ(ServerType(), 1);
    EXPECT_HR(sensor->Test(nullptr), 0x840f2100);
    EXPECT_EQ(ServerType(), 2);
}

TEST_F(ProximitySensorTest, TakesTheServerFromTheClient)
{
    host.SetConfiguration(kServerKey, "ApeTest");
    // A number other than those the object sets itself is accepted and given back unchanged. With
    // 7 the subscription goes to the sensor server, though the configuration names the other one.
    EXPECT_HR(sensor->put_ServerType(7), S_OK);
    EXPECT_HR(Subscribe(), S_OK);
    EXPECT_EQ(ServerType(), 7);
    // The choosing step is entered even when the client has set the server, but it leaves that
    // setting alone.
    EXPECT_EQ(TakeTraces(), (Texts{"CProximitySensor::put_ServerType", "CProximitySensor::SubscribeForNotifications",
                                   kChooseServer, "CProximitySensor::get_ServerType"}));

    // Setting 1 withdraws the client's choice, so the next call reads the configuration, finds
    // ApeTest and refuses to subscribe.
    EXPECT_HR(sensor->put_ServerType(1), S_OK);
    EXPECT_HR(sensor->SubscribeForNotifications(), 0x840f2101);
}

TEST_F(ProximitySensorTest, AConfigurationThatCannotBeReadFailsTheCall)
{
    // The host's own error is passed on, and the server stays unchosen so that a later call tries
    // again.
    host.calls.Fail("GetCurrentProduct", E_ABORT);
    EXPECT_HR(sensor->Test(results.Out()), E_ABORT);
    EXPECT_EQ(ServerType(), 1);

    host.calls.Fail("GetCurrentProduct", S_OK);
    // A missing key fails Test with the host's code, yet the subscription after it goes through on
    // the sensor server. Neither leaves an entry among the logged errors.
    host.RemoveConfiguration(kServerKey);
    EXPECT_HR(sensor->Test(results.Out()), sim::kNoSuchKey);
    EXPECT_HR(Subscribe(), S_OK);
    EXPECT_TRUE(TakeLoggedErrors().empty());

    // An object that was not wired to a host has its own code for that.
    EXPECT_HR(CreateUnwired<IProximitySensor>(CLSID_ProximitySensor)->Test(results.Out()), 0x840e0005);
}

TEST_F(ProximitySensorTest, EachServerRefusesTheMethodsOfTheOtherBeforeTheirArguments)
{
    // The null arguments would give 0x840f2100 if they were looked at first. The code for the
    // wrong server proves the order of the checks.
    EXPECT_HR(sensor->Read(nullptr), 0x840f2101);
    EXPECT_HR(sensor->Read2(VARIANT_FALSE, nullptr), 0x840f2101);
    EXPECT_HR(sensor->Configure(nullptr), 0x840f2101);
    EXPECT_HR(sensor->Calibrate(nullptr, nullptr), 0x840f2101);
    sensor->put_ServerType(3);
    EXPECT_HR(sensor->ReadHwType(nullptr), 0x840f2101);
    EXPECT_HR(sensor->UnsubscribeForNotifications(), 0x840f2101);
    ExpectErrorWithoutExchange();
}

TEST_F(ProximitySensorTest, RefusesNullPointers)
{
    EXPECT_HR(sensor->ReadHwType(nullptr), 0x840f2100);
    EXPECT_HR(sensor->get_ServerType(nullptr), 0x840f2100);
    // The two creating methods fail for the pointer and not for the server, although their lists
    // serve the other one: they can be called whatever server is chosen.
    EXPECT_HR(sensor->CreateSensorConfigurations(nullptr), 0x840f2100);
    EXPECT_HR(sensor->CreateSensorValues(nullptr), 0x840f2100);
    ExpectErrorWithoutExchange();
}

TEST_F(ProximitySensorTest, TestGivesTheLastReadingInAnObjectThatOutlivesTheSensor)
{
    // The second 1C block replaces the first. Its FE is read as 254, not as a negative number.
    phone.Expect(0x47, kTest).Within(5000).Reply("03 00 02  1C 08 00 01 01 01 01 00  1C 08 05 03 0A 14 FE 00");
    ASSERT_HR(sensor.Query<IProximitySensor>()->Test(results.Out()), S_OK);
    sensor.Release();
    // Empties the log so that the first record below is the getter's own.
    host.TakeLog();

    EXPECT_EQ(Get(results, &IProximitySensorTestResults::get_Status), 5);
    const sim::LogRecord entry = host.TakeLog().at(0);
    EXPECT_EQ(entry.text, "CProximitySensorTestResults::get_Status");
    // The result object logs under the sensor's class as its source, even after the sensor
    // reference has been released.
    EXPECT_EQ(entry.source, "class CProximitySensor");
    EXPECT_EQ(Of(results), (Numbers{5, 3, 10, 20, 254}));
    ExpectDualInterfaces(results.Get(), {IID_IProximitySensorTestResults});
}

TEST_F(ProximitySensorTest, ReadHwTypeGivesTheLastOfEachKindOr0)
{
    // In the first reply 1D 04 02 07 overrides 1D 04 01 01, and 2A, which is 42, overrides 01. A
    // kind that is missing leaves its properties at 0 and is no failure, as long as the other kind
    // is there.
    const std::pair<const char*, Numbers> cases[] = {
        {"03 00 04  1D 04 01 01  1F 04 01 00  1D 04 02 07  1F 04 2A 00", {2, 7, 42}},
        {"03 00 01  1F 04 2A 00", {0, 0, 42}},
        {"03 00 01  1D 04 02 07", {2, 7, 0}},
    };
    for (const auto& [reply, expected] : cases)
    {
        phone.Expect(0x47, kReadHwType).Reply(reply);
        ASSERT_HR(sensor->ReadHwType(hardware.Out()), S_OK);
        EXPECT_EQ(Of(hardware), expected);
    }
    ExpectDualInterfaces(hardware.Get(), {IID_IProximitySensorHwType});
}

TEST_F(ProximitySensorTest, ReadsOnTheSensorServerFailOnAStatusOrWithoutData)
{
    // The status bytes 1 to 4 map to four codes in a row, from 0x840f2102 to 0x840f2105.
    const std::pair<const char*, Hr> cases[] = {
        {"03 01 00", 0x840f2102}, {"03 02 00", 0x840f2103}, {"03 03 00", 0x840f2104}, {"03 04 00", 0x840f2105}};
    for (const auto& [reply, code] : cases)
    {
        phone.Expect(0x47, kTest).Reply(reply);
        EXPECT_HR(sensor->Test(results.Out()), code);
        ExpectErrorShowsExchange("Sensor server", reply);
        EXPECT_EQ(TakeLoggedErrors(), std::vector{code});
    }
    phone.Expect(0x47, kTest).Reply("F0 14 02 00 00 00 00");
    EXPECT_HR(sensor->Test(results.Out()), 0x8403002d);

    // The status is good but the block is of the other method's kind, which counts as no data.
    phone.Expect(0x47, kTest).Reply("03 00 01  1D 04 02 07");
    // A pointer that must not be used, to prove that a failing Test overwrites the caller's
    // variable with null. The object must not release what it finds there.
    auto* garbage = reinterpret_cast<IProximitySensorTestResults*>(this);
    EXPECT_HR(sensor->Test(&garbage), 0x840f2109);
    EXPECT_EQ(garbage, nullptr);
    phone.Expect(0x47, kReadHwType).Reply("03 00 01  1C 08 00 01 01 01 01 00");
    EXPECT_HR(sensor->ReadHwType(hardware.Out()), 0x840f2109);
    // The text of the exchange goes with a bad status, not with a good reply that lacks the data.
    ExpectErrorWithoutExchange();
}

TEST_F(ProximitySensorApeTest, WritesAThresholdToTheSensorServerForAUserWithTheRight)
{
    // The client selects the other server, and the threshold is still sent to 0x47. The single
    // trace below confirms that writing it does not go through the choice of a server.
    sensor->put_ServerType(3);
    host.TakeLog();
    phone.Expect(0x47, "04 07 01  20 04 02 FF").Reply("05 00 00");
    EXPECT_HR(sensor->WriteThreshold(2, 255), S_OK);
    EXPECT_EQ(TakeTraces(), Texts{"CProximitySensor::WriteThreshold"});

    // Both arguments travel as one byte, so the limits are 0 and 255 for each. The refused calls
    // send nothing.
    for (const LONG noByte : {256, -1})
    {
        EXPECT_HR(sensor->WriteThreshold(0, noByte), 0x840f210e);
        EXPECT_HR(sensor->WriteThreshold(noByte, 0), 0x840f210e);
    }

    host.calls.Fail("Check", E_ACCESSDENIED);
    EXPECT_HR(sensor->WriteThreshold(0, 1), E_ACCESSDENIED);
    // The right is checked before the range, otherwise 256 would give 0x840f210e.
    EXPECT_HR(sensor->WriteThreshold(0, 256), E_ACCESSDENIED);
}

TEST_F(ProximitySensorTest, WriteThresholdFailsUnlessThePhoneConfirms)
{
    // A bad status, a cut reply and a reply of another kind share one code here, whereas the reads
    // tell the statuses apart.
    for (const char* reply : {"05 04 00", "05", "", "03 00 00", "F0 17 04"})
    {
        SCOPED_TRACE(reply);
        phone.Expect(0x47, "04 07 01  20 04 01 00").Reply(reply);
        EXPECT_HR(sensor->WriteThreshold(1, 0), 0x840f2107);
        ExpectErrorShowsExchange("Sensor server", reply);
    }
    // This answer is reported as the server being absent, and so without the text of an exchange.
    phone.Expect(0x47, "04 07 01  20 04 01 00").Reply("F0 01 04");
    EXPECT_HR(sensor->WriteThreshold(1, 0), 0x840f2101);
    ExpectErrorWithoutExchange();
}

TEST_F(ProximitySensorTest, FiresOnlyWhileSubscribed)
{
    constexpr char kReading[] = "08 07 01  1C 08 00 03 01 02 03 00";
    const auto sink = EventRecorder::Advise(sensor.Get(), DIID_IProximitySensorEvents);
    // Sends one reading and takes what has arrived, so each use counts the events of that reading
    // alone.
    const auto eventsOfAReading = [&] {
        phone.Notify(0x47, kReading);
        return sink->Take().size();
    };

    // A refused subscription must not leave the object firing, so a reading follows it as well.
    EXPECT_HR(Subscribe("07 03 00"), 0x840f2104);
    EXPECT_EQ(eventsOfAReading(), 0u);
    EXPECT_HR(Subscribe(), S_OK);
    EXPECT_EQ(eventsOfAReading(), 1u);
    phone.Expect(0x47, "06 07 01").Reply("07 00 00");
    EXPECT_HR(sensor->UnsubscribeForNotifications(), S_OK);
    EXPECT_EQ(eventsOfAReading(), 0u);
}

TEST_F(ProximitySensorTest, FiresTheReadingAndThenTheStates)
{
    const auto sink = EventRecorder::Advise(sensor.Get(), DIID_IProximitySensorEvents);
    ASSERT_HR(Subscribe(), S_OK);

    // The states stand first in this notification, but the event with the reading, id 1, is fired
    // before the one with the states, id 2.
    phone.Notify(0x47, "08 07 02  23 08 04 05 07 08 09 00  1C 08 01 03 0A 14 1E 00");

    const auto events = sink->Take();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].id, 1);
    EXPECT_EQ(Of(events[0].Object<IProximitySensorTestResults>()), (Numbers{1, 3, 10, 20, 30}));
    EXPECT_EQ(events[1].id, 2);
    ASSERT_EQ(Of(events[1].Object<IProximitySensorUnitData>()), (Numbers{4, 7, 2, 9}));
    ExpectDualInterfaces(events[1].argument.pdispVal, {IID_IProximitySensorUnitData});
}

TEST_F(ProximitySensorTest, FiresNothingForAKindThatANotificationHoldsTwice)
{
    const auto sink = EventRecorder::Advise(sensor.Get(), DIID_IProximitySensorEvents);
    ASSERT_HR(Subscribe(), S_OK);
    host.TakeLog();

    // Two blocks of one kind cancel that kind instead of letting the last win, as the replies do.
    phone.Notify(0x47, "08 07 02  23 08 00 07 01 01 01 00  23 08 00 07 01 01 01 00");
    // The doubled 1C is dropped while the single 23 still fires. Its mask 02 sets LED 2 to 8 and
    // leaves the others at 2.
    phone.Notify(0x47, "08 07 03  1C 08 00 01 01 01 01 00  1C 08 00 01 01 01 01 00  23 08 00 02 07 08 09 00");

    // No setter is traced for the doubled kinds, and for the single one just the status and the
    // LED in the mask are set.
    EXPECT_EQ(TakeTraces(), (Texts{"CProximitySensor::OnDataReceived", "CProximitySensor::OnDataReceived",
                                   "CProximitySensorUnitData::SetStatus", "CProximitySensorUnitData::SetLed2State"}));
    const auto events = sink->Take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(Of(events[0].Object<IProximitySensorUnitData>()), (Numbers{0, 2, 8, 2}));
}

TEST_F(ProximitySensorTest, OpensNoStreamWhenItCannotFollowTheProduct)
{
    RecreateRefusing("AdviseProduct");

    // Creation opens no stream in this case. The subscription below still gets through, so the
    // stream is opened by the call that needs it.
    EXPECT_EQ(phone.Clients(), Texts{});
    EXPECT_HR(Subscribe(), S_OK);
}

// An object that the host does not tell of another phone reads the configuration at each call, and configures no
// phone, as it could not tell when that phone has gone.
TEST_F(ProximitySensorApeTest, WithoutTheProductsEventsReadsTheServerAtEachCallAndConfiguresNothing)
{
    RecreateRefusing("AdviseProduct");
    EXPECT_HR(sensor->Test(nullptr), 0x840f2101);
    // The choice served that one call and was not kept.
    EXPECT_EQ(ServerType(), 1);

    host.SetConfiguration(kServerKey, "Sensor");
    // The object does not hear of this change, and finds the new value because it reads the key
    // again.
    host.ChangeProduct();
    EXPECT_HR(sensor->Test(nullptr), 0x840f2100);
    host.SetConfiguration(kServerKey, "ApeTest");
    // The refused sink's error comes back as it is, and no request is queued because none may be
    // sent. Calibrate then finds no configuration.
    EXPECT_HR(sensor->Configure(configurations.Get()), E_FAIL);
    EXPECT_HR(sensor->Calibrate(list.Get(), values.Out()), 0x840f210c);
}

TEST_F(ProximitySensorApeTest, SendsTheListsInTheirOrder)
{
    configurations->Add(0xFE, 0xFF);
    // Two entries make two 83 blocks, and the count in the header goes up to 02. For Configure a
    // reply that ends after the status is enough.
    phone.Expect(0x58, "6A 00 02  83 08 05 00 01 02 00 00  83 08 05 00 FE FF 00 00").Reply("6B 00");
    EXPECT_HR(sensor.Query<IProximitySensor>()->Configure(configurations.Get()), S_OK);

    list->Add(3, -2);
    // The length grows by eight for each entry, so two give 18 hex, or 24. The value -2 is sent as
    // FF FF FF FE. In the reply the second type 0A replaces the first as the threshold, and the
    // type 09 does not become the State.
    phone.Expect(0x58, "6A 00 01  76 18 05 00 00 00 00 02  79 08 00 03 00 00 00 04  79 08 00 03 FF FF FF FE")
        .Reply("6B 00 01  77 1C 00 03  79 08 00 0A 00 00 00 01  79 08 00 0A 01 02 03 04  79 08 00 09 00 00 00 05");
    ASSERT_HR(sensor->Calibrate(list.Get(), values.Out()), S_OK);
    EXPECT_EQ(Of(values), (Numbers{0, 89, 0x01020304}));
    // The input list must not pick up the results.
    EXPECT_EQ(Of(list), (Numbers{0, 89, 0}));
}

// Cut to a byte, (256, 257) would configure 0 and 1, and the value type 266 would be the threshold's.
TEST_F(ProximitySensorApeTest, RefusesAnEntryThatDoesNotFitItsByteBeforeSendingAnything)
{
    // Without a configuration Calibrate would fail with 0x840f210c before it looked at the
    // entries.
    ASSERT_HR(Configure(), S_OK);
    for (const auto& [first, second] : {std::pair{256, 257}, {1, -1}, {-1, 2}})
    {
        CComPtr<IProximitySensorConfigurations> entries;
        ASSERT_HR(sensor->CreateSensorConfigurations(entries.Out()), S_OK);
        entries->Add(first, second);
        EXPECT_HR(sensor->Configure(entries.Get()), E_INVALIDARG);

        CComPtr<IProximitySensorValues2> types;
        ASSERT_HR(sensor->CreateSensorValues(types.Out()), S_OK);
        // A type of 1 would fit, so that round uses 266 instead, whose low byte is 10, or 0A. The
        // other rounds use 256 and -1.
        types->Add(first == 1 ? 266 : first, 4);
        EXPECT_HR(sensor->Calibrate(types.Get(), values.Out()), E_INVALIDARG);
    }
}

TEST_F(ProximitySensorApeTest, SendsTheLongestListsAndRefusesLongerOnes)
{
    // Starts at 1 because the fixture has already added an entry: 254 more make 255, the most that
    // the count byte can hold.
    for (int entry = 1; entry < 255; ++entry)
        configurations->Add(1, 2);
    phone.Expect(0x58, "6A 00 FF" + Repeated(255, " 83 08 05 00 01 02 00 00")).Reply("6B 00 00");
    EXPECT_HR(sensor->Configure(configurations.Get()), S_OK);
    configurations->Add(1, 2);
    EXPECT_HR(sensor->Configure(configurations.Get()), E_INVALIDARG);

    // The limit is the length byte of the 76 block. Thirty entries give 8 + 30 * 8 = 248, or F8,
    // and one more would need 256.
    for (int entry = 1; entry < 30; ++entry)
        list->Add(3, 4);
    phone.Expect(0x58, "6A 00 01  76 F8 05 00 00 00 00 1E" + Repeated(30, " 79 08 00 03 00 00 00 04"))
        .Reply("6B 00 01  77 0C 00 01  79 08 00 0A 00 00 00 01");
    EXPECT_HR(sensor->Calibrate(list.Get(), values.Out()), S_OK);
    list->Add(3, 4);
    EXPECT_HR(sensor->Calibrate(list.Get(), values.Out()), E_INVALIDARG);
}

TEST_F(ProximitySensorApeTest, RefusesListsThatAreMissingForeignOrEmpty)
{
    // The missing configuration is reported ahead of the null pointers.
    EXPECT_HR(sensor->Calibrate(nullptr, nullptr), 0x840f210c);
    ASSERT_HR(Configure(), S_OK);

    // A Configure that is refused before sending leaves the earlier configuration valid, or the
    // calls to Calibrate below would give 0x840f210c.
    EXPECT_HR(sensor->Configure(nullptr), 0x840f2100);
    EXPECT_HR(sensor->Calibrate(nullptr, values.Out()), 0x840f2100);
    EXPECT_HR(sensor->Calibrate(list.Get(), nullptr), 0x840f2100);

    // Nothing but IUnknown may be called on a list that is not known to be the component's.
    for (IUnknown* other : std::initializer_list<IUnknown*>{host.Access(), sensor.Get()})
    {
        // The casts hand over real COM objects of another kind, which the component has to
        // recognise before it uses them as lists.
        EXPECT_HR(sensor->Configure(reinterpret_cast<IProximitySensorConfigurations*>(other)), E_INVALIDARG);
        EXPECT_HR(sensor->Calibrate(reinterpret_cast<IProximitySensorValues2*>(other), values.Out()), E_INVALIDARG);
    }

    EXPECT_HR(configurations->Clear(), S_OK);
    EXPECT_HR(sensor->Configure(configurations.Get()), 0x840f210a);
    EXPECT_HR(list->Clear(), S_OK);
    EXPECT_HR(sensor->Calibrate(list.Get(), values.Out()), 0x840f210d);
}

TEST_F(ProximitySensorApeTest, OnlyASuccessfulReadUsesTheConfigurationUp)
{
    // Neither a bad status nor a cut reply counts as configured, as the Read below shows.
    EXPECT_HR(Configure("6B 04 00"), 0x840f2106);
    EXPECT_HR(Configure("6B"), 0x840f2107);
    EXPECT_HR(sensor->Read(values.Out()), 0x840f210c);

    ASSERT_HR(Configure(), S_OK);
    EXPECT_HR(Calibrate("6B 00 01  77 0C 00 01  79 08 00 0A 00 00 00 05"), S_OK);
    EXPECT_EQ(Of(values), (Numbers{0, 89, 5}));
    // The value is of type 09, so the reply holds no threshold. The earlier result is cleared from
    // the caller's variable all the same.
    EXPECT_HR(Calibrate("6B 00 01  77 0C 00 01  79 08 00 09 00 00 00 05"), 0x840f2109);
    ExpectErrorWithoutExchange();
    EXPECT_FALSE(values);
    // This reply has a 75 block where a calibration needs 77.
    EXPECT_HR(Calibrate(kState1), 0x840f2108);
    // The failure is in the second half, so the State already received is not handed out alone,
    // and the configuration stays for another try.
    ExpectRead(kState1, "6B 01 00");
    EXPECT_HR(sensor->Read(values.Out()), 0x840f2102);
    EXPECT_FALSE(values);

    ExpectRead();
    // A read without a place for the result still runs both exchanges, succeeds and uses the
    // configuration up.
    EXPECT_HR(sensor->Read(nullptr), S_OK);
    // Any nonzero flag should be tried with care: 1 is not VARIANT_TRUE, yet it asks for a
    // configuration as VARIANT_TRUE would.
    EXPECT_HR(sensor->Read2(1, values.Out()), 0x840f210c);

    ExpectRead();
    EXPECT_HR(sensor->Read2(VARIANT_FALSE, values.Out()), S_OK);
    ASSERT_HR(Configure(), S_OK);
    ExpectRead();
    // With VARIANT_FALSE a configuration is not required, but one that exists is used up too.
    EXPECT_HR(sensor->Read2(VARIANT_FALSE, values.Out()), S_OK);
    EXPECT_HR(sensor->Read(values.Out()), 0x840f210c);
}

TEST_F(ProximitySensorApeTest, AnotherPhoneIsNotConfigured)
{
    ASSERT_HR(Configure(), S_OK);
    host.ChangeProduct();
    EXPECT_HR(sensor->Read(values.Out()), 0x840f210c);
    EXPECT_HR(sensor->Calibrate(list.Get(), values.Out()), 0x840f210c);

    // Nor one that the host reports while the previous one is being configured.
    phone.Expect(0x58, "6A 00 01  83 08 05 00 01 02 00 00").Reply("6B 00 00").Then([&](auto&) {
        host.ChangeProduct();
    });
    // The call itself succeeds, because the phone accepted it, but the success belongs to the
    // previous phone and is not kept.
    EXPECT_HR(sensor->Configure(configurations.Get()), S_OK);
    EXPECT_HR(sensor->Read(values.Out()), 0x840f210c);
}

// A phone that is connected anew may have restarted, and left its configuration.
TEST_F(ProximitySensorApeTest, APhoneConnectedAnewIsNotConfigured)
{
    ASSERT_HR(Configure(), S_OK);
    host.Reconnect();
    EXPECT_HR(sensor->Read(values.Out()), 0x840f210c);
    EXPECT_HR(sensor->Calibrate(list.Get(), values.Out()), 0x840f210c);
}

// An object that the host does not tell of a new connection could not tell when a restarted phone has left its
// configuration: it configures nothing until the host takes the connection's sink.
TEST_F(ProximitySensorApeTest, WithoutTheConnectionsEventsConfiguresNothing)
{
    RecreateRefusing("AdviseConnection");
    EXPECT_HR(sensor->Configure(configurations.Get()), E_FAIL);
    EXPECT_HR(sensor->Calibrate(list.Get(), values.Out()), 0x840f210c);

    host.calls.Fail("AdviseConnection", S_OK);
    // The same object asks the host for the sink again, so it need not be recreated. The new
    // connection below shows that the sink was really taken.
    ASSERT_HR(Configure(), S_OK);
    host.Reconnect();
    EXPECT_HR(sensor->Calibrate(list.Get(), values.Out()), 0x840f210c);
}

TEST_F(ProximitySensorApeTest, ReadsTheLastValueOfEachTypeFromBothReplies)
{
    ASSERT_HR(Configure(), S_OK);
    // The length bytes 00 and FF are wrong and do no harm, as the blocks are walked by their
    // counts. State is 1 and then 3 from the last type 09, and the second reply sets Irradiance to
    // -2.
    ExpectRead(
        "6B 00 02  75 00 00 02  79 00 00 09 00 00 00 01  79 00 00 01 00 00 00 02  75 FF 00 01  79 FF 00 09 00 00 00 03",
        "6B 00 01  75 0C 00 01  79 08 00 0A FF FF FF FE");
    ASSERT_HR(sensor->Read(values.Out()), S_OK);
    EXPECT_EQ(Of(values), (Numbers{-2, 3, 0}));
    // With nothing but states in both replies the read fails. The reverse case below, irradiance
    // without a state, succeeds with State 89.
    ExpectRead(kState1, kState1);
    EXPECT_HR(sensor->Read2(VARIANT_FALSE, values.Out()), 0x840f2109);
    EXPECT_FALSE(values);

    const auto first = sensor.Query<IProximitySensor>();
    CComPtr<IProximitySensorValues> plain;
    // The successful Read above used the configuration up, and the older interface follows the
    // same rule.
    EXPECT_HR(first->Read(plain.Out()), 0x840f210c);
    ASSERT_HR(Configure(), S_OK);
    host.TakeLog();
    ExpectRead(kIrradiance7, kIrradiance7);
    ASSERT_HR(first->Read(plain.Out()), S_OK);
    // The two replies are applied to the object one after the other, so the setter is traced
    // twice.
    EXPECT_EQ(TakeTraces(), (Texts{"CProximitySensor::Read", kChooseServer, "CProximitySensorValues::SetIrradiance",
                                   "CProximitySensorValues::SetIrradiance"}));
    EXPECT_EQ(Get(plain, &IProximitySensorValues::get_Irradiance), 7);
    EXPECT_EQ(Get(plain, &IProximitySensorValues::get_State), 89);
}

TEST_F(ProximitySensorApeTest, HandsOutNothingFromAFaultyReply)
{
    // Pairs each faulty reply with its code and with whether the error text quotes the exchange.
    // Structure comes first: a count of 02 with one sub-block present is a cut reply, 0x840f2107,
    // and a wrong block kind is 0x840f2108. Well-formed replies without data give 0x840f2109, and
    // a bad status inside a block gives 0x840f210b.
    const struct
    {
        const char* reply;
        Hr code;
        bool showsExchange;
    } cases[] = {
        {"F0 14 6A", 0x840f2101, false},
        {"6B 02 00", 0x840f2102, true},
        {"6B 04 00", 0x840f2106, true},
        {"F0 17 6A", 0x840f2107, true},
        {"", 0x840f2107, true},
        {"6B", 0x840f2107, true},
        // Cut before a count, a status or a sub-block that it counts: no reply that tells of no data, a good status
        // or another sub-block.
        {"6B 00", 0x840f2107, true},
        {"6B 00 01  75 0C", 0x840f2107, true},
        {"6B 00 01  75 0C 00", 0x840f2107, true},
        {"6B 00 01  75 0C 00 01  79 08", 0x840f2107, true},
        {"6B 00 01  75 0C 00 01  79 08 00 09 00 00 01", 0x840f2107, true},
        {"6B 00 01  77 0C 00 01  79 08 00 09 00 00 00 01", 0x840f2108, true},
        {"6B 00 01  75 0C 00 01  78 08 00 09 00 00 00 01", 0x840f2108, true},
        {"6B 00 01  75 0C 00 02  79 08 00 09 00 00 00 01", 0x840f2107, true},
        {"6B 00 02  75 0C 00 01  79 08 00 09 00 00 00 01", 0x840f2107, true},
        {"6B 00 00", 0x840f2109, false},
        {"6B 00 01  75 04 00 00", 0x840f2109, false},
        {"6B 00 01  75 04 01 00", 0x840f210b, true},
        {"6B 00 01  75 0C 00 01  79 08 01 09 00 00 00 01", 0x840f210b, false},
    };
    for (const auto& [reply, code, showsExchange] : cases)
    {
        SCOPED_TRACE(reply);
        // The first half alone is queued, because a fault in it ends the read.
        phone.Expect(0x58, kFirstRead).Reply(reply);
        EXPECT_HR(sensor->Read2(VARIANT_FALSE, values.Out()), code);
        EXPECT_FALSE(values);
        showsExchange ? ExpectErrorShowsExchange(kApeServer, reply) : ExpectErrorWithoutExchange();
        EXPECT_EQ(TakeLoggedErrors(), std::vector{code});
    }
}

TEST_F(ProximitySensorApeTest, AHealthyPhoneServesBothServers)
{
    // A phone that is not strict answers from its own model, so nothing is queued. The order still
    // matters: Calibrate has to come before Read, which uses the configuration up.
    phone.SetStrict(false);
    EXPECT_HR(sensor->Configure(configurations.Get()), S_OK);
    EXPECT_HR(sensor->Calibrate(list.Get(), values.Out()), S_OK);
    EXPECT_HR(sensor->Read(values.Out()), S_OK);
    EXPECT_HR(sensor->WriteThreshold(1, 96), S_OK);
    sensor->put_ServerType(2);
    EXPECT_HR(sensor->SubscribeForNotifications(), S_OK);
}

} // namespace
