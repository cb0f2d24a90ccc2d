#include "simulator/phone/bytes.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace sim
{

Bytes FromHex(std::string_view hex)
{
    if (hex.find('?') != hex.npos)
        throw std::invalid_argument("not hex bytes: " + std::string(hex));
    return Pattern(hex).FilledFrom({});
}

std::string ToHex(std::span<const std::uint8_t> bytes)
{
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (const std::uint8_t value : bytes)
        hex.append(hex.empty() ? "" : " ").append({kDigits[value >> 4], kDigits[value & 0xF]});
    return hex;
}

Pattern::Pattern(std::string_view hex)
{
    for (std::size_t at = hex.find_first_not_of(' '); at != hex.npos; at = hex.find_first_not_of(' ', at + 2))
    {
        const std::string_view pair = hex.substr(at, 2);
        std::uint8_t value = 0;
        if (pair == "??")
            m_bytes.push_back(kAny);
        else if (pair.size() == 2 && std::from_chars(pair.begin(), pair.end(), value, 16).ptr == pair.end())
            m_bytes.push_back(value);
        else
            throw std::invalid_argument("not hex bytes: " + std::string(hex));
    }
}

bool Pattern::Begins(std::span<const std::uint8_t> bytes) const
{
    return bytes.size() >= Size() &&
           std::equal(m_bytes.begin(), m_bytes.end(), bytes.begin(),
                      [](int wanted, int actual) { return wanted == kAny || wanted == actual; });
}

Bytes Pattern::FilledFrom(std::span<const std::uint8_t> source) const
{
    Bytes bytes(Size());
    for (std::size_t at = 0; at < Size(); ++at)
        bytes[at] = m_bytes[at] != kAny ? m_bytes[at] : at < source.size() ? source[at] : 0;
    return bytes;
}

} // namespace sim
