// The two outcomes of the USB test: as the phone reports them, and as the client gets them.
#pragma once

#include "idl/bottomconnector.h"
#include "pj_common/feature.h"

#include <atomic>
#include <optional>

// Reported on the stream library's thread and awaited on the client's.
class CUsbOutcome
{
public:
    static constexpr LONG kUnknown = -1;

    void Report(LONG state);
    void Reset() { ResetEvent(m_reported.get()); }
    // The state reported since the last reset; none after the time-out, and kUnknown when the wait itself fails.
    std::optional<LONG> Await(DWORD timeout) const;

private:
    const CKernelHandle m_reported{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::atomic<LONG> m_state = kUnknown;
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
