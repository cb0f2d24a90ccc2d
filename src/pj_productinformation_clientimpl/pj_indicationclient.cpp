#include "pj_productinformation_clientimpl/pj_indicationclient.h"

namespace
{

constexpr DISPID kIndicationMsg = 1;

} // namespace

const CComPtr<IIndication>& CIndicationClientImpl::GetIndication()
{
    if (!m_indication)
    {
        const auto information = GetSubsystem<IProductInformation>(m_owner.GetSubsystemAccess());
        m_indication = Fetch(information, &IProductInformation::GetIndication);
    }
    // Without the events no indication would ever arrive, and the owner would read that as a phone that sent none. So
    // until the host takes the sink, each use asks again, and fails with the host's code.
    ThrowIfFailed(m_sink.DispEventAdvise(m_indication.Get()));
    return m_indication;
}

void CIndicationClientImpl::CIndicationEvents::OnEvent(DISPID event, std::span<VARIANT> arguments)
{
    CComVariant resource;
    if (event == kIndicationMsg && arguments.size() == 2 &&
        SUCCEEDED(VariantChangeType(&resource, &arguments.front(), 0, VT_I4)))
        m_client.OnIndicationMsg(arguments.back(), resource.lVal);
}
