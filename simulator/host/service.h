// What the host's COM objects have in common. They live as long as the host, and only count their references.
#pragma once

#include "com/handles.h"
#include "simulator/phone/callbook.h"

#include <ocidl.h>
#include <olectl.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <vector>

namespace sim
{

struct Ledger
{
    bool Withholds(REFIID iid)
    {
        const std::scoped_lock guard(lock);
        return std::ranges::find(withheld, iid) != withheld.end();
    }

    CallBook& calls;
    std::atomic<LONG> references = 0;
    std::atomic<LONG> sinks = 0;
    CComCriticalSection lock{}; // also guards the services' settings
    std::vector<IID> withheld{};
};

// The host's interfaces derive from IDispatch, but the component calls them through their tables only.
template <class I>
struct EarlyBound : I
{
};

template <std::derived_from<IDispatch> I>
struct EarlyBound<I> : I
{
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
};

template <class First, class... Others>
class Service : public EarlyBound<First>, public EarlyBound<Others>...
{
public:
    explicit Service(Ledger& ledger) : m_ledger(ledger) {}

    IUnknown* Unknown() { return static_cast<First*>(this); }

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        *object = iid == IID_IUnknown || iid == __uuidof(First) ? Unknown() : nullptr;
        ((*object = iid == __uuidof(Others) ? static_cast<Others*>(this) : *object), ...);
        if (*object && m_ledger.Withholds(iid))
            *object = nullptr;
        if (*object)
            AddRef();
        return *object ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_ledger.references; }
    STDMETHODIMP_(ULONG) Release() override { return --m_ledger.references; }

protected:
    // The body of a method that the call book can make fail.
    HRESULT Call(const char* name, const auto& body)
    {
        const HRESULT hr = m_ledger.calls.Enter(name);
        return hr == S_OK ? body() : hr;
    }

    template <class I>
    HRESULT HandOut(const char* name, I** out, std::type_identity_t<I>* object)
    {
        *out = nullptr;
        return Call(name, [&] {
            (*out = object)->AddRef();
            return S_OK;
        });
    }

    Ledger& m_ledger;
};

// Advised sinks. As a host of the usual kind does, it holds a reference to each sink while it delivers to it, outside
// its lock, and releases it afterwards; so an event that is under way may still reach a sink after its Remove.
template <class Sink>
class SinkList
{
public:
    explicit SinkList(Ledger& ledger) : m_ledger(ledger) {}

    // Takes over the caller's reference.
    DWORD Add(Sink* sink)
    {
        const std::scoped_lock lock(m_lock);
        m_entries[++m_lastCookie] = sink;
        ++m_ledger.sinks;
        return m_lastCookie;
    }

    HRESULT Remove(DWORD cookie)
    {
        std::unique_lock lock(m_lock);
        const auto node = m_entries.extract(cookie);
        lock.unlock();
        if (!node)
            return CONNECT_E_NOCONNECTION;
        node.mapped()->Release();
        --m_ledger.sinks;
        return S_OK;
    }

    void ForEach(const auto& deliver)
    {
        std::vector<Sink*> held;
        {
            const std::scoped_lock lock(m_lock);
            for (const auto& [cookie, sink] : m_entries)
                (*held.emplace_back(sink)).AddRef();
        }
        for (Sink* sink : held)
        {
            deliver(*sink);
            sink->Release();
        }
    }

private:
    Ledger& m_ledger;
    CComCriticalSection m_lock;
    std::map<DWORD, Sink*> m_entries;
    DWORD m_lastCookie = 0;
};

// A service that is the source of one dispatch interface, and its own connection point.
template <class I>
class EventSource : public Service<I, IConnectionPointContainer, IConnectionPoint>
{
public:
    EventSource(Ledger& ledger, REFIID events, const std::string& name)
        : EventSource::Service(ledger), m_events(events), m_advise("Advise" + name), m_unadvise("Unadvise" + name),
          m_sinks(ledger)
    {
    }

    // The arguments stand last one first.
    void Fire(DISPID event, std::vector<VARIANT> arguments = {})
    {
        DISPPARAMS parameters{arguments.data(), nullptr, static_cast<UINT>(arguments.size()), 0};
        m_sinks.ForEach([&](IDispatch& sink) {
            sink.Invoke(event, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters, nullptr, nullptr, nullptr);
        });
    }

    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override
    {
        return iid == m_events ? this->HandOut("FindConnectionPoint", point, this) : CONNECT_E_NOCONNECTION;
    }
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override
    {
        return this->Call(m_advise.c_str(), [&] {
            void* events = nullptr;
            if (FAILED(sink->QueryInterface(m_events, &events)))
                return CONNECT_E_CANNOTCONNECT;
            *cookie = m_sinks.Add(static_cast<IDispatch*>(events));
            return S_OK;
        });
    }
    STDMETHODIMP Unadvise(DWORD cookie) override
    {
        return this->Call(m_unadvise.c_str(), [&] { return m_sinks.Remove(cookie); });
    }
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    STDMETHODIMP GetConnectionInterface(IID*) override { return E_NOTIMPL; }
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer**) override { return E_NOTIMPL; }
    STDMETHODIMP EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

private:
    const IID m_events;
    const std::string m_advise, m_unadvise;
    SinkList<IDispatch> m_sinks;
};

} // namespace sim
