// Calls, notifications, new connections, product changes and releases, all at once on threads of their own, with
// sinks that wire, reconnect, unadvise and release from inside their events; and a host that frees the DLL whenever
// it may.
#include "com/module.h"
#include "idl/pj_hardwaretest.h"
#include "simulator/thread.h"
#include "tests/support/componenttest.h"
#include "tests/support/eventrecorder.h"

#include <filesystem>

namespace
{

constexpr int kClients = 3;
constexpr int kRounds = 60;
constexpr int kMostDisturbances = 200'000;
constexpr int kFreeingRounds = 8;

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

// A host that loads its own copy of the DLL, which nothing else in the process loads, and frees it whenever
// DllCanUnloadNow allows it, as COM does for an idle library; the next object loads it again. The address range of
// a freed copy stays reserved until the next one is freed, so that a thread which still returns into it fails for
// certain, as one does that calls a freed object: this program's freed memory is filled by the system.
class FreeingHost
{
public:
    explicit FreeingHost(sim::Host& host) : m_host(host)
    {
        EXPECT_TRUE(
            CopyFileA((CComModule::Folder() + "pj_hardwaretest_impl.dll").c_str(), m_path.string().c_str(), FALSE));
    }
    FreeingHost(const FreeingHost&) = delete;

    ~FreeingHost()
    {
        EXPECT_FALSE(m_dll) << "the DLL could not be freed at the end";
        if (m_reserved)
            VirtualFree(m_reserved, 0, MEM_RELEASE);
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }

    // Created by the DLL's own factory, and wired.
    template <class I>
    CComPtr<I> Create(REFCLSID clsid)
    {
        CComPtr<I> object;
        {
            const std::scoped_lock lock(m_lock);
            if (!m_dll)
                m_dll = LoadLibraryW(m_path.c_str());
            CComPtr<IClassFactory> factory;
            EXPECT_HR(FindEntry<decltype(DllGetClassObject)>(m_dll, "DllGetClassObject")(
                          clsid, IID_IClassFactory, reinterpret_cast<void**>(factory.Out())),
                      S_OK);
            if (factory)
            {
                EXPECT_HR(factory->CreateInstance(nullptr, __uuidof(I), reinterpret_cast<void**>(object.Out())), S_OK);
            }
        }
        if (!object)
            throw std::runtime_error("the DLL gave no object");
        m_host.Wire(object.Get());
        return object;
    }

    // Frees the DLL when it says that it may go, and then it must be gone from the process. Gives whether it is.
    bool FreeIfUnused()
    {
        const std::scoped_lock lock(m_lock);
        if (!m_dll)
            return true;
        if (FindEntry<HRESULT WINAPI()>(m_dll, "DllCanUnloadNow")() != S_OK)
            return false;
        const auto* image = reinterpret_cast<const BYTE*>(m_dll);
        const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(
            image + reinterpret_cast<const IMAGE_DOS_HEADER*>(image)->e_lfanew);
        const SIZE_T size = headers->OptionalHeader.SizeOfImage;
        FreeLibrary(std::exchange(m_dll, nullptr));
        EXPECT_EQ(GetModuleHandleW(m_path.c_str()), nullptr) << "the DLL stayed loaded";
        void* const reserved = VirtualAlloc(const_cast<BYTE*>(image), size, MEM_RESERVE, PAGE_NOACCESS);
        EXPECT_EQ(reserved, image) << "the freed DLL's addresses could not be reserved";
        if (m_reserved)
            VirtualFree(m_reserved, 0, MEM_RELEASE);
        m_reserved = reserved;
        ++frees;
        return true;
    }

    std::atomic<int> frees = 0;

private:
    sim::Host& m_host;
    const std::filesystem::path m_path =
        std::filesystem::temp_directory_path() / ("pj_freed_by_host_" + std::to_string(GetCurrentProcessId()) + ".dll");
    CComCriticalSection m_lock;
    HMODULE m_dll = nullptr;
    void* m_reserved = nullptr;
};

class StressTest : public ComponentTest
{
protected:
    // Each object is released while notifications and events for it may be under way, and its sinks act on it. The
    // objects come from the host's registry, or from `freeing`, which then gets them back to release on its own thread.
    void UseAndReleaseTheListeningObjects(FreeingHost* freeing = nullptr,
                                          std::vector<CComPtr<IUnknown>>* released = nullptr)
    {
        const auto create = [&]<class I>(REFCLSID clsid, I*) {
            return freeing ? freeing->Create<I>(clsid) : host.Create<I>(clsid);
        };
        const auto compass = create(CLSID_Compass, static_cast<ICompass*>(nullptr));
        const auto proximity = create(CLSID_ProximitySensor, static_cast<IProximitySensor7*>(nullptr));
        const auto connector = create(CLSID_BottomConnectorTest, static_cast<IBottomConnectorTest3*>(nullptr));
        const auto accessory = create(CLSID_AccessoryMode, static_cast<IAccessoryMode*>(nullptr));
        const auto card = create(CLSID_SimStatus, static_cast<ISimStatus2*>(nullptr));
        const auto light =
            create(CLSID_AmbientLightSensorCalibration, static_cast<IAmbientLightSensorCalibration2*>(nullptr));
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
        if (released)
        {
            const std::scoped_lock lock(releasedLock);
            for (IUnknown* object : std::initializer_list<IUnknown*>{compass.Get(), proximity.Get(), connector.Get(),
                                                                     accessory.Get(), card.Get(), light.Get()})
                released->emplace_back(object);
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

    // Runs the host's events, notifications and product changes, and `more`, on threads of their own, until each of
    // the clients has run its rounds on a thread of its own.
    void RunAtOnce(
        int rounds, const std::function<void()>& round, const std::function<void()>& more = [] {},
        const std::function<void()>& leave = [] {})
    {
        std::atomic<int> runningClients = kClients;
        std::vector<sim::Thread> threads;
        const std::function<void()> disturbances[] = {[&] { host.Reconnect(); }, [&] { host.ChangeProduct(); },
                                                      [&] { host.Indicate(0x1C, "15 01 00"); },
                                                      [&] { NotifyEveryListener(); }, more};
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
                for (int count = 0; count < rounds; ++count)
                    round();
                leave();
                CoUninitialize();
                --runningClients;
            });
        }
        for (sim::Thread& thread : threads)
            thread.Join();
    }

    CComCriticalSection releasedLock;
};

TEST_F(StressTest, EveryCallSucceedsAndNothingIsLeft)
{
    phone.SetStrict(false);
    host.SetConfiguration("/ProductConfiguration/ProximitySensorConfiguration/ServerType", "Sensor");
    host.SetConfiguration("/ProductConfiguration/AmbientLightSensorConfiguration/ServerType", "Sensor");

    RunAtOnce(kRounds, [&] { UseAndReleaseTheListeningObjects(); });
    EXPECT_GT(ActingSink::Finished(), 0);
}

} // namespace

// Makes the clients meet after each round; the last to come frees the DLL, as a host that has gone idle does.
class Rendezvous
{
public:
    explicit Rendezvous(int parties) : m_parties(parties) {}

    // The last one of the parties runs `idle`; the others wait until it has.
    void Meet(const std::function<void()>& idle)
    {
        AcquireSRWLockExclusive(&m_lock);
        const int generation = m_generation;
        if (++m_arrived == m_parties)
        {
            ReleaseSRWLockExclusive(&m_lock);
            idle();
            AcquireSRWLockExclusive(&m_lock);
            m_arrived = 0;
            ++m_generation;
            WakeAllConditionVariable(&m_met);
        }
        while (m_generation == generation)
        {
            if (!SleepConditionVariableSRW(&m_met, &m_lock, kWatchdogMilliseconds, 0))
            {
                ADD_FAILURE() << "the other clients did not come";
                break;
            }
        }
        ReleaseSRWLockExclusive(&m_lock);
    }

    // A client that leaves no longer counts.
    void Leave()
    {
        AcquireSRWLockExclusive(&m_lock);
        --m_parties;
        ReleaseSRWLockExclusive(&m_lock);
    }

private:
    static constexpr DWORD kWatchdogMilliseconds = 60'000;

    SRWLOCK m_lock = SRWLOCK_INIT;
    CONDITION_VARIABLE m_met = CONDITION_VARIABLE_INIT;
    int m_parties;
    int m_arrived = 0;
    int m_generation = 0;
};

// The host frees the DLL whenever it may, and releases the objects on other threads than those that made them, while
// the sinks act and the host's events, notifications and product changes go on. In the end nothing is left.
TEST_F(StressTest, AHostMayFreeTheDllWheneverItSaysSo)
{
    phone.SetStrict(false);
    host.SetConfiguration("/ProductConfiguration/ProximitySensorConfiguration/ServerType", "Sensor");
    host.SetConfiguration("/ProductConfiguration/AmbientLightSensorConfiguration/ServerType", "Sensor");

    FreeingHost freeing(host);
    std::vector<CComPtr<IUnknown>> released;
    const auto release = [&] {
        std::vector<CComPtr<IUnknown>> objects;
        const std::scoped_lock lock(releasedLock);
        objects.swap(released);
    };
    // Events and notifications that are under way hold the DLL for a moment.
    const auto freeOnceIdle = [&] {
        release();
        bool freed = false;
        for (int tries = 0; tries < kMostDisturbances && !freed; ++tries)
        {
            freed = freeing.FreeIfUnused();
            SwitchToThread();
        }
        EXPECT_TRUE(freed) << "the DLL never said that it could go";
    };
    Rendezvous idle(kClients);
    RunAtOnce(
        kFreeingRounds,
        [&] {
            UseAndReleaseTheListeningObjects(&freeing, &released);
            idle.Meet(freeOnceIdle);
        },
        [&] {
            release();
            freeing.FreeIfUnused();
        },
        [&] { idle.Leave(); });
    phone.WaitUntilDelivered();
    release();
    freeing.FreeIfUnused();

    EXPECT_GE(freeing.frees, kFreeingRounds);
    EXPECT_GT(ActingSink::Finished(), 0);
}
