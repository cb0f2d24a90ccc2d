// Every connector test passes, and the USB device boots up high and powers on at once.
#include "simulator/phone/healthyphone.h"

namespace sim
{
namespace
{

// The pass mask is the mask that was asked for, without the flag that makes it a query.
void PassGroup(Conversation& test)
{
    test.Reply(Bytes{0x0A, 0x1B, 0x00, std::uint8_t(test.Byte(11) + 1), 0x01, std::uint8_t(test.Byte(12) & 0x7F)});
}

// Test 2 has a sub-block of its own; test 1 and its high-speed form, test 3, share the other.
void PassListedTests(Conversation& list)
{
    Bytes reply{0x51, 0x00, 0x00};
    for (std::size_t index = 0; index < list.Byte(14); ++index)
    {
        const std::uint8_t test = list.Byte(16 + index);
        if (test < 1 || test > 3)
            continue;
        reply.insert(reply.end(), {std::uint8_t(test == 2 ? 0x4C : 0x4D), 0x04, 0x00, 0x00});
        ++reply[2];
    }
    list.Reply(reply);
}

} // namespace

void AddBottomConnectorAnswers(HealthyPhone& phone)
{
    phone.On(0xD7, "09 1B 20", "0A 1B 00 21 01");
    phone.On(0xD7, "09 1B 22", PassGroup);
    phone.On(0xD7, "09 1B 24", PassGroup);
    phone.On(0xD7, "09 1B 26", "0A 1B 00 27 01");
    phone.On(0xD7, "09 1B 28", "0A 1B 00 29 01 00");
    phone.On(0xD7, "09 1B 2C", "0A 1B 00 2D 01");

    phone.On(0x58, "50", "51 00 00");
    phone.On(0x58, "50 01 01 4B", PassListedTests);
    phone.On(0x58, "50 02", "51 00 01 7B 04 00 00");

    phone.On(0x40, "63", [](Conversation& usbTest) {
        usbTest.Reply("64 00 00");
        usbTest.Notify(0x40, "65 04 00");
        usbTest.Notify(0x40, "65 05 00");
    });
}

} // namespace sim
