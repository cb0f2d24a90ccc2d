// Calls, notifications, new connections, product changes and releases, all at once on threads of their own, with
// sinks that wire, reconnect, unadvise and release from inside their events.
#include "idl/pj_hardwaretest.h"
#include "simulator/thread.h"
#include "tests/support/componenttest.h"
#include "tests/support/eventrecorder.h"

namespace
{

constexpr int kClients = 3;
constexpr int kRounds = 60;
constexpr int kMostDisturbances = 200'000;

// A client's sink that, in the first events that reach it, wires its object again, asks the host for a new connection,
// and then unadvises itself and drops the reference to the object that it was given.
class ActingSink
{
public:
    ActingSink(sim::Host& host, IUnknown* object, REFIID events) : m_state(std::make_shared<State>(host, object))
    {
        m_recorder = EventRecorder::Advise(object, events, [state = m_state] { return state->Act(); });
        m_state->recorder = m_recorder.Get();
    }
    ActingSink(const ActingSink&) = delete;
    // The object may have dropped the sink meanwhile, but not the client its own reference.
    ~ActingSink() { m_state->Object(true); }

    // How many sinks have taken every step so far.
    static int Finished() { return finished; }

private:
    struct State
    {
        State(sim::Host& host, IUnknown* object) : host(host), object(object) {}

        HRESULT Act()
        {
            const int step = steps++;
            const auto source = Object(step == kLastStep);
            if (!source)
                return S_OK;
            if (step == 0)
                host.Wire(source.Get());
            else if (step == 1)
                host.Reconnect();
            else if (step == kLastStep)
            {
                EXPECT_HR(recorder->Unadvise(source.Get()), S_OK);
                ++finished;
            }
            return S_OK;
        }

        // The sink's own reference, or null once it has been dropped.
        CComPtr<IUnknown> Object(bool drop)
        {
            const std::scoped_lock guard(lock);
            return drop ? std::move(object) : object;
        }

        static constexpr int kLastStep = 2;

        sim::Host& host;
        EventRecorder* recorder = nullptr;
        std::atomic<int> steps = 0;
        CComCriticalSection lock;
        CComPtr<IUnknown> object;
    };

    static inline std::atomic<int> finished = 0;

    const std::shared_ptr<State> m_state;
    CObjectPtr<EventRecorder> m_recorder;
};

class StressTest : public ComponentTest
{
protected:
    // Each object is released while notifications and events for it may be under way, and its sinks act on it.
    void UseAndReleaseTheListeningObjects()
    {
        const auto compass = host.Create<ICompass>(CLSID_Compass);
        const auto proximity = host.Create<IProximitySensor7>(CLSID_ProximitySensor);
        const auto connector = host.Create<IBottomConnectorTest3>(CLSID_BottomConnectorTest);
        const auto accessory = host.Create<IAccessoryMode>(CLSID_AccessoryMode);
        const auto card = host.Create<ISimStatus2>(CLSID_SimStatus);
        const auto light = host.Create<IAmbientLightSensorCalibration2>(CLSID_AmbientLightSensorCalibration);
        const ActingSink compassSink(host, compass.Get(), DIID_ICompassEvents);
        const ActingSink proximitySink(host, proximity.Get(), DIID_IProximitySensorEvents);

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
    EXPECT_GT(ActingSink::Finished(), 0);
}

} // namespace
