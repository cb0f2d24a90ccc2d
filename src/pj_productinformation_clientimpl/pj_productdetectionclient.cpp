#include "pj_productinformation_clientimpl/pj_productdetectionclient.h"

namespace
{

constexpr LONG kEventMask = 0x1000;

} // namespace

CProductDetectionClientImpl::~CProductDetectionClientImpl()
{
    m_advice.Unadvise([&] {
        if (const auto source = m_detection.Query<IProductDetectionEventSource>())
            source->Unadvise(m_cookie);
    });
}

const CComPtr<IProductDetection>& CProductDetectionClientImpl::GetProductDetection()
{
    if (!m_detection)
    {
        const auto information = GetSubsystem<IProductInformation>(m_owner.GetSubsystemAccess());
        m_detection = Fetch(information, &IProductInformation::GetProductDetection);
    }
    // Until the host takes the sink, each use asks again, and fails: an object without the events would go on
    // serving the next phone as the previous one.
    ThrowIfFailed(m_advice.Advise([&] {
        const auto source = ThrowIfNoInterface(m_detection.Query<IProductDetectionEventSource>());
        return source->Advise(m_sink.Get(), kEventMask, &m_cookie);
    }));
    if (FollowsProducts())
        m_phone.OnProductEventsHeard();
    return m_detection;
}

STDMETHODIMP CProductDetectionClientImpl::CProductDetectionEvents::OnEvent2(VARIANT_BOOL flag1, VARIANT_BOOL flag2,
                                                                            VARIANT_BOOL flag3, IProduct* product,
                                                                            LONG detail)
{
    return Deliver([&] {
        const CProductEvent event{flag1 != 0, flag2 != 0, flag3 != 0, product, detail};
        if (event.IsAnotherProduct())
            m_client.m_phone.OnProductChanged();
        m_client.OnProductChanged(event);
    });
}
