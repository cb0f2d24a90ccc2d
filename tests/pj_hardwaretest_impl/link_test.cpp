// What every object has from the frame, shown on the boot-mode object: wiring, the log, and the way to the phone.
#include "com/automation.h"
#include "com/module.h"
#include "idl/bootmode.h"
#include "idl/host/connection.h"
#include "idl/host/diagnosticlog.h"
#include "idl/host/product.h"
#include "idl/irdastresstest.h"
#include "simulator/thread.h"
#include "tests/support/componenttest.h"
#include "tests/support/machineregistry.h"

namespace
{

using sim::ConnectionKind;

constexpr char kCmnQlnKey[] = "Software\\Orvane\\RVT\\Communication API";
constexpr char kKDvKey[] = "SOFTWARE\\Orvane\\Merrow";

class LinkTest : public ComponentTest
{
protected:
    static HRESULT Read(const CComPtr<IBootMode>& object)
    {
        LONG mode = 0;
        return object->Read(&mode);
    }

    sim::Expectation& ExpectRead() { return phone.Expect(0x58, "62 64 00 00 00 00 00"); }

    void ReadSucceeds(const CComPtr<IBootMode>& object)
    {
        ExpectRead().Reply("63 00 64 07");
        EXPECT_HR(Read(object), S_OK);
    }

    CComPtr<IBootMode> Create() { return host.Create<IBootMode>(CLSID_BootMode); }

    // One line for each record: its level, a sign for its kind, and its text.
    Texts TakeLogLines()
    {
        Texts lines;
        for (const sim::LogRecord& record : host.TakeLog())
        {
            EXPECT_EQ(record.category, 32);
            EXPECT_EQ(record.source, "class CBootMode");
            lines.push_back(std::to_string(record.level) + " " + "=!><rs"[record.kind] + " " + record.text +
                            (record.data.empty() ? "" : ": " + sim::ToHex(record.data)));
        }
        return lines;
    }

    int InstanceOf(auto&& failingCall)
    {
        host.TakeLog();
        failingCall();
        for (const sim::LogRecord& record : host.TakeLog())
        {
            if (record.kind == sim::LogRecord::kError)
                return std::stoi(record.text.substr(std::size("Instance:")));
        }
        return -1;
    }
};

TEST_F(LinkTest, WritesAndReadsThroughEveryKindOfConnection)
{
    const std::pair<ConnectionKind, const char*> kinds[] = {{ConnectionKind::Plain, "cmn_qln.dll"},
                                                            {ConnectionKind::Stream, "k_dv.dll"},
                                                            {ConnectionKind::Reserved, "k_dv.dll"}};
    for (const auto& [kind, library] : kinds)
    {
        host.SetConnectionKind(kind);
        const auto bootMode = Create();
        phone.ExpectFrame("00 00 10 58 00 0A 00 21 ?? 62 63 05 00 00 00 00").Within(5000).Reply("63 00 63 05");
        phone.ExpectFrame("00 00 10 58 00 0A 00 21 ?? 62 64 00 00 00 00 00").Within(5000).Reply("63 00 64 05");
        EXPECT_HR(bootMode->Write(5), S_OK);
        EXPECT_EQ(Get(bootMode, &IBootMode::Read), 5);

        const auto requests = phone.TakeRequests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_NE(requests[0].frame[8], requests[1].frame[8]);
        EXPECT_EQ(requests[0].library, library);
        EXPECT_EQ(requests[0].client, "class CBootMode");
        EXPECT_EQ(requests[0].type, 3u);
        EXPECT_EQ(requests[0].sendTimeout, 5000u);
        EXPECT_EQ(
            std::ranges::count(TakeLogLines(), "3 > Rvt::Communication::CStream::DoReservedStreamConnectionConstruct"),
            kind == ConnectionKind::Reserved);
    }
    EXPECT_EQ(phone.library.Count("QLNRegister"), 3);
    EXPECT_EQ(phone.library.Count("QLNReleaseObjectID"), 3);
}

TEST_F(LinkTest, LogsAnObjectsWholeLife)
{
    const int previous = InstanceOf([&] { Create()->Write(-1); });
    host.TakeLog();
    ExpectRead().Reply("63 53");
    EXPECT_HR(Read(Create()), 0x840f0b02);

    const BYTE utid = phone.TakeRequests().at(0).frame.at(8);
    char lower[3];
    std::snprintf(lower, sizeof lower, "%02x", utid);
    const std::string upper = sim::ToHex({&utid, 1});
    const std::string instance = "Instance: " + std::to_string(previous + 1) + ", ";
    const std::string text = "Hardware test: The phone refused the boot-mode request with status 0x53.\r\n"
                             "Server: Application-processor test server\r\n"
                             "Request: 00,00,10,58,00,0a,00,21," +
                             std::string(lower) + ",62,64,00,00,00,00,00\r\nReply: 00,10,00,58,00,05,21,00," + lower +
                             ",63,53";
    EXPECT_EQ(TakeErrorText(), text);
    EXPECT_EQ(
        TakeLogLines(),
        (Texts{"3 = Constructing object class CBootMode", "3 > CBootMode::Read",
               "3 > CConnectionClientImpl<class CBootMode>::InitDefaultStream",
               "3 < CConnectionClientImpl<class CBootMode>::InitDefaultStream", "3 > Rvt::Communication::CStream::Send",
               "2 s " + instance + "Message sent: 00 00 10 58 00 0A 00 21 " + upper + " 62 64 00 00 00 00 00",
               "3 < Rvt::Communication::CStream::Send", "3 > Rvt::Communication::CStream::Wait",
               "2 r " + instance + "Message received: 00 10 00 58 00 05 21 00 " + upper + " 63 53",
               "3 < Rvt::Communication::CStream::Wait", "1 ! " + instance + text, "3 < CBootMode::Read",
               "3 > CConnectionClientImpl<class CBootMode>::ReleaseAllStreams",
               "3 < CConnectionClientImpl<class CBootMode>::ReleaseAllStreams",
               "3 = Destroying object class CBootMode"}));
}

TEST_F(LinkTest, NumbersTheObjectsOfEachClassByThemselves)
{
    const int first = InstanceOf([&] { Create()->Write(-1); });
    host.Create<IIrdaStressTest>(CLSID_IrdaStressTest);
    EXPECT_EQ(InstanceOf([&] { Create()->Write(-1); }), first + 1);
}

TEST_F(LinkTest, WorksSilentlyWithoutALogWriter)
{
    for (const IID& missing : {IID_IPjDiagnosticLogWrite2, IID_IPjDiagnosticLogWrite, IID_IVivovorUzeServices})
    {
        host.Withhold(missing);
        ReadSucceeds(Create());
        EXPECT_HR(Create()->Write(-1), 0x840f0b06);
        ExpectErrorWithoutExchange();
        EXPECT_EQ(TakeLogLines(), Texts{});
    }
}

TEST_F(LinkTest, AnUnwiredObjectSaysSoUntilItIsWired)
{
    const auto bootMode = CreateUnwired<IBootMode>(CLSID_BootMode);
    EXPECT_HR(bootMode.Query<ISetSubsystemAccess>()->SetSubsystemAccess(nullptr), S_OK);
    EXPECT_HR(Read(bootMode), 0x840e0005);
    EXPECT_TRUE(Contains(TakeErrorText(), "Component frame: The object has no access"));
    EXPECT_EQ(TakeLogLines(), Texts{});

    host.Wire(bootMode.Get());
    ReadSucceeds(bootMode);
}

TEST_F(LinkTest, PassesOnAFailureOfTheHostOrTheLibraryUnreported)
{
    host.SetConnectionKind(ConnectionKind::Stream);
    const std::pair<sim::CallBook*, const char*> steps[] = {
        {&host.calls, "GetConnection"},         {&host.calls, "GetStreamConnection"},
        {&host.calls, "GetRegistrationObject"}, {&phone.library, "QLNRegister"},
        {&phone.library, "QLNGetObjectID"},     {&phone.library, "QLNEnableObjectIDFilter"}};
    const auto bootMode = Create();
    for (const auto& [book, step] : steps)
    {
        SCOPED_TRACE(step);
        book->Fail(step, E_ABORT);
        EXPECT_HR(Read(bootMode), E_ABORT);
        EXPECT_EQ(phone.Clients(), Texts{});
        book->Fail(step, S_OK);
    }
    for (const char* step : {"QLNClearBuffer", "QLNSend"})
    {
        phone.library.Fail(step, E_ABORT);
        EXPECT_HR(Read(bootMode), E_ABORT);
        phone.library.Fail(step, S_OK);
    }
    ExpectRead();
    EXPECT_HR(Read(bootMode), sim::kTimeout);
    EXPECT_EQ(TakeErrorText(), "");
    EXPECT_TRUE(TakeLoggedErrors().empty());
    ReadSucceeds(bootMode);
}

TEST_F(LinkTest, ReportsAConnectionWithoutAStreamSource)
{
    host.Withhold(IID_IConnectionStreamSource);
    const auto bootMode = Create();
    EXPECT_HR(Read(bootMode), 0x840e0006);
    host.Reconnect();
    EXPECT_EQ(TakeLoggedErrors(), (std::vector<Hr>{0x840e0006, 0x840e0006}));
}

TEST_F(LinkTest, TakesOnlyTheReplyToItsRequest)
{
    const auto bootMode = Create();
    for (const char* other : {"00 10 00 59 00 07 ?? 00 ?? 63 00 64 07", "00 10 00 58 00 07 ?? 00 00 63 00 64 07"})
    {
        ExpectRead().ReplyFrame(other).Reply("63 00 64 01");
        EXPECT_HR(Read(bootMode), 0x8400a00c);
        EXPECT_TRUE(Contains(TakeErrorText(), "Phone link: The message from the phone is not the reply"));
    }
    // The late reply of the last exchange is dropped, and a frame for another client never arrives.
    ExpectRead().ReplyFrame("00 10 00 58 00 07 77 00 ?? 63 00 64 02").Reply("63 00 64 03");
    EXPECT_EQ(Get(bootMode, &IBootMode::Read), 3);
}

// A frame that holds more or fewer bytes than its length says is not read: bytes behind its end are none of the
// reply's, and a frame that ends early is not whole.
TEST_F(LinkTest, ReadsNoFrameWhoseLengthIsNotItsSize)
{
    const auto bootMode = Create();
    for (const char* frame : {"00 10 00 58 00 05 ?? 00 ?? 63 00 64 07", "00 10 00 58 00 09 ?? 00 ?? 63 00 64 07"})
    {
        ExpectRead().ReplyFrame(frame);
        EXPECT_HR(Read(bootMode), 0x840f0b04) << frame;
        TakeErrorText();
    }
    ExpectRead().ReplyFrame("00 10 00 58 00 07 ?? 00 ?? 63 00 64 07");
    EXPECT_EQ(Get(bootMode, &IBootMode::Read), 7);
}

// A client that names more arguments than it gives, or asks for ids without the arrays, is refused, not followed.
TEST_F(LinkTest, AutomationRefusesArgumentsThatItIsNotGiven)
{
    const auto bootMode = Create();
    const auto dispatch = bootMode.Query<IDispatch>();
    ASSERT_TRUE(dispatch);
    OLECHAR name[] = L"Write";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    EXPECT_HR(dispatch->GetIDsOfNames(IID_NULL, nullptr, 1, 0, &id), E_POINTER);
    EXPECT_HR(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, nullptr), E_POINTER);
    ASSERT_HR(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);

    CComVariant mode(2L);
    DISPPARAMS unnamed{&mode, nullptr, 1, 1};
    EXPECT_HR(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &unnamed, nullptr, nullptr, nullptr), E_INVALIDARG);
}

TEST_F(LinkTest, ANewConnectionRenewsTheStreamOnItsNextUse)
{
    const auto bootMode = Create();
    ReadSucceeds(bootMode);
    host.FireConnectionEvent(2);
    host.FireConnectionEvent(4);
    EXPECT_EQ(phone.Clients(), Texts{"class CBootMode"});

    host.SetConnectionKind(ConnectionKind::Stream);
    host.TakeLog();
    host.Reconnect();
    EXPECT_EQ(phone.Clients(), Texts{});
    EXPECT_EQ(TakeLogLines().at(0), "3 > CConnectionClientImpl<class CBootMode>::OnConnectionInitialized");
    ReadSucceeds(bootMode);
    EXPECT_EQ(phone.TakeRequests().back().library, "k_dv.dll");
    EXPECT_EQ(host.calls.Count("GetConnection"), 1);
    EXPECT_EQ(host.calls.Count("AdviseConnection"), 1);
}

// Without the connection's events the object would go on with the old stream after the host has connected anew. The
// call at hand does not need them, so a refusal is silent, and each call asks again until the host takes the sink.
TEST_F(LinkTest, EachCallAsksForTheConnectionsEventsUntilTheHostTakesTheSink)
{
    host.calls.Fail("AdviseConnection", E_FAIL);
    const auto bootMode = Create();
    ReadSucceeds(bootMode);
    ReadSucceeds(bootMode);
    EXPECT_EQ(host.calls.Count("AdviseConnection"), 2);

    host.calls.Fail("AdviseConnection", S_OK);
    ReadSucceeds(bootMode);
    ReadSucceeds(bootMode);
    EXPECT_EQ(host.calls.Count("AdviseConnection"), 3);
    EXPECT_TRUE(TakeLoggedErrors().empty());

    host.SetConnectionKind(ConnectionKind::Stream);
    host.Reconnect();
    ReadSucceeds(bootMode);
    EXPECT_EQ(phone.TakeRequests().back().library, "k_dv.dll");
    EXPECT_EQ(host.calls.Count("GetConnection"), 1);
}

TEST_F(LinkTest, ANewConnectionDuringACallLetsItEndOnTheOldStream)
{
    const auto bootMode = Create();
    const sim::Handler onThisThread = [&](auto&) { host.Reconnect(); };
    const sim::Handler onAnotherThread = [&](auto&) { sim::Thread([&] { host.Reconnect(); }).Join(); };
    for (const sim::Handler& reconnect : {onThisThread, onAnotherThread})
    {
        ExpectRead().Then(reconnect).Reply("63 00 64 09");
        EXPECT_EQ(Get(bootMode, &IBootMode::Read), 9);
        EXPECT_EQ(phone.Clients(), Texts{});
    }
    ReadSucceeds(bootMode);
    EXPECT_EQ(phone.Clients(), Texts{"class CBootMode"});
    EXPECT_EQ(phone.library.Count("QLNRegister"), 3);
}

TEST_F(LinkTest, NamesWhatIsWrongWithTheStreamLibrary)
{
    const std::string streams = CComModule::Folder() + "streams\\";
    // Exactly as long as a path may be, so that cutting the file name off would load the sound library.
    const std::string sound = streams + "cmn_qln.dll";
    const std::string tooLong = streams + std::string(MAX_PATH - sound.size(), '\\') + "cmn_qln.dll";
    const struct
    {
        const char *key, *value;
        std::string folder;
        Hr code;
        std::string text;
    } cases[] = {
        {"Software", "Other", "", 0x8400a007, std::string("Key: ") + kCmnQlnKey},
        {kCmnQlnKey, "Other", "", 0x8400a008, "Value: StreamsDll"},
        {kCmnQlnKey, "StreamsDll", streams + "nowhere", 0x8400a005, "could not be loaded"},
        {kCmnQlnKey, "StreamsDll", tooLong, 0x8400a005, "could not be loaded"},
        {kCmnQlnKey, "StreamsDll", streams + "unversioned", 0x8400a009, "version"},
        {kCmnQlnKey, "StreamsDll", streams + "version3", 0x8400a00a, "too old"},
        {kCmnQlnKey, "StreamsDll", streams + "incomplete", 0x8400a006, "Entry point: QLNEnableTimeStamp"},
        {kKDvKey, "Other", "", 0x8400a00e, std::string("Registry error: 2\r\nKey: ") + kKDvKey},
        {kKDvKey, "InstPath", streams + "nowhere", 0x8400a005, "could not be loaded"},
        {kKDvKey, "InstPath", streams + "incomplete", 0x8400a006, "Entry point: QLNSetReservationKey"},
    };
    const auto bootMode = Create();
    for (const auto& [key, value, folder, code, text] : cases)
    {
        SCOPED_TRACE(folder + value);
        const bool isKDv = key == kKDvKey;
        host.SetConnectionKind(isKDv ? ConnectionKind::Stream : ConnectionKind::Plain);
        MachineRegistry registry;
        registry.Set(key, value, folder);
        EXPECT_HR(Read(bootMode), code);
        EXPECT_TRUE(Contains(TakeErrorText(), text));
        EXPECT_EQ(TakeLoggedErrors(), std::vector{code});
        EXPECT_FALSE(GetModuleHandleA((folder + (isKDv ? "\\k_dv.dll" : "\\cmn_qln.dll")).c_str()));
    }
}

TEST_F(LinkTest, TakesVersion4WithoutTheNewerEntriesAndUnloadsIt)
{
    const std::string folder = CComModule::Folder() + "streams\\version4\\";
    auto bootMode = Create();
    MachineRegistry registry;
    registry.Set(kCmnQlnKey, "StreamsDll", folder);
    ReadSucceeds(bootMode);
    EXPECT_TRUE(GetModuleHandleA((folder + "cmn_qln.dll").c_str()));

    phone.library.Fail("QLNUnregister", E_FAIL);
    bootMode.Release();
    EXPECT_FALSE(GetModuleHandleA((folder + "cmn_qln.dll").c_str()));
}

} // namespace
