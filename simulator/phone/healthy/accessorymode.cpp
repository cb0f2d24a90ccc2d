// The accessory server takes every setting and passes every test.
#include "simulator/phone/healthyphone.h"

void sim::AddAccessoryModeAnswers(HealthyPhone& phone)
{
    phone.On(0x1C, "10", "11 02 00");
    phone.On(0x1C, "2B", "2C 00 00");
    phone.On(0x1C, "35", [](Conversation& test) { test.Reply(Bytes{0x36, test.Byte(10), 0x00}); });
    phone.On(0x1C, "3A", "3B 00 00");
    phone.On(0x1C, "7A", "7B 01 2C 00 00 00 00");
}
