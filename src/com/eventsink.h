// The receiving side of events. A sink is a COM object of its own: the host may hold it for as long as it likes, also
// while it delivers an event and after the sink's owner has ended. The owner's end cuts the sink off from it.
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
        // Every call of an object asks: once the source has the sink, a read answers.
        if (m_state == kAdvised)
            return false;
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

class CEventSinkRoot : public CComObjectRoot
{
public:
    // No event reaches the owner from now on.
    void Disconnect();

protected:
    explicit CEventSinkRoot(CComObjectRoot& owner) : m_owner(&owner) {}

    // Runs the handler unless the owner has ended or is on its way out, and keeps the owner alive meanwhile. The
    // owner may end when the handler returns; the module's lock is given up last.
    HRESULT Deliver(const auto& handler) noexcept
    {
        const CDelivery delivery;
        try
        {
            const CComPtr<IUnknown> self(this);      // the host need not hold the sink while it calls it
            const CErrorInfoKeeper clientsErrorInfo; // the event may come on a client's thread
            if (const auto alive = Owner())
                handler();
        }
        catch (...)
        {
            // Handlers report their own failures, and the source has no use for one.
        }
        return S_OK;
    }

private:
    CKeepAlive Owner();

    SRWLOCK m_lock = SRWLOCK_INIT;
    CComObjectRoot* m_owner;
};

// Answers for I, and for `events` when that is another interface that I serves.
template <class I>
class EventImplementation : public CEventSinkRoot, public I
{
protected:
    explicit EventImplementation(CComObjectRoot& owner, REFIID events = __uuidof(I))
        : CEventSinkRoot(owner), m_events(events)
    {
    }

    IUnknown* FindInterface(REFIID iid)
    {
        return iid == __uuidof(I) || iid == m_events ? static_cast<I*>(this) : nullptr;
    }

    const IID m_events;
};

// An owner's sink: made with the owner, and cut off from it as the owner ends.
template <class Sink>
class CSinkOf
{
public:
    template <class... Arguments>
    explicit CSinkOf(Arguments&&... arguments) : m_sink(CComObject<Sink>::Create(std::forward<Arguments>(arguments)...))
    {
    }
    CSinkOf(const CSinkOf&) = delete;
    ~CSinkOf() { m_sink->Disconnect(); }

    CComObject<Sink>* Get() const { return m_sink.Get(); }
    CComObject<Sink>* operator->() const { return m_sink.Get(); }

private:
    const CObjectPtr<Sink> m_sink;
};

// A sink of a dispatch interface, without type information.
class IDispEventSimpleImpl : public EventImplementation<IDispatch>
{
public:
    // As CAdvice does: asks the source unless it holds the sink already.
    HRESULT DispEventAdvise(const CComPtr<IUnknown>& source);
    void DispEventUnadvise();
    // Whether the source holds the sink.
    bool IsAdvised() const { return m_advice.IsAdvised(); }

    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID event, REFIID, LCID, WORD, DISPPARAMS* arguments, VARIANT*, EXCEPINFO*, UINT*) override;

protected:
    IDispEventSimpleImpl(CComObjectRoot& owner, REFIID events) : EventImplementation(owner, events) {}

    // The arguments stand as IDispatch passes them: the last one first.
    virtual void OnEvent(DISPID event, std::span<VARIANT> arguments) = 0;

private:
    CAdvice m_advice;
    CComPtr<IConnectionPoint> m_point;
    DWORD m_cookie = 0;
};
