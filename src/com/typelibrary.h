// What a type library describes.
#pragma once

#include "com/pointers.h"

#include <string>
#include <vector>

struct CTypeDescription
{
    CComPtr<ITypeInfo> info;
    std::string name;
    std::wstring help;
    GUID guid{};
    TYPEKIND kind = TKIND_MAX;
    WORD flags = 0;
    WORD methodCount = 0;
    WORD interfaceCount = 0; // of a class: those that it offers; of an interface: its base
};

// Both throw std::runtime_error for a library that cannot be read.
CTypeDescription Describe(const CComPtr<ITypeInfo>& info);
std::vector<CTypeDescription> TypesOf(ITypeLib& library);
