#include "pj_hardwaretest_impl/bottomconnector/usbtestresults.h"

#include "messages/bottomconnector.h"

void CUsbOutcome::Report(LONG state)
{
    m_state = state;
    SetEvent(m_reported.get());
}

std::optional<LONG> CUsbOutcome::Await(DWORD timeout) const
{
    const DWORD wait = WaitForSingleObject(m_reported.get(), timeout);
    if (wait == WAIT_TIMEOUT)
        return std::nullopt;
    return wait == WAIT_OBJECT_0 ? m_state.load() : kUnknown;
}

STDMETHODIMP CUsbTestResults::get_BootUp(LONG* state)
{
    return GetProperty("CUsbTestResults::get_BootUp", state, m_bootUp, CONNECTOR_E_NULL_POINTER);
}

STDMETHODIMP CUsbTestResults::get_PowerOn(LONG* state)
{
    return GetProperty("CUsbTestResults::get_PowerOn", state, m_powerOn, CONNECTOR_E_NULL_POINTER);
}
