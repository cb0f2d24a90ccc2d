// Messages as the stream handles them: a Mavro frame, and the Xel message inside it.
#pragma once

#include "pj_common/communicationstream/counting_ptr.h"
#include "pj_common/diagnostics/logger.h"

#include <windows.h>

#include <cstdint>
#include <span>
#include <vector>

using ByteVector = std::vector<BYTE>;
using MessageBytes = counting_ptr<ByteVector>;

constexpr WORD MakeWord(BYTE high, BYTE low)
{
    return static_cast<WORD>(high << 8 | low);
}

constexpr BYTE LoByte(DWORD value)
{
    return static_cast<BYTE>(value);
}

constexpr BYTE HiByte(DWORD value)
{
    return LoByte(value >> 8);
}

constexpr BYTE Byte2(DWORD value)
{
    return LoByte(value >> 16);
}

constexpr BYTE Byte3(DWORD value)
{
    return LoByte(value >> 24);
}

namespace Rvt::Communication
{

// What the stream, its messages and the stream library return for success.
constexpr HRESULT kStreamOk = 0x04000000;

enum MessageType : int
{
    kMavroMessage = 3,
    kXelMessage = 5,
};

// Places in a frame. The length is big-endian and counts the bytes from kLengthCountsFrom on.
constexpr std::size_t kSenderDeviceOffset = 2;
constexpr std::size_t kResourceOffset = 3;
constexpr std::size_t kLengthOffset = 4;
constexpr std::size_t kLengthCountsFrom = 6;
constexpr std::size_t kSenderObjectOffset = 7;
constexpr std::size_t kMavroHeaderSize = 8;
constexpr std::size_t kUtidOffset = 8;
constexpr std::size_t kMessageIdOffset = 9;
constexpr std::size_t kXelHeaderSize = 10;
constexpr std::size_t kLongestFrame = kLengthCountsFrom + 0xFFFF;

constexpr BYTE kPcDevice = 0x10;

// The messages that all of the phone's servers share; the byte after the message id tells them apart.
constexpr BYTE kCommonMessage = 0xF0;
constexpr BYTE kServiceNotIdentified = 0x01;
constexpr BYTE kEntityNotReachable = 0x14;
constexpr BYTE kServiceNotAuthenticated = 0x17;

// Numbers are big-endian, and bytes past the end read as 0.
constexpr BYTE ByteAt(std::span<const BYTE> bytes, std::size_t offset)
{
    return offset < bytes.size() ? bytes[offset] : 0;
}

constexpr WORD WordAt(std::span<const BYTE> bytes, std::size_t offset)
{
    return MakeWord(ByteAt(bytes, offset), ByteAt(bytes, offset + 1));
}

constexpr DWORD DwordAt(std::span<const BYTE> bytes, std::size_t offset)
{
    return DWORD{WordAt(bytes, offset)} << 16 | WordAt(bytes, offset + sizeof(WORD));
}

class CMessageInterface
{
public:
    virtual ~CMessageInterface() = default;

    virtual MessageBytes GetData() = 0;
    virtual void SetData(const ByteVector& bytes) = 0;
    virtual int GetType() const = 0;
};

// A message that is its bytes. It starts empty and grows with zeros wherever it is written.
class CMessage : public CMessageInterface
{
public:
    CMessage(int type, IDLogInterface* log);

    // Shares the message's own bytes, after writing the length field of a framed message.
    MessageBytes GetData() override;
    // Overwrites the leading bytes; the message never shrinks.
    void SetData(const ByteVector& bytes) override;
    int GetType() const override { return m_type; }

    // The bytes as they stand, length field included.
    const MessageBytes& Bytes() const { return m_data; }

    BYTE& At(std::size_t index);
    CMessage& Append(BYTE value);
    HRESULT Write(std::size_t offset, const BYTE* source, std::size_t length);

protected:
    IDLogInterface* Logger() const { return m_log; }

private:
    void GrowTo(std::size_t size);

    IDLogInterface* m_log;
    MessageBytes m_data;
    int m_type;
};

class CMavroMessage : public CMessage
{
public:
    explicit CMavroMessage(IDLogInterface* log) : CMavroMessage(kMavroMessage, kMavroHeaderSize, log) {}

    HRESULT SetHeaderByte(int index, BYTE value);
    HRESULT SetPayload(const BYTE* source, std::size_t length) { return Write(m_headerSize, source, length); }

protected:
    CMavroMessage(int type, std::size_t headerSize, IDLogInterface* log);

private:
    std::size_t m_headerSize;
};

// Starts as the Mavro header alone: the transaction id and the message id exist once they are written.
class CXelMessage : public CMavroMessage
{
public:
    explicit CXelMessage(IDLogInterface* log) : CMavroMessage(kXelMessage, kXelHeaderSize, log) {}
};

} // namespace Rvt::Communication

// Whether a frame holds as many bytes as its length field says, or is too short to have one. Bytes behind the end
// are none of the message's, and a frame that ends before it is not whole.
bool IsWholeFrame(std::span<const BYTE> frame);

// Whether a frame that came unasked names the message: its server's resource and its id. Whatever else the frame must
// be (whole, or decodable as the message) the caller asks of it besides.
constexpr bool IsUnaskedMessage(std::span<const BYTE> frame, BYTE resource, BYTE messageId)
{
    using namespace Rvt::Communication;
    return ByteAt(frame, kResourceOffset) == resource && ByteAt(frame, kMessageIdOffset) == messageId;
}

// 0, or the reported code when the phone's reply says that the service is not authenticated.
HRESULT CheckServiceNotAuthenticated(std::span<const BYTE> reply);

// The two inserts that describe a message in an error text.
std::string MessageHexDump(std::span<const BYTE> message);
std::string GetResourceName(std::span<const BYTE> message);
