#include "pj_hardwaretest_impl/bottomconnector/connectoritems.h"

void CConnectorItem::HandOut(LONG value, LONG* out, HRESULT notSet) const
{
    EnsureHr(out != nullptr, CONNECTOR_E_NULL_POINTER);
    Require(value != kNotSet, notSet, {.inserts = {}, .logged = false});
    *out = value;
}

STDMETHODIMP CBottomConnectorItem::get_TestId(LONG* testId)
{
    return Boundary("CBottomConnectorItem::get_TestId", [&] {
        LogText(CTextLogRecord("CBottomConnectorItem::get_TestId Test id start: ") << m_values.id);
        HandOut(m_values.id, testId, CONNECTOR_E_BAD_TEST_ID);
        LogText(CTextLogRecord("CBottomConnectorItem::get_TestId Test id end: ") << *testId);
    });
}

STDMETHODIMP CBottomConnectorItem::get_TestResult(LONG* testResult)
{
    return Boundary("CBottomConnectorItem::get_TestResult",
                    [&] { HandOut(m_values.code, testResult, CONNECTOR_E_NO_RESULT); });
}

STDMETHODIMP CBottomConnectorItem2::get_TestId(LONG* testId)
{
    return Boundary("CBottomConnectorItem2::get_TestId",
                    [&] { HandOut(m_values.id, testId, CONNECTOR_E_BAD_TEST_ID); });
}

STDMETHODIMP CBottomConnectorItem2::get_TestResult(LONG* testResult)
{
    return Boundary("CBottomConnectorItem2::get_TestResult",
                    [&] { HandOut(m_values.code, testResult, CONNECTOR_E_NO_RESULT); });
}
