// Stands in for HKEY_LOCAL_MACHINE in this process while it lives. It starts empty.
#pragma once

#include "com/handles.h"

#include <string>

class MachineRegistry
{
public:
    MachineRegistry();
    ~MachineRegistry();

    void Set(const char* key, const char* value, const std::string& text, DWORD type = REG_SZ);

private:
    const std::string m_path = "Software\\PjTests" + std::to_string(GetCurrentProcessId());
    CRegistryKey m_root;
};
