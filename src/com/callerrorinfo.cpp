#include "com/callerrorinfo.h"

#include <utility>

namespace
{

// The state of the calling thread.
struct CThreadErrorInfo
{
    unsigned depth = 0;     // calls into the component that have not returned
    bool hasReport = false; // the error information is a report of the running call...
    HRESULT report = S_OK;  // ...of this code
};

thread_local CThreadErrorInfo t_errorInfo;

} // namespace

void NoteErrorInfoReported(HRESULT hr) noexcept
{
    t_errorInfo.hasReport = true;
    t_errorInfo.report = hr;
}

CClientCallScope::CClientCallScope(Nesting nesting) noexcept
    : m_outermost(t_errorInfo.depth == 0), m_counted(nesting == Nesting::Counted),
      m_keepsException(nesting == Nesting::LeavesTheMethodOutermostAndItsText)
{
    if (m_counted)
        ++t_errorInfo.depth;
    if (m_outermost)
        t_errorInfo.hasReport = false; // a text from before is not this call's
}

CClientCallScope::~CClientCallScope()
{
    if (m_counted)
        --t_errorInfo.depth;
}

HRESULT CClientCallScope::Return(HRESULT hr) noexcept
{
    const bool isReported = t_errorInfo.report == hr || (m_keepsException && hr == DISP_E_EXCEPTION);
    if (!m_outermost || (FAILED(hr) && t_errorInfo.hasReport && isReported))
        return hr;
    SetErrorInfo(0, nullptr);
    t_errorInfo.hasReport = false;
    return hr;
}

CErrorInfoKeeper::CErrorInfoKeeper() noexcept
    : m_report(t_errorInfo.report), m_hasReport(t_errorInfo.hasReport), m_depth(std::exchange(t_errorInfo.depth, 0))
{
    if (GetErrorInfo(0, &m_info) != S_OK)
        m_info = nullptr;
}

CErrorInfoKeeper::~CErrorInfoKeeper()
{
    SetErrorInfo(0, m_info);
    if (m_info)
        m_info->Release();
    t_errorInfo.report = m_report;
    t_errorInfo.hasReport = m_hasReport;
    t_errorInfo.depth = m_depth;
}
