#include "pj_hardwaretest_impl/selftest/selftest.h"

#include "messages/selftest.h"
#include "pj_hardwaretest_impl/selftest/selftestarrays.h"
#include "pj_hardwaretest_impl/selftest/testextendedname.h"
#include "pj_hardwaretest_impl/shared/productconfiguration.h"

using namespace SelfTestMessages;

namespace
{

constexpr LONG kTestTypes[] = {1, 2, 3, 4, 0x80};

constexpr std::size_t kMostRunResults = 127;
constexpr std::size_t kMostStoredResults = 255;

// The one test of a QD1 phone. A list of it may start at index 0 or 1.
constexpr BYTE kInfineonTestId = 1;
constexpr char kInfineonTestName[] = "ST_INFINEON_TEST";
constexpr LONG kHighestInfineonListIndex = 1;
constexpr BYTE kPassed = 0;
constexpr BYTE kFailed = 1;

BYTE CheckedType(LONG testType)
{
    EnsureHr(std::ranges::count(kTestTypes, testType) != 0, SELFTEST_E_BAD_SELECTION);
    return LoByte(testType);
}

ByteVector CheckedIds(const CTestIdList& list, bool qd1)
{
    if (qd1)
        list.EnsureNoIndexAbove(kHighestInfineonListIndex);
    return list.Ids();
}

void EnsurePointer(const void* out)
{
    EnsureHr(out != nullptr, SELFTEST_E_NULL_POINTER);
}

Results Judged(CResultsReply reply)
{
    ThrowIfFailed(reply.verdict);
    return std::move(reply.results);
}

} // namespace

template <class Operation>
std::invoke_result_t<Operation> CSelfTest::WithDetails(Operation operation)
{
    try
    {
        return operation();
    }
    catch (const Rvt::CHrException& failure)
    {
        ErrorWithDetails(failure.GetHr());
        throw;
    }
}

STDMETHODIMP CSelfTest::RunTests(LONG testType, VARIANT* results)
{
    return Boundary("CSelfTest::RunTests", [&] {
        EnsurePointer(results);
        ClearOut(results);
        const BYTE type = CheckedType(testType);
        *results = ResultTable(WithDetails([&] { return RunSelfTest(type); })).Detach();
    });
}

STDMETHODIMP CSelfTest::RunListedTests(VARIANT testIds, VARIANT* results)
{
    return Boundary("CSelfTest::RunListedTests", [&] {
        const CTestIdList list(testIds);
        EnsurePointer(results);
        ClearOut(results);
        if (!list.HasArray())
            return;
        const ByteVector ids = list.Ids();
        *results = ResultTable(WithDetails([&] { return RunListedTest(ids); })).Detach();
    });
}

STDMETHODIMP CSelfTest::RunDetailedTest(LONG testId, LONG* status, VARIANT* details)
{
    return Boundary("CSelfTest::RunDetailedTest", [&] {
        EnsurePointer(status);
        EnsurePointer(details);
        ClearOut(details);
        const BYTE id = Fitted<BYTE>(testId, SELFTEST_E_OUT_OF_RANGE);
        const bool qd1 = IsQd1();
        const auto run = WithDetails([&]() -> CDetailedRunReply {
            if (!qd1)
                return RunDetailed(id);
            if (InfineonSelftests())
                return {kPassed, ByteVector{kPassed}};
            return {kFailed, std::nullopt};
        });
        if (run.details)
            *details = NumberList(*run.details).Detach();
        *status = run.status;
    });
}

STDMETHODIMP CSelfTest::ReadTestIDs(LONG testType, VARIANT* testIds)
{
    return Boundary("CSelfTest::ReadTestIDs", [&] {
        EnsurePointer(testIds);
        const bool qd1 = IsQd1();
        ClearOut(testIds);
        const BYTE type = CheckedType(testType);
        const auto read = [&] { return qd1 ? ByteVector{kInfineonTestId} : ReadStIDList(type); };
        *testIds = NumberList(WithDetails(read)).Detach();
    });
}

STDMETHODIMP CSelfTest::ReadTestNames(LONG testType, VARIANT* names)
{
    return Boundary("CSelfTest::ReadTestNames", [&] {
        EnsurePointer(names);
        const bool qd1 = IsQd1();
        ClearOut(names);
        const BYTE type = CheckedType(testType);
        const auto read = [&] { return qd1 ? Names{kInfineonTestName} : ReadSelfTestNames(type, {}); };
        *names = NameList(WithDetails(read)).Detach();
    });
}

STDMETHODIMP CSelfTest::ReadListedTestNames(VARIANT testIds, VARIANT* names)
{
    return Boundary("CSelfTest::ReadListedTestNames", [&] {
        const CTestIdList list(testIds);
        list.EnsureIsList();
        EnsurePointer(names);
        const bool qd1 = IsQd1();
        ClearOut(names);
        const ByteVector ids = CheckedIds(list, qd1);
        const auto read = [&] { return qd1 ? Names{kInfineonTestName} : ReadSelfTestNames(kListedTests, ids); };
        *names = NameList(WithDetails(read)).Detach();
    });
}

STDMETHODIMP CSelfTest::ReadTestResults(LONG testType, VARIANT* results)
{
    return Boundary("CSelfTest::ReadTestResults", [&] {
        EnsurePointer(results);
        const bool qd1 = IsQd1();
        ClearOut(results);
        const BYTE type = CheckedType(testType);
        const auto read = [&] { return qd1 ? InfineonResults() : ReadAllSelfTestStatus(type); };
        *results = ResultTable(WithDetails(read)).Detach();
    });
}

STDMETHODIMP CSelfTest::ReadListedTestResults(VARIANT testIds, VARIANT* results)
{
    return Boundary("CSelfTest::ReadListedTestResults", [&] {
        const CTestIdList list(testIds);
        EnsurePointer(results);
        ClearOut(results);
        list.EnsureIsList();
        const bool qd1 = IsQd1();
        const ByteVector ids = CheckedIds(list, qd1);
        const auto read = [&] { return qd1 ? InfineonResults() : ReadSelfTestStatus(ids); };
        *results = ResultTable(WithDetails(read)).Detach();
    });
}

STDMETHODIMP CSelfTest::StartTests(LONG testType)
{
    return Boundary("CSelfTest::StartTests", [&] {
        const bool qd1 = IsQd1();
        const BYTE type = CheckedType(testType);
        if (!qd1)
            WithDetails([&] { StartSelfTest(type, {}); });
    });
}

STDMETHODIMP CSelfTest::WaitTestResults(VARIANT* results)
{
    return Boundary("CSelfTest::WaitTestResults", [&] {
        EnsurePointer(results);
        const bool qd1 = IsQd1();
        ClearOut(results);
        if (qd1)
        {
            *results = ResultTable(WithDetails([&] { return InfineonResults(); })).Detach();
            return S_OK;
        }
        // A message of another server is no result of the run.
        m_lastExchange = AwaitNext(kSelfTestResource, SELFTEST_E_UNEXPECTED_REPLY);
        return ReportOwnError(CatchAsHResult(Logger(), [&] {
            const auto run = ReadRunReply(*m_lastExchange, kMostRunResults);
            *results = ResultTable(SUCCEEDED(run.verdict) ? run.results : Results(run.announced)).Detach();
            return run.verdict;
        }));
    });
}

STDMETHODIMP CSelfTest::StartListedTests(VARIANT testIds)
{
    return UntracedBoundary([&] {
        const CTestIdList list(testIds);
        list.EnsureIsList();
        if (IsQd1() || !list.HasArray())
            return;
        const ByteVector ids = list.Ids();
        WithDetails([&] { StartSelfTest(kListedTests, ids); });
    });
}

STDMETHODIMP CSelfTest::get_ConfigureTimeout(IConfigureTimeout** settings)
{
    return Boundary("CSelfTest::get_ConfigureTimeout", [&] {
        EnsurePointer(settings);
        return CComPtr(Interface<IConfigureTimeout>()).CopyTo(settings);
    });
}

STDMETHODIMP CSelfTest::ReadTestExtendedName(LONG testId, ITestExtendedName** name)
{
    return Boundary("CSelfTest::ReadTestExtendedName", [&] {
        EnsurePointer(name);
        *name = nullptr;
        const BYTE id = Fitted<BYTE>(testId, CRefusalWithDetails(*this));
        const CExchange& reply = Ask(ExtendedNameRequest(Logger(), id));
        const CExtendedName read = WithDetails([&] { return ReadExtendedNameReply(reply); });

        const auto object = CreateResultObject<CTestExtendedName>(GetSubsystemAccess());
        object->put_Id(read.id);
        object->put_FriendlyName(read.friendlyName);
        object->put_DefinitionDescription(read.definitionDescription);
        object->put_MethodDescription(read.methodDescription);
        object->put_DetailedResponseDescription(read.detailedResponseDescription);
        return object->QueryInterface(name);
    });
}

STDMETHODIMP CSelfTest::get_Timeout(LONG index, LONG* milliseconds)
{
    return Boundary("CSelfTest::get_Timeout", [&] {
        EnsurePointer(milliseconds);
        Fitted<BYTE>(index, SELFTEST_E_OUT_OF_RANGE);
        DWORD timeout = 0;
        ThrowIfFailed(GetDefaultStream().GetTimeout(CStream::kReceiveTimeout, &timeout));
        *milliseconds = static_cast<LONG>(timeout);
    });
}

STDMETHODIMP CSelfTest::put_Timeout(LONG index, LONG milliseconds)
{
    return Boundary("CSelfTest::put_Timeout", [&] {
        Fitted<BYTE>(index, SELFTEST_E_OUT_OF_RANGE);
        ThrowIfFailed(GetDefaultStream().SetTimeout(CStream::kReceiveTimeout, static_cast<DWORD>(milliseconds)));
    });
}

// Asked anew each time, since the phone may have been exchanged.
bool CSelfTest::IsQd1()
{
    const auto trace = Trace("CSelfTest::QueryGenerationType");
    return ReadGeneration(GetSubsystemAccess()) == Generation::Qd1;
}

Results CSelfTest::InfineonResults()
{
    return {{kInfineonTestId, InfineonSelftests() ? kPassed : kFailed}};
}

Results CSelfTest::RunSelfTest(BYTE type)
{
    const auto trace = Trace("CSelfTest::RunSelfTest");
    return Judged(WithDetails([&] { return RunTest(type, {}, kMostRunResults); }));
}

Results CSelfTest::RunListedTest(Ids ids)
{
    const auto trace = Trace("CSelfTest::RunListedTest");
    // An empty list leaves the choice to the phone, and a failure that it reports must not be lost.
    const std::size_t room = ids.empty() ? kMostRunResults : ids.size();
    return Judged(WithDetails([&] { return RunTest(kListedTests, ids, room); }));
}

Results CSelfTest::ReadAllSelfTestStatus(BYTE type)
{
    const auto trace = Trace("CSelfTest::ReadAllSelfTestStatus");
    return Judged(WithDetails([&] { return ReadResult(type, {}, kMostStoredResults); }));
}

// Unlike the three above, it also reports a failed status itself.
Results CSelfTest::ReadSelfTestStatus(Ids ids)
{
    const auto trace = Trace("CSelfTest::ReadSelfTestStatus");
    return WithDetails([&] { return Judged(ReadResult(kListedTests, ids, ids.size())); });
}

void CSelfTest::StartSelfTest(BYTE type, Ids ids)
{
    const auto trace = Trace("CSelfTest::StartSelfTest");
    // The run's reply carries no transaction id: WaitTestResults takes the server's next message.
    StartExchange(RunRequest(Logger(), type, ids));
}

CResultsReply CSelfTest::RunTest(BYTE type, Ids ids, std::size_t room)
{
    const auto trace = Trace("CSelfTest::RunTest");
    return ReadRunReply(Ask(RunRequest(Logger(), type, ids)), room);
}

CResultsReply CSelfTest::ReadResult(BYTE type, Ids ids, std::size_t room)
{
    const auto trace = Trace("CSelfTest::ReadResult");
    if (type == kListedTests && ids.empty())
        ThrowHr(SELFTEST_E_BAD_SELECTION);
    return ReadResultsReply(Ask(ResultsRequest(Logger(), type, ids)), room);
}

ByteVector CSelfTest::ReadStIDList(BYTE type)
{
    const auto trace = Trace("CSelfTest::ReadStIDList");
    return ReadIdsReply(Ask(IdsRequest(Logger(), type)));
}

Names CSelfTest::ReadSelfTestNames(BYTE type, Ids ids)
{
    const auto trace = Trace("CSelfTest::ReadSelfTestNames");
    return ReadNamesReply(Ask(NamesRequest(Logger(), type, ids)));
}

CDetailedRunReply CSelfTest::RunDetailed(BYTE id)
{
    const auto trace = Trace("CSelfTest::RunDetailed");
    return ReadDetailedRunReply(Ask(DetailedRunRequest(Logger(), id)));
}

const CExchange& CSelfTest::Ask(CMessage request)
{
    return m_lastExchange.emplace(Exchange(std::move(request), SELFTEST_E_UNEXPECTED_REPLY));
}

HRESULT CSelfTest::ErrorWithDetails(HRESULT hr) const
{
    const auto trace = Trace("CSelfTest::ErrorWithDetails");
    return ReportOwnError(hr);
}

void CSelfTest::CRefusalWithDetails::Refuse(std::int64_t, int, bool, const CLocation& where) const
{
    ThrowHr(m_test.ErrorWithDetails(SELFTEST_E_OUT_OF_RANGE), where);
}

// Any other code, a time-out above all, passes without a report.
HRESULT CSelfTest::ReportOwnError(HRESULT hr) const
{
    switch (hr)
    {
    case SELFTEST_E_FAILED:
    case SELFTEST_E_STATUS_2:
    case SELFTEST_E_UNEXPECTED_REPLY:
        return m_lastExchange ? m_lastExchange->Error(hr) : Error(hr);
    case SELFTEST_E_BAD_SELECTION:
    case SELFTEST_E_OUT_OF_RANGE:
    case SELFTEST_E_NULL_POINTER:
    case SELFTEST_E_NOT_AUTHENTICATED:
    case SELFTEST_E_MIXED_TEST_IDS:
        return Error(hr);
    default:
        return hr;
    }
}
