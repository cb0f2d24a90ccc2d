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

    // The server, and what it told of the sensor as it was chosen.
    struct CServerChoice
    {
        Server server = Server::Automatic;
        bool isLegacyLightServer = false; // it does not know the request for the hardware type
        LONG hardwareType = 0;
        LONG manufacturerId = 0;
    };

    // The choice of the server: serverchoice.cpp
    CServerChoice QueryServerImplementation();
    CServerChoice ChooseServer();
    Server ReadRvtApiConfiguration() const;
    Server DetectServer(CServerChoice& choice);
    bool QueryLightServerImplementation(CServerChoice& choice);
    void QueryLightHardwareType(CServerChoice& choice);
    bool AskLightHardwareType(CServerChoice& choice);
    void QuerySensorHardwareType(CServerChoice& choice);
    HRESULT ProbeSensorHardwareType(CServerChoice& choice);
    void TakeSensorHardwareType(const CExchange& reply, CServerChoice& choice);
    void QueryApeHardwareType();

    // The calibration against one level
    CServerChoice RequireLightServer();
    void CalibrateOnLightServer();
    void WriteCorrectionCoefficientToLightServer(LONG coefficient);

    // The lists of values: valueexchanges.cpp
    void CalibrateValuesOnLightServer(Values input, IAmbientLightSensorValues& result);
    void CalibrateMurrelOnLightServer(Values input, IAmbientLightSensorValues& result);
    void WriteCoefficients(Values values);
    Server BeginReading(IAmbientLightSensorValues** values);
    void ReadDataSet(Server server, BYTE dataSet, bool isOptional, IAmbientLightSensorValues& values);
    CExchange ExchangeValues(Server server, Operation operation, Values values);
    void TakeValues(Server server, const CExchange& reply, IAmbientLightSensorValues& values) const;
    CStartedRequest SendApeSensorReadReq(BYTE dataSet);
    CStartedRequest SendApeSensorCalibrateRequest(Operation operation, Values values);
    CExchange ReceiveApeSensorReadResp(const CStartedRequest& request);
    void GetSensorValues(const CExchange& reply, IAmbientLightSensorValues& values) const;
    void GetApeSensorValues(const CExchange& reply, IAmbientLightSensorValues& values) const;

    CProductValue<CServerChoice> m_choice{Phone()};
    std::optional<LONG> m_referenceLevel;
};
