// Runs the infrared stress test of the modem test server.
#pragma once

#include "idl/irdastresstest.h"
#include "pj_common/feature.h"

class CIrdaStressTest : public CVivovorUzeFeature<CIrdaStressTest>,
                        public CDualInterfaces<IIrdaStressTest>,
                        public IConnectionPointContainerImpl<IIrdaStressTestEvents>
{
public:
    STDMETHODIMP Execute(LONG parameter1, LONG parameter2, LONG parameter3, LONG parameter4, LONG parameter5) override;
};
