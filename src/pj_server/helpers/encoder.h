// Turns the fields of one request, sub-block or structure into bytes. A value that does not fit its field throws.
#pragma once

#include "pj_server/helpers/codec.h"

#include <string_view>

namespace Rvt::ServerApi
{

class CEncoder;

// A field that is written as zeros and filled in later.
class CReferenceField
{
public:
    // Takes what fits the width as a signed or as an unsigned number.
    void Set(std::int32_t value) const;

private:
    friend class CEncoder;

    CReferenceField(CEncoder& encoder, ByteOrder order, int width, std::size_t position)
        : m_encoder(&encoder), m_order(order), m_width(width), m_position(position)
    {
    }

    CEncoder* m_encoder;
    ByteOrder m_order;
    int m_width;
    std::size_t m_position;
};

class CEncoder : public CCodec
{
public:
    CEncoder(const CName& name, const CXelVersion& version, CodecKind kind, BYTE resource = 0);
    CEncoder(const CEncoder&) = delete;

    // The stream fills it in when it sends the message.
    void PutTransactionId() { PutByte(0); }
    void PutByte(std::uint32_t value) { m_bytes.push_back(LoByte(value)); }
    void PutUnsigned(ByteOrder order, int width, std::uint32_t value);
    void PutSigned(ByteOrder order, int width, std::int32_t value);
    void PutConstant(ByteOrder order, int width, std::uint32_t value) { PutUnsigned(order, width, value); }
    void PutFillers(int bits);
    void AlignTo(int bits);
    // The length of a sub-block, which Finish fills in.
    void BeginLengthField(ByteOrder order, int width);
    CReferenceField PutReference(ByteOrder order, int width);
    // A field of exactly `length` units; a BCD unit is a byte of two digits.
    void PutString(ByteOrder order, CharacterType type, bool terminated, std::wstring_view text, std::size_t length);

    // Appends a sub-block or a structure, encoded in this encoder's version.
    void EncodeSubBlock(auto& block)
    {
        block.SetXelVersion(GetVersion());
        const MessageBytes bytes = block.GetData();
        m_bytes.insert(m_bytes.end(), bytes->begin(), bytes->end());
    }

    [[noreturn]] void ThrowListSizeError(std::size_t expected, std::size_t actual) const;

    // Fills in the length and hands the bytes over.
    MessageBytes Finish();

private:
    friend class CReferenceField;

    void PutNumber(ByteOrder order, int width, std::uint32_t value);
    void Patch(const CReferenceField& field, std::int32_t value);
    void FinishSubBlock();

    ByteVector m_bytes;
    std::optional<CReferenceField> m_lengthField;
};

} // namespace Rvt::ServerApi
