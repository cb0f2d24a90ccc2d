#include "pj_hardwaretest_impl/bottomconnector/bottomconnectortest.h"

#include "messages/bottomconnector.h"

using namespace Connector;
using namespace Rvt::Communication;

CBottomConnectorTest::CBottomConnectorTest() : CProductDetectionClientImpl(static_cast<CWirableObject&>(*this)) {}

void CBottomConnectorTest::InitializeFeature()
{
    m_setUpDue = true;
    InitStreams(GetConnection());
    m_setUpDue = false;
    ChoosePathOfCurrentProduct();
}

void CBottomConnectorTest::ChoosePathOfCurrentProduct()
{
    // A product change that comes meanwhile has chosen from a newer product than this one.
    const std::uint32_t changes = m_path.Changes();
    m_path.ChooseUnlessChanged(changes, Path::None);
    const auto product = Fetch(GetProductDetection(), &IProductDetection::GetCurrentProduct);
    VARIANT_BOOL cmx = VARIANT_FALSE, sos = VARIANT_FALSE;
    ThrowIfFailed(product->GetCmxTestFlag(&cmx));
    ThrowIfFailed(product->GetSosTestFlag(&sos));
    m_path.ChooseUnlessChanged(changes, PathFor(cmx != VARIANT_FALSE, sos != VARIANT_FALSE));
}

// A set-up that could not open the streams never asked for the product, and a two-phase test would run nothing and
// read as passed; a USB test would run without the stream that brings its outcome. So each test makes the set-up
// first, and fails with the stream's code until the stream opens. An object that the host does not tell of another
// phone would test the next phone on the path of this one, so each test also asks again for the product's events,
// and fails with the host's code until it has them.
void CBottomConnectorTest::CompleteSetUp()
{
    if (m_setUpDue)
        InitializeFeature();
    else if (!FollowsProducts())
        ChoosePathOfCurrentProduct();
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

// The answer stays with the stream library, which loses every answer that came before. The request is kept, so that
// only its own answer can give the result of what it started.
void CBottomConnectorTest::SendOnly(CMessage request)
{
    ThrowIfFailed(GetDefaultStream().ClearBuffer());
    m_started.Add(Send(std::move(request)));
}

// Takes the answer to the request that Execute sent for the same tests, and passes over any other message, such as a
// late answer from an earlier run. Tests that Execute did not start have no answer.
CExchange CBottomConnectorTest::WaitOnly(CMessage request, HRESULT unexpectedReply)
{
    const MessageBytes* sent = m_started.Find(request);
    EnsureHr(sent != nullptr, CONNECTOR_E_BAD_RESULT);
    CMessage answer(kXelMessage, Logger());
    ThrowIfFailed(GetDefaultStream().WaitForReply(**sent, answer));
    CExchange reply(Logger(), {}, answer.Bytes(), unexpectedReply);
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

const MessageBytes* CBottomConnectorTest::CStartedRequests::Find(CMessage& request) const
{
    const ByteVector& expected = *request.GetData();
    const auto sent = std::ranges::find_if(m_requests, [&](const MessageBytes& started) {
        return ByteAt(*started, kResourceOffset) == ByteAt(expected, kResourceOffset) &&
               std::ranges::equal(std::span(*started).subspan(kMessageIdOffset),
                                  std::span(expected).subspan(kMessageIdOffset));
    });
    return sent != m_requests.end() ? &*sent : nullptr;
}
