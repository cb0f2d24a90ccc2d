#include "pj_common/isetsubsystemaccessimpl.h"

#include "com/callerrorinfo.h"
#include "messages/frame.h"
#include "pj_common/errors/report.h"

STDMETHODIMP ISetSubsystemAccessImpl::SetSubsystemAccess(ISubsystemAccess* access)
{
    // What the wiring reports, it drops: a missing service fails the first call that needs it.
    return ClientCall([&] {
        m_access = access;
        OnSubsystemAccessSet(access);
        return S_OK;
    });
}

ISubsystemAccess* ISetSubsystemAccessImpl::GetSubsystemAccess(const CLocation& where) const
{
    ISubsystemAccess* const access = m_access;
    if (!access)
        ThrowHr(FrameworkError(FRAME_E_NOT_WIRED), where);
    return access;
}
