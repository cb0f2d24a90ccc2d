// The source side of events: a connection-point container with one dispatch interface, or with none.
#pragma once

#include "com/automation.h"
#include "com/handles.h"
#include "com/pointers.h"

#include <ocidl.h>

#include <vector>

// Lives inside its container and shares its reference count.
class CConnectionPoint final : public IConnectionPoint
{
public:
    CConnectionPoint(IConnectionPointContainer& container, REFIID events) : m_container(container), m_events(events) {}

    // Calls every sink on this thread, outside the lock; gives the last sink's result.
    HRESULT Fire(DISPID event, const CComVariant& argument);

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return m_container.AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_container.Release(); }
    STDMETHODIMP GetConnectionInterface(IID* iid) override;
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override;
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
    STDMETHODIMP Unadvise(DWORD cookie) override;
    STDMETHODIMP EnumConnections(IEnumConnections** connections) override;

private:
    CComPtr<IDispatch> SinkAt(std::size_t index);
    std::size_t SlotCount();

    IConnectionPointContainer& m_container;
    const IID m_events;
    CComCriticalSection m_lock;
    std::vector<CComPtr<IDispatch>> m_sinks; // a cookie is the index plus 1; a slot that was given up is empty
};

class CConnectionPointContainer : public IConnectionPointContainer
{
public:
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) override;
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

private:
    virtual IConnectionPoint* OnlyPoint() { return nullptr; }
};

template <class Events>
class IConnectionPointContainerImpl : public CConnectionPointContainer
{
protected:
    HRESULT Fire(DISPID event, const CComVariant& argument) { return m_point.Fire(event, argument); }

private:
    IConnectionPoint* OnlyPoint() override { return &m_point; }

    CConnectionPoint m_point{*this, __uuidof(Events)};
};
