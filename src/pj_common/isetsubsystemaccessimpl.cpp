#include "pj_common/isetsubsystemaccessimpl.h"

#include "messages/frame.h"
#include "pj_common/errors/report.h"

STDMETHODIMP ISetSubsystemAccessImpl::SetSubsystemAccess(ISubsystemAccess* access)
{
    m_access = access;
    OnSubsystemAccessSet(access);
    return S_OK;
}

ISubsystemAccess* ISetSubsystemAccessImpl::GetSubsystemAccess(const CLocation& where) const
{
    if (!m_access)
        ThrowHr(FrameworkError(FRAME_E_NOT_WIRED), where);
    return m_access;
}
