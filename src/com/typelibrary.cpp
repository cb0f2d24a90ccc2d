#include "com/typelibrary.h"

#include "com/automation.h"

#include <stdexcept>

CTypeDescription Describe(const CComPtr<ITypeInfo>& info)
{
    CComBSTR name, help;
    TYPEATTR* attributes = nullptr;
    if (!info || FAILED(info->GetDocumentation(MEMBERID_NIL, name.Out(), help.Out(), nullptr, nullptr)) ||
        FAILED(info->GetTypeAttr(&attributes)))
        throw std::runtime_error("The type library cannot be read.");
    const TYPEATTR type = *attributes;
    info->ReleaseTypeAttr(attributes);
    return {info,        ToNarrow(name.View()), std::wstring(help.View()), type.guid, type.typekind, type.wTypeFlags,
            type.cFuncs, type.cImplTypes};
}

std::vector<CTypeDescription> TypesOf(ITypeLib& library)
{
    std::vector<CTypeDescription> types;
    for (UINT index = 0; index < library.GetTypeInfoCount(); ++index)
    {
        CComPtr<ITypeInfo> info;
        library.GetTypeInfo(index, info.Out());
        types.push_back(Describe(info));
    }
    return types;
}
