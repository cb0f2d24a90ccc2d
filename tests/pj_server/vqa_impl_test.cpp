// The layer's checks, and where its error texts come from.
#include "codec_support.h"

#include "com/handles.h"
#include "com/module.h"

#include <filesystem>

using namespace Rvt::ServerApi;

TEST(MessageLayerChecks, TellAnEmptyListFromABadIndex)
{
    EXPECT_NO_THROW(CheckIndex(2, 3, "getter"));
    EXPECT_ERROR(CheckIndex(4, 0, "getter"), 0x84030001, {"getter", "4"});
    EXPECT_ERROR(CheckIndex(3, 3, "getter"), 0x84030002, {"getter", "3", "2"});
    EXPECT_EQ(LocationOf([] { CheckIndex(0, 0, ""); }), "helpers\\vqa_impl(85) : Error: ");
    EXPECT_EQ(LocationOf([] { CheckIndex(1, 1, ""); }), "helpers\\vqa_impl(89) : Error: ");
    EXPECT_EQ(LocationOf([] { CheckPresent(false, ""); }), "helpers\\vqa_impl(117) : Error: ");
}

TEST(MessageLayerTexts, EveryCodeHasOneThatShowsItsInserts)
{
    const std::vector<DWORD> codesByInsertCount[] = {
        {0x05, 0x2E},
        {0x03, 0x09, 0x0A, 0x10, 0x16, 0x22},
        {0x01, 0x08, 0x0B, 0x0E, 0x0F, 0x1A, 0x1B, 0x1C, 0x1F, 0x20, 0x21, 0x2D},
        {0x02, 0x0C, 0x0D, 0x12, 0x13, 0x14, 0x15, 0x1D, 0x1E, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x2A, 0x2C},
    };
    const std::vector<std::string> inserts{"<a>", "<b>", "<c>"};
    for (int count = 0; count <= 3; ++count)
    {
        for (const DWORD low : codesByInsertCount[count])
        {
            const DWORD code = 0x84030000 + low;
            const auto error = ErrorOf([&] { ThrowError({HRESULT(code), "", 0}, {"<a>", "<b>", "<c>"}); });
            EXPECT_TRUE(IsError(error, code, {inserts.begin(), inserts.begin() + count}));
            EXPECT_NE(error.GetDescription(), "Unable to format error description") << low;
        }
    }
    EXPECT_STREQ(ErrorOf([] {
                     ThrowError({HRESULT(0x84030004), "", 0});
                 }).what(),
                 "Unable to format error description");
}

namespace
{

constexpr char kHomeVariable[] = "PJ_TEST_HOME_FOLDER";

// Runs in a copy of this program that has no message DLL beside it.
void FindTheTextsFromAfar(const std::string& home)
{
    HKEY machine = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\MessageTests", 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &machine, nullptr),
              ERROR_SUCCESS);
    const CRegistryKey owner(machine);
    ASSERT_EQ(RegOverridePredefKey(HKEY_LOCAL_MACHINE, machine), ERROR_SUCCESS);

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(machine, "Software\\Orvane\\RVT\\RVT Server API", 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const CRegistryKey keyOwner(key);
    const std::string path = home + "pj_server_msg.dll";
    const auto registerAs = [&](DWORD type) {
        RegSetValueExA(key, "Message DLL", 0, type, reinterpret_cast<const BYTE*>(path.c_str()), path.size() + 1);
    };

    registerAs(REG_EXPAND_SZ);
    EXPECT_ERROR(CheckPresent(false, "getter"), 0x84030003, {"No error description available"});
    registerAs(REG_SZ);
    EXPECT_ERROR(CheckPresent(false, "getter"), 0x84030003, {"getter"});

    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\MessageTests");
    EXPECT_ERROR(CheckPresent(false, "getter"), 0x84030003, {"No error description available"});
    ASSERT_TRUE(SetCurrentDirectoryA(home.c_str()));
    EXPECT_ERROR(CheckPresent(false, "getter"), 0x84030003, {"getter"});
}

} // namespace

TEST(MessageLayerTexts, AreFoundOnTheSearchPathOrThroughTheRegistry)
{
    if (const char* home = std::getenv(kHomeVariable))
        return FindTheTextsFromAfar(home);

    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("message_tests" + std::to_string(GetCurrentProcessId()));
    const fs::path copy = folder / "copy.exe";
    fs::remove_all(folder);
    fs::create_directory(folder);
    ASSERT_TRUE(CopyFileA(_pgmptr, copy.string().c_str(), FALSE));

    const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
    std::string command =
        std::string("copy --gtest_brief=1 --gtest_filter=") + test.test_suite_name() + "." + test.name();
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    SetEnvironmentVariableA(kHomeVariable, CComModule::Folder().c_str());
    const BOOL started = CreateProcessA(copy.string().c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        folder.string().c_str(), &startup, &child);
    SetEnvironmentVariableA(kHomeVariable, nullptr);
    ASSERT_TRUE(started);

    const CKernelHandle process(child.hProcess), thread(child.hThread);
    DWORD result = 1;
    WaitForSingleObject(child.hProcess, INFINITE);
    GetExitCodeProcess(child.hProcess, &result);
    EXPECT_EQ(result, 0u);
    std::error_code stillInUse;
    fs::remove_all(folder, stillInUse);
}
