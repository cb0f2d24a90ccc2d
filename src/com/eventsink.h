// The receiving side of events. A sink lives inside its owner and counts no references: the source must not call it
// once Unadvise has returned.
#pragma once

#include "com/callerrorinfo.h"
#include "com/object.h"

#include <atomic>
#include <span>

// The one way to advise a sink at an event source of the host. The advise is checked: while the source refuses it,
// the next use asks again, and the caller decides whether the refusal fails that use. Uses on two threads at once
// advise once, and only an advise that the source took is given back, once.
class CAdvice
{
public:
    CAdvice() = default;
    CAdvice(const CAdvice&) = delete;

    // Runs `advise` unless the sink is advised, or is being advised on another thread; gives its refusal, or S_OK.
    HRESULT Advise(const auto& advise)
    {
        if (!Begin())
            return S_OK;
        HRESULT hr = E_UNEXPECTED;
        try
        {
            hr = advise();
        }
        catch (...)
        {
            m_state = kNotAdvised;
            throw;
        }
        m_state = SUCCEEDED(hr) ? kAdvised : kNotAdvised;
        return hr;
    }

    bool IsAdvised() const { return m_state == kAdvised; }

    // Runs `unadvise` if the source holds the sink.
    void Unadvise(const auto& unadvise)
    {
        State advised = kAdvised;
        if (m_state.compare_exchange_strong(advised, kNotAdvised))
            unadvise();
    }

private:
    bool Begin()
    {
        State expected = kNotAdvised;
        return m_state.compare_exchange_strong(expected, kAdvising);
    }

    enum State
    {
        kNotAdvised,
        kAdvising,
        kAdvised,
    };

    std::atomic<State> m_state = kNotAdvised;
};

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
    // As CAdvice does: asks the source unless it holds the sink already.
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
    CAdvice m_advice;
    CComPtr<IConnectionPoint> m_point;
    DWORD m_cookie = 0;
};
