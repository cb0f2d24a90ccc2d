#include "pj_hardwaretest_impl/bottomconnector/bottomconnectortest.h"

#include "messages/bottomconnector.h"

using namespace Connector;
using namespace Rvt::Communication;

CBottomConnectorTest::CBottomConnectorTest() : CProductDetectionClientImpl(static_cast<CFeature&>(*this)) {}

void CBottomConnectorTest::InitializeFeature()
{
    m_setUpDue = true;
    InitStreams(NumberedConnection());
    m_setUpDue = false;
    ChoosePathOfCurrentProduct();
}

void CBottomConnectorTest::ChoosePathOfCurrentProduct()
{
    // A product change that comes meanwhile has chosen from a newer product than this one; a product that cannot be
    // read leaves none. The choice is kept only once the host tells of the next product.
    m_path.Forget();
    const auto& detection = GetProductDetection();
    m_path.Renew([&] {
        const auto product = Fetch(detection, &IProductDetection::GetCurrentProduct);
        VARIANT_BOOL cmx = VARIANT_FALSE, sos = VARIANT_FALSE;
        ThrowIfFailed(product->GetCmxTestFlag(&cmx));
        ThrowIfFailed(product->GetSosTestFlag(&sos));
        return std::optional(PathFor(cmx != VARIANT_FALSE, sos != VARIANT_FALSE));
    });
}

// A set-up that could not open the streams never asked for the product, and a two-phase test would run nothing and
// read as passed; a USB test would run without the stream that brings its outcome. So each test makes the set-up
// first, and fails with the stream's code until the stream opens; the same holds for a product that could not be
// read. An object that the host does not tell of another phone would test the next phone on the path of this one, so
// each test also asks again for the product's events, and fails with the host's code until it has them.
void CBottomConnectorTest::CompleteSetUp(bool needsProduct)
{
    if (m_setUpDue)
        InitializeFeature();
    else if (!FollowsProducts() || (needsProduct && !m_path.Get()))
        ChoosePathOfCurrentProduct();
}

// A flag that cannot be read would send the tests to another server, or to none.
void CBottomConnectorTest::OnProductChanged(const CProductEvent& event)
{
    VARIANT_BOOL cmx = VARIANT_FALSE, sos = VARIANT_FALSE;
    if (event.product && (FAILED(event.product->GetCmxTestFlag(&cmx)) || FAILED(event.product->GetSosTestFlag(&sos))))
        return m_path.Forget();
    m_path.Set(PathFor(cmx == VARIANT_TRUE, sos == VARIANT_TRUE));
}

CBottomConnectorTest::Path CBottomConnectorTest::PathFor(bool testsOnCmx, bool testsOnSos)
{
    return testsOnSos ? Path::Sos : testsOnCmx ? Path::Cmx : Path::None;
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
    ByteVector asked = *request.GetData(); // sending writes the transaction id into the request
    m_started.Add(std::move(asked), StartExchange(std::move(request)));
}

// Takes the answer to the request that Execute sent for the same tests, and passes over any other message, such as a
// late answer from an earlier run. Tests that Execute did not start have no answer.
CExchange CBottomConnectorTest::WaitOnly(CMessage request, HRESULT unexpectedReply)
{
    const auto sent = m_started.Started(request);
    EnsureHr(sent.has_value(), CONNECTOR_E_BAD_RESULT);
    auto reply = AwaitReply(*sent, unexpectedReply, Quote::kReplyOnly);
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

// The run is kept for the phone that it began on: a request that a call adds after another phone came is dropped, and
// the run with it.
void CBottomConnectorTest::CStartedRequests::Add(ByteVector asked, std::optional<CStartedRequest> started)
{
    m_run.Renew([&] {
        auto run = m_run.Get();
        if (run)
            run->push_back({std::move(asked), std::move(started)});
        return run;
    });
}

std::optional<CBottomConnectorTest::CStartedRequests::CAsked> CBottomConnectorTest::CStartedRequests::Record(
    CMessage& request) const
{
    const auto run = m_run.Get();
    if (!run)
        return std::nullopt;
    const ByteVector& asked = *request.GetData();
    const auto record = std::ranges::find(*run, asked, &CAsked::request);
    return record != run->end() ? std::optional(*record) : std::nullopt;
}

std::optional<CFeature::CStartedRequest> CBottomConnectorTest::CStartedRequests::Started(CMessage& request) const
{
    const auto record = Record(request);
    return record ? record->started : std::nullopt;
}
