#include "pj_common/errors/checks.h"

std::string LocationText(const CLocation& where)
{
    return std::string(where.file_name()) + "(" + std::to_string(where.line()) + ") : Warning: ";
}

void ThrowHr(HRESULT hr, const CLocation& where)
{
    throw Rvt::CHrException(LocationText(where), hr);
}

void CFieldRefusal::Refuse(std::int64_t, int, bool, const CLocation& where) const
{
    throw Rvt::CHrUnhandledException(LocationText(where), m_hr);
}
