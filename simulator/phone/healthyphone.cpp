#include "simulator/phone/healthyphone.h"

#include <algorithm>

namespace sim
{

HealthyPhone::HealthyPhone()
{
    AddAccessoryModeAnswers(*this);
    AddBootModeAnswers(*this);
    AddBottomConnectorAnswers(*this);
    AddCompassAnswers(*this);
    AddCurrentMeasurementAnswers(*this);
    AddFingerPrintSensorAnswers(*this);
    AddFmRadioAnswers(*this);
    AddFmTransmitterAnswers(*this);
    AddIrdaAnswers(*this);
    AddLightSensorAnswers(*this);
    AddMmcTestAnswers(*this);
    AddProximitySensorAnswers(*this);
    AddQuendalAnswers(*this);
    AddSelfTestAnswers(*this);
    AddSimStatusAnswers(*this);
    AddVibraAnswers(*this);
}

void HealthyPhone::On(std::uint8_t resource, std::string_view start, Handler handler)
{
    std::vector<Rule>& rules = m_rules[resource];
    Rule rule{Pattern(start), std::move(handler)};
    const auto shorter = [&](const Rule& other) { return other.start.Size() < rule.start.Size(); };
    rules.insert(std::ranges::find_if(rules, shorter), std::move(rule));
}

void HealthyPhone::On(std::uint8_t resource, std::string_view start, std::string_view reply)
{
    On(resource, start, [message = FromHex(reply)](Conversation& conversation) { conversation.Reply(message); });
}

void HealthyPhone::Answer(Conversation& conversation) const
{
    const std::span request(conversation.Request());
    const auto rules = m_rules.find(conversation.Byte(kResourceOffset));
    if (rules != m_rules.end() && request.size() > kMessageIdOffset)
    {
        for (const Rule& rule : rules->second)
        {
            if (rule.start.Begins(request.subspan(kMessageIdOffset)))
                return rule.handler(conversation);
        }
    }
    conversation.Reply(Bytes{0xF0, 0x01, conversation.Byte(kMessageIdOffset), 0, 0, 0, 0});
}

} // namespace sim
