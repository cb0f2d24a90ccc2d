// What the transmitter's result objects share: getters that write no trace and report a null pointer.
#pragma once

#include "idl/fmtransmitter.h"
#include "messages/fmtransmitter.h"
#include "pj_common/feature.h"

class CFmTransmitterResult : public CResultObject
{
protected:
    HRESULT Get(auto* out, auto make) const noexcept
    {
        return ClientCall([&] {
            return CatchAsHResult(Logger(), [&] {
                EnsureHr(out != nullptr, FMTRANSMITTER_E_NULL_POINTER);
                *out = {};
                *out = make();
            });
        });
    }

    HRESULT GetValue(LONG* out, LONG value) const noexcept
    {
        return Get(out, [&] { return value; });
    }

    HRESULT GetText(BSTR* out, const std::string& text) const noexcept
    {
        return Get(out, [&] { return CComBSTR(text).Detach(); });
    }
};
