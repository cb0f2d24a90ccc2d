#include "simulator/host/host.h"

#include "com/registry.h"
#include "idl/host/securitycheck.h"
#include "simulator/host/connectionservices.h"
#include "simulator/host/logservice.h"
#include "simulator/host/productservices.h"

namespace sim
{
namespace
{

class SecurityCheck final : public Service<ISecurityCheckProvider, ISecurityCheck>
{
public:
    using Service::Service;

    STDMETHODIMP GetSecurityCheck(ISecurityCheck** out) override { return HandOut("GetSecurityCheck", out, this); }
    STDMETHODIMP Check(LONG operationClass) override
    {
        return Call("Check", [&] { return operationClass == kWriteToPhone ? S_OK : E_INVALIDARG; });
    }
    STDMETHODIMP Reserved7() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved8() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved9() override { return E_NOTIMPL; }

private:
    static constexpr LONG kWriteToPhone = 3;
};

class ProductServices final : public Service<IVivovorUzeServices, IVivovorUzeConfiguration, IVivovorUzeConfigurationEx>
{
public:
    ProductServices(Ledger& ledger, const Configuration& values, IProductDetection& detection)
        : Service(ledger), log(ledger), m_reader(ledger, values, L"/VivovorUzeConfiguration/"), m_detection(detection)
    {
    }

    STDMETHODIMP GetDiagnosticLog(IUnknown** out) override { return HandOut("GetDiagnosticLog", out, log.Unknown()); }
    STDMETHODIMP GetProductDetection(IProductDetection** out) override
    {
        return HandOut("GetProductDetection", out, &m_detection);
    }
    STDMETHODIMP GetConfigurationReader(IConfigurationReader** out) override
    {
        return HandOut("GetConfigurationReader", out, &m_reader);
    }
    STDMETHODIMP Reserved7() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved8() override { return E_NOTIMPL; }

    LogWriter log;

private:
    ConfigurationReader m_reader;
    IProductDetection& m_detection;
};

class SubsystemAccess final : public Service<ISubsystemAccess>
{
public:
    SubsystemAccess(Ledger& ledger, std::vector<std::pair<IID, IUnknown*>> services)
        : Service(ledger), m_services(std::move(services))
    {
    }

    STDMETHODIMP GetSubsystem(REFIID service, IUnknown** out) override
    {
        *out = nullptr;
        for (const auto& [iid, object] : m_services)
        {
            if (iid == service && !m_ledger.Withholds(iid))
                return HandOut("GetSubsystem", out, object);
        }
        return E_NOINTERFACE;
    }

private:
    const std::vector<std::pair<IID, IUnknown*>> m_services;
};

// A real host's connection lives in the stream library, which so stays loaded between the component's streams.
bool LoadStreamLibraries()
{
    const std::string folder = ReadMachineRegistry("SOFTWARE\\Orvane\\Merrow", "InstPath").text;
    return LoadLibraryA((folder + "\\cmn_qln.dll").c_str()) && LoadLibraryA((folder + "\\k_dv.dll").c_str());
}

} // namespace

struct Host::Services
{
    explicit Services(Host& host) : ledger{host.calls}, connections(ledger, host.phone) {}

    Ledger ledger;
    Configuration configuration;
    ConnectionProvider connections;
    ProductInformation information{ledger, configuration};
    ProductServices services{ledger, configuration, information.detection};
    SecurityCheck security{ledger};
    SubsystemAccess access{ledger,
                           {{IID_IVivovorUzeServices, services.Unknown()},
                            {IID_IProductInformation, information.Unknown()},
                            {IID_IConnectionProvider, connections.Unknown()},
                            {IID_ISecurityCheckProvider, security.Unknown()}}};
    Product& product = information.detection.product;
};

Host::Host() : m_services(std::make_unique<Services>(*this))
{
    static const bool loaded = LoadStreamLibraries();
    if (!loaded)
        throw ComError(E_FAIL, "The simulator is not installed: run pj_simulator_setup.");
}

Host::~Host()
{
    phone.WaitUntilDelivered();
}

void Host::Create(REFCLSID clsid, REFIID iid, void** object)
{
    if (const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object); FAILED(hr))
        throw ComError(hr, "The object could not be created. Is the component registered?");
    Wire(static_cast<IUnknown*>(*object));
}

void Host::Wire(IUnknown* object)
{
    const auto wiring = CComPtr(object).Query<ISetSubsystemAccess>();
    if (const HRESULT hr = wiring ? wiring->SetSubsystemAccess(Access()) : E_NOINTERFACE; hr != S_OK)
        throw ComError(hr, "The object could not be wired.");
}

ISubsystemAccess* Host::Access()
{
    return &m_services->access;
}

void Host::SetConfiguration(std::string_view key, std::string_view value)
{
    const std::scoped_lock lock(m_services->ledger.lock);
    m_services->configuration[ToWide(key)] = ToWide(value);
}

void Host::RemoveConfiguration(std::string_view key)
{
    const std::scoped_lock lock(m_services->ledger.lock);
    m_services->configuration.erase(ToWide(key));
}

void Host::SetGeneration(std::string_view generation)
{
    std::unique_lock lock(m_services->ledger.lock);
    const std::string designator = m_services->product.typeDesignator;
    lock.unlock();
    SetConfiguration("/VivovorUzeConfiguration/ProductConfiguration[TypeDesignator='" + designator + "']/Generation",
                     generation);
}

void Host::SetTypeDesignator(std::string_view designator)
{
    const std::scoped_lock lock(m_services->ledger.lock);
    m_services->product.typeDesignator = designator;
}

void Host::SetTestFlags(VARIANT_BOOL cmx, VARIANT_BOOL sos)
{
    m_services->product.cmxTestFlag = cmx;
    m_services->product.sosTestFlag = sos;
}

void Host::SetConnectionKind(ConnectionKind kind)
{
    m_services->connections.connection.kind = kind;
}

void Host::SetPortDescription(std::string_view description)
{
    const std::scoped_lock lock(m_services->ledger.lock);
    m_services->connections.connection.stream.port.description = description;
}

void Host::Withhold(REFIID iid)
{
    const std::scoped_lock lock(m_services->ledger.lock);
    m_services->ledger.withheld.push_back(iid);
}

void Host::FireConnectionEvent(DISPID event)
{
    m_services->connections.connection.Fire(event);
}

void Host::FireProductEvent(int event, VARIANT_BOOL flag1, VARIANT_BOOL flag2, VARIANT_BOOL flag3, bool withProduct)
{
    const auto method = event == 1 ? &IProductDetectionEvents2::OnEvent1 : &IProductDetectionEvents2::OnEvent2;
    m_services->information.detection.sinks.ForEach([&](IProductDetectionEvents2& sink) {
        (sink.*method)(flag1, flag2, flag3, withProduct ? &m_services->product : nullptr, 0);
    });
}

void Host::Indicate(std::uint8_t resource, std::string_view hex)
{
    if (Subscription() != resource)
        return;
    const Bytes frame = Framed(resource, 0, 0, FromHex(hex));
    CComSafeArray array(VT_UI1, {frame.size()});
    std::ranges::copy(frame, array.Elements<BYTE>().begin());
    FireIndication(CComVariant(std::move(array)), resource);
}

void Host::FireIndication(const VARIANT& message, LONG resource)
{
    m_services->information.indication.Fire(1, {CComVariant(resource), message});
}

std::vector<LogRecord> Host::TakeLog()
{
    return m_services->services.log.Take();
}

std::optional<LONG> Host::Subscription()
{
    const std::scoped_lock lock(m_services->ledger.lock);
    return m_services->information.indication.subscription;
}

LONG Host::References() const
{
    return m_services->ledger.references;
}

LONG Host::Sinks() const
{
    return m_services->ledger.sinks;
}

} // namespace sim
