// The COM server as a whole: its lock count, its type library and the class factories of its object map.
#pragma once

#include <ole2.h>

#include <atomic>
#include <span>
#include <string>

class CComClassFactory final : public IClassFactory
{
public:
    using Creator = HRESULT (*)(REFIID iid, void** object);

    constexpr CComClassFactory(const CLSID& clsid, Creator creator) : m_clsid(clsid), m_creator(creator) {}

    const CLSID& Clsid() const { return m_clsid; }

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
    STDMETHODIMP LockServer(BOOL lock) override;

private:
    const CLSID& m_clsid;
    const Creator m_creator;
    std::atomic<ULONG> m_references = 1; // the object map's own, which does not lock the module
};

// A DLL has one module object.
class CComModule
{
public:
    CComModule(const GUID& typeLibrary, std::span<CComClassFactory> objectMap);

    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object) const;
    static HRESULT CanUnloadNow() { return s_locks == 0 ? S_OK : S_FALSE; }

    static void Lock() { ++s_locks; }
    static void Unlock() { --s_locks; }

    // Version 1.0 of the registered type library.
    static HRESULT LoadTypeLibrary(ITypeLib** library);

    // The file that this code is linked into.
    static HMODULE Handle();
    // Its folder, ending in a backslash.
    static std::string Folder();

private:
    static inline std::atomic<LONG> s_locks = 0;
    static inline GUID s_typeLibrary{};

    const std::span<CComClassFactory> m_objectMap;
};
