// What the calibrations of the ambient light sensor and of its pull-up resistor share: a server that is chosen once
// for each product, the Start-Calibrate-Write-Stop sequence of the Light server, and the Sensor server's exchanges.
#pragma once

#include "pj_common/errors/exceptions.h"
#include "pj_common/feature.h"
#include "pj_hardwaretest_impl/ambientlightsensor/sensorserver.h"
#include "pj_hardwaretest_impl/shared/pj_securitycheck_impl.h"
#include "pj_productinformation_clientimpl/pj_productdetectionclient.h"

#include <functional>

class CLightCalibration : public CFeature, public CProductDetectionClientImpl, public CSecurityCheckClientImpl
{
protected:
    // Each class traces the shared operations under its own name.
    struct CTraceNames
    {
        const char* sendSensorReadReq;
        const char* sendSensorCalibrateRequest;
        const char* receiveSensorResp;
    };

    enum CalibValueKind : BYTE
    {
        kResistorCorrection = 1,
        kCorrectionCoefficient = 2,
    };

    // In place of a value, it has the Light server store the result of its own calibration.
    static constexpr BYTE kPhonesOwnResult = 0;

    // What a calibration on the Light server gave. Each object fills the fields that its calibration's reply carries.
    struct CCalibration
    {
        LONG startLevel = 0;
        float coefficient = 0;
        LONG photoCurrent = 0;
        BYTE resistorCorrection = 0;
    };

    CLightCalibration(CLogSource source, const CTraceNames& traceNames);

    // The server, and what the object learnt of the phone as it chose it, are chosen once for each phone: a choice
    // that throws is made again the next time, and so is one during which the product changes.
    template <class Choice>
    Choice ChooseOnce(CProductValue<Choice>& chosen, const auto& choose)
    {
        return *chosen.Choose([&] { return std::optional<Choice>(choose()); });
    }

    void StartSequence();
    void StopSequence();
    // The phone that a calibration measures is taken before its exchange.
    CPhone::Moment PhoneAtHand() const { return m_calibrated.Now(); }
    void MarkCalibrated(CPhone::Moment phone, const CCalibration& results) { m_calibrated.Keep(phone, results); }
    // Exchanges a calibration request. Once it has gone out, the phone runs the calibration, and the results of the
    // one before end, whatever comes back; a request that was not sent keeps them.
    template <std::derived_from<CMessageInterface> Response>
    void RunCalibration(auto&& request, Response& response)
    {
        try
        {
            Exchange(request, response);
        }
        catch (const Rvt::CUnsentRequestException&)
        {
            throw;
        }
        catch (...)
        {
            m_calibrated.Forget();
            throw;
        }
    }
    void RequireStarted() const;
    // The results of the last calibration of the phone at hand.
    CCalibration RequireCalibrated() const;
    // The check of a getter of a calibration result.
    CCalibration RequireResult(const void* out) const;
    // The client's own value in place of the phone's, kept as the results are.
    void ReplaceResistorCorrection(BYTE correction);

    // Gives the exchange, whose status the caller checks.
    [[nodiscard]] CExchange SaveCalibValue(CalibValueKind kind, BYTE value);
    static void RequireAccepted(const CExchange& reply);

    // A Sensor reply is the message that carries the request's resource and transaction id, judged by its id.
    CStartedRequest SendSensorReadReq(BYTE dataSet);
    CStartedRequest SendSensorCalibrateRequest(SensorServer::Operation operation,
                                               std::span<const SensorServer::Value> values);
    CExchange ReceiveSensorResp(const CStartedRequest& request, BYTE messageId);

    CExchange ReadOnSensorServer(BYTE dataSet);
    // Reads a data set for the choice of the server. A request that could not be sent was never heard by the phone and
    // fails the choice, and so does a reply that is cut; the phone's silence or a reply that `take` or the wait
    // refuses is reported, and its code given back for the choice (RefusalOf).
    HRESULT ProbeSensorServer(BYTE dataSet, const std::function<void(const CExchange&)>& take);
    CExchange CalibrateOnSensorServer(SensorServer::Operation operation, std::span<const SensorServer::Value> values);

    // The reply to the request, which must have this id and report success.
    CExchange WaitUntilAccepted(const CStartedRequest& request, BYTE messageId);

private:
    void InitializeFeature() override;

    const CTraceNames m_traceNames;
    bool m_started = false;
    // The results of a calibration belong to the phone that made it: another phone must not be given them, nor store
    // them, and one that restarted has lost them.
    CConnectedPhoneValue<CCalibration> m_calibrated{Phone()};
};
