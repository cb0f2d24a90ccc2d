// The chip set confirms the blocks for its earpiece, loudspeaker and vibra.
#include "simulator/phone/healthyphone.h"

void sim::AddQuendalAnswers(HealthyPhone& phone)
{
    // The second byte of the operation, and the address.
    for (const std::string block : {"00 D0 00", "00 8F 00", "00 42 00", "00 67 00", "00 B1 00", "01 00 00", "01 01 00"})
        phone.On(0x82, block, block + " 01 00");
}
