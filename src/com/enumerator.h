// A COM enumerator over a list of objects as it stood when the enumerator was made.
#pragma once

#include "com/callerrorinfo.h"
#include "com/object.h"

#include <algorithm>
#include <memory>
#include <vector>

// Enum is the enumerator interface. Copy::copy(Element*, const CComPtr<Item>&) hands out one element.
template <class Enum, class Element, class Item, class Copy>
class CComEnum : public CComObjectRoot, public Enum
{
public:
    using Items = std::vector<CComPtr<Item>>;

    CComEnum(CComPtr<IUnknown> owner, Items items, std::size_t position = 0)
        : m_owner(std::move(owner)), m_items(std::move(items)), m_position(position)
    {
    }

    static HRESULT Create(Enum** out, IUnknown* owner, const Items& items, std::size_t position = 0) noexcept
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        try
        {
            return CComObject<CComEnum>::Create(owner, items, position)->QueryInterface(out);
        }
        catch (const std::bad_alloc&)
        {
            return E_OUTOFMEMORY;
        }
    }

    STDMETHODIMP Next(ULONG count, Element* elements, ULONG* fetched) override
    {
        return ClientCall([&] {
            if (fetched)
                *fetched = 0;
            if (!elements || (count > 1 && !fetched))
                return E_POINTER;
            ULONG taken = 0;
            for (; taken < count && m_position < m_items.size(); ++taken)
                Copy::copy(elements + taken, m_items[m_position++]);
            if (fetched)
                *fetched = taken;
            return taken == count ? S_OK : S_FALSE;
        });
    }

    STDMETHODIMP Skip(ULONG count) override
    {
        return ClientCall([&] {
            const std::size_t skipped = std::min<std::size_t>(count, m_items.size() - m_position);
            m_position += skipped;
            return skipped == count ? S_OK : S_FALSE;
        });
    }

    STDMETHODIMP Reset() override
    {
        return ClientCall([&] {
            m_position = 0;
            return S_OK;
        });
    }

    STDMETHODIMP Clone(Enum** clone) override
    {
        return ClientCall([&] { return Create(clone, m_owner.Get(), m_items, m_position); });
    }

protected:
    IUnknown* FindInterface(REFIID iid) { return iid == __uuidof(Enum) ? static_cast<Enum*>(this) : nullptr; }

private:
    const CComPtr<IUnknown> m_owner;
    const Items m_items;
    std::size_t m_position;
};

// The copy policy of collections of interfaces. The destination is out only: whatever it holds is not looked at.
template <class I>
struct CInterfaceCopy
{
    static void copy(I** destination, const CComPtr<I>& item) { item.CopyTo(destination); }

    static void copy(VARIANT* destination, const CComPtr<I>& item)
    {
        destination->vt = VT_DISPATCH;
        destination->pdispVal = CComPtr<I>(item).Detach();
    }
};
