#include "pj_hardwaretest_impl/irdastresstest/irdastresstest.h"

#include "messages/irdastresstest.h"
#include "pj_hardwaretest_impl/shared/resources.h"
#include "pj_server/helpers/xelmessageex.h"

namespace
{

constexpr BYTE kTestReq = 0x09;
constexpr BYTE kInfrared = 0x14;
constexpr BYTE kStressTestReq = 0x1E;
constexpr BYTE kStressTestResp = 0x1F;
constexpr BYTE kStressTestMode = 0x02;

constexpr std::size_t kAnswerOffset = 11;
constexpr std::size_t kResultOffset = 12;
constexpr BYTE kPassed = 0x01;

constexpr DWORD kTestTimeout = 5000;

} // namespace

STDMETHODIMP CIrdaStressTest::Execute(LONG parameter1, LONG parameter2, LONG parameter3, LONG parameter4,
                                      LONG parameter5)
{
    return Boundary("CIrdaStressTest::Execute", [&] {
        XelMessageEx request(kTestReq, kModemTestResource, Logger(), {kInfrared, kStressTestReq, kStressTestMode});
        request.AppendFillers(2);
        request.AppendByte(Fitted<BYTE>(parameter1));
        for (const LONG parameter : {parameter2, parameter3, parameter4, parameter5})
            request.AppendDword(parameter);

        GetDefaultStream().SetTimeout(CStream::kReceiveTimeout, kTestTimeout);
        const auto reply = Exchange(request, IRDA_E_UNEXPECTED_REPLY);
        reply.RequireAuthenticated();
        reply.Require(reply.Byte(kAnswerOffset) == kStressTestResp, IRDA_E_UNEXPECTED_REPLY);
        reply.Require(reply.RequiredByte(kResultOffset) == kPassed, IRDA_E_TEST_FAILED);
    });
}
