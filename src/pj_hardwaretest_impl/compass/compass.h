// The phone's compass and its three-axis magnetometer, on the Sensor server.
#pragma once

#include "idl/compass.h"
#include "pj_hardwaretest_impl/shared/notifyingsensor.h"
#include "pj_hardwaretest_impl/shared/pj_securitycheck_impl.h"

class CCompass : public CNotifyingSensor,
                 public CDualInterfaces<ICompass, ICompass2, ICompass3>,
                 public IConnectionPointContainerImpl<ICompassEvents>,
                 public CSecurityCheckClientImpl
{
public:
    CCompass();

    STDMETHODIMP SetMode(LONG mode) override;
    STDMETHODIMP ReadHeading(double* heading) override;
    STDMETHODIMP SetContinuousHeadingUpdate(VARIANT_BOOL enable) override;
    STDMETHODIMP ReadRawData(ICompassRawData** rawData) override;
    STDMETHODIMP ReadDeclination(LONG* declination) override;
    STDMETHODIMP WriteDeclination(LONG declination) override;
    STDMETHODIMP UnsupportedMethod(LONG) override;
    STDMETHODIMP ReadMagnetometerRawData(ICompassRawData** rawData) override;
    STDMETHODIMP RunMagnetometerSelfTest() override;
    STDMETHODIMP RunMagnetometerSelfTest(LONG* result) override;

private:
    static const CTraits kTraits;

    void OnNotification(const CNtf& notification) override;
    void FireHeading(double heading);
    HRESULT HandOutAxes(const auto& data, ICompassRawData** rawData);
};
