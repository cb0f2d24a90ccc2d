// What an object keeps of the connected phone: a server it chose, a version it read, a state it brought the phone
// into, a run's outcome. Each value belongs to the phone that it came from and is forgotten when the host reports
// another phone, and, where the value would not survive it, a new connection. An object that learns of another phone
// only from the host's product events keeps nothing that it read of the phone while it does not hear them, and no
// object keeps what a new connection ends while it does not hear the connection's events.
#pragma once

#include "com/handles.h"

#include <atomic>
#include <mutex>
#include <optional>

// The phone at hand, as far as the host has told the object. The host reports another phone and a new connection on
// its own threads, while a call may still talk to the previous phone: a value is kept for the phone that was at hand
// when its exchange began, and no later phone ever sees it.
class CPhone
{
public:
    struct Moment
    {
        unsigned product;
        unsigned connection;
        // Whether the host would tell of another phone, and of a new connection, from this moment on.
        bool productsHeard;
        bool connectionsHeard;
    };

    Moment Now() const { return {m_product, m_connection, !m_productsUnheard, m_connectionsHeard}; }

    // For an object that hears of another phone only through the host's product events: until the host has taken its
    // sink, another phone could come unnoticed, so what the object reads of the phone serves only the call at hand.
    void NeedProductEvents() { m_productsUnheard = true; }
    void OnProductEventsHeard() { m_productsUnheard = false; }
    // A new connection is heard only once the host has taken the connection's sink: until then, what a new connection
    // would end serves only the call at hand.
    void OnConnectionEventsHeard(bool heard) { m_connectionsHeard = heard; }

    void OnProductChanged() { ++m_product; }
    void OnReconnected() { ++m_connection; }

private:
    std::atomic<unsigned> m_product = 0;
    std::atomic<unsigned> m_connection = 0;
    std::atomic<bool> m_productsUnheard = false;
    std::atomic<bool> m_connectionsHeard = false;
};

// What ends a value besides a product change.
enum class PhoneValueEnd
{
    // Versions, server choices, a client's choice for the phone, a run's outcome: the connection does not change them.
    ProductChange,
    // A state that the phone was brought into, which a phone that restarts has left.
    ProductChangeOrReconnection,
};

template <class T, PhoneValueEnd End>
class CPhoneValue
{
public:
    using Moment = CPhone::Moment;

    explicit CPhoneValue(const CPhone& phone) : m_phone(phone) {}
    CPhoneValue(const CPhoneValue&) = delete;

    // Taken before the exchange that reads the value or brings the phone into it.
    Moment Now() const { return m_phone.Now(); }

    // Nothing when none is kept for the phone at hand.
    std::optional<T> Get() const
    {
        const std::scoped_lock lock(m_lock);
        if (!m_value || !IsNow(m_keptFor) || (m_readOfPhone && !Heard(m_keptFor)))
            return std::nullopt;
        return m_value;
    }
    T ValueOr(T otherwise) const { return Get().value_or(std::move(otherwise)); }

    // What was read of the phone, or what it was brought into, kept for the phone that was at hand at `phone`: if the
    // host has reported another one since, or would not have reported one (or, for a value that a new connection
    // ends, a new connection), it is gone at once.
    void Keep(Moment phone, T value) { Store(phone, std::move(value), true); }
    // The client's own choice for the phone at hand, or what the host's product event tells of the new one. The host's
    // silence on products or connections does not end it, as nothing of it came from the phone.
    void Set(T value) { Store(Now(), std::move(value), false); }
    void Forget()
    {
        const std::scoped_lock lock(m_lock);
        ++m_writes;
        m_value.reset();
    }

    // Reads the value now. What `read` gives serves the call at hand; it is kept for the phone unless another phone
    // came, or the value was set or forgotten, while it was read, and unless the host would not have told of another
    // phone (or connection, where that ends it). `read` gives nothing when there is nothing to keep, and a throw keeps
    // nothing either.
    template <class Read>
    std::optional<T> Renew(Read&& read)
    {
        const Moment phone = Now();
        const unsigned writes = m_writes;
        std::optional<T> value = read();
        const std::scoped_lock lock(m_lock);
        if (value && m_writes == writes)
            StoreLocked(phone, *value, true);
        return value;
    }

    // The kept value; else it is read as Renew reads it.
    template <class Read>
    std::optional<T> Choose(Read&& read)
    {
        if (auto kept = Get())
            return kept;
        return Renew(read);
    }

private:
    void Store(Moment phone, T value, bool readOfPhone)
    {
        const std::scoped_lock lock(m_lock);
        StoreLocked(phone, std::move(value), readOfPhone);
    }
    void StoreLocked(Moment phone, T value, bool readOfPhone)
    {
        ++m_writes;
        m_keptFor = phone;
        m_readOfPhone = readOfPhone;
        m_value = std::move(value);
    }

    static bool Heard(Moment phone)
    {
        return phone.productsHeard && (End == PhoneValueEnd::ProductChange || phone.connectionsHeard);
    }

    bool IsNow(Moment phone) const
    {
        const Moment now = m_phone.Now();
        return phone.product == now.product &&
               (End == PhoneValueEnd::ProductChange || phone.connection == now.connection);
    }

    const CPhone& m_phone;
    mutable CComCriticalSection m_lock;
    std::atomic<unsigned> m_writes = 0;
    Moment m_keptFor{};
    bool m_readOfPhone = false;
    std::optional<T> m_value;
};

// A value that ends with a product change only, and one that a new connection ends too.
template <class T>
using CProductValue = CPhoneValue<T, PhoneValueEnd::ProductChange>;
template <class T>
using CConnectedPhoneValue = CPhoneValue<T, PhoneValueEnd::ProductChangeOrReconnection>;
