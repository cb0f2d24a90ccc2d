// The frequency ranges that a receiver supports, with their steps. A client names a range by its bit.
#pragma once

#include "pj_common/exchange.h"

#include <array>

class CFrequencyRanges
{
public:
    // From the radio server's list. Ranges that have no bit are passed over; a malformed list fails as a whole.
    static CFrequencyRanges Parse(const CExchange& reply);

    LONG Bits() const { return m_bits; }
    // In kHz. Fails for a value that is no range's bit, and for a range whose step was not reported.
    LONG Step(LONG bit) const;

private:
    LONG m_bits = 0;
    std::array<DWORD, 4> m_steps{};
};
