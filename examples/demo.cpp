// A host in small: it creates each object, wires it, runs it on the simulated phone and prints what it read.
#include "com/automation.h"
#include "idl/pj_hardwaretest.h"
#include "simulator/host/host.h"

#include <cstdio>
#include <sstream>

namespace
{

void Check(HRESULT hr)
{
    if (SUCCEEDED(hr))
        return;
    CComPtr<IErrorInfo> info;
    CComBSTR description;
    if (GetErrorInfo(0, info.Out()) == S_OK)
        info->GetDescription(description.Out());
    throw sim::ComError(hr, ToNarrow(description.View()));
}

// Calls a method whose only argument is its result.
template <class I, class Base, class Value>
Value Get(const CComPtr<I>& object, HRESULT (STDMETHODCALLTYPE Base::*method)(Value*))
{
    Value value{};
    Check((object.Get()->*method)(&value));
    return value;
}

using Line = std::ostringstream;

void ShowCurrentMeasurement(sim::Host& host, Line& line)
{
    const auto measurement = host.Create<ICurrentMeasurement>(CLSID_CurrentMeasurement);
    Check(measurement->AddStep(1, 0, 500, 0));
    Check(measurement->AddStep(8, 0, 0, 0));
    Check(measurement->RunSequence());
    line << "ran a sequence of 2 steps";
}

void ShowSelfTest(sim::Host& host, Line& line)
{
    const auto selfTest = host.Create<ISelfTest>(CLSID_SelfTest);
    CComVariant names, results;
    Check(selfTest->ReadTestNames(1, &names));
    Check(selfTest->RunTests(1, &results));
    LONG lastRow = 0;
    Check(SafeArrayGetUBound(results.parray, 1, &lastRow));
    for (LONG row = 0; row <= lastRow; ++row)
    {
        CComBSTR name;
        LONG result = 0, cell[] = {row, 1};
        Check(SafeArrayGetElement(names.parray, &row, name.Out()));
        Check(SafeArrayGetElement(results.parray, cell, &result));
        line << (row == 0 ? "" : ", ") << ToNarrow(name.View()) << " gave " << result;
    }
}

void ShowFingerPrintSensor(sim::Host& host, Line& line)
{
    Check(host.Create<IFingerPrintSensor>(CLSID_FingerPrintSensor)->Calibrate());
    line << "calibrated";
}

void ShowProximitySensor(sim::Host& host, Line& line)
{
    host.SetConfiguration("/ProductConfiguration/ProximitySensorConfiguration/ServerType", "Sensor");
    const auto sensor = host.Create<IProximitySensor5>(CLSID_ProximitySensor);
    CComPtr<IProximitySensorHwType> hardware;
    Check(sensor->ReadHwType(hardware.Out()));
    CComPtr<IProximitySensorTestResults> results;
    Check(sensor->Test(results.Out()));
    line << "hardware type " << Get(hardware, &IProximitySensorHwType::get_HwType) << ", LED values "
         << Get(results, &IProximitySensorTestResults::get_Led1Value) << ", "
         << Get(results, &IProximitySensorTestResults::get_Led2Value) << ", "
         << Get(results, &IProximitySensorTestResults::get_Led3Value);
}

void ShowCompass(sim::Host& host, Line& line)
{
    const auto compass = host.Create<ICompass>(CLSID_Compass);
    Check(compass->WriteDeclination(-7));
    line << "heading " << Get(compass, &ICompass::ReadHeading) << " degrees, declination "
         << Get(compass, &ICompass::ReadDeclination) << " degrees";
}

void ShowPullupResistorCalibration(sim::Host& host, Line& line)
{
    const auto resistor = host.Create<IPullupResistorCalibration2>(CLSID_PullupResistorCalibration);
    const LONG measured = Get(resistor, &IPullupResistorCalibration2::Calibrate);
    Check(resistor->WriteResistorCorrection(measured));
    line << "measured correction " << measured << ", stored "
         << Get(resistor, &IPullupResistorCalibration2::ReadResistorCorrection);
}

void ShowAmbientLightSensorCalibration(sim::Host& host, Line& line)
{
    constexpr LONG kReferenceLevel = 2;
    constexpr LONG kConversionValue = 5;

    const auto sensor = host.Create<IAmbientLightSensorCalibration2>(CLSID_AmbientLightSensorCalibration);
    CComPtr<IAmbientLightSensorValues> input, result;
    Check(sensor->CreateSensorValues(input.Out()));
    Check(input->AddValue(kReferenceLevel, 500 * 8192));
    Check(sensor->Calibrate(input.Get(), result.Out()));
    CComPtr<IAmbientLightSensorValue> conversion;
    Check(result->FindValue(kConversionValue, conversion.Out()));
    line << "hardware type " << Get(sensor, &IAmbientLightSensorCalibration2::get_HardwareType) << ", conversion value "
         << Get(conversion, &IAmbientLightSensorValue::get_Value);
}

void ShowFmRadio(sim::Host& host, Line& line)
{
    const auto radio = host.Create<IFmRadio>(CLSID_FmRadio);
    Check(radio->Start(98500, 0));
    line << "signal level " << Get(radio, &IFmRadio::ReadRssiLevel) << " at 98500 kHz, range bits "
         << Get(radio, &IFmRadio::GetRanges);
    Check(radio->Stop());
}

void ShowVibra(sim::Host& host, Line& line)
{
    const auto vibra = host.Create<IVibra>(CLSID_Vibra);
    Check(vibra->SetState(1, 50));
    Check(vibra->SetState(0, 0));
    line << "switched on at intensity 50, and off";
}

template <class Transducer, const CLSID& Clsid>
void ShowQuendal(sim::Host& host, Line& line)
{
    host.SetGeneration("QD3");
    Check(host.Create<Transducer>(Clsid)->SetState(1));
    line << "switched on in " << host.phone.TakeRequests().size() << " blocks";
}

void ShowFmTransmitter(sim::Host& host, Line& line)
{
    const auto transmitter = host.Create<IFmTransmitter3>(CLSID_FmTransmitter);
    CComPtr<IFmTransmitterChipHwInfo> chip;
    CComPtr<IFmTransmitterPowerSettings2> power;
    Check(transmitter->ReadHwInfo(chip.Out()));
    Check(transmitter->Activate(98500));
    Check(transmitter->SetPowerLevel(110));
    Check(transmitter->ReadPowerLevelSettings(power.Out()));
    line << "chip " << Get(chip, &IFmTransmitterChipHwInfo::get_PartNumber) << ", power "
         << Get(power, &IFmTransmitterPowerSettings2::get_CurrentPower) << ", antenna tuning "
         << Get(transmitter, &IFmTransmitter3::RunAntennaTuneTest);
    Check(transmitter->Deactivate());
}

void ShowBottomConnectorTest(sim::Host& host, Line& line)
{
    const auto connector = host.Create<IBottomConnectorTest3>(CLSID_BottomConnectorTest);
    CComPtr<IBottomConnectorItems2> tests, results;
    Check(connector->CreateConnectorItems2(tests.Out()));
    Check(tests->Add(1, 0));
    Check(tests->Add(2, 0));

    Check(connector->Initialize());
    Check(connector->Execute(tests.Get()));
    Check(connector->GetResults(tests.Get(), results.Out()));
    Check(connector->Deinitialize());
    for (LONG index = 1; index <= Get(results, &IBottomConnectorItems2::get_Count); ++index)
    {
        CComPtr<IBottomConnectorItem2> item;
        Check(results->get_Item(index, item.Out()));
        line << "test " << Get(item, &IBottomConnectorItem2::get_TestId) << " result "
             << Get(item, &IBottomConnectorItem2::get_TestResult) << ", ";
    }

    CComPtr<IUsbTestResults> usb;
    Check(connector->RunUsbTest(2, 1000));
    Check(connector->GetUsbTestResults(5000, usb.Out()));
    line << "USB boot-up " << Get(usb, &IUsbTestResults::get_BootUp) << ", power-on "
         << Get(usb, &IUsbTestResults::get_PowerOn);
}

void ShowSimStatus(sim::Host& host, Line& line)
{
    const auto card = host.Create<ISimStatus4>(CLSID_SimStatus);
    VARIANT_BOOL inserted = VARIANT_FALSE;
    Check(card->IsSimInserted(0, 0, &inserted));
    line << (inserted ? "card inserted" : "no card") << ", status " << Get(card, &ISimStatus::GetSimStatus) << ", type "
         << Get(card, &ISimStatus::GetSimCardType);
}

void ShowAccessoryMode(sim::Host& host, Line& line)
{
    const auto accessory = host.Create<IAccessoryMode4>(CLSID_AccessoryMode);
    Check(accessory->StartHookIndications());
    host.Indicate(0x1C, "15 01 00"); // the operator presses the headset's button
    Check(accessory->StopHookIndications());
    const bool hook = Get(accessory, &IAccessoryMode::get_HookIndicationReceived) == 0;
    line << "mode " << Get(accessory, &IAccessoryMode::GetAccessoryMode) << (hook ? ", hook seen" : ", no hook")
         << ", video cable " << Get(accessory, &IAccessoryMode3::CalibrateCompositeVideoCable);
}

void ShowMmcTest(sim::Host& host, Line& line)
{
    const auto mmc = host.Create<IMmcTest2>(CLSID_MmcTest);
    LONG result = 0;
    Check(mmc->RunMmcTest(0, &result));
    line << "card readers " << Get(mmc, &IMmcTest2::GetNumberOfCardReaders) << ", reader 0 "
         << (result == 0 ? "passed" : "failed");
}

void ShowIrdaStressTest(sim::Host& host, Line& line)
{
    Check(host.Create<IIrdaStressTest>(CLSID_IrdaStressTest)->Execute(1, 100, 64, 0, 0));
    line << "passed";
}

void ShowBootMode(sim::Host& host, Line& line)
{
    const auto bootMode = host.Create<IBootMode>(CLSID_BootMode);
    Check(bootMode->Write(2));
    line << "wrote mode 2, read mode " << Get(bootMode, &IBootMode::Read);
}

struct Show
{
    const char* className;
    void (*run)(sim::Host&, Line&);
};

constexpr Show kShows[] = {
    {"CCurrentMeasurement", ShowCurrentMeasurement},
    {"CSelfTest", ShowSelfTest},
    {"CPullupResistorCalibration", ShowPullupResistorCalibration},
    {"CAmbientLightSensorCalibration", ShowAmbientLightSensorCalibration},
    {"CSimStatus", ShowSimStatus},
    {"CBottomConnectorTest", ShowBottomConnectorTest},
    {"CAccessoryMode", ShowAccessoryMode},
    {"CFmRadio", ShowFmRadio},
    {"CVibra", ShowVibra},
    {"CIrdaStressTest", ShowIrdaStressTest},
    {"CBootMode", ShowBootMode},
    {"CFmTransmitter", ShowFmTransmitter},
    {"CFingerPrintSensor", ShowFingerPrintSensor},
    {"CProximitySensor", ShowProximitySensor},
    {"CQuendalEarpiece", ShowQuendal<IQuendalEarpiece, CLSID_QuendalEarpiece>},
    {"CQuendalSpeaker", ShowQuendal<IQuendalSpeaker, CLSID_QuendalSpeaker>},
    {"CQuendalVibra", ShowQuendal<IQuendalVibra, CLSID_QuendalVibra>},
    {"CMmcTest", ShowMmcTest},
    {"CCompass", ShowCompass},
};

bool Run(const Show& show)
{
    try
    {
        sim::Host host;
        Line line;
        show.run(host, line);
        std::printf("%-32s%s\n", show.className, line.str().c_str());
        return true;
    }
    catch (const sim::ComError& error)
    {
        std::printf("%-32sFAILED with 0x%08lx: %s\n", show.className, error.hr, error.what());
        return false;
    }
}

} // namespace

int main()
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    int failures = 0;
    for (const Show& show : kShows)
        failures += !Run(show);
    CoUninitialize();
    return failures == 0 ? 0 : 1;
}
