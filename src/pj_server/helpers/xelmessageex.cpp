#include "pj_server/helpers/xelmessageex.h"

#include <stdexcept>

using namespace Rvt::Communication;

XelMessageEx::XelMessageEx(BYTE messageId, BYTE resource, IDLogInterface* log, std::initializer_list<BYTE> payload)
    : CXelMessage(log)
{
    SetHeaderByte(kMessageIdOffset, messageId);
    SetHeaderByte(kResourceOffset, resource);
    for (const BYTE value : payload)
        AppendByte(value);
}

void XelMessageEx::AppendByte(BYTE value)
{
    if (Bytes()->size() >= kLongestFrame)
        throw std::length_error("the message is too long for the length field of its frame");
    Append(value);
}

void XelMessageEx::AppendWord(WORD value)
{
    AppendByte(HiByte(value));
    AppendByte(LoByte(value));
}

void XelMessageEx::AppendDword(DWORD value)
{
    for (const BYTE part : {Byte3(value), Byte2(value), HiByte(value), LoByte(value)})
        AppendByte(part);
}

void XelMessageEx::AppendFillers(int count)
{
    for (; count > 0; --count)
        AppendFiller();
}

void XelMessageEx::AppendString(const char* text, std::int8_t size)
{
    for (; size > 0; --size)
        AppendByte(text && *text ? *text++ : 0);
}

void XelMessageEx::BeginSubBlocks()
{
    AppendByte(0);
    m_countOffset = Bytes()->size() - 1;
}

void XelMessageEx::AddSubBlock(BYTE id, BYTE length)
{
    if (!m_countOffset)
        throw std::logic_error("a sub-block was added before its count byte");
    if (At(*m_countOffset) == UINT8_MAX)
        throw std::length_error("the message has more sub-blocks than its count byte can hold");
    AppendByte(id);
    AppendByte(length);
    ++At(*m_countOffset);
}

WORD XelMessageEx::ReadWord(std::span<const BYTE> message, std::size_t offset)
{
    return WordAt(message, offset);
}

DWORD XelMessageEx::ReadDword(std::span<const BYTE> message, std::size_t offset)
{
    return DwordAt(message, offset);
}

std::string XelMessageEx::ReadString(std::span<const BYTE> message, std::size_t offset, int size)
{
    std::string text;
    for (int index = 0; index < size; ++index)
    {
        if (const BYTE character = ByteAt(message, offset + index))
            text += static_cast<char>(character);
    }
    return text;
}
