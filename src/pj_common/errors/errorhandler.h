// What every object's methods stand on: its logger, its traces, its boundary and its error reports.
#pragma once

#include "com/callerrorinfo.h"
#include "pj_common/errors/boundary.h"
#include "pj_common/errors/checks.h"
#include "pj_common/errors/report.h"

#include <memory>

// What a report carries besides its code: the inserts of its text, and whether it goes to the log as well as into
// the COM error information.
struct CReportDetails
{
    CInserts inserts;
    bool logged = true;
};

class CErrorHandler
{
public:
    // Null for a result object that was given no logger.
    IDLogInterface* Logger() const { return m_logger.get(); }

    // Reports a hardware-test code with its inserts and returns it.
    HRESULT Error(HRESULT hr, const CInserts& inserts = {}) const
    {
        return ReportHardwareTestError(Logger(), hr, inserts);
    }

    // A failure that no exchange shows, reported now, within the operation that found it, and thrown as reported. One
    // that an exchange shows is reported with the server and both frames by CExchange::Require and Fail.
    void Require(bool condition, HRESULT hr, const CReportDetails& details = {},
                 const CLocation& where = CLocation::current()) const
    {
        if (!condition)
            Fail(hr, details, where);
    }
    [[noreturn]] void Fail(HRESULT hr, const CReportDetails& details = {},
                           const CLocation& where = CLocation::current()) const
    {
        ThrowHr(ReportHardwareTestError(details.logged ? Logger() : nullptr, hr, details.inserts), where);
    }

protected:
    explicit CErrorHandler(std::shared_ptr<IDLogInterface> logger = {}) : m_logger(std::move(logger)) {}
    ~CErrorHandler() = default;

    // Traces the entry now and the exit at the end of the scope, for an internal operation that may throw.
    [[nodiscard]] CFunctionTrace Trace(const char* name) const { return {Logger(), name}; }

    void LogText(const CLogRecord& record) const
    {
        if (m_logger)
            m_logger->Log(kLogTraces, record);
    }

    // The frame of a COM method: the traces, no exception gets out, and no error information but the call's own.
    // The body returns an HRESULT or nothing.
    template <class Body>
    HRESULT Boundary(const char* name, Body&& body) const noexcept
    {
        CClientCallScope call;
        const auto trace = Trace(name);
        return call.Return(CatchAsHResult(Logger(), body));
    }

    // A whole getter of a stored number.
    HRESULT GetProperty(const char* name, LONG* out, LONG value, HRESULT nullPointer) const noexcept
    {
        return Boundary(name, [&] {
            EnsureHr(out != nullptr, nullPointer);
            *out = value;
        });
    }

    // A whole internal setter of a stored number.
    void SetProperty(const char* name, LONG& field, LONG value) const
    {
        const auto trace = Trace(name);
        field = value;
    }

private:
    friend class CDiagnosticLogClientLite;

    // Shared, because a client may keep a result object longer than the object whose log it writes to.
    std::shared_ptr<IDLogInterface> m_logger;
};
