// Writes and reads the phone's boot mode on the application-processor test server.
#pragma once

#include "idl/bootmode.h"
#include "pj_common/feature.h"

class CBootMode : public CVivovorUzeFeature<CBootMode>,
                  public CDualInterfaces<IBootMode>,
                  public IConnectionPointContainerImpl<IBootModeEvents>
{
public:
    STDMETHODIMP Write(LONG mode) override;
    STDMETHODIMP Read(LONG* mode) override;
    STDMETHODIMP put_UsbFlashMode(VARIANT_BOOL enabled) override;

private:
    CExchange ExchangeBootMode(BYTE operation, BYTE mode, bool usbFlashMode);

    bool m_usbFlashMode = false;
};
