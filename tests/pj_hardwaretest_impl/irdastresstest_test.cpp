#include "idl/irdastresstest.h"
#include "tests/support/componenttest.h"

namespace
{

class IrdaStressTestTest : public ComponentTest
{
protected:
    HRESULT ExecuteWithReply(const char* reply)
    {
        phone.Expect(0xD7, "09 14 1E 02 00 00 34  00 00 01 02  00 00 00 00  FF FF FF FF  00 00 00 07")
            .Within(5000)
            .Reply(reply);
        return irda->Execute(0x34, 258, 0, -1, 7);
    }

    CComPtr<IIrdaStressTest> irda = host.Create<IIrdaStressTest>(CLSID_IrdaStressTest);
};

TEST_F(IrdaStressTestTest, OffersItsInterfaces)
{
    ExpectDualInterfaces(irda.Get(), {IID_IIrdaStressTest});
    ExpectConnectionPoint(irda.Get(), DIID_IIrdaStressTestEvents);
}

TEST_F(IrdaStressTestTest, PassesWhateverTheMessageId)
{
    EXPECT_HR(ExecuteWithReply("0A 14 1F 01"), S_OK);
    EXPECT_EQ(TakeTraces(), Texts{"CIrdaStressTest::Execute"});
    EXPECT_HR(ExecuteWithReply("77 00 1F 01"), S_OK);
}

TEST_F(IrdaStressTestTest, RefusesAFirstParameterThatDoesNotFitItsByteBeforeSendingAnything)
{
    for (const LONG noByte : {0x1234, 256, -1})
        EXPECT_HR(irda->Execute(noByte, 258, 0, -1, 7), E_INVALIDARG);
}

TEST_F(IrdaStressTestTest, FailsUnlessThePhoneSaysPassed)
{
    const std::pair<const char*, Hr> cases[] = {{"0A 14 1F 00", 0x840f1900},
                                                {"0A 14 1F 02", 0x840f1900},
                                                {"0A 14 1E 01", 0x840f1902},
                                                {"0A 14 1F", 0x840f1902},
                                                {"", 0x840f1902}};
    for (const auto& [reply, code] : cases)
    {
        SCOPED_TRACE(reply);
        EXPECT_HR(ExecuteWithReply(reply), code);
        ExpectErrorShowsExchange("Modem test server", reply);
    }
    EXPECT_HR(ExecuteWithReply("F0 17 1F 01"), 0x8403002e);
}

} // namespace
