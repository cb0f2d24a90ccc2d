#include "com/automation.h"
#include "idl/host/connection.h"
#include "idl/host/product.h"
#include "idl/selftest.h"
#include "simulator/flashadapter/flashadapter.h"
#include "tests/support/componenttest.h"

namespace
{

using Numbers = std::vector<LONG>;
using Rows = std::vector<std::pair<LONG, LONG>>;

CComVariant IdList(const Numbers& ids, LONG firstIndex = 0)
{
    CComVariant list;
    list.vt = VT_ARRAY | VT_I4;
    list.parray = SafeArrayCreateVector(VT_I4, firstIndex, static_cast<ULONG>(ids.size()));
    std::ranges::copy(ids, static_cast<LONG*>(list.parray->pvData));
    return list;
}

constexpr VARIANT kNoArray{{{VT_ARRAY | VT_I4, 0, 0, 0, {}}}};

// How a client of the interface table passes a list that a variable holds: as it is, by reference to the variable, as
// a C++ client may, or by reference to the array, as VB does.
enum class Passing
{
    Value,
    ToVariable,
    ToArray,
};

// Owns nothing of the variable.
VARIANT Passed(Passing passing, VARIANT& variable)
{
    VARIANT passed = variable;
    if (passing == Passing::ToVariable)
        passed.vt = VT_BYREF | VT_VARIANT, passed.pvarVal = &variable;
    else if (passing == Passing::ToArray)
        passed.vt = VT_BYREF | VT_ARRAY | VT_I4, passed.pparray = &variable.parray;
    return passed;
}

// A reference in a holder, which frees nothing of what it leads to.
CComVariant Held(const VARIANT& reference)
{
    CComVariant held;
    static_cast<VARIANT&>(held) = reference;
    return held;
}

// Gives back what a call wrote, so that it is freed.
CComVariant Taken(VARIANT& variable)
{
    CComVariant owner;
    static_cast<VARIANT&>(owner) = std::exchange(variable, VARIANT{});
    return owner;
}

// An array of texts or objects, in a VARIANT that says that it holds 32-bit numbers.
CComVariant PointersAsIds(VARTYPE type)
{
    CComVariant list(CComSafeArray(type, {2}));
    list.vt = VT_ARRAY | VT_I4;
    return list;
}

// The length of the first dimension, after checking the array's shape.
LONG LengthOf(const VARIANT& value, VARTYPE type, UINT dimensions)
{
    LONG first = -1, last = -1;
    if (value.vt != (VT_ARRAY | type) || SafeArrayGetDim(value.parray) != dimensions)
        throw std::runtime_error("another kind of value: " + std::to_string(value.vt));
    SafeArrayGetLBound(value.parray, 1, &first);
    SafeArrayGetUBound(value.parray, 1, &last);
    EXPECT_EQ(first, 0);
    return last + 1;
}

LONG NumberAt(const VARIANT& array, Numbers indices)
{
    LONG number = -1;
    EXPECT_HR(SafeArrayGetElement(array.parray, indices.data(), &number), S_OK);
    return number;
}

Numbers NumbersOf(const VARIANT& list)
{
    Numbers numbers;
    for (LONG index = 0; index < LengthOf(list, VT_I4, 1); ++index)
        numbers.push_back(NumberAt(list, {index}));
    return numbers;
}

Rows RowsOf(const VARIANT& table)
{
    Rows rows;
    for (LONG row = 0; row < LengthOf(table, VT_I4, 2); ++row)
        rows.emplace_back(NumberAt(table, {row, 0}), NumberAt(table, {row, 1}));
    return rows;
}

Texts NamesOf(const VARIANT& list)
{
    Texts names;
    for (LONG index = 0; index < LengthOf(list, VT_BSTR, 1); ++index)
        names.push_back(ToNarrow(ViewOf(static_cast<BSTR*>(list.parray->pvData)[index])));
    return names;
}

std::string Repeated(const std::string& hex, int times)
{
    std::string all;
    while (times-- > 0)
        all += " " + hex;
    return all;
}

class SelfTestTest : public ComponentTest
{
protected:
    // A request whose transaction id stays 0.
    sim::Expectation& ExpectMavro(const std::string& message)
    {
        const std::size_t length = sim::FromHex(message).size() + 3;
        return phone.ExpectFrame("00 00 10 35 " + sim::ToHex(sim::Bytes{HIBYTE(length), LOBYTE(length)}) +
                                 " 00 ?? 00 " + message);
    }

    void ExpectTraces(Texts names)
    {
        for (std::string& name : names)
            name.insert(0, name.starts_with("put_") ? "CTestExtendedName::" : "CSelfTest::");
        EXPECT_EQ(TakeTraces(), names);
    }

    CComPtr<ISelfTest> first = host.Create<ISelfTest>(CLSID_SelfTest);
    CComPtr<ISelfTest4> selfTest = first.Query<ISelfTest4>();
    CComVariant out;
    LONG status = -1;
};

TEST_F(SelfTestTest, OffersItsInterfaces)
{
    ExpectDualInterfaces(first.Get(),
                         {IID_ISelfTest, IID_ISelfTest2, IID_ISelfTest3, IID_ISelfTest4, IID_IConfigureTimeout});
    EXPECT_TRUE(first.Query<IConnectionPointContainer>());
}

TEST_F(SelfTestTest, RunsTheTestsOfEachTypeOnEveryGeneration)
{
    host.SetGeneration("QD1");
    const std::tuple<LONG, const char*, const char*> cases[] = {{1, "00 01 00", "01 00"},
                                                                {2, "00 02 00", "01 0A"},
                                                                {3, "00 03 00", "01 0B"},
                                                                {4, "00 04 00", "01 0C"},
                                                                {0x80, "00 80 00", "01 00"}};
    for (const auto& [type, request, reply] : cases)
    {
        ExpectMavro(request).Within(5000).Reply(std::string(reply) + " 03  01 04 07 00  01 04 FE 81  01 04 09 02");
        ASSERT_HR(first->RunTests(type, &out), S_OK);
        EXPECT_EQ(RowsOf(out), (Rows{{7, 0}, {0xFE, 0x81}, {9, 2}}));
        ExpectTraces({"RunTests", "RunSelfTest", "RunTest"});
    }
}

TEST_F(SelfTestTest, ListsTestsInABlockThatIsFilledUpToFourBytes)
{
    const std::pair<Numbers, std::string> cases[] = {
        {{}, "00 00 00"},
        {{1, 0, 255}, "00 00 01  00 08 03 00  01 00 FF 00"},
        {{1, 2, 3, 4}, "00 00 01  00 08 04 00  01 02 03 04"},
        {{1, 2, 3, 4, 5}, "00 00 01  00 0C 05 00  01 02 03 04 05 00 00 00"},
        {Numbers(248, 9), "00 00 01  00 FC F8 00" + Repeated("09", 248)},
    };
    for (const auto& [ids, request] : cases)
    {
        ExpectMavro(request).Reply("01 00 01  01 04 05 06");
        ASSERT_HR(first->RunListedTests(IdList(ids, -2), &out), S_OK);
        EXPECT_EQ(RowsOf(out), Rows(1, {5, 6}));
        ExpectTraces({"RunListedTests", "RunListedTest", "RunTest"});
    }
}

TEST_F(SelfTestTest, TakesTheFirstColumnOfATableAsAList)
{
    ExpectMavro("00 01 00").Reply("01 00 02  01 04 07 01  01 04 08 02");
    ASSERT_HR(first->RunTests(1, &out), S_OK);
    ExpectMavro("00 00 01  00 08 02 00  07 08 00 00");
    EXPECT_HR(selfTest->StartListedTests(out), S_OK);
}

TEST_F(SelfTestTest, HandsOutOnlyTheResultsThatItHasRoomFor)
{
    const std::string many = " 00 FD" + Repeated("01 04 07 01", 253);
    ExpectMavro("00 01 00").Reply("01" + many);
    ASSERT_HR(first->RunTests(1, &out), S_OK);
    EXPECT_EQ(RowsOf(out), Rows(127, {7, 1}));

    ExpectMavro("00 01 00").Reply("01" + many);
    ASSERT_HR(selfTest->StartTests(1), S_OK);
    ASSERT_HR(selfTest->WaitTestResults(&out), S_OK);
    EXPECT_EQ(RowsOf(out), Rows(127, {7, 1}));

    ExpectMavro("00 00 01  00 CC C8 00" + Repeated("07", 200)).Reply("01" + many);
    ASSERT_HR(first->RunListedTests(IdList(Numbers(200, 7)), &out), S_OK);
    EXPECT_EQ(RowsOf(out), Rows(200, {7, 1}));

    host.TakeLog();
    ExpectMavro("02 04 00").Reply("03" + many);
    ASSERT_HR(first->ReadTestResults(4, &out), S_OK);
    EXPECT_EQ(RowsOf(out), Rows(253, {7, 1}));
    ExpectTraces({"ReadTestResults", "QueryGenerationType", "ReadAllSelfTestStatus", "ReadResult"});

    ExpectMavro("02 00 01  00 08 02 00  07 08 00 00").Reply("03" + many);
    ASSERT_HR(first->ReadListedTestResults(IdList({7, 8}), &out), S_OK);
    EXPECT_EQ(RowsOf(out), Rows(2, {7, 1}));
    ExpectTraces({"ReadListedTestResults", "QueryGenerationType", "ReadSelfTestStatus", "ReadResult"});
}

TEST_F(SelfTestTest, WaitGivesTheReplyToTheLastStart)
{
    ExpectMavro("00 02 00").Reply("01 00 01  01 04 01 00");
    ASSERT_HR(selfTest->StartTests(2), S_OK);
    ExpectTraces({"StartTests", "QueryGenerationType", "StartSelfTest"});
    ExpectMavro("00 00 01  00 08 01 00  06 00 00 00").Reply("01 0B 01  01 04 06 01");
    ASSERT_HR(selfTest->StartListedTests(IdList({6})), S_OK);
    ExpectTraces({"QueryGenerationType", "StartSelfTest"});
    EXPECT_TRUE(phone.TakeWaits().empty());

    ASSERT_HR(selfTest->WaitTestResults(&out), S_OK);
    EXPECT_EQ(RowsOf(out), (Rows{{6, 1}}));
    ExpectTraces({"WaitTestResults", "QueryGenerationType"});

    EXPECT_HR(selfTest->WaitTestResults(&out), sim::kTimeout);
    EXPECT_EQ(out.vt, VT_EMPTY);
    EXPECT_EQ(TakeErrorText(), "");

    // A message of another server that looks like a run reply is passed over.
    const char other[] = "00 10 00 47 00 0B ?? 00  00 01 00 01  01 04 06 00";
    ExpectMavro("00 01 00").ReplyFrame(other).Reply("01 00 01  01 04 06 01");
    ASSERT_HR(selfTest->StartTests(1), S_OK);
    ASSERT_HR(selfTest->WaitTestResults(&out), S_OK);
    EXPECT_EQ(RowsOf(out), (Rows{{6, 1}}));
    ExpectMavro("00 01 00").ReplyFrame(other);
    ASSERT_HR(selfTest->StartTests(1), S_OK);
    EXPECT_HR(selfTest->WaitTestResults(&out), sim::kTimeout);
}

TEST_F(SelfTestTest, WaitReportsAFailureWithoutARequestAndGivesRowsOfZeroForAFailedRun)
{
    const std::tuple<const char*, Hr, bool> cases[] = {
        {"01 01 02  01 04 06 01", 0x840f0800, true},  {"01 02 02", 0x840f0804, true}, {"03 00 00", 0x840f0805, false},
        {"01 00 02  01 04 06 01", 0x840f0805, false}, {"01", 0x840f0805, false},      {"F0 17", 0x840f0806, false}};
    for (const auto& [reply, code, hasRows] : cases)
    {
        SCOPED_TRACE(reply);
        ExpectMavro("00 01 00").Reply(reply);
        ASSERT_HR(selfTest->StartTests(1), S_OK);
        EXPECT_HR(selfTest->WaitTestResults(&out), code);
        EXPECT_TRUE(hasRows ? RowsOf(out) == Rows(2) : out.vt == VT_EMPTY);
        EXPECT_EQ(bool(Contains(TakeErrorText(), "\r\nServer: Self-test server\r\nReply: 00,10,")), code != 0x840f0806);
        EXPECT_EQ(TakeLoggedErrors(), std::vector{code});
    }
}

TEST_F(SelfTestTest, ReadsTestIds)
{
    ExpectMavro("04 03 00").Reply("05 00 01  00 08 03 00  01 80 FF 00");
    ASSERT_HR(first->ReadTestIDs(3, &out), S_OK);
    EXPECT_EQ(NumbersOf(out), (Numbers{1, 128, 255}));
    ExpectTraces({"ReadTestIDs", "QueryGenerationType", "ReadStIDList"});

    ExpectMavro("04 03 00").Reply("05 00 00  00 08 03 00  01 80 FF 00");
    ASSERT_HR(selfTest->ReadTestIDs(3, &out), S_OK);
    EXPECT_EQ(NumbersOf(out), Numbers{});
}

TEST_F(SelfTestTest, ReadsNamesUpToTheirTerminatorAndThirtyOneCharacters)
{
    phone.Expect(0x35, "06 80 00")
        .Reply("07 00 04  02 08 01 02 41 42 43 44  02 08 02 04 45 00 46 00  02 04 03 00  02 2C 04 28" +
               Repeated("47", 40));
    ASSERT_HR(first->ReadTestNames(0x80, &out), S_OK);
    EXPECT_EQ(NamesOf(out), (Texts{"AB", "E", "", std::string(31, 'G')}));
    ExpectTraces({"ReadTestNames", "QueryGenerationType", "ReadSelfTestNames"});

    phone.Expect(0x35, "06 00 01  00 08 01 00  09 00 00 00").Reply("07 0A 01  02 08 09 01 41 00 00 00");
    ASSERT_HR(first->ReadListedTestNames(IdList({9}), &out), S_OK);
    EXPECT_EQ(NamesOf(out), Texts{""});
}

// As a C++ or VB client may do: the variable that lists the tests also takes what comes back, and the list is passed
// as it is or by reference.
TEST_F(SelfTestTest, ReadsTheIdsBeforeItWritesTheResultIntoTheSameVariable)
{
    const CComVariant ids = IdList({7, 8});
    for (const Passing passing : {Passing::Value, Passing::ToVariable, Passing::ToArray})
    {
        SCOPED_TRACE(static_cast<int>(passing));
        const auto results = [&](auto method) {
            VARIANT same = ids;
            EXPECT_HR((first.Get()->*method)(Passed(passing, same), &same), S_OK);
            EXPECT_NE(same.parray, ids.parray);
            return Taken(same);
        };
        ExpectMavro("00 00 01  00 08 02 00  07 08 00 00").Reply("01 00 01  01 04 07 01");
        EXPECT_EQ(RowsOf(results(&ISelfTest::RunListedTests)), (Rows{{7, 1}}));
        ExpectMavro("02 00 01  00 08 02 00  07 08 00 00").Reply("03 00 01  01 04 08 00");
        EXPECT_EQ(RowsOf(results(&ISelfTest::ReadListedTestResults)), (Rows{{8, 0}}));
        phone.Expect(0x35, "06 00 01  00 08 02 00  07 08 00 00").Reply("07 00 01  02 08 07 01 41 00 00 00");
        EXPECT_EQ(NamesOf(results(&ISelfTest::ReadListedTestNames)), Texts{"A"});

        VARIANT held = ids;
        ExpectMavro("00 00 01  00 08 02 00  07 08 00 00");
        EXPECT_HR(selfTest->StartListedTests(Passed(passing, held)), S_OK);
        EXPECT_EQ(held.parray, ids.parray);
        phone.WaitUntilDelivered();
    }
    EXPECT_EQ(NumbersOf(ids), (Numbers{7, 8}));
}

TEST_F(SelfTestTest, AnEmptyListAsksForNamesButNotForResults)
{
    const CComVariant empty = IdList({});
    for (const VARIANT& ids : {kNoArray, VARIANT(empty)})
    {
        phone.Expect(0x35, "06 00 01  00 04 00 00").Reply("07 00 00");
        ASSERT_HR(selfTest->ReadListedTestNames(ids, &out), S_OK);
        EXPECT_EQ(NamesOf(out), Texts{});
        EXPECT_HR(selfTest->ReadListedTestResults(ids, &out), 0x840f0801);
    }
    EXPECT_HR(selfTest->StartListedTests(kNoArray), S_OK);
    EXPECT_HR(first->RunListedTests(kNoArray, &out), S_OK);
    EXPECT_EQ(out.vt, VT_EMPTY);
}

TEST_F(SelfTestTest, ADetailedRunGivesDetailsUnlessTheTestDidNotPass)
{
    const std::tuple<const char*, LONG, bool> cases[] = {
        {"00", 0, true}, {"01", 1, false}, {"02", 2, false}, {"0A", 10, true}, {"0C", 12, true}};
    for (const auto& [sent, expected, hasDetails] : cases)
    {
        ExpectMavro("08 FF 00").Reply("09 " + std::string(sent) + " 01  03 08 FF 02  05 F0 09 09");
        ASSERT_HR(first->RunDetailedTest(255, &status, &out), S_OK);
        EXPECT_EQ(status, expected);
        EXPECT_TRUE(hasDetails ? NumbersOf(out) == Numbers({5, 0xF0}) : out.vt == VT_EMPTY);
        ExpectTraces({"RunDetailedTest", "QueryGenerationType", "RunDetailed"});
    }
}

TEST_F(SelfTestTest, ReadsAnExtendedNameThatOutlivesItsCreator)
{
    host.SetGeneration("QD1");
    phone.Expect(0x35, "A2 07")
        .Reply("A3 00 05  000A 0009 05 03 585858  000B 0106 05 02 4445" + Repeated("5A", 254) +
               "  000C 000A 05 04 4D004D4D  000D 0007 05 01 52  000A 0007 05 01 46");
    CComPtr<ITestExtendedName> name;
    ASSERT_HR(selfTest->ReadTestExtendedName(7, name.Out()), S_OK);
    ExpectTraces({"ReadTestExtendedName", "put_Id", "put_FriendlyName", "put_DefinitionDescription",
                  "put_MethodDescription", "put_DetailedResponseDescription"});
    first.Release();
    selfTest.Release();

    ExpectDualInterfaces(name.Get(), {IID_ITestExtendedName});
    EXPECT_EQ(Get(name, &ITestExtendedName::get_Id), 5);
    EXPECT_HR(name->get_Id(nullptr), 0x840f0803);
    for (const auto& [getter, expected] : {std::pair{&ITestExtendedName::get_FriendlyName, "F"},
                                           {&ITestExtendedName::get_DefinitionDescription, "DE"},
                                           {&ITestExtendedName::get_MethodDescription, "M"},
                                           {&ITestExtendedName::get_DetailedResponseDescription, "R"}})
    {
        CComBSTR text;
        EXPECT_HR((name.Get()->*getter)(text.Out()), S_OK);
        EXPECT_EQ(ToNarrow(text.View()), expected);
        EXPECT_HR((name.Get()->*getter)(nullptr), 0x840f0803);
    }
}

TEST_F(SelfTestTest, ReportsARejectedReplyAndHandsOutNothing)
{
    CComPtr<ITestExtendedName> name;
    using Call = std::function<HRESULT()>;
    const Call run = [&] { return first->RunTests(1, &out); };
    const Call runListed = [&] { return first->RunListedTests(IdList({1, 2}), &out); };
    const Call results = [&] { return first->ReadTestResults(1, &out); };
    const Call listedResults = [&] { return first->ReadListedTestResults(IdList({1, 2}), &out); };
    const Call ids = [&] { return first->ReadTestIDs(1, &out); };
    const Call names = [&] { return first->ReadTestNames(1, &out); };
    const Call detailed = [&] { return first->RunDetailedTest(1, &status, &out); };
    const Call extended = [&] { return selfTest->ReadTestExtendedName(1, name.Out()); };

    // A failure is logged by each level that passes it through ErrorWithDetails.
    const std::tuple<const Call&, const char*, Hr, int> cases[] = {
        {run, "01 01 05", 0x840f0800, 1},
        {run, "01 02 05", 0x840f0804, 1},
        {run, "01 09 00", 0x840f0800, 1},
        {run, "01 0D 00", 0x840f0800, 1},
        {run, "03 00 00", 0x840f0805, 2},
        {run, "F0 14 00", 0x840f0805, 2},
        {run, "F0 17 00", 0x840f0806, 2},
        {run, "", 0x840f0805, 2},
        {run, "01", 0x840f0805, 2},
        {run, "01 00", 0x840f0805, 2},
        {run, "01 00 02  01 04 01 00  01 04 02", 0x840f0805, 2},
        {runListed, "01 03 00", 0x840f0800, 1},
        {runListed, "01 00 02  01 04 01 00", 0x840f0805, 2},
        {results, "03 02 00", 0x840f0804, 1},
        {results, "01 00 00", 0x840f0805, 2},
        {results, "03 00", 0x840f0805, 2},
        {listedResults, "03 01 00", 0x840f0800, 2},
        {listedResults, "03 00 02  01 04 01 00", 0x840f0805, 2},
        {ids, "05 02 00", 0x840f0800, 1},
        {ids, "05 0A 00", 0x840f0800, 1},
        {ids, "05 00", 0x840f0805, 1},
        {ids, "05 00 01", 0x840f0805, 1},
        {ids, "05 00 01  00 08 03 00  01 02", 0x840f0805, 1},
        {names, "07 01 00", 0x840f0800, 1},
        {names, "07 02 01", 0x840f0804, 1},
        {names, "07 0D 01", 0x840f0800, 1},
        {names, "07 00", 0x840f0805, 1},
        {names, "07 00 02  02 05 01 01 41", 0x840f0805, 1},
        {names, "07 0A 02  02 05 01 01 41", 0x840f0805, 1},
        {names, "07 00 02  02 00 01 01 41", 0x840f0805, 1},
        {names, "07 00 01  02 08 01 04 41", 0x840f0805, 1},
        {detailed, "09 00 00", 0x840f0800, 1},
        {detailed, "09 00", 0x840f0805, 1},
        {detailed, "09 02 00", 0x840f0800, 1},
        {detailed, "09 03 01  03 04 01 00", 0x840f0800, 1},
        {detailed, "09 0D 01  03 04 01 00", 0x840f0800, 1},
        {detailed, "09 00 01  03 08 01 02 05", 0x840f0805, 1},
        {extended, "A3 02 00", 0x840f0804, 1},
        {extended, "A3 0A 00", 0x840f0800, 1},
        {extended, "A3", 0x840f0805, 1},
        {extended, "A3 00", 0x840f0805, 1},
        {extended, "F0 17 A2", 0x840f0806, 1},
        {extended, "A3 00 01  000E 0006 01 00", 0x840f0805, 1},
        {extended, "A3 00 01  000A 0008 01 02 41", 0x840f0805, 1},
        {extended, "A3 00 02  000A 0006 01 00  000B", 0x840f0805, 1},
        {extended, "A3 00 02  000A 0006 00 00  000B 0006 01 00", 0x840f0812, 1},
    };
    for (const auto& [call, reply, code, records] : cases)
    {
        SCOPED_TRACE(reply);
        phone.ExpectAny().Reply(reply);
        EXPECT_HR(call(), code);
        EXPECT_TRUE(out.vt == VT_EMPTY && status == -1 && !name);
        if (code == 0x840f0806 || code == 0x840f0812)
            ExpectErrorWithoutExchange();
        else
            ExpectErrorShowsExchange("Self-test server", reply);
        EXPECT_EQ(TakeLoggedErrors(), std::vector(records, code));
    }
}

TEST_F(SelfTestTest, RefusesBadArgumentsWithoutSending)
{
    CComPtr<ITestExtendedName> name;
    const auto timeouts = first.Query<IConfigureTimeout>();
    for (const LONG type : {0, 5, 0x101, -1})
    {
        for (const HRESULT hr :
             {first->RunTests(type, &out), first->ReadTestIDs(type, &out), first->ReadTestNames(type, &out),
              first->ReadTestResults(type, &out), selfTest->StartTests(type)})
            EXPECT_HR(hr, 0x840f0801);
    }
    for (const LONG id : {256, -1})
    {
        for (const HRESULT hr :
             {first->RunDetailedTest(id, &status, &out), selfTest->ReadTestExtendedName(id, name.Out()),
              timeouts->get_Timeout(id, &status), timeouts->put_Timeout(id, 1)})
            EXPECT_HR(hr, 0x840f0802);
    }
    // A list by reference is judged by what the reference leads to.
    CComVariant tooHigh = IdList({256}), nothing, toVariable = Held(Passed(Passing::ToVariable, tooHigh));
    const auto toNothing = [](VARTYPE type) {
        VARIANT reference{};
        reference.vt = VT_BYREF | type;
        return Held(reference);
    };
    const std::pair<CComVariant, Hr> lists[] = {{IdList({1, 256}), 0x840f0802},
                                                {IdList({-1}), 0x840f0802},
                                                {IdList(Numbers(249, 1)), 0x840f0801},
                                                {CComVariant(LONG{1}), 0x840f0801},
                                                {CComVariant(CComSafeArray(VT_I2, {2})), 0x840f0801},
                                                {PointersAsIds(VT_BSTR), 0x840f0801},
                                                {PointersAsIds(VT_DISPATCH), 0x840f0801},
                                                {Held(Passed(Passing::ToVariable, tooHigh)), 0x840f0802},
                                                {Held(Passed(Passing::ToArray, tooHigh)), 0x840f0802},
                                                {Held(Passed(Passing::ToVariable, toVariable)), 0x840f0801},
                                                {Held(Passed(Passing::ToVariable, nothing)), 0x840f0801},
                                                {toNothing(VT_VARIANT), 0x840f0801},
                                                {toNothing(VT_ARRAY | VT_I4), 0x840f0801}};
    for (const auto& [ids, code] : lists)
    {
        for (const HRESULT hr : {first->RunListedTests(ids, &out), first->ReadListedTestNames(ids, &out),
                                 first->ReadListedTestResults(ids, &out), selfTest->StartListedTests(ids)})
            EXPECT_HR(hr, code);
    }
    const CComVariant notAList;
    for (const HRESULT hr : {first->RunTests(0, nullptr), first->RunListedTests(notAList, nullptr),
                             first->RunDetailedTest(256, nullptr, &out), first->RunDetailedTest(256, &status, nullptr),
                             first->ReadTestIDs(0, nullptr), first->ReadTestNames(0, nullptr),
                             first->ReadListedTestNames(kNoArray, nullptr), first->ReadTestResults(0, nullptr),
                             first->ReadListedTestResults(notAList, nullptr), selfTest->WaitTestResults(nullptr),
                             selfTest->get_ConfigureTimeout(nullptr), selfTest->ReadTestExtendedName(256, nullptr),
                             timeouts->get_Timeout(256, nullptr)})
        EXPECT_HR(hr, 0x840f0803);
    EXPECT_HR(first->ReadListedTestNames(notAList, nullptr), 0x840f0801);
    ExpectErrorWithoutExchange();
}

TEST_F(SelfTestTest, EveryIndexMeansTheReceiveTimeoutUntilTheConnectionIsRenewed)
{
    CComPtr<IConfigureTimeout> timeouts;
    ASSERT_HR(selfTest->get_ConfigureTimeout(timeouts.Out()), S_OK);
    LONG milliseconds = 0;
    ASSERT_HR(timeouts->put_Timeout(255, 20000), S_OK);
    ASSERT_HR(timeouts->get_Timeout(1, &milliseconds), S_OK);
    EXPECT_EQ(milliseconds, 20000);

    ExpectMavro("00 01 00").Within(20000);
    EXPECT_HR(first->RunTests(1, &out), sim::kTimeout);
    EXPECT_TRUE(TakeLoggedErrors().empty());
    EXPECT_EQ(phone.TakeRequests().at(0).sendTimeout, 5000u);

    // A negative time-out is a number without sign to the stream library: -2 is about 49 days.
    ASSERT_HR(timeouts->put_Timeout(0, -2), S_OK);
    ASSERT_HR(timeouts->get_Timeout(0, &milliseconds), S_OK);
    EXPECT_EQ(milliseconds, -2);
    ExpectMavro("00 01 00").Within(0xFFFFFFFE);
    EXPECT_HR(first->RunTests(1, &out), sim::kTimeout);

    host.Reconnect();
    ASSERT_HR(timeouts->get_Timeout(0, &milliseconds), S_OK);
    EXPECT_EQ(milliseconds, 5000);
}

class SelfTestGenerationTest : public SelfTestTest
{
protected:
    SelfTestGenerationTest() { phone.SetStrict(false); }

    bool TakenForQd1()
    {
        EXPECT_HR(selfTest->StartTests(1), S_OK);
        return phone.TakeRequests().empty();
    }
};

TEST_F(SelfTestGenerationTest, IsReadAnewOnEachCallAndMatchedExactly)
{
    EXPECT_FALSE(TakenForQd1());
    host.SetConfiguration("/VivovorUzeConfiguration/ProductConfiguration[TypeDesignator='SIM-1']/Generation", "QD1");
    EXPECT_TRUE(TakenForQd1());
    for (const char* other : {"qd1", "QD1 ", "QD3", ""})
    {
        host.SetGeneration(other);
        EXPECT_FALSE(TakenForQd1()) << other;
    }
}

TEST_F(SelfTestGenerationTest, ADesignatorWithAnApostropheGoesIntoNoKey)
{
    host.SetTypeDesignator("A' or '1'='1");
    host.SetGeneration("QD1");
    EXPECT_FALSE(TakenForQd1());
    EXPECT_EQ(host.calls.Count("GetString"), 0);
}

TEST_F(SelfTestGenerationTest, WhatTheHostDoesNotKnowMeansAnOrdinaryPhone)
{
    host.SetGeneration("QD1");
    for (const auto& [call, result] : {std::pair{"GetProductDetection", S_FALSE},
                                       {"GetCurrentProduct", S_FALSE},
                                       {"GetTypeDesignator", E_FAIL},
                                       {"GetConfigurationReader", S_FALSE}})
    {
        host.calls.Fail(call, result);
        EXPECT_FALSE(TakenForQd1()) << call;
        host.calls.Fail(call, S_OK);
    }
    host.Withhold(IID_IVivovorUzeConfiguration);
    EXPECT_FALSE(TakenForQd1());
}

TEST_F(SelfTestGenerationTest, AFailingHostEndsTheCallBeforeTheTypeIsChecked)
{
    EXPECT_HR(CreateUnwired<ISelfTest>(CLSID_SelfTest)->ReadTestIDs(0, &out), 0x840e0005);
    for (const char* call : {"GetSubsystem", "GetProductDetection", "GetCurrentProduct", "GetConfigurationReader"})
    {
        host.calls.Fail(call, E_ACCESSDENIED);
        EXPECT_HR(first->ReadTestIDs(0, &out), E_ACCESSDENIED) << call;
        host.calls.Fail(call, S_OK);
    }
}

constexpr char kReadSelection[] = "00 00 00 82 00 08 00 ??  F2 01 03 10 00 00";

Texts Switch(int voltage, int port = 3)
{
    const std::string portAndMode = std::to_string(port) + ", 4)";
    return {"KZP4InitialiseLibraryEx(&handle, " + portAndMode, "KZP4InitialiseLibraryEx(null, " + portAndMode,
            "KZP4ControlVBAT(" + std::to_string(voltage) + ", 0)", "KZP4UninitialiseLibraryEx(77)"};
}

class SelfTestQd1Test : public SelfTestTest
{
protected:
    SelfTestQd1Test()
    {
        host.SetGeneration("QD1");
        host.SetConnectionKind(sim::ConnectionKind::Stream);
    }
    ~SelfTestQd1Test() override { EXPECT_EQ(GetModuleHandleA("kzp4wn32.dll"), nullptr); }

    // Masks are little-endian. The replies come from another resource, which must not matter.
    sim::Expectation& ExpectChipSetRun(const std::string& selected, const std::string& passed)
    {
        phone.ExpectFrame(kReadSelection).ReplyFrame("00 10 00 83 00 0B ?? 00  F2 01 05 00 01 " + selected + " FF FF");
        return phone.ExpectFrame("00 00 00 82 00 0E 00 ??  F2 01 00 10 04 00 00 00 " + selected + " 00 00")
            .ReplyFrame("00 10 00 83 00 0B ?? 00  F2 01 05 00 01 " + passed + " 00 00");
    }

    void ExpectResult(LONG result)
    {
        ASSERT_HR(first->ReadTestResults(1, &out), S_OK);
        EXPECT_EQ(RowsOf(out), (Rows{{1, result}}));
    }

    void ExpectSwitchedBackAndFiltering()
    {
        const Texts calls = adapter.TakeCalls();
        ASSERT_EQ(calls.size(), 8u);
        EXPECT_EQ(Texts(calls.begin() + 4, calls.end()), Switch(1));
        ExpectMavro("00 01 00").ReplyFrame("00 10 00 83 00 06 ?? 00  00 01 00 00");
        EXPECT_HR(first->RunTests(1, &out), 0x8400a00c);
    }

    sim::FlashAdapter adapter;
};

TEST_F(SelfTestQd1Test, HasOneTestAndSendsNothingToListOrStartIt)
{
    ASSERT_HR(first->ReadTestIDs(1, &out), S_OK);
    EXPECT_EQ(NumbersOf(out), Numbers{1});
    ASSERT_HR(first->ReadTestNames(1, &out), S_OK);
    EXPECT_EQ(NamesOf(out), Texts{"ST_INFINEON_TEST"});
    ASSERT_HR(first->ReadListedTestNames(IdList({8, 9}), &out), S_OK);
    EXPECT_EQ(NamesOf(out), Texts{"ST_INFINEON_TEST"});
    EXPECT_HR(selfTest->StartListedTests(IdList({256, 1, 1})), S_OK);

    EXPECT_HR(selfTest->StartTests(5), 0x840f0801);
    EXPECT_HR(first->ReadListedTestNames(IdList({1}, 2), &out), 0x840f0802);
    EXPECT_HR(first->ReadListedTestResults(IdList({1, 1, 1}), &out), 0x840f0802);
    EXPECT_HR(first->ReadListedTestResults(IdList({256}), &out), 0x840f0802);
    EXPECT_EQ(adapter.TakeCalls(), Texts{});
}

TEST_F(SelfTestQd1Test, RunsTheChipSetTestsBetweenTwoVoltageSwitches)
{
    const std::pair<const char*, int> ports[] = {
        {"MEDIA:USB PORT_NUM:7 SPEED:9", 7}, {"PORT_NUM:12", 12}, {"PORT_NUM: 5", 0}, {"PORT:5", 0}};
    for (const auto& [description, port] : ports)
    {
        SCOPED_TRACE(description);
        host.SetPortDescription(description);
        Texts before;
        ExpectChipSetRun("FF 0F", "FF 0F").Then([&](auto&) { before = adapter.TakeCalls(); });
        ExpectResult(0);
        EXPECT_EQ(before, Switch(0, port));
        EXPECT_EQ(adapter.TakeCalls(), Switch(1, port));
        ExpectTraces({"ReadTestResults", "QueryGenerationType", "InfineonSelftests", "GetXlanePortNumber",
                      "SetChargerPlugVoltage", "RunIfxSelftests", "SetChargerPlugVoltage"});
    }
}

TEST_F(SelfTestQd1Test, EveryMethodThatGivesResultsRunsTheChipSetTests)
{
    for (const auto& [passed, result] : {std::pair{"01 00", 0}, {"00 00", 1}})
    {
        for (int run = 0; run < 3; ++run)
            ExpectChipSetRun("01 00", passed);
        ASSERT_HR(selfTest->WaitTestResults(&out), S_OK);
        EXPECT_EQ(RowsOf(out), (Rows{{1, result}}));
        ASSERT_HR(selfTest->ReadListedTestResults(IdList({9}), &out), S_OK);
        EXPECT_EQ(RowsOf(out), (Rows{{1, result}}));
        ASSERT_HR(selfTest->RunDetailedTest(9, &status, &out), S_OK);
        EXPECT_EQ(status, result);
        EXPECT_TRUE(result == 0 ? NumbersOf(out) == Numbers{0} : out.vt == VT_EMPTY);
    }
}

TEST_F(SelfTestQd1Test, JudgesTheFirstTwelveSelectedTests)
{
    const std::tuple<const char*, const char*, LONG> cases[] = {
        {"03 00", "01 00", 1}, {"00 08", "FF F7", 1}, {"00 F0", "00 00", 0},
        {"10 00", "00 04", 0}, {"10 00", "EF FB", 1}, {"00 02", "20 00", 0},
        {"00 02", "DF FD", 1}, {"20 00", "DF FF", 1}, {"11 02", "20 04", 1},
    };
    for (const auto& [selected, passed, result] : cases)
    {
        SCOPED_TRACE(std::string(selected) + " / " + passed);
        ExpectChipSetRun(selected, passed);
        ExpectResult(result);
    }
}

TEST_F(SelfTestQd1Test, AChipSetThatDoesNotConfirmFailsTheTestButNotTheCall)
{
    const std::pair<const char*, const char*> cases[] = {{"02 03 00 01 00 00", nullptr},       {"02", nullptr},
                                                         {"01 00 00 01 00 00", nullptr},       {"01 00 00", nullptr},
                                                         {"01 03 00 02 00 00", nullptr},       {"01 03 00 02", nullptr},
                                                         {"01 03 00 01 00 00", "01 01 00 02"}, {"01 01 00 01", nullptr},
                                                         {"01 02 00 01 00 00", nullptr}};
    for (const auto& [selection, run] : cases)
    {
        SCOPED_TRACE(selection);
        host.TakeLog();
        phone.ExpectFrame(kReadSelection).Reply(selection);
        if (run)
            phone.ExpectAny().Reply(run);
        ExpectResult(1);
        EXPECT_EQ(TakeErrorText(), ""); // the call succeeds, so the reason is only logged
        const Texts logged = TakeLoggedErrorTexts();
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_TRUE(Contains(logged[0], "The phone's chip set did not confirm the self-test request.\r\nTest mask: 0"));
        ExpectSwitchedBackAndFiltering();
    }
}

// An answer that ends before it has confirmed, or before its mask, is no verdict: a pass mask read as zeros would fail
// a good phone, and a selection read so would pass every test.
TEST_F(SelfTestQd1Test, ACutChipSetAnswerFailsTheCallAfterTheVoltageIsSwitchedBack)
{
    const std::pair<const char*, const char*> cases[] = {
        {"01", nullptr},
        {"01 03", nullptr},
        {"01 03 00", nullptr},
        {"01 03 00 01 FF", nullptr},
        {"01 03 00 01 FF 0F", "01 05"},
        {"01 03 00 01 FF 0F", "01 05 00"},
        {"01 03 00 01 FF 0F", "01 05 00 01 FF"},
        {"01 03 00 01 FF 0F", "01 05 00 01 FF 0F 00"},
    };
    for (const auto& [selection, run] : cases)
    {
        SCOPED_TRACE(std::string(selection) + " / " + (run ? run : ""));
        host.TakeLog();
        phone.ExpectFrame(kReadSelection).Reply(selection);
        if (run)
            phone.ExpectAny().Reply(run);
        EXPECT_HR(first->ReadTestResults(1, &out), 0x840f0805);
        EXPECT_EQ(out.vt, VT_EMPTY);
        ExpectErrorShowsExchange("Chip-set test interface", run ? run : selection);
        EXPECT_EQ(TakeLoggedErrors(), std::vector<Hr>{0x840f0805});
        ExpectSwitchedBackAndFiltering();
    }
}

TEST_F(SelfTestQd1Test, ASilentChipSetFailsTheCallAfterTheVoltageIsSwitchedBack)
{
    phone.ExpectFrame(kReadSelection);
    EXPECT_HR(first->ReadTestResults(1, &out), sim::kTimeout);
    EXPECT_EQ(out.vt, VT_EMPTY);
    ExpectSwitchedBackAndFiltering();
}

TEST_F(SelfTestQd1Test, AFailedSwitchIsReportedAndForgivesOnlyTheChargerTest)
{
    const struct
    {
        const char* failingCall;
        const char* missingEntry;
        std::size_t calls;
        int errors;
        LONG result;
    } cases[] = {
        {"KZP4InitialiseLibraryEx(&handle", "", 8, 0, 1},
        {"KZP4InitialiseLibraryEx(null", "", 6, 2, 0},
        {"KZP4ControlVBAT(0", "", 8, 1, 0},
        {"KZP4ControlVBAT(1", "", 8, 1, 1},
        {"KZP4UninitialiseLibraryEx", "", 8, 2, 1},
        {"", "KZP4InitialiseLibraryEx", 0, 2, 0},
        {"", "KZP4ControlVBAT", 6, 2, 0},
        {"", "KZP4InitialiseLibrary", 8, 0, 1},
    };
    for (const auto& [failingCall, missingEntry, calls, errors, result] : cases)
    {
        SCOPED_TRACE(std::string(failingCall) + missingEntry);
        adapter.failingCall = failingCall;
        adapter.missingEntry = missingEntry;
        ExpectChipSetRun("20 00", "00 00");
        ExpectResult(result);
        EXPECT_EQ(adapter.TakeCalls().size(), calls);
        EXPECT_EQ(TakeLoggedErrors(), std::vector<Hr>(errors, 0x840f0810));
    }
    adapter.failingCall = "KZP4ControlVBAT";
    ExpectChipSetRun("60 00", "00 00");
    ExpectResult(1);
}

TEST_F(SelfTestQd1Test, RunsWithoutTheLibraryAndTriesItAgainToSwitchBack)
{
    adapter.libraryIsMissing = true;
    ExpectChipSetRun("20 00", "00 00").Then([&](auto&) { adapter.libraryIsMissing = false; });
    ExpectResult(0);
    const Texts logged = TakeLoggedErrorTexts();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_TRUE(Contains(logged[0], "Library: kzp4wn32.dll"));
    EXPECT_EQ(adapter.TakeCalls(), Switch(1));

    // The report that the call passed over does not stand for a later time-out.
    phone.ExpectFrame(kReadSelection);
    EXPECT_HR(first->ReadTestResults(1, &out), sim::kTimeout);
    EXPECT_EQ(TakeErrorText(), "");
}

TEST_F(SelfTestQd1Test, SwitchesNothingWithoutThePortDescription)
{
    host.calls.Fail("GetDescription", E_ACCESSDENIED);
    EXPECT_HR(first->ReadTestResults(1, &out), E_ACCESSDENIED);
    host.calls.Fail("GetPort", E_FAIL);
    EXPECT_HR(first->RunDetailedTest(1, &status, &out), E_FAIL);
    host.calls.Fail("GetPort", S_FALSE);
    EXPECT_HR(first->RunDetailedTest(1, &status, &out), 0x840f0803);
    host.SetConnectionKind(sim::ConnectionKind::Plain);
    EXPECT_HR(selfTest->WaitTestResults(&out), E_NOINTERFACE);
    EXPECT_EQ(TakeLoggedErrors(), std::vector<Hr>(2, 0x840f0803));
    EXPECT_EQ(adapter.TakeCalls(), Texts{});
}

TEST_F(SelfTestQd1Test, AHealthyPhonePassesOnEitherPath)
{
    phone.SetStrict(false);
    ExpectResult(0);

    host.SetGeneration("QD2");
    ASSERT_HR(first->RunTests(0x80, &out), S_OK);
    EXPECT_EQ(RowsOf(out).size(), 100u);
    ASSERT_HR(first->ReadTestNames(0x80, &out), S_OK);
    EXPECT_EQ(NamesOf(out).at(99), "ST_100");
    ASSERT_HR(first->ReadTestIDs(2, &out), S_OK);
    EXPECT_EQ(NumbersOf(out), (Numbers{1, 2, 3}));
    ASSERT_HR(first->ReadListedTestResults(IdList({9, 4}), &out), S_OK);
    EXPECT_EQ(RowsOf(out), (Rows{{9, 0}, {4, 0}}));
    EXPECT_HR(first->RunDetailedTest(1, &status, &out), S_OK);
    CComPtr<ITestExtendedName> name;
    EXPECT_HR(selfTest->ReadTestExtendedName(1, name.Out()), S_OK);
}

} // namespace
