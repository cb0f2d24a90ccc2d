// The connector tests of the application processor (the Sos path): one request, and three readings of its answer.
#include "messages/bottomconnector.h"
#include "pj_hardwaretest_impl/bottomconnector/bottomconnectortest.h"
#include "pj_hardwaretest_impl/shared/resources.h"

using namespace Connector;

namespace
{

constexpr BYTE kConnectorTestReq = 0x50;
constexpr BYTE kConnectorTestResp = 0x51;

constexpr BYTE kSelectAll = 0;
constexpr BYTE kSelectListed = 1;
constexpr BYTE kSelectTest1007 = 2;
constexpr BYTE kSelectTest1005 = 3;
constexpr BYTE kSelectTest1006 = 4;

constexpr BYTE kTestListSb = 0x4B;
constexpr std::size_t kTestListHeaderSize = 4;
constexpr std::size_t kSubBlockAlignment = 4;
constexpr LONG kHighSpeedUsbTest = 3;

constexpr std::size_t kResultCountOffset = 11;
constexpr std::size_t kResultsOffset = 12;
constexpr std::size_t kResultSize = 4;
constexpr std::size_t kValueInResult = 3;

constexpr BYTE kTest2Sb = 0x4C;
constexpr BYTE kTest1Sb = 0x4D;
constexpr BYTE kTest1007Sb = 0x7B;

// The answer's status and the value of each result are of one set.
constexpr BYTE kOk = 0x00;
constexpr BYTE kFail = 0x40;
constexpr BYTE kAskForHighSpeedUsb = 0x43;

constexpr CStatusMap RunStatusToHresult{{{kFail, CONNECTOR_E_TEST_FAILED}, {0x44, CONNECTOR_E_STATUS_44}},
                                        CONNECTOR_E_UNEXPECTED_REPLY};
constexpr CStatusMap StatusToHresult{{{0x02, CONNECTOR_E_STATUS_02},
                                      {0x03, CONNECTOR_E_STATUS_03},
                                      {0x04, CONNECTOR_E_STATUS_04},
                                      {0x15, CONNECTOR_E_STATUS_15},
                                      {0x44, CONNECTOR_E_STATUS_44}},
                                     CONNECTOR_E_UNEXPECTED_REPLY};
constexpr CStatusMap HighSpeedStatusToHresult{StatusToHresult.entries, CONNECTOR_E_TEST_FAILED};

// The result codes that clients know for a test's values.
struct ResultCode
{
    BYTE value;
    LONG code;
};

constexpr ResultCode kRunTest1Codes[] = {{kOk, kPassed}, {0x54, 3}, {0x55, 2}};
constexpr ResultCode kRunTest2Codes[] = {{kOk, kPassed}, {kFail, 4}};
constexpr ResultCode kTest1Codes[] = {{kOk, kPassed}, {0x54, 3}, {0x55, 2}, {0x5C, 4}, {0x5D, 5}};
constexpr ResultCode kTest2Codes[] = {{kOk, kPassed}, {kFail, kFailed}};
constexpr ResultCode kTest1007Codes[] = {{kOk, kFirstState}, {kFail, kSecondState}};

struct CResultSubBlock
{
    std::optional<LONG> Code(std::span<const ResultCode> codes) const
    {
        for (const ResultCode& known : codes)
        {
            if (known.value == value)
                return known.code;
        }
        return std::nullopt;
    }

    BYTE id;
    BYTE value;
};

// A missing count or value would read as "passed", so an answer that lacks one is an unexpected reply.
std::vector<CResultSubBlock> ReadSubBlocks(const CExchange& reply)
{
    std::vector<CResultSubBlock> subBlocks;
    auto bytes = reply.RequireBytes(kResultsOffset, reply.RequiredByte(kResultCountOffset) * kResultSize);
    for (; !bytes.empty(); bytes = bytes.subspan(kResultSize))
        subBlocks.push_back({bytes.front(), bytes[kValueInResult]});
    return subBlocks;
}

XelMessageEx SelectionRequest(IDLogInterface* log, BYTE selection)
{
    XelMessageEx request(kConnectorTestReq, kApeTestResource, log, {selection});
    request.BeginSubBlocks();
    return request;
}

XelMessageEx TestListRequest(IDLogInterface* log, const TestIds& tests)
{
    const std::size_t used = kTestListHeaderSize + tests.size();
    const std::size_t length = (used + kSubBlockAlignment - 1) / kSubBlockAlignment * kSubBlockAlignment;
    if (!std::in_range<BYTE>(length))
        ThrowHr(ReportHardwareTestError(log, CONNECTOR_E_BAD_TEST_ID));

    XelMessageEx request = SelectionRequest(log, kSelectListed);
    request.AddSubBlock(kTestListSb, static_cast<BYTE>(length));
    request.AppendByte(static_cast<BYTE>(tests.size()));
    request.AppendFiller();
    for (const LONG test : tests)
        request.AppendByte(LoByte(test));
    request.AppendFillers(static_cast<int>(length - used));
    return request;
}

// A request makes one selection, and the last id decides which.
XelMessageEx StartRequest(IDLogInterface* log, const TestIds& tests)
{
    switch (tests.empty() ? kAllTests : tests.back())
    {
    case kAllTests:
        return SelectionRequest(log, kSelectAll);
    case kTest1005:
        return SelectionRequest(log, kSelectTest1005);
    case kTest1006:
        return SelectionRequest(log, kSelectTest1006);
    case kTest1007:
        return SelectionRequest(log, kSelectTest1007);
    default:
        return TestListRequest(log, tests);
    }
}

// These tests have no sub-block: the answer's status is their result.
bool IsJudgedByStatus(LONG test)
{
    return test == kAllTests || test == kTest1005 || test == kTest1006;
}

TestResults PassedByStatus(const TestIds& tests)
{
    TestResults results;
    for (const LONG test : tests)
        results.push_back({IsJudgedByStatus(test) ? test : kAllTests, kPassed});
    return results;
}

TestResults FailedByStatus(const CExchange& reply, const TestIds& tests)
{
    if (tests.empty())
        return {{kAllTests, kFailed}};
    TestResults results;
    for (const LONG test : tests)
    {
        reply.Require(IsJudgedByStatus(test), CONNECTOR_E_TEST_FAILED);
        results.push_back({test, kFailed});
    }
    return results;
}

} // namespace

TestResults CBottomConnectorTest::SendAndWaitSosResponse(const TestIds& tests)
{
    const auto trace = Trace("CBottomConnectorTest::SendAndWaitSosResponse");
    const auto reply =
        SendAndWait(tests.empty() ? SelectionRequest(Logger(), kSelectAll) : TestListRequest(Logger(), tests),
                    CONNECTOR_E_UNEXPECTED_REPLY);
    reply.RequireMessage(kConnectorTestResp);
    if (tests.empty() && reply.Status() == kFail)
        return {{kAllTests, kFailed}};
    reply.RequireStatus(RunStatusToHresult);

    const auto subBlocks = ReadSubBlocks(reply);
    if (subBlocks.empty())
        return {{kAllTests, kPassed}};
    TestResults results;
    for (const CResultSubBlock& subBlock : subBlocks)
    {
        if (subBlock.id == kTest1Sb)
            results.push_back({kTest1, subBlock.Code(kRunTest1Codes).value_or(kFailed)});
        else if (subBlock.id == kTest2Sb && subBlock.Code(kRunTest2Codes))
            results.push_back({kTest2, *subBlock.Code(kRunTest2Codes)});
    }
    return results;
}

void CBottomConnectorTest::ExecuteSosUsbTest(const TestIds& tests)
{
    const auto trace = Trace("CBottomConnectorTest::ExecuteSosUsbTest");
    SendOnly(StartRequest(Logger(), tests));
}

TestResults CBottomConnectorTest::GetSosResults(const TestIds& tests)
{
    const auto trace = Trace("CBottomConnectorTest::GetSosResults");
    const auto reply = WaitOnly(CONNECTOR_E_UNEXPECTED_REPLY);
    reply.RequireMessage(kConnectorTestResp);
    if (reply.Status() == kFail)
        return FailedByStatus(reply, tests);
    reply.RequireStatus(StatusToHresult);

    const auto subBlocks = ReadSubBlocks(reply);
    if (subBlocks.empty())
        return PassedByStatus(tests);
    TestResults results;
    for (const CResultSubBlock& subBlock : subBlocks)
    {
        switch (subBlock.id)
        {
        case kTest1Sb:
            if (subBlock.value == kAskForHighSpeedUsb)
                m_highSpeedUsbPending = true;
            else
                results.push_back({kTest1, subBlock.Code(kTest1Codes).value_or(kFailed)});
            break;
        case kTest2Sb:
            if (const auto code = subBlock.Code(kTest2Codes))
                results.push_back({kTest2, *code});
            break;
        case kTest1007Sb:
            results.push_back({kTest1007, subBlock.Code(kTest1007Codes).value_or(kFailed)});
            break;
        default:
            reply.Fail(CONNECTOR_E_BAD_RESULT);
        }
    }
    return results;
}

// The phone answers the high-speed test as test 1, whose result it has held back.
TestResults CBottomConnectorTest::GetSosHsUsbTestResults()
{
    const auto trace = Trace("CBottomConnectorTest::GetSosHsUsbTestResults");
    const auto reply = SendAndWait(TestListRequest(Logger(), {kHighSpeedUsbTest}), CONNECTOR_E_UNEXPECTED_REPLY);
    reply.RequireMessage(kConnectorTestResp);
    reply.RequireStatus(HighSpeedStatusToHresult);

    TestResults results;
    for (const CResultSubBlock& subBlock : ReadSubBlocks(reply))
    {
        reply.Require(subBlock.id == kTest1Sb, CONNECTOR_E_BAD_RESULT);
        results.push_back({kTest1, subBlock.Code(kTest1Codes).value_or(kFailed)});
    }
    reply.Require(!results.empty(), CONNECTOR_E_NO_HIGH_SPEED_RESULT);
    m_highSpeedUsbPending = false;
    return results;
}
