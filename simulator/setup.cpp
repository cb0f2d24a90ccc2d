// Installs the simulator's libraries where the component looks for the real ones.
#include "com/module.h"

#include <cstdio>

namespace
{

bool SetValue(const char* key, const char* name, const std::string& text)
{
    return RegSetKeyValueA(HKEY_LOCAL_MACHINE, key, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1)) ==
           ERROR_SUCCESS;
}

} // namespace

int main()
{
    const std::string streams = CComModule::Folder() + "streams";
    const bool installed = SetValue("Software\\Orvane\\RVT\\Communication API", "StreamsDll", streams) &&
                           SetValue("SOFTWARE\\Orvane\\Merrow", "InstPath", streams);
    std::puts(installed ? "Installed the simulator." : "Could not install the simulator.");
    return installed ? 0 : 1;
}
