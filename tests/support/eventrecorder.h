// A client's sink for any dispatch interface whose events have one argument. It records what is fired at it.
#pragma once

#include "com/automation.h"
#include "com/handles.h"
#include "com/object.h"

#include <functional>
#include <vector>

class EventRecorder : public CComObjectRoot, public IDispatch
{
public:
    struct Event
    {
        // Empty unless the argument is an object with that interface.
        template <class I>
        CComPtr<I> Object() const
        {
            return CComPtr<IDispatch>(argument.vt == VT_DISPATCH ? argument.pdispVal : nullptr).Query<I>();
        }

        DISPID id;
        DWORD thread;
        CComVariant argument;
    };

    // The recorder holds no reference to the source. `onEvent` runs inside each event, once that is recorded, and
    // gives the sink's result.
    static CObjectPtr<EventRecorder> Advise(IUnknown* source, REFIID events, std::function<HRESULT()> onEvent = {});
    HRESULT Unadvise(IUnknown* source) const;

    std::vector<Event> Take();

    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* arguments, VARIANT*, EXCEPINFO*,
                        UINT*) override;

protected:
    EventRecorder(REFIID events, std::function<HRESULT()> onEvent) : m_events(events), m_onEvent(std::move(onEvent)) {}

    IUnknown* FindInterface(REFIID iid);

private:
    CComPtr<IConnectionPoint> PointOf(IUnknown* source) const;

    const IID m_events;
    const std::function<HRESULT()> m_onEvent;
    DWORD m_cookie = 0;
    CComCriticalSection m_lock;
    std::vector<Event> m_recorded;
};
