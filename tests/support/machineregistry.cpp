#include "tests/support/machineregistry.h"

#include <gtest/gtest.h>

MachineRegistry::MachineRegistry()
{
    HKEY root = nullptr;
    EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, m_path.c_str(), &root), ERROR_SUCCESS);
    m_root.reset(root);
    EXPECT_EQ(RegOverridePredefKey(HKEY_LOCAL_MACHINE, root), ERROR_SUCCESS);
}

MachineRegistry::~MachineRegistry()
{
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    RegDeleteTreeA(HKEY_CURRENT_USER, m_path.c_str());
}

void MachineRegistry::Set(const char* key, const char* value, const std::string& text, DWORD type)
{
    EXPECT_EQ(RegSetKeyValueA(m_root.get(), key, value, type, text.c_str(), static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
}
