// Reads the fields of one message, sub-block or structure. Only fillers and padding may be missing at the end.
#pragma once

#include "pj_server/helpers/codec.h"

namespace Rvt::ServerApi
{

class CDecoder : public CCodec
{
public:
    // Checks the frame of a message and starts behind its header. The bytes must outlive the decoder.
    CDecoder(const CName& name, const CXelVersion& version, CodecKind kind, std::span<const BYTE> bytes,
             BYTE resource = 0);

    BYTE GetByte();
    std::uint32_t GetUnsigned(ByteOrder order, int width);
    std::int32_t GetSigned(ByteOrder order, int width);
    std::size_t GetCount(ByteOrder order, int width) { return CheckCount(GetUnsigned(order, width)); }
    static std::size_t CheckCount(std::uint32_t count);
    // A field of exactly `length` units, whose text ends at the first zero; a BCD unit is a byte of two digits.
    std::wstring GetString(ByteOrder order, CharacterType type, std::size_t length);

    // The stream has matched the reply to its request already.
    void SkipTransactionId() { GetByte(); }
    void SkipFillers(int bits);
    void AlignTo(int bits);

    void ExpectMessageId(ByteOrder order, int width, std::uint32_t expected);
    void ExpectSubMessageId(ByteOrder order, int width, std::uint32_t expected);
    void ExpectSubBlockId(ByteOrder order, int width, std::uint32_t expected);
    void GetSubBlockLength(ByteOrder order, int width);
    // The id of the sub-block that comes next; the position stays.
    std::uint32_t PeekId(int width);
    [[noreturn]] void ThrowUnknownSubBlock(std::uint32_t id) const;

    // Decodes the sub-block or structure that comes next, in this decoder's version, and moves past it.
    void DecodeSubBlock(auto& block)
    {
        block.SetXelVersion(GetVersion());
        Skip(block.Decode(m_bytes.subspan(m_position)));
    }

    // The number of bytes used. What a sub-block declares beyond its fields must be zeros.
    std::size_t Finish();

private:
    void Skip(std::size_t count);
    std::wstring GetBcdString(ByteOrder order, std::size_t length);

    std::span<const BYTE> m_bytes;
    std::size_t m_position = 0; // never beyond the end
    std::size_t m_declaredLength = 0;
};

} // namespace Rvt::ServerApi
