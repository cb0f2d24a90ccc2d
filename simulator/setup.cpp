// Installs the simulator's libraries where the component looks for the real ones.
#include "com/automation.h"
#include "com/module.h"
#include "com/pointers.h"
#include "simulator/script/pj_simulator.h"

#include <cstdio>

namespace
{

bool SetValue(const char* key, const char* name, const std::string& text)
{
    return RegSetKeyValueA(HKEY_LOCAL_MACHINE, key, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1)) ==
           ERROR_SUCCESS;
}

bool CopyToSystemFolder(const std::string& folder, const std::string& name)
{
    char system[MAX_PATH];
    return GetSystemDirectoryA(system, MAX_PATH) != 0 &&
           CopyFileA((folder + '\\' + name).c_str(), (system + ('\\' + name)).c_str(), FALSE);
}

bool RegisterScriptHost()
{
    const std::string clsid = ToNarrow(GuidText(CLSID_ScriptHost));
    const std::string server = "Software\\Classes\\CLSID\\" + clsid + "\\InprocServer32";
    const CComBSTR libraryPath(CComModule::Folder() + "pj_simulator.tlb");
    CComPtr<ITypeLib> library;
    return SetValue("Software\\Classes\\PjSimulator.Host\\CLSID", nullptr, clsid) &&
           SetValue(server.c_str(), nullptr, CComModule::Folder() + "pj_simulator_host.dll") &&
           SetValue(server.c_str(), "ThreadingModel", "Both") &&
           SUCCEEDED(LoadTypeLibEx(libraryPath.Get(), REGKIND_REGISTER, library.Out()));
}

// The tests' programs run with the system's check of freed memory, which fills each freed block: a call into an object
// that is gone then fails for certain instead of finding the old contents.
bool PoisonFreedMemoryOfTheTests()
{
    constexpr DWORD kFreeCheck = 0x20;
    for (const char* program : {"frame_tests.exe", "component_tests.exe", "robustness_tests.exe"})
    {
        const std::string key =
            std::string("Software\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\") + program;
        if (RegSetKeyValueA(HKEY_LOCAL_MACHINE, key.c_str(), "GlobalFlag", REG_DWORD, &kFreeCheck, sizeof kFreeCheck) !=
            ERROR_SUCCESS)
            return false;
    }
    return true;
}

} // namespace

int main()
{
    const std::string streams = CComModule::Folder() + "streams";
    const bool installed = SetValue("Software\\Orvane\\RVT\\Communication API", "StreamsDll", streams) &&
                           SetValue("SOFTWARE\\Orvane\\Merrow", "InstPath", streams) && RegisterScriptHost() &&
                           CopyToSystemFolder(CComModule::Folder() + "flashadapter", "kzp4wn32.dll") &&
                           PoisonFreedMemoryOfTheTests();
    std::puts(installed ? "Installed the simulator." : "Could not install the simulator.");
    return installed ? 0 : 1;
}
