// Every self test passes. Test type 0x80 has the tests 1 to 100, each other type the tests 1 to 3.
#include "simulator/phone/healthyphone.h"

#include <array>

namespace sim
{
namespace
{

// The tests of the request's type, or those that it lists.
Bytes TestsOf(const Conversation& request)
{
    const std::uint8_t type = request.Byte(10);
    Bytes tests(type == 0 ? request.Byte(14) : type == 0x80 ? 100 : 3);
    for (std::size_t index = 0; index < tests.size(); ++index)
        tests[index] = type == 0 ? request.Byte(16 + index) : std::uint8_t(index + 1);
    return tests;
}

void Append(Bytes& message, const auto& bytes)
{
    for (const std::uint8_t value : bytes)
        message.push_back(value);
}

void AnswerResults(Conversation& request)
{
    const Bytes tests = TestsOf(request);
    Bytes reply{std::uint8_t(request.Byte(kMessageIdOffset) + 1), 0x00, std::uint8_t(tests.size())};
    for (const std::uint8_t test : tests)
        Append(reply, std::array<std::uint8_t, 4>{0x01, 0x04, test, 0x00});
    request.Reply(reply);
}

void AnswerIds(Conversation& request)
{
    const Bytes tests = TestsOf(request);
    Bytes reply{0x05, 0x00, 0x01, 0x00, std::uint8_t(4 + tests.size()), std::uint8_t(tests.size()), 0x00};
    Append(reply, tests);
    request.Reply(reply);
}

// The names are short, so that a hundred of them fit into a stream's buffer.
void AnswerNames(Conversation& request)
{
    const Bytes tests = TestsOf(request);
    Bytes reply{0x07, 0x00, std::uint8_t(tests.size())};
    for (const std::uint8_t test : tests)
    {
        const std::string name = "ST_" + std::to_string(test);
        Append(reply, Bytes{0x02, std::uint8_t(4 + name.size()), test, std::uint8_t(name.size())});
        Append(reply, name);
    }
    request.Reply(reply);
}

void AnswerExtendedName(Conversation& request)
{
    Bytes reply{0xA3, 0x00, 0x04};
    std::uint8_t block = 0x0A;
    for (const std::string_view text : {"Keypad", "No key is stuck", "Scans the key matrix", "The codes of stuck keys"})
    {
        Append(reply, Bytes{0, block++, 0, std::uint8_t(6 + text.size()), request.Byte(10), std::uint8_t(text.size())});
        Append(reply, text);
    }
    request.Reply(reply);
}

} // namespace

void AddSelfTestAnswers(HealthyPhone& phone)
{
    phone.On(0x35, "00", AnswerResults);
    phone.On(0x35, "02", AnswerResults);
    phone.On(0x35, "04", AnswerIds);
    phone.On(0x35, "06", AnswerNames);
    phone.On(0x35, "08", "09 00 01 03 08 00 02 00 00 00 00");
    phone.On(0x35, "A2", AnswerExtendedName);

    // The chip set of a QD1 phone selects its twelve tests, and passes them.
    phone.On(0x82, "01 03 10 00 00", "01 05 00 01 FF 0F 00 00");
    phone.On(0x82, "01 00 10 04 00 00 00", "01 05 00 01 FF 0F 00 00");
}

} // namespace sim
