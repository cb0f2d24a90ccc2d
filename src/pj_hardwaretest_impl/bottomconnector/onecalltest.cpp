// IBottomConnectorTest: runs tests on both sides of the phone in one call, whatever the product is.
#include "pj_hardwaretest_impl/bottomconnector/bottomconnectortest.h"
#include "pj_hardwaretest_impl/bottomconnector/connectoritems.h"

using namespace Connector;

namespace
{

constexpr CTestGroup::Test kGroupA[] = {{0x1001, 5}, {0x1002, 6}, {0x1004, 7}, {0x1008, 8}};
constexpr CTestGroup::Test kGroupB[] = {{0x2001, 9}, {0x2002, 10}, {0x2004, 11}};

constexpr BYTE kTestModeOff = 0;
constexpr BYTE kTestModeOn = 1;

} // namespace

STDMETHODIMP CBottomConnectorTest::Run(IBottomConnectorItems* tests, IBottomConnectorItems** results)
{
    return Boundary("CBottomConnectorTest::Run", [&] {
        RequireOut(results, CONNECTOR_E_NULL_POINTER);
        EnsureHr(tests != nullptr, CONNECTOR_E_NULL_POINTER);
        const auto outcome = CComObject<CBottomConnectorItems>::Create();

        TestIds sosTests;
        CTestGroup groupA(kGroupA), groupB(kGroupB);
        const CTestIdReader<IBottomConnectorItems, IBottomConnectorItem> ids(*tests);
        ids.SelectEach([&](LONG id) {
            if (id != kAllTests && id != kTest1 && id != kTest2)
                return groupA.Select(id) || groupB.Select(id);
            sosTests.push_back(id);
            return true;
        });

        if (ids.IsEmpty() || !sosTests.empty())
            outcome->Append(SendAndWaitSosResponse(sosTests));
        if (groupA.Mask())
            outcome->Append(groupA.Results(RunGroup(Cmx::Command::GroupA, groupA.Mask(), CONNECTOR_E_NOT_CONFIRMED)));
        if (groupB.Mask())
            outcome->Append(groupB.Results(RunGroup(Cmx::Command::GroupB, groupB.Mask(), CONNECTOR_E_NOT_CONFIRMED)));
        return outcome->QueryInterface(results);
    });
}

STDMETHODIMP CBottomConnectorTest::CreateConnectorItems(IBottomConnectorItems** items)
{
    return Boundary("CBottomConnectorTest::CreateConnectorItems", [&] {
        // Not RequireOut: an object that was never wired says so first, and a null argument is the E_POINTER that
        // the creation gives back, unreported.
        ClearOut(items);
        ISubsystemAccess* const access = GetSubsystemAccess();
        return items ? CreateResultObject<CBottomConnectorItems>(access)->QueryInterface(items) : E_POINTER;
    });
}

STDMETHODIMP CBottomConnectorTest::Start()
{
    return Boundary("CBottomConnectorTest::Start", [&] { RunCommand(Cmx::Command::TestMode, kTestModeOn); });
}

STDMETHODIMP CBottomConnectorTest::Stop()
{
    return Boundary("CBottomConnectorTest::Stop", [&] { RunCommand(Cmx::Command::TestMode, kTestModeOff); });
}
