// The notification stream and the events of the two objects that listen to the Sensor server.
#include "idl/compass.h"
#include "idl/proximitysensor.h"
#include "tests/support/componenttest.h"
#include "tests/support/eventrecorder.h"

#include <algorithm>
#include <filesystem>
#include <future>

namespace
{

// Each of the two objects fires one event for it.
constexpr char kNotification[] = "08 01 02  01 08 00 00 03 84 00 00  1C 08 00 03 01 02 03 00";

// Far longer than anything takes that does not wait for ever.
constexpr auto kWatchdog = std::chrono::seconds(20);

struct Sensor
{
    const CLSID& clsid;
    const IID& events;
    std::string name;
    HRESULT (*switchOn)(const CComPtr<IUnknown>&);
    HRESULT (*switchOff)(const CComPtr<IUnknown>&);
};

const Sensor kCompass{
    CLSID_Compass, DIID_ICompassEvents, "Compass",
    [](const CComPtr<IUnknown>& object) { return object.Query<ICompass>()->SetContinuousHeadingUpdate(VARIANT_TRUE); },
    [](const CComPtr<IUnknown>& object) {
        return object.Query<ICompass>()->SetContinuousHeadingUpdate(VARIANT_FALSE);
    }};
const Sensor kProximity{
    CLSID_ProximitySensor, DIID_IProximitySensorEvents, "ProximitySensor",
    [](const CComPtr<IUnknown>& object) { return object.Query<IProximitySensor7>()->SubscribeForNotifications(); },
    [](const CComPtr<IUnknown>& object) { return object.Query<IProximitySensor7>()->UnsubscribeForNotifications(); }};

class NotifyingSensorTest : public ComponentTest, public testing::WithParamInterface<const Sensor*>
{
protected:
    NotifyingSensorTest()
    {
        host.SetConfiguration("/ProductConfiguration/ProximitySensorConfiguration/ServerType", "Sensor");
        Start();
    }

    void Start()
    {
        object = host.Create<IUnknown>(sensor.clsid);
        SwitchOn();
    }

    void SwitchOn()
    {
        phone.Expect(0x47, "06 ?? 00").Reply("07 00 00");
        EXPECT_HR(sensor.switchOn(object), S_OK);
    }

    CObjectPtr<EventRecorder> Listen(std::function<HRESULT()> onEvent = {})
    {
        return EventRecorder::Advise(object.Get(), sensor.events, std::move(onEvent));
    }

    // Holds the stream library's thread inside the first event until the action has been taken, as a window's sink
    // would that hands the event to the thread which takes it; then the sink goes on with `then`. An action that waits
    // for the sink fails the test.
    CObjectPtr<EventRecorder> WhileASinkRuns(const std::function<void()>& action, std::function<void()> then = {})
    {
        struct Hold
        {
            std::promise<void> entered, done;
            std::atomic<bool> first = true;
            std::function<void()> then;
        };
        const auto hold = std::make_shared<Hold>();
        hold->then = std::move(then);
        auto sink = Listen([hold] {
            if (!hold->first.exchange(false))
                return S_OK;
            hold->entered.set_value();
            const bool taken = hold->done.get_future().wait_for(kWatchdog) == std::future_status::ready;
            EXPECT_TRUE(taken) << "the action waited for the sink";
            if (taken && hold->then)
                hold->then();
            return S_OK;
        });
        phone.Post(0x47, kNotification);
        hold->entered.get_future().wait();
        action();
        hold->done.set_value();
        phone.WaitUntilDelivered();
        return sink;
    }

    std::ptrdiff_t NotificationStreams() { return std::ranges::count(phone.Clients(), sensor.name); }

    // The object ended once, and wrote nothing to the log after that.
    void ExpectEndedLast()
    {
        const auto log = host.TakeLog();
        const auto end = std::ranges::find_if(
            log, [](const auto& record) { return record.text.find("Destroying object") != std::string::npos; });
        EXPECT_EQ(log.end() - end, 1);
        EXPECT_EQ(phone.Clients(), Texts{});
    }

    const Sensor& sensor = *GetParam();
    CComPtr<IUnknown> object;
};

INSTANTIATE_TEST_SUITE_P(, NotifyingSensorTest, testing::Values(&kCompass, &kProximity),
                         [](const auto& info) { return info.param->name; });

TEST_P(NotifyingSensorTest, FiresAtEverySinkOnTheLibrarysThreadEvenIfOneFailsOrLeaves)
{
    const auto failing = Listen([] { return E_FAIL; });
    CObjectPtr<EventRecorder> leaving;
    leaving = Listen([&] { return leaving->Unadvise(object.Get()); });
    const auto last = Listen();

    phone.Notify(0x47, kNotification);
    phone.Notify(0x47, kNotification);

    EXPECT_EQ(failing->Take().size(), 2u);
    EXPECT_EQ(leaving->Take().size(), 1u);
    const auto events = last->Take();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NE(events[0].thread, GetCurrentThreadId());
    EXPECT_TRUE(TakeLoggedErrors().empty());
}

TEST_P(NotifyingSensorTest, DropsWhatIsNoSoundNotificationAndGoesOn)
{
    const auto sink = Listen();
    host.TakeLog();
    phone.Notify(0x46, kNotification);
    phone.Notify(0x47, "03 00 00");
    EXPECT_EQ(TakeTraces(), Texts{});

    phone.Notify(0x47, kNotification, 0, 3);
    phone.Notify(0x47, kNotification, 1, 5);
    phone.Notify(0x47, "08 01 03  01 08 00 00 03 84 00 00  1C 08 00 03 01 02 03 00");
    EXPECT_EQ(TakeLoggedErrors(), (std::vector<Hr>{0x840e0002, 0x840e0002, 0x840e0001}));
    EXPECT_EQ(sink->Take().size(), 0u);

    phone.Notify(0x47, kNotification);
    EXPECT_EQ(sink->Take().size(), 1u);
}

// The phone notifies while a wiring registers the new stream: the stream that was open hears it, and afterwards only
// the new one is left.
TEST_P(NotifyingSensorTest, WiringAgainLosesNothingAndLeavesOneStream)
{
    const auto sink = Listen();
    phone.library.BeforeNext("QLNRegister", [&] { phone.Notify(0x47, kNotification); });

    host.Wire(object.Get());
    EXPECT_EQ(sink->Take().size(), 1u);
    phone.Notify(0x47, kNotification);

    EXPECT_EQ(NotificationStreams(), 1);
    EXPECT_EQ(sink->Take().size(), 1u);
}

TEST_P(NotifyingSensorTest, ListensAgainOnANewConnection)
{
    const auto sink = Listen();
    const int registrations = phone.library.Count("QLNRegister");
    host.TakeLog();

    host.Reconnect();
    EXPECT_EQ(TakeTraces(), Texts{"C" + sensor.name + "::ReleaseStreams"});
    EXPECT_EQ(phone.Clients(), Texts{sensor.name});
    EXPECT_EQ(phone.library.Count("QLNRegister"), registrations + 1);

    phone.Notify(0x47, kNotification);
    EXPECT_EQ(sink->Take().size(), 1u);
}

// The host connects anew while a wiring registers the stream on the connection that it took before: the stream that
// stays open is the one on the new connection, as notifications come there.
TEST_P(NotifyingSensorTest, AWiringDuringANewConnectionListensOnTheNewOne)
{
    object = CreateUnwired<IUnknown>(sensor.clsid);
    const auto sink = Listen();
    phone.library.BeforeNext("QLNRegister", [&] {
        host.SetConnectionKind(sim::ConnectionKind::Stream);
        host.Reconnect();
    });

    host.Wire(object.Get());
    EXPECT_EQ(phone.Clients("cmn_qln.dll"), Texts{}) << "the stream stayed on the old connection";
    EXPECT_EQ(phone.Clients("k_dv.dll"), Texts{sensor.name});

    SwitchOn();
    phone.Notify(0x47, kNotification);
    EXPECT_EQ(sink->Take().size(), 1u);
}

// A switch that reads as made would bring nothing without the stream: it opens the stream, or fails with its code.
// Each step of the stream's set-up is refused in turn: its registration, the object filter that it switches off (the
// registration's own switch-on goes first), its filter and its callback.
TEST_P(NotifyingSensorTest, SwitchesOnOnlyWithItsStream)
{
    const std::pair<const char*, int> steps[] = {
        {"QLNRegister", 0}, {"QLNEnableObjectIDFilter", 1}, {"QLNDefineFilter", 0}, {"QLNSetOnReceivedCallBack", 0}};
    for (const auto& [step, passing] : steps)
    {
        SCOPED_TRACE(step);
        object.Release();
        phone.library.Fail(step, E_FAIL, passing);
        object = host.Create<IUnknown>(sensor.clsid);
        EXPECT_EQ(NotificationStreams(), 0);
        phone.library.Fail(step, S_OK);
        SwitchOn();
        EXPECT_EQ(NotificationStreams(), 1);
        const auto sink = Listen();
        phone.Notify(0x47, kNotification);
        EXPECT_EQ(sink->Take().size(), 1u);

        // A new connection whose notification stream cannot be opened; the default stream opens afterwards.
        phone.library.Fail(step, E_ACCESSDENIED, passing);
        host.Reconnect();
        EXPECT_EQ(NotificationStreams(), 0);
        phone.library.Fail(step, S_OK);
        phone.Expect(0x47, "06 ?? 01").Reply("07 00 00");
        EXPECT_HR(sensor.switchOff(object), S_OK);
        phone.library.Fail(step, E_ACCESSDENIED, passing);
        EXPECT_HR(sensor.switchOn(object), E_ACCESSDENIED);
        phone.library.Fail(step, S_OK);
        EXPECT_EQ(NotificationStreams(), 0);
        SwitchOn();
        phone.Notify(0x47, kNotification);
        EXPECT_EQ(sink->Take().size(), 1u);
        EXPECT_HR(sink->Unadvise(object.Get()), S_OK);
    }
}

TEST_P(NotifyingSensorTest, ASinkMayReleaseTheObject)
{
    std::promise<void> queued;
    const auto releasing = Listen([&] {
        queued.get_future().wait();
        object.Release();
        return S_OK;
    });
    const auto next = Listen();

    phone.Post(0x47, kNotification);
    phone.Post(0x47, kNotification);
    queued.set_value();
    phone.WaitUntilDelivered();

    EXPECT_EQ(releasing->Take().size(), 1u);
    EXPECT_EQ(next->Take().size(), 1u);
    ExpectEndedLast();
}

TEST_P(NotifyingSensorTest, AReleaseDoesNotWaitForASinkThatRunsOnAnotherThread)
{
    WhileASinkRuns([&] {
        object.Release();
        EXPECT_EQ(NotificationStreams(), 1);
    });

    ExpectEndedLast();
}

// CoUninitialize frees the DLL without asking it. The test takes a copy, which nothing else keeps loaded. A copy that
// stays loaded for the rest of the process cannot be written over, so each run takes new ones.
TEST_P(NotifyingSensorTest, TheHostMayFreeTheDllAfterSuchARelease)
{
    static int runs = 0;
    const std::string run = std::to_string(runs++);
    const auto copy = [&](const std::string& name) {
        const auto path =
            std::filesystem::temp_directory_path() / ("pj_freed_" + sensor.name + name + "_" + run + ".dll");
        EXPECT_TRUE(
            CopyFileA((CComModule::Folder() + "pj_hardwaretest_impl.dll").c_str(), path.string().c_str(), FALSE));
        return path;
    };
    auto path = copy("");
    CModuleHandle dll;
    const auto start = [&] {
        dll.reset(LoadLibraryW(path.c_str()));
        CComPtr<IClassFactory> factory;
        const auto getClassObject = FindEntry<decltype(DllGetClassObject)>(dll.get(), "DllGetClassObject");
        ASSERT_HR(getClassObject(sensor.clsid, IID_IClassFactory, reinterpret_cast<void**>(factory.Out())), S_OK);
        ASSERT_HR(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(object.Out())), S_OK);
        host.Wire(object.Get());
        SwitchOn();
    };
    const auto end = [&] {
        object.Release();
        dll.reset();
    };

    start();
    phone.Notify(0x47, kNotification);
    end();
    EXPECT_EQ(GetModuleHandleW(path.c_str()), nullptr);

    start();
    host.TakeLog();
    WhileASinkRuns(end);
    ExpectEndedLast();

    // Here the object ends on the thread of its old stream, after its new one has delivered on another thread. The
    // DLL that is freed under that thread is one that nothing else keeps loaded.
    path = copy("_renewed");
    start();
    host.TakeLog();
    std::promise<void> delivered, renewed, released;
    std::atomic<int> events = 0;
    const auto sink = Listen([&] {
        if (events++ != 0)
        {
            delivered.set_value();
            return S_OK;
        }
        host.Reconnect();
        phone.Post(0x47, kNotification);
        EXPECT_EQ(delivered.get_future().wait_for(kWatchdog), std::future_status::ready);
        renewed.set_value();
        EXPECT_EQ(released.get_future().wait_for(kWatchdog), std::future_status::ready);
        return S_OK;
    });
    phone.Post(0x47, kNotification);
    ASSERT_EQ(renewed.get_future().wait_for(kWatchdog), std::future_status::ready);
    end();
    released.set_value();
    phone.WaitUntilDelivered();
    ExpectEndedLast();
}

// The sink asks for a new connection, and the old stream's last delivery ends that stream on the library's thread.
// Meanwhile the client releases the object on its own thread and frees the DLL, as CoUninitialize does: the DLL stays
// loaded until that delivery has returned, and a host that asks afterwards may free it.
TEST_P(NotifyingSensorTest, TheOldStreamsLastDeliveryKeepsTheDllLoaded)
{
    static int runs = 0;
    const auto path = std::filesystem::temp_directory_path() /
                      ("pj_renewed_" + sensor.name + "_" + std::to_string(GetCurrentProcessId()) + "_" +
                       std::to_string(runs++) + ".dll");
    ASSERT_TRUE(CopyFileA((CComModule::Folder() + "pj_hardwaretest_impl.dll").c_str(), path.string().c_str(), FALSE));
    CModuleHandle dll(LoadLibraryW(path.c_str()));
    const auto canUnloadNow = [&] { return FindEntry<HRESULT WINAPI()>(dll.get(), "DllCanUnloadNow")(); };
    object.Release();
    CComPtr<IClassFactory> factory;
    ASSERT_HR(FindEntry<decltype(DllGetClassObject)>(dll.get(), "DllGetClassObject")(
                  sensor.clsid, IID_IClassFactory, reinterpret_cast<void**>(factory.Out())),
              S_OK);
    ASSERT_HR(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(object.Out())), S_OK);
    factory.Release();
    host.Wire(object.Get());
    SwitchOn();

    std::promise<void> ending, ended;
    std::atomic<bool> first = true;
    const auto sink = Listen([&] {
        if (!first.exchange(false))
            return S_OK;
        host.Reconnect();
        phone.library.BeforeNext("QLNUnregister", [&] {
            ending.set_value();
            EXPECT_EQ(ended.get_future().wait_for(kWatchdog), std::future_status::ready);
        });
        return S_OK;
    });
    phone.Post(0x47, kNotification);
    ASSERT_EQ(ending.get_future().wait_for(kWatchdog), std::future_status::ready);
    object.Release();
    EXPECT_HR(canUnloadNow(), S_FALSE);
    dll.reset();
    EXPECT_NE(GetModuleHandleW(path.c_str()), nullptr) << "the DLL was freed under the delivering thread";
    ended.set_value();
    phone.WaitUntilDelivered();
    EXPECT_EQ(sink->Take().size(), 1u); // with the result objects of the proximity sensor

    dll.reset(LoadLibraryW(path.c_str()));
    EXPECT_HR(canUnloadNow(), S_OK);
    dll.reset();
    EXPECT_EQ(GetModuleHandleW(path.c_str()), nullptr);
    std::filesystem::remove(path);
}

// The sink also asks for a new connection once the renewal is done, and hears the next notification.
TEST_P(NotifyingSensorTest, RenewingTheStreamDoesNotWaitForASinkThatWaitsForIt)
{
    const std::pair<const char*, std::function<void()>> renewals[] = {
        {"a new connection", [&] { host.Reconnect(); }}, {"wiring again", [&] { host.Wire(object.Get()); }}};
    for (const auto& [name, renew] : renewals)
    {
        SCOPED_TRACE(name);
        const auto sink = WhileASinkRuns(renew, [&] { host.Reconnect(); });

        phone.Notify(0x47, kNotification);
        EXPECT_EQ(sink->Take().size(), 2u);
        EXPECT_EQ(NotificationStreams(), 1);
        EXPECT_HR(sink->Unadvise(object.Get()), S_OK);
    }
}

// The host is still inside the new connection's event when the sink asks it for another one.
TEST_P(NotifyingSensorTest, ASinkMayAskForANewConnectionWhileTheHostDeliversOne)
{
    std::promise<void> entered, delivering;
    std::atomic<int> events = 0;
    const auto sink = Listen([&] {
        if (events++ != 0)
            return S_OK;
        entered.set_value();
        const bool inside = delivering.get_future().wait_for(kWatchdog) == std::future_status::ready;
        EXPECT_TRUE(inside) << "the new connection waited for the sink";
        if (inside)
            host.Reconnect();
        return S_OK;
    });
    phone.Post(0x47, kNotification);
    entered.get_future().wait();
    host.calls.BeforeNext("GetStreamConnection", [&] { delivering.set_value(); });
    host.Reconnect();
    phone.WaitUntilDelivered();

    phone.Notify(0x47, kNotification);
    EXPECT_EQ(events, 2);
    EXPECT_EQ(NotificationStreams(), 1);
}

TEST_P(NotifyingSensorTest, ASinkMayCallAndReleaseTheObjectOnceANewConnectionHasCome)
{
    WhileASinkRuns([&] { host.Reconnect(); },
                   [&] {
                       SwitchOn();
                       object.Release();
                   });

    ExpectEndedLast();
}

TEST_P(NotifyingSensorTest, ASinkMayReplaceTheStreamThatCallsIt)
{
    const auto sink = Listen([&] {
        host.Wire(object.Get());
        host.Reconnect();
        return S_OK;
    });

    phone.Notify(0x47, kNotification);
    phone.Notify(0x47, kNotification);

    EXPECT_EQ(sink->Take().size(), 2u);
    EXPECT_EQ(NotificationStreams(), 1);
}

// The last release falls before, into or after a delivery, as the threads happen to run.
TEST_P(NotifyingSensorTest, MayBeReleasedAtAnyMomentOfABurst)
{
    for (int round = 0; round < 20; ++round)
    {
        const auto sink = Listen();
        for (int posted = 0; posted <= round; ++posted)
            phone.Post(0x47, kNotification);
        object.Release();
        phone.WaitUntilDelivered();
        ExpectEndedLast();
        Start();
    }
}

using CompassReleaseTest = NotifyingSensorTest;
INSTANTIATE_TEST_SUITE_P(, CompassReleaseTest, testing::Values(&kCompass),
                         [](const auto& info) { return info.param->name; });

TEST_P(CompassReleaseTest, ASinkMayReleaseTheObjectInsideReadHeading)
{
    const auto sink = Listen([&] {
        object.Release();
        return S_OK;
    });
    ICompass* const borrowed = object.Query<ICompass>().Get();
    phone.Expect(0x47, "02 01 00").Reply("03 00 01  01 08 00 00 03 84 00 00");

    double heading = 0;
    EXPECT_HR(borrowed->ReadHeading(&heading), S_OK);

    EXPECT_EQ(heading, 90.0);
    ExpectEndedLast();
}

} // namespace
