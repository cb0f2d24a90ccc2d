#include "com/dispatch.h"

#include "com/automation.h"
#include "com/module.h"

#include <span>
#include <vector>

namespace
{

// One function of an interface, as the type information describes it.
class CFunction
{
public:
    CFunction() = default;
    CFunction(const CFunction&) = delete;
    ~CFunction()
    {
        if (m_description)
            m_owner->ReleaseFuncDesc(m_description);
    }

    // The function with this id and kind of call, in the interface or in those that it derives from.
    bool Find(const CComPtr<ITypeInfo>& info, DISPID id, WORD flags)
    {
        TYPEATTR* attributes = nullptr;
        if (FAILED(info->GetTypeAttr(&attributes)))
            return false;
        const TYPEATTR described = *attributes;
        info->ReleaseTypeAttr(attributes);
        for (UINT index = 0; index < described.cFuncs; ++index)
        {
            FUNCDESC* function = nullptr;
            if (FAILED(info->GetFuncDesc(index, &function)))
                continue;
            if (function->memid == id && (function->invkind & flags))
            {
                m_owner = info;
                m_description = function;
                return true;
            }
            info->ReleaseFuncDesc(function);
        }
        // The table half of a dual interface, or the interface that this one derives from.
        const bool isDual = described.typekind == TKIND_DISPATCH && (described.wTypeFlags & TYPEFLAG_FDUAL);
        HREFTYPE reference = 0;
        CComPtr<ITypeInfo> next;
        return (isDual || described.cImplTypes > 0) &&
               SUCCEEDED(info->GetRefTypeOfImplType(isDual ? -1 : 0, &reference)) &&
               SUCCEEDED(info->GetRefTypeInfo(reference, next.Out())) && Find(next, id, flags);
    }

    // The parameter that an argument stands for; positional arguments come last first. Null for none.
    const ELEMDESC* ParameterOf(const DISPPARAMS& arguments, UINT index) const
    {
        const auto count = static_cast<UINT>(m_description->cParams);
        UINT parameter = arguments.cArgs - 1 - index;
        if (index < arguments.cNamedArgs)
        {
            const DISPID named = arguments.rgdispidNamedArgs[index];
            parameter = named == DISPID_PROPERTYPUT ? count - 1 : static_cast<UINT>(named);
        }
        return parameter < count ? &m_description->lprgelemdescParam[parameter] : nullptr;
    }

private:
    CComPtr<ITypeInfo> m_owner;
    FUNCDESC* m_description = nullptr;
};

// What a script passes by reference is what the reference leads to: a variable of the script, or, from VB, the
// value itself. A reference that leads nowhere is refused.
HRESULT ValueOf(const VARIANT& argument, VARIANT& value)
{
    const VARIANT* source = Referenced(argument);
    if (!source || ((source->vt & VT_BYREF) && !source->byref))
        return DISP_E_TYPEMISMATCH;
    return VariantCopyInd(&value, const_cast<VARIANT*>(source));
}

// An out argument leads to the variable that takes the value. Through a variable that itself refers to another, as VB
// passes a ParamArray element or a ByRef Variant that holds a Long, the value would land in the one between and the
// caller's own variable would keep what it held: a status of 0, a pass that the phone did not report. Such an argument
// is refused before the method runs, as one that leads nowhere.
HRESULT OutArgumentOf(const VARIANT& argument, VARIANT& out)
{
    const VARIANT* variable = Referenced(argument);
    if (!variable || ((argument.vt & VT_BYREF) && !argument.byref) ||
        (argument.vt == (VT_BYREF | VT_VARIANT) && (variable->vt & VT_BYREF)))
        return DISP_E_TYPEMISMATCH;
    return VariantCopy(&out, const_cast<VARIANT*>(&argument));
}

// The type of a number, flag or text that an out parameter points at; VT_EMPTY for any other.
VARTYPE PlainOutType(const ELEMDESC& parameter)
{
    if (parameter.tdesc.vt != VT_PTR)
        return VT_EMPTY;
    const VARTYPE type = parameter.tdesc.lptdesc->vt;
    const bool isPlain = (type >= VT_I2 && type <= VT_BSTR) || type == VT_BOOL || (type >= VT_I1 && type <= VT_UINT);
    return isPlain ? type : VARTYPE{VT_EMPTY};
}

// The arguments as the method takes them. Every in argument is a copy of its value, taken before anything is written,
// so that a method reads its numbers, texts and lists the same whether they came by value or by reference, and a list
// stays whole where the variable that holds it also takes a result. A script's variable that takes an out argument
// gives up what it held: the method writes it without reading or freeing it. A script's variable is a VARIANT
// whatever the parameter's type, so a number or text goes into one of that type, and into the variable only when the
// call succeeds: a failed call leaves the variable as it was, as a client of the interface table keeps its number, so
// that a status that the phone did not give never reads as a pass.
class CScriptArguments
{
public:
    CScriptArguments() = default;
    CScriptArguments(const CScriptArguments&) = delete;

    HRESULT Return(HRESULT hr)
    {
        if (FAILED(hr))
            return hr;
        for (auto& [variable, written] : m_written)
        {
            VariantClear(variable);
            *variable = written.Detach();
        }
        return hr;
    }

    HRESULT Take(const CFunction& function, DISPPARAMS& arguments, UINT* badArgument)
    {
        const std::span passed(arguments.rgvarg, arguments.cArgs);
        m_values.resize(passed.size());
        m_written.reserve(passed.size()); // what the method writes stays where its pointer leads
        for (UINT index = 0; index < passed.size(); ++index)
        {
            const ELEMDESC* parameter = function.ParameterOf(arguments, index);
            const bool isOut = parameter && (parameter->paramdesc.wParamFlags & PARAMFLAG_FOUT);
            const HRESULT hr =
                isOut ? OutArgumentOf(passed[index], m_values[index]) : ValueOf(passed[index], m_values[index]);
            if (FAILED(hr))
            {
                if (badArgument)
                    *badArgument = index;
                return hr;
            }
        }
        for (UINT index = 0; index < passed.size(); ++index)
        {
            const ELEMDESC* parameter = function.ParameterOf(arguments, index);
            VARIANT& value = m_values[index];
            if (!parameter || !(parameter->paramdesc.wParamFlags & PARAMFLAG_FOUT) ||
                value.vt != (VT_BYREF | VT_VARIANT))
                continue;
            const VARTYPE type = PlainOutType(*parameter);
            if (type == VT_EMPTY)
            {
                VariantClear(value.pvarVal);
                continue;
            }
            auto& [variable, written] = m_written.emplace_back(value.pvarVal, CComVariant());
            written.vt = type;
            value.vt = VT_BYREF | type;
            value.byref = &written.lVal;
        }
        m_parameters = arguments;
        m_parameters.rgvarg = m_values.data();
        return S_OK;
    }

    DISPPARAMS* Parameters() { return &m_parameters; }

private:
    std::vector<CComVariant> m_values;
    DISPPARAMS m_parameters{};
    std::vector<std::pair<VARIANT*, CComVariant>> m_written; // a script's variable, and what the method wrote for it
};

} // namespace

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
    HRESULT hr = GetTypeInfo(0, info.Out());
    if (FAILED(hr))
        return hr;
    CFunction function;
    CScriptArguments taken;
    if (arguments && arguments->cArgs > 0 && function.Find(info, id, flags))
    {
        hr = taken.Take(function, *arguments, badArgument);
        if (FAILED(hr))
            return hr;
        arguments = taken.Parameters();
    }
    return taken.Return(info->Invoke(object, id, flags, arguments, result, exception, badArgument));
}
