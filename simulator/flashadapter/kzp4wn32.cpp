// kzp4wn32.dll: a flash adapter that does what it is asked, unless the program's FlashAdapter says otherwise.
#include "com/handles.h"
#include "simulator/flashadapter/adapterlink.h"

#include <cstdio>

namespace
{

constexpr DWORD kHandle = 77;

sim::AdapterLink* Link()
{
    const auto getLink = FindEntry<sim::GetAdapterLink>(GetModuleHandleA(nullptr), sim::kGetAdapterLink);
    return getLink ? getLink() : nullptr;
}

DWORD Call(const char* format, auto... arguments)
{
    char call[100];
    std::snprintf(call, sizeof call, format, arguments...);
    sim::AdapterLink* link = Link();
    return link ? link->Call(call) : ERROR_SUCCESS;
}

template <class T>
T* At(HMODULE library, DWORD offset)
{
    return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(library) + offset);
}

// An export whose address is 0 is not found. Only this process's image of the library changes.
void RemoveMissingEntries(HMODULE library, const sim::AdapterLink& link)
{
    const auto* headers = At<IMAGE_NT_HEADERS>(library, At<IMAGE_DOS_HEADER>(library, 0)->e_lfanew);
    const auto* exports = At<IMAGE_EXPORT_DIRECTORY>(
        library, headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT].VirtualAddress);
    for (DWORD index = 0; index < exports->NumberOfNames; ++index)
    {
        if (link.HasEntry(At<char>(library, At<DWORD>(library, exports->AddressOfNames)[index])))
            continue;
        const WORD ordinal = At<WORD>(library, exports->AddressOfNameOrdinals)[index];
        DWORD& address = At<DWORD>(library, exports->AddressOfFunctions)[ordinal];
        DWORD protection = 0;
        if (VirtualProtect(&address, sizeof address, PAGE_WRITECOPY, &protection))
            address = 0;
    }
}

} // namespace

// A library that refuses to attach fails to load just as a missing one does.
extern "C" BOOL WINAPI DllMain(HINSTANCE library, DWORD reason, void*)
{
    const sim::AdapterLink* link = reason == DLL_PROCESS_ATTACH ? Link() : nullptr;
    if (!link)
        return TRUE;
    RemoveMissingEntries(library, *link);
    return link->HasLibrary();
}

extern "C" DWORD WINAPI KZP4InitialiseLibrary(LONG port, LONG mode)
{
    return Call("%s(%ld, %ld)", __func__, port, mode);
}

extern "C" DWORD WINAPI KZP4InitialiseLibraryEx(DWORD* handle, LONG port, LONG mode)
{
    if (handle)
        *handle = kHandle;
    return Call("%s(%s, %ld, %ld)", __func__, handle ? "&handle" : "null", port, mode);
}

extern "C" DWORD WINAPI KZP4UninitialiseLibrary()
{
    return Call("%s()", __func__);
}

extern "C" DWORD WINAPI KZP4UninitialiseLibraryEx(DWORD handle)
{
    return Call("%s(%lu)", __func__, handle);
}

extern "C" DWORD WINAPI KZP4ControlVBAT(LONG value, LONG reserved)
{
    return Call("%s(%ld, %ld)", __func__, value, reserved);
}
