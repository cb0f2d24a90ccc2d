// The fields that a layout is made of. Each can reset, encode and decode itself; numbers are big-endian.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace Rvt::ServerApi
{

class CDecoder;
class CEncoder;

// A flagged field has no default: it is absent until it is set or decoded. Any other field is always present.
class CField
{
public:
    bool IsPresent() const { return m_present; }
    void MarkPresent() { m_present = true; }

    void Reset()
    {
        m_present = !m_flagged;
        ResetValue();
    }
    virtual void Encode(CEncoder& encoder) = 0;
    virtual void Decode(CDecoder& decoder) = 0;

protected:
    explicit CField(bool flagged = false) : m_flagged(flagged), m_present(!flagged) {}
    ~CField() = default;

private:
    virtual void ResetValue() {}

    bool m_flagged;
    bool m_present;
};

// What a class hands its fields to, in wire order. An array stands for its elements.
class CWire
{
public:
    void operator()(auto&&... fields) { (Add(fields), ...); }

protected:
    ~CWire() = default;

private:
    virtual void Add(CField& field) = 0;

    template <class Field, std::size_t Count>
    void Add(Field (&fields)[Count])
    {
        for (CField& field : fields)
            Add(field);
    }
};

// Holds 32 bits whatever its width, so that a value too wide fails the encoding instead of being cut.
class CNumber : public CField
{
public:
    void Set(std::uint32_t value)
    {
        m_value = value;
        MarkPresent();
    }
    void Encode(CEncoder& encoder) override;
    void Decode(CDecoder& decoder) override;

protected:
    CNumber(int width, bool isSigned, bool flagged, std::uint32_t initial)
        : CField(flagged), m_value(initial), m_initial(initial), m_width(width), m_signed(isSigned)
    {
    }
    std::uint32_t Bits() const { return m_value; }

private:
    void ResetValue() override { m_value = m_initial; }

    std::uint32_t m_value;
    std::uint32_t m_initial;
    int m_width;
    bool m_signed;
};

template <class T>
class Flagged : public CNumber
{
public:
    Flagged() : CNumber(8 * sizeof(T), std::is_signed_v<T>, true, 0) {}

private:
    friend class CGenerated; // which checks the flag first
    T Get() const { return static_cast<T>(Bits()); }
};

template <class T, T Default = 0>
class Unflagged : public CNumber
{
public:
    Unflagged() : CNumber(8 * sizeof(T), std::is_signed_v<T>, false, Default) {}
    T Get() const { return static_cast<T>(Bits()); }
};

// A flagged byte that is written through a placeholder, and so has a placeholder's range and range error.
class CReferencedByte : public Flagged<std::uint8_t>
{
public:
    void Encode(CEncoder& encoder) override;
};

// Bytes that are written as zeros and never looked at.
class CFillers : public CField
{
public:
    explicit CFillers(int count) : m_count(count) {}
    void Encode(CEncoder& encoder) override;
    void Decode(CDecoder& decoder) override;

private:
    int m_count;
};

template <int Count>
struct Fillers : CFillers
{
    Fillers() : CFillers(Count) {}
};

// A flagged text of 8-bit characters in a field of `length` bytes.
class CText : public CField
{
public:
    enum Ending
    {
        kUnterminated,
        kTerminated,
    };

    CText(std::size_t length, Ending ending) : CField(true), m_length(length), m_ending(ending) {}

    void Set(const std::wstring& text);
    void Encode(CEncoder& encoder) override;
    void Decode(CDecoder& decoder) override;

private:
    friend class CGenerated;
    const std::wstring& Get() const { return m_text; }
    void ResetValue() override { m_text.clear(); }

    std::wstring m_text;
    std::size_t m_length;
    Ending m_ending;
};

// A count and that many unsigned values, all of `width` bits, padded to the next multiple of 4 bytes.
class CValues : public CField
{
public:
    explicit CValues(int width, int fillersAfterCount = 0) : m_width(width), m_fillers(fillersAfterCount) {}

    void Add(std::uint32_t value);
    void Encode(CEncoder& encoder) override;
    void Decode(CDecoder& decoder) override;

private:
    void ResetValue() override;

    std::vector<std::uint32_t> m_values;
    int m_width;
    CFillers m_fillers;
};

} // namespace Rvt::ServerApi
