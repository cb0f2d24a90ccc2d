// The DLL's entry points and its object map.
#include "pj_hardwaretest_impl/ambientlightsensor/ambientlightsensorcalibration.h"
#include "pj_hardwaretest_impl/ambientlightsensor/pullupresistorcalibration.h"
#include "pj_hardwaretest_impl/bootmode/bootmode.h"
#include "pj_hardwaretest_impl/irdastresstest/irdastresstest.h"

// The header of the type library repeats those of the objects, and cannot be included beside them.
extern "C" const GUID LIBID_PjHardwareTestLib;

namespace
{

constinit CComClassFactory objectMap[] = {
    {CLSID_PullupResistorCalibration, CComObject<CPullupResistorCalibration>::CreateInstance},
    {CLSID_AmbientLightSensorCalibration, CComObject<CAmbientLightSensorCalibration>::CreateInstance},
    {CLSID_IrdaStressTest, CComObject<CIrdaStressTest>::CreateInstance},
    {CLSID_BootMode, CComObject<CBootMode>::CreateInstance},
};

class Cpj_hardwaretest_implModule : public CComModule
{
public:
    Cpj_hardwaretest_implModule() : CComModule(LIBID_PjHardwareTestLib, objectMap) {}
};

const Cpj_hardwaretest_implModule theModule;

} // namespace

// Nothing in the start-up can fail, and there is nothing to do for a thread.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, void*)
{
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    return theModule.GetClassObject(clsid, iid, object);
}

STDAPI DllCanUnloadNow()
{
    return theModule.CanUnloadNow();
}
