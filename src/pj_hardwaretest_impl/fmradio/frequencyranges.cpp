#include "pj_hardwaretest_impl/fmradio/frequencyranges.h"

#include "messages/fmradio.h"

#include <algorithm>

using Rvt::Communication::DwordAt;

namespace
{

struct CRange
{
    LONG bit;
    DWORD minimum;
    DWORD maximum;
};

constexpr std::array<CRange, 4> kRanges{{{1, 87500, 108000}, {2, 76000, 90000}, {4, 66000, 73000}, {8, 88100, 107900}}};

constexpr std::size_t kCountOffset = 11;
constexpr std::size_t kFirstSubBlockOffset = 12;

// Places in a sub-block.
constexpr std::size_t kMinimumOffset = 4;
constexpr std::size_t kMaximumOffset = 8;
constexpr std::size_t kStepOffset = 12;

constexpr BYTE kRangeSubBlock = 0x05;
constexpr std::size_t kRangeSubBlockSize = 16;

} // namespace

CFrequencyRanges CFrequencyRanges::Parse(const CExchange& reply)
{
    CFrequencyRanges ranges;
    for (CSubBlockCursor cursor(reply, kFirstSubBlockOffset, reply.RequiredByte(kCountOffset)); !cursor.AtEnd();
         cursor.Next(FMRADIO_E_UNEXPECTED_REPLY))
    {
        // Every sub-block must be whole, also of a kind that is passed over; the cursor refuses one that is shorter
        // than its header.
        const CSubBlock subBlock = cursor.Block();
        const auto block = subBlock.RequireBytes(0, subBlock.Length());
        if (block.size() < CSubBlock::kHeaderSize || block.front() != kRangeSubBlock)
            continue;

        subBlock.RequireLength(kRangeSubBlockSize, FMRADIO_E_UNEXPECTED_REPLY);
        const auto range = std::ranges::find_if(kRanges, [&](const CRange& known) {
            return known.minimum == DwordAt(block, kMinimumOffset) && known.maximum == DwordAt(block, kMaximumOffset);
        });
        if (range != kRanges.end())
        {
            ranges.m_bits |= range->bit;
            ranges.m_steps[range - kRanges.begin()] = DwordAt(block, kStepOffset);
        }
    }
    return ranges;
}

LONG CFrequencyRanges::Step(LONG bit) const
{
    const auto range = std::ranges::find(kRanges, bit, &CRange::bit);
    EnsureHr(range != kRanges.end(), FMRADIO_E_BAD_ARGUMENT);
    const DWORD step = m_steps[range - kRanges.begin()];
    EnsureHr(step != 0, FMRADIO_E_NO_STEP);
    return step;
}
