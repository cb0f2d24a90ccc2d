// Calls, notifications, new connections, product changes and releases, all at once on threads of their own.
#include "idl/pj_hardwaretest.h"
#include "simulator/thread.h"
#include "tests/support/componenttest.h"
#include "tests/support/eventrecorder.h"

namespace
{

constexpr int kClients = 3;
constexpr int kRounds = 60;
constexpr int kMostDisturbances = 200'000;

class StressTest : public ComponentTest
{
protected:
    // Each object is released while notifications and events for it may be under way.
    void UseAndReleaseTheListeningObjects()
    {
        const auto compass = host.Create<ICompass>(CLSID_Compass);
        const auto proximity = host.Create<IProximitySensor7>(CLSID_ProximitySensor);
        const auto connector = host.Create<IBottomConnectorTest3>(CLSID_BottomConnectorTest);
        const auto accessory = host.Create<IAccessoryMode>(CLSID_AccessoryMode);
        const auto card = host.Create<ISimStatus2>(CLSID_SimStatus);
        const auto light = host.Create<IAmbientLightSensorCalibration2>(CLSID_AmbientLightSensorCalibration);
        EventRecorder::Advise(compass.Get(), DIID_ICompassEvents);
        EventRecorder::Advise(proximity.Get(), DIID_IProximitySensorEvents);

        EXPECT_HR(compass->SetContinuousHeadingUpdate(VARIANT_TRUE), S_OK);
        EXPECT_HR(proximity->SubscribeForNotifications(), S_OK);
        EXPECT_HR(accessory->StartHookIndications(), S_OK);
        for (int call = 0; call < 3; ++call)
        {
            VARIANT_BOOL inserted = VARIANT_FALSE;
            CComPtr<IAmbientLightSensorValues> values;
            EXPECT_DOUBLE_EQ(Get(compass, &ICompass::ReadHeading), 123.5);
            EXPECT_HR(connector->RunUsbTest(2, 1000), S_OK);
            EXPECT_HR(card->IsSimInserted(0, 0, &inserted), S_OK);
            // This one sends and waits in separate steps, which must meet on one stream.
            EXPECT_HR(light->ReadSensorValues(values.Out()), S_OK);
            host.Wire(proximity.Get());
        }
    }

    void NotifyEveryListener()
    {
        phone.Post(0x47, "08 01 01  01 08 00 00 04 D3 00 00");
        phone.Post(0x47, "08 07 01  1C 08 00 03 2A 2D 29 00");
        phone.Notify(0x40, "65 04 00");
    }

    void ForgetRecords()
    {
        host.TakeLog();
        phone.TakeRequests();
    }
};

TEST_F(StressTest, EveryCallSucceedsAndNothingIsLeft)
{
    phone.SetStrict(false);
    host.SetConfiguration("/ProductConfiguration/ProximitySensorConfiguration/ServerType", "Sensor");
    host.SetConfiguration("/ProductConfiguration/AmbientLightSensorConfiguration/ServerType", "Sensor");

    std::atomic<int> runningClients = kClients;
    std::vector<sim::Thread> threads;
    const std::function<void()> disturbances[] = {[&] { host.Reconnect(); }, [&] { host.ChangeProduct(); },
                                                  [&] { host.Indicate(0x1C, "15 01 00"); },
                                                  [&] { NotifyEveryListener(); }};
    for (const auto& disturb : disturbances)
    {
        threads.emplace_back([&] {
            for (int count = 0; count < kMostDisturbances && runningClients > 0; ++count)
            {
                disturb();
                ForgetRecords();
                SwitchToThread();
            }
        });
    }
    for (int client = 0; client < kClients; ++client)
    {
        threads.emplace_back([&] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            for (int round = 0; round < kRounds; ++round)
                UseAndReleaseTheListeningObjects();
            CoUninitialize();
            --runningClients;
        });
    }
    for (sim::Thread& thread : threads)
        thread.Join();
}

} // namespace
