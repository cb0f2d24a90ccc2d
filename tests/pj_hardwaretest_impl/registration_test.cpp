// The registration program without the rights that it needs. package_test runs it with them.
#include "com/automation.h"
#include "com/handles.h"
#include "com/module.h"
#include "idl/bootmode.h"
#include "tests/support/componenttest.h"

#include <sddl.h>

#include <cstdio>

namespace
{

constexpr wchar_t kEveryoneButSetValue[] = L"D:(D;;0x2;;;WD)(A;;KA;;;WD)";
constexpr wchar_t kEveryone[] = L"D:(A;;KA;;;WD)";

void SetAccess(const CRegistryKey& key, const wchar_t* rules)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(rules, SDDL_REVISION_1, &descriptor, nullptr));
    EXPECT_EQ(RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, descriptor), ERROR_SUCCESS);
    LocalFree(descriptor);
}

TEST(RegistrationTest, SaysThatItLacksTheRights)
{
    const std::wstring path = L"Software\\Classes\\CLSID\\" + GuidText(CLSID_BootMode);
    HKEY opened = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &opened), ERROR_SUCCESS);
    const CRegistryKey key(opened);

    SetAccess(key, kEveryoneButSetValue);
    FILE* program = _popen(('"' + CComModule::Folder() + "pj_register.exe\" 2>&1").c_str(), "r");
    char output[512] = {};
    const bool failed = program && std::fgets(output, sizeof output, program) && _pclose(program) == 1;
    SetAccess(key, kEveryone);

    EXPECT_TRUE(failed);
    EXPECT_TRUE(Contains(output, "(error 0x80070005). You lack the rights"));
}

} // namespace
