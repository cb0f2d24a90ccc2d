// The receiving side of events. A sink lives inside its owner and counts no references: the source must not call it
// once Unadvise has returned.
#pragma once

#include "com/callerrorinfo.h"
#include "com/object.h"

#include <span>

template <class I>
class EventImplementation : public I
{
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = iid == IID_IUnknown || iid == __uuidof(I) || iid == m_events ? this : nullptr;
        return *object ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

protected:
    explicit EventImplementation(CComObjectRoot& owner, REFIID events = __uuidof(I)) : m_events(events), m_owner(owner)
    {
    }
    ~EventImplementation() = default;

    // Runs the handler unless the owner is on its way out, and keeps the owner alive meanwhile. The sink may be
    // gone when this returns, but not the module.
    HRESULT Deliver(const auto& handler) noexcept
    {
        const CErrorInfoKeeper clientsErrorInfo; // the event may come on a client's thread
        try
        {
            if (const CDelivery delivery; const auto alive = m_owner.KeepAlive())
                handler();
        }
        catch (...)
        {
            // Handlers report their own failures, and the source has no use for one.
        }
        return S_OK;
    }

    const IID m_events;

private:
    CComObjectRoot& m_owner;
};

// A sink of a dispatch interface, without type information.
class IDispEventSimpleImpl : public EventImplementation<IDispatch>
{
public:
    HRESULT DispEventAdvise(const CComPtr<IUnknown>& source);
    void DispEventUnadvise();

    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID event, REFIID, LCID, WORD, DISPPARAMS* arguments, VARIANT*, EXCEPINFO*, UINT*) override;

protected:
    IDispEventSimpleImpl(CComObjectRoot& owner, REFIID events) : EventImplementation(owner, events) {}
    ~IDispEventSimpleImpl() { DispEventUnadvise(); }

    // The arguments stand as IDispatch passes them: the last one first.
    virtual void OnEvent(DISPID event, std::span<VARIANT> arguments) = 0;

private:
    CComPtr<IConnectionPoint> m_point;
    DWORD m_cookie = 0;
};
