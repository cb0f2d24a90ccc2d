#include "pj_common/pj_connectionclient.h"

#include "com/automation.h"
#include "idl/host/connection.h"
#include "messages/frame.h"
#include "pj_common/errors/boundary.h"
#include "pj_common/errors/report.h"

namespace
{

constexpr DISPID kConnectionInitialized = 3;

} // namespace

CConnectionClientImpl::CCallScope::CCallScope(CConnectionClientImpl& client) : m_client(client)
{
    {
        const std::scoped_lock lock(m_client.m_lock);
        ++m_client.m_runningCalls;
    }
    m_client.AdviseConnectionEvents();
}

CConnectionClientImpl::CCallScope::~CCallScope()
{
    std::unique_ptr<CStream> stale; // ends after the lock, as that calls the library
    const std::scoped_lock lock(m_client.m_lock);
    if (--m_client.m_runningCalls == 0 && std::exchange(m_client.m_streamIsStale, false))
        stale = std::move(m_client.m_stream);
}

CConnectionClientImpl::CConnectionEvents::CConnectionEvents(CComObjectRoot& owner, CConnectionClientImpl& client)
    : IDispEventSimpleImpl(owner, DIID__IConnectionEvents), m_client(client)
{
}

void CConnectionClientImpl::CConnectionEvents::OnEvent(DISPID event, std::span<VARIANT>)
{
    if (event == kConnectionInitialized)
        m_client.OnConnectionInitialized();
}

CConnectionClientImpl::CConnectionClientImpl(CComObjectRoot& owner, const ISetSubsystemAccessImpl& access,
                                             const std::string& name, IDLogInterface* log)
    : m_access(access), m_name(name), m_log(log), m_sink(owner, *this)
{
}

Rvt::Communication::CStream& CConnectionClientImpl::GetDefaultStream()
{
    if (!m_stream)
        InitDefaultStream();
    return *m_stream;
}

void CConnectionClientImpl::InitDefaultStream()
{
    const std::string name = TraceName("InitDefaultStream");
    const CFunctionTrace trace(m_log, name.c_str());
    m_stream = std::make_unique<CStream>(GetConnection(), ToWide(m_name), CStream::kBufferSize, m_log);
}

const CComPtr<IUnknown>& CConnectionClientImpl::FetchConnectionSource()
{
    if (!m_connection)
    {
        CComPtr<IUnknown> connection;
        ThrowIfFailed(
            GetSubsystem<IConnectionProvider>(m_access.GetSubsystemAccess())->GetConnection(connection.Out()));
        m_connection = connection;
    }
    return m_connection;
}

const CComPtr<IUnknown>& CConnectionClientImpl::GetConnectionSource()
{
    FetchConnectionSource();
    AdviseConnectionEvents();
    return m_connection;
}

// Without the events the object would go on with the old streams once the host has connected anew, and would keep
// what a new connection ends. A refusal is silent here, as the call at hand does not need them, and each call asks
// again; meanwhile nothing that a new connection ends is kept past the call.
HRESULT CConnectionClientImpl::AdviseConnectionEvents()
{
    if (!m_connection)
        return S_OK;
    const HRESULT hr = m_sink->DispEventAdvise(m_connection);
    m_phone.OnConnectionEventsHeard(m_sink->IsAdvised());
    return hr;
}

void CConnectionClientImpl::RequireConnectionEvents()
{
    FetchConnectionSource();
    ThrowIfFailed(AdviseConnectionEvents());
}

CComPtr<IUnknown> CConnectionClientImpl::GetConnection()
{
    const auto source = GetConnectionSource().Query<IConnectionStreamSource>();
    if (!source)
        throw Rvt::CHrException(LocationText(CLocation::current()),
                                ReportFrameworkError(m_log, FRAME_E_NO_STREAM_SOURCE));
    CComPtr<IUnknown> streamConnection;
    ThrowIfFailed(source->GetStreamConnection(streamConnection.Out()));
    return streamConnection;
}

void CConnectionClientImpl::ResetStreams()
{
    {
        std::unique_ptr<CStream> idle; // ends after the lock, as that calls the library
        const std::scoped_lock lock(m_lock);
        m_streamIsStale = m_runningCalls != 0;
        if (!m_streamIsStale)
            idle = std::move(m_stream);
    }
    ReleaseStreams();
}

void CConnectionClientImpl::OnConnectionInitialized()
{
    const std::string name = TraceName("OnConnectionInitialized");
    const CFunctionTrace trace(m_log, name.c_str());
    m_phone.OnReconnected();
    CatchAsHResult(m_log, [&] {
        ResetStreams();
        InitStreams(NumberedConnection());
    });
}

CStreamConnection CConnectionClientImpl::NumberedConnection()
{
    const unsigned number = m_phone.Now().connection;
    return {GetConnection(), number};
}

void CConnectionClientImpl::ReleaseAllStreams()
{
    const std::string name = TraceName("ReleaseAllStreams");
    const CFunctionTrace trace(m_log, name.c_str());
    ResetStreams();
    m_sink->DispEventUnadvise();
    m_phone.OnConnectionEventsHeard(false);
    m_connection.Release();
}

std::string CConnectionClientImpl::TraceName(const char* operation) const
{
    return "CConnectionClientImpl<" + m_name + ">::" + operation;
}
