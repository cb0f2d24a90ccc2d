#include "pj_hardwaretest_impl/bootmode/bootmode.h"

#include "messages/bootmode.h"
#include "pj_hardwaretest_impl/shared/resources.h"
#include "pj_server/helpers/xelmessageex.h"

namespace
{

constexpr BYTE kBootModeReq = 0x62;
constexpr BYTE kBootModeResp = 0x63;

constexpr BYTE kWrite = 0x63;
constexpr BYTE kRead = 0x64;

constexpr std::size_t kOperationOffset = 11;
constexpr std::size_t kModeOffset = 12;

constexpr CStatusMap StatusToHresult{
    {{0x44, BOOTMODE_E_STATUS_44}, {0x53, BOOTMODE_E_STATUS_53}, {0x5B, BOOTMODE_E_STATUS_5B}}, BOOTMODE_E_FAILED};

// The mode that the phone confirms for the operation.
BYTE ConfirmedMode(const CExchange& reply, BYTE operation)
{
    reply.RequireMessage(kBootModeResp);
    reply.RequireStatus(StatusToHresult);
    reply.Require(reply.RequiredByte(kOperationOffset) == operation, BOOTMODE_E_WRONG_OPERATION);
    return reply.RequiredByte(kModeOffset);
}

} // namespace

STDMETHODIMP CBootMode::Write(LONG mode)
{
    return Boundary("CBootMode::Write", [&] {
        EnsureHr(std::in_range<BYTE>(mode), BOOTMODE_E_MODE_NOT_TAKEN);
        const auto reply = ExchangeBootMode(kWrite, LoByte(mode), m_usbFlashMode);
        reply.RequireAuthenticated();
        reply.Require(ConfirmedMode(reply, kWrite) == mode, BOOTMODE_E_MODE_NOT_TAKEN);
    });
}

STDMETHODIMP CBootMode::Read(LONG* mode)
{
    return Boundary("CBootMode::Read", [&] {
        EnsureHr(mode != nullptr, E_POINTER);
        *mode = ConfirmedMode(ExchangeBootMode(kRead, 0, false), kRead);
    });
}

STDMETHODIMP CBootMode::put_UsbFlashMode(VARIANT_BOOL enabled)
{
    return Boundary("CBootMode::put_UsbFlashMode", [&] { m_usbFlashMode = enabled == VARIANT_TRUE; });
}

CExchange CBootMode::ExchangeBootMode(BYTE operation, BYTE mode, bool usbFlashMode)
{
    XelMessageEx request(kBootModeReq, kApeTestResource, Logger(), {operation, mode, usbFlashMode});
    request.AppendFillers(3);
    return Exchange(request, BOOTMODE_E_UNEXPECTED_REPLY);
}
