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

// Self tests and measurements

// Light sensor

// Proximity sensor and compass

// Radio, audio and vibra

// FM transmitter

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

// Bottom connector

// SIM, accessories and memory card

// Infrared and boot mode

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
    {"CIrdaStressTest", ShowIrdaStressTest},
    {"CBootMode", ShowBootMode},
    {"CFmTransmitter", ShowFmTransmitter},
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
