#include "pj_hardwaretest_impl/shared/fieldrange.h"

#include "pj_common/errors/report.h"
#include "pj_server/helpers/vqa_impl.h"

void CEncoderRefusal::Refuse(std::int64_t value, int bits, bool isSigned, const CLocation& where) const
{
    namespace Errors = Rvt::ServerApi::Errors;
    const auto& site = isSigned ? (bits == 8 ? Errors::kSignedRange8 : Errors::kSignedRange16)
                                : (bits == 8 ? Errors::kUnsignedRange8 : Errors::kUnsignedRange16);
    try
    {
        Rvt::ServerApi::ThrowError(site, {m_what, value, bits});
    }
    catch (const Rvt::ServerApi::CException& refusal)
    {
        ThrowHr(ReportServerApiError(m_log, refusal), where);
    }
    throw std::logic_error("the message layer did not refuse a number that does not fit its field");
}
