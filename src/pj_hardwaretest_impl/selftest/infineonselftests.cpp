// The self test of a QD1 phone: its chip set runs the tests while the flash adapter switches the charger plug voltage.
#include "pj_hardwaretest_impl/selftest/selftest.h"

#include "idl/host/connection.h"
#include "messages/selftest.h"
#include "pj_hardwaretest_impl/selftest/kzp4library.h"
#include "pj_hardwaretest_impl/shared/resources.h"

using namespace Rvt::Communication;

namespace
{

constexpr std::string_view kPortMarker = "PORT_NUM:";

constexpr LONG kAdapterMode = 4;
constexpr LONG kTestVoltage = 0;
constexpr LONG kNormalVoltage = 1;

// The chip set's numbers are little-endian.
constexpr WORD kSelfTestGroup = 0x01F2;
constexpr WORD kReadSelection = 0x1003;
constexpr WORD kRunSelection = 0x1000;

constexpr std::size_t kGroupHighByteOffset = 9;
constexpr std::size_t kDataCountOffset = 10;
constexpr std::size_t kConfirmationOffset = 12;
constexpr std::size_t kMaskOffset = 13;
constexpr BYTE kConfirmed = 1;

constexpr DWORD Test(int number)
{
    return DWORD{1} << number;
}

constexpr DWORD kJudgedTests = Test(12) - 1;
// It cannot pass unless the voltage was switched.
constexpr DWORD kChargerTest = Test(5);

// A test that need not pass when another one does.
constexpr struct
{
    DWORD forgiven;
    DWORD passed;
} kAlternatives[] = {{Test(4), Test(10)}, {Test(9), Test(5)}};

// The frame names no sender device.
CMessage ChipSetRequest(IDLogInterface* log, WORD operation, std::initializer_list<WORD> data)
{
    const BYTE header[] = {LoByte(kSelfTestGroup), HiByte(kSelfTestGroup), LoByte(operation), HiByte(operation)};

    CMessage request(kMavroMessage, log);
    request.At(kResourceOffset) = kChipSetResource;
    request.Write(kMavroHeaderSize, header, sizeof header);
    for (const WORD word : data)
        request.Append(LoByte(word)).Append(HiByte(word));
    return request;
}

DWORD LittleEndian(const CExchange& reply, std::size_t offset, std::size_t size)
{
    DWORD value = 0;
    while (size-- > 0)
        value = value << CHAR_BIT | reply.Byte(offset + size);
    return value;
}

// The chip set's answers are read in their order, and the first byte that does not confirm decides. An answer that
// ends before it has told is cut: it is no verdict, and fails the call with the self test's unexpected-reply code,
// which the caller reports with the exchange.
void RequireHeld(const CExchange& reply, std::size_t offset, std::size_t size)
{
    if (!reply.Holds(offset, size))
        ThrowHr(SELFTEST_E_UNEXPECTED_REPLY);
}

// Nothing when the chip set does not confirm. A mask that the count leaves out would deselect tests, and so let them
// pass.
std::optional<WORD> SelectionOf(const CExchange& reply)
{
    if (reply.Byte(kGroupHighByteOffset) != HiByte(kSelfTestGroup))
        return std::nullopt;
    RequireHeld(reply, kDataCountOffset, sizeof(WORD));
    const DWORD dataCount = LittleEndian(reply, kDataCountOffset, sizeof(WORD));
    if (dataCount < sizeof kConfirmed)
        return std::nullopt;
    RequireHeld(reply, kConfirmationOffset, sizeof kConfirmed);
    if (reply.Byte(kConfirmationOffset) != kConfirmed || dataCount < sizeof kConfirmed + sizeof(WORD))
        return std::nullopt;
    RequireHeld(reply, kMaskOffset, sizeof(WORD));
    return LOWORD(LittleEndian(reply, kMaskOffset, sizeof(WORD)));
}

// Nothing when the chip set does not confirm the run. A pass mask cut short would fail the tests that it leaves out.
std::optional<DWORD> PassesOf(const CExchange& reply)
{
    RequireHeld(reply, kConfirmationOffset, sizeof kConfirmed);
    if (reply.Byte(kConfirmationOffset) != kConfirmed)
        return std::nullopt;
    RequireHeld(reply, kMaskOffset, sizeof(DWORD));
    return LittleEndian(reply, kMaskOffset, sizeof(DWORD));
}

bool AllPassed(DWORD selected, DWORD passed, bool voltageSwitched)
{
    DWORD failed = selected & ~passed & kJudgedTests;
    for (const auto& alternative : kAlternatives)
    {
        if (passed & alternative.passed)
            failed &= ~alternative.forgiven;
    }
    if (!voltageSwitched)
        failed &= ~kChargerTest;
    return failed == 0;
}

} // namespace

bool CSelfTest::InfineonSelftests()
{
    const auto trace = Trace("CSelfTest::InfineonSelftests");
    CComPtr<IUnknown> portObject;
    ThrowIfFailed(ThrowIfNoInterface(GetConnection().Query<IStreamConnection>())->GetPort(portObject.Out()));
    const auto description = portObject.Query<IConnectionPortDescription>();
    Require(bool(description), SELFTEST_E_NULL_POINTER);
    const LONG port = GetXlanePortNumber(*description.Get());

    // The voltage is switched back however the exchanges end.
    CKzp4Library adapter;
    const bool voltageSwitched = SetChargerPlugVoltage(adapter, port, kTestVoltage);
    std::optional<CTestMasks> masks;
    const HRESULT exchanged = CatchAsHResult(Logger(), [&] { masks = RunIfxSelftests(); });
    SetChargerPlugVoltage(adapter, port, kNormalVoltage);
    ThrowIfFailed(exchanged);
    return masks && AllPassed(masks->selected, masks->passed, voltageSwitched);
}

// 0 when the description names no port.
LONG CSelfTest::GetXlanePortNumber(IConnectionPortDescription& port) const
{
    const auto trace = Trace("CSelfTest::GetXlanePortNumber");
    CComBSTR description;
    ThrowIfFailed(port.GetDescription(description.Out()));
    const std::string text = ToNarrow(description.View());
    const std::size_t marker = text.find(kPortMarker);
    if (marker == text.npos)
        return 0;
    const std::size_t start = marker + kPortMarker.size();
    return std::atol(text.substr(start, text.find(' ', start) - start).c_str());
}

// A library that cannot be closed afterwards has still switched the voltage, and the charger test counts.
bool CSelfTest::SetChargerPlugVoltage(CKzp4Library& adapter, LONG port, LONG voltage) const
{
    bool switched = false;
    CErrorHandler::Boundary("CSelfTest::SetChargerPlugVoltage", [&] {
        Require(adapter.Load(), SELFTEST_E_NO_ADAPTER_LIBRARY, {.inserts = {CKzp4Library::kFileName}});
        const bool initialised = adapter.Initialise(port, kAdapterMode) == CKzp4Library::kOk;
        switched = initialised && adapter.ControlVBAT(voltage) == CKzp4Library::kOk;
        const bool closed = !adapter.IsOpen() || adapter.Uninitialise() == CKzp4Library::kOk;
        Require(switched && closed, SELFTEST_E_VOLTAGE_NOT_SWITCHED);
    });
    return switched;
}

std::optional<CSelfTest::CTestMasks> CSelfTest::RunIfxSelftests()
{
    const auto trace = Trace("CSelfTest::RunIfxSelftests");
    // The chip set's replies carry no transaction id. Each exchange is the last one, which a failure shows.
    const auto ask = [&](WORD operation, std::initializer_list<WORD> data) -> const CExchange& {
        return m_lastExchange.emplace(
            Exchange(ChipSetRequest(Logger(), operation, data), SELFTEST_E_UNEXPECTED_REPLY, ReplyMatch::kAny));
    };

    if (const auto selected = SelectionOf(ask(kReadSelection, {0})))
    {
        // A 32-bit count of the data bytes, then the mask in 32 bits.
        if (const auto passed = PassesOf(ask(kRunSelection, {sizeof(DWORD), 0, *selected, 0})))
            return CTestMasks{*selected, *passed};
    }
    constexpr DWORD kNoMask = 0;
    Error(SELFTEST_E_CHIP_SET_NOT_CONFIRMED, {kNoMask});
    return std::nullopt;
}
