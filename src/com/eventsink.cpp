#include "com/eventsink.h"

void CEventSinkRoot::Disconnect()
{
    AcquireSRWLockExclusive(&m_lock);
    m_owner = nullptr;
    ReleaseSRWLockExclusive(&m_lock);
}

// The owner clears the pointer under the lock before its memory goes.
CKeepAlive CEventSinkRoot::Owner()
{
    AcquireSRWLockShared(&m_lock);
    CKeepAlive alive = m_owner ? m_owner->KeepAlive() : CKeepAlive();
    ReleaseSRWLockShared(&m_lock);
    return alive;
}

HRESULT IDispEventSimpleImpl::DispEventAdvise(const CComPtr<IUnknown>& source)
{
    return m_advice.Advise([&] {
        const auto container = source.Query<IConnectionPointContainer>();
        if (!container)
            return E_NOINTERFACE;
        CComPtr<IConnectionPoint> point;
        HRESULT hr = container->FindConnectionPoint(m_events, point.Out());
        if (SUCCEEDED(hr))
            hr = point ? point->Advise(static_cast<IDispatch*>(this), &m_cookie) : E_POINTER;
        if (SUCCEEDED(hr))
            m_point = point;
        return hr;
    });
}

void IDispEventSimpleImpl::DispEventUnadvise()
{
    m_advice.Unadvise([&] {
        if (const auto point = std::move(m_point))
            point->Unadvise(m_cookie);
    });
}

STDMETHODIMP IDispEventSimpleImpl::Invoke(DISPID event, REFIID, LCID, WORD, DISPPARAMS* arguments, VARIANT*, EXCEPINFO*,
                                          UINT*)
{
    return Deliver(
        [&] { OnEvent(event, arguments ? std::span(arguments->rgvarg, arguments->cArgs) : std::span<VARIANT>()); });
}
