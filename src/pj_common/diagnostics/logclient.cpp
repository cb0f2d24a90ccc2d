#include "pj_common/diagnostics/logclient.h"

#include "idl/host/product.h"
#include "pj_common/isetsubsystemaccessimpl.h"

#include <cstring>
#include <string_view>

namespace
{

constexpr LONG kCategory = 32;

} // namespace

std::string CLogSource::ClassTypeName(const std::type_info& type)
{
    // The compiler's name is the class name behind its length.
    const char* name = type.name();
    return std::string("class ") + (name + std::strspn(name, "0123456789"));
}

void CDiagnosticLogWrapperT::SetWriter(CComPtr<IPjDiagnosticLogWrite> writer)
{
    const std::scoped_lock lock(m_lock);
    std::swap(m_writer, writer);
}

CComPtr<IPjDiagnosticLogWrite> CDiagnosticLogWrapperT::Writer()
{
    const std::scoped_lock lock(m_lock);
    return m_writer;
}

void CDiagnosticLogWrapperT::Log(LogLevel level, const CLogRecord& record) noexcept
{
    try
    {
        if (const auto writer = Writer().Query<IPjDiagnosticLogWrite2>())
            Write(*writer.Get(), level, record);
    }
    catch (...)
    {
        // A log that fails never changes the result of a call.
    }
}

void CDiagnosticLogWrapperT::Write(IPjDiagnosticLogWrite2& writer, LogLevel level, const CLogRecord& record) const
{
    const char* source = m_source.name.c_str();
    const char* text = record.Text();
    // Built in one piece, as every exchange writes two of them.
    const auto prefixed = [&] {
        const std::string instance = std::to_string(m_source.instance);
        constexpr std::string_view kInstance = "Instance: ", kSeparator = ", ";
        const std::string_view body = text;
        std::string whole;
        whole.reserve(kInstance.size() + instance.size() + kSeparator.size() + body.size());
        whole.append(kInstance).append(instance).append(kSeparator).append(body);
        return whole;
    };
    switch (record.kind)
    {
    case CLogRecord::Kind::Text:
        writer.WriteText(level, kCategory, source, text);
        break;
    case CLogRecord::Kind::Error:
        writer.WriteError(level, kCategory, source, record.error, prefixed().c_str());
        break;
    case CLogRecord::Kind::Trace:
        writer.WriteTrace(level, kCategory, source, !record.entering, text);
        break;
    case CLogRecord::Kind::Data:
        writer.WriteData(level, kCategory, source, record.direction, record.data.data(),
                         static_cast<DWORD>(record.data.size()), prefixed().c_str());
        break;
    }
}

CDiagnosticLogClient::CDiagnosticLogClient(CLogSource source)
    : CErrorHandler(std::make_shared<CDiagnosticLogWrapperT>(std::move(source)))
{
}

CDiagnosticLogClient::~CDiagnosticLogClient()
{
    LogLife(false);
}

void CDiagnosticLogClient::AttachLog(ISubsystemAccess* access) noexcept
{
    if (!access)
        return;
    try
    {
        const auto log = Fetch(GetSubsystem<IVivovorUzeServices>(access), &IVivovorUzeServices::GetDiagnosticLog);
        Wrapper().SetWriter(ThrowIfNoInterface(log.Query<IPjDiagnosticLogWrite>()));
        LogLife(true);
    }
    catch (...)
    {
        // The object works without a log.
    }
}

void CDiagnosticLogClient::LogLife(bool constructing) const noexcept
{
    CatchAsHResult(nullptr, [&] { LogText(CObjectLogRecord(constructing, SourceName())); });
}
