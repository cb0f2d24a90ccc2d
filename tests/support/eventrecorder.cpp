#include "tests/support/eventrecorder.h"

#include "tests/support/componenttest.h"

CObjectPtr<EventRecorder> EventRecorder::Advise(IUnknown* source, REFIID events, std::function<HRESULT()> onEvent)
{
    const auto recorder = CComObject<EventRecorder>::Create(events, std::move(onEvent));
    EXPECT_HR(recorder->PointOf(source)->Advise(static_cast<IDispatch*>(recorder.Get()), &recorder->m_cookie), S_OK);
    return recorder;
}

HRESULT EventRecorder::Unadvise(IUnknown* source) const
{
    return PointOf(source)->Unadvise(m_cookie);
}

std::vector<EventRecorder::Event> EventRecorder::Take()
{
    const std::scoped_lock lock(m_lock);
    return std::exchange(m_recorded, {});
}

STDMETHODIMP EventRecorder::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* arguments, VARIANT*, EXCEPINFO*,
                                   UINT*)
{
    if (iid != IID_NULL || flags != DISPATCH_METHOD || arguments->cArgs != 1 || arguments->cNamedArgs != 0)
    {
        ADD_FAILURE() << "event " << id << " is no method call with one argument";
        return E_INVALIDARG;
    }
    Event event{id, GetCurrentThreadId(), {}};
    EXPECT_HR(VariantCopy(&event.argument, arguments->rgvarg), S_OK);
    {
        const std::scoped_lock lock(m_lock);
        m_recorded.push_back(std::move(event));
    }
    return m_onEvent ? m_onEvent() : S_OK;
}

IUnknown* EventRecorder::FindInterface(REFIID iid)
{
    return iid == m_events || iid == IID_IDispatch ? static_cast<IDispatch*>(this) : nullptr;
}

CComPtr<IConnectionPoint> EventRecorder::PointOf(IUnknown* source) const
{
    const auto container = CComPtr(source).Query<IConnectionPointContainer>();
    CComPtr<IConnectionPoint> point;
    if (!container || FAILED(container->FindConnectionPoint(m_events, point.Out())))
        throw std::invalid_argument("the object is no source of these events");
    return point;
}
