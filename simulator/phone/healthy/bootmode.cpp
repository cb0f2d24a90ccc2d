// The phone keeps the boot mode that was written last.
#include "simulator/phone/healthyphone.h"

#include <memory>

void sim::AddBootModeAnswers(HealthyPhone& phone)
{
    const auto mode = std::make_shared<std::uint8_t>(0);
    phone.On(0x58, "62 63", [mode](Conversation& write) {
        *mode = write.Byte(11);
        write.Reply(Bytes{0x63, 0x00, 0x63, *mode});
    });
    phone.On(0x58, "62 64", [mode](Conversation& read) { read.Reply(Bytes{0x63, 0x00, 0x64, *mode}); });
}
