// Every method that the type library knows, against clients and phones that do everything wrong.
//
// For each class and kind of product, a search against the healthy phone first finds a script: an order of calls
// and their arguments in which each call succeeds. Each step of it is then put under strain with the steps before
// it played as they were, so that it meets the state in which it goes deepest.
#include "tests/robustness/catalogue.h"
#include "tests/support/componenttest.h"

#include <random>
#include <regex>
#include <set>

namespace
{

using Script = std::vector<Step>;
using Names = std::set<std::string>;

constexpr int kSearchRounds = 5;
constexpr LONG kNumbers[] = {1, 0, 2, 3, 5, 11, 20, 100, 0x1001, 98000};
constexpr LONG kWildNumbers[] = {-1, 255, 256, 65536, LONG_MAX, LONG_MIN};

struct Product
{
    const char* name;
    const char* server;
    const char* lightServer;
    const char* simServer;
    const char* generation;
    bool testsConnectorOnModem;
    std::size_t firstNumber; // where the search starts in kNumbers, so that settings take other values too
};

constexpr Product kProducts[] = {
    {"modem", "Cmx", "Sensor", "CMX", "QD3", true, 0},
    {"application processor", "ApeTest", "ApeTest", "APE", "", false, 1},
    {"old", "Cmx", "Light", "CMX", "QD1", false, 2},
};

bool Undoes(const Method& method)
{
    const std::string_view name = method.ShortName();
    return name.starts_with("Stop") || name == "Clear" || name == "put_ServerType";
}

bool HandsOutAnObject(const Method& method)
{
    return std::ranges::any_of(method.parameters, [](auto& each) { return each.isOut && each.type == VT_DISPATCH; });
}

// A new object would take the place of the one that a step under strain has changed.
bool Creates(const Method& method)
{
    return HandsOutAnObject(method) &&
           std::ranges::none_of(method.parameters, [](auto& each) { return !each.isOut && each.type == VT_DISPATCH; });
}

// For a message that shows all of them.
std::string Joined(const Names& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : " ") + name;
    return text;
}

// "IFmTransmitter3::WritePowerLevel" as "IFmTransmitter::WritePowerLevel": later versions repeat the methods.
std::string WithoutVersion(std::string name)
{
    const std::size_t end = name.find("::");
    std::size_t begin = end;
    while (begin > 0 && name[begin - 1] >= '0' && name[begin - 1] <= '9')
        --begin;
    return name.erase(begin, end - begin);
}

class SweepTest : public ComponentTest
{
protected:
    SweepTest()
    {
        phone.SetStrict(false);
        host.SetConnectionKind(sim::ConnectionKind::Stream);
    }

    void Connect(const Product& product)
    {
        for (const std::string subject : {"ProximitySensor", "FmRadio", "VibraControl"})
            host.SetConfiguration("/ProductConfiguration/" + subject + "Configuration/ServerType", product.server);
        host.SetConfiguration("/ProductConfiguration/AmbientLightSensorConfiguration/ServerType", product.lightServer);
        host.SetConfiguration("/ProductConfiguration/SimTestConfiguration/SimTestServer", product.simServer);
        host.SetConfiguration("/ProductConfiguration/BottomConnectorTestConfiguration/SeparateResultQuery", "true");
        host.SetGeneration(product.generation);
        host.SetTestFlags(-product.testsConnectorOnModem, -!product.testsConnectorOnModem);
        m_isOld = product.lightServer == std::string_view("Light");
        Interfere({});
    }

    // An old phone knows neither the Sensor server's version query nor the Light server's hardware type.
    void Interfere(sim::Handler handler)
    {
        phone.SetInterference([this, handler](sim::Conversation& request) {
            const auto is = [&](BYTE resource, BYTE id) {
                return request.Byte(3) == resource && request.Byte(9) == id;
            };
            if (m_isOld && (is(0x47, 0xF0) || is(0x3A, 0x2D)))
                request.answers.clear();
            if (handler)
                handler(request);
        });
    }

    HRESULT Call(Client& client, Step step, std::optional<std::size_t> nullParameter = {})
    {
        // This one waits for as long as it is told to; what it waits for is delivered or will not come.
        if (step.method->ShortName() == "GetUsbTestResults")
            step.numbers.front() = 0;
        phone.WaitUntilDelivered();
        host.TakeLog();
        return client.Call(step, nullParameter);
    }

    // The requests since the last call, without what changes from one object and call to the next: the sender's
    // object and the transaction id.
    std::vector<sim::Bytes> SentFrames()
    {
        std::vector<sim::Bytes> frames;
        for (sim::Request& request : phone.TakeRequests())
        {
            for (const std::size_t changing : {7, 8})
                request.frame.at(changing) = 0;
            frames.push_back(request.frame);
        }
        return frames;
    }

    static std::vector<Step> Followers(const Script& script, std::size_t index)
    {
        std::vector<Step> steps(script.begin() + index + 1, script.end());
        std::ranges::copy_if(script.begin(), script.begin() + index, std::back_inserter(steps),
                             [](const Step& step) { return !Creates(*step.method) && !Undoes(*step.method); });
        return steps;
    }

    // Calls the step after an earlier failure whose text the client did not take. True when the call leaves a text
    // after a success, or the earlier text after a failure. Through IDispatch the text of a failure comes in the
    // exception information, and the thread keeps none.
    bool LeavesAnotherText(Client& client, const Step& step, Path path = Path::Table)
    {
        constexpr wchar_t kEarlier[] = L"an earlier failure";
        CComPtr<ICreateErrorInfo> creator;
        EXPECT_HR(CreateErrorInfo(creator.Out()), S_OK);
        EXPECT_HR(creator->SetDescription(const_cast<LPOLESTR>(kEarlier)), S_OK);
        EXPECT_HR(SetErrorInfo(0, creator.Query<IErrorInfo>().Get()), S_OK);
        client.Use(path);
        const HRESULT hr = Call(client, step);
        client.Use(Path::Table);
        EXPECT_NE(Hr(hr), Hr(0x840e0003));
        const std::string text = TakeErrorText();
        if (path != Path::Table)
            return !text.empty() ||
                   (SUCCEEDED(hr) ? !client.ExceptionText().empty() : client.ExceptionText() == "an earlier failure");
        return SUCCEEDED(hr) ? !text.empty() : text == "an earlier failure";
    }

    // A new object on which the steps before `end` have been played.
    Client Play(const Class& type, const Script& script, std::size_t end)
    {
        Client client(host.Create<IUnknown>(type.clsid));
        for (const Step& step : std::span(script).first(end))
            EXPECT_HR(Call(client, step), S_OK) << step.method->name;
        phone.TakeRequests();
        phone.TakeWaits();
        return client;
    }

    // Tries one number for all parameters, then one for the first and another for the rest.
    std::optional<Step> FindArguments(Client& client, const Method& method, const Product& product)
    {
        const auto numbered = std::ranges::count_if(method.parameters, [](auto& each) { return !each.IsPointer(); });
        const std::size_t count = std::size(kNumbers);
        for (std::size_t attempt = 0; attempt < (numbered == 0 ? 1 : numbered == 1 ? count : 3 * count); ++attempt)
        {
            const LONG first = kNumbers[(product.firstNumber + attempt) % count];
            Step step{&method, std::vector(method.parameters.size(), attempt < count ? first : LONG(attempt / count))};
            if (!step.numbers.empty())
                step.numbers.front() = first;
            if (Call(client, step) == S_OK)
                return step;
        }
        return std::nullopt;
    }

    // Later rounds reach the methods that need an object or a state from an earlier one. So that what was built up
    // stays, a method hands out an object only once, and those that undo others wait for the end.
    Script FindScript(const Class& type, const Product& product)
    {
        Script script;
        Client client = Play(type, script, 0);
        const auto addSteps = [&](const Interface& offered, bool undoing) {
            for (const Method& method : offered.methods)
            {
                const bool hasRun = std::ranges::find(script, &method, &Step::method) != script.end();
                if (!client.Holds(offered.iid) || Undoes(method) != undoing || (hasRun && HandsOutAnObject(method)))
                    continue;
                if (const auto step = FindArguments(client, method, product))
                    script.push_back(*step);
            }
        };
        for (int round = 1; round <= kSearchRounds; ++round)
        {
            for (const Interface& offered : Catalogue::Registered().interfaces)
            {
                addSteps(offered, false);
                if (round == kSearchRounds)
                    addSteps(offered, true);
            }
        }
        return script;
    }

    // Calls `strain` with each step that is the first of its method, and a way to get a client that is ready for it.
    void ForEachStep(const std::function<void(const Step&, const std::function<Client()>&)>& strain)
    {
        static std::map<std::pair<const Product*, const Class*>, Script> scripts;
        for (const Product& product : kProducts)
        {
            Connect(product);
            for (const Class& type : Catalogue::Registered().classes)
            {
                const auto [entry, isNew] = scripts.try_emplace({&product, &type});
                Script& script = entry->second;
                if (isNew)
                    script = FindScript(type, product);
                std::set<const Method*> seen;
                for (std::size_t index = 0; index < script.size(); ++index)
                {
                    if (!seen.insert(script[index].method).second)
                        continue;
                    SCOPED_TRACE(script[index].method->name + " on the product \"" + product.name + "\"");
                    m_followers = Followers(script, index);
                    m_product = &product;
                    strain(script[index], [&] { return Play(type, script, index); });
                    Interfere({});
                }
            }
        }
    }

    // In ForEachStep, the steps that show what became of the arguments of the one under strain: those after it, then
    // those before it again, so that a list or a setting meets the call that sends it.
    std::vector<Step> m_followers;
    const Product* m_product = nullptr;

private:
    bool m_isOld = false;
};

TEST_F(SweepTest, TheTypeLibraryHasTheNineteenClassesWithTheirInterfaces)
{
    Texts names;
    for (const Class& type : Catalogue::Registered().classes)
    {
        SCOPED_TRACE(type.name);
        names.push_back(type.name);
        ExpectDualInterfaces(host.Create<IUnknown>(type.clsid).Get(), type.interfaces);
    }
    EXPECT_EQ(names,
              (Texts{"CurrentMeasurement", "SelfTest", "PullupResistorCalibration", "AmbientLightSensorCalibration",
                     "SimStatus", "BottomConnectorTest", "AccessoryMode", "FmRadio", "Vibra", "IrdaStressTest",
                     "BootMode", "FmTransmitter", "FingerPrintSensor", "ProximitySensor", "QuendalEarpiece",
                     "QuendalSpeaker", "QuendalVibra", "MmcTest", "Compass"}));
}

TEST_F(SweepTest, ReachesEveryMethod)
{
    Names missed;
    for (const Interface& offered : Catalogue::Registered().interfaces)
    {
        for (const Method& method : offered.methods)
            missed.insert(method.name);
    }
    ForEachStep([&](const Step& step, auto&) { missed.erase(step.method->name); });
    // The one always fails, and the other comes only with an event.
    const auto excused = std::erase_if(missed, [](const std::string& name) {
        return name.ends_with("::UnsupportedMethod") || name.starts_with("IProximitySensorUnitData::");
    });
    EXPECT_EQ(Joined(missed), "");
    EXPECT_GT(excused, 0u) << "the exceptions no longer apply";
}

TEST_F(SweepTest, AnUnwiredObjectReturnsFromEveryMethodAndSendsNothing)
{
    for (const Class& type : Catalogue::Registered().classes)
    {
        Client client(CreateUnwired<IUnknown>(type.clsid));
        for (const Interface& offered : Catalogue::Registered().interfaces)
        {
            for (const Method& method : offered.methods)
            {
                if (client.Holds(offered.iid))
                    FindArguments(client, method, kProducts[0]);
            }
        }
    }
    EXPECT_TRUE(phone.TakeRequests().empty());
    EXPECT_EQ(host.calls.Count("GetSubsystem"), 0);
}

// Each write of a setting or a calibration into the phone, and only that, asks for the user's rights, on every path.
TEST_F(SweepTest, WithoutTheRightsNothingIsWrittenAndTheHostsRefusalIsReturned)
{
    Names asking;
    ForEachStep([&](const Step& step, const auto& ready) {
        Client client = ready();
        const int asked = host.calls.Count("Check");
        host.calls.Fail("Check", E_ACCESSDENIED);
        const HRESULT hr = Call(client, step);
        // The scripts of the later classes are found with the rights.
        host.calls.Fail("Check", S_OK);
        if (host.calls.Count("Check") == asked)
            return;
        asking.insert(WithoutVersion(step.method->name));
        EXPECT_HR(hr, E_ACCESSDENIED);
        // Only the question of the version of the phone's server may come before the one of the rights.
        for (const sim::Request& request : phone.TakeRequests())
            EXPECT_EQ(sim::ToHex(sim::Bytes(request.frame.begin() + 9, request.frame.end())), "F0 12 00");
    });
    EXPECT_EQ(Joined(asking), "IAmbientLightSensorCalibration::Start IAmbientLightSensorCalibration::Write "
                              "IAmbientLightSensorCalibration::WriteCorrectionCoefficient "
                              "IAmbientLightSensorCalibration::WriteSensorValues IBootMode::Write "
                              "ICompass::WriteDeclination IFmTransmitter::WritePowerLevel "
                              "IProximitySensor::WriteThreshold IPullupResistorCalibration::Start "
                              "IPullupResistorCalibration::Write IPullupResistorCalibration::WriteResistorCorrection");
}

TEST_F(SweepTest, ANullPointerIsRefused)
{
    Names tolerant;
    ForEachStep([&](const Step& step, const auto& ready) {
        for (std::size_t index = 0; index < step.method->parameters.size(); ++index)
        {
            if (!step.method->parameters[index].IsPointer())
                continue;
            Client client = ready();
            if (SUCCEEDED(Call(client, step, index)))
                tolerant.insert(step.method->name);
        }
    });
    // The proximity sensor can be read without taking the values.
    const auto excused = std::erase_if(tolerant, [](const std::string& name) {
        return name.starts_with("IProximitySensor") && (name.ends_with("::Read") || name.ends_with("::Read2"));
    });
    EXPECT_EQ(Joined(tolerant), "");
    EXPECT_GT(excused, 0u) << "the proximity sensor's exception no longer applies";
}

TEST_F(SweepTest, AnyNumberIsTakenOrRefused)
{
    ForEachStep([&](const Step& step, const auto& ready) {
        for (std::size_t index = 0; index < step.method->parameters.size(); ++index)
        {
            if (step.method->parameters[index].IsPointer())
                continue;
            Client client = ready();
            for (Step wild = step; const LONG number : kWildNumbers)
            {
                wild.numbers[index] = number;
                EXPECT_NE(Hr(Call(client, wild)), Hr(0x840e0003));
            }
        }
    });
}

TEST_F(SweepTest, ACallFailsOnSilenceAndOnRepliesThatEndBeforeTheirId)
{
    Names passed;
    const sim::Handler silence = [](auto& request) { request.answers.clear(); };
    const sim::Handler noId = [](auto& request) { request.answers.clear(), request.Reply(""); };
    ForEachStep([&](const Step& step, const auto& ready) {
        for (const sim::Handler& fault : {silence, noId})
        {
            Interfere({});
            Client client = ready();
            Interfere(fault);
            if (SUCCEEDED(Call(client, step)) && !phone.TakeWaits().empty())
                passed.emplace(step.method->ShortName());
        }
    });
    // The connector test and the chip-set self test give such a reply as a failed result. The two calibration steps
    // only ask which server the phone has, and an old phone does not answer that.
    EXPECT_EQ(
        Joined(passed),
        "GetResults ReadListedTestResults ReadTestResults RunDetailedTest Start WaitTestResults put_ReferenceLevel");
}

// The integer arguments that may reach the phone as the same bytes for two numbers, as in "IFmRadio::Start#2", where
// the digits that number an interface are left out.
struct Exception
{
    const char* argument;
    std::vector<std::string_view> products; // none for all
    const char* reason;
};

constexpr char kNoLightHardware[] = "this phone's Light server gives no hardware type, so Calibrate sends no list";

const Exception kExceptions[] = {
    {"IConfigureTimeout::get_Timeout#1", {}, "names a time-out of the component's own waits"},
    {"IConfigureTimeout::put_Timeout#1", {}, "names a time-out of the component's own waits"},
    {"IConfigureTimeout::put_Timeout#2", {}, "a time-out of the component's own waits"},
    {"IBottomConnectorTest::GetUsbTestResults#1", {}, "how long to wait for the phone's indications"},
    {"IBottomConnectorTest::RunUsbTest#2", {}, "a parameter of 0 or less means none, and is left out of the request"},
    {"IBottomConnectorItems::Add#2", {}, "a result, which only the phone gives"},
    {"IFmTransmitterPowerSettings::put_CurrentPower#1", {}, "a property of a result, which nothing sends"},
    {"IFmTransmitterPowerSettings::put_LevelPower#1", {}, "a property of a result, which nothing sends"},
    {"IFmTransmitterPowerSettings::put_level#1", {}, "a property of a result, which nothing sends"},
    {"IFmTransmitterPsNames::AddName#1", {"application processor"}, "only the modem's transmitter is sent names"},
    {"IProximitySensorValues::Add#1", {"modem", "old"}, "only the application processor is calibrated"},
    {"IProximitySensorValues::Add#2", {"modem", "old"}, "only the application processor is calibrated"},
    {"IProximitySensorConfigurations::Add#1", {"modem", "old"}, "only the application processor is configured"},
    {"IProximitySensorConfigurations::Add#2", {"modem", "old"}, "only the application processor is configured"},
    {"IProximitySensor::put_ServerType#1", {}, "chooses the server; any value but 1 and 3 means the Sensor server"},
    {"ISimStatus::put_ServerType#1",
     {},
     "chooses the server; any value but the application processor's means the modem"},
    {"IQuendalEarpiece::SetState#1", {}, "the earpiece is switched by one sequence, whatever the state"},
    {"IQuendalSpeaker::SetState#1", {}, "the speaker is switched by one sequence, whatever the state"},
    {"IQuendalVibra::SetState#1", {}, "the Quendal vibra is told only whether the state is 1"},
    {"IQuendalVibra::SetParameters#1",
     {"old"},
     "the parameters go only with state 1, and this product's script gives 2"},
    {"IQuendalVibra::SetParameters#2",
     {"old"},
     "the parameters go only with state 1, and this product's script gives 2"},
    {"IQuendalVibra::SetParameters#3",
     {"old"},
     "the parameters go only with state 1, and this product's script gives 2"},
    {"IFmRadio::Start#2", {"application processor"}, "the application processor's radio takes no mode"},
    {"IVibra::SetState#1", {"application processor"}, "the application processor's vibra is only switched on or off"},
    {"IVibra::SetStateWithPriority#1", {"application processor"}, "the application processor's vibra has no priority"},
    {"IVibra::SetStateWithPriority#2",
     {"application processor"},
     "the application processor's vibra is only switched on or off"},
    {"IMmcTest::RunMmcTest#1", {"application processor", "old"}, "the File server is not told the card reader"},
    {"IMmcTest::RunMmcTest#2", {}, "the drive goes only to a File server that asks for it, and none of these does"},
    {"ISelfTest::RunDetailedTest#1", {"old"}, "a QD1 phone runs its chip-set self test, whatever the id"},
    {"ISelfTest::ReadListedTestNames#1", {"old"}, "a QD1 phone has the one chip-set self test, whatever the ids"},
    {"ISelfTest::ReadListedTestResults#1", {"old"}, "a QD1 phone runs its chip-set self test, whatever the ids"},
    {"ISelfTest::StartListedTests#1", {"old"}, "a QD1 phone starts nothing, whatever the ids"},
    {"IAmbientLightSensorValue::put_Type#1", {"old"}, kNoLightHardware},
    {"IAmbientLightSensorValue::put_Value#1", {"old"}, kNoLightHardware},
    {"IAmbientLightSensorValues::AddValue#2", {"old"}, kNoLightHardware},
    {"IPullupResistorCalibration::put_ResistorCorrection#1",
     {"old"},
     "the script calibrates again before it writes, which drops a correction that was set"},
};

// "IFmRadio2::Start" as "IFmRadio::Start".
std::string Family(const std::string& method)
{
    const std::size_t end = method.find("::");
    std::string family = method.substr(0, end);
    while (std::isdigit(static_cast<unsigned char>(family.back())))
        family.pop_back();
    return family + method.substr(end);
}

const Exception* ExceptionFor(const std::string& argument, std::string_view product)
{
    for (const Exception& each : kExceptions)
    {
        if (each.argument == argument && (each.products.empty() || std::ranges::count(each.products, product) != 0))
            return &each;
    }
    return nullptr;
}

// A number, or an array of them, whose value goes into a request. A VARIANT_BOOL is a flag, not a number: only
// VARIANT_TRUE counts as true.
bool IsNumbered(const Parameter& parameter)
{
    return parameter.type == VT_I4 || parameter.type == VT_VARIANT;
}

// A number that would reach the phone as another one is refused before anything is sent: of a value v, v + 256,
// v + 65536, -1 and 255, no two that the call takes send the same bytes, by the call and by the steps that follow
// it. A number counts as refused where the call fails, or a following step fails that succeeds with v. Where no
// number sends anything, the argument does not reach the phone on that product; it must on one of them.
TEST_F(SweepTest, NoTwoNumbersReachThePhoneAsTheSameBytes)
{
    std::map<std::string, std::string> alike;
    Names unsent, sent, excused;
    ForEachStep([&](const Step& step, const auto& ready) {
        for (std::size_t index = 0; index < step.method->parameters.size(); ++index)
        {
            const Parameter& parameter = step.method->parameters[index];
            const std::string argument = Family(step.method->name) + "#" + std::to_string(index + 1);
            if (parameter.isOut || !IsNumbered(parameter))
                continue;
            const Exception* exception = ExceptionFor(argument, m_product->name);
            std::map<std::vector<sim::Bytes>, LONG> requests;
            std::vector<std::pair<LONG, LONG>> same;
            std::vector<bool> followed; // by v
            const LONG v = step.numbers[index];
            for (Step changed = step; const LONG number : std::to_array<LONG>({v, v + 256, v + 65536, -1, 255}))
            {
                Client client = ready();
                changed.numbers[index] = number;
                bool refused = FAILED(Call(client, changed));
                std::vector<sim::Bytes> frames = SentFrames();
                for (std::size_t next = 0; next < m_followers.size(); ++next)
                {
                    const Step& follower = m_followers[next];
                    const bool succeeded = client.Holds(follower.method->iid) && SUCCEEDED(Call(client, follower));
                    if (number == v)
                        followed.push_back(succeeded);
                    refused = refused || (followed[next] && !succeeded);
                    std::ranges::move(SentFrames(), std::back_inserter(frames));
                }
                if (refused)
                    continue;
                if (const auto [first, isNew] = requests.try_emplace(frames, number); !isNew)
                    same.emplace_back(first->second, number);
            }
            const bool reaches = requests.size() != 1 || !requests.begin()->first.empty();
            if (exception)
            {
                // What it excuses: an argument that does not reach the phone, or two numbers that send the same.
                if (requests.empty() || !reaches || !same.empty())
                    excused.insert(exception->argument);
                continue;
            }
            (reaches ? sent : unsent).insert(argument);
            if (reaches && !same.empty())
                alike.try_emplace(argument + "@" + m_product->name,
                                  std::to_string(same.front().first) + "=" + std::to_string(same.front().second));
        }
    });
    std::string text;
    for (const auto& [name, example] : alike)
        text += name + "(" + example + ") ";
    EXPECT_EQ(text, "");
    std::erase_if(unsent, [&](const std::string& argument) { return sent.contains(argument); });
    EXPECT_EQ(Joined(unsent), "");
    // An exception whose reason no longer holds would hide a number that reaches the phone as another.
    Names stale;
    for (const Exception& each : kExceptions)
    {
        if (!excused.contains(each.argument))
            stale.insert(each.argument);
    }
    EXPECT_EQ(Joined(stale), "");
}

// What the call hands out in spite of it is released with the client, where the fixture sees a leak.
// What the call hands out in spite of it is released with the client, where the fixture sees a leak. What it reports
// about a reply and then passes over is no text for the client.
TEST_F(SweepTest, EveryCallReturnsFromCutAndAlteredReplies)
{
    constexpr std::size_t kLongestCut = 48, kAlterations = 12;
    std::mt19937 random(1);
    std::set<std::string> strained;
    Names stale; // a text that the call reported and passed over, or one from before, after its own result
    ForEachStep([&](const Step& step, const auto& ready) {
        std::vector<sim::Bytes> replies;
        std::string exchange(step.method->ShortName());
        {
            Client client = ready();
            Interfere([&](sim::Conversation& request) {
                replies.insert(replies.end(), request.answers.begin(), request.answers.end());
                exchange += sim::ToHex({{request.Byte(3), request.Byte(9)}});
            });
            Call(client, step);
        }
        if (!strained.insert(exchange).second)
            return;

        const auto callWith = [&](std::size_t target, const std::function<void(sim::Bytes&)>& change) {
            Interfere({});
            Client client = ready();
            std::size_t number = 0;
            Interfere([&](sim::Conversation& request) {
                for (sim::Bytes& reply : request.answers)
                {
                    if (number++ == target)
                        change(reply);
                }
            });
            if (LeavesAnotherText(client, step))
                stale.insert(step.method->name);
        };
        for (std::size_t target = 0; target < replies.size(); ++target)
        {
            const std::size_t size = replies[target].size();
            for (std::size_t cut = 8; cut < std::min(size, kLongestCut); ++cut)
                callWith(target, [&](sim::Bytes& reply) { reply.resize(cut), reply[4] = 0, reply[5] = BYTE(cut - 6); });
            for (std::size_t round = 0; round < kAlterations; ++round)
            {
                callWith(target, [&](sim::Bytes& reply) {
                    for (std::size_t count = 0; count <= round % 3; ++count)
                        reply[9 + random() % (reply.size() - 9)] = BYTE(round % 2 ? random() : 0 - random() % 2);
                });
            }
        }
    });
    EXPECT_GT(strained.size(), 100u);
    EXPECT_EQ(Joined(stale), "");
}

// A text that the client left from an earlier failure, or one that the call reported and passed over, must not stand
// for the call's own result: after a success the client finds no text, and after a failure, a time-out included, none
// but the failure's own, whether it calls through the interface table or through IDispatch.
TEST_F(SweepTest, ACallLeavesNoTextButItsOwn)
{
    const sim::Handler silence = [](auto& request) { request.answers.clear(); };
    Names stale;
    ForEachStep([&](const Step& step, const auto& ready) {
        for (const sim::Handler& fault : {sim::Handler{}, silence})
        {
            for (const Path path : {Path::Table, Path::ScriptReferences})
            {
                Interfere({});
                Client client = ready();
                Interfere(fault);
                if (LeavesAnotherText(client, step, path))
                    stale.insert(step.method->name + (fault ? " on silence" : "") +
                                 (path == Path::Table ? "" : " through IDispatch"));
            }
        }
    });
    EXPECT_EQ(Joined(stale), "");
}

// A client's result variable may hold garbage, or the array that the same call takes in, also where the call is
// given the list by reference to that very variable. Either way the call sends and gives what it does for an empty
// variable: it reads the array before it writes the result, and it neither reads nor frees what the variable held.
TEST_F(SweepTest, OutArgumentsAreWrittenWithoutBeingReadOrFreed)
{
    const auto has = [](const Method& method, bool isOut, std::initializer_list<VARTYPE> types) {
        return std::ranges::any_of(method.parameters, [&](const Parameter& each) {
            return each.isOut == isOut && std::ranges::count(types, each.type) != 0;
        });
    };
    constexpr std::size_t kTransactionId = 8; // counts on from call to call
    Names changed, planted;
    ForEachStep([&](const Step& step, const auto& ready) {
        const Method& method = *step.method;
        if (!has(method, true, {VT_VARIANT, VT_BSTR, VT_SAFEARRAY, VT_DISPATCH}))
            return;
        const auto framesOf = [&](Outs outs, Path path) {
            Client client = ready();
            client.FillOuts(outs);
            client.Use(path);
            const HRESULT hr = Call(client, step);
            phone.WaitUntilDelivered();
            std::vector<sim::Bytes> frames;
            for (sim::Request& request : phone.TakeRequests())
            {
                if (request.frame.size() > kTransactionId)
                    request.frame[kTransactionId] = 0;
                frames.push_back(std::move(request.frame));
            }
            return std::pair(Hr(hr), frames);
        };
        const auto expected = framesOf(Outs::Empty, Path::Table);
        const std::tuple<Outs, Path, const char*> plantings[] = {
            {Outs::Garbage, Path::Table, " with garbage"},
            {Outs::InArray, Path::Table, " with its own array"},
            {Outs::InArray, Path::TableReferences, " with its own array by reference"},
            {Outs::InArray, Path::TableVbReferences, " with its own array by VB's reference"},
        };
        for (const auto& [outs, path, name] : plantings)
        {
            if (outs == Outs::InArray && !(has(method, true, {VT_VARIANT}) && has(method, false, {VT_VARIANT})))
                continue;
            planted.insert(method.name);
            const LONG touches = Client::GarbageTouches();
            if (framesOf(outs, path) != expected || Client::GarbageTouches() != touches)
                changed.insert(method.name + name);
        }
    });
    EXPECT_EQ(Joined(changed), "");
    EXPECT_GT(planted.size(), 50u);
    EXPECT_TRUE(planted.contains("ISelfTest::RunListedTests"));
}

// A text shows the frames, whose sender and transaction id change from one object and call to the next.
std::string WithoutChangingBytes(const std::string& text)
{
    static const std::regex frame("((?:Request|Reply): (?:[0-9a-f]{2},){7})[0-9a-f]{2},[0-9a-f]{2}");
    return std::regex_replace(text, frame, "$1xx,xx");
}

// What a client sees of a call, and what the phone is sent by it and by the steps that follow it.
struct Outcome
{
    Hr hr;
    std::string text;
    std::vector<std::string> results; // after a success
    std::vector<sim::Bytes> frames;

    bool operator==(const Outcome&) const = default;
};

std::string Difference(const Outcome& table, const Outcome& script)
{
    if (script.hr != table.hr)
        return testing::PrintToString(script.hr) + " for " + testing::PrintToString(table.hr);
    if (script.text != table.text)
        return "\"" + script.text + "\" for \"" + table.text + "\"";
    if (script.results != table.results)
        return testing::PrintToString(script.results) + " for " + testing::PrintToString(table.results);
    const auto [first, second] = std::ranges::mismatch(script.frames, table.frames);
    const auto shown = [](auto frame, auto end) { return frame == end ? std::string("none") : sim::ToHex(*frame); };
    return "requests " + shown(first, script.frames.end()) + " for " + shown(second, table.frames.end());
}

// A script calls every method through IDispatch, with its in arguments by value or by reference, and takes the
// results into variables that already hold values; a client of the interface table may pass its list by reference.
// Each gets what a client of the interface table gets that passes its arguments by value: the same code, the same
// text, the same results, and the same requests to the phone, also from the steps that follow.
TEST_F(SweepTest, EveryWayOfPassingGetsWhatTheInterfaceTableGives)
{
    const std::pair<Path, const char*> scripts[] = {
        {Path::TableReferences, "by reference through the interface table"},
        {Path::TableVbReferences, "by VB's reference through the interface table"},
        {Path::ScriptValues, "by value"},
        {Path::ScriptReferences, "by reference"},
        {Path::VbReferences, "by VB's reference"},
    };
    Names differing;
    std::size_t compared = 0;
    ForEachStep([&](const Step& step, const auto& ready) {
        // Each run meets the same phone: one that gives back the values that an earlier run wrote would make the
        // first run of a step with no steps before it, such as a calibration's Start, send other values than the next.
        const auto outcomeOf = [&](Path path) {
            phone.ForgetWrittenValues();
            Client client = ready();
            client.Use(path);
            Outcome outcome{Call(client, step), "", {}, {}};
            outcome.text = ThroughTheTable(path) ? TakeErrorText() : client.ExceptionText() + TakeErrorText();
            outcome.text = WithoutChangingBytes(outcome.text);
            if (SUCCEEDED(static_cast<HRESULT>(outcome.hr.code)))
                outcome.results = client.Results();
            outcome.frames = SentFrames();
            client.Use(Path::Table);
            for (const Step& follower : m_followers)
            {
                if (client.Holds(follower.method->iid))
                    Call(client, follower);
                std::ranges::move(SentFrames(), std::back_inserter(outcome.frames));
            }
            return outcome;
        };
        const Outcome expected = outcomeOf(Path::Table);
        for (const auto& [path, name] : scripts)
        {
            ++compared;
            const Outcome outcome = outcomeOf(path);
            if (outcome != expected)
                differing.insert(step.method->name + "@" + m_product->name + " " + name + ": " +
                                 Difference(expected, outcome));
        }
    });
    std::string text;
    for (const std::string& each : differing)
        text += each + "\n";
    EXPECT_EQ(text, "");
    EXPECT_GT(compared, 500u);
}

// An out argument that leads through a variable which refers to the script's own would leave the value in the one
// between: every method that takes an out argument besides its value refuses it with a type mismatch, sends nothing,
// and leaves the script's variable as it was.
TEST_F(SweepTest, AnOutArgumentThroughAReferenceToAReferenceIsRefusedBeforeAnythingIsSent)
{
    Names taken, refusing;
    ForEachStep([&](const Step& step, const auto& ready) {
        const std::vector<Parameter>& parameters = step.method->parameters;
        if (std::ranges::none_of(parameters, [](auto& each) { return each.isOut && !each.isResult; }))
            return;
        std::vector<std::string> held; // and the call gives no value
        for (const Parameter& parameter : parameters)
        {
            if (parameter.isOut)
                held.push_back(parameter.isResult        ? "empty"
                               : parameter.type == VT_I4 ? "number " + std::to_string(kHeldNumber)
                                                         : std::string("text ") + kHeldText);
        }
        Client client = ready();
        client.Use(Path::ScriptOutsThroughReferences);
        const HRESULT hr = Call(client, step);
        if (Hr(hr) != Hr(DISP_E_TYPEMISMATCH) || !SentFrames().empty() || client.Results() != held)
            taken.insert(step.method->name + ": " + testing::PrintToString(Hr(hr)));
        else
            refusing.insert(step.method->name);
    });
    EXPECT_EQ(Joined(taken), "");
    EXPECT_EQ(Joined(refusing), "ISelfTest2::RunDetailedTest ISelfTest3::RunDetailedTest ISelfTest4::RunDetailedTest "
                                "ISelfTest::RunDetailedTest");
}

} // namespace
