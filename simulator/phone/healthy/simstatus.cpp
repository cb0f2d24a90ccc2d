// A card is inserted, and both test servers say so. The modem's test server has the current sub-block layout.
#include "simulator/phone/healthyphone.h"

void sim::AddSimStatusAnswers(HealthyPhone& phone)
{
    phone.On(0x09, "C0 00", "C1 00 01 01 00 00 00");
    phone.On(0x40, "F0 12", "F0 13 11 04 00 00 00");
    phone.On(0x40, "50 ?? ?? 01", "51 00 01 2C 04 00 00");
    phone.On(0x40, "50 ?? ?? 02", "51 00 01 2C 04 01 00");
    phone.On(0x58, "86 ?? ?? 01", "87 00 01 85 04 00 00");
    phone.On(0x58, "86 ?? ?? 02", "87 00 01 85 04 01 00");
}
