// The host's diagnostic log: it keeps the records until they are taken.
#pragma once

#include "idl/host/diagnosticlog.h"
#include "simulator/host/host.h"
#include "simulator/host/service.h"

namespace sim
{

class LogWriter final : public Service<IPjDiagnosticLogWrite, IPjDiagnosticLogWrite2>
{
public:
    using Service::Service;

    std::vector<LogRecord> Take()
    {
        const std::scoped_lock lock(m_lock);
        return std::exchange(m_records, {});
    }

    STDMETHODIMP WriteText(LONG level, LONG category, LPCSTR source, LPCSTR text) override
    {
        return Call("WriteText", [&] { return Keep({LogRecord::kText, level, category, source, text}); });
    }
    STDMETHODIMP WriteError(LONG level, LONG category, LPCSTR source, HRESULT error, LPCSTR text) override
    {
        return Keep({LogRecord::kError, level, category, source, text, error});
    }
    STDMETHODIMP WriteTrace(LONG level, LONG category, LPCSTR source, LONG isExit, LPCSTR function) override
    {
        return Keep({isExit == 1 ? LogRecord::kExit : LogRecord::kEntry, level, category, source, function});
    }
    STDMETHODIMP WriteData(LONG level, LONG category, LPCSTR source, LONG direction, const BYTE* data, DWORD length,
                           LPCSTR text) override
    {
        const auto kind = direction == 1 ? LogRecord::kReceived : direction == 2 ? LogRecord::kSent : LogRecord::kText;
        return Keep({kind, level, category, source, text, S_OK, {data, data + length}});
    }
    STDMETHODIMP Reserved10() override { return E_NOTIMPL; }

private:
    HRESULT Keep(LogRecord record)
    {
        const std::scoped_lock lock(m_lock);
        m_records.push_back(std::move(record));
        return S_OK;
    }

    CComCriticalSection m_lock;
    std::vector<LogRecord> m_records;
};

} // namespace sim
