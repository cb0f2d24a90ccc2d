// Calibrates the ambient light sensor on whichever server the product has. The first interface is the Light server's
// calibration against one level; the second works with lists of values, on all three servers.
#pragma once

#include "idl/ambientlightsensorcalibration.h"
#include "pj_hardwaretest_impl/ambientlightsensor/lightcalibration.h"

#include <optional>

class CAmbientLightSensorCalibration
    : public CLightCalibration,
      public CDualInterfaces<IAmbientLightSensorCalibration2, IAmbientLightSensorCalibration>,
      public IConnectionPointContainerImpl<IAmbientLightSensorCalibrationEvents>
{
public:
    CAmbientLightSensorCalibration();

    STDMETHODIMP Start() override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Calibrate() override;
    STDMETHODIMP Write() override;
    STDMETHODIMP get_ReferenceLevel(LONG* level) override;
    STDMETHODIMP put_ReferenceLevel(LONG level) override;
    STDMETHODIMP get_StartLevel(LONG* level) override;
    STDMETHODIMP get_CalculatedCoefficient(float* coefficient) override;
    STDMETHODIMP WriteCorrectionCoefficient(LONG coefficient) override;
    STDMETHODIMP get_Iphoto(LONG* current) override;

    STDMETHODIMP get_HardwareType(LONG* type) override;
    STDMETHODIMP ReadReferenceValues(IAmbientLightSensorValues** values) override;
    STDMETHODIMP Calibrate(IAmbientLightSensorValues* input, IAmbientLightSensorValues** result) override;
    STDMETHODIMP ReadSensorValues(IAmbientLightSensorValues** values) override;
    STDMETHODIMP WriteSensorValues(IAmbientLightSensorValues* values) override;
    STDMETHODIMP CreateSensorValues(IAmbientLightSensorValues** values) override;
    STDMETHODIMP get_ManufacturerId(LONG* id) override;

private:
    using Operation = ApeSensor::Operation;
    using Values = std::span<const ApeSensor::Value>;

    enum class Server
    {
        Automatic,
        Ape,
        Sensor,
        Light,
    };

    // Hardware types: two of the Light server, and one of the Sensor server.
    static constexpr LONG kClassicHardware = 1;
    static constexpr LONG kMurrelHardware = 2;
    static constexpr LONG kHardwareWithManufacturer = 4;

    // The choice of the server: serverchoice.cpp
    Server QueryServerImplementation();
    void ChooseServer();
    Server ReadRvtApiConfiguration() const;
    Server DetectServer();
    bool QueryLightServerImplementation();
    void QueryLightHardwareType();
    bool AskLightHardwareType();
    void QuerySensorHardwareType();
    HRESULT ProbeSensorHardwareType();
    void TakeSensorHardwareType(const CExchange& reply);
    void QueryApeHardwareType();

    // The calibration against one level
    void RequireLightServer();
    void CalibrateOnLightServer();
    void WriteCorrectionCoefficientToLightServer(LONG coefficient);

    // The lists of values: valueexchanges.cpp
    void CalibrateValuesOnLightServer(Values input, IAmbientLightSensorValues& result);
    void CalibrateMurrelOnLightServer(Values input, IAmbientLightSensorValues& result);
    void WriteCoefficients(Values values);
    void BeginReading(IAmbientLightSensorValues** values);
    void ReadDataSet(BYTE dataSet, bool isOptional, IAmbientLightSensorValues& values);
    CExchange ExchangeValues(Operation operation, Values values);
    void TakeValues(const CExchange& reply, IAmbientLightSensorValues& values) const;
    CStartedRequest SendApeSensorReadReq(BYTE dataSet);
    CStartedRequest SendApeSensorCalibrateRequest(Operation operation, Values values);
    CExchange ReceiveApeSensorReadResp(const CStartedRequest& request);
    void GetSensorValues(const CExchange& reply, IAmbientLightSensorValues& values) const;
    void GetApeSensorValues(const CExchange& reply, IAmbientLightSensorValues& values) const;

    Server m_server = Server::Automatic;
    bool m_isLegacyLightServer = false; // it does not know the request for the hardware type
    LONG m_hardwareType = 0;
    LONG m_manufacturerId = 0;

    std::optional<LONG> m_referenceLevel;
    LONG m_startLevel = 0;
    float m_coefficient = 0;
    LONG m_photoCurrent = 0;
};
