// The pointer through which an object reaches all of the host's services.
#pragma once

#include "idl/host/subsystemaccess.h"
#include "pj_common/errors/checks.h"

#include <atomic>

class ISetSubsystemAccessImpl : public ISetSubsystemAccess
{
public:
    STDMETHODIMP SetSubsystemAccess(ISubsystemAccess* access) override;

    // Throws, with error information but no log record, when the object is not wired.
    ISubsystemAccess* GetSubsystemAccess(const CLocation& where = CLocation::current()) const;

protected:
    ~ISetSubsystemAccessImpl() = default;

    virtual void OnSubsystemAccessSet(ISubsystemAccess* access) noexcept = 0;

private:
    // No reference: the host keeps it alive. A client's handler may wire the object again on the stream library's
    // thread while the client's own call reads it.
    std::atomic<ISubsystemAccess*> m_access = nullptr;
};

template <class Service>
CComPtr<Service> GetSubsystem(ISubsystemAccess* access, const CLocation& where = CLocation::current())
{
    CComPtr<IUnknown> service;
    ThrowIfFailed(access->GetSubsystem(__uuidof(Service), service.Out()), where);
    return ThrowIfNoInterface(service.Query<Service>(), where);
}
