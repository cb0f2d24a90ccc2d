#include "pj_common/communicationstream/message.h"

#include "com/automation.h"
#include "com/handles.h"
#include "messages/hardwaretest.h"
#include "messages/stream.h"
#include "pj_common/errors/report.h"

#include <algorithm>

using namespace Rvt::Communication;

namespace
{

constexpr std::size_t kUsualMessageSize = 64;
constexpr std::size_t kMostDumpedBytes = 100;

void RequireSize(std::size_t size, std::size_t least)
{
    if (size < least)
        throw std::out_of_range("invalid vector<T> subscript");
}

} // namespace

CMessage::CMessage(int type, IDLogInterface* log) : m_log(log), m_data(ByteVector()), m_type(type)
{
    m_data->reserve(kUsualMessageSize);
}

MessageBytes CMessage::GetData()
{
    if (m_type == kMavroMessage || m_type == kXelMessage)
    {
        ByteVector& bytes = *m_data;
        RequireSize(bytes.size(), kLengthCountsFrom);
        if (bytes.size() > kLongestFrame)
            throw std::length_error("the message is too long for the length field of its frame");
        const auto length = static_cast<DWORD>(bytes.size() - kLengthCountsFrom);
        bytes[kLengthOffset] = HiByte(length);
        bytes[kLengthOffset + 1] = LoByte(length);
    }
    return m_data;
}

void CMessage::SetData(const ByteVector& bytes)
{
    RequireSize(bytes.size(), 1);
    Write(0, bytes.data(), bytes.size());
}

BYTE& CMessage::At(std::size_t index)
{
    GrowTo(index + 1);
    return m_data->at(index);
}

CMessage& CMessage::Append(BYTE value)
{
    m_data->push_back(value);
    return *this;
}

HRESULT CMessage::Write(std::size_t offset, const BYTE* source, std::size_t length)
{
    if (!source)
        return ReportStreamError(m_log, STREAM_E_NULL_POINTER);
    GrowTo(offset + length);
    std::copy_n(source, length, m_data->begin() + offset);
    return kStreamOk;
}

void CMessage::GrowTo(std::size_t size)
{
    if (m_data->size() < size)
        m_data->resize(size);
}

CMavroMessage::CMavroMessage(int type, std::size_t headerSize, IDLogInterface* log)
    : CMessage(type, log), m_headerSize(headerSize)
{
    At(kMavroHeaderSize - 1) = 0;
    At(kSenderDeviceOffset) = kPcDevice;
}

HRESULT CMavroMessage::SetHeaderByte(int index, BYTE value)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_headerSize)
        return ReportStreamError(Logger(), STREAM_E_BAD_HEADER_INDEX);
    At(index) = value;
    return kStreamOk;
}

bool IsWholeFrame(std::span<const BYTE> frame)
{
    return frame.size() < kLengthCountsFrom || WordAt(frame, kLengthOffset) == frame.size() - kLengthCountsFrom;
}

HRESULT CheckServiceNotAuthenticated(std::span<const BYTE> reply)
{
    if (ByteAt(reply, kMessageIdOffset) == kCommonMessage && ByteAt(reply, kXelHeaderSize) == kServiceNotAuthenticated)
        return ReportHardwareTestErrorUnlogged(HARDWARETEST_E_NOT_AUTHENTICATED);
    return S_OK;
}

std::string MessageHexDump(std::span<const BYTE> message)
{
    constexpr char kDigits[] = "0123456789abcdef";
    std::string dump;
    for (const BYTE value : message.first(std::min(message.size(), kMostDumpedBytes)))
    {
        if (!dump.empty())
            dump += ',';
        dump += {kDigits[value >> 4], kDigits[value & 0xF]};
    }
    return message.size() > kMostDumpedBytes ? dump + "|Truncated|" : dump;
}

std::string GetResourceName(std::span<const BYTE> message)
{
    RequireSize(message.size(), kResourceOffset + 1);
    const CModuleHandle names(LoadLibraryA(FindMessageDll("pj_utility_lib.dll").c_str()));
    if (!names)
        return {};
    // Given no room, LoadString points at the text inside the library.
    const wchar_t* name = nullptr;
    const int length = LoadStringW(names.get(), message[kResourceOffset], reinterpret_cast<wchar_t*>(&name), 0);
    return length > 0 ? ToNarrow({name, static_cast<std::size_t>(length)}) : std::string();
}
