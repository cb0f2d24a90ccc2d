/*
 * Calibrates the fingerprint sensor component against a scripted phone, and checks which replies
 * pass and which error code the others give. Each round scripts one reply, makes the call, and
 * then takes the traces or the logged errors, so that the next round's exact comparison sees its
 * own entries alone.
 */
#include "idl/fingerprintsensor.h"
#include "tests/support/componenttest.h"

namespace
{

constexpr char kCalibrate[] = "6A 00 01  76 08 04 00 00 00 00 00";

class FingerPrintSensorTest : public ComponentTest
{
protected:
    CComPtr<IFingerPrintSensor> sensor = host.Create<IFingerPrintSensor>(CLSID_FingerPrintSensor);
};

TEST_F(FingerPrintSensorTest, OffersItsInterfaces)
{
    ExpectDualInterfaces(sensor.Get(), {IID_IFingerPrintSensor});
    ExpectConnectionPoint(sensor.Get(), DIID_IFingerPrintSensorEvents);
}

TEST_F(FingerPrintSensorTest, PassesUnlessACountedResultIs1)
{
    // The third byte of a sub-block is its result. The second reply has its 1s in other bytes, and
    // the third has a result of 1 in a second sub-block, past the count of 1.
    for (const char* reply : {"6B 00 00", "6B 00 02  77 04 00 01  01 01 02 01", "6B 00 01  77 04 00 00  77 04 01 00"})
    {
        SCOPED_TRACE(reply);
        phone.Expect(0x58, kCalibrate).Within(5000).Reply(reply);
        EXPECT_HR(sensor->Calibrate(), S_OK);
        EXPECT_EQ(TakeTraces(), Texts{"CFingerPrintSensor::Calibrate"});
    }
}

TEST_F(FingerPrintSensorTest, FailsWithTheExchange)
{
    // The status goes before the results: the last reply has the status 4 and a result of 1, and
    // gives the status's code.
    const std::pair<const char*, Hr> cases[] = {
        {"F0 14 6A", 0x840f2000},
        {"F0 01 6A", 0x840f2000},
        {"6B 00 03  77 04 00 00  77 04 02 00  77 04 01 00", 0x840f2001},
        {"6B 01 00", 0x840f2002},
        {"F0 17 6A", 0x840f2003},
        {"6C 00 00", 0x840f2003},
        {"", 0x840f2003},
        {"6B", 0x840f2003},
        {"6B 00", 0x840f2003},
        {"6B 00 01  77 04", 0x840f2003},
        {"6B 00 02  77 04 00 00", 0x840f2003},
        {"6B 04 01  77 04 01 00", 0x840f2004},
    };
    for (const auto& [reply, code] : cases)
    {
        SCOPED_TRACE(reply);
        phone.Expect(0x58, kCalibrate).Reply(reply);
        EXPECT_HR(sensor->Calibrate(), code);
        ExpectErrorShowsExchange("Application-processor test server", reply);
        EXPECT_EQ(TakeLoggedErrors(), std::vector{code});
    }
}

} // namespace
