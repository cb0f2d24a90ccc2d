// An FM receiver with two ranges and a good signal, on both of its servers. The modem's keeps its audio mode.
#include "simulator/phone/healthyphone.h"

#include <memory>

namespace
{

void Acknowledge(sim::Conversation& request)
{
    request.Reply(sim::Bytes{0x15, request.Byte(sim::kMessageIdOffset), 0x00});
}

} // namespace

void sim::AddFmRadioAnswers(HealthyPhone& phone)
{
    for (const char* command : {"00", "01 0E 00", "0F ?? 00", "2F ?? 00", "64 ?? 00"})
        phone.On(0x3E, command, Acknowledge);
    phone.On(0x3E, "08 08 14", "09 00 00 00");
    phone.On(0x3E, "20 00 00", "21 2A 00");
    phone.On(0x3E, "2C 01 00",
             "2D 00 02"
             " 05 10 00 00 00 01 55 CC 00 01 A5 E0 00 00 00 64"
             " 05 10 00 00 00 01 28 E0 00 01 5F 90 00 00 00 32");

    const auto audioMode = std::make_shared<std::uint8_t>(9);
    phone.On(0x3E, "19 ?? 00", [audioMode](Conversation& write) {
        if (write.Byte(10) == 9 || write.Byte(10) == 10)
            *audioMode = write.Byte(10);
        Acknowledge(write);
    });
    phone.On(0x3E, "1A 00 00", [audioMode](Conversation& read) { read.Reply(Bytes{0x1B, *audioMode, 0x00}); });

    for (const char* testCase : {"6E 00", "6E 01", "6E 10", "6E 11", "6E 12", "6E 14", "6E 15"})
        phone.On(0x58, testCase, "6F 00 00");
    phone.On(0x58, "6E 13", "6F 00 01 A0 08 00 00 00 00 00 2A");
}
