#include "com/object.h"

#include "com/callerrorinfo.h"

#include <climits>

namespace
{

// Known only to this module, whose objects answer it with their root.
constexpr IID kRootIid = {0x2d2c4162, 0x2362, 0x4b5d, {0xa7, 0xda, 0x31, 0x56, 0xfe, 0x6c, 0x9a, 0x9e}};

// The count during the last release: references taken and dropped meanwhile cannot destroy the object again.
constexpr LONG kDying = LONG_MIN / 2;

} // namespace

CKeepAlive::~CKeepAlive()
{
    if (!m_reference)
        return;
    m_reference.Release();
    CComModule::Unlock();
}

CKeepAlive CComObjectRoot::KeepAlive()
{
    CKeepAlive alive;
    LONG count = m_references;
    while (count > 0 && !m_references.compare_exchange_weak(count, count + 1))
    {
    }
    if (count > 0)
    {
        CComModule::Lock();
        alive.m_reference.Attach(this);
    }
    return alive;
}

CComObjectRoot* CComObjectRoot::Of(IUnknown* object)
{
    CComPtr<IUnknown> root;
    if (!object || object->QueryInterface(kRootIid, reinterpret_cast<void**>(root.Out())) != S_OK)
        return nullptr;
    return static_cast<CComObjectRoot*>(root.Get());
}

HRESULT CComObjectRoot::InternalQueryInterface(IUnknown* found, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == kRootIid)
        found = this;
    else if (!found)
        found = FindChainedInterface(iid);
    *object = found;
    if (!found)
        return E_NOINTERFACE;
    InternalAddRef();
    return S_OK;
}

ULONG CComObjectRoot::InternalRelease()
{
    const LONG count = --m_references;
    if (count == 0)
    {
        const CModuleLock module; // the thread returns through here after the object has gone
        m_references = kDying;
        const CErrorInfoKeeper clientsErrorInfo; // a client may release an object before it reads why a call failed
        FinalRelease();
        delete this;
    }
    return count;
}
