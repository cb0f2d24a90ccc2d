// The checks that turn a failure into an exception.
#pragma once

#include "com/pointers.h"
#include "pj_common/errors/exceptions.h"

#include <concepts>
#include <source_location>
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

// A client's number for a field of a request. One that does not fit the field would reach the phone as another
// number, so it is refused with the code before anything is sent.
template <std::integral Field>
Field Fitted(LONG value, HRESULT hr = E_INVALIDARG, const CLocation& where = CLocation::current())
{
    EnsureHr(std::in_range<Field>(value), hr, where);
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

template <class I>
CComPtr<I> ThrowIfNoInterface(CComPtr<I> pointer, const CLocation& where = CLocation::current())
{
    if (!pointer)
        throw Rvt::CQueryInterfaceException(LocationText(where), __uuidof(I), E_NOINTERFACE);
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
