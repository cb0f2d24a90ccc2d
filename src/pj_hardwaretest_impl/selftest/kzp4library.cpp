#include "pj_hardwaretest_impl/selftest/kzp4library.h"

#include <shlwapi.h>

namespace
{

template <class Function>
void Resolve(Function*& entry, const CModuleHandle& library, const char* name)
{
    entry = FindEntry<Function>(library.get(), name);
}

} // namespace

bool CKzp4Library::Load()
{
    if (m_module)
        return true;

    char path[MAX_PATH];
    const UINT length = GetSystemDirectoryA(path, MAX_PATH);
    if (length != 0 && length < MAX_PATH && PathAppendA(path, kFileName))
        m_module.reset(LoadLibraryA(path));
    if (!m_module)
        return false;

    Resolve(m_initialise, m_module, "KZP4InitialiseLibraryEx");
    Resolve(m_controlVbat, m_module, "KZP4ControlVBAT");
    Resolve(m_uninitialise, m_module, "KZP4UninitialiseLibraryEx");
    return true;
}

// The library is initialised twice: once for its handle, and once more for the result that counts.
DWORD CKzp4Library::Initialise(LONG port, LONG mode)
{
    if (!m_initialise)
        return ERROR_PROC_NOT_FOUND;
    m_open = m_initialise(&m_handle, port, mode) == kOk;
    const DWORD result = m_initialise(nullptr, port, mode);
    m_open = m_open || result == kOk;
    return result;
}

DWORD CKzp4Library::ControlVBAT(LONG value) const
{
    return m_controlVbat ? m_controlVbat(value, 0) : ERROR_PROC_NOT_FOUND;
}

DWORD CKzp4Library::Uninitialise()
{
    m_open = false;
    return m_uninitialise ? m_uninitialise(m_handle) : ERROR_PROC_NOT_FOUND;
}
