// The infrared stress test passes.
#include "simulator/phone/healthyphone.h"

void sim::AddIrdaAnswers(HealthyPhone& phone)
{
    phone.On(0xD7, "09 14 1E", "0A 14 1F 01");
}
