#include "pj_hardwaretest_impl/shared/pj_securitycheck_impl.h"

namespace
{

constexpr LONG kWriteToPhone = 3;

} // namespace

void CSecurityCheckClientImpl::RequireWriteRights()
{
    ThrowIfFailed(GetSecurityCheck()->Check(kWriteToPhone));
}

const CComPtr<ISecurityCheck>& CSecurityCheckClientImpl::GetSecurityCheck()
{
    if (!m_check)
    {
        const auto provider = GetSubsystem<ISecurityCheckProvider>(m_owner.GetSubsystemAccess());
        m_check = Fetch(provider, &ISecurityCheckProvider::GetSecurityCheck);
    }
    return m_check;
}
