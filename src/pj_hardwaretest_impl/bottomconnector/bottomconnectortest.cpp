#include "pj_hardwaretest_impl/bottomconnector/bottomconnectortest.h"

#include "messages/bottomconnector.h"

using namespace Connector;

CBottomConnectorTest::CBottomConnectorTest() : CProductDetectionClientImpl(static_cast<CWirableObject&>(*this)) {}

void CBottomConnectorTest::InitializeFeature()
{
    InitStreams(GetConnection());

    m_path = Path::None;
    const auto product = Fetch(GetProductDetection(), &IProductDetection::GetCurrentProduct);
    VARIANT_BOOL cmx = VARIANT_FALSE, sos = VARIANT_FALSE;
    ThrowIfFailed(product->GetCmxTestFlag(&cmx));
    ThrowIfFailed(product->GetSosTestFlag(&sos));
    ChoosePath(cmx != VARIANT_FALSE, sos != VARIANT_FALSE);
}

// A flag that cannot be read counts as false.
void CBottomConnectorTest::OnProductChanged(const CProductEvent& event)
{
    m_path = Path::None;
    if (!event.product)
        return;
    VARIANT_BOOL cmx = VARIANT_FALSE, sos = VARIANT_FALSE;
    event.product->GetCmxTestFlag(&cmx);
    event.product->GetSosTestFlag(&sos);
    ChoosePath(cmx == VARIANT_TRUE, sos == VARIANT_TRUE);
}

void CBottomConnectorTest::ChoosePath(bool testsOnCmx, bool testsOnSos)
{
    if (testsOnSos)
        m_path = Path::Sos;
    else if (testsOnCmx)
        m_path = Path::Cmx;
}

CExchange CBottomConnectorTest::SendAndWait(CMessage request, HRESULT unexpectedReply)
{
    auto reply = Exchange(std::move(request), unexpectedReply);
    reply.RequireAuthenticated();
    return reply;
}

// The answer stays with the stream library, which loses every answer that came before.
void CBottomConnectorTest::SendOnly(CMessage request)
{
    ThrowIfFailed(GetDefaultStream().ClearBuffer());
    Send(std::move(request));
}

// Takes the next message, whatever it answers.
CExchange CBottomConnectorTest::WaitOnly(HRESULT unexpectedReply)
{
    auto reply = Wait({}, unexpectedReply);
    reply.RequireAuthenticated();
    return reply;
}

// Takes only the answer to the request sent last: a late answer to an earlier one is passed over.
CExchange CBottomConnectorTest::WaitForAnswer(HRESULT unexpectedReply)
{
    auto reply = WaitForReply({}, unexpectedReply);
    reply.RequireAuthenticated();
    return reply;
}

// Asks only for the modem's confirmation, which need not carry a value.
void CBottomConnectorTest::RunCommand(Cmx::Command command, BYTE parameter)
{
    const auto reply = SendAndWait(Cmx::Request(Logger(), command, parameter), CONNECTOR_E_NOT_CONFIRMED);
    reply.Require(Cmx::Confirms(reply, command), CONNECTOR_E_NOT_CONFIRMED);
}

// Gives the pass mask.
BYTE CBottomConnectorTest::RunGroup(Cmx::Command group, BYTE mask, HRESULT unexpectedReply)
{
    const auto reply = SendAndWait(Cmx::Request(Logger(), group, mask), unexpectedReply);
    return Cmx::ConfirmedValue(reply, group, unexpectedReply);
}
