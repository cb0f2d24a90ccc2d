#include "pj_hardwaretest_impl/shared/fmfeature.h"

#include "pj_hardwaretest_impl/shared/productconfiguration.h"

namespace
{

constexpr wchar_t kTimeoutKey[] = L"/ProductConfiguration/FmRadioConfiguration/Timeout";
constexpr wchar_t kServerTypeKey[] = L"/ProductConfiguration/FmRadioConfiguration/ServerType";

} // namespace

CFmFeature::CFmServer CFmFeature::ReadConfiguredServer()
{
    CFmServer server;
    // A key that cannot be read is one that the product does not have.
    ThrowIfFailed(Boundary(m_configurationTraceName, [&] {
        const auto configuration = CProductConfiguration::Find<IVivovorUzeConfigurationEx>(GetSubsystemAccess());
        if (!configuration)
            return;
        if (LONG timeout = server.timeout; SUCCEEDED(configuration->ReadLong(kTimeoutKey, timeout)))
            server.timeout = timeout;
        else
            ThrowIfFailed(GetDefaultStream().GetTimeout(CStream::kReceiveTimeout, &server.timeout));
        configuration->ReadEquals(kServerTypeKey, kApeTestServerType, server.isApe);
    }));
    return server;
}

Rvt::Communication::CReceiveTimeoutScope CFmFeature::PrepareCmxExchange()
{
    return ApplyTimeout(RequireServer(false, m_modemOnly));
}

CFmFeature::CFmServer CFmFeature::RequireServer(bool isApe, HRESULT otherwise)
{
    const CFmServer server = ReadConfiguredServer();
    // Without a link to the phone, that is the failure to tell of, whichever server is configured: without a time-out
    // of its own, the configuration could not even be read without the stream.
    GetDefaultStream();
    EnsureHr(server.isApe == isApe, otherwise);
    return server;
}
