// The two ways in which an object gets its log: from the host's writer, or from the object that created it.
#pragma once

#include "com/handles.h"
#include "idl/host/diagnosticlog.h"
#include "idl/host/subsystemaccess.h"
#include "pj_common/errors/errorhandler.h"

#include <atomic>
#include <typeinfo>

// Names an object in the log.
struct CLogSource
{
    // The next object of the class T, which stands in the global namespace.
    template <class T>
    static CLogSource Next()
    {
        static std::atomic<LONG> instances = 0;
        return {ClassTypeName(typeid(T)), instances++};
    }

    // As in "class CSelfTest".
    static std::string ClassTypeName(const std::type_info& type);

    std::string name;
    LONG instance;
};

// An object's logger: turns each record into a call of the host's writer, once it has one.
class CDiagnosticLogWrapperT final : public IDLogInterface
{
public:
    explicit CDiagnosticLogWrapperT(CLogSource source) : m_source(std::move(source)) {}

    const std::string& SourceName() const { return m_source.name; }
    void SetWriter(CComPtr<IPjDiagnosticLogWrite> writer);
    void Log(LogLevel level, const CLogRecord& record) noexcept override;

private:
    CComPtr<IPjDiagnosticLogWrite> Writer();
    void Write(IPjDiagnosticLogWrite2& writer, LogLevel level, const CLogRecord& record) const;

    const CLogSource m_source;
    CComCriticalSection m_lock; // a notification may be logging while the host wires the object again
    CComPtr<IPjDiagnosticLogWrite> m_writer;
};

class CDiagnosticLogClient : public CErrorHandler
{
protected:
    explicit CDiagnosticLogClient(CLogSource source);
    ~CDiagnosticLogClient();

    const std::string& SourceName() const { return Wrapper().SourceName(); }

    // Where the host has no log writer to give, the object goes on as it was.
    void AttachLog(ISubsystemAccess* access) noexcept;

private:
    CDiagnosticLogWrapperT& Wrapper() const { return static_cast<CDiagnosticLogWrapperT&>(*Logger()); }
    void LogLife(bool constructing) const noexcept;
};

// For a result object that is never wired. It logs nothing until it is given its creator's log.
class CDiagnosticLogClientLite : public CErrorHandler
{
public:
    void SetLog(const CErrorHandler& creator) { m_logger = creator.m_logger; }
};
