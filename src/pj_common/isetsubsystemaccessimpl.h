// The pointer through which an object reaches all of the host's services.
#pragma once

#include "idl/host/subsystemaccess.h"
#include "pj_common/errors/checks.h"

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
    ISubsystemAccess* m_access = nullptr; // no reference: the host keeps it alive
};

template <class Service>
CComPtr<Service> GetSubsystem(ISubsystemAccess* access, const CLocation& where = CLocation::current())
{
    CComPtr<IUnknown> service;
    ThrowIfFailed(access->GetSubsystem(__uuidof(Service), service.Out()), where);
    return ThrowIfNoInterface(service.Query<Service>(), where);
}
