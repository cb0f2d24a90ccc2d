#include "simulator/phone/healthyphone.h"

void sim::AddFingerPrintSensorAnswers(HealthyPhone& phone)
{
    phone.On(0x58, "6A 00 01 76 08 04", "6B 00 01  77 04 00 00");
}
