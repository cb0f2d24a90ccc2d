#include "pj_hardwaretest_impl/bottomconnector/usbtestresults.h"

#include "messages/bottomconnector.h"

namespace
{

// A system call that failed without saying why has failed all the same.
HRESULT Win32Failure(DWORD error)
{
    return error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

} // namespace

void CUsbOutcome::Report(CPhone::Moment sender, LONG state)
{
    m_state.Keep(sender, state);
    SetEvent(m_reported.get());
}

std::optional<LONG> CUsbOutcome::Await(DWORD timeout) const
{
    EnsureHr(m_reported != nullptr, Win32Failure(m_creationError));
    const DWORD wait = WaitForSingleObject(m_reported.get(), timeout);
    if (wait == WAIT_TIMEOUT)
        return std::nullopt;
    EnsureHr(wait == WAIT_OBJECT_0, Win32Failure(GetLastError()));
    return m_state.Get();
}

STDMETHODIMP CUsbTestResults::get_BootUp(LONG* state)
{
    return GetProperty("CUsbTestResults::get_BootUp", state, m_bootUp, CONNECTOR_E_NULL_POINTER);
}

STDMETHODIMP CUsbTestResults::get_PowerOn(LONG* state)
{
    return GetProperty("CUsbTestResults::get_PowerOn", state, m_powerOn, CONNECTOR_E_NULL_POINTER);
}
