#include "com/delivery.h"

#include "com/module.h"

namespace
{

// The thread's innermost delivery.
class CThreadSlot
{
public:
    CThreadSlot() : m_index(TlsAlloc()) {}
    ~CThreadSlot() { TlsFree(m_index); }

    CDelivery* Get() const { return static_cast<CDelivery*>(TlsGetValue(m_index)); }
    void Set(CDelivery* delivery) const { TlsSetValue(m_index, delivery); }

private:
    const DWORD m_index;
};

const CThreadSlot innermost;

} // namespace

CDelivery::CDelivery(const void* source) : m_source(source), m_outer(innermost.Get())
{
    CComModule::Lock();
    innermost.Set(this);
}

CDelivery::~CDelivery()
{
    innermost.Set(m_outer);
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
    if (CDelivery::OnThisThread())
        CComModule::FreeLater();
    else
        FreeLibrary(m_module);
}

bool CDelivery::OnThisThread()
{
    return innermost.Get() != nullptr;
}

bool CDelivery::Delivers(const void* source)
{
    for (const CDelivery* delivery = innermost.Get(); delivery; delivery = delivery->m_outer)
    {
        if (delivery->m_source == source)
            return true;
    }
    return false;
}
