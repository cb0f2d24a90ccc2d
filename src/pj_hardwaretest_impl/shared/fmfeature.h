// What the FM radio and the FM transmitter share: the server and the time-out that the product is configured for.
#pragma once

#include "pj_common/feature.h"

class CFmFeature : public CFeature
{
protected:
    struct CFmServer
    {
        bool isApe = false;
        DWORD timeout = CStream::kDefaultTimeout;
    };

    using CFeature::CFeature;

    // Reads the configuration anew, traced under the given name. A failure means the modem's radio server, with the
    // time-out as far as it was read.
    CFmServer ReadRvtApiConfiguration(const char* traceName);

    // The configured receive time-out holds until the end of the scope.
    [[nodiscard]] Rvt::Communication::CReceiveTimeoutScope ApplyTimeout(const CFmServer& server)
    {
        return {GetDefaultStream(), server.timeout};
    }
};
