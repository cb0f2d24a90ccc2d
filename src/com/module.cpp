#include "com/module.h"

#include "com/callerrorinfo.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

STDMETHODIMP CComClassFactory::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (iid != IID_IUnknown && iid != IID_IClassFactory)
        return E_NOINTERFACE;
    *object = this;
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CComClassFactory::AddRef()
{
    const ULONG references = ++m_references;
    if (references == 2)
        CComModule::Lock();
    return references;
}

STDMETHODIMP_(ULONG) CComClassFactory::Release()
{
    const ULONG references = --m_references;
    if (references == 1)
        CComModule::Unlock();
    return references;
}

STDMETHODIMP CComClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object)
{
    return ClientCall([&] {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        return outer ? CLASS_E_NOAGGREGATION : m_creator(iid, object);
    });
}

STDMETHODIMP CComClassFactory::LockServer(BOOL lock)
{
    lock ? CComModule::Lock() : CComModule::Unlock();
    return S_OK;
}

CModuleLock::CModuleLock()
{
    CComModule::Lock();
}

CModuleLock::~CModuleLock()
{
    CComModule::Unlock();
}

// The host holds the DLL while it calls here, so these references are not the last.
HRESULT CComModule::CanUnloadNow()
{
    if (s_locks != 0)
        return S_FALSE;
    for (LONG count = s_referencesToFree.exchange(0); count > 0; --count)
        FreeLibrary(Handle());
    return S_OK;
}

CComModule::CComModule(const GUID& typeLibrary, std::span<CComClassFactory> objectMap) : m_objectMap(objectMap)
{
    s_typeLibrary = typeLibrary;
}

HRESULT CComModule::GetClassObject(REFCLSID clsid, REFIID iid, void** object) const
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    for (CComClassFactory& factory : m_objectMap)
    {
        if (factory.Clsid() == clsid)
            return factory.QueryInterface(iid, object);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CComModule::LoadTypeLibrary(ITypeLib** library)
{
    return LoadRegTypeLib(s_typeLibrary, 1, 0, LOCALE_NEUTRAL, library);
}

HMODULE CComModule::Handle()
{
    return reinterpret_cast<HMODULE>(&__ImageBase);
}

std::string CComModule::Folder()
{
    std::string path(MAX_PATH + 1, '\0');
    path.resize(GetModuleFileNameA(Handle(), path.data(), static_cast<DWORD>(path.size())));
    return path.substr(0, path.rfind('\\') + 1);
}
