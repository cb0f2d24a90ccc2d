/*
 * Links the deliveries of each thread from the innermost outwards and locks the module for as long
 * as each one lasts. They must end in reverse order on their own thread, since the destructor
 * simply puts the outer one back.
 */
#include "com/delivery.h"

#include "com/module.h"

namespace
{

// The thread's innermost delivery.
constinit thread_local CDelivery* innermost = nullptr;

} // namespace

CDelivery::CDelivery(const void* source) : m_source(source), m_outer(innermost)
{
    CComModule::Lock();
    innermost = this;
}

CDelivery::~CDelivery()
{
    innermost = m_outer;
    CComModule::Unlock();
}

CModuleReference::CModuleReference()
{
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(CComModule::Handle()),
                       &m_module);
}

CModuleReference::~CModuleReference()
{
    if (!m_module)
        return;
    // Freeing the DLL here could unmap code that this thread still has to return into.
    if (CDelivery::OnThisThread())
        CComModule::FreeLater();
    else
        FreeLibrary(m_module);
}

bool CDelivery::OnThisThread()
{
    return innermost != nullptr;
}

bool CDelivery::Delivers(const void* source)
{
    for (const CDelivery* delivery = innermost; delivery; delivery = delivery->m_outer)
    {
        if (delivery->m_source == source)
            return true;
    }
    return false;
}
