// Where exceptions end and become HRESULTs.
#pragma once

#include "pj_common/diagnostics/logger.h"

#include <windows.h>

#include <exception>
#include <type_traits>

HRESULT HResultFromException(IDLogInterface* log, const std::exception& exception) noexcept;
HRESULT HResultFromUnknownException(IDLogInterface* log) noexcept;

// Runs a body that returns an HRESULT, or nothing for S_OK.
template <class Body>
HRESULT CatchAsHResult(IDLogInterface* log, Body&& body) noexcept
{
    try
    {
        if constexpr (std::is_void_v<decltype(body())>)
        {
            body();
            return S_OK;
        }
        else
        {
            static_assert(std::is_same_v<decltype(body()), HRESULT>);
            return body();
        }
    }
    catch (const std::exception& exception)
    {
        return HResultFromException(log, exception);
    }
    catch (...)
    {
        return HResultFromUnknownException(log);
    }
}
