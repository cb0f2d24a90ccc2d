// The messages that all servers share: the three error replies and the version query.
#pragma once

#include "pj_server/helpers/generated.h"

namespace Rvt::ServerApi::Common
{

constexpr BYTE kVersionGetReq = 0x12;
constexpr BYTE kVersionGetResp = 0x13;

// Throws when the bytes are a well-formed error reply of the server.
void CheckCommonResponse(const CServer& server, const ByteVector& bytes);

template <class Direction>
class CommonMessage : public Direction
{
protected:
    CommonMessage(const CServer& server, BYTE subId, const CVersions& versions = kAnyVersion)
        : Direction(server, {Communication::kCommonMessage, subId},
                    {versions.first, versions.end, server.commonVersion})
    {
    }
};

class CErrorReply : public CommonMessage<CResponse>
{
protected:
    using CommonMessage::CommonMessage;

private:
    bool IsErrorReply() const override { return true; }
};

class CNotIdentified : public CErrorReply
{
public:
    explicit CNotIdentified(const CServer& server) : CErrorReply(server, Communication::kServiceNotIdentified) {}

    std::uint8_t GetNotServedMessageid() const { return Present(m_messageId, __func__); }
    std::uint8_t GetNotServedSubmessageid() const { return Present(m_subMessageId, __func__); }

private:
    void Layout(CWire& wire) override { wire(m_messageId, m_second, m_subMessageId, Fillers<2>{}); }

    Flagged<std::uint8_t> m_messageId, m_second, m_subMessageId;
};

class CNotReachable : public CErrorReply
{
public:
    explicit CNotReachable(const CServer& server) : CErrorReply(server, Communication::kEntityNotReachable, From(0, 19))
    {
    }

    std::uint8_t GetNotDeliveredMessageid() const { return Present(m_messageId, __func__); }

private:
    void Layout(CWire& wire) override { wire(m_messageId, m_second, Fillers<3>{}); }

    Flagged<std::uint8_t> m_messageId;
    Unflagged<std::uint8_t> m_second;
};

class CNotAuthenticated : public CErrorReply
{
public:
    explicit CNotAuthenticated(const CServer& server)
        : CErrorReply(server, Communication::kServiceNotAuthenticated, From(0, 26))
    {
    }

private:
    void Layout(CWire& wire) override { wire(m_first); }

    Flagged<std::uint8_t> m_first;
};

class CVersionGetReq : public CommonMessage<CRequest>
{
public:
    explicit CVersionGetReq(const CServer& server) : CommonMessage(server, kVersionGetReq) {}

private:
    void Layout(CWire& wire) override { wire(Fillers<1>{}); }
};

class CVersionGetResp : public CommonMessage<CResponse>
{
public:
    explicit CVersionGetResp(const CServer& server) : CommonMessage(server, kVersionGetResp) {}

    std::uint8_t GetXelVersionZzz() const { return Present(m_zzz, __func__); }
    std::uint8_t GetXelVersionYyy() const { return Present(m_yyy, __func__); }

private:
    void Layout(CWire& wire) override { wire(m_zzz, m_yyy, Fillers<3>{}); }

    Flagged<std::uint8_t> m_zzz, m_yyy;
};

} // namespace Rvt::ServerApi::Common

// These give the namespace of a server, after its kServer, its own classes of the common messages. They are classes
// and not aliases because error texts name them with the server.
#define XEL_COMMON_MESSAGE(Class, Base)                                                                                \
    struct Class : Common::Base                                                                                        \
    {                                                                                                                  \
        Class() : Base(kServer) {}                                                                                     \
    }

#define XEL_ERROR_REPLIES()                                                                                            \
    inline void CheckCommonResponse(const ByteVector& bytes)                                                           \
    {                                                                                                                  \
        Common::CheckCommonResponse(kServer, bytes);                                                                   \
    }                                                                                                                  \
    XEL_COMMON_MESSAGE(CCommServiceNotIdentifiedResp, CNotIdentified);                                                 \
    XEL_COMMON_MESSAGE(CCommCmxEntityNotReachableResp, CNotReachable);                                                 \
    XEL_COMMON_MESSAGE(CCommServiceNotAuthenticatedResp, CNotAuthenticated)

#define XEL_VERSION_QUERY()                                                                                            \
    XEL_COMMON_MESSAGE(CCommXelVersionGetReq, CVersionGetReq);                                                         \
    XEL_COMMON_MESSAGE(CCommXelVersionGetResp, CVersionGetResp)
