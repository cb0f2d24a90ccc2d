// Asks the host whether the current user may write to the phone.
#pragma once

#include "idl/host/securitycheck.h"
#include "pj_common/isetsubsystemaccessimpl.h"

class CSecurityCheckClientImpl
{
protected:
    explicit CSecurityCheckClientImpl(const ISetSubsystemAccessImpl& owner) : m_owner(owner) {}

    // For calibration and setting data. Asks anew each time, and throws the host's refusal as it is.
    void RequireWriteRights();

private:
    const CComPtr<ISecurityCheck>& GetSecurityCheck();

    const ISetSubsystemAccessImpl& m_owner;
    CComPtr<ISecurityCheck> m_check;
};
