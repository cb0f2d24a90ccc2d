#include "pj_hardwaretest_impl/shared/fieldrange.h"

#include "pj_common/errors/checks.h"
#include "pj_common/errors/report.h"
#include "pj_server/helpers/vqa_impl.h"

namespace
{

void Refuse(IDLogInterface* log, const Rvt::ServerApi::CErrorSite& site, const std::string& what, std::int64_t value,
            int bits)
{
    try
    {
        Rvt::ServerApi::ThrowError(site, {what, value, bits});
    }
    catch (const Rvt::ServerApi::CException& refusal)
    {
        if (log)
            log->Log(kLogErrors, CErrorLogRecord(refusal.GetHr(), refusal.GetDescription()));
        SetServerApiErrorInfo(refusal);
        ThrowHr(refusal.GetHr());
    }
}

} // namespace

void RequireUnsignedField(IDLogInterface* log, const std::string& what, std::int64_t value, int bits)
{
    if (value < 0 || value >= (std::int64_t{1} << bits))
        Refuse(log, bits == 8 ? Rvt::ServerApi::Errors::kUnsignedRange8 : Rvt::ServerApi::Errors::kUnsignedRange16,
               what, value, bits);
}

void RequireSignedField(IDLogInterface* log, const std::string& what, std::int64_t value, int bits)
{
    const std::int64_t limit = std::int64_t{1} << (bits - 1);
    if (value < -limit || value >= limit)
        Refuse(log, bits == 8 ? Rvt::ServerApi::Errors::kSignedRange8 : Rvt::ServerApi::Errors::kSignedRange16, what,
               value, bits);
}
