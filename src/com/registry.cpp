#include "com/registry.h"

#include "com/handles.h"

CRegistryText ReadMachineRegistry(const char* key, const char* value, REGSAM access)
{
    CRegistryText result;
    HKEY opened = nullptr;
    result.status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, access, &opened);
    result.keyFound = result.status == ERROR_SUCCESS;
    if (!result.keyFound)
        return result;

    const CRegistryKey owner(opened);
    char buffer[MAX_PATH + 2] = {}; // the registry does not promise a terminator
    DWORD size = MAX_PATH + 1;
    result.status = RegQueryValueExA(opened, value, nullptr, &result.type, reinterpret_cast<BYTE*>(buffer), &size);
    if (result.status == ERROR_SUCCESS)
        result.text = buffer;
    return result;
}
