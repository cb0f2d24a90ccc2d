// The host's connection to the phone, in its three kinds.
#pragma once

#include "com/automation.h"
#include "idl/host/connection.h"
#include "simulator/host/host.h"
#include "simulator/host/service.h"

namespace sim
{

// An object on which the named stream library can register.
template <class I>
class LineService : public Service<I>, public ILineSource
{
public:
    LineService(Ledger& ledger, Line& line, std::string_view library)
        : Service<I>(ledger), m_line(line), m_library(library)
    {
    }

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        if (iid != IID_ILineSource)
            return Service<I>::QueryInterface(iid, object);
        *object = CComPtr<ILineSource>(this).Detach();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return Service<I>::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return Service<I>::Release(); }
    Line* GetLine(const char* library) override { return library == m_library ? &m_line : nullptr; }

private:
    Line& m_line;
    const std::string_view m_library;
};

class Port final : public Service<IConnectionPortDescription>
{
public:
    using Service::Service;

    STDMETHODIMP GetDescription(BSTR* text) override
    {
        return Call("GetDescription", [&] {
            const std::scoped_lock lock(m_ledger.lock);
            *text = CComBSTR(description).Detach();
            return S_OK;
        });
    }
    STDMETHODIMP Reserved7() override { return E_NOTIMPL; }

    std::string description = "MEDIA:SERIAL PORT_NUM:3 SPEED:115200";
};

class StreamConnection final : public Service<IStreamConnection>
{
public:
    StreamConnection(Ledger& ledger, Line& line)
        : Service(ledger), port(ledger), m_registration(ledger, line, "k_dv.dll")
    {
    }

    STDMETHODIMP GetPort(IUnknown** out) override { return HandOut("GetPort", out, port.Unknown()); }
    STDMETHODIMP GetRegistrationObject(IUnknown** out) override
    {
        return HandOut("GetRegistrationObject", out, m_registration.Unknown());
    }
    STDMETHODIMP Reserved8() override { return E_NOTIMPL; }

    Port port;

private:
    LineService<IDispatch> m_registration;
};

class Connection final : public EventSource<IConnectionStreamSource>
{
public:
    Connection(Ledger& ledger, Line& line)
        : EventSource(ledger, DIID__IConnectionEvents, "Connection"), stream(ledger, line),
          m_plain(ledger, line, "cmn_qln.dll"), m_reserved(ledger, line, "k_dv.dll")
    {
    }

    STDMETHODIMP GetStreamConnection(IUnknown** out) override
    {
        const ConnectionKind now = kind;
        return HandOut("GetStreamConnection", out,
                       now == ConnectionKind::Plain    ? m_plain.Unknown()
                       : now == ConnectionKind::Stream ? stream.Unknown()
                                                       : m_reserved.Unknown());
    }

    std::atomic<ConnectionKind> kind = ConnectionKind::Plain;
    StreamConnection stream;

private:
    LineService<IDispatch> m_plain;
    LineService<IReservedStreamConnection> m_reserved;
};

class ConnectionProvider final : public Service<IConnectionProvider>
{
public:
    ConnectionProvider(Ledger& ledger, Line& line) : Service(ledger), connection(ledger, line) {}

    STDMETHODIMP GetConnection(IUnknown** out) override { return HandOut("GetConnection", out, connection.Unknown()); }

    Connection connection;
};

} // namespace sim
