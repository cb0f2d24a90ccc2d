#include "pj_hardwaretest_impl/shared/fmfeature.h"

#include "pj_hardwaretest_impl/shared/productconfiguration.h"

namespace
{

constexpr wchar_t kTimeoutKey[] = L"/ProductConfiguration/FmRadioConfiguration/Timeout";
constexpr wchar_t kServerTypeKey[] = L"/ProductConfiguration/FmRadioConfiguration/ServerType";

} // namespace

CFmFeature::CFmServer CFmFeature::ReadRvtApiConfiguration(const char* traceName)
{
    CFmServer server;
    Boundary(traceName, [&] {
        const auto configuration = CProductConfiguration::Through<IVivovorUzeConfigurationEx>(GetSubsystemAccess());
        if (LONG timeout = server.timeout; SUCCEEDED(configuration.ReadLong(kTimeoutKey, timeout)))
            server.timeout = timeout;
        else
            ThrowIfFailed(GetDefaultStream().GetTimeout(CStream::kReceiveTimeout, &server.timeout));
        configuration.ReadEquals(kServerTypeKey, kApeTestServerType, server.isApe);
    });
    return server;
}
