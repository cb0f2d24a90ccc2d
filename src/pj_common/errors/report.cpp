#include "pj_common/errors/report.h"

#include "com/automation.h"
#include "com/handles.h"
#include "com/module.h"

namespace
{

constexpr DWORD kModuleThenSystem = FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM;
constexpr DWORD kUserLanguage = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);
constexpr DWORD kFacilityMask = 0xFFFF0000;

std::string ErrorText(HRESULT hr, const std::string& messageDll, const CInserts& inserts)
{
    const CModuleHandle loaded(LoadLibraryExA(messageDll.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    const HMODULE module = loaded ? loaded.get() : CComModule::Handle();
    const auto facility = FormatMessageText(kModuleThenSystem, module, hr & kFacilityMask, kUserLanguage, inserts);
    if (const auto message = FormatMessageText(kModuleThenSystem, module, hr, kUserLanguage, inserts))
        return facility ? *facility + ": " + *message : *message;
    return FormatMessageText(kModuleThenSystem, nullptr, GetLastError(), 0, {}).value_or("Unable to get error message");
}

HRESULT ReportError(HRESULT hr, const auto& findMessageDll, const CInserts& inserts, IDLogInterface* log) noexcept
{
    try
    {
        const std::string text = ErrorText(hr, findMessageDll(), inserts);
        if (log)
            log->Log(kLogErrors, CErrorLogRecord(hr, text));
        SetComErrorInfo(CComBSTR(text), CComBSTR());
    }
    catch (const std::bad_alloc&)
    {
        // Without memory for a text the code must do.
    }
    return hr;
}

} // namespace

HRESULT ReportStreamError(IDLogInterface* log, HRESULT hr, const CInserts& inserts) noexcept
{
    const auto find = [] { return FindMessageDll("rvtcommunicationstreamapi_msg.dll"); };
    return ReportError(hr, find, inserts, log);
}

HRESULT ReportFrameworkError(IDLogInterface* log, HRESULT hr, const CInserts& inserts) noexcept
{
    return ReportError(hr, GetFrameworkMessageDll, inserts, log);
}

HRESULT ReportHardwareTestError(IDLogInterface* log, HRESULT hr, const CInserts& inserts) noexcept
{
    return ReportError(hr, GetHardwareTestMessageDll, inserts, log);
}

void SetServerApiErrorInfo(const Rvt::ServerApi::CException& exception)
{
    const CComBSTR description(ToWide(exception.GetDescription(), CP_ACP));
    const CComBSTR source(ToWide(exception.GetLocation(), CP_ACP));
    if (FAILED(SetComErrorInfo(description, source)))
    {
        OutputDebugStringA("Warning: Unable to set COM error information object\n");
        SetErrorInfo(0, nullptr);
    }
}
