// A choice that an object makes once for the connected phone, such as the server that serves it, and forgets when the
// host reports another phone.
#pragma once

#include <windows.h>

#include <atomic>
#include <climits>
#include <optional>

// The host may report another phone on its own thread while the choice is being read for the previous one. That
// report wins: what was read then serves only the call at hand, and the next call reads the choice again, so that the
// new phone is never sent the previous phone's path.
class CPhoneChoice
{
public:
    explicit CPhoneChoice(LONG unset) : m_unset(unset), m_value(unset) {}

    // What a client reads as the property: the choice, or `unset` while none is kept.
    LONG Value() const
    {
        const LONG value = m_value;
        return value == kBeingRead ? m_unset : value;
    }
    // A client's own choice, which a read under way does not overwrite.
    void Set(LONG value) { m_value = value; }
    void Forget() { m_value = m_unset; }

    // The kept choice; else `read()`, kept unless another phone was reported meanwhile. `read` gives the value to keep,
    // or nothing when there is none to keep; a throw keeps nothing either.
    template <class Read>
    std::optional<LONG> Choose(Read read)
    {
        LONG known = m_unset;
        if (!m_value.compare_exchange_strong(known, kBeingRead))
        {
            if (known != kBeingRead)
                return known;
            return read(); // another call is reading the choice, and keeps it
        }
        std::optional<LONG> value;
        try
        {
            value = read();
        }
        catch (...)
        {
            Settle(m_unset);
            throw;
        }
        Settle(value.value_or(m_unset));
        return value;
    }

private:
    static constexpr LONG kBeingRead = LONG_MIN;

    void Settle(LONG value)
    {
        LONG reading = kBeingRead;
        m_value.compare_exchange_strong(reading, value);
    }

    const LONG m_unset;
    std::atomic<LONG> m_value;
};
