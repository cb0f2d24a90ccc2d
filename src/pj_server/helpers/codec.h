// What the field encoder and the field decoder share. Widths are in bits: 8, 16, or else 32.
#pragma once

#include "pj_server/helpers/vqa_impl.h"

namespace Rvt::ServerApi
{

enum class CodecKind
{
    SubBlock,  // starts with its id and its length, and is a multiple of 4 bytes long
    Message,   // starts with the Mavro header
    Structure, // a bare run of fields
};

enum ByteOrder
{
    kBigEndian,
    kLittleEndian,
};

enum class CharacterType
{
    Narrow,
    Bcd,
    Wide,
    Utf8, // characters of one or two bytes: up to U+07FF
};

class CCodec
{
public:
    const CName& GetName() const { return m_name; }
    const CXelVersion& GetVersion() const { return m_version; }

protected:
    CCodec(const CName& name, const CXelVersion& version, CodecKind kind)
        : m_name(name), m_version(version), m_kind(kind)
    {
    }

    CodecKind Kind() const { return m_kind; }

    // Raises the error with the codec's name as the first insert.
    [[noreturn]] void Fail(const CErrorSite& site, CInserts inserts = {}) const
    {
        inserts.insert(inserts.begin(), m_name.Text());
        ThrowError(site, inserts);
    }

    static constexpr std::size_t SizeOf(int width) { return width == 8 ? 1 : width == 16 ? 2 : 4; }

    // How far the byte at `index` of a field is shifted in the field's value.
    static constexpr std::size_t ShiftOf(ByteOrder order, int width, std::size_t index)
    {
        return 8 * (order == kBigEndian ? SizeOf(width) - 1 - index : index);
    }

    // The bytes from `position` up to the next multiple of `bits`.
    static constexpr std::size_t PaddingAfter(std::size_t position, int bits)
    {
        const std::size_t size = SizeOf(bits);
        return (size - position % size) % size;
    }

private:
    CName m_name;
    CXelVersion m_version;
    CodecKind m_kind;
};

} // namespace Rvt::ServerApi
