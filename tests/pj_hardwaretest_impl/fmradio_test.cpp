/*
 * Drives the FM radio component against a scripted phone, on the modem (resource 0x3E) and on the
 * application processor (resource 0x58). The component chooses between them by a configuration
 * text that it reads again for each command. The fixture's helpers script a reply, make the call,
 * compare the result, and then take the traces or errors from the log, in that order. The one
 * state that the radio carries from call to call in these tests is the list of range steps, which
 * a new list, an unusable list or a new connection drops.
 */
#include "idl/fmradio.h"
#include "idl/host/product.h"
#include "tests/support/componenttest.h"

namespace
{

constexpr char kServerTypeKey[] = "/ProductConfiguration/FmRadioConfiguration/ServerType";
constexpr char kTimeoutKey[] = "/ProductConfiguration/FmRadioConfiguration/Timeout";
constexpr char kChooseServer[] = "CFmRadio::ReadRvtApiConfiguration";
constexpr char kModem[] = "Radio server";
constexpr char kApe[] = "Application-processor test server";

// Range sub-blocks up to the last byte of their step.
const std::string kRange1 = " 05 10 00 00 00 01 55 CC 00 01 A5 E0 00 00 00";
// After the header 05 10 and two more bytes come two 32-bit limits, here 0x128E0 = 76000 and
// 0x15F90 = 90000, then the step. The sixteenth byte is left to the test: " 32" gives a step of
// 50. The sub-blocks differ in their limits alone, so it is by these that the component must tell
// the ranges apart.
const std::string kRange2 = " 05 10 00 00 00 01 28 E0 00 01 5F 90 00 00 00";
const std::string kRange4 = " 05 10 00 00 00 01 01 D0 00 01 1D 28 00 00 00";
const std::string kRange8 = " 05 10 00 00 00 01 58 24 00 01 A5 7C 00 00 00";

using Call = std::function<HRESULT()>;
using Replies = std::vector<std::pair<std::string, Hr>>;

// One successful exchange. The call is kept as a function, because the phone must know the request
// and the reply before the call is made.
struct Command
{
    Call call;
    const char* request;
    const char* reply;
    DWORD timeout;
    Texts traces;
};

class FmRadioTest : public ComponentTest
{
protected:
    // The value 8000 differs from the 5000 that the stream has without configuration, so a test
    // can see which commands take the configured time-out. The radio member is created before this
    // body runs, which does no harm because the configuration is read at each call.
    FmRadioTest() { host.SetConfiguration(kTimeoutKey, "8000"); }

    // The spelling counts: "apetest" or "ApeTest " with a space leaves the radio on the modem.
    void UseApe() { host.SetConfiguration(kServerTypeKey, "ApeTest"); }

    // Takes the traces in each round, so a command that traces more or less than its entry says
    // fails in its own round, under its request as the scope text.
    void ExpectSuccesses(std::uint8_t resource, const std::vector<Command>& commands)
    {
        for (const auto& [call, request, reply, timeout, traces] : commands)
        {
            SCOPED_TRACE(request);
            phone.Expect(resource, request).Within(timeout).Reply(reply);
            EXPECT_HR(call(), S_OK);
            EXPECT_EQ(TakeTraces(), traces);
        }
    }

    // Each reply gives its code, logged once and shown with the exchange.
    void ExpectFailures(const char* server, const Call& call, const Replies& replies)
    {
        for (const auto& [reply, code] : replies)
        {
            SCOPED_TRACE(reply);
            // Takes whatever request comes, since the request bytes are checked by the tests of
            // successful commands.
            phone.ExpectAny().Reply(reply);
            EXPECT_HR(call(), code);
            ExpectErrorShowsExchange(server, reply);
            EXPECT_EQ(TakeLoggedErrors(), std::vector{code});
        }
    }

    // The argument is evaluated first, so the call has already returned when this runs. No reply
    // is scripted for it, and the error text must show no exchange: the refusal has to come before
    // anything is sent.
    void ExpectRefusal(HRESULT result, Hr code)
    {
        EXPECT_HR(result, code);
        ExpectErrorWithoutExchange();
        EXPECT_EQ(TakeLoggedErrors(), std::vector{code});
    }

    // The resource 0x3E proves the choice of the modem. The empty error log proves that the choice
    // was made without complaint.
    void ExpectStopOnTheModem(DWORD timeout)
    {
        phone.Expect(0x3E, "01 0E 00").Within(timeout).Reply("15 01");
        EXPECT_HR(radio->Stop(), S_OK);
        EXPECT_TRUE(TakeLoggedErrors().empty());
    }

    // The text starts with the count byte and goes on with the sub-blocks. Besides giving the set
    // of ranges as its result, the call fills the list from which Step reads.
    LONG ReadRanges(const std::string& subBlocks)
    {
        phone.Expect(0x3E, "2C 01 00").Within(8000).Reply("2D 00 " + subBlocks);
        return Get(radio, &IFmRadio::GetRanges);
    }

    // Reads from the list that the last ReadRanges left behind; it scripts no exchange, as the
    // component asks the phone nothing for a step.
    LONG Step(LONG range)
    {
        LONG step = 0;
        EXPECT_HR(radio->GetRangeFrequencyStep(range, &step), S_OK);
        return step;
    }

    CComPtr<IFmRadio4> radio = host.Create<IFmRadio4>(CLSID_FmRadio);
    // The value -1 marks an output that no call has written; several tests compare it after
    // failures.
    LONG out = -1;
};

TEST_F(FmRadioTest, OffersItsInterfaces)
{
    ExpectDualInterfaces(radio.Get(), {IID_IFmRadio, IID_IFmRadio2, IID_IFmRadio3, IID_IFmRadio4});
    ExpectConnectionPoint(radio.Get(), DIID_IFmRadioEvents);
}

TEST_F(FmRadioTest, CommandsTheModem)
{
    const Texts start{"CFmRadio::Start", kChooseServer, "CFmRadio::StartCmxRadio"};
    const Texts tune{"CFmRadio::WriteFrequency", kChooseServer};
    // A frequency in Start adds a counted sub-block, 98500 = 0x180C4, while the frequency 0 sends
    // the count 0 and no sub-block. WriteFrequency has no such exception and sends 0 and -2 as
    // they are. Its replies pass with the last byte 0, 3 or 4. WriteAudioMode and
    // WriteRadioSetting run under 5000, not the configured 8000, and the settings 20 and 21 go out
    // as 00 and 01, without a trace of their own.
    ExpectSuccesses(
        0x3E,
        {
            {[&] { return radio->Start(98500, 3); }, "00 03 01 02 08 00 00 00 01 80 C4", "15 00", 8000, start},
            {[&] { return radio->Start(0, 3); }, "00 03 00", "15 00", 8000, start},
            {[&] { return radio->Stop(); },
             "01 0E 00",
             "15 01",
             8000,
             {"CFmRadio::Stop", kChooseServer, "CFmRadio::StopCmxRadio"}},
            {[&] { return radio->WriteFrequency(98500); }, "08 08 14 00 01 80 C4", "09 01 01 00", 8000, tune},
            {[&] { return radio->WriteFrequency(0); }, "08 08 14 00 00 00 00", "09 00 00 03", 8000, tune},
            {[&] { return radio->WriteFrequency(-2); }, "08 08 14 FF FF FF FE", "09 00 00 04", 8000, tune},
            {[&] { return radio->WriteAudioMode(7); },
             "19 07 00",
             "15 19",
             5000,
             {"CFmRadio::WriteAudioMode", kChooseServer}},
            {[&] { return radio->Mute(11); }, "0F 0B 00", "15 0F", 8000, {"CFmRadio::Mute", kChooseServer}},
            {[&] { return radio->SetRange(3); }, "2F 03 00", "15 2F", 8000, {"CFmRadio::SetRange", kChooseServer}},
            {[&] { return radio->WriteRadioSetting(20); }, "64 00 00", "15 64", 5000, {kChooseServer}},
            {[&] { return radio->WriteRadioSetting(21); }, "64 01 00", "15 64", 5000, {kChooseServer}},
        });
    // Eleven commands leave one registered client, so the component keeps its connection between
    // calls.
    EXPECT_EQ(phone.Clients(), Texts{"class CFmRadio"});
}

TEST_F(FmRadioTest, ReadsTheModemsLevelAndAudioMode)
{
    // The level is read under the stream's own time-out and the audio mode under the configured
    // one, although both are plain reads. 0xC8 is the level 200.
    phone.Expect(0x3E, "20 00 00").Within(5000).Reply("21 C8");
    phone.Expect(0x3E, "1A 00 00").Within(8000).Reply("1B 09");
    phone.Expect(0x3E, "1A 00 00").Reply("1B 0A");

    EXPECT_EQ(Get(radio, &IFmRadio::ReadRssiLevel), 200);
    EXPECT_EQ(Get(radio, &IFmRadio::ReadAudioMode), 9);
    EXPECT_EQ(TakeTraces(),
              (Texts{"CFmRadio::ReadRssiLevel", kChooseServer, "CFmRadio::ReadAudioMode", kChooseServer}));
    // Read after the traces were taken, so that the comparison above covers one call of each kind.
    EXPECT_EQ(Get(radio, &IFmRadio::ReadAudioMode), 10);
}

TEST_F(FmRadioTest, MutesOnlyToTheKnownStates)
{
    // The state goes out unchanged as one byte: 35 is 0x23.
    for (const auto& [state, request] :
         {std::pair{12, "0F 0C 00"}, {32, "0F 20 00"}, {33, "0F 21 00"}, {34, "0F 22 00"}, {35, "0F 23 00"}})
    {
        phone.Expect(0x3E, request).Reply("15 0F");
        EXPECT_HR(radio->Mute(state), S_OK);
    }
    // 10, 13, 31 and 36 lie just outside the accepted states. 0x10B would become the accepted 11
    // if it were cut to a byte before the check.
    for (const LONG state : {10, 13, 31, 36, 0x10B})
        ExpectRefusal(radio->Mute(state), 0x840f1419);
}

TEST_F(FmRadioTest, RefusesBadArgumentsAndTheVolumeOnTheModem)
{
    ExpectRefusal(radio->ReadRssiLevel(nullptr), 0x840f1400);
    ExpectRefusal(radio->ReadAudioMode(nullptr), 0x840f1400);
    ExpectRefusal(radio->GetRanges(nullptr), 0x840f1400);
    // The pointer is checked before the range: 3 is refused with another code on the next line,
    // where the pointer is good.
    ExpectRefusal(radio->GetRangeFrequencyStep(3, nullptr), 0x840f1400);
    ExpectRefusal(radio->GetRangeFrequencyStep(3, &out), 0x840f1422);
    // The range 1 is a valid number, but no list has been read yet. That has its own code, apart
    // from the one for 3, which is two ranges at once.
    ExpectRefusal(radio->GetRangeFrequencyStep(1, &out), 0x840f1421);
    // 19 and 22 are the neighbours of the two settings that the modem path takes, 20 and 21.
    ExpectRefusal(radio->WriteRadioSetting(19), 0x840f1422);
    ExpectRefusal(radio->WriteRadioSetting(22), 0x840f1422);
    ExpectRefusal(radio->SetApeAudioVolumeLevel(7), 0x840f1424);
}

TEST_F(FmRadioTest, TellsTheCauseOfAFailureReply)
{
    // The causes from 0x11 on do not follow the plain sum used below, and 0x11 and 0x12 share one
    // code.
    Replies replies{{"16 0F 11", 0x840f1415}, {"16 0F 12", 0x840f1415}, {"16 0F 13", 0x840f1416},
                    {"16 0F 14", 0x840f1417}, {"16 0F 15", 0x840f1418}, {"16 0F 16", 0x840f1423},
                    {"16 0F 17", 0x840f1402}};
    // Up to 16 the code is the cause added to 0x840f1404: cause 16 gives 0x840f1414.
    for (std::uint8_t cause = 0; cause <= 16; ++cause)
        replies.emplace_back(sim::ToHex(sim::Bytes{0x16, 0x0F, cause}), 0x840f1404 + cause);
    // A failure reply that ends before its cause names none, not cause 0.
    replies.emplace_back("16 0F", 0x840f1403);

    ExpectFailures(
        kModem, [&] { return radio->Mute(11); }, replies);
    // This command does not tell causes apart: cause 3 gives 0x840f1402, where Mute would give
    // 0x840f1407. An acknowledgement of another request, 19, counts as an unexpected reply.
    ExpectFailures(kModem, [&] { return radio->WriteRadioSetting(20); },
                   {{"16 64 03", 0x840f1402}, {"15 19", 0x840f1403}});
}

TEST_F(FmRadioTest, TakesNoOtherOrShortenedReplyForASuccess)
{
    // The start request has the id 0, which a missing byte must not pass for.
    ExpectFailures(kModem, [&] { return radio->Start(0, 0); },
                   {{"", 0x840f1403},
                    {"15", 0x840f1403},
                    {"15 01", 0x840f1403},
                    {"16 01 03", 0x840f1403},
                    {"F0 14 00", 0x840f1403}});
    // The common reply of a phone without the radio server names its kind, 1, where the radio's failure reply names
    // the request, and the stop request's id is 1 too: it is no failure reply, and has no cause.
    ExpectFailures(kModem, [&] { return radio->Stop(); }, {{"F0 01 01 00 00 00 00", 0x840f1403}});
    // Three bytes are one too few for this reply, and a last byte of 1 fails where 0, 3 and 4
    // pass. The general acknowledgement 15 is not taken in place of 09.
    ExpectFailures(kModem, [&] { return radio->WriteFrequency(98500); },
                   {{"09 00 00", 0x840f1403}, {"09 00 00 01", 0x840f1403}, {"15 08 00 00", 0x840f1403}});
    ExpectFailures(kModem, [&] { return radio->ReadRssiLevel(&out); }, {{"21", 0x840f1403}, {"16 20 03", 0x840f1403}});
    // 8 and 0x0B lie on either side of the two modes that are known, and have a code of their own:
    // the reply is well formed, but its mode is not usable.
    ExpectFailures(kModem, [&] { return radio->ReadAudioMode(&out); },
                   {{"1B", 0x840f1403}, {"1C 09", 0x840f1403}, {"1B 08", 0x840f1413}, {"1B 0B", 0x840f1413}});
    // None of the failed reads above has written to its output.
    EXPECT_EQ(out, -1);
}

TEST_F(FmRadioTest, PutsTheTimeoutBackAfterEveryKindOfFailure)
{
    // Reading the level does not set the configured time-out, so it runs under whatever the
    // command before it left on the stream: 8000 here would mean that the time-out was not put
    // back.
    const auto expectOwnTimeout = [&] {
        phone.ExpectAny().Within(5000).Reply("21 01");
        EXPECT_HR(radio->ReadRssiLevel(&out), S_OK);
    };
    // Without a reply the phone stays silent, and the call ends by its time-out.
    phone.ExpectAny();
    EXPECT_HR(radio->Start(0, 0), sim::kTimeout);
    expectOwnTimeout();

    // This reply gives an error from the exchange itself, which reaches the caller without an
    // entry in the component's error log.
    phone.ExpectAny().Reply("F0 17 01");
    EXPECT_HR(radio->Stop(), 0x8403002e);
    EXPECT_TRUE(TakeLoggedErrors().empty());
    expectOwnTimeout();

    // Refused before sending, which must leave the time-out as it was too.
    EXPECT_HR(radio->Mute(0), 0x840f1419);
    expectOwnTimeout();
}

TEST_F(FmRadioTest, KeepsTheStepsOfTheLastListOfRanges)
{
    // The result is a set of bits: range 1 and range 2 give 3. The steps are 0x64 = 100 and 0x32 =
    // 50.
    EXPECT_EQ(ReadRanges("02" + kRange1 + " 64" + kRange2 + " 32"), 3);
    EXPECT_EQ(Step(1), 100);
    EXPECT_EQ(TakeTraces(),
              (Texts{"CFmRadio::GetRanges", kChooseServer, "CFmRadio::GetRangeFrequencyStep", kChooseServer}));
    EXPECT_EQ(Step(2), 50);
    // The range 4 is a valid number that the list did not contain.
    ExpectRefusal(radio->GetRangeFrequencyStep(4, &out), 0x840f1421);

    // Another kind of sub-block is passed over, and a range that comes twice keeps its last step.
    EXPECT_EQ(ReadRanges("04 06 04 05 10" + kRange4 + " 0A" + kRange8 + " C8" + kRange4 + " 1E"), 12);
    // Range 4 came first with 0x0A = 10 and then with 0x1E = 30. The result above was 12, from the
    // bits 4 and 8; adding the repeated range again would have given 16.
    EXPECT_EQ(Step(4), 30);
    EXPECT_EQ(Step(8), 200);
    // The second list replaced the first one as a whole, so range 1 is gone with it.
    ExpectRefusal(radio->GetRangeFrequencyStep(1, &out), 0x840f1421);
}

// A phone that is connected anew may be another one, with other ranges.
TEST_F(FmRadioTest, APhoneConnectedAnewHasNoStepsOfThePreviousList)
{
    ReadRanges("01" + kRange1 + " 64");
    // The same radio object goes on living; the new connection alone has to empty its list.
    host.Reconnect();
    ExpectRefusal(radio->GetRangeFrequencyStep(1, &out), 0x840f1421);
    ReadRanges("01" + kRange1 + " 32");
    EXPECT_EQ(Step(1), 50);
}

// An object that the host does not tell of a new connection would give another phone the steps of this one: it
// reads no list of ranges until the host takes the connection's sink.
TEST_F(FmRadioTest, WithoutTheConnectionsEventsReadsNoRanges)
{
    // The fixture's radio was made while the host still took sinks, so the test needs one that is
    // created under the failing host.
    radio.Release();
    host.calls.Fail("AdviseConnection", E_FAIL);
    radio = host.Create<IFmRadio4>(CLSID_FmRadio);
    LONG ranges = -1;
    // The host's own code comes back and the output stays untouched. No reply is scripted, so the
    // list must not be asked for.
    EXPECT_HR(radio->GetRanges(&ranges), E_FAIL);
    EXPECT_EQ(ranges, -1);

    // The same object must try again on its next call, without being created anew.
    host.calls.Fail("AdviseConnection", S_OK);
    ReadRanges("01" + kRange1 + " 64");
    // The reconnection empties the list, which shows that the sink was indeed taken on the second
    // attempt.
    host.Reconnect();
    ExpectRefusal(radio->GetRangeFrequencyStep(1, &out), 0x840f1421);
}

TEST_F(FmRadioTest, AnUnusableListOfRangesLeavesNoStepBehind)
{
    // The first two lists are complete but give no known range: one is empty, the other has the
    // upper limit 0x1A1F8 = 107000 in place of 108000. The rest are malformed: no count, a step
    // without its last byte, one range where two are counted, a sub-block longer than the reply, a
    // length of 0, and a range whose length 0x0C ends before its step.
    const Replies lists{
        {"2D 00 00", 0x840f1420},
        {"2D 00 01 05 10 00 00 00 01 55 CC 00 01 A1 F8 00 00 00 64", 0x840f1420},
        {"2D 00", 0x840f1403},
        {"2D 00 01" + kRange1, 0x840f1403},
        {"2D 00 02" + kRange1 + " 64", 0x840f1403},
        {"2D 00 02" + kRange1 + " 64 06 08 00 00", 0x840f1403},
        {"2D 00 02" + kRange1 + " 64 06 00 00 00", 0x840f1403},
        {"2D 00 02 05 0C 00 00 00 01 55 CC 00 01 A5 E0 06 04 00 00", 0x840f1403},
    };
    const Call getRanges = [&] { return radio->GetRanges(&out); };
    for (const auto& list : lists)
    {
        // A good list goes first in each round. Without it, the refusal at the end would prove
        // nothing, since there would be no old step to lose.
        ReadRanges("01" + kRange1 + " 64");
        out = -1;
        ExpectFailures(kModem, getRanges, {list});
        // The output is set to 0, not left at -1, when the reply was a list that cannot be used.
        EXPECT_EQ(out, 0);
        ExpectRefusal(radio->GetRangeFrequencyStep(1, &out), 0x840f1421);
    }

    ReadRanges("01" + kRange1 + " 64");
    // A failure reply is no list, so the steps read before it stay valid.
    ExpectFailures(kModem, getRanges, {{"16 2C 03", 0x840f1403}});
    EXPECT_EQ(Step(1), 100);
}

TEST_F(FmRadioTest, CommandsTheApplicationProcessor)
{
    UseApe();
    const Texts audioMode{"CFmRadio::WriteAudioMode", kChooseServer, "CFmRadio::WriteApeAudioMode"};
    // The status 0 and a count of 0 sub-blocks.
    const char* const done = "6F 00 00";
    // A request is 6E, the command, and the count of sub-blocks. Start drops its second argument
    // here, and sends the same command as WriteFrequency. Start and WriteFrequency send the
    // frequency in a sub-block even if it is 0. The audio modes 9 and 10 become the commands 0x10
    // and 0x11, while a radio setting is itself the command: 21 goes out as 0x15. The volume
    // passes on a reply that ends after its status.
    ExpectSuccesses(0x58,
                    {
                        {[&] { return radio->Start(98500, 3); },
                         "6E 00 01 91 08 00 00 00 01 80 C4",
                         done,
                         8000,
                         {"CFmRadio::Start", kChooseServer}},
                        {[&] { return radio->WriteFrequency(0); },
                         "6E 00 01 91 08 00 00 00 00 00 00",
                         done,
                         8000,
                         {"CFmRadio::WriteFrequency", kChooseServer}},
                        {[&] { return radio->Stop(); }, "6E 01 00", done, 8000, {"CFmRadio::Stop", kChooseServer}},
                        {[&] { return radio->WriteAudioMode(9); }, "6E 10 00", done, 5000, audioMode},
                        {[&] { return radio->WriteAudioMode(10); }, "6E 11 00", done, 5000, audioMode},
                        {[&] { return radio->WriteRadioSetting(21); }, "6E 15 00", done, 5000, {kChooseServer}},
                        {[&] { return radio->WriteRadioSetting(5); }, "6E 05 00", done, 5000, {kChooseServer}},
                        {[&] { return radio->SetApeAudioVolumeLevel(0x01020307); },
                         "6E 12 01 A0 08 00 00 01 02 03 07",
                         "6F 00",
                         5000,
                         {"CFmRadio::SetApeAudioVolumeLevel", kChooseServer}},
                        {[&] { return radio->ReadRssiLevel(&out); },
                         "6E 13 00",
                         "6F 00 02 A0 08 00 00 00 01 00 2A A0 08 00 00 00 00 00 07",
                         5000,
                         {"CFmRadio::ReadRssiLevel", kChooseServer, "CFmRadio::ReadApeRssiLevel"}},
                    });
    // The reply held two values, 0x1002A and 7: the first one counts, and it is kept at its full
    // width of more than 16 bits.
    EXPECT_EQ(out, 0x1002A);
}

// Cut to a byte, SetRange(0x101) would select range 1 and WriteAudioMode(265) mode 9.
TEST_F(FmRadioTest, RefusesAModemNumberThatDoesNotFitItsByteBeforeSendingAnything)
{
    for (const LONG noByte : {0x101, 265, -1})
    {
        // Start has a different code from the other two, so it is checked by itself; its log is
        // then thrown away, because ExpectRefusal wants to find exactly one error.
        EXPECT_HR(radio->Start(0, noByte), E_INVALIDARG);
        host.TakeLog();
        ExpectRefusal(radio->SetRange(noByte), 0x840f1422);
        ExpectRefusal(radio->WriteAudioMode(noByte), 0x840f1425);
    }
}

TEST_F(FmRadioTest, RefusesWhatTheApplicationProcessorDoesNotOffer)
{
    UseApe();
    // The pointers are null here and below, yet the code is the one for an operation that this
    // server lacks: the server is looked at before the arguments.
    ExpectRefusal(radio->ReadAudioMode(nullptr), 0x840f1424);
    ExpectRefusal(radio->Mute(0), 0x840f1424);
    ExpectRefusal(radio->SetRange(1), 0x840f1424);
    ExpectRefusal(radio->GetRanges(nullptr), 0x840f1424);
    ExpectRefusal(radio->GetRangeFrequencyStep(1, nullptr), 0x840f1424);
    // On this path the modes 9 and 10 have commands; 1 goes out on neither, and gets the code for
    // a bad mode.
    ExpectRefusal(radio->WriteAudioMode(1), 0x840f1425);
    // 0x114 is 276 and would be 0x14 = 20 if cut to a byte. The text must name the full value, so
    // the check has to come before the conversion.
    for (const auto& [setting, value] : {std::pair{0x114L, "276"}, {-1L, "-1"}})
    {
        EXPECT_HR(radio->WriteRadioSetting(setting), 0x84030024);
        EXPECT_EQ(TakeErrorText(), std::string("CFmRadio::WriteRadioSetting(): the setting: the value ") + value +
                                       " does not fit an unsigned field of 8 bits.");
    }
}

TEST_F(FmRadioTest, TellsTheFailuresOfTheApplicationProcessor)
{
    UseApe();
    const Call setVolume = [&] { return radio->SetApeAudioVolumeLevel(7); };
    ExpectFailures(kApe, [&] { return radio->Start(98500, 0); }, {{"6F 01 00", 0x840f1402}});
    ExpectFailures(kApe, [&] { return radio->Stop(); }, {{"6F 5E 00", 0x840f1402}});
    // A failed status goes before the data: the first reply carries a well-formed value, which
    // must not be used. The second succeeds but has no value to give.
    ExpectFailures(kApe, [&] { return radio->ReadRssiLevel(&out); },
                   {{"6F 01 01 A0 08 00 00 00 00 00 07", 0x840f1402}, {"6F 00 00", 0x840f1403}});
    // The status alone is enough to report a failure, so a reply of two bytes gives the same code
    // as a whole one.
    ExpectFailures(kApe, setVolume,
                   {{"6F 01", 0x840f1402}, {"6F", 0x840f1403}, {"", 0x840f1403}, {"F0 14 6E", 0x840f1403}});

    // Common replies of the phone with 17 or 01 in the second byte keep the code of the exchange,
    // unlike the 14 in the list above, which the component turns into its own code.
    phone.ExpectAny().Reply("F0 17 6E");
    EXPECT_HR(setVolume(), 0x8403002e);
    phone.ExpectAny().Reply("F0 01 6E 00 00 00 00");
    EXPECT_HR(radio->Stop(), 0x8403002c);
    phone.ExpectAny().Reply("6F 00 01 A0 08 00 00 00 00");
    // The sub-block claims 8 bytes and has 6. The test fixes the family of the code, its upper
    // half, and not the exact number.
    EXPECT_EQ(radio->ReadRssiLevel(&out) & 0xFFFF0000, 0x84030000);
    EXPECT_EQ(out, -1);
}

TEST_F(FmRadioTest, ReadsTheConfigurationAnewForEveryCall)
{
    // With the key gone, the command runs under the stream's 5000.
    host.RemoveConfiguration(kTimeoutKey);
    UseApe();
    phone.Expect(0x58, "6E 01 00").Within(5000).Reply("6F 00 00");
    EXPECT_HR(radio->Stop(), S_OK);

    host.SetConfiguration(kTimeoutKey, "250");
    // Each of these texts chooses the modem, because the comparison is exact in case, spaces and
    // length. The radio object is the same throughout, so it cannot have kept the earlier choice.
    for (const char* serverType : {"apetest", "ApeTest ", "Ape", ""})
    {
        SCOPED_TRACE(serverType);
        host.SetConfiguration(kServerTypeKey, serverType);
        ExpectStopOnTheModem(250);
    }
}

// A host that fails to give the configuration has not said that the phone's radio is on the modem: the call fails with
// its code, E_NOINTERFACE too, and sends nothing.
TEST_F(FmRadioTest, AConfigurationThatIsMissingSilentlyMeansTheModem)
{
    ExpectStopOnTheModem(8000);
    UseApe();
    // These are the steps on the way to the configuration reader; a failure at any one of them
    // must end the call.
    for (const char* step : {"GetSubsystem", "GetProductDetection", "GetCurrentProduct", "GetConfigurationReader"})
    {
        SCOPED_TRACE(step);
        for (const HRESULT failure : {E_FAIL, E_NOINTERFACE})
        {
            host.calls.Fail(step, failure);
            EXPECT_HR(radio->Stop(), failure);
        }
        // S_FALSE counts as success without a result: there is no configuration, so the radio is
        // on the modem, and the time-out falls back to 5000 because it comes by the same way.
        host.calls.Fail(step, S_FALSE);
        ExpectStopOnTheModem(5000);
        host.calls.Fail(step, S_OK);
    }

    // The server type alone is missing here. The time-out is read separately and still applies, at
    // 8000, until GetLong gives nothing either.
    host.calls.Fail("GetString", S_FALSE);
    ExpectStopOnTheModem(8000);
    host.calls.Fail("GetLong", S_FALSE);
    ExpectStopOnTheModem(5000);

    host.calls.Fail("GetString", S_OK);
    // GetString works again, but the configured ApeTest cannot be reached without this interface,
    // and the modem is used.
    host.Withhold(IID_IVivovorUzeConfigurationEx);
    ExpectStopOnTheModem(5000);
}

// Without its own time-out the choice needs the stream's, so without a stream it cannot tell the server either.
TEST_F(FmRadioTest, WithoutAStreamTellsOfThatWhicheverServerIsConfigured)
{
    host.RemoveConfiguration(kTimeoutKey);
    UseApe();
    // The registration fails, so there is no stream to ask for its time-out.
    phone.library.Fail("QLNRegister", E_ACCESSDENIED);
    EXPECT_HR(radio->SetApeAudioVolumeLevel(7), E_ACCESSDENIED);
    // With a stream, this would be refused as an operation that the application processor lacks.
    // The stream's error comes first, since the server is not yet known.
    EXPECT_HR(radio->Mute(11), E_ACCESSDENIED);
    // The radio must try to register again on its next call; the earlier failure may not stick to
    // the object.
    phone.library.Fail("QLNRegister", S_OK);
    phone.Expect(0x58, "6E 12 01 A0 08 00 00 00 00 00 07").Reply("6F 00");
    EXPECT_HR(radio->SetApeAudioVolumeLevel(7), S_OK);
}

TEST_F(FmRadioTest, NeedsItsWiringEvenWhereItSendsNothing)
{
    const auto unwired = CreateUnwired<IFmRadio4>(CLSID_FmRadio);
    EXPECT_HR(unwired->Start(0, 0), 0x840e0005);
    // A step comes from the list in memory, without an exchange. The check of the wiring still
    // comes before the lookup, which would otherwise report that range 1 is not listed.
    EXPECT_HR(unwired->GetRangeFrequencyStep(1, &out), 0x840e0005);
}

} // namespace
