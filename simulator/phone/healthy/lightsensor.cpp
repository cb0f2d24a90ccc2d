// The ambient light sensor, on all three servers that may serve it. The Sensor server and the application processor
// keep the values that are written, and give them back as the reference values.
#include "simulator/phone/healthyphone.h"

#include <memory>

namespace sim
{
namespace
{

using Values = std::map<std::uint8_t, std::uint32_t>; // by type

const Values kReading{{1, 320}};
const Values kMeasured{{2, 4096000}, {5, 200}, {6, 42}};
const Values kFactoryValues{{2, 4000000}, {5, 190}, {6, 40}};

constexpr std::size_t kValueSize = 8;

// The head, a count, and a sub-block for each value.
Bytes Listing(Bytes head, std::uint8_t subBlock, const Values& values)
{
    head.push_back(std::uint8_t(values.size()));
    for (const auto& [type, value] : values)
    {
        const Bytes record{subBlock, kValueSize, 0, type};
        for (const std::uint8_t byte : record)
            head.push_back(byte);
        for (const int shift : {24, 16, 8, 0})
            head.push_back(std::uint8_t(value >> shift));
    }
    return head;
}

void Store(const Conversation& write, std::size_t countOffset, Values& values)
{
    for (std::size_t index = 0; index < write.Byte(countOffset); ++index)
    {
        const std::size_t record = countOffset + 1 + index * kValueSize;
        std::uint32_t value = 0;
        for (std::size_t offset = 4; offset < kValueSize; ++offset)
            value = value << 8 | write.Byte(record + offset);
        values[write.Byte(record + 3)] = value;
    }
}

void AddLightServer(HealthyPhone& phone)
{
    phone.On(0x3A, "2D", "2E 01 00");
    phone.On(0x3A, "0E", "0F 00 0C 00 C8 01 F4");
    phone.On(0x3A, "2F", "30 00 0C 00 00 00 C8 00 3E 80 00");
    phone.On(0x3A, "1A", "1B 00 0C 2A 00 00 00 00 00 00 00");
    phone.On(0x3A, "1C", "1D 00 00");
}

void AddSensorServer(HealthyPhone& phone)
{
    const auto stored = std::make_shared<Values>(kFactoryValues);
    const auto reply = [](std::uint8_t id, const Values& values) { return Listing({id, 0x00}, 0x07, values); };

    phone.On(0x47, "F0 12", "F0 13 05 0B 00 00 00");
    phone.On(0x47, "02 03 05", "03 00 02 08 04 04 00 1B 04 01 00");
    phone.On(0x47, "02 03", ToHex(reply(0x03, kReading)));
    phone.On(0x47, "02 03 03", [=](Conversation& read) { read.Reply(reply(0x03, *stored)); });
    phone.On(0x47, "09 03 00", ToHex(reply(0x0A, kMeasured)));
    phone.On(0x47, "09 03 01", [=](Conversation& write) {
        Store(write, 15, *stored);
        write.Reply(reply(0x0A, {}));
    });
}

void AddApplicationProcessor(HealthyPhone& phone)
{
    const auto stored = std::make_shared<Values>(kFactoryValues);
    const auto reply = [](std::uint8_t result, const Values& values) {
        const auto length = std::uint8_t(4 + values.size() * kValueSize);
        return Listing({0x6B, 0x00, 0x01, result, length, 0x00}, 0x79, values);
    };

    phone.On(0x58, "6A 00 01 74 04 03", ToHex(reply(0x75, kReading)));
    phone.On(0x58, "6A 00 01 74 04 03 03", [=](Conversation& read) { read.Reply(reply(0x75, *stored)); });
    phone.On(0x58, "6A 00 01 76 ?? 03 00", ToHex(reply(0x77, kMeasured)));
    phone.On(0x58, "6A 00 01 76 ?? 03 01", [=](Conversation& write) {
        Store(write, 19, *stored);
        write.Reply(reply(0x77, {}));
    });
}

} // namespace

void AddLightSensorAnswers(HealthyPhone& phone)
{
    AddLightServer(phone);
    AddSensorServer(phone);
    AddApplicationProcessor(phone);
}

} // namespace sim
