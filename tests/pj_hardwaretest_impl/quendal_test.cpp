#include "idl/host/product.h"
#include "idl/quendal.h"
#include "tests/support/componenttest.h"

namespace
{

constexpr char kServer[] = "Chip-set test interface";
constexpr char kConfirmed[] = "00 00 00 01 00";

// Each block from the low byte of its frame's length on.
constexpr char kOpening[] = "08 00 ?? E0 00 D0 00 00 00";
constexpr char kVibraOff[] = "08 00 ?? 42 01 01 00 00 00";

Texts AudioBlocks(const std::string& output, const std::string& level = "55",
                  const std::string& parameters = "40 1F E8 03 F4 01")
{
    return {kOpening, "09 00 ?? E0 00 8F 00 01 00 " + output, "08 00 ?? E0 00 42 00 00 00",
            "09 00 ?? E0 00 67 00 01 00 " + level,
            "17 00 ?? E0 00 B1 00 0F 00 " + parameters + " 00 00 00 00 00 00 00 00 FD"};
}

class QuendalTest : public ComponentTest
{
protected:
    QuendalTest() { host.SetGeneration("QD1"); }

    sim::Expectation& ExpectBlock(const std::string& block) { return phone.ExpectFrame("00 00 00 82 00 " + block); }

    void Confirm(const Texts& blocks)
    {
        for (const std::string& block : blocks)
            ExpectBlock(block).Within(5000).Reply(kConfirmed);
    }

    template <class I>
    void CheckAudio(const CComPtr<I>& audio, const std::string& name, const char* output, Hr refused, Hr badLevel)
    {
        Confirm(AudioBlocks(output));
        EXPECT_HR(audio->SetState(1), S_OK);
        EXPECT_HR(audio->SetParameters(100, 0x0102, 0x0304, 0xFFFE), S_OK);
        EXPECT_EQ(TakeTraces(), (Texts{name + "::SetState", name + "::QueryGenerationType", name + "::SetQuendalState",
                                       name + "::SetParameters"}));
        EXPECT_EQ(phone.Clients(), Texts{"class " + name});

        for (const LONG level : {101, -1, 0x10000})
        {
            EXPECT_HR(audio->SetParameters(level, 1, 1, 1), badLevel);
            ExpectErrorWithoutExchange();
            EXPECT_EQ(TakeLoggedErrors(), std::vector{badLevel});
        }
        // Cut to 16 bits, they would reach the phone as other numbers.
        for (const LONG noWord : {0x10102, -1})
        {
            EXPECT_HR(audio->SetParameters(1, noWord, 1, 1), E_INVALIDARG);
            EXPECT_HR(audio->SetParameters(1, 1, noWord, 1), E_INVALIDARG);
            EXPECT_HR(audio->SetParameters(1, 1, 1, noWord), E_INVALIDARG);
        }
        host.TakeLog();
        const Texts blocks = AudioBlocks(output, "64", "02 01 04 03 FE FF");
        Confirm(blocks);
        EXPECT_HR(audio->SetState(0), S_OK);

        for (auto last = blocks.begin() + 1; last != blocks.end(); ++last)
        {
            Confirm({blocks.begin(), last});
            ExpectBlock(*last).Reply("00 00 00 02 00");
            EXPECT_HR(audio->SetState(1), refused);
            ExpectErrorShowsExchange(kServer, "00 00 00 02 00");
            EXPECT_EQ(TakeLoggedErrors(), std::vector{refused});
        }
    }

    void ExpectWrongGeneration()
    {
        EXPECT_HR(vibra->SetState(1), 0x840f2201);
        ExpectErrorWithoutExchange();
        EXPECT_EQ(TakeLoggedErrors(), std::vector<Hr>{0x840f2201});
    }

    CComPtr<IQuendalEarpiece> earpiece = host.Create<IQuendalEarpiece>(CLSID_QuendalEarpiece);
    CComPtr<IQuendalSpeaker> speaker = host.Create<IQuendalSpeaker>(CLSID_QuendalSpeaker);
    CComPtr<IQuendalVibra> vibra = host.Create<IQuendalVibra>(CLSID_QuendalVibra);
};

TEST_F(QuendalTest, OffersItsInterfacesAndNoEvents)
{
    ExpectDualInterfaces(earpiece.Get(), {IID_IQuendalEarpiece});
    ExpectDualInterfaces(speaker.Get(), {IID_IQuendalSpeaker});
    ExpectDualInterfaces(vibra.Get(), {IID_IQuendalVibra});
    EXPECT_FALSE(earpiece.Query<IConnectionPointContainer>());
    EXPECT_FALSE(vibra.Query<IConnectionPointContainer>());
}

TEST_F(QuendalTest, DrivesTheEarpiece)
{
    CheckAudio(earpiece, "CQuendalEarpiece", "03", 0x840f2230, 0x840f2231);
}

TEST_F(QuendalTest, DrivesTheSpeaker)
{
    CheckAudio(speaker, "CQuendalSpeaker", "05", 0x840f2220, 0x840f2221);
}

TEST_F(QuendalTest, SendsTheVibrasParametersOnlyForState1)
{
    Confirm({kOpening, "0E 00 ?? 42 01 00 00 06 00 0A 00 00 00 00 00"});
    EXPECT_HR(vibra->SetState(1), S_OK);
    EXPECT_HR(vibra->SetParameters(0x0102, 0x0304, 0xFFFE), S_OK);
    EXPECT_EQ(TakeTraces(), (Texts{"CQuendalVibra::SetState", "CQuendalVibra::QueryGenerationType",
                                   "CQuendalVibra::SetQuendalState", "CQuendalVibra::SetParameters"}));

    // Cut to 16 bits, they would reach the phone as other numbers.
    for (const LONG noWord : {0x10102, -1})
    {
        EXPECT_HR(vibra->SetParameters(noWord, 1, 1), E_INVALIDARG);
        EXPECT_HR(vibra->SetParameters(1, noWord, 1), E_INVALIDARG);
        EXPECT_HR(vibra->SetParameters(1, 1, noWord), E_INVALIDARG);
    }
    host.TakeLog();
    Confirm({kOpening, "0E 00 ?? 42 01 00 00 06 00 02 01 04 03 FE FF", kOpening, kVibraOff, kOpening, kVibraOff});
    for (const LONG state : {1, 0, 2})
        EXPECT_HR(vibra->SetState(state), S_OK);
}

TEST_F(QuendalTest, JudgesAReplyByItsResultAlone)
{
    const std::pair<const char*, Hr> cases[] = {
        {"00 10 00 40 00 08 ?? 00 77 77 77 77 01 00", S_OK},
        // A result cut after its low byte is no confirmation.
        {"00 10 00 82 00 07 ?? 00 42 01 01 00 01", 0x840f2210},
        {"00 10 00 82 00 06 ?? 00 42 01 01 00", 0x840f2210},
        {"00 10 00 82 00 08 ?? 00 42 01 01 00 00 01", 0x840f2210},
        {"00 10 00 82 00 08 ?? 00 42 01 01 00 01 01", 0x840f2210},
    };
    for (const auto& [frame, code] : cases)
    {
        SCOPED_TRACE(frame);
        ExpectBlock(kOpening).Reply("");
        ExpectBlock(kVibraOff).ReplyFrame(frame);
        EXPECT_HR(vibra->SetState(0), code);
    }
}

TEST_F(QuendalTest, SilenceAfterTheOpeningBlockEndsTheSequence)
{
    ExpectBlock(kOpening);

    EXPECT_HR(earpiece->SetState(1), sim::kTimeout);
    EXPECT_TRUE(TakeLoggedErrors().empty());
}

TEST_F(QuendalTest, ServesOnlyItsGenerationsAndAsksAnewEachTime)
{
    for (const char* generation : {"QD2", "qd1", "QD1 ", ""})
    {
        SCOPED_TRACE(generation);
        host.SetGeneration(generation);
        ExpectWrongGeneration();
    }
    host.SetTypeDesignator("SIM-2");
    ExpectWrongGeneration();

    host.SetGeneration("QD3");
    Confirm({kOpening, kVibraOff});
    EXPECT_HR(vibra->SetState(0), S_OK);
}

TEST_F(QuendalTest, ADesignatorWithAnApostropheGetsIntoNoKey)
{
    host.SetTypeDesignator("x' or '1'='1");
    host.SetGeneration("QD1");

    ExpectWrongGeneration();
    EXPECT_EQ(host.calls.Count("GetString"), 0);
}

// A host that fails to give the reader or the product has not said that the phone is of another generation.
TEST_F(QuendalTest, OnlyMissingHostServicesFailTheGenerationQuery)
{
    for (const char* step : {"GetSubsystem", "GetProductDetection", "GetConfigurationReader", "GetCurrentProduct"})
    {
        host.calls.Fail(step, E_ACCESSDENIED);
        EXPECT_HR(vibra->SetState(1), E_ACCESSDENIED);
        host.calls.Fail(step, S_OK);
    }
    EXPECT_HR(CreateUnwired<IQuendalVibra>(CLSID_QuendalVibra)->SetState(1), 0x840e0005);
    EXPECT_TRUE(TakeLoggedErrors().empty());

    const std::pair<const char*, HRESULT> gaps[] = {{"GetConfigurationReader", S_FALSE},
                                                    {"GetProductDetection", S_FALSE},
                                                    {"GetCurrentProduct", S_FALSE},
                                                    {"GetTypeDesignator", E_FAIL},
                                                    {"GetString", S_FALSE}};
    for (const auto& [step, result] : gaps)
    {
        SCOPED_TRACE(step);
        host.calls.Fail(step, result);
        ExpectWrongGeneration();
        host.calls.Fail(step, S_OK);
    }
    host.Withhold(IID_IVivovorUzeConfiguration);
    ExpectWrongGeneration();
}

} // namespace
