// A state that a call brings the connected phone into, such as a configuration or a calibration, and that belongs to
// that phone alone.
#pragma once

#include <atomic>

// The host may report another phone on its own thread while a call still talks to the previous one. That report wins:
// the state that the call then reaches is not kept, so that the new phone is never taken to be in it.
class CPhoneState
{
public:
    // The phone at hand, taken before the exchange that brings it into the state.
    unsigned Phone() const { return m_phone; }
    // Set afterwards: kept unless another phone was reported since `phone` was taken.
    void Reach(unsigned phone)
    {
        m_reached = true;
        if (m_phone != phone)
            m_reached = false;
    }
    void Leave() { m_reached = false; }
    // When the host reports another phone.
    void Forget()
    {
        ++m_phone;
        m_reached = false;
    }

    explicit operator bool() const { return m_reached; }

private:
    std::atomic<unsigned> m_phone = 0;
    std::atomic<bool> m_reached = false;
};
