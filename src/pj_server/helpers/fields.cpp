#include "pj_server/helpers/fields.h"

#include "pj_server/helpers/decoder.h"
#include "pj_server/helpers/encoder.h"

namespace Rvt::ServerApi
{

void CNumber::Encode(CEncoder& encoder)
{
    if (m_signed)
        encoder.PutSigned(kBigEndian, m_width, static_cast<std::int32_t>(m_value));
    else
        encoder.PutUnsigned(kBigEndian, m_width, m_value);
}

void CNumber::Decode(CDecoder& decoder)
{
    if (m_signed)
        m_value = static_cast<std::uint32_t>(decoder.GetSigned(kBigEndian, m_width));
    else
        m_value = decoder.GetUnsigned(kBigEndian, m_width);
}

void CReferencedByte::Encode(CEncoder& encoder)
{
    encoder.PutReference(kBigEndian, 8).Set(static_cast<std::int32_t>(Bits()));
}

void CFillers::Encode(CEncoder& encoder)
{
    encoder.PutFillers(8 * m_count);
}

void CFillers::Decode(CDecoder& decoder)
{
    decoder.SkipFillers(8 * m_count);
}

void CText::Set(const std::wstring& text)
{
    m_text = text;
    MarkPresent();
}

void CText::Encode(CEncoder& encoder)
{
    encoder.PutString(kBigEndian, CharacterType::Narrow, m_ending == kTerminated, m_text, m_length);
}

void CText::Decode(CDecoder& decoder)
{
    m_text = decoder.GetString(kBigEndian, CharacterType::Narrow, m_length);
}

void CValues::Add(std::uint32_t value)
{
    m_values.push_back(value);
}

void CValues::Encode(CEncoder& encoder)
{
    encoder.PutReference(kBigEndian, m_width).Set(static_cast<std::int32_t>(m_values.size()));
    m_fillers.Encode(encoder);
    for (const std::uint32_t value : m_values)
        encoder.PutUnsigned(kBigEndian, m_width, value);
    encoder.AlignTo(32);
}

void CValues::Decode(CDecoder& decoder)
{
    std::size_t count = decoder.GetCount(kBigEndian, m_width);
    m_fillers.Decode(decoder);
    for (; count > 0; --count)
        Add(decoder.GetUnsigned(kBigEndian, m_width));
    decoder.AlignTo(32);
}

void CValues::ResetValue()
{
    m_values.clear();
}

} // namespace Rvt::ServerApi
