#include "pj_common/diagnostics/logger.h"

#include <new>

void CFunctionTrace::Write(bool entering) const noexcept
{
    try
    {
        if (m_log)
            m_log->Log(kLogTraces, CTraceLogRecord(entering, m_name));
    }
    catch (const std::bad_alloc&)
    {
        // A log that fails never changes the result of a call.
    }
}
