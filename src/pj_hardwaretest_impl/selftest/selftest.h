// Lists, runs and reads the phone's self tests. A phone of generation QD1 has the tests of its chip set instead, which
// count as one test (infineonselftests.cpp).
#pragma once

#include "idl/selftest.h"
#include "pj_common/feature.h"
#include "pj_hardwaretest_impl/selftest/selftestmessages.h"

class CKzp4Library;
struct IConnectionPortDescription;

class CSelfTest : public CVivovorUzeFeature<CSelfTest>,
                  public CDualInterfaces<ISelfTest, ISelfTest2, ISelfTest3, ISelfTest4, IConfigureTimeout>,
                  public CConnectionPointContainer
{
public:
    STDMETHODIMP RunTests(LONG testType, VARIANT* results) override;
    STDMETHODIMP RunListedTests(VARIANT testIds, VARIANT* results) override;
    STDMETHODIMP RunDetailedTest(LONG testId, LONG* status, VARIANT* details) override;
    STDMETHODIMP ReadTestIDs(LONG testType, VARIANT* testIds) override;
    STDMETHODIMP ReadTestNames(LONG testType, VARIANT* names) override;
    STDMETHODIMP ReadListedTestNames(VARIANT testIds, VARIANT* names) override;
    STDMETHODIMP ReadTestResults(LONG testType, VARIANT* results) override;
    STDMETHODIMP ReadListedTestResults(VARIANT testIds, VARIANT* results) override;
    STDMETHODIMP StartTests(LONG testType) override;
    STDMETHODIMP WaitTestResults(VARIANT* results) override;
    STDMETHODIMP StartListedTests(VARIANT testIds) override;
    STDMETHODIMP get_ConfigureTimeout(IConfigureTimeout** settings) override;
    STDMETHODIMP ReadTestExtendedName(LONG testId, ITestExtendedName** name) override;
    STDMETHODIMP get_Timeout(LONG index, LONG* milliseconds) override;
    STDMETHODIMP put_Timeout(LONG index, LONG milliseconds) override;

private:
    using Results = SelfTestMessages::Results;
    using Ids = std::span<const BYTE>;

    // Bit i stands for the chip set's test i.
    struct CTestMasks
    {
        DWORD selected;
        DWORD passed;
    };

    bool IsQd1();
    Results InfineonResults();

    Results RunSelfTest(BYTE type);
    Results RunListedTest(Ids ids);
    Results ReadAllSelfTestStatus(BYTE type);
    Results ReadSelfTestStatus(Ids ids);

    // One for each exchange. They throw their codes unreported.
    void StartSelfTest(BYTE type, Ids ids);
    SelfTestMessages::CResultsReply RunTest(BYTE type, Ids ids, std::size_t room);
    SelfTestMessages::CResultsReply ReadResult(BYTE type, Ids ids, std::size_t room);
    ByteVector ReadStIDList(BYTE type);
    SelfTestMessages::Names ReadSelfTestNames(BYTE type, Ids ids);
    SelfTestMessages::CDetailedRunReply RunDetailed(BYTE id);
    const CExchange& Ask(CMessage request);

    // Runs an operation, and passes what it throws through ErrorWithDetails.
    template <class Operation>
    std::invoke_result_t<Operation> WithDetails(Operation operation);
    HRESULT ErrorWithDetails(HRESULT hr) const;
    // A number that does not fit its byte, refused through ErrorWithDetails as the self test's other failures are.
    class CRefusalWithDetails : public CFieldRefusal
    {
    public:
        explicit CRefusalWithDetails(const CSelfTest& test) : m_test(test) {}
        [[noreturn]] void Refuse(std::int64_t, int, bool, const CLocation& where) const override;

    private:
        const CSelfTest& m_test;
    };
    HRESULT ReportOwnError(HRESULT hr) const;

    // Whether the chip set passed.
    bool InfineonSelftests();
    LONG GetXlanePortNumber(IConnectionPortDescription& port) const;
    // Whether the voltage was switched. Every failure of the library is reported.
    bool SetChargerPlugVoltage(CKzp4Library& adapter, LONG port, LONG voltage) const;
    // Empty, and reported, when the chip set does not confirm a request. An answer cut before it has told throws the
    // unexpected-reply code, for ErrorWithDetails to report with that exchange.
    std::optional<CTestMasks> RunIfxSelftests();

    // With the self-test resource or the chip set; error texts show it.
    std::optional<CExchange> m_lastExchange;
};
