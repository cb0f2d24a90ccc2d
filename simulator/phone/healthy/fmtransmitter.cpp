// The FM transmitter, on the modem and on the application processor. Both keep the same power settings.
#include "simulator/phone/healthyphone.h"

#include <array>
#include <memory>

namespace sim
{
namespace
{

constexpr std::uint8_t kRadio = 0x3E;
constexpr std::uint8_t kApe = 0x58;

// By level, in the bytes of the wire. Level 1 is the current power.
using Powers = std::array<std::array<std::uint8_t, 4>, 256>;

// A request to either server has the level in byte 14 and the power behind it.
void Store(Powers& powers, std::uint8_t level, const Conversation& write)
{
    powers[level] = {write.Byte(16), write.Byte(17), write.Byte(18), write.Byte(19)};
}

void AppendPower(Bytes& reply, std::uint8_t subBlock, std::uint8_t levelByte, const Powers::value_type& power)
{
    for (const std::uint8_t byte : Bytes{subBlock, 8, levelByte, 0, power[0], power[1], power[2], power[3]})
        reply.push_back(byte);
    ++reply[2];
}

void Acknowledge(Conversation& command)
{
    command.Reply(Bytes{0x15, command.Byte(kMessageIdOffset), 0});
}

void AddModemAnswers(HealthyPhone& phone, const std::shared_ptr<Powers>& powers)
{
    for (const char* command : {"31", "32", "34", "47", "49", "4A", "4C", "51", "52"})
        phone.On(kRadio, command, Acknowledge);
    phone.On(kRadio, "38", "3A 00 03  00 01 58 24  00 01 80 C4  00 01 A1 F8");
    phone.On(kRadio, "4D",
             "4E 00 04  08 08 01 00 00 01 80 C4"
             "  09 18 01 01 00 00 00 00  00 00 1A A9  00 00 02 A3  00 00 00 C8  00 00 00 4B"
             "  0B 14 12 34 00 00 01 01  0A 0C 00 01 50 48 4F 4E 45 00 00 00"
             "  1A 08 05 48 65 6C 6C 6F");
    phone.On(kRadio, "4F", "50 00 00");
    phone.On(kRadio, "4F 04", "50 00 01  10 04 00 4B");
    phone.On(kRadio, "58",
             "59 00 08  12 08 00 00 00 00 00 78  13 04 00 00  14 0C 00 00 52 44 53 20 54 45 53 54"
             "  15 04 01 90  16 04 00 02  17 04 00 01  18 04 00 00  19 04 00 01");
    phone.On(kRadio, "61", "62 0D 03 01 00 02 02 00 43 00 00");

    phone.On(kRadio, "53", [powers](Conversation& write) {
        Store(*powers, write.Byte(12) == 0x0D ? 1 : write.Byte(14), write);
        Acknowledge(write);
    });
    phone.On(kRadio, "54", [powers](Conversation& read) {
        Bytes reply{0x55, 0, 0};
        AppendPower(reply, 0x0D, 0, (*powers)[1]);
        for (std::uint8_t level = 2; level <= 5; ++level)
            AppendPower(reply, 0x0E, level, (*powers)[level]);
        read.Reply(reply);
    });
}

void AddApeAnswers(HealthyPhone& phone, const std::shared_ptr<Powers>& powers)
{
    phone.On(kApe, "6E 02", "6F 00 00");
    phone.On(kApe, "6E 03", "6F 00 00");
    phone.On(kApe, "6E 04", "6F 00 01  93 04 00 4B");
    phone.On(kApe, "6E 09", "6F 00 01  94 0C 0D 03 01 00 02 02 00 43 00 00");

    for (const char* request : {"6E 05 01 92", "6E 07 01 92"})
    {
        phone.On(kApe, request, [powers](Conversation& write) {
            Store(*powers, write.Byte(14) + 1, write);
            write.Reply("6F 00 00");
        });
    }
    const auto reportLevels = [powers](std::uint8_t first, std::uint8_t last) {
        return [=](Conversation& read) {
            Bytes reply{0x6F, 0, 0};
            for (std::uint8_t level = first; level <= last; ++level)
                AppendPower(reply, 0x92, level - 1, (*powers)[level]);
            read.Reply(reply);
        };
    };
    phone.On(kApe, "6E 06", reportLevels(1, 1));
    phone.On(kApe, "6E 08", reportLevels(2, 5));
}

} // namespace

void AddFmTransmitterAnswers(HealthyPhone& phone)
{
    const auto powers = std::make_shared<Powers>(
        Powers{{{}, {0, 0, 0, 115}, {0, 0, 0, 100}, {0, 0, 0, 105}, {0, 0, 0, 110}, {0, 0, 0, 120}}});
    AddModemAnswers(phone, powers);
    AddApeAnswers(phone, powers);
}

} // namespace sim
