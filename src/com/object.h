// A COM object: the root that every class derives from, and CComObject, which makes a class into an object.
#pragma once

#include "com/delivery.h"
#include "com/module.h"
#include "com/pointers.h"

#include <ocidl.h>

#include <atomic>
#include <new>

class CComObjectRoot;

// A reference for the length of a call that comes in on a pointer which holds none, and the module's lock, which
// it gives up after the reference: that may be the last one, and the thread still returns through the component.
class CKeepAlive
{
public:
    CKeepAlive() = default;
    CKeepAlive(CKeepAlive&& other) noexcept : m_reference(std::move(other.m_reference)) {}
    CKeepAlive& operator=(CKeepAlive&&) = delete;
    ~CKeepAlive();

    // Empty when the object's last release has begun.
    explicit operator bool() const { return static_cast<bool>(m_reference); }

private:
    friend CComObjectRoot;

    CComPtr<IUnknown> m_reference;
};

// The reference count, the module lock and the object's identity. It is the first base of its class, so that it
// outlives the other bases.
class CComObjectRoot : public IUnknown
{
public:
    CComObjectRoot(const CComObjectRoot&) = delete;

    // For a call that comes in on a pointer which holds no reference (an event, a notification): a reference for
    // the length of that call, or none when the object's last release has begun.
    CKeepAlive KeepAlive();

    // The root behind an interface pointer; null for an object that is not one of this module's.
    static CComObjectRoot* Of(IUnknown* object);

protected:
    CComObjectRoot() { CComModule::Lock(); }
    virtual ~CComObjectRoot() { CComModule::Unlock(); }

    // Runs on the last release, while the whole object still exists.
    virtual void FinalRelease() {}
    // The interfaces that a base class adds behind the class's own.
    virtual IUnknown* FindChainedInterface(REFIID) { return nullptr; }

    HRESULT InternalQueryInterface(IUnknown* found, REFIID iid, void** object);
    ULONG InternalAddRef() { return ++m_references; }
    ULONG InternalRelease();

private:
    std::atomic<LONG> m_references = 0;
};

template <class T>
class CComObject final : public T
{
public:
    template <class... Arguments>
    static CComPtr<CComObject> Create(Arguments&&... arguments)
    {
        return new CComObject(std::forward<Arguments>(arguments)...);
    }

    // The instance creator of an object-map entry.
    static HRESULT CreateInstance(REFIID iid, void** object)
    {
        try
        {
            return Create()->QueryInterface(iid, object);
        }
        catch (...)
        {
            return E_OUTOFMEMORY;
        }
    }

    // The object behind a client's interface pointer; null when that is of another class or not ours at all.
    static CComObject* Of(IUnknown* object) { return dynamic_cast<CComObject*>(CComObjectRoot::Of(object)); }

    // Hands a new reference to an out argument.
    template <class I>
    HRESULT QueryInterface(I** out)
    {
        return QueryInterface(__uuidof(I), reinterpret_cast<void**>(out));
    }

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        IUnknown* found = T::FindInterface(iid);
        if constexpr (std::derived_from<T, IConnectionPointContainer>)
        {
            if (iid == IID_IConnectionPointContainer)
                found = static_cast<IConnectionPointContainer*>(this);
        }
        return T::InternalQueryInterface(found, iid, object);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return T::InternalAddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return T::InternalRelease(); }

private:
    template <class... Arguments>
    explicit CComObject(Arguments&&... arguments) : T(std::forward<Arguments>(arguments)...)
    {
    }
};

template <class T>
using CObjectPtr = CComPtr<CComObject<T>>;
