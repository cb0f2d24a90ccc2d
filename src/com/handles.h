// Owners of Win32 resources.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <type_traits>

template <auto Free>
struct CFreeWith
{
    void operator()(auto* resource) const { Free(resource); }
};

using CModuleHandle = std::unique_ptr<std::remove_pointer_t<HMODULE>, CFreeWith<&FreeLibrary>>;
using CKernelHandle = std::unique_ptr<void, CFreeWith<&CloseHandle>>;
using CRegistryKey = std::unique_ptr<std::remove_pointer_t<HKEY>, CFreeWith<&RegCloseKey>>;

// A lock for std::scoped_lock that needs no set-up and so cannot fail. It is not recursive: never call out while
// holding it.
class CComCriticalSection
{
public:
    constexpr CComCriticalSection() = default;
    CComCriticalSection(const CComCriticalSection&) = delete;

    void lock() { AcquireSRWLockExclusive(&m_lock); }
    void unlock() { ReleaseSRWLockExclusive(&m_lock); }

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
};

// Null when the library has no such entry point.
template <class Function>
Function* FindEntry(HMODULE library, const char* name)
{
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}
