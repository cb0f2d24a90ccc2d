// The test server carries out every current-measurement sequence.
#include "simulator/phone/healthyphone.h"

void sim::AddCurrentMeasurementAnswers(HealthyPhone& phone)
{
    phone.On(0x40, "32 00", "33 00 00");
}
