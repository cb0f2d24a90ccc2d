// Reading a path from the machine's part of the registry.
#pragma once

#include <windows.h>

#include <string>

struct CRegistryText
{
    bool keyFound = false;
    LSTATUS status = ERROR_SUCCESS; // of opening the key, or else of reading the value
    DWORD type = REG_NONE;
    std::string text;
};

// A text of more than MAX_PATH characters gives ERROR_MORE_DATA.
CRegistryText ReadMachineRegistry(const char* key, const char* value, REGSAM access = KEY_READ);
