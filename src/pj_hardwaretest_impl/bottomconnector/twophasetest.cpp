// IBottomConnectorTest2: Execute starts tests, GetResults takes their answers. Both work out the tests from the
// client's collection, and GetResults gives a result only for what the last Execute started.
#include "pj_hardwaretest_impl/bottomconnector/bottomconnectortest.h"
#include "pj_hardwaretest_impl/bottomconnector/connectoritems.h"
#include "pj_hardwaretest_impl/shared/productconfiguration.h"

using namespace Connector;
using Cmx::Command;

namespace
{

using CTestIdReader2 = CTestIdReader<IBottomConnectorItems2, IBottomConnectorItem2>;

constexpr wchar_t kSeparateResultQueryKey[] =
    L"/ProductConfiguration/BottomConnectorTestConfiguration/SeparateResultQuery";

// The ids that mean group A in a one-call test mean group B here.
constexpr CTestGroup::Test kGroupB[] = {{0x1001, kFailed}, {0x1002, kFailed}, {0x1004, kFailed}, {0x1008, kFailed}};
// In a group's mask: asks for the results of the last run.
constexpr BYTE kQueryResults = 0x80;

constexpr BYTE kModemFirstState = 0;
constexpr BYTE kModemSecondState = 1;

// The command that starts 0x1005 or 0x1006 names which.
BYTE Test1005Or1006Parameter(LONG test)
{
    return test == kTest1005;
}

LONG Test1007Result(BYTE state)
{
    if (state == kModemFirstState)
        return kFirstState;
    return state == kModemSecondState ? kSecondState : kFailed;
}

} // namespace

// A collection's tests as each side of the phone would run them.
struct CBottomConnectorTest::CSelection
{
    explicit CSelection(const CTestIdReader2& ids)
    {
        ids.SelectEach([&](LONG id) { return groupB.Select(id) || SelectSingleTest(id); });
        runsOnSos = ids.IsEmpty() || !sosTests.empty();
    }

    bool SelectSingleTest(LONG id)
    {
        if (id == kTest1005 || id == kTest1006)
            test1005Or1006 = id;
        else if (id == kTest1007)
            test1007 = true;
        else if (id == kTest1)
            test1 = true;
        else if (id != kAllTests && id != kTest2)
            return false;
        sosTests.push_back(id);
        return true;
    }

    TestIds sosTests; // none means all
    bool runsOnSos = false;

    CTestGroup groupB{kGroupB};
    std::optional<LONG> test1005Or1006; // they are one command, so the last one named counts
    bool test1007 = false;
    bool test1 = false;
};

STDMETHODIMP CBottomConnectorTest::Initialize()
{
    return Boundary("CBottomConnectorTest::Initialize", [&] {
        CompleteSetUp();
        return ChosenPath() == Path::Cmx ? Start() : S_OK;
    });
}

STDMETHODIMP CBottomConnectorTest::Deinitialize()
{
    return Boundary("CBottomConnectorTest::Deinitialize", [&] {
        CompleteSetUp();
        return ChosenPath() == Path::Cmx ? Stop() : S_OK;
    });
}

STDMETHODIMP CBottomConnectorTest::CreateConnectorItems2(IBottomConnectorItems2** items)
{
    return ClientCall([&] {
        // Not RequireOut: a null argument is the E_POINTER that the creation gives back, unreported.
        if (!items)
            return E_POINTER;
        *items = nullptr;
        return CComObject<CBottomConnectorItems2>::CreateInstance(IID_IBottomConnectorItems2,
                                                                  reinterpret_cast<void**>(items));
    });
}

STDMETHODIMP CBottomConnectorTest::Execute(IBottomConnectorItems2* tests)
{
    m_started.Forget();
    const HRESULT hr = Boundary("CBottomConnectorTest::Execute", [&] {
        m_highSpeedUsbPending = false;
        EnsureHr(tests != nullptr, CONNECTOR_E_NULL_POINTER);
        const CTestIdReader2 ids(*tests);
        ThrowIfFailed(ReadSeparateResultQuery());
        const CSelection selection(ids);

        CompleteSetUp();
        const Path path = ChosenPath();
        if (path == Path::Sos && selection.runsOnSos)
            ExecuteSosUsbTest(selection.sosTests);
        else if (path == Path::Cmx)
            StartCmxTests(selection);
    });
    // A run that went wrong halfway started only some of its tests, and their answers may read as another run's.
    if (FAILED(hr))
        m_started.Forget();
    return hr;
}

STDMETHODIMP CBottomConnectorTest::GetResults(IBottomConnectorItems2* tests, IBottomConnectorItems2** results)
{
    return Boundary("CBottomConnectorTest::GetResults", [&] {
        RequireOut(results, CONNECTOR_E_NULL_POINTER);
        EnsureHr(tests != nullptr, CONNECTOR_E_NULL_POINTER);
        const auto outcome = CComObject<CBottomConnectorItems2>::Create();
        const CSelection selection{CTestIdReader2(*tests)};

        CompleteSetUp();
        const Path path = ChosenPath();
        if (path == Path::Sos && selection.runsOnSos)
        {
            outcome->Append(GetSosResults(selection.sosTests));
            if (m_highSpeedUsbPending)
                outcome->Append(GetSosHsUsbTestResults());
        }
        else if (path == Path::Cmx)
        {
            outcome->Append(GetCmxResults(selection));
        }
        return outcome->QueryInterface(results);
    });
}

HRESULT CBottomConnectorTest::ReadSeparateResultQuery()
{
    // A product need not have the setting.
    m_separateResultQuery = true;
    return UntracedBoundary([&] {
        if (const auto configuration = CProductConfiguration::Find<IVivovorUzeConfiguration>(GetSubsystemAccess()))
            configuration->ReadBool(kSeparateResultQueryKey, m_separateResultQuery);
    });
}

void CBottomConnectorTest::StartCmxTests(const CSelection& selection)
{
    if (const BYTE mask = selection.groupB.Mask())
    {
        if (m_separateResultQuery)
        {
            RunCommand(Command::GroupB, mask);
            // Its pass mask is asked for by a query of its own, so no answer is awaited for this record.
            m_started.Add(*Cmx::Request(Logger(), Command::GroupB, mask).GetData(), std::nullopt);
        }
        else
            SendOnly(Cmx::Request(Logger(), Command::GroupB, mask));
    }
    if (selection.test1005Or1006)
        SendOnly(Cmx::Request(Logger(), Command::Test1005Or1006, Test1005Or1006Parameter(*selection.test1005Or1006)));
    if (selection.test1007)
        SendOnly(Cmx::Request(Logger(), Command::Test1007));
    if (selection.test1)
        SendOnly(Cmx::Request(Logger(), Command::Test1));
}

TestResults CBottomConnectorTest::GetCmxResults(const CSelection& selection)
{
    const auto answerTo = [&](Command command, std::optional<BYTE> parameter = {}) {
        return WaitOnly(Cmx::Request(Logger(), command, parameter), CONNECTOR_E_BAD_RESULT);
    };
    const auto awaitValue = [&](Command command, std::optional<BYTE> parameter = {}) {
        return Cmx::ConfirmedValue(answerTo(command, parameter), command, CONNECTOR_E_BAD_RESULT);
    };
    // Such a test has no value: anything but its confirmation means that it failed, but an answer that the phone
    // did not finish says nothing of the test.
    const auto awaitVerdict = [&](Command command, std::optional<BYTE> parameter = {}) {
        return Cmx::Verdict(answerTo(command, parameter), command, CONNECTOR_E_BAD_RESULT) ? kPassed : kFailed;
    };

    TestResults results;
    if (const BYTE mask = selection.groupB.Mask())
    {
        const BYTE passMask =
            m_separateResultQuery ? QueryGroupResults(Command::GroupB, mask) : awaitValue(Command::GroupB, mask);
        results = selection.groupB.Results(passMask);
    }
    if (selection.test1005Or1006)
        results.push_back({*selection.test1005Or1006,
                           awaitVerdict(Command::Test1005Or1006, Test1005Or1006Parameter(*selection.test1005Or1006))});
    if (selection.test1007)
        results.push_back({kTest1007, Test1007Result(awaitValue(Command::Test1007))});
    if (selection.test1)
        results.push_back({kTest1, awaitVerdict(Command::Test1)});
    return results;
}

// The modem keeps the pass mask of its last run of the group, which may be another client's or another phone's: it is
// asked for only when the last Execute ran the group with these very tests.
BYTE CBottomConnectorTest::QueryGroupResults(Command group, BYTE mask)
{
    auto asked = Cmx::Request(Logger(), group, mask);
    EnsureHr(m_started.Asked(asked), CONNECTOR_E_BAD_RESULT);
    return RunGroup(group, mask | kQueryResults, CONNECTOR_E_BAD_RESULT);
}
