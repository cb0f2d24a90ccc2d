// An automation collection of objects: Count, Item (from 1) and For Each.
#pragma once

#include "com/callerrorinfo.h"
#include "com/dispatch.h"
#include "com/enumerator.h"

// Collection must derive from this class, as get__NewEnum casts down to it, and has to fill
// m_items itself.
template <class Collection, class Item>
class IInterfaceCollectionImpl : public CDualInterfaces<Collection>
{
public:
    STDMETHODIMP get_Count(LONG* count) override
    {
        return ClientCall([&] {
            if (!count)
                return E_POINTER;
            *count = static_cast<LONG>(m_items.size());
            return S_OK;
        });
    }

    STDMETHODIMP get_Item(LONG index, Item** item) override
    {
        return ClientCall([&] {
            if (!item)
                return E_POINTER;
            *item = nullptr;
            // Tested before the cast to an unsigned type, which would make a negative index huge.
            // With three items, 0 gives E_INVALIDARG and 4 gives E_FAIL.
            if (index < 1)
                return E_INVALIDARG;
            if (static_cast<std::size_t>(index) > m_items.size())
                return E_FAIL;
            CInterfaceCopy<Item>::copy(item, m_items[index - 1]);
            return S_OK;
        });
    }

    STDMETHODIMP get__NewEnum(IUnknown** enumerator) override
    {
        return ClientCall([&] {
            return CComEnum<IEnumVARIANT, VARIANT, Item, CInterfaceCopy<Item>>::Create(
                reinterpret_cast<IEnumVARIANT**>(enumerator), static_cast<Collection*>(this), m_items);
        });
    }

protected:
    // The order is what clients see: Item(n) is element n - 1, and the enumerator is made from the
    // same list.
    std::vector<CComPtr<Item>> m_items;
};
