// The host's stream library, found through the registry and bound at run time.
#pragma once

#include "com/handles.h"
#include "pj_common/diagnostics/logger.h"

#include <unknwn.h>

#include <string>

namespace Rvt::Communication
{

// The entry points that the component calls. Constructing a flavour reports its failure and throws it.
class CStreamLibrary
{
public:
    using Callback = void(WINAPI*)(const BYTE* frame, DWORD size, DWORD a, DWORD b, void* user);

    virtual ~CStreamLibrary() = default;

    // Gives up ever unloading the library.
    void KeepLoaded() { static_cast<void>(m_module.release()); }

    HRESULT(WINAPI* QLNRegister)(IUnknown* connection, DWORD* handle, const wchar_t* client, DWORD kind) = nullptr;
    HRESULT(WINAPI* QLNUnregister)(DWORD handle) = nullptr;
    HRESULT(WINAPI* QLNSend)
    (DWORD handle, const BYTE* frame, DWORD size, DWORD type, DWORD, DWORD timeout, DWORD, DWORD, DWORD,
     DWORD* cookie) = nullptr;
    HRESULT(WINAPI* QLNReceive)
    (DWORD handle, BYTE** buffer, DWORD* room, DWORD* size, DWORD* a, DWORD* b, DWORD timeout, DWORD, DWORD,
     DWORD) = nullptr;
    HRESULT(WINAPI* QLNClearBuffer)(DWORD handle) = nullptr;
    HRESULT(WINAPI* QLNDefineFilter)(DWORD handle, const DWORD* words, DWORD count) = nullptr;
    HRESULT(WINAPI* QLNGetObjectID)(DWORD handle, BYTE* objectId) = nullptr;
    HRESULT(WINAPI* QLNEnableObjectIDFilter)(DWORD handle, BYTE on) = nullptr;
    HRESULT(WINAPI* QLNReleaseObjectID)(DWORD handle) = nullptr;
    HRESULT(WINAPI* QLNGetUTID)(BYTE* utid) = nullptr;
    HRESULT(WINAPI* QLNSetOnReceivedCallBack)(DWORD handle, Callback callback, void* user) = nullptr;

protected:
    explicit CStreamLibrary(IDLogInterface* log) : m_log(log) {}

    // Gives the path that was loaded.
    std::string Load(std::string folder, const char* fileName);
    void ResolveCommonEntries();
    void ResolveVersion5Entries();
    FARPROC Resolve(const char* name) const;

private:
    template <class Function>
    void Resolve(Function*& entry, const char* name);

    IDLogInterface* const m_log;
    CModuleHandle m_module;
};

class CCmnQlnDll final : public CStreamLibrary
{
public:
    explicit CCmnQlnDll(IDLogInterface* log);
};

class CKDvDll final : public CStreamLibrary
{
public:
    explicit CKDvDll(IDLogInterface* log);
};

// A stream's receive buffer. It lies on the process heap, as the library is handed its address and size.
class CHeap
{
public:
    CHeap(DWORD size, IDLogInterface* log);
    CHeap(const CHeap&) = delete;
    ~CHeap() { HeapFree(GetProcessHeap(), 0, buffer); }

    void Clear() { ZeroMemory(buffer, size); }

    DWORD size;
    BYTE* buffer;
};

} // namespace Rvt::Communication
