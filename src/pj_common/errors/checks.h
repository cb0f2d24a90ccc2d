// The checks that turn a failure into an exception.
#pragma once

#include "com/pointers.h"
#include "pj_common/errors/exceptions.h"

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <source_location>
#include <type_traits>
#include <utility>

using CLocation = std::source_location;

std::string LocationText(const CLocation& where);

// For a failure that is reported already, or that is the callee's own: the client gets the code as it is.
[[noreturn]] void ThrowHr(HRESULT hr, const CLocation& where = CLocation::current());

inline void ThrowIfFailed(HRESULT hr, const CLocation& where = CLocation::current())
{
    if (FAILED(hr))
        ThrowHr(hr, where);
}

inline void Ensure(bool condition, const CLocation& where = CLocation::current())
{
    if (!condition)
        throw Rvt::CException(LocationText(where));
}

// The boundary reports the code with its text, without inserts.
inline void EnsureHr(bool condition, HRESULT hr, const CLocation& where = CLocation::current())
{
    if (!condition)
        throw Rvt::CHrUnhandledException(LocationText(where), hr);
}

// How a client's number that does not fit the field of its request is refused: by default with the method's own code
// for that argument (E_INVALIDARG where it has none), reported as EnsureHr reports it.
class CFieldRefusal
{
public:
    CFieldRefusal(HRESULT hr = E_INVALIDARG) : m_hr(hr) {}
    virtual ~CFieldRefusal() = default;

    // `value` is the number as the field would get it; `bits` the width of the field.
    [[noreturn]] virtual void Refuse(std::int64_t value, int bits, bool isSigned, const CLocation& where) const;

private:
    HRESULT m_hr;
};

// The one range check for a client's number that goes into a field of a request: the number narrowed to the field,
// or none when it does not fit, since it would reach the phone as another number.
template <std::integral Field, std::integral Value>
std::optional<Field> FittedOrNone(Value value)
{
    if (!std::in_range<Field>(value))
        return std::nullopt;
    return static_cast<Field>(value);
}

// The same, for a number that must fit: one that does not is refused before anything is sent.
template <std::integral Field, std::integral Value>
Field Fitted(Value value, const CFieldRefusal& refusal = {}, const CLocation& where = CLocation::current())
{
    const auto narrowed = FittedOrNone<Field>(value);
    if (!narrowed)
    {
        constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
        const std::int64_t shown = std::in_range<std::int64_t>(value) ? static_cast<std::int64_t>(value) : kLargest;
        refusal.Refuse(shown, std::numeric_limits<Field>::digits + std::is_signed_v<Field>, std::is_signed_v<Field>,
                       where);
    }
    return *narrowed;
}

// The one check for a client's number that has a range of its own, from `least` to `most`, narrower than its field:
// the number narrowed to the field, or refused as Fitted refuses it. The range must lie within the field.
template <std::integral Field, std::integral Value>
Field InRange(Value value, std::type_identity_t<Value> least, std::type_identity_t<Value> most,
              const CFieldRefusal& refusal = {}, const CLocation& where = CLocation::current())
{
    Ensure(std::in_range<Field>(least) && std::in_range<Field>(most), where);
    if (value < least || value > most)
        refusal.Refuse(value, std::numeric_limits<Field>::digits + std::is_signed_v<Field>, std::is_signed_v<Field>,
                       where);
    return static_cast<Field>(value);
}

// For a method that can fail before it looks at its out argument, and must leave no garbage there.
template <class I>
void ClearOut(I** out)
{
    if (out)
        *out = nullptr;
}

// A client's result variable may hold garbage, or an array that the call still has to read: it is emptied, never
// cleared.
inline void ClearOut(VARIANT* out)
{
    if (out)
        VariantInit(out);
}

// The one refusal of a null out argument, with the method's own code for it (E_POINTER where it has none), thrown as
// EnsureHr throws it. An out argument that is there and holds an interface pointer or a VARIANT is emptied first, so
// that no later failure leaves garbage in it; a number is left as it is until the method has one.
template <class T>
void RequireOut(T* out, HRESULT hr = E_POINTER, const CLocation& where = CLocation::current())
{
    if constexpr (requires { ClearOut(out); })
        ClearOut(out);
    EnsureHr(out != nullptr, hr, where);
}

template <class I>
CComPtr<I> ThrowIfNoInterface(CComPtr<I> pointer, const CLocation& where = CLocation::current())
{
    if (!pointer)
        throw Rvt::CHrException(LocationText(where), E_NOINTERFACE);
    return pointer;
}

// Calls a getter of the host. A getter that succeeds without an object gives E_NOINTERFACE.
template <class Source, class I>
CComPtr<I> Fetch(const CComPtr<Source>& source, HRESULT (STDMETHODCALLTYPE Source::*getter)(I**),
                 const CLocation& where = CLocation::current())
{
    CComPtr<I> result;
    ThrowIfFailed((source.Get()->*getter)(result.Out()), where);
    return ThrowIfNoInterface(std::move(result), where);
}
