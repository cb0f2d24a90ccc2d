// The phone keeps the declination that was written last.
#include "simulator/phone/healthyphone.h"

#include <memory>

void sim::AddCompassAnswers(HealthyPhone& phone)
{
    phone.On(0x47, "00 01", "01 00 00");
    phone.On(0x47, "02 01 00", "03 00 01  01 08 00 00 04 D3 00 00");
    phone.On(0x47, "02 01 01", "03 00 01  02 0C 00 00 00 78 FF B0 01 9A 00 00");
    phone.On(0x47, "02 06 01", "03 00 01  14 0C 00 00 00 76 FF AE 01 9C 00 00");
    phone.On(0x47, "06 01", "07 00 00");
    phone.On(0x47, "14 06", "15 00 00");

    const auto declination = std::make_shared<std::pair<std::uint8_t, std::uint8_t>>();
    phone.On(0x47, "04 01 01 03", [declination](Conversation& write) {
        *declination = {write.Byte(16), write.Byte(17)};
        write.Reply("05 00 00");
    });
    phone.On(0x47, "02 01 02", [declination](Conversation& read) {
        const auto [high, low] = *declination;
        read.Reply(Bytes{0x03, 0x00, 0x01, 0x03, 0x08, 0x00, 0x00, high, low, 0x00, 0x00});
    });
}
