#include "pj_hardwaretest_impl/shared/notifyingsensor.h"

using namespace Rvt::ServerApi::Sensor;

namespace
{

constexpr BYTE kNotification = 0x08;

constexpr BYTE kNotificationsOn = 0;
constexpr BYTE kNotificationsOff = 1;

} // namespace

CNotifyingSensor::CNotifyingSensor(CLogSource source, const CTraits& traits)
    : CFeature(std::move(source)), m_traits(traits), m_notifications(*this, traits.streamName, kResource, kNotification)
{
}

CExchange CNotifyingSensor::ReadDataSet(BYTE sensor, BYTE dataSet, CReadResp& response)
{
    CReadReq request;
    request.SetFirstFieldNoFlag(sensor);
    request.SetSecondFieldNoFlag(dataSet);
    return Ask(request, response);
}

void CNotifyingSensor::SwitchNotifications(bool on)
{
    // The notifications come only on their own stream. One that could not be opened when the object was wired is
    // opened now, and the call fails with the stream's code while it cannot: a switch that reads as made would
    // otherwise bring nothing.
    if (on && !m_notifications.IsOpen())
        m_notifications.Open(NumberedConnection());
    CNotificationReq request;
    request.SetFirstFieldNoFlag(m_traits.sensor);
    request.SetSecondFieldNoFlag(on ? kNotificationsOn : kNotificationsOff);
    Ask(request, CNotificationResp());
    m_notificationsOn = on;
}

void CNotifyingSensor::ReleaseStreams()
{
    const auto trace = Trace(m_traits.releaseStreamsTrace);
    m_notifications.Close();
}

void CNotifyingSensor::OnDataReceived(std::span<const BYTE> frame, DWORD a, DWORD b)
{
    EventBoundary(m_traits.onDataReceivedTrace, [&] {
        if (!m_notificationsOn)
            return;
        CNotificationStream::EnsurePhoneFrame(a, b);

        const ByteVector bytes(frame.begin(), frame.end());
        CNtf notification;
        if (!notification.IsUnasked(bytes))
            return;
        // IsUnasked also accepts a notification with a faulty body; this throws for one.
        notification.SetData(bytes);
        OnNotification(notification);
    });
}
