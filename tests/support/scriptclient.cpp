#include "tests/support/scriptclient.h"

#include <gtest/gtest.h>

#include <algorithm>

VARIANT RefTo(VARIANT& variable)
{
    VARIANT reference{};
    reference.vt = VT_BYREF | VT_VARIANT;
    reference.pvarVal = &variable;
    return reference;
}

ScriptOutcome InvokeByName(IUnknown* object, REFIID iid, const std::wstring& name, WORD flags,
                           std::vector<VARIANT> arguments, VARIANT* result)
{
    CComPtr<IDispatch> dispatch;
    EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(dispatch.Out())), S_OK);
    if (!dispatch)
        return {E_NOINTERFACE, ""};
    LPOLESTR names[] = {const_cast<LPOLESTR>(name.c_str())};
    DISPID id = 0;
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);

    std::ranges::reverse(arguments);
    DISPID put = DISPID_PROPERTYPUT;
    const bool isPut = flags & DISPATCH_PROPERTYPUT;
    DISPPARAMS parameters{arguments.data(), isPut ? &put : nullptr, static_cast<UINT>(arguments.size()),
                          isPut ? 1u : 0u};
    EXCEPINFO exception{};
    UINT badArgument = 0;
    const HRESULT hr =
        dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters, result, &exception, &badArgument);
    ScriptOutcome outcome{hr, ToNarrow(ViewOf(exception.bstrDescription))};
    if (hr == DISP_E_EXCEPTION)
        outcome.hr = exception.scode ? exception.scode : exception.wCode;
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return outcome;
}
