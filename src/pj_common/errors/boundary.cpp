#include "pj_common/errors/boundary.h"

#include "messages/frame.h"
#include "pj_common/errors/report.h"

#include <stdexcept>

namespace
{

template <class Kind>
const Kind* As(const std::exception& exception)
{
    return dynamic_cast<const Kind*>(&exception);
}

HRESULT ReportWithDetail(IDLogInterface* log, HRESULT hr, const char* detail) noexcept
{
    try
    {
        return ReportFrameworkError(log, hr, {detail});
    }
    catch (const std::bad_alloc&)
    {
        return hr;
    }
}

} // namespace

HRESULT HResultFromException(IDLogInterface* log, const std::exception& exception) noexcept
{
    if (const auto* reported = As<Rvt::CHrException>(exception))
        return reported->GetHr();
    if (const auto* unreported = As<Rvt::CHrUnhandledException>(exception))
    {
        const HRESULT hr = unreported->GetHr();
        return HRESULT_FACILITY(hr) == HRESULT_FACILITY(FRAME_FACILITY_TEXT) ? ReportFrameworkError(log, hr)
                                                                             : ReportHardwareTestError(log, hr);
    }
    if (As<Rvt::CException>(exception))
        return ReportFrameworkError(log, FRAME_E_CHECK_FAILED);
    if (As<std::bad_alloc>(exception))
        return ReportHardwareTestError(log, E_OUTOFMEMORY);
    if (As<std::out_of_range>(exception))
        return ReportWithDetail(log, FRAME_E_OUT_OF_RANGE, exception.what());
    if (As<std::logic_error>(exception))
        return ReportWithDetail(log, FRAME_E_LOGIC_ERROR, exception.what());
    return ReportFrameworkError(log, FRAME_E_STANDARD_EXCEPTION);
}

HRESULT HResultFromUnknownException(IDLogInterface* log) noexcept
{
    return ReportFrameworkError(log, FRAME_E_UNKNOWN_EXCEPTION);
}
