// The two outcomes of the USB test: as the phone reports them, and as the client gets them.
#pragma once

#include "idl/bottomconnector.h"
#include "pj_common/feature.h"
#include "pj_common/phone.h"

#include <atomic>
#include <optional>

// Reported on the stream library's thread and awaited on the client's. What one phone reported is no outcome for the
// next.
class CUsbOutcome
{
public:
    static constexpr LONG kUnknown = -1;

    explicit CUsbOutcome(const CPhone& phone) : m_state(phone) {}

    // For the phone that was at hand when the indication came.
    void Report(CPhone::Moment sender, LONG state);
    void Reset() { ResetEvent(m_reported.get()); }
    // The state that this phone reported since the last reset, or none after the time-out. An event that could not be
    // made, or a wait that fails, throws the system's error: the client must not read an outcome that nobody reported.
    std::optional<LONG> Await(DWORD timeout) const;

private:
    const CKernelHandle m_reported{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    const DWORD m_creationError = m_reported ? ERROR_SUCCESS : GetLastError();
    CProductValue<LONG> m_state;
};

class CUsbTestResults : public CResultObject, public CDualInterfaces<IUsbTestResults>
{
public:
    STDMETHODIMP get_BootUp(LONG* state) override;
    STDMETHODIMP get_PowerOn(LONG* state) override;

    void SetBootUp(LONG state) { m_bootUp = state; }
    void SetPowerOn(LONG state) { m_powerOn = state; }

private:
    LONG m_bootUp = CUsbOutcome::kUnknown;
    LONG m_powerOn = CUsbOutcome::kUnknown;
};
