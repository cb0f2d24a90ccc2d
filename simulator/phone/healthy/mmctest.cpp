// There is one card reader, and its card passes. The File server is version 27.2, which every form of the test can use.
#include "simulator/phone/healthyphone.h"

void sim::AddMmcTestAnswers(HealthyPhone& phone)
{
    phone.On(0x58, "4A", "4B 00 00");
    phone.On(0x58, "5A 01 01  49 00 00 08 00 01 00 04", "5B 00 01  6A 08 00 01  00 45 01 00");
    phone.On(0x6D, "F0 12", "F0 13 1B 02 00 00 00");
    phone.On(0x6D, "7A", "7B 00 00");
}
