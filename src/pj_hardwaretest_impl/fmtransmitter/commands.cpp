// The commands that set the transmitter up, and the scan for free channels.
#include "pj_hardwaretest_impl/fmtransmitter/fmtransmitter.h"
#include "pj_hardwaretest_impl/fmtransmitter/fmtransmitterpsnames.h"
#include "pj_hardwaretest_impl/shared/fieldrange.h"

#include <cstring>

using namespace FmTx;
using namespace Rvt::ServerApi::ApeTestServer;

namespace
{

constexpr BYTE kActivateReq = 0x31;
constexpr BYTE kDeactivateReq = 0x32;
constexpr BYTE kFrequencyReq = 0x34;
constexpr BYTE kScanReq = 0x38;
constexpr BYTE kScanResp = 0x3A;
constexpr BYTE kAudioModeReq = 0x47;
constexpr BYTE kPsNamesReq = 0x49;
constexpr BYTE kRadioTextReq = 0x4A;
constexpr BYTE kVolumeReq = 0x4C;
constexpr BYTE kStartToneReq = 0x51;
constexpr BYTE kStopToneReq = 0x52;
constexpr BYTE kPowerReq = 0x53;

constexpr BYTE kPsNameSb = 0x0A;

constexpr LONG kCurrentLevel = 1;
constexpr LONG kUnwritableCmxLevel = 5;
constexpr LONG kLoudestTone = 100;
constexpr LONG kMostPsNames = UINT8_MAX;
constexpr int kRadioTextLength = 64;
constexpr DWORD kScanTimeout = 30000;

// The list may be the client's own, so it is read through its interface.
void AppendPsName(XelMessageEx& request, IFmTransmitterPsNames& names, LONG index)
{
    CComPtr<IFmTransmitterPsName> entry;
    ThrowIfFailed(names.get_Item(index, entry.Out()));
    ThrowIfNoInterface(entry);
    LONG value = 0;
    CComBSTR name;
    ThrowIfFailed(entry->get_Value(&value));
    ThrowIfFailed(entry->get_Name(name.Out()));

    request.AddSubBlock(kPsNameSb, Cmx::kPsNameSbSize);
    request.AppendFiller();
    request.AppendByte(Fitted<BYTE>(value, FMTRANSMITTER_E_OUT_OF_RANGE));
    request.AppendString(ToNarrow(name.View()).c_str(), Cmx::kPsNameLength);
}

} // namespace

STDMETHODIMP CFmTransmitter::Activate(LONG frequency)
{
    return Boundary("CFmTransmitter::Activate", [&] {
        const CFmServer server = ReadConfiguredServer();
        const auto timeout = ApplyTimeout(server);
        server.isApe ? ControlSosRadio(frequency) : ControlCmxRadio(frequency);
    });
}

STDMETHODIMP CFmTransmitter::Deactivate()
{
    return Boundary("CFmTransmitter::Deactivate", [&] {
        const CFmServer server = ReadConfiguredServer();
        const auto timeout = ApplyTimeout(server);
        server.isApe ? ControlSosRadio(std::nullopt) : ControlCmxRadio(std::nullopt);
    });
}

void CFmTransmitter::ControlCmxRadio(std::optional<LONG> frequency)
{
    const auto trace = Trace("CFmTransmitter::ControlCmxRadio");
    auto request = CmxRequest(frequency ? kActivateReq : kDeactivateReq, {0, 0});
    if (frequency)
        request.AppendDword(*frequency);
    ExchangeCmxCommand(request);
}

void CFmTransmitter::ControlSosRadio(std::optional<LONG> frequency)
{
    const auto trace = Trace("CFmTransmitter::ControlSosRadio");
    CRadioTest test(frequency ? Sos::kActivate : Sos::kDeactivate);
    if (frequency)
    {
        CTsSosRadioFrequencySb_007_003 block;
        block.SetOnlyField(*frequency);
        test.request.AddTsSosRadioFrequencySb_007_003(block);
    }
    ExchangeSos(test);
}

STDMETHODIMP CFmTransmitter::SetPowerLevel(LONG power)
{
    return Boundary("CFmTransmitter::SetPowerLevel", [&] {
        const CFmServer server = ReadConfiguredServer();
        const auto timeout = ApplyTimeout(server);
        server.isApe ? SetSosPower(power, std::nullopt) : SetCmxPower(power, kCurrentLevel, Cmx::kCurrentPowerSb);
    });
}

STDMETHODIMP CFmTransmitter::WritePowerLevel(LONG power, LONG level)
{
    return Boundary("CFmTransmitter::WritePowerLevel", [&] {
        // The phone keeps the power of the level, so only a user who may write settings changes it. The current power
        // of SetPowerLevel only drives the transmitter for the test at hand.
        RequireWriteRights();
        const CFmServer server = ReadConfiguredServer();
        const auto timeout = ApplyTimeout(server);
        server.isApe ? SetSosPower(power, level) : SetCmxPower(power, level, Cmx::kLevelPowerSb);
    });
}

void CFmTransmitter::SetCmxPower(LONG power, LONG level, BYTE subBlock)
{
    const auto trace = Trace("CFmTransmitter::SetCmxPower");
    Require(level != kUnwritableCmxLevel, FMTRANSMITTER_E_LEVEL_NOT_WRITABLE);
    // Cut to a byte, it would name another level.
    const BYTE fitted = Fitted<BYTE>(level, FMTRANSMITTER_E_OUT_OF_RANGE);
    auto request = CmxRequest(kPowerReq, {0});
    request.BeginSubBlocks();
    request.AddSubBlock(subBlock, Cmx::kPowerSbSize);
    request.AppendByte(subBlock == Cmx::kLevelPowerSb ? fitted : 0);
    request.AppendFiller();
    request.AppendDword(power);
    ExchangeCmxCommand(request);
}

void CFmTransmitter::SetSosPower(LONG power, std::optional<LONG> level)
{
    const auto trace = Trace("CFmTransmitter::SetSosPower");
    // The phone counts its levels from 0, so its byte takes the client's level less one. The current power goes with
    // the first level.
    const BYTE levelByte =
        level ? Fitted<BYTE>(
                    std::int64_t{*level} - Sos::kLevelBias,
                    CEncoderRefusal(Logger(),
                                    "CFmTransmitter::WritePowerLevel(): the level, from 1 to 256, is sent less one"))
              : BYTE{kCurrentLevel - Sos::kLevelBias};
    CTsSosRadioTxPowerSb_007_003 block;
    block.SetFirstFieldNoFlag(levelByte);
    block.SetSecondFieldOfTwo(power);
    CRadioTest test(level ? Sos::kWriteLevel : Sos::kSetPower);
    test.request.AddTsSosRadioTxPowerSb_007_003(block);
    ExchangeSos(test);
}

STDMETHODIMP CFmTransmitter::StartAudioTone(LONG level, LONG parameter1, LONG parameter2, LONG parameter3)
{
    return Boundary("CFmTransmitter::StartAudioTone", [&] {
        const auto timeout = PrepareCmxExchange();
        const BYTE loudness = InRange<BYTE>(level, 0, kLoudestTone, FMTRANSMITTER_E_OUT_OF_RANGE);
        auto request = CmxRequest(kStartToneReq, {loudness, 0});
        for (const LONG parameter : {parameter1, parameter2, parameter3})
        {
            Require(parameter >= 0, FMTRANSMITTER_E_OUT_OF_RANGE);
            request.AppendDword(parameter);
        }
        ExchangeCmxCommand(request);
    });
}

STDMETHODIMP CFmTransmitter::StopAudioTone()
{
    return Boundary("CFmTransmitter::StopAudioTone", [&] {
        const auto timeout = PrepareCmxExchange();
        ExchangeCmxCommand(CmxRequest(kStopToneReq));
    });
}

STDMETHODIMP CFmTransmitter::SetAudioMode(LONG mode)
{
    return Boundary("CFmTransmitter::SetAudioMode", [&] {
        const auto timeout = PrepareCmxExchange();
        ExchangeCmxCommand(CmxRequest(kAudioModeReq, {Fitted<BYTE>(mode, FMTRANSMITTER_E_OUT_OF_RANGE), 0}));
    });
}

STDMETHODIMP CFmTransmitter::SetVolumeLevel(LONG first, LONG second)
{
    return Boundary("CFmTransmitter::SetVolumeLevel", [&] {
        const auto timeout = PrepareCmxExchange();
        // The phone takes them in the opposite order.
        ExchangeCmxCommand(CmxRequest(kVolumeReq, {Fitted<BYTE>(second, FMTRANSMITTER_E_OUT_OF_RANGE),
                                                   Fitted<BYTE>(first, FMTRANSMITTER_E_OUT_OF_RANGE)}));
    });
}

STDMETHODIMP CFmTransmitter::SetFrequency(LONG frequency)
{
    return Boundary("CFmTransmitter::SetFrequency", [&] {
        const auto timeout = PrepareCmxExchange();
        auto request = CmxRequest(kFrequencyReq, {0, 0});
        request.AppendDword(frequency);
        ExchangeCmxCommand(request);
    });
}

STDMETHODIMP CFmTransmitter::CreatePsNames(IFmTransmitterPsNames** names)
{
    ClearOut(names);
    return UntracedBoundary([&] {
        RequirePointer(names);
        return CComObject<CFmTransmitterPsNames>::Create()->QueryInterface(names);
    });
}

STDMETHODIMP CFmTransmitter::SetPsNames(IFmTransmitterPsNames* names)
{
    return Boundary("CFmTransmitter::SetPsNames", [&] {
        const auto timeout = PrepareCmxExchange();
        RequirePointer(names);
        LONG count = 0;
        ThrowIfFailed(names->get_Count(&count));
        // Only a bound, and no field: the request counts its sub-blocks as they are appended.
        Require(count <= kMostPsNames, FMTRANSMITTER_E_OUT_OF_RANGE);

        auto request = CmxRequest(kPsNamesReq, {0});
        request.BeginSubBlocks();
        for (LONG index = 1; index <= count; ++index)
            AppendPsName(request, *names, index);
        ExchangeCmxCommand(request);
    });
}

STDMETHODIMP CFmTransmitter::SetRadioText(LONG value, BSTR text)
{
    return Boundary("CFmTransmitter::SetRadioText", [&] {
        const auto timeout = PrepareCmxExchange();
        const std::string narrow = ToNarrow(ViewOf(text));
        const auto length = static_cast<BYTE>(strnlen(narrow.c_str(), kRadioTextLength));
        auto request = CmxRequest(kRadioTextReq, {0, length});
        request.AppendString(narrow.c_str(), kRadioTextLength);
        request.AppendFiller();
        request.AppendByte(Fitted<BYTE>(value, FMTRANSMITTER_E_OUT_OF_RANGE));
        request.AppendFiller();
        request.BeginSubBlocks();
        ExchangeCmxCommand(request);
    });
}

STDMETHODIMP CFmTransmitter::ScanFreeChannels(LONG parameter, VARIANT_BOOL option, SAFEARRAY** channels)
{
    ClearOut(channels);
    return Boundary("CFmTransmitter::ScanFreeChannels", [&] {
        const auto timeout = PrepareCmxExchange();
        RequirePointer(channels);
        const Rvt::Communication::CReceiveTimeoutScope scanTimeout(GetDefaultStream(), kScanTimeout);
        const auto reply = ExchangeCmxQuery(
            CmxRequest(kScanReq, {Fitted<BYTE>(parameter, FMTRANSMITTER_E_OUT_OF_RANGE), option == VARIANT_TRUE}),
            kScanResp);

        CComSafeArray found(VT_INT, {reply.RequiredByte(Cmx::kCountOffset)});
        std::size_t offset = Cmx::kItemsOffset;
        for (INT& channel : found.Elements<INT>())
        {
            channel = reply.RequiredDword(offset);
            offset += sizeof(DWORD);
        }
        *channels = found.Detach();
    });
}
