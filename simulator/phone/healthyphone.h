// How a phone without faults answers. Each file in healthy/ adds the answers for one subject.
#pragma once

#include "simulator/phone/conversation.h"

#include <map>

namespace sim
{

class HealthyPhone
{
public:
    HealthyPhone();

    // For requests that begin, from the message id on, with the pattern. The longest pattern that fits is taken.
    // A handler may keep state; the phone runs one at a time.
    void On(std::uint8_t resource, std::string_view start, Handler handler);
    void On(std::uint8_t resource, std::string_view start, std::string_view reply);

    // A request that it does not know gets the common reply "service not identified".
    void Answer(Conversation& conversation) const;

private:
    struct Rule
    {
        Pattern start;
        Handler handler;
    };

    std::map<std::uint8_t, std::vector<Rule>> m_rules;
};

void AddAccessoryModeAnswers(HealthyPhone& phone);
void AddBootModeAnswers(HealthyPhone& phone);
void AddBottomConnectorAnswers(HealthyPhone& phone);
void AddCompassAnswers(HealthyPhone& phone);
void AddCurrentMeasurementAnswers(HealthyPhone& phone);
void AddFingerPrintSensorAnswers(HealthyPhone& phone);
void AddFmRadioAnswers(HealthyPhone& phone);
void AddFmTransmitterAnswers(HealthyPhone& phone);
void AddIrdaAnswers(HealthyPhone& phone);
void AddLightSensorAnswers(HealthyPhone& phone);
void AddMmcTestAnswers(HealthyPhone& phone);
void AddProximitySensorAnswers(HealthyPhone& phone);
void AddQuendalAnswers(HealthyPhone& phone);
void AddSelfTestAnswers(HealthyPhone& phone);
void AddSimStatusAnswers(HealthyPhone& phone);
void AddVibraAnswers(HealthyPhone& phone);

} // namespace sim
