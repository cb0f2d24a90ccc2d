#include "com/dispatch.h"

#include "com/module.h"

HRESULT CComTypeInfoHolder::GetTypeInfo(UINT index, ITypeInfo** info)
{
    if (!info)
        return E_POINTER;
    *info = nullptr;
    if (index != 0)
        return DISP_E_BADINDEX;

    const std::scoped_lock lock(m_lock);
    if (!m_info)
    {
        CComPtr<ITypeLib> library;
        HRESULT hr = CComModule::LoadTypeLibrary(library.Out());
        if (SUCCEEDED(hr))
            hr = library->GetTypeInfoOfGuid(m_iid, m_info.Out());
        if (FAILED(hr))
            return hr;
    }
    return m_info.CopyTo(info);
}

// The type information follows every array that it is handed as far as its count says.
HRESULT CComTypeInfoHolder::GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids)
{
    if (count > 0 && (!names || !ids))
        return E_POINTER;
    CComPtr<ITypeInfo> info;
    const HRESULT hr = GetTypeInfo(0, info.Out());
    return FAILED(hr) ? hr : info->GetIDsOfNames(names, count, ids);
}

HRESULT CComTypeInfoHolder::Invoke(IDispatch* object, DISPID id, WORD flags, DISPPARAMS* arguments, VARIANT* result,
                                   EXCEPINFO* exception, UINT* badArgument)
{
    if (arguments &&
        ((arguments->cArgs > 0 && !arguments->rgvarg) || (arguments->cNamedArgs > 0 && !arguments->rgdispidNamedArgs) ||
         arguments->cNamedArgs > arguments->cArgs))
        return E_INVALIDARG;
    CComPtr<ITypeInfo> info;
    const HRESULT hr = GetTypeInfo(0, info.Out());
    return FAILED(hr) ? hr : info->Invoke(object, id, flags, arguments, result, exception, badArgument);
}
