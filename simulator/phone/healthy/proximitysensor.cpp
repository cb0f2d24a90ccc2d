// The phone serves its proximity sensor on both servers.
#include "simulator/phone/healthyphone.h"

void sim::AddProximitySensorAnswers(HealthyPhone& phone)
{
    phone.On(0x47, "02 07 00", "03 00 01  1C 08 00 03 2A 2D 29 00");
    phone.On(0x47, "02 07 05", "03 00 02  1F 04 11 00  1D 04 02 01");
    phone.On(0x47, "04 07", "05 00 00");
    phone.On(0x47, "06 07", "07 00 00");

    phone.On(0x58, "6A 00 ?? 83 08 05", "6B 00 00");
    phone.On(0x58, "6A 00 01 74 04 05 06", "6B 00 01  75 0C 00 01  79 08 00 09 00 00 00 01");
    phone.On(0x58, "6A 00 01 74 04 05 00", "6B 00 01  75 0C 00 01  79 08 00 00 00 00 01 A4");
    phone.On(0x58, "6A 00 01 76 ?? 05", "6B 00 01  77 0C 00 01  79 08 00 0A 00 00 00 60");
}
