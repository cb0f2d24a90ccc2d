// Reporting a failure: its text goes to the log, if there is one, and into the thread's COM error information.
// Each report returns the code that it was given.
#pragma once

#include "pj_common/diagnostics/logger.h"
#include "pj_common/errors/exceptions.h"
#include "pj_common/errors/messagetext.h"

HRESULT ReportStreamError(IDLogInterface* log, HRESULT hr, const CInserts& inserts = {}) noexcept;
HRESULT ReportFrameworkError(IDLogInterface* log, HRESULT hr, const CInserts& inserts = {}) noexcept;
HRESULT ReportHardwareTestError(IDLogInterface* log, HRESULT hr, const CInserts& inserts = {}) noexcept;

inline HRESULT FrameworkError(HRESULT hr, const CInserts& inserts = {}) noexcept
{
    return ReportFrameworkError(nullptr, hr, inserts);
}

inline HRESULT ReportHardwareTestErrorUnlogged(HRESULT hr, const CInserts& inserts = {}) noexcept
{
    return ReportHardwareTestError(nullptr, hr, inserts);
}

// The description becomes the error's description, the location its source.
void SetServerApiErrorInfo(const Rvt::ServerApi::CException& exception);
// A failure of the message layer as the stream reports it: its description goes to the log and into the error
// information. Returns its code.
HRESULT ReportServerApiError(IDLogInterface* log, const Rvt::ServerApi::CException& exception);
