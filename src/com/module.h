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

// Keeps the module locked while it lives. On a way out of the component it is the last thing to end, since the thread
// still runs in the DLL until then.
class CModuleLock
{
public:
    CModuleLock();
    CModuleLock(const CModuleLock&) = delete;
    ~CModuleLock();
};

// A DLL has one module object.
class CComModule
{
public:
    CComModule(const GUID& typeLibrary, std::span<CComClassFactory> objectMap);

    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object) const;
    // Also gives up the references to the DLL that were kept for threads which have returned since.
    static HRESULT CanUnloadNow();

    static void Lock() { ++s_locks; }
    static void Unlock() { --s_locks; }

    // A reference to the DLL that a thread which still has to return through it could not give up: DllCanUnloadNow
    // does so, from the host's call, once nothing runs in the component.
    static void FreeLater() { ++s_referencesToFree; }

    // Version 1.0 of the registered type library.
    static HRESULT LoadTypeLibrary(ITypeLib** library);

    // The file that this code is linked into.
    static HMODULE Handle();
    // Its folder, ending in a backslash.
    static std::string Folder();

private:
    static inline std::atomic<LONG> s_locks = 0;
    static inline std::atomic<LONG> s_referencesToFree = 0;
    static inline GUID s_typeLibrary{};

    const std::span<CComClassFactory> m_objectMap;
};
