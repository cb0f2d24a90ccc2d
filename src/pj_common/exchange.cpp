#include "pj_common/exchange.h"

#include "pj_common/errors/report.h"

using namespace Rvt::Communication;

HRESULT CStatusMap::operator()(BYTE status) const
{
    for (const Entry& entry : entries)
    {
        if (entry.status == status)
            return entry.code;
    }
    return status == 0 ? S_OK : otherwise;
}

std::span<const BYTE> CExchange::Reply() const
{
    return IsWholeFrame(*m_reply) ? *m_reply : std::span<const BYTE>();
}

std::span<const BYTE> CExchange::RequireBytes(std::size_t offset, std::size_t count) const
{
    if (!Holds(offset, count) && m_isAwaitedMessage)
        throw Rvt::CCutReplyException(LocationText(CLocation::current()), Error(m_unexpectedReply));
    Require(Holds(offset, count), m_unexpectedReply);
    return Reply().subspan(offset, count);
}

void CExchange::RequireMessage(BYTE messageId) const
{
    Require(MessageId() == messageId, m_unexpectedReply);
    m_isAwaitedMessage = true;
}

WORD CExchange::RequiredWord(std::size_t offset) const
{
    return WordAt(RequireBytes(offset, sizeof(WORD)), 0);
}

DWORD CExchange::RequiredDword(std::size_t offset) const
{
    return DwordAt(RequireBytes(offset, sizeof(DWORD)), 0);
}

bool CExchange::IsCommonReply(BYTE kind) const
{
    return Byte(kMessageIdOffset) == kCommonMessage && Byte(kXelHeaderSize) == kind;
}

bool CExchange::IsServerMissing() const
{
    return IsCommonReply(kEntityNotReachable) || IsCommonReply(kServiceNotIdentified);
}

bool CExchange::IsNotAuthenticated() const
{
    return IsCommonReply(kServiceNotAuthenticated);
}

void CExchange::RequireMessage(BYTE messageId, HRESULT serverMissing) const
{
    Require(!IsServerMissing(), serverMissing);
    RequireMessage(messageId);
}

void CExchange::Require(bool condition, HRESULT hr) const
{
    if (!condition)
        Fail(hr);
}

void CExchange::RequireWithoutFrames(bool condition, HRESULT hr) const
{
    if (!condition)
        ThrowHr(ReportHardwareTestError(m_log, hr));
}

HRESULT CExchange::Error(HRESULT hr) const
{
    const std::span<const BYTE> addressed = m_request ? *m_request : *m_reply;
    const std::string server = addressed.size() > kResourceOffset ? GetResourceName(addressed) : std::string();
    const std::string request = m_request ? MessageHexDump(*m_request) : std::string();
    return ReportHardwareTestError(m_log, hr, {server, request, MessageHexDump(*m_reply)});
}
