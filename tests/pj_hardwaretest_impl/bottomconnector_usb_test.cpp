#include "tests/pj_hardwaretest_impl/bottomconnectorfixture.h"

#include <algorithm>
#include <functional>
#include <tuple>

namespace
{

// While it lives, the component's calls of CreateEventW fail as on a system out of resources: the import that the
// component's module calls through is pointed at a stand-in.
class EventsCannotBeMade
{
public:
    EventsCannotBeMade() : m_slot(ImportSlot()), m_original(*m_slot) { Point(reinterpret_cast<void*>(&Fail)); }
    ~EventsCannotBeMade() { Point(m_original); }

private:
    static HANDLE WINAPI Fail(LPSECURITY_ATTRIBUTES, BOOL, BOOL, LPCWSTR)
    {
        SetLastError(ERROR_NO_SYSTEM_RESOURCES);
        return nullptr;
    }

    static void** ImportSlot()
    {
        const auto base = reinterpret_cast<BYTE*>(GetModuleHandleW(L"pj_hardwaretest_impl.dll"));
        if (!base)
            throw std::runtime_error("the component is not loaded");
        const auto& dos = *reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const auto& nt = *reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos.e_lfanew);
        const auto& imports = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        for (auto module = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
             module->Name != 0; ++module)
        {
            auto name = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
            auto slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
            for (; name->u1.AddressOfData != 0; ++name, ++slot)
            {
                if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal))
                    continue;
                const auto& byName = *reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
                if (std::string_view(reinterpret_cast<const char*>(byName.Name)) == "CreateEventW")
                    return reinterpret_cast<void**>(&slot->u1.Function);
            }
        }
        throw std::runtime_error("the component does not import CreateEventW");
    }

    void Point(void* target)
    {
        DWORD protection = 0;
        VirtualProtect(m_slot, sizeof(void*), PAGE_READWRITE, &protection);
        *m_slot = target;
        VirtualProtect(m_slot, sizeof(void*), protection, &protection);
    }

    void** const m_slot;
    void* const m_original;
};

class ConnectorUsbTest : public ConnectorFixture
{
protected:
    // Boot-up and power-on.
    using States = std::pair<LONG, LONG>;

    States GetStates(LONG timeout = 0)
    {
        CComPtr<IUsbTestResults> results;
        EXPECT_HR(usb->GetUsbTestResults(timeout, results.Out()), S_OK);
        if (!results)
            return {};
        return {Get(results, &IUsbTestResults::get_BootUp), Get(results, &IUsbTestResults::get_PowerOn)};
    }

    void ExpectNoResults(Hr code)
    {
        CComPtr<IUsbTestResults> results;
        EXPECT_EQ(Hr(usb->GetUsbTestResults(0, results.Out())), code);
        EXPECT_FALSE(results);
        ExpectErrorWithoutExchange();
    }

    void Indicate(std::initializer_list<const char*> messages)
    {
        for (const char* message : messages)
            phone.Notify(0x40, message);
    }
};

TEST_F(ConnectorUsbTest, SendsOnlyAPositiveParameter)
{
    phone.Expect(0x40, "63 02 01 30 08 00 00 01 02 03 E8").Within(5000).Reply("64 00");
    EXPECT_HR(usb->RunUsbTest(2, 0x010203E8), S_OK);
    for (const LONG parameter : {0, -5})
    {
        phone.Expect(0x40, "63 03 00").Reply("64 01");
        EXPECT_HR(usb->RunUsbTest(3, parameter), S_OK);
    }
}

TEST_F(ConnectorUsbTest, ARefusedCallSendsNothingAndKeepsTheResults)
{
    Indicate({"65 03", "65 05"});

    for (const LONG noByte : {-1, 256, 0x101})
        EXPECT_HR(usb->RunUsbTest(noByte, 0), 0x840f0e05);
    EXPECT_HR(usb->GetUsbTestResults(0, nullptr), 0x840f0e00);
    EXPECT_EQ(GetStates(), States(1, 1));
}

// What the previous phone reported is no outcome of the next one's test.
TEST_F(ConnectorUsbTest, ANewPhoneHasNoOutcomeUntilItReportsItsOwn)
{
    Indicate({"65 04", "65 05"});
    host.ChangeProduct();
    ExpectNoResults(0x840f0e10);

    Indicate({"65 03"});
    ExpectNoResults(0x840f0e11);
    Indicate({"65 06"});
    EXPECT_EQ(GetStates(), States(1, 2));
}

TEST_F(ConnectorUsbTest, ReportsWhyThePhoneDidNotStartTheTest)
{
    const std::pair<const char*, Hr> cases[] = {
        {"64 02", 0x840f0e07}, {"64 06", 0x840f0e11},    {"64 07", 0x840f0e0f},    {"64 08", 0x840f0e10},
        {"64 03", 0x840f0e01}, {"F0 14 63", 0x840f0e12}, {"F0 01 63", 0x840f0e12}, {"F0 17 63", 0x840f0e01},
        {"66 00", 0x840f0e01}, {"64", 0x840f0e01},       {"", 0x840f0e01},
    };
    for (const auto& [reply, code] : cases)
    {
        SCOPED_TRACE(reply);
        phone.Expect(0x40, "63 01 00").Reply(reply);
        EXPECT_HR(usb->RunUsbTest(1, 0), code);
        ExpectErrorShowsExchange("Test server", reply);
        EXPECT_EQ(TakeLoggedErrors(), std::vector{code});
    }
}

TEST_F(ConnectorUsbTest, TakesAReplyWithAnyTransactionIdButLaterCallsDoNot)
{
    const auto expectStrictFilter = [&] {
        phone.ExpectAny().ReplyFrame("?? ?? ?? ?? ?? ?? ?? ?? 00 0A 1B 00 21 01");
        EXPECT_HR(oneCall->Start(), 0x8400a00c);
    };
    phone.ExpectAny().ReplyFrame("?? ?? ?? ?? ?? ?? ?? ?? 00 64 00");
    EXPECT_HR(usb->RunUsbTest(1, 0), S_OK);
    expectStrictFilter();

    phone.ExpectAny();
    EXPECT_HR(usb->RunUsbTest(1, 0), sim::kTimeout);
    expectStrictFilter();
}

TEST_F(ConnectorUsbTest, TheIndicationsGiveTheResultsUntilTheNextTest)
{
    ExpectNoResults(0x840f0e10);
    Indicate({"65 04"});
    ExpectNoResults(0x840f0e11);
    Indicate({"65 05"});
    EXPECT_EQ(GetStates(), States(2, 1));
    EXPECT_EQ(GetStates(), States(2, 1));

    phone.ExpectAny().Reply("64 00");
    ASSERT_HR(usb->RunUsbTest(1, 0), S_OK);
    ExpectNoResults(0x840f0e10);
    Indicate({"65 03"});
    ExpectNoResults(0x840f0e11);
    Indicate({"65 06"});
    EXPECT_EQ(GetStates(), States(1, 2));
    EXPECT_EQ(TakeLoggedTexts(), (Texts{"BootUp high indication received", "Power on indication received",
                                        "BootUp low indication received", "Power on timeout indication received"}));
}

// An indication behind the end that its frame's length gives, or in a frame that ends early, is none.
TEST_F(ConnectorUsbTest, TakesNoIndicationFromAFrameWhoseLengthIsNotItsSize)
{
    phone.NotifyFrame("00 10 00 40 00 04 00 00 00 65 04");
    phone.NotifyFrame("00 10 00 40 00 07 00 00 00 65 04");
    ExpectNoResults(0x840f0e10);
    phone.NotifyFrame("00 10 00 40 00 05 00 00 00 65 04");
    ExpectNoResults(0x840f0e11);
}

TEST_F(ConnectorUsbTest, IgnoresOtherMessagesEvenWhenTheLibraryDoesNotFilterThem)
{
    phone.library.Fail("QLNDefineFilter", S_FALSE);
    host.Reconnect();
    host.TakeLog();

    Indicate({"65 07", "65", "66 04"});
    phone.Notify(0x41, "65 04");

    EXPECT_EQ(TakeTraces(), Texts(4, "CBottomConnectorTest::OnDataReceived"));
    ExpectNoResults(0x840f0e10);
}

TEST_F(ConnectorUsbTest, ANewConnectionOrWiringReplacesTheStream)
{
    host.Reconnect();
    EXPECT_EQ(TakeTraces(), (Texts{"CBottomConnectorTest::ReleaseStreams", "CBottomConnectorTest::InitStreams"}));
    Indicate({"65 04"});
    host.Wire(usb.Get());
    Indicate({"65 06"});

    EXPECT_EQ(phone.Clients(), Texts{"USB Test"});
    EXPECT_EQ(GetStates(), States(2, 2));
}

// The phone reports the boot-up while a wiring registers the new stream: the stream that was open hears it, and so it
// does when the new one cannot be opened, so that a missing outcome is then the phone's verdict.
TEST_F(ConnectorUsbTest, AWiringLosesNoOutcome)
{
    phone.library.BeforeNext("QLNRegister", [&] { Indicate({"65 04"}); });
    host.Wire(usb.Get());
    Indicate({"65 05"});

    EXPECT_EQ(GetStates(), States(2, 1));
    Indicate({"65 03"});
    EXPECT_EQ(GetStates(), States(1, 1));
    EXPECT_EQ(phone.Clients(), Texts{"USB Test"});

    phone.Expect(0x40, "63 01 00").Reply("64 00");
    ASSERT_HR(usb->RunUsbTest(1, 0), S_OK);
    phone.library.Fail("QLNRegister", E_ACCESSDENIED);
    host.Wire(usb.Get());
    phone.library.Fail("QLNRegister", S_OK);
    Indicate({"65 04"});
    ExpectNoResults(0x840f0e11);
    EXPECT_EQ(std::ranges::count(phone.Clients(), "USB Test"), 1);
}

// The host reports another phone while an indication of the previous one is being handled: the outcome is that phone's.
TEST_F(ConnectorUsbTest, AnOutcomeBelongsToThePhoneThatReportedIt)
{
    host.calls.BeforeNext("WriteText", [&] { host.ChangeProduct(); });
    Indicate({"65 04"});
    ExpectNoResults(0x840f0e10);

    Indicate({"65 03", "65 05"});
    EXPECT_EQ(GetStates(), States(1, 1));
}

// A wiring or a new connection whose USB stream could not be set up: the test sets it up first, as its outcome comes
// only there. A wiring keeps the stream that was open, a new connection has none. Each step is refused in turn: the
// registration, the object filter that it switches off (the registration's own switch-on goes first), the filter and
// the callback.
TEST_F(ConnectorUsbTest, RunsOnlyWithTheStreamThatBringsItsOutcome)
{
    const std::pair<const char*, int> steps[] = {
        {"QLNRegister", 0}, {"QLNEnableObjectIDFilter", 1}, {"QLNDefineFilter", 0}, {"QLNSetOnReceivedCallBack", 0}};
    const std::tuple<const char*, std::function<void()>, int> renewals[] = {
        {"a new connection", [&] { host.Reconnect(); }, 0}, {"wiring again", [&] { host.Wire(usb.Get()); }, 1}};
    for (const auto& [step, passing] : steps)
    {
        for (const auto& [renewal, renew, streamsLeft] : renewals)
        {
            SCOPED_TRACE(std::string(step) + " at " + renewal);
            phone.library.Fail(step, E_ACCESSDENIED, passing);
            renew();
            EXPECT_EQ(std::ranges::count(phone.Clients(), "USB Test"), streamsLeft);
            phone.library.Fail(step, E_ACCESSDENIED, passing);
            EXPECT_HR(usb->RunUsbTest(1, 0), E_ACCESSDENIED);
            phone.library.Fail(step, S_OK);
            phone.Expect(0x40, "63 01 00").Reply("64 00");
            EXPECT_HR(usb->RunUsbTest(1, 0), S_OK);
            Indicate({"65 04", "65 06"});
            EXPECT_EQ(GetStates(), States(2, 2));
        }
    }
}

// A new connection that cannot open the USB stream while a test runs: what the phone reports meanwhile is lost, and an
// outcome that did not come is no verdict on the phone. An outcome that came before still counts; the next test runs
// on a stream that is open again.
TEST_F(ConnectorUsbTest, AnOutcomeThatCouldNotArriveFailsWithTheStreamsCode)
{
    const std::pair<const char*, int> steps[] = {
        {"QLNRegister", 0}, {"QLNEnableObjectIDFilter", 1}, {"QLNDefineFilter", 0}, {"QLNSetOnReceivedCallBack", 0}};
    for (const auto& [step, passing] : steps)
    {
        const std::pair<const char*, std::function<void()>> afterwards[] = {
            {"the library still refuses", [] {}},
            {"the library takes the stream again", [&] { phone.library.Fail(step, S_OK); }},
            {"a new connection opens the stream",
             [&] {
                 phone.library.Fail(step, S_OK);
                 host.Reconnect();
             }},
        };
        for (const auto& [after, recover] : afterwards)
        {
            SCOPED_TRACE(std::string(step) + ", then " + after);
            phone.Expect(0x40, "63 01 00").Reply("64 00");
            ASSERT_HR(usb->RunUsbTest(1, 0), S_OK);
            Indicate({"65 04"});
            phone.library.Fail(step, E_ACCESSDENIED, passing);
            host.Reconnect();
            Indicate({"65 05"});
            recover();

            CComPtr<IUsbTestResults> results;
            EXPECT_HR(usb->GetUsbTestResults(0, results.Out()), E_ACCESSDENIED);
            EXPECT_FALSE(results);

            phone.library.Fail(step, S_OK);
            phone.Expect(0x40, "63 01 00").Reply("64 00");
            ASSERT_HR(usb->RunUsbTest(1, 0), S_OK);
            ExpectNoResults(0x840f0e10);
            Indicate({"65 03", "65 06"});
            EXPECT_EQ(GetStates(), States(1, 2));
        }
    }
    phone.library.Fail("QLNRegister", E_ACCESSDENIED);
    host.Reconnect();
    phone.library.Fail("QLNRegister", S_OK);
    EXPECT_EQ(GetStates(), States(1, 2));
}

// Without its events the object cannot know what the phone reported: the system's error, not an outcome of -1.
TEST_F(ConnectorUsbTest, FailsTheResultsWhenTheirEventsCouldNotBeMade)
{
    CComPtr<IBottomConnectorTest3> eventless;
    {
        const EventsCannotBeMade failure;
        eventless = host.Create<IBottomConnectorTest3>(CLSID_BottomConnectorTest);
    }
    Indicate({"65 03", "65 05"});
    CComPtr<IUsbTestResults> results;
    EXPECT_HR(eventless->GetUsbTestResults(0, results.Out()), 0x800705aa);
    EXPECT_FALSE(results);
    EXPECT_EQ(GetStates(), States(1, 1));
}

TEST_F(ConnectorUsbTest, WaitsForTheIndicationsOfAHealthyPhone)
{
    phone.SetStrict(false);

    ASSERT_HR(usb->RunUsbTest(2, 1000), S_OK);
    EXPECT_EQ(GetStates(10000), States(2, 1));
}

TEST_F(ConnectorUsbTest, TheResultsOutliveTheTestObjectAndKeepItsLog)
{
    Indicate({"65 04", "65 05"});
    CComPtr<IUsbTestResults> results;
    ASSERT_HR(usb->GetUsbTestResults(0, results.Out()), S_OK);
    Indicate({"65 03"});
    oneCall = {}, twoPhase = {}, usb = {};
    host.TakeLog();

    ExpectDualInterfaces(results.Get(), {IID_IUsbTestResults});
    EXPECT_EQ(Get(results, &IUsbTestResults::get_BootUp), 2);
    EXPECT_HR(results->get_PowerOn(nullptr), 0x840f0e00);
    EXPECT_EQ(TakeTraces(), (Texts{"CUsbTestResults::get_BootUp", "CUsbTestResults::get_PowerOn"}));
}

} // namespace
