#include "pj_hardwaretest_impl/fingerprintsensor/fingerprintsensor.h"

#include "messages/fingerprintsensor.h"
#include "pj_hardwaretest_impl/shared/apesensor.h"

using namespace ApeSensor;

namespace
{

// No other status of a result is a failure.
constexpr BYTE kCalibrationFailed = 1;

constexpr CStatusMap StatusToHresult{{{4, FINGERPRINT_E_STATUS_4}}, FINGERPRINT_E_FAILED};

} // namespace

STDMETHODIMP CFingerPrintSensor::Calibrate()
{
    return Boundary("CFingerPrintSensor::Calibrate", [&] {
        const auto reply =
            Exchange(CalibrateRequest(Logger(), kFingerprint, kCalibrate), FINGERPRINT_E_UNEXPECTED_REPLY);
        reply.RequireMessage(kSensorResp, FINGERPRINT_E_NOT_SUPPORTED);
        reply.RequireStatus(StatusToHresult);
        // A reply without its count of results reports no calibration.
        for (CSubBlockCursor cursor(reply, kFirstResultOffset, reply.RequiredByte(kResultCountOffset)); !cursor.AtEnd();
             cursor.Skip(kResultSize))
        {
            const BYTE status = cursor.Block().RequiredByte(kResultStatusOffset);
            reply.Require(status != kCalibrationFailed, FINGERPRINT_E_CALIBRATION_FAILED);
        }
    });
}
