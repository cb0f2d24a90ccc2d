#include "pj_hardwaretest_impl/proximitysensor/proximitysensor.h"

#include "messages/proximitysensor.h"
#include "pj_hardwaretest_impl/proximitysensor/proximitysensorresults.h"
#include "pj_hardwaretest_impl/shared/apesensor.h"
#include "pj_hardwaretest_impl/shared/productconfiguration.h"

using namespace Rvt::ServerApi::Sensor;

namespace
{

constexpr wchar_t kServerTypeKey[] = L"/ProductConfiguration/ProximitySensorConfiguration/ServerType";

constexpr DISPID kTestResultsEvent = 1;
constexpr DISPID kUnitDataEvent = 2;

// The Sensor server

constexpr BYTE kProximitySensor = 7;

constexpr BYTE kLedData = 0;
constexpr BYTE kHardwareData = 5;

constexpr BYTE kWriteReq = 0x04;
constexpr BYTE kWriteResp = 0x05;
constexpr BYTE kThresholdSubBlock = 0x20;
constexpr BYTE kThresholdSize = 4;

constexpr BYTE kLed1Active = 0x01;
constexpr BYTE kLed2Active = 0x02;
constexpr BYTE kLed3Active = 0x04;

constexpr CStatusMap SensorStatusToHresult{
    {{2, PROXIMITY_E_SENSOR_STATUS_2}, {3, PROXIMITY_E_SENSOR_STATUS_3}, {4, PROXIMITY_E_SENSOR_STATUS_4}},
    PROXIMITY_E_FAILED};
constexpr CStatusMap WriteStatusToHresult{{}, PROXIMITY_E_UNEXPECTED_REPLY};

// The application-processor test server

constexpr BYTE kDataSetsOfARead[] = {0x06, 0x00};

constexpr BYTE kConfigurationSubBlock = 0x83;
constexpr BYTE kConfigurationSize = 8;
constexpr std::size_t kMostConfigurations = UINT8_MAX;

constexpr BYTE kStateValue = 9;
constexpr BYTE kThresholdValue = 10;

constexpr CStatusMap ApeStatusToHresult{{{4, PROXIMITY_E_APE_STATUS_4}}, PROXIMITY_E_FAILED};

// The entries of a client's list, which must be one that we made.
template <class List>
auto EntriesOf(IUnknown* list, HRESULT empty, std::size_t most)
{
    const auto* own = CComObject<List>::Of(list);
    EnsureHr(own != nullptr, E_INVALIDARG);
    auto entries = own->GetEntries();
    EnsureHr(!entries.empty(), empty);
    EnsureHr(entries.size() <= most, E_INVALIDARG);
    return entries;
}

// Calls `take` with each value of the reply's results. The length bytes of the sub-blocks are not relied on. A reply
// cut before a count or a status is an unexpected reply: its missing byte would pass for "no data" or "good".
void ForEachValue(const CExchange& reply, BYTE resultId, const auto& take)
{
    using namespace ApeSensor;

    const BYTE resultCount = reply.RequiredByte(kResultCountOffset);
    EnsureHr(resultCount != 0, PROXIMITY_E_NO_DATA);
    for (CSubBlockCursor results(reply, kFirstResultOffset, resultCount); !results.AtEnd();)
    {
        const CSubBlock result = results.Block();
        reply.Require(result.RequiredByte(0) == resultId, PROXIMITY_E_UNEXPECTED_SUB_BLOCK);
        reply.Require(result.RequiredByte(kResultStatusOffset) == 0, PROXIMITY_E_BAD_DATA);
        const BYTE valueCount = result.RequiredByte(kValueCountOffset);
        EnsureHr(valueCount != 0, PROXIMITY_E_NO_DATA);
        for (CSubBlockCursor values(reply, result.Start() + kResultSize, valueCount); !values.AtEnd();
             values.Skip(kValueSize))
        {
            const CSubBlock value = values.Block();
            reply.Require(value.RequiredByte(0) == kValueSubBlock, PROXIMITY_E_UNEXPECTED_SUB_BLOCK);
            EnsureHr(value.RequiredByte(kValueStatusOffset) == 0, PROXIMITY_E_BAD_DATA);
            take(value.RequiredByte(kValueTypeOffset), static_cast<LONG>(value.RequiredDword(kValueOffset)));
        }
        // Each result is followed by its values.
        results.Skip(kResultSize + valueCount * kValueSize);
    }
}

void Fill(CProximitySensorTestResults& results, const CProximityDataSb_005_008& data)
{
    results.SetStatus(data.GetFirstField());
    results.SetLedCount(data.GetNLeds());
    results.SetLed1Value(data.GetValueLed1());
    results.SetLed2Value(data.GetValueLed2());
    results.SetLed3Value(data.GetValueLed3());
}

void Fill(CProximitySensorUnitData& unitData, const CProximityUserDataSb_005_011& data)
{
    unitData.SetStatus(data.GetFirstField());
    if (data.GetActiveLeds() & kLed1Active)
        unitData.SetLed1State(data.GetStateLed1());
    if (data.GetActiveLeds() & kLed2Active)
        unitData.SetLed2State(data.GetStateLed2());
    if (data.GetActiveLeds() & kLed3Active)
        unitData.SetLed3State(data.GetStateLed3());
}

} // namespace

constinit const CProximitySensor::CTraits CProximitySensor::kTraits{
    .sensor = kProximitySensor,
    .statusToHresult = SensorStatusToHresult,
    .streamName = L"ProximitySensor",
    .releaseStreamsTrace = "CProximitySensor::ReleaseStreams",
    .onDataReceivedTrace = "CProximitySensor::OnDataReceived",
};

CProximitySensor::CProximitySensor()
    : CNotifyingSensor(CLogSource::Next<CProximitySensor>(), kTraits),
      CProductDetectionClientImpl(static_cast<CFeature&>(*this)),
      CSecurityCheckClientImpl(static_cast<CFeature&>(*this))
{
}

void CProximitySensor::InitializeFeature()
{
    GetProductDetection();
    CNotifyingSensor::InitializeFeature();
}

// The choice of the server

STDMETHODIMP CProximitySensor::put_ServerType(LONG serverType)
{
    return Boundary("CProximitySensor::put_ServerType", [&] {
        // The configuration then chooses again.
        serverType == kFromConfiguration ? m_serverType.Forget() : m_serverType.Set(serverType);
    });
}

STDMETHODIMP CProximitySensor::get_ServerType(LONG* serverType)
{
    return GetProperty("CProximitySensor::get_ServerType", serverType, m_serverType.ValueOr(kFromConfiguration),
                       PROXIMITY_E_NULL_POINTER);
}

LONG CProximitySensor::ReadConfiguredServerType()
{
    const auto trace = Trace("CProximitySensor::ReadRvtApiConfiguration");
    HRESULT hr = S_OK;
    const auto chosen = m_serverType.Choose([&]() -> std::optional<LONG> {
        const auto configuration = CProductConfiguration::Through<IVivovorUzeConfigurationEx>(GetSubsystemAccess());
        bool isApe = false;
        hr = configuration.ReadEquals(kServerTypeKey, kApeTestServerType, isApe);
        return isApe ? kApeTestServer : kSensorServer;
    });
    // A key that cannot be read fails this call, and leaves the Sensor server for the next.
    ThrowIfFailed(hr);
    return *chosen;
}

void CProximitySensor::RequireServer(ServerType server)
{
    const ServerType chosen = ReadConfiguredServerType() == kApeTestServer ? kApeTestServer : kSensorServer;
    EnsureHr(chosen == server, PROXIMITY_E_NOT_SUPPORTED);
}

CExchange CProximitySensor::AskByHand(CMessage request, BYTE responseId, const CStatusMap& statusToHresult)
{
    const auto reply = Exchange(std::move(request), PROXIMITY_E_UNEXPECTED_REPLY);
    EnsureHr(!reply.IsServerMissing(), PROXIMITY_E_NOT_SUPPORTED);
    reply.RequireMessage(responseId);
    reply.RequireStatus(statusToHresult);
    return reply;
}

// On the Sensor server

STDMETHODIMP CProximitySensor::Test(IProximitySensorTestResults** results)
{
    return Boundary("CProximitySensor::Test", [&] {
        ClearOut(results);
        RequireServer(kSensorServer);
        EnsureHr(results != nullptr, PROXIMITY_E_NULL_POINTER);

        CReadResp response;
        ReadDataSet(kProximitySensor, kLedData, response);
        const std::size_t readings = response.GetProximityDataSb_005_008Count();
        EnsureHr(readings != 0, PROXIMITY_E_NO_DATA);

        const auto object = CreateResultObject<CProximitySensorTestResults>(*this);
        for (std::size_t index = 0; index < readings; ++index)
            Fill(*object.Get(), response.GetProximityDataSb_005_008(index));
        return object->QueryInterface(results);
    });
}

STDMETHODIMP CProximitySensor::ReadHwType(IProximitySensorHwType** hwType)
{
    return Boundary("CProximitySensor::ReadHwType", [&] {
        ClearOut(hwType);
        RequireServer(kSensorServer);
        EnsureHr(hwType != nullptr, PROXIMITY_E_NULL_POINTER);

        CReadResp response;
        ReadDataSet(kProximitySensor, kHardwareData, response);
        const std::size_t manufacturers = response.GetProximityHwManufactIdInfoSb_005_008Count();
        const std::size_t types = response.GetProximityHwTypeSb_005_008Count();
        EnsureHr(manufacturers != 0 || types != 0, PROXIMITY_E_NO_DATA);

        const auto object = CreateResultObject<CProximitySensorHwType>(*this);
        for (std::size_t index = 0; index < manufacturers; ++index)
            object->SetManufacturerId(response.GetProximityHwManufactIdInfoSb_005_008(index).GetManufactId());
        for (std::size_t index = 0; index < types; ++index)
        {
            const auto& type = response.GetProximityHwTypeSb_005_008(index);
            object->SetHwType(type.GetFirstField());
            object->SetHwRevision(type.GetHwRevision());
        }
        return object->QueryInterface(hwType);
    });
}

STDMETHODIMP CProximitySensor::WriteThreshold(LONG selector, LONG threshold)
{
    return Boundary("CProximitySensor::WriteThreshold", [&] {
        RequireWriteRights();
        const BYTE fittedThreshold = Fitted<BYTE>(threshold, PROXIMITY_E_BAD_THRESHOLD);
        // Cut to a byte, it would store the threshold under another selector.
        const BYTE fittedSelector = Fitted<BYTE>(selector, PROXIMITY_E_BAD_THRESHOLD);
        XelMessageEx request(kWriteReq, kResource, Logger(), {kProximitySensor});
        request.BeginSubBlocks();
        request.AddSubBlock(kThresholdSubBlock, kThresholdSize);
        request.AppendByte(fittedSelector);
        request.AppendByte(fittedThreshold);
        AskByHand(request, kWriteResp, WriteStatusToHresult);
    });
}

STDMETHODIMP CProximitySensor::SubscribeForNotifications()
{
    return Boundary("CProximitySensor::SubscribeForNotifications", [&] {
        RequireServer(kSensorServer);
        SwitchNotifications(true);
    });
}

STDMETHODIMP CProximitySensor::UnsubscribeForNotifications()
{
    return Boundary("CProximitySensor::UnsubscribeForNotifications", [&] {
        RequireServer(kSensorServer);
        SwitchNotifications(false);
    });
}

void CProximitySensor::OnNotification(const CNtf& notification)
{
    if (notification.GetProximityDataSb_005_008Count() == 1)
    {
        const auto results = CreateResultObject<CProximitySensorTestResults>(*this);
        Fill(*results.Get(), notification.GetProximityDataSb_005_008(0));
        Fire(kTestResultsEvent, CComVariant(results.Get()));
    }
    if (notification.GetProximityUSerDataSb_005_011Count() == 1)
    {
        const auto unitData = CreateResultObject<CProximitySensorUnitData>(*this);
        Fill(*unitData.Get(), notification.GetProximityUSerDataSb_005_011(0));
        Fire(kUnitDataEvent, CComVariant(unitData.Get()));
    }
}

// On the application-processor test server

template <class List, class I>
HRESULT CProximitySensor::CreateList(I** list)
{
    RequireOut(list, PROXIMITY_E_NULL_POINTER);
    return CreateResultObject<List>(*this)->QueryInterface(list);
}

STDMETHODIMP CProximitySensor::CreateSensorConfigurations(IProximitySensorConfigurations** configurations)
{
    return Boundary("CProximitySensor::CreateSensorConfigurations",
                    [&] { return CreateList<CProximitySensorConfigurations>(configurations); });
}

STDMETHODIMP CProximitySensor::CreateSensorValues(IProximitySensorValues2** values)
{
    return Boundary("CProximitySensor::CreateSensorValues", [&] { return CreateList<CProximitySensorValues>(values); });
}

STDMETHODIMP CProximitySensor::Configure(IProximitySensorConfigurations* configurations)
{
    return Boundary("CProximitySensor::Configure", [&] {
        RequireServer(kApeTestServer);
        EnsureHr(configurations != nullptr, PROXIMITY_E_NULL_POINTER);
        const auto entries = EntriesOf<CProximitySensorConfigurations>(configurations, PROXIMITY_E_NO_CONFIGURATIONS,
                                                                       kMostConfigurations);

        auto request = ApeSensor::Request(Logger());
        for (const auto& [first, second] : entries)
        {
            request.AddSubBlock(kConfigurationSubBlock, kConfigurationSize);
            request.AppendByte(ApeSensor::kProximity);
            request.AppendFiller();
            request.AppendByte(Fitted<BYTE>(first));
            request.AppendByte(Fitted<BYTE>(second));
            request.AppendFillers(2);
        }
        // The phone stays configured from one call to the next, which only an object that hears of another phone, and
        // of a new connection, may keep: until the host takes the product's sink and the connection's, each Configure
        // asks for them again and fails with the host's code.
        GetProductDetection();
        RequireConnectionEvents();
        const auto phone = m_configured.Now();
        AskByHand(request, ApeSensor::kSensorResp, ApeStatusToHresult);
        m_configured.Keep(phone, true);
    });
}

STDMETHODIMP CProximitySensor::Calibrate(IProximitySensorValues2* values, IProximitySensorValues2** result)
{
    return Boundary("CProximitySensor::Calibrate", [&] {
        ClearOut(result);
        RequireServer(kApeTestServer);
        EnsureHr(m_configured.ValueOr(false), PROXIMITY_E_NOT_CONFIGURED);
        EnsureHr(values != nullptr && result != nullptr, PROXIMITY_E_NULL_POINTER);
        const auto entries = EntriesOf<CProximitySensorValues>(values, PROXIMITY_E_NO_VALUES, ApeSensor::kMostValues);

        const auto request =
            ApeSensor::CalibrateRequest(Logger(), ApeSensor::kProximity, ApeSensor::kCalibrate, entries);
        const auto reply = AskByHand(request, ApeSensor::kSensorResp, ApeStatusToHresult);
        const auto object = CreateResultObject<CProximitySensorValues>(*this);
        bool hasThreshold = false;
        ForEachValue(reply, ApeSensor::kCalibrateResultSubBlock, [&](BYTE type, LONG value) {
            if (type == kThresholdValue)
                object->SetThreshold(value), hasThreshold = true;
        });
        // The threshold is what a calibration gives: without it, 0 would pass for the phone's.
        EnsureHr(hasThreshold, PROXIMITY_E_NO_DATA);
        return object->QueryInterface(result);
    });
}

// A null `values` is allowed: the read runs, and nothing is handed out.
template <class Values>
void CProximitySensor::ReadValues(bool requireConfigured, Values** values)
{
    ClearOut(values);
    RequireServer(kApeTestServer);
    EnsureHr(m_configured.ValueOr(false) || !requireConfigured, PROXIMITY_E_NOT_CONFIGURED);

    const auto object = CreateResultObject<CProximitySensorValues>(*this);
    bool hasIrradiance = false;
    for (const BYTE dataSet : kDataSetsOfARead)
    {
        const auto request = ApeSensor::ReadRequest(Logger(), ApeSensor::kProximity, dataSet);
        const auto reply = AskByHand(request, ApeSensor::kSensorResp, ApeStatusToHresult);
        ForEachValue(reply, ApeSensor::kReadResultSubBlock, [&](BYTE type, LONG value) {
            if (type == kStateValue)
                object->SetState(value);
            else
                object->SetIrradiance(value), hasIrradiance = true;
        });
    }
    // A state that the phone did not give reads as the marker 89; an irradiance has no such marker, and 0 would pass
    // for a reading.
    EnsureHr(hasIrradiance, PROXIMITY_E_NO_DATA);
    if (values)
        ThrowIfFailed(object->QueryInterface(values));
    m_configured.Forget();
}

STDMETHODIMP CProximitySensor::Read(IProximitySensorValues** values)
{
    return Boundary("CProximitySensor::Read", [&] { ReadValues(true, values); });
}

STDMETHODIMP CProximitySensor::Read(IProximitySensorValues2** values)
{
    return Boundary("CProximitySensor::Read", [&] { ReadValues(true, values); });
}

STDMETHODIMP CProximitySensor::Read2(VARIANT_BOOL requireConfigured, IProximitySensorValues2** values)
{
    return Boundary("CProximitySensor::Read2", [&] { ReadValues(requireConfigured != VARIANT_FALSE, values); });
}
