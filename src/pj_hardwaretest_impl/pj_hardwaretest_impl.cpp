// The DLL's entry points and its object map.
#include "pj_hardwaretest_impl/accessorymode/accessorymode.h"
#include "pj_hardwaretest_impl/ambientlightsensor/ambientlightsensorcalibration.h"
#include "pj_hardwaretest_impl/ambientlightsensor/pullupresistorcalibration.h"
#include "pj_hardwaretest_impl/bootmode/bootmode.h"
#include "pj_hardwaretest_impl/bottomconnector/bottomconnectortest.h"
#include "pj_hardwaretest_impl/compass/compass.h"
#include "pj_hardwaretest_impl/currentmeasurement/currentmeasurement.h"
#include "pj_hardwaretest_impl/fingerprintsensor/fingerprintsensor.h"
#include "pj_hardwaretest_impl/fmradio/fmradio.h"
#include "pj_hardwaretest_impl/fmtransmitter/fmtransmitter.h"
#include "pj_hardwaretest_impl/irdastresstest/irdastresstest.h"
#include "pj_hardwaretest_impl/mmctest/mmctest.h"
#include "pj_hardwaretest_impl/proximitysensor/proximitysensor.h"
#include "pj_hardwaretest_impl/quendal/quendal.h"
#include "pj_hardwaretest_impl/selftest/selftest.h"
#include "pj_hardwaretest_impl/simstatus/simstatus.h"
#include "pj_hardwaretest_impl/threadstorage.h"
#include "pj_hardwaretest_impl/vibra/vibra.h"

// The header of the type library repeats those of the objects, and cannot be included beside them.
extern "C" const GUID LIBID_PjHardwareTestLib;

namespace
{

constinit CComClassFactory objectMap[] = {
    {CLSID_CurrentMeasurement, CComObject<CCurrentMeasurement>::CreateInstance},
    {CLSID_SelfTest, CComObject<CSelfTest>::CreateInstance},
    {CLSID_PullupResistorCalibration, CComObject<CPullupResistorCalibration>::CreateInstance},
    {CLSID_AmbientLightSensorCalibration, CComObject<CAmbientLightSensorCalibration>::CreateInstance},
    {CLSID_SimStatus, CComObject<CSimStatus>::CreateInstance},
    {CLSID_BottomConnectorTest, CComObject<CBottomConnectorTest>::CreateInstance},
    {CLSID_AccessoryMode, CComObject<CAccessoryMode>::CreateInstance},
    {CLSID_FmRadio, CComObject<CFmRadio>::CreateInstance},
    {CLSID_Vibra, CComObject<CVibra>::CreateInstance},
    {CLSID_IrdaStressTest, CComObject<CIrdaStressTest>::CreateInstance},
    {CLSID_BootMode, CComObject<CBootMode>::CreateInstance},
    {CLSID_FmTransmitter, CComObject<CFmTransmitter>::CreateInstance},
    {CLSID_FingerPrintSensor, CComObject<CFingerPrintSensor>::CreateInstance},
    {CLSID_ProximitySensor, CComObject<CProximitySensor>::CreateInstance},
    {CLSID_QuendalEarpiece, CComObject<CQuendalEarpiece>::CreateInstance},
    {CLSID_QuendalSpeaker, CComObject<CQuendalSpeaker>::CreateInstance},
    {CLSID_QuendalVibra, CComObject<CQuendalVibra>::CreateInstance},
    {CLSID_MmcTest, CComObject<CMmcTest>::CreateInstance},
    {CLSID_Compass, CComObject<CCompass>::CreateInstance},
};

class Cpj_hardwaretest_implModule : public CComModule
{
public:
    Cpj_hardwaretest_implModule() : CComModule(LIBID_PjHardwareTestLib, objectMap) {}
};

const Cpj_hardwaretest_implModule theModule;

} // namespace

// The start-up fails only when the process has no slot of thread-local storage left: the DLL is not loaded then,
// rather than end the host at its first call. There is nothing to do for a thread.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*)
{
    return reason != DLL_PROCESS_ATTACH || StartThreadStorage();
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    return theModule.GetClassObject(clsid, iid, object);
}

STDAPI DllCanUnloadNow()
{
    return theModule.CanUnloadNow();
}
