// The accessory server: the accessory mode, its tests and line states, and the watch for hook indications.
#pragma once

#include "idl/accessorymode.h"
#include "pj_common/feature.h"
#include "pj_productinformation_clientimpl/pj_indicationclient.h"

#include <atomic>

class CAccessoryMode : public CVivovorUzeFeature<CAccessoryMode>,
                       public CDualInterfaces<IAccessoryMode, IAccessoryMode2, IAccessoryMode3, IAccessoryMode4>,
                       public IConnectionPointContainerImpl<IAccessoryModeEvents>,
                       public CIndicationClientImpl
{
public:
    CAccessoryMode() : CIndicationClientImpl(static_cast<CWirableObject&>(*this)) {}
    ~CAccessoryMode() override;

    STDMETHODIMP GetAccessoryMode(LONG* mode) override;
    STDMETHODIMP SetTestMode(LONG mode) override;
    STDMETHODIMP StartHookIndications() override;
    STDMETHODIMP get_HookIndicationReceived(LONG* flag) override;
    STDMETHODIMP StopHookIndications() override;
    STDMETHODIMP Test(LONG testId) override;
    STDMETHODIMP ReadLineState(LONG line, LONG* state) override;
    STDMETHODIMP CalibrateCompositeVideoCable(LONG* value) override;
    STDMETHODIMP SetAccessoryConnectionState(LONG first, LONG second) override;

private:
    // Clients read the flag like a test result: 0 is the pass.
    enum HookFlag : LONG
    {
        kHookReceived = 0,
        kNoHookYet = 1,
    };

    void OnIndicationMsg(const VARIANT& message, LONG resource) override;

    // Gives the status of the test, which must be one of those that are accepted.
    BYTE ExchangeTest(LONG id, std::initializer_list<BYTE> accepted);

    std::atomic<LONG> m_hookFlag = kNoHookYet;
    bool m_started = false;
};
