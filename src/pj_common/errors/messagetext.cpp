#include "pj_common/errors/messagetext.h"

#include "com/handles.h"
#include "com/module.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <array>
#include <string_view>

namespace
{

constexpr std::size_t kMostInserts = 99; // the highest number that a message text can name
constexpr std::string_view kLineEnd = "\r\n";

std::string WithoutEmptyDetails(std::string_view text)
{
    std::string kept;
    while (!text.empty())
    {
        const std::string_view line = text.substr(0, text.find(kLineEnd));
        text.remove_prefix(std::min(text.size(), line.size() + kLineEnd.size()));
        if (!line.ends_with(": "))
            kept.append(kept.empty() ? "" : kLineEnd).append(line);
    }
    return kept;
}

std::string CommonProgramFiles()
{
    char folder[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILES_COMMON, nullptr, SHGFP_TYPE_CURRENT, folder);
    return folder;
}

bool Exists(const std::string& path)
{
    return path.size() <= MAX_PATH && PathFileExistsA(path.c_str());
}

} // namespace

std::optional<std::string> FormatMessageText(DWORD sources, HMODULE module, DWORD id, DWORD language,
                                             const CInserts& inserts)
{
    std::array<DWORD_PTR, kMostInserts> arguments;
    for (std::size_t index = 0; index < arguments.size(); ++index)
        arguments[index] = reinterpret_cast<DWORD_PTR>(index < inserts.size() ? inserts[index].Text().c_str() : "");

    char* buffer = nullptr;
    const DWORD length =
        FormatMessageA(sources | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY, module, id, language,
                       reinterpret_cast<char*>(&buffer), 0, reinterpret_cast<va_list*>(arguments.data()));
    if (length == 0)
        return std::nullopt;
    const std::unique_ptr<char, CFreeWith<&LocalFree>> owner(buffer);
    return WithoutEmptyDetails({buffer, length});
}

std::string FindMessageDll(const std::string& fileName)
{
    const std::string own = CComModule::Folder();
    for (const std::string& path : {own + fileName, own + "..\\pj_libs\\" + fileName})
    {
        if (Exists(path))
            return path;
    }
    const std::string common = CommonProgramFiles();
    if (const auto path = common + "\\Orvane\\Rvt\\Product API Libraries\\" + fileName; Exists(path))
        return path;
    const std::string last = common + "\\Orvane\\Rvt\\Communication API\\" + fileName;
    return last.size() <= MAX_PATH ? last : std::string();
}

const std::string& GetFrameworkMessageDll()
{
    static const std::string path = FindMessageDll("pj_framework_libps.dll");
    return path;
}

const std::string& GetHardwareTestMessageDll()
{
    static const std::string path = FindMessageDll("pj_hardwaretest_lib.dll");
    return path;
}
