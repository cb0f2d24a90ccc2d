/*
 * Keeps the advised sinks in numbered slots, calls them when an event fires, and lists them and
 * the point itself for clients. The slot list only grows, so an index below an earlier SlotCount
 * stays valid while sinks come and go. The lock covers just the access to the slots: calls into a
 * sink happen outside it, on references taken by SinkAt.
 */
#include "com/connectionpoint.h"

#include "com/callerrorinfo.h"
#include "com/enumerator.h"

#include <olectl.h>

namespace
{

// One advised sink, as an item of an enumerator.
class CConnection : public CComObjectRoot
{
public:
    CConnection(CComPtr<IDispatch> sink, DWORD cookie) : m_sink(std::move(sink)), m_cookie(cookie) {}

    // The temporary copy adds a reference and Detach hands it to the receiver, who has to release
    // it.
    static void copy(CONNECTDATA* destination, const CComPtr<CConnection>& item)
    {
        *destination = {CComPtr(item->m_sink).Detach(), item->m_cookie};
    }

protected:
    IUnknown* FindInterface(REFIID) { return nullptr; }

private:
    const CComPtr<IDispatch> m_sink;
    const DWORD m_cookie;
};

using CConnectionEnum = CComEnum<IEnumConnections, CONNECTDATA, CConnection, CConnection>;
using CPointEnum =
    CComEnum<IEnumConnectionPoints, IConnectionPoint*, IConnectionPoint, CInterfaceCopy<IConnectionPoint>>;

// Keeps a failed allocation from leaving a COM method as a C++ exception.
HRESULT UnlessOutOfMemory(const auto& body)
{
    try
    {
        return body();
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
}

} // namespace

HRESULT CConnectionPoint::Fire(DISPID event, const CComVariant& argument)
{
    // A sink may drop the client's last reference to the source.
    const CComPtr<IConnectionPoint> alive(this);
    HRESULT hr = S_OK;
    // The count is read once: a sink that a handler adds in a new slot waits for the next event,
    // while one put into a free slot further on is still called in this round.
    for (std::size_t index = 0, count = SlotCount(); index < count; ++index)
    {
        // This reference keeps the sink alive even if its handler calls Unadvise on itself.
        const CComPtr<IDispatch> sink = SinkAt(index);
        if (!sink)
            continue;
        CComVariant copy;
        VariantCopy(&copy, const_cast<CComVariant*>(&argument));
        DISPPARAMS arguments{&copy, nullptr, 1, 0};
        const CErrorInfoKeeper handler; // what the handler calls is a call of its own, not part of this one
        hr = sink->Invoke(event, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &arguments, nullptr, nullptr, nullptr);
    }
    // A failing sink does not stop the round, and a later sink's result replaces its own. Without
    // sinks this is S_OK.
    return hr;
}

CComPtr<IDispatch> CConnectionPoint::SinkAt(std::size_t index)
{
    const std::scoped_lock lock(m_lock);
    return m_sinks[index];
}

std::size_t CConnectionPoint::SlotCount()
{
    const std::scoped_lock lock(m_lock);
    return m_sinks.size();
}

// The point has an identity of its own: it does not pass other interfaces on to the container,
// although the two share a reference count.
STDMETHODIMP CConnectionPoint::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = iid == IID_IUnknown || iid == IID_IConnectionPoint ? CComPtr(this).Detach() : nullptr;
    return *object ? S_OK : E_NOINTERFACE;
}

STDMETHODIMP CConnectionPoint::GetConnectionInterface(IID* iid)
{
    return ClientCall([&] {
        if (!iid)
            return E_POINTER;
        *iid = m_events;
        return S_OK;
    });
}

STDMETHODIMP CConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container)
{
    return ClientCall([&] { return CComPtr(&m_container).CopyTo(container); });
}

STDMETHODIMP CConnectionPoint::Advise(IUnknown* sink, DWORD* cookie)
{
    return ClientCall([&] {
        // Cookies start at 1, so the 0 left by a failed call matches no connection.
        if (cookie)
            *cookie = 0;
        if (!sink || !cookie)
            return E_POINTER;
        CComPtr<IDispatch> events;
        // Asks for the event interface itself, since a sink that offers only IDispatch does not
        // qualify. This calls into the client and so comes before the lock.
        if (FAILED(sink->QueryInterface(m_events, reinterpret_cast<void**>(events.Out()))))
            return CONNECT_E_CANNOTCONNECT;

        return UnlessOutOfMemory([&] {
            const std::scoped_lock lock(m_lock);
            // The first empty slot is used again: after Unadvise(2) the next sink gets cookie 2.
            // The other slots never shift, which keeps their cookies valid.
            auto slot = std::ranges::find_if(m_sinks, [](const auto& held) { return !held; });
            if (slot == m_sinks.end())
                slot = m_sinks.emplace(slot);
            *slot = std::move(events);
            *cookie = static_cast<DWORD>(slot - m_sinks.begin() + 1);
            return S_OK;
        });
    });
}

STDMETHODIMP CConnectionPoint::Unadvise(DWORD cookie)
{
    return ClientCall([&] {
        CComPtr<IDispatch> sink; // released after the lock, as that calls out
        const std::scoped_lock lock(m_lock);
        // Moving the sink out empties the slot without erasing it. Cookie 0, one past the end and
        // one already given up all leave sink null.
        if (cookie >= 1 && cookie <= m_sinks.size())
            sink = std::move(m_sinks[cookie - 1]);
        return sink ? S_OK : CONNECT_E_NOCONNECTION;
    });
}

STDMETHODIMP CConnectionPoint::EnumConnections(IEnumConnections** connections)
{
    return ClientCall([&] {
        return UnlessOutOfMemory([&] {
            // The enumerator gets a list taken now, with the cookies that Advise gave out.
            CConnectionEnum::Items items;
            for (DWORD index = 0; index < SlotCount(); ++index)
            {
                if (const auto sink = SinkAt(index))
                    items.emplace_back(CComObject<CConnection>::Create(sink, index + 1).Get());
            }
            return CConnectionEnum::Create(connections, this, items);
        });
    });
}

STDMETHODIMP CConnectionPointContainer::EnumConnectionPoints(IEnumConnectionPoints** points)
{
    return ClientCall([&] {
        // Builds a list of one point, or an empty one where the container has no events.
        return UnlessOutOfMemory(
            [&] { return CPointEnum::Create(points, this, CPointEnum::Items(OnlyPoint() ? 1 : 0, OnlyPoint())); });
    });
}

STDMETHODIMP CConnectionPointContainer::FindConnectionPoint(REFIID iid, IConnectionPoint** point)
{
    return ClientCall([&] {
        if (!point)
            return E_POINTER;
        *point = nullptr;
        IID events;
        // This nested ClientCall leaves the error information to the outer one, which decides at
        // the end.
        if (!OnlyPoint() || FAILED(OnlyPoint()->GetConnectionInterface(&events)) || events != iid)
            return CONNECT_E_NOCONNECTION;
        return CComPtr(OnlyPoint()).CopyTo(point);
    });
}
