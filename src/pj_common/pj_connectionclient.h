// An object's connection to the phone and its default stream, renewed when the host initialises the connection anew.
#pragma once

#include "com/eventsink.h"
#include "pj_common/communicationstream/rvtcommunicationstream.h"
#include "pj_common/isetsubsystemaccessimpl.h"
#include "pj_common/notificationstream.h"
#include "pj_common/phone.h"

class CConnectionClientImpl
{
public:
    // What the object keeps of the phone. A new connection ends what it has brought the phone into.
    CPhone& Phone() { return m_phone; }

protected:
    using CStream = Rvt::Communication::CStream;

    // Marks a client's call. A new connection that is announced meanwhile takes the default stream away only when
    // the call has ended, so that a call never changes streams halfway.
    class CCallScope
    {
    public:
        explicit CCallScope(CConnectionClientImpl& client);
        CCallScope(const CCallScope&) = delete;
        ~CCallScope();

    private:
        CConnectionClientImpl& m_client;
    };

    // `name` is the class's type name, under which the default stream registers.
    CConnectionClientImpl(CComObjectRoot& owner, const ISetSubsystemAccessImpl& access, const std::string& name,
                          IDLogInterface* log);
    ~CConnectionClientImpl() = default;

    // Built on first use. Only for use inside a CCallScope.
    CStream& GetDefaultStream();
    // The host's stream connection.
    CComPtr<IUnknown> GetConnection();
    void ReleaseAllStreams();

    // The host's stream connection, numbered as it was before it was asked for.
    CStreamConnection NumberedConnection();

    // For a call whose outcome the object keeps until a new connection: until the host takes the connection's sink,
    // a new connection could come unnoticed, so this asks for it again and throws the host's refusal.
    void RequireConnectionEvents();

    // For a class with streams of its own: open them on a new connection, and close them.
    virtual void InitStreams(const CStreamConnection&) {}
    virtual void ReleaseStreams() {}

private:
    class CConnectionEvents : public IDispEventSimpleImpl
    {
    public:
        CConnectionEvents(CComObjectRoot& owner, CConnectionClientImpl& client);

    private:
        void OnEvent(DISPID event, std::span<VARIANT>) override;

        CConnectionClientImpl& m_client;
    };

    const CComPtr<IUnknown>& FetchConnectionSource();
    const CComPtr<IUnknown>& GetConnectionSource();
    HRESULT AdviseConnectionEvents();
    void InitDefaultStream();
    void ResetStreams();
    void OnConnectionInitialized();
    std::string TraceName(const char* operation) const;

    const ISetSubsystemAccessImpl& m_access;
    const std::string& m_name;
    IDLogInterface* const m_log;
    CComPtr<IUnknown> m_connection;
    CSinkOf<CConnectionEvents> m_sink;
    CPhone m_phone;

    // The stream is the running calls'; while there is none, it is the lock holder's.
    CComCriticalSection m_lock;
    std::unique_ptr<CStream> m_stream;
    unsigned m_runningCalls = 0;
    bool m_streamIsStale = false;
};
