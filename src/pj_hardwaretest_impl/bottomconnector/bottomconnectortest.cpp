#include "pj_hardwaretest_impl/bottomconnector/bottomconnectortest.h"

#include "messages/bottomconnector.h"

using namespace Connector;

CBottomConnectorTest::CBottomConnectorTest() : CProductDetectionClientImpl(static_cast<CWirableObject&>(*this)) {}

void CBottomConnectorTest::InitializeFeature()
{
    InitStreams(GetConnection());

    // A product change that comes meanwhile has chosen from a newer product than this one.
    const std::uint32_t changes = m_path.Changes();
    m_path.ChooseUnlessChanged(changes, Path::None);
    const auto product = Fetch(GetProductDetection(), &IProductDetection::GetCurrentProduct);
    VARIANT_BOOL cmx = VARIANT_FALSE, sos = VARIANT_FALSE;
    ThrowIfFailed(product->GetCmxTestFlag(&cmx));
    ThrowIfFailed(product->GetSosTestFlag(&sos));
    m_path.ChooseUnlessChanged(changes, PathFor(cmx != VARIANT_FALSE, sos != VARIANT_FALSE));
}

// A flag that cannot be read counts as false.
void CBottomConnectorTest::OnProductChanged(const CProductEvent& event)
{
    VARIANT_BOOL cmx = VARIANT_FALSE, sos = VARIANT_FALSE;
    if (event.product)
    {
        event.product->GetCmxTestFlag(&cmx);
        event.product->GetSosTestFlag(&sos);
    }
    m_path.ChooseForNewProduct(PathFor(cmx == VARIANT_TRUE, sos == VARIANT_TRUE));
}

CBottomConnectorTest::Path CBottomConnectorTest::PathFor(bool testsOnCmx, bool testsOnSos)
{
    return testsOnSos ? Path::Sos : testsOnCmx ? Path::Cmx : Path::None;
}

void CBottomConnectorTest::CPathChoice::ChooseUnlessChanged(std::uint32_t changes, Path path)
{
    std::uint32_t now = m_word;
    while ((now & ~kPathBits) == changes &&
           !m_word.compare_exchange_weak(now, changes | static_cast<std::uint32_t>(path)))
    {
    }
}

void CBottomConnectorTest::CPathChoice::ChooseForNewProduct(Path path)
{
    std::uint32_t now = m_word;
    while (!m_word.compare_exchange_weak(now, ((now & ~kPathBits) + kOneChange) | static_cast<std::uint32_t>(path)))
    {
    }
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
