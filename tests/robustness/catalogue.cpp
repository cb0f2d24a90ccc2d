#include "tests/robustness/catalogue.h"

#include "com/automation.h"
#include "com/typelibrary.h"

#include <gtest/gtest.h>

#include <atomic>

extern "C" const GUID LIBID_PjHardwareTestLib;

namespace
{

// Stands for the table-bound half of a dual interface.
constexpr UINT kDualHalf = static_cast<UINT>(-1);

CTypeDescription Referenced(const CComPtr<ITypeInfo>& from, HREFTYPE reference)
{
    CComPtr<ITypeInfo> info;
    from->GetRefTypeInfo(reference, info.Out());
    return Describe(info);
}

CTypeDescription Implemented(const CTypeDescription& type, UINT index)
{
    HREFTYPE reference = 0;
    type.info->GetRefTypeOfImplType(index, &reference);
    return Referenced(type.info, reference);
}

Parameter ParameterOf(const CTypeDescription& owner, const ELEMDESC& element)
{
    const TYPEDESC* type = &element.tdesc;
    while (type->vt == VT_PTR)
        type = type->lptdesc;
    const bool isOut = element.paramdesc.wParamFlags & PARAMFLAG_FOUT;
    const bool isResult = element.paramdesc.wParamFlags & PARAMFLAG_FRETVAL;
    if (type->vt == VT_USERDEFINED)
        return {VT_DISPATCH, isOut, Referenced(owner.info, type->hreftype).guid, isResult};
    return {type->vt == VT_UNKNOWN ? VARTYPE{VT_DISPATCH} : type->vt, isOut, IID_IUnknown, isResult};
}

void AddMethods(Interface& offered, const std::string& offeredName, const CTypeDescription& type)
{
    if (type.guid == IID_IDispatch)
        return;
    AddMethods(offered, offeredName, Implemented(type, 0));
    for (UINT index = 0; index < type.methodCount; ++index)
    {
        FUNCDESC* function = nullptr;
        CComBSTR name;
        ASSERT_EQ(type.info->GetFuncDesc(index, &function), S_OK);
        type.info->GetDocumentation(function->memid, name.Out(), nullptr, nullptr, nullptr);
        const char* prefix = function->invkind == INVOKE_FUNC          ? ""
                             : function->invkind == INVOKE_PROPERTYGET ? "get_"
                                                                       : "put_";
        Method method{offeredName + "::" + prefix + ToNarrow(name.View()), offered.iid, ULONG_PTR(function->oVft), {}};
        for (const ELEMDESC& element : std::span(function->lprgelemdescParam, function->cParams))
            method.parameters.push_back(ParameterOf(type, element));
        offered.methods.push_back(std::move(method));
        type.info->ReleaseFuncDesc(function);
    }
}

Catalogue Load()
{
    CComPtr<ITypeLib> library;
    if (FAILED(LoadRegTypeLib(LIBID_PjHardwareTestLib, 1, 0, LOCALE_NEUTRAL, library.Out())))
        throw std::runtime_error("The type library is not registered.");

    Catalogue catalogue;
    for (const CTypeDescription& type : TypesOf(*library.Get()))
    {
        if (type.flags & TYPEFLAG_FDUAL)
            AddMethods(catalogue.interfaces.emplace_back(Interface{type.guid, {}}), type.name,
                       Implemented(type, kDualHalf));
        if (type.kind != TKIND_COCLASS)
            continue;
        Class& described = catalogue.classes.emplace_back(Class{type.name, type.guid, {}});
        for (UINT index = 0; index < type.interfaceCount; ++index)
        {
            if (const CTypeDescription offered = Implemented(type, index); offered.flags & TYPEFLAG_FDUAL)
            {
                INT flags = 0;
                type.info->GetImplTypeFlags(index, &flags);
                auto& list = described.interfaces;
                list.insert(flags & IMPLTYPEFLAG_FDEFAULT ? list.begin() : list.end(), offered.guid);
            }
        }
    }
    return catalogue;
}

// Stands in a client's uninitialised variable. Any call on it means that the component read or freed it.
struct Garbage : IUnknown
{
    STDMETHODIMP QueryInterface(REFIID, void** object) override
    {
        ++touches;
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++touches, 1; }
    STDMETHODIMP_(ULONG) Release() override { return ++touches, 1; }

    std::atomic<LONG> touches = 0;
} garbage;

// For a text or an array: reading what it points at faults.
void* Unreadable()
{
    static void* const page = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS);
    return static_cast<BYTE*>(page) + 16;
}

// An argument as it is passed, and what it owns or points at.
struct Argument
{
    void MakeIn(VARTYPE type, LONG number, IUnknown* object)
    {
        if (type == VT_VARIANT)
        {
            CComSafeArray list(VT_I4, {2});
            std::ranges::fill(list.Elements<LONG>(), number);
            static_cast<VARIANT&>(value) = CComVariant(std::move(list)).Detach();
        }
        else if (type == VT_BSTR)
        {
            value.vt = VT_BSTR;
            value.bstrVal = CComBSTR("TEXT" + std::to_string(number)).Detach();
        }
        else if (type == VT_DISPATCH)
        {
            value.vt = VT_UNKNOWN;
            value.punkVal = CComPtr(object).Detach();
        }
        else
        {
            EXPECT_TRUE(type == VT_I4 || type == VT_BOOL) << "an argument of type " << type;
            value.vt = VT_I4;
            value.lVal = type == VT_BOOL ? -(number & 1) : number;
        }
        passed = value;
        passedType = type == VT_VARIANT ? VARTYPE{VT_VARIANT} : value.vt;
    }

    void MakeOut(VARTYPE type)
    {
        if (type != VT_VARIANT)
            value.vt = type == VT_SAFEARRAY ? VT_ARRAY | VT_I4 : type == VT_DISPATCH ? VARTYPE{VT_UNKNOWN} : type;
        passedType = VT_BYREF | VT_VARIANT;
        passed.byref = type == VT_VARIANT ? &value : static_cast<void*>(&value.lVal);
    }

    // Puts into an out argument what the client's variable holds before the call. Not owned.
    void Plant(VARTYPE type, Outs outs, const VARIANT* inArray)
    {
        if (outs == Outs::InArray && type == VT_VARIANT && inArray)
            planted = *inArray;
        else if (outs == Outs::Garbage && (type == VT_VARIANT || type == VT_DISPATCH))
            planted.vt = VT_UNKNOWN, planted.punkVal = &garbage;
        else if (outs == Outs::Garbage && (type == VT_BSTR || type == VT_SAFEARRAY))
            planted.byref = Unreadable();
        else
            return;
        if (type == VT_VARIANT)
            static_cast<VARIANT&>(value) = planted;
        else
            value.byref = planted.byref;
    }

    // A list that goes to the interface table by reference to the variable that holds it, or to its array.
    void PassByReference(Path path, VARIANT& variable)
    {
        passed = {};
        if (path == Path::TableVbReferences)
            passed.vt = VT_BYREF | VT_ARRAY | VT_I4, passed.pparray = &variable.parray;
        else
            passed.vt = VT_BYREF | VT_VARIANT, passed.pvarVal = &variable;
    }

    // What the call left in place goes before anything frees it.
    void Unplant()
    {
        if (planted.byref && value.byref == planted.byref)
        {
            value.vt = VT_EMPTY;
            value.byref = nullptr;
        }
    }

    CComVariant value;
    VARIANT passed{};
    VARTYPE passedType = VT_EMPTY;
    VARIANT planted{};
};

// What a script's variable holds before a call hands it a result.
CComVariant HeldValue()
{
    CComVariant held;
    held.vt = VT_BSTR;
    held.bstrVal = CComBSTR(std::string_view(kHeldText)).Detach();
    return held;
}

// One element of an array, or a value, as a line: numbers of every width read alike.
std::string Described(const VARIANT& value)
{
    const VARTYPE type = value.vt & VT_TYPEMASK;
    if (value.vt & VT_ARRAY)
    {
        SAFEARRAY* array = value.parray;
        std::string text = "array";
        if (!array)
            return text + " none";
        LONG count = 1;
        for (const SAFEARRAYBOUND& bound : std::span(+array->rgsabound, array->cDims))
        {
            text += " " + std::to_string(bound.cElements) + "@" + std::to_string(bound.lLbound);
            count *= static_cast<LONG>(bound.cElements);
        }
        VARTYPE elementType = VT_EMPTY;
        SafeArrayGetVartype(array, &elementType);
        for (LONG index = 0; index < count; ++index)
        {
            CComVariant element;
            const auto data = static_cast<const BYTE*>(array->pvData) + index * array->cbElements;
            if (elementType == VT_VARIANT)
                VariantCopy(&element, reinterpret_cast<VARIANT*>(const_cast<BYTE*>(data)));
            else if (elementType == VT_BSTR)
                element.vt = VT_BSTR, element.bstrVal = SysAllocString(*reinterpret_cast<const BSTR*>(data));
            else if (array->cbElements == sizeof(LONG))
                element.vt = VT_I4, element.lVal = *reinterpret_cast<const LONG*>(data);
            text += " " + Described(element);
        }
        return text;
    }
    if (type == VT_EMPTY)
        return "empty";
    if (type == VT_UNKNOWN || type == VT_DISPATCH)
        return value.punkVal ? "object" : "no object";
    CComVariant text;
    if (FAILED(VariantChangeType(&text, const_cast<VARIANT*>(&value), VARIANT_NOVALUEPROP, VT_BSTR)))
        return "type " + std::to_string(value.vt);
    const char* kind = type == VT_BSTR ? "text " : type == VT_BOOL ? "flag " : type == VT_R8 ? "real " : "number ";
    return kind + ToNarrow(ViewOf(text.bstrVal));
}

// The name under which a script calls the method, and how.
std::pair<std::wstring, WORD> ScriptNameOf(const Method& method)
{
    const std::string_view name = method.ShortName();
    if (name.starts_with("get_"))
        return {ToWide(name.substr(4)), DISPATCH_PROPERTYGET};
    if (name.starts_with("put_"))
        return {ToWide(name.substr(4)), DISPATCH_PROPERTYPUT};
    return {ToWide(name), DISPATCH_METHOD | DISPATCH_PROPERTYGET};
}

// Each argument as the script passes it; what it takes in place of an out argument lands in the argument's value.
HRESULT InvokeAsScript(IUnknown* object, const Method& method, std::vector<Argument>& arguments, Path path,
                       std::string& exceptionText)
{
    CComPtr<IDispatch> dispatch;
    EXPECT_EQ(object->QueryInterface(method.iid, reinterpret_cast<void**>(dispatch.Out())), S_OK);
    const auto [name, flags] = ScriptNameOf(method);
    LPOLESTR names[] = {const_cast<LPOLESTR>(name.c_str())};
    DISPID id = 0;
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK) << method.name;

    std::vector<CComVariant> variables(arguments.size());
    std::vector<VARIANT> between(arguments.size()); // the variables that refer to those of the script
    std::vector<VARIANT> passed;                    // the last argument first
    CComVariant value;                              // what the call gives as its value
    std::optional<std::size_t> valueIndex;
    for (std::size_t index = arguments.size(); index-- > 0;)
    {
        const Parameter& parameter = method.parameters[index];
        Argument& argument = arguments[index];
        VARIANT& variable = variables[index];
        const bool isThroughReference =
            path == Path::ScriptOutsThroughReferences && parameter.isOut && !parameter.isResult;
        if (parameter.isResult)
        {
            valueIndex = index;
            continue;
        }
        if (isThroughReference && parameter.type == VT_I4)
        {
            variable.vt = VT_I4, variable.lVal = kHeldNumber;
            between[index].vt = VT_BYREF | VT_I4, between[index].plVal = &variable.lVal;
        }
        else if (parameter.isOut)
        {
            variable = HeldValue().Detach();
            between[index].vt = VT_BYREF | VT_VARIANT, between[index].pvarVal = &variable;
        }
        else
        {
            VariantCopy(&variable, &argument.value);
            if (parameter.type == VT_BOOL)
                variable.vt = VT_BOOL, variable.boolVal = variable.lVal ? VARIANT_TRUE : VARIANT_FALSE;
            if (variable.vt == VT_UNKNOWN)
                VariantChangeType(&variable, &variable, 0, VT_DISPATCH);
        }
        VARIANT& each = passed.emplace_back();
        if (isThroughReference)
            each.vt = VT_BYREF | VT_VARIANT, each.pvarVal = &between[index];
        else if (path == Path::ScriptValues && !parameter.isOut)
            each = variable;
        else if (path == Path::VbReferences && !parameter.isOut)
            each.vt = VT_BYREF | variable.vt, each.byref = &variable.lVal;
        else
            each.vt = VT_BYREF | VT_VARIANT, each.pvarVal = &variable;
    }
    DISPID put = DISPID_PROPERTYPUT;
    const bool isPut = flags == DISPATCH_PROPERTYPUT;
    DISPPARAMS parameters{passed.data(), isPut ? &put : nullptr, static_cast<UINT>(passed.size()), isPut ? 1u : 0u};
    EXCEPINFO exception{};
    UINT badArgument = 0;
    HRESULT hr = dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters, isPut ? nullptr : &value,
                                  &exception, &badArgument);
    if (hr == DISP_E_EXCEPTION)
        hr = exception.scode ? exception.scode : exception.wCode;
    exceptionText = ToNarrow(ViewOf(exception.bstrDescription));
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    for (std::size_t index = 0; index < arguments.size(); ++index)
    {
        if (method.parameters[index].isOut)
        {
            VariantClear(&arguments[index].value);
            static_cast<VARIANT&>(arguments[index].value) = (valueIndex == index ? value : variables[index]).Detach();
        }
    }
    return hr;
}

} // namespace

const Catalogue& Catalogue::Registered()
{
    static const Catalogue catalogue = Load();
    return catalogue;
}

HRESULT Client::Call(const Step& step, std::optional<std::size_t> nullParameter)
{
    const std::vector<Parameter>& parameters = step.method->parameters;
    std::vector<Argument> arguments(parameters.size());
    std::vector<VARTYPE> types;
    std::vector<VARIANT*> values;
    for (std::size_t index = 0; index < parameters.size(); ++index)
    {
        Argument& argument = arguments[index];
        if (parameters[index].isOut)
            argument.MakeOut(parameters[index].type);
        else
            argument.MakeIn(parameters[index].type, step.numbers.at(index), Find(parameters[index].iid));
        if (index == nullParameter)
            argument.passed.byref = nullptr;
        types.push_back(argument.passedType);
        values.push_back(&argument.passed);
    }
    const auto inArray = std::ranges::find_if(arguments, [](auto& each) { return each.passed.vt & VT_ARRAY; });
    VARIANT* listVariable = inArray == arguments.end() ? nullptr : &inArray->value;
    for (std::size_t index = 0; index < parameters.size(); ++index)
    {
        if (!parameters[index].isOut)
            continue;
        arguments[index].Plant(parameters[index].type, m_outs, inArray == arguments.end() ? nullptr : &inArray->passed);
        if (listVariable && m_outs == Outs::InArray && parameters[index].type == VT_VARIANT)
            listVariable = &arguments[index].value;
    }
    if (listVariable && (m_path == Path::TableReferences || m_path == Path::TableVbReferences))
        inArray->PassByReference(m_path, *listVariable);

    const CComPtr<IUnknown> object = Find(step.method->iid);
    CComVariant result;
    m_results.clear();
    m_exceptionText.clear();
    if (ThroughTheTable(m_path))
    {
        EXPECT_EQ(DispCallFunc(object.Get(), step.method->slotOffset, CC_STDCALL, VT_ERROR,
                               static_cast<UINT>(types.size()), types.data(), values.data(), &result),
                  S_OK);
        for (Argument& argument : arguments)
            argument.Unplant();
    }
    else
    {
        result.vt = VT_ERROR;
        result.scode = InvokeAsScript(object.Get(), *step.method, arguments, m_path, m_exceptionText);
    }
    for (std::size_t index = 0; index < parameters.size(); ++index)
    {
        if (parameters[index].isOut)
            m_results.push_back(Described(arguments[index].value));
    }
    for (std::size_t index = 0; index < parameters.size(); ++index)
    {
        // A list that went in stays for the next call, in place of the one that comes back.
        const Parameter& parameter = parameters[index];
        const VARIANT& out = arguments[index].value;
        if (parameter.isOut && parameter.type == VT_DISPATCH && (out.vt == VT_UNKNOWN || out.vt == VT_DISPATCH) &&
            (index == 0 || parameters[0].iid != parameter.iid))
            Keep(out.punkVal, step.method->ShortName().starts_with("Create"));
    }
    return result.scode;
}

LONG Client::GarbageTouches()
{
    return garbage.touches;
}

IUnknown* Client::Find(REFIID iid) const
{
    for (const auto& [offered, object] : m_objects)
    {
        if (offered->iid == iid)
            return object.Get();
    }
    return nullptr;
}

void Client::Keep(const CComPtr<IUnknown>& object, bool made)
{
    for (const Interface& offered : Catalogue::Registered().interfaces)
    {
        CComPtr<IUnknown> pointer;
        if (!object || (!made && m_made.contains(&offered)) ||
            object->QueryInterface(offered.iid, reinterpret_cast<void**>(pointer.Out())) != S_OK)
            continue;
        m_objects[&offered] = pointer;
        if (made)
            m_made.insert(&offered);
    }
}
