// The vibra obeys the accessory server's older and newer messages, and the application processor's.
#include "simulator/phone/healthyphone.h"

void sim::AddVibraAnswers(HealthyPhone& phone)
{
    phone.On(0x1C, "0C", "0D 00 00");
    phone.On(0x1C, "0E", "0F 00 00");
    phone.On(0x1C, "67", "68 00 01");
    phone.On(0x58, "8A", "8B 00 00");
}
