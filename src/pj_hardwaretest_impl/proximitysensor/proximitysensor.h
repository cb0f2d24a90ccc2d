// The phone's proximity sensor. A product serves it either on the Sensor server (test, hardware type, notifications)
// or on the application-processor test server (configuration, reads, calibration).
#pragma once

#include "idl/proximitysensor.h"
#include "pj_hardwaretest_impl/shared/notifyingsensor.h"
#include "pj_hardwaretest_impl/shared/pj_securitycheck_impl.h"
#include "pj_productinformation_clientimpl/pj_productdetectionclient.h"

class CProximitySensor
    : public CNotifyingSensor,
      public CDualInterfaces<IProximitySensor, IProximitySensor2, IProximitySensor3, IProximitySensor4,
                             IProximitySensor5, IProximitySensor6, IProximitySensor7>,
      public IConnectionPointContainerImpl<IProximitySensorEvents>,
      public CProductDetectionClientImpl,
      public CSecurityCheckClientImpl
{
public:
    CProximitySensor();

    STDMETHODIMP Test(IProximitySensorTestResults** results) override;
    STDMETHODIMP Read(IProximitySensorValues** values) override;
    STDMETHODIMP Read(IProximitySensorValues2** values) override;
    STDMETHODIMP CreateSensorConfigurations(IProximitySensorConfigurations** configurations) override;
    STDMETHODIMP Configure(IProximitySensorConfigurations* configurations) override;
    STDMETHODIMP CreateSensorValues(IProximitySensorValues2** values) override;
    STDMETHODIMP Calibrate(IProximitySensorValues2* values, IProximitySensorValues2** result) override;
    STDMETHODIMP WriteThreshold(LONG selector, LONG threshold) override;
    STDMETHODIMP put_ServerType(LONG serverType) override;
    STDMETHODIMP get_ServerType(LONG* serverType) override;
    STDMETHODIMP ReadHwType(IProximitySensorHwType** hwType) override;
    STDMETHODIMP Read2(VARIANT_BOOL requireConfigured, IProximitySensorValues2** values) override;
    STDMETHODIMP SubscribeForNotifications() override;
    STDMETHODIMP UnsubscribeForNotifications() override;

private:
    // A client may store any number; all but these three mean the Sensor server too.
    enum ServerType : LONG
    {
        kFromConfiguration = 1,
        kSensorServer = 2,
        kApeTestServer = 3,
    };

    static const CTraits kTraits;

    void InitializeFeature() override;
    void OnNotification(const CNtf& notification) override;

    // Gives the server type for this call.
    LONG ReadConfiguredServerType();
    void RequireServer(ServerType server);

    // A hand-built exchange that fails unless it is answered with that message and status 0.
    CExchange AskByHand(CMessage request, BYTE responseId, const CStatusMap& statusToHresult);
    template <class Values>
    void ReadValues(bool requireConfigured, Values** values);
    template <class List, class I>
    HRESULT CreateList(I** list);

    CProductValue<LONG> m_serverType{Phone()};
    CConnectedPhoneValue<bool> m_configured{Phone()};
};
