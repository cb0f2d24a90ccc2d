// Bytes as tests and scripts write them: "63 00 64 07".
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim
{

using Bytes = std::vector<std::uint8_t>;

// Throws std::invalid_argument for anything but pairs of hex digits and blanks.
Bytes FromHex(std::string_view hex);
std::string ToHex(std::span<const std::uint8_t> bytes);

// Hex in which "??" stands for any byte.
class Pattern
{
public:
    explicit Pattern(std::string_view hex);

    std::size_t Size() const { return m_bytes.size(); }
    bool Begins(std::span<const std::uint8_t> bytes) const;
    bool Matches(std::span<const std::uint8_t> bytes) const { return bytes.size() == Size() && Begins(bytes); }
    // The pattern's bytes, with the open ones taken from the same place in `source`.
    Bytes FilledFrom(std::span<const std::uint8_t> source) const;

private:
    static constexpr int kAny = -1;

    std::vector<int> m_bytes;
};

} // namespace sim
