// Calibrates the pull-up resistor of the ambient light sensor: through the first interface on the Light server, or
// through the second on a phone whose Sensor server has taken that over.
#pragma once

#include "idl/pullupresistorcalibration.h"
#include "pj_hardwaretest_impl/ambientlightsensor/lightcalibration.h"

class CPullupResistorCalibration : public CLightCalibration,
                                   public CDualInterfaces<IPullupResistorCalibration, IPullupResistorCalibration2>,
                                   public IConnectionPointContainerImpl<IPullupResistorCalibrationEvents>
{
public:
    CPullupResistorCalibration();

    STDMETHODIMP Start() override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Calibrate() override;
    STDMETHODIMP Write() override;
    STDMETHODIMP get_StartLevel(LONG* level) override;
    STDMETHODIMP get_ResistorCorrection(LONG* correction) override;
    STDMETHODIMP put_ResistorCorrection(LONG correction) override;

    STDMETHODIMP Calibrate(LONG* correction) override;
    STDMETHODIMP WriteResistorCorrection(LONG correction) override;
    STDMETHODIMP ReadResistorCorrection(LONG* correction) override;

private:
    enum class Server
    {
        Light,
        Sensor,
    };

    void RequireServer(Server server);
    Server QuerySensorServerImplementation();
    Server ChooseServer();
    bool QueryHardwareType();
    void CalibrateOnLightServer();
    void WriteToLightServer();
    LONG FindRcValue(const CExchange& reply) const;

    CProductValue<Server> m_server{Phone()};
    // The client's: a calibration keeps it, and only Stop ends it.
    bool m_correctionSet = false;
};
