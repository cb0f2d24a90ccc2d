// Writes and reads the phone's boot mode on the application-processor test server.
#pragma once

#include "idl/bootmode.h"
#include "pj_common/feature.h"
#include "pj_hardwaretest_impl/shared/pj_securitycheck_impl.h"

class CBootMode : public CVivovorUzeFeature<CBootMode>,
                  public CDualInterfaces<IBootMode>,
                  public IConnectionPointContainerImpl<IBootModeEvents>,
                  public CSecurityCheckClientImpl
{
public:
    CBootMode() : CSecurityCheckClientImpl(static_cast<CFeature&>(*this)) {}

    STDMETHODIMP Write(LONG mode) override;
    STDMETHODIMP Read(LONG* mode) override;
    STDMETHODIMP put_UsbFlashMode(VARIANT_BOOL enabled) override;

private:
    CExchange ExchangeBootMode(BYTE operation, BYTE mode, bool usbFlashMode);

    bool m_usbFlashMode = false;
};
