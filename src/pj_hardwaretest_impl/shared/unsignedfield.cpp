#include "pj_hardwaretest_impl/shared/unsignedfield.h"

#include "pj_common/errors/checks.h"
#include "pj_common/errors/report.h"
#include "pj_server/helpers/vqa_impl.h"

void RequireUnsignedField(IDLogInterface* log, const std::string& what, std::int64_t value, int bits)
{
    if (value >= 0 && value < (std::int64_t{1} << bits))
        return;
    try
    {
        Rvt::ServerApi::ThrowError(bits == 8 ? Rvt::ServerApi::Errors::kUnsignedRange8
                                             : Rvt::ServerApi::Errors::kUnsignedRange16,
                                   {what, value, bits});
    }
    catch (const Rvt::ServerApi::CException& refusal)
    {
        if (log)
            log->Log(kLogErrors, CErrorLogRecord(refusal.GetHr(), refusal.GetDescription()));
        SetServerApiErrorInfo(refusal);
        ThrowHr(refusal.GetHr());
    }
}
