// The ways out of the component: a host's event, a last release, and the sinks that the host holds.
#include "com/automation.h"
#include "com/object.h"
#include "idl/accessorymode.h"
#include "idl/bottomconnector.h"
#include "idl/compass.h"
#include "idl/host/connection.h"
#include "idl/host/product.h"
#include "idl/simstatus.h"
#include "tests/support/componenttest.h"

namespace
{

HRESULT CanUnloadNow()
{
    return FindEntry<HRESULT WINAPI()>(GetModuleHandleA("pj_hardwaretest_impl.dll"), "DllCanUnloadNow")();
}

// The host's own error information. Each time the component takes it or hands it back, the host asks whether it may
// free the DLL: the component is still running then, so the answer must be no.
class WatchingErrorInfo final : public IErrorInfo
{
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        *object = iid == IID_IUnknown || iid == IID_IErrorInfo ? this : nullptr;
        return *object ? (AddRef(), S_OK) : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return Note(++m_references); }
    STDMETHODIMP_(ULONG) Release() override { return Note(--m_references); }
    STDMETHODIMP GetGUID(GUID*) override { return E_NOTIMPL; }
    STDMETHODIMP GetSource(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP GetDescription(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP GetHelpFile(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP GetHelpContext(DWORD*) override { return E_NOTIMPL; }

    // Puts it in the thread's error information, and forgets the answers so far.
    void Install()
    {
        SetErrorInfo(0, this);
        answers.clear();
    }

    std::vector<Hr> answers;

private:
    ULONG Note(ULONG references)
    {
        answers.push_back(CanUnloadNow());
        return references;
    }

    ULONG m_references = 0;
};

// A host's sink of every kind that the component advises, calling `onEvent` for each event.
class HostSink : public CComObjectRoot, public IDispatch, public IProductDetectionEvents2
{
public:
    explicit HostSink(std::function<void()> onEvent) : m_onEvent(std::move(onEvent)) {}

    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return Act(); }
    STDMETHODIMP OnEvent1(VARIANT_BOOL, VARIANT_BOOL, VARIANT_BOOL, IProduct*, LONG) override { return Act(); }
    STDMETHODIMP OnEvent2(VARIANT_BOOL, VARIANT_BOOL, VARIANT_BOOL, IProduct*, LONG) override { return Act(); }

protected:
    IUnknown* FindInterface(REFIID iid)
    {
        if (iid == __uuidof(IProductDetectionEvents2))
            return static_cast<IProductDetectionEvents2*>(this);
        return static_cast<IDispatch*>(this); // for any dispatch interface
    }

private:
    HRESULT Act()
    {
        m_onEvent();
        return S_OK;
    }

    const std::function<void()> m_onEvent;
};

class LifetimeTest : public ComponentTest
{
protected:
    template <class I>
    CComPtr<I> Service(REFIID iid)
    {
        CComPtr<IUnknown> service;
        EXPECT_HR(host.Access()->GetSubsystem(iid, service.Out()), S_OK);
        return service.Query<I>();
    }

    CComPtr<IUnknown> Connection()
    {
        CComPtr<IUnknown> connection;
        EXPECT_HR(Service<IConnectionProvider>(IID_IConnectionProvider)->GetConnection(connection.Out()), S_OK);
        return connection;
    }

    // Advises a host's sink on a dispatch source of the host, ahead of the component's.
    DWORD AdviseFirst(const CComPtr<IUnknown>& source, REFIID events, const CObjectPtr<HostSink>& sink)
    {
        CComPtr<IConnectionPoint> point;
        EXPECT_HR(source.Query<IConnectionPointContainer>()->FindConnectionPoint(events, point.Out()), S_OK);
        DWORD cookie = 0;
        EXPECT_HR(point->Advise(static_cast<IDispatch*>(sink.Get()), &cookie), S_OK);
        points.push_back({point, cookie});
        return cookie;
    }

    ~LifetimeTest() override
    {
        for (const auto& [point, cookie] : points)
            point->Unadvise(cookie);
        CComPtr<IErrorInfo> left;
        GetErrorInfo(0, left.Out());
    }

    WatchingErrorInfo errorInfo;
    LONG sinkCookie = 0;
    std::vector<std::pair<CComPtr<IConnectionPoint>, DWORD>> points;
};

// Each object is released inside a host's event, by the host's call that the component makes there, so that the
// event's own reference ends it; or directly, by its last release.
TEST_F(LifetimeTest, TheModuleStaysLockedUntilTheComponentHasGivenBackTheErrorInformation)
{
    struct Path
    {
        const char* name;
        std::function<void(CComPtr<IUnknown>&)> end;
    };
    const Path paths[] = {
        {"a last release", [](CComPtr<IUnknown>& object) { object.Release(); }},
        {"a new connection",
         [&](CComPtr<IUnknown>& object) {
             host.calls.BeforeNext("GetStreamConnection", [&] { object.Release(); });
             host.Reconnect();
         }},
        {"a product change",
         [&](CComPtr<IUnknown>& object) {
             host.calls.BeforeNext("GetCmxTestFlag", [&] { object.Release(); });
             host.ChangeProduct();
         }},
    };
    for (const auto& [name, end] : paths)
    {
        SCOPED_TRACE(name);
        auto object = host.Create<IUnknown>(CLSID_BottomConnectorTest);
        errorInfo.Install();

        end(object);

        EXPECT_FALSE(object);
        EXPECT_NE(errorInfo.answers, std::vector<Hr>{});
        EXPECT_EQ(errorInfo.answers, std::vector<Hr>(errorInfo.answers.size(), S_FALSE));
        CComPtr<IErrorInfo> kept;
        EXPECT_HR(GetErrorInfo(0, kept.Out()), S_OK);
        EXPECT_EQ(kept.Get(), &errorInfo);
        EXPECT_HR(CanUnloadNow(), S_OK);
    }
}

// The host holds each sink while it delivers to it, and releases it afterwards. A host's sink that comes first ends
// the object, whose sink the host then still calls and releases.
TEST_F(LifetimeTest, ASinkLivesAsLongAsTheHostHoldsIt)
{
    struct Source
    {
        const char* name;
        std::function<CComPtr<IUnknown>(const CObjectPtr<HostSink>&)> start; // gives the object
        std::function<void()> fire;
    };
    const Source sources[] = {
        {"connection events",
         [&](const CObjectPtr<HostSink>& sink) {
             AdviseFirst(Connection(), DIID__IConnectionEvents, sink);
             return host.Create<IUnknown>(CLSID_Compass);
         },
         [&] { host.Reconnect(); }},
        {"indications",
         [&](const CObjectPtr<HostSink>& sink) {
             CComPtr<IIndication> indication;
             EXPECT_HR(Service<IProductInformation>(IID_IProductInformation)->GetIndication(indication.Out()), S_OK);
             AdviseFirst(indication.Query<IUnknown>(), DIID__IIndicationEvents, sink);
             const auto accessory = host.Create<IAccessoryMode4>(CLSID_AccessoryMode);
             EXPECT_HR(accessory->StartHookIndications(), S_OK);
             return accessory.Query<IUnknown>();
         },
         [&] { host.Indicate(0x1C, "15 01 00"); }},
        {"product changes",
         [&](const CObjectPtr<HostSink>& sink) {
             CComPtr<IProductDetection> detection;
             EXPECT_HR(Service<IProductInformation>(IID_IProductInformation)->GetProductDetection(detection.Out()),
                       S_OK);
             LONG cookie = 0;
             const auto source = detection.Query<IProductDetectionEventSource>();
             EXPECT_HR(source->Advise(sink.Get(), 0x1000, &cookie), S_OK);
             sinkCookie = cookie;
             return host.Create<IUnknown>(CLSID_SimStatus);
         },
         [&] { host.ChangeProduct(); }},
    };
    for (const auto& [name, start, fire] : sources)
    {
        SCOPED_TRACE(name);
        CComPtr<IUnknown> object;
        int events = 0;
        const auto sink = CComObject<HostSink>::Create([&] {
            ++events;
            object.Release();
        });
        object = start(sink);
        host.TakeLog();

        fire();

        EXPECT_EQ(events, 1);
        EXPECT_FALSE(object);
        EXPECT_EQ(host.Sinks(), 1);
        EXPECT_HR(CanUnloadNow(), S_OK);
        if (sinkCookie)
        {
            CComPtr<IProductDetection> detection;
            Service<IProductInformation>(IID_IProductInformation)->GetProductDetection(detection.Out());
            EXPECT_HR(detection.Query<IProductDetectionEventSource>()->Unadvise(std::exchange(sinkCookie, 0)), S_OK);
        }
        for (const auto& [point, cookie] : std::exchange(points, {}))
            EXPECT_HR(point->Unadvise(cookie), S_OK);
    }
}

} // namespace
