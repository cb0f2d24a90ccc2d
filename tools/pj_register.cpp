// Registers the component that lies in this program's folder, or with /u unregisters it. The type library says which
// classes there are.
#include "com/automation.h"
#include "com/module.h"
#include "com/typelibrary.h"

#include <shlwapi.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace
{

void Check(HRESULT hr, const std::string& step)
{
    if (SUCCEEDED(hr))
        return;
    char code[32];
    std::snprintf(code, sizeof code, " (error 0x%08lx).", hr);
    const bool denied = hr == E_ACCESSDENIED || hr == TYPE_E_REGISTRYACCESS;
    throw std::runtime_error(
        "Could not " + step + code +
        (denied ? " You lack the rights to change this machine's registry: run this as an administrator." : ""));
}

struct CClass
{
    std::wstring key;
    std::wstring description;
};

std::vector<CClass> ClassesOf(ITypeLib& library)
{
    std::vector<CClass> classes;
    for (const CTypeDescription& type : TypesOf(library))
    {
        if (type.kind == TKIND_COCLASS)
            classes.push_back({L"Software\\Classes\\CLSID\\" + GuidText(type.guid), type.help});
    }
    return classes;
}

TLIBATTR AttributesOf(ITypeLib& library)
{
    TLIBATTR* attributes = nullptr;
    Check(library.GetLibAttr(&attributes), "read the type library");
    const TLIBATTR copy = *attributes;
    library.ReleaseTLibAttr(attributes);
    return copy;
}

void SetValue(const std::wstring& key, const wchar_t* name, const std::wstring& text)
{
    const auto size = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    Check(HRESULT_FROM_WIN32(RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), name, REG_SZ, text.c_str(), size)),
          "write " + ToNarrow(key));
}

void Register(ITypeLib& library, const std::wstring& libraryPath, const std::wstring& dllPath)
{
    Check(PathFileExistsW(dllPath.c_str()) ? S_OK : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
          "find " + ToNarrow(dllPath));
    for (const auto& [key, description] : ClassesOf(library))
    {
        SetValue(key, nullptr, description);
        SetValue(key + L"\\InprocServer32", nullptr, dllPath);
        SetValue(key + L"\\InprocServer32", L"ThreadingModel", L"Both");
        SetValue(key + L"\\TypeLib", nullptr, GuidText(AttributesOf(library).guid));
    }
    Check(RegisterTypeLib(&library, CComBSTR(libraryPath).Get(), nullptr), "register the type library");
}

// What is not registered is passed over.
void Unregister(ITypeLib& library)
{
    for (const CClass& entry : ClassesOf(library))
    {
        const LSTATUS status = SHDeleteKeyW(HKEY_LOCAL_MACHINE, entry.key.c_str());
        Check(status == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(status), "delete " + ToNarrow(entry.key));
    }
    const TLIBATTR id = AttributesOf(library);
    CComBSTR path;
    if (SUCCEEDED(QueryPathOfRegTypeLib(id.guid, id.wMajorVerNum, id.wMinorVerNum, id.lcid, path.Out())))
        Check(UnRegisterTypeLib(id.guid, id.wMajorVerNum, id.wMinorVerNum, id.lcid, id.syskind),
              "unregister the type library");
}

} // namespace

int main(int argc, char** argv)
{
    const bool unregister = argc == 2 && std::string_view(argv[1]) == "/u";
    if (argc > 1 && !unregister)
    {
        std::fputs("pj_register       registers the component in this folder\npj_register /u    unregisters it\n",
                   stderr);
        return 2;
    }
    try
    {
        const std::wstring folder = ToWide(CComModule::Folder());
        const std::wstring libraryPath = folder + L"pj_hardwaretest.tlb";
        CComPtr<ITypeLib> library;
        Check(LoadTypeLibEx(libraryPath.c_str(), REGKIND_NONE, library.Out()), "load " + ToNarrow(libraryPath));
        if (unregister)
            Unregister(*library.Get());
        else
            Register(*library.Get(), libraryPath, folder + L"pj_hardwaretest_impl.dll");
        std::printf("%s %zu classes and the type library.\n", unregister ? "Unregistered" : "Registered",
                    ClassesOf(*library.Get()).size());
        return 0;
    }
    catch (const std::exception& failure)
    {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
}
