#include "pj_server/helpers/encoder.h"

#include <utility>

using namespace Rvt::Communication;

namespace Rvt::ServerApi
{
namespace
{

constexpr std::size_t kReservedBytes = 1000;
constexpr std::size_t kSubBlockAlignment = 4;
constexpr wchar_t kBcdPadding = 15;

// A text as an error message can show it.
std::string Narrowed(std::wstring_view text)
{
    std::string narrow;
    for (const wchar_t character : text)
        narrow += character > 127 ? '\xBF' : static_cast<char>(character);
    return narrow;
}

[[noreturn]] void ThrowBadCharacter(const CErrorSite& site, wchar_t character)
{
    ThrowError(site, {Narrowed({&character, 1}), HexInsert(character)});
}

wchar_t BcdDigit(wchar_t character)
{
    if (character >= L'0' && character <= L'9')
        return character - L'0';
    if (character >= L'A' && character <= L'F')
        return character - L'A' + 10;
    if (character >= L'a' && character <= L'f')
        return character - L'a' + 10;
    if (character != L' ')
        ThrowBadCharacter(Errors::kNotBcd, character);
    return kBcdPadding;
}

std::wstring ToUnits(CharacterType type, std::wstring_view text)
{
    const wchar_t highest = type == CharacterType::Narrow ? 0xFF : type == CharacterType::Utf8 ? 0x7FF : 0xFFFF;
    std::wstring units;
    for (const wchar_t character : text)
    {
        if (character > highest)
            ThrowBadCharacter(Errors::kCharacterTooWide, character);
        if (type == CharacterType::Utf8 && character >= 0x80)
            units += {static_cast<wchar_t>((character >> 6) + 0xC0), static_cast<wchar_t>((character & 0x3F) + 0x80)};
        else
            units += type == CharacterType::Bcd ? BcdDigit(character) : character;
    }
    if (type == CharacterType::Bcd && units.size() % 2 != 0)
        units += kBcdPadding;
    return units;
}

} // namespace

void CReferenceField::Set(std::int32_t value) const
{
    m_encoder->Patch(*this, value);
}

CEncoder::CEncoder(const CName& name, const CXelVersion& version, CodecKind kind, BYTE resource)
    : CCodec(name, version, kind)
{
    m_bytes.reserve(kReservedBytes);
    if (kind == CodecKind::Message)
    {
        m_bytes.resize(kMavroHeaderSize);
        m_bytes[kSenderDeviceOffset] = kPcDevice;
        m_bytes[kResourceOffset] = resource;
    }
}

void CEncoder::PutUnsigned(ByteOrder order, int width, std::uint32_t value)
{
    if (width == 8 && value > UINT8_MAX)
        Fail(Errors::kUnsignedRange8, {value, width});
    if (width == 16 && value > UINT16_MAX)
        Fail(Errors::kUnsignedRange16, {value, width});
    PutNumber(order, width, value);
}

void CEncoder::PutSigned(ByteOrder order, int width, std::int32_t value)
{
    if (width == 8 && !std::in_range<std::int8_t>(value))
        Fail(Errors::kSignedRange8, {value, width});
    if (width == 16 && !std::in_range<std::int16_t>(value))
        Fail(Errors::kSignedRange16, {value, width});
    PutNumber(order, width, value);
}

void CEncoder::PutFillers(int bits)
{
    for (; bits >= 8; bits -= 8)
        PutByte(0);
}

void CEncoder::AlignTo(int bits)
{
    m_bytes.resize(m_bytes.size() + PaddingAfter(m_bytes.size(), bits));
}

void CEncoder::BeginLengthField(ByteOrder order, int width)
{
    if (width > 16)
        Fail(Errors::kNotSupported, {"32-bit sub block IDs"});
    m_lengthField = PutReference(order, width);
}

CReferenceField CEncoder::PutReference(ByteOrder order, int width)
{
    const CReferenceField field(*this, order, width, m_bytes.size());
    PutUnsigned(order, width, 0);
    return field;
}

void CEncoder::PutString(ByteOrder order, CharacterType type, bool terminated, std::wstring_view text,
                         std::size_t length)
{
    if (type < CharacterType::Narrow || type > CharacterType::Utf8)
        Fail(Errors::kNotSupported, {"Unknown character type"});

    std::wstring units = ToUnits(type, text);
    if (terminated)
        units += L'\0';

    if (type == CharacterType::Bcd)
    {
        if (units.size() > 2 * length)
            Fail(Errors::kBcdTooLong, {Narrowed(text), length});
        units.resize(2 * length, kBcdPadding);
        for (std::size_t index = 0; index < units.size(); index += 2)
        {
            const wchar_t first = units[index], second = units[index + 1];
            PutByte(order == kBigEndian ? first << 4 | second : second << 4 | first);
        }
        return;
    }

    if (units.size() > length)
        Fail(terminated ? Errors::kTerminatedTextTooLong : Errors::kTextTooLong, {Narrowed(text), length});
    units.resize(length);
    for (const wchar_t unit : units)
        PutNumber(order, type == CharacterType::Wide ? 16 : 8, unit);
}

void CEncoder::ThrowListSizeError(std::size_t expected, std::size_t actual) const
{
    Fail(Errors::kListSize, {expected, actual});
}

MessageBytes CEncoder::Finish()
{
    if (Kind() == CodecKind::Message)
    {
        const std::size_t length = m_bytes.size() - kLengthCountsFrom;
        if (length > UINT16_MAX)
            Fail(Errors::kMessageTooLong, {length / 1024});
        Patch({*this, kBigEndian, 16, kLengthOffset}, static_cast<std::int32_t>(length));
    }
    else if (Kind() == CodecKind::SubBlock)
    {
        FinishSubBlock();
    }

    try
    {
        return MessageBytes(std::exchange(m_bytes, {}));
    }
    catch (const std::bad_alloc&)
    {
        Fail(Errors::kNoMemory);
    }
}

void CEncoder::FinishSubBlock()
{
    const std::size_t size = m_bytes.size();
    if (size % kSubBlockAlignment != 0)
        Fail(Errors::kSubBlockUnaligned, {size});
    const CReferenceField& length = m_lengthField.value();
    if (length.m_width == 8 && size > UINT8_MAX)
        Fail(Errors::kSubBlockTooLong8, {size});
    if (size > UINT16_MAX)
        Fail(Errors::kSubBlockTooLong16, {size});
    length.Set(static_cast<std::int32_t>(size));
}

void CEncoder::PutNumber(ByteOrder order, int width, std::uint32_t value)
{
    for (std::size_t index = 0; index < SizeOf(width); ++index)
        PutByte(value >> ShiftOf(order, width, index));
}

void CEncoder::Patch(const CReferenceField& field, std::int32_t value)
{
    const int width = field.m_width;
    const std::size_t last = field.m_position + SizeOf(width) - 1;
    if (m_bytes.size() <= last)
        Fail(Errors::kPlaceholderMissing, {last, m_bytes.size()});
    if (width == 8 && (value < INT8_MIN || value > UINT8_MAX))
        Fail(Errors::kPlaceholderRange8, {width, value});
    if (width == 16 && (value < INT16_MIN || value > UINT16_MAX))
        Fail(Errors::kPlaceholderRange16, {width, value});
    for (std::size_t index = 0; index < SizeOf(width); ++index)
        m_bytes[field.m_position + index] = LoByte(value >> ShiftOf(field.m_order, width, index));
}

} // namespace Rvt::ServerApi
