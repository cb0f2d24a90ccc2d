#include "pj_common/errors/report.h"

#include "com/automation.h"
#include "com/callerrorinfo.h"
#include "com/handles.h"
#include "com/module.h"

#include <algorithm>
#include <optional>

namespace
{

constexpr DWORD kModuleThenSystem = FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM;
constexpr DWORD kUserLanguage = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);
constexpr DWORD kFacilityMask = 0xFFFF0000;

// Only our message DLLs name a facility: for a code of the system's own, such as E_INVALIDARG, the system would give
// the text of code 0, "Success.", in front of the failure.
std::optional<std::string> FacilityText(HMODULE messageDll, HRESULT hr)
{
    return FormatMessageText(FORMAT_MESSAGE_FROM_HMODULE, messageDll, hr & kFacilityMask, kUserLanguage, {});
}

// The system's text for why the lookup failed, where it reads whole: most of those texts name the message and the
// file that were not found, and without their inserts they would read "Message 0x not found in file .".
std::string LastErrorText(DWORD lastError)
{
    const auto text = FormatMessageText(kModuleThenSystem | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, lastError, 0, {});
    const auto insert = [](char mark, char next) { return mark == '%' && next >= '1' && next <= '9'; };
    if (!text || std::ranges::adjacent_find(*text, insert) != text->end())
        return "Unable to get error message";
    return *text;
}

std::string ErrorText(HRESULT hr, const std::string& messageDll, const CInserts& inserts)
{
    const CModuleHandle loaded(LoadLibraryExA(messageDll.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    const HMODULE module = loaded ? loaded.get() : CComModule::Handle();
    const auto facility = FacilityText(module, hr);
    if (const auto message = FormatMessageText(kModuleThenSystem, module, hr, kUserLanguage, inserts))
        return facility ? *facility + ": " + *message : *message;
    return LastErrorText(GetLastError());
}

HRESULT ReportError(HRESULT hr, const auto& findMessageDll, const CInserts& inserts, IDLogInterface* log) noexcept
{
    try
    {
        const std::string text = ErrorText(hr, findMessageDll(), inserts);
        if (log)
            log->Log(kLogErrors, CErrorLogRecord(hr, text));
        if (SUCCEEDED(SetComErrorInfo(CComBSTR(text), CComBSTR())))
            NoteErrorInfoReported(hr);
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
    else
        NoteErrorInfoReported(exception.GetHr());
}

HRESULT ReportServerApiError(IDLogInterface* log, const Rvt::ServerApi::CException& exception)
{
    if (log)
        log->Log(kLogErrors, CErrorLogRecord(exception.GetHr(), exception.GetDescription()));
    SetServerApiErrorInfo(exception);
    return exception.GetHr();
}
