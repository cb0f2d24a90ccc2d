#include "pj_server/helpers/decoder.h"

#include <algorithm>

using namespace Rvt::Communication;

namespace Rvt::ServerApi
{

CDecoder::CDecoder(const CName& name, const CXelVersion& version, CodecKind kind, std::span<const BYTE> bytes,
                   BYTE resource)
    : CCodec(name, version, kind), m_bytes(bytes)
{
    if (kind != CodecKind::Message)
        return;
    if (bytes.size() < kMavroHeaderSize)
        Fail(Errors::kFrameTooShort, {kMavroHeaderSize});
    if (bytes[kResourceOffset] != resource)
        Fail(Errors::kWrongResource, {HexInsert(resource), HexInsert(bytes[kResourceOffset])});
    const std::size_t length = MakeWord(bytes[kLengthOffset], bytes[kLengthOffset + 1]);
    if (length != bytes.size() - kLengthCountsFrom)
        Fail(Errors::kWrongLength, {bytes.size() - kLengthCountsFrom, length});
    m_position = kMavroHeaderSize;
}

BYTE CDecoder::GetByte()
{
    if (m_position == m_bytes.size())
        Fail(Errors::kEndOfBytes);
    return m_bytes[m_position++];
}

std::uint32_t CDecoder::GetUnsigned(ByteOrder order, int width)
{
    std::uint32_t value = 0;
    for (std::size_t index = 0; index < SizeOf(width); ++index)
        value |= std::uint32_t{GetByte()} << ShiftOf(order, width, index);
    return value;
}

std::int32_t CDecoder::GetSigned(ByteOrder order, int width)
{
    const std::size_t unusedBits = 32 - 8 * SizeOf(width);
    return static_cast<std::int32_t>(GetUnsigned(order, width) << unusedBits) >> unusedBits;
}

std::size_t CDecoder::CheckCount(std::uint32_t count)
{
    if (count > UINT16_MAX)
        ThrowError(Errors::kCountTooLarge, {count, UINT16_MAX});
    return count;
}

std::wstring CDecoder::GetString(ByteOrder order, CharacterType type, std::size_t length)
{
    if (type < CharacterType::Narrow || type > CharacterType::Utf8)
        Fail(Errors::kUnknownCharacterType, {static_cast<int>(type)});
    if (type == CharacterType::Bcd)
        return GetBcdString(order, length);

    std::wstring text;
    bool ended = false;
    for (std::size_t units = 0; units < length; ++units)
    {
        std::uint32_t character = GetUnsigned(order, type == CharacterType::Wide ? 16 : 8);
        ended = ended || character == 0;
        if (ended)
            continue;
        if (type == CharacterType::Utf8 && character >= 0x80)
        {
            character = ((character - 0xC0) << 6) + (GetByte() - 0x80);
            ++units;
        }
        text += static_cast<wchar_t>(character);
    }
    return text;
}

std::wstring CDecoder::GetBcdString(ByteOrder order, std::size_t length)
{
    constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring text;
    for (std::size_t index = 0; index < length; ++index)
    {
        const BYTE pair = GetByte();
        const wchar_t high = kDigits[pair >> 4], low = kDigits[pair & 0xF];
        text += order == kBigEndian ? high : low;
        text += order == kBigEndian ? low : high;
    }
    return text;
}

void CDecoder::SkipFillers(int bits)
{
    if (bits > 0)
        Skip((bits - 1) / 8 + 1);
}

void CDecoder::AlignTo(int bits)
{
    Skip(PaddingAfter(m_position, bits));
}

void CDecoder::ExpectMessageId(ByteOrder order, int width, std::uint32_t expected)
{
    if (const std::uint32_t id = GetUnsigned(order, width); id != expected)
        Fail(Errors::kWrongMessageId, {HexInsert(expected), HexInsert(id)});
}

void CDecoder::ExpectSubMessageId(ByteOrder order, int width, std::uint32_t expected)
{
    if (const std::uint32_t id = GetUnsigned(order, width); id != expected)
        Fail(Errors::kWrongSubMessageId, {HexInsert(expected), HexInsert(id)});
}

void CDecoder::ExpectSubBlockId(ByteOrder order, int width, std::uint32_t expected)
{
    if (const std::uint32_t id = GetUnsigned(order, width); id != expected)
        ThrowUnknownSubBlock(id);
}

void CDecoder::GetSubBlockLength(ByteOrder order, int width)
{
    const std::size_t length = GetUnsigned(order, width);
    if (length > m_bytes.size())
        Fail(Errors::kSubBlockCut, {length, m_bytes.size()});
    m_declaredLength = length;
}

std::uint32_t CDecoder::PeekId(int width)
{
    const std::size_t position = m_position;
    if (position == m_bytes.size())
        Fail(Errors::kSubBlockMissing);
    const std::uint32_t id = GetUnsigned(kBigEndian, width);
    m_position = position;
    return id;
}

void CDecoder::ThrowUnknownSubBlock(std::uint32_t id) const
{
    Fail(Errors::kUnknownSubBlock, {HexInsert(id)});
}

std::size_t CDecoder::Finish()
{
    const std::size_t read = m_position;
    if (Kind() != CodecKind::SubBlock)
        return read;
    bool sound = read <= m_declaredLength;
    while (sound && m_position < m_declaredLength)
        sound = GetByte() == 0;
    if (!sound)
        Fail(Errors::kSubBlockEnd, {read, m_declaredLength});
    return m_declaredLength;
}

void CDecoder::Skip(std::size_t count)
{
    m_position += std::min(count, m_bytes.size() - m_position);
}

} // namespace Rvt::ServerApi
