// Calibrates the phone's fingerprint sensor on the application-processor test server.
#pragma once

#include "idl/fingerprintsensor.h"
#include "pj_common/feature.h"

class CFingerPrintSensor : public CVivovorUzeFeature<CFingerPrintSensor>,
                           public CDualInterfaces<IFingerPrintSensor>,
                           public IConnectionPointContainerImpl<IFingerPrintSensorEvents>
{
public:
    STDMETHODIMP Calibrate() override;
};
