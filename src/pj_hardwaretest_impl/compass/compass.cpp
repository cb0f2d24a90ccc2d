#include "pj_hardwaretest_impl/compass/compass.h"

#include "messages/compass.h"
#include "pj_hardwaretest_impl/compass/compassrawdata.h"

#include <algorithm>

using namespace Rvt::ServerApi::Sensor;

namespace
{

constexpr BYTE kCompass = 1;
constexpr BYTE kMagnetometer = 6;

constexpr BYTE kUnitData = 0;
constexpr BYTE kRawData = 1;
constexpr BYTE kSettingData = 2;

constexpr LONG kModes[] = {0, 3, 6, 7};
constexpr LONG kLargestDeclination = 180;
constexpr Rvt::ServerApi::CXelVersion kDeclinationVersion(1, 2);
constexpr double kDegreesPerUnit = 0.1;
constexpr BYTE kLastSelfTestResult = 4;

constexpr DISPID kHeadingEvent = 1;

constexpr CStatusMap StatusToHresult{{{1, COMPASS_E_STATUS_1}, {2, COMPASS_E_STATUS_2}}, COMPASS_E_FAILED};

constexpr CStatusMap SensorDataStatusToHresult{{{1, COMPASS_E_STATUS_1},
                                                {2, COMPASS_E_DATA_STATUS_2},
                                                {3, COMPASS_E_DATA_STATUS_3},
                                                {4, COMPASS_E_DATA_STATUS_4},
                                                {5, COMPASS_E_DATA_STATUS_5},
                                                {6, S_OK},
                                                {7, COMPASS_E_DATA_STATUS_7},
                                                {8, COMPASS_E_DATA_STATUS_8},
                                                {9, COMPASS_E_DATA_STATUS_9},
                                                {10, COMPASS_E_DATA_STATUS_10},
                                                {11, COMPASS_E_DATA_STATUS_11},
                                                {12, COMPASS_E_DATA_STATUS_12},
                                                {13, COMPASS_E_DATA_STATUS_13},
                                                {14, COMPASS_E_DATA_STATUS_14}},
                                               COMPASS_E_FAILED};

// The sub-block, unless the phone has marked its data as not usable.
template <class Block>
const Block& Usable(const CExchange& reply, const Block& data)
{
    reply.RequireStatus(data.GetFirstField(), SensorDataStatusToHresult);
    return data;
}

double HeadingOf(const CCompassUnitDataSb_001_000& data)
{
    return data.GetHeading() * kDegreesPerUnit;
}

CSelftestReq MagnetometerSelfTest()
{
    CSelftestReq request;
    request.SetFirstFieldNoFlag(kMagnetometer);
    return request;
}

} // namespace

constinit const CCompass::CTraits CCompass::kTraits{
    .sensor = kCompass,
    .statusToHresult = StatusToHresult,
    .streamName = L"Compass",
    .releaseStreamsTrace = "CCompass::ReleaseStreams",
    .onDataReceivedTrace = "CCompass::OnDataReceived",
};

CCompass::CCompass()
    : CNotifyingSensor(CLogSource::Next<CCompass>(), kTraits), CSecurityCheckClientImpl(static_cast<CFeature&>(*this))
{
}

STDMETHODIMP CCompass::SetMode(LONG mode)
{
    return Boundary("CCompass::SetMode", [&] {
        EnsureHr(std::ranges::count(kModes, mode) != 0, COMPASS_E_BAD_ARGUMENT);
        CSetReq request;
        request.SetFirstFieldOfTwoFlagged(kCompass);
        request.SetSecondFieldOfTwoFlagged(mode);
        Ask(request, CSetResp());
    });
}

STDMETHODIMP CCompass::ReadHeading(double* heading)
{
    // A sink may drop the client's last reference, and the boundary needs the object until it has ended.
    const auto alive = KeepAlive();
    return Boundary("CCompass::ReadHeading", [&] {
        RequireOut(heading, COMPASS_E_NULL_POINTER);
        CReadResp response;
        const auto reply = ReadDataSet(kCompass, kUnitData, response);
        reply.Require(response.GetCompassUnitDataSb_001_000Count() == 1, COMPASS_E_SUB_BLOCK_COUNT);
        *heading = HeadingOf(Usable(reply, response.GetCompassUnitDataSb_001_000(0)));
        FireHeading(*heading);
    });
}

STDMETHODIMP CCompass::SetContinuousHeadingUpdate(VARIANT_BOOL enable)
{
    return Boundary("CCompass::SetContinuousHeadingUpdate", [&] { SwitchNotifications(enable != VARIANT_FALSE); });
}

HRESULT CCompass::HandOutAxes(const auto& data, ICompassRawData** rawData)
{
    const auto axes = CreateResultObject<CCompassRawData>(GetSubsystemAccess());
    axes->put_XAxis(data.GetXAxis());
    axes->put_YAxis(data.GetYAxis());
    axes->put_ZAxis(data.GetZAxis());
    return axes->QueryInterface(rawData);
}

STDMETHODIMP CCompass::ReadRawData(ICompassRawData** rawData)
{
    return Boundary("CCompass::ReadRawData", [&] {
        RequireOut(rawData, COMPASS_E_NULL_POINTER);
        CReadResp response;
        const auto reply = ReadDataSet(kCompass, kRawData, response);
        reply.RequireWithoutFrames(response.GetCompassRawDataSb_001_000Count() == 1, COMPASS_E_SUB_BLOCK_COUNT);
        return HandOutAxes(Usable(reply, response.GetCompassRawDataSb_001_000(0)), rawData);
    });
}

STDMETHODIMP CCompass::ReadMagnetometerRawData(ICompassRawData** rawData)
{
    return Boundary("CCompass::ReadMagnetometerRawData", [&] {
        RequireOut(rawData, COMPASS_E_NULL_POINTER);
        CReadResp response;
        const auto reply = ReadDataSet(kMagnetometer, kRawData, response);
        reply.RequireWithoutFrames(response.GetCompass3dRawDataSb_005_000Count() == 1, COMPASS_E_SUB_BLOCK_COUNT);
        return HandOutAxes(Usable(reply, response.GetCompass3dRawDataSb_005_000(0)), rawData);
    });
}

STDMETHODIMP CCompass::ReadDeclination(LONG* declination)
{
    return Boundary("CCompass::ReadDeclination", [&] {
        RequireOut(declination, COMPASS_E_NULL_POINTER);
        CReadResp response;
        response.SetXelVersion(kDeclinationVersion);
        const auto reply = ReadDataSet(kCompass, kSettingData, response);
        reply.RequireWithoutFrames(response.GetCompassSettingDataSb_001_002Count() == 1, COMPASS_E_SUB_BLOCK_COUNT);
        *declination = Usable(reply, response.GetCompassSettingDataSb_001_002(0)).GetDeclination();
    });
}

STDMETHODIMP CCompass::WriteDeclination(LONG declination)
{
    return Boundary("CCompass::WriteDeclination", [&] {
        RequireWriteRights();
        EnsureHr(declination >= -kLargestDeclination && declination <= kLargestDeclination, COMPASS_E_BAD_ARGUMENT);
        CCompassSettingDataSb_001_002 setting;
        setting.SetSecondFieldOfThree(declination);
        setting.SetThirdFieldOfThree(0);
        CWriteReq request;
        request.SetFirstFieldNoFlag(kCompass);
        request.AddCompassSettingDataSb_001_002(setting);
        Ask(request, CWriteResp());
    });
}

STDMETHODIMP CCompass::UnsupportedMethod(LONG)
{
    return Error(COMPASS_E_NOT_SUPPORTED);
}

STDMETHODIMP CCompass::RunMagnetometerSelfTest()
{
    return Boundary("CCompass::RunMagnetometerSelfTest", [&] { Ask(MagnetometerSelfTest(), CSelftestResp()); });
}

STDMETHODIMP CCompass::RunMagnetometerSelfTest(LONG* result)
{
    return Boundary("CCompass::RunMagnetometerSelfTest", [&] {
        if (!result)
            ThrowHr(COMPASS_E_NULL_POINTER);
        CSelftestResp response;
        const auto reply = Exchange(MagnetometerSelfTest(), response);
        reply.Require(response.GetFirstField() <= kLastSelfTestResult, COMPASS_E_FAILED);
        *result = response.GetFirstField();
    });
}

void CCompass::OnNotification(const CNtf& notification)
{
    if (notification.GetCompassUnitDataSb_001_000Count() == 1)
        FireHeading(HeadingOf(notification.GetCompassUnitDataSb_001_000(0)));
}

void CCompass::FireHeading(double heading)
{
    Fire(kHeadingEvent, CComVariant(heading));
}
