// Collects the steps of a current measurement, and has the phone's test server carry them out.
#pragma once

#include "idl/currentmeasurement.h"
#include "pj_common/feature.h"

class CCurrentMeasurement : public CVivovorUzeFeature<CCurrentMeasurement>,
                            public CDualInterfaces<ICurrentMeasurement>,
                            public CConnectionPointContainer
{
public:
    ~CCurrentMeasurement() override { CCurrentMeasurement::ClearSequence(); }

    STDMETHODIMP AddStep(LONG type, LONG parameter1, LONG parameter2, LONG parameter3) override;
    STDMETHODIMP RunSequence() override;
    STDMETHODIMP ClearSequence() override;

private:
    struct CStep
    {
        BYTE type;
        BYTE parameter1;
        WORD parameter2;
        WORD parameter3;
    };

    CMessage SequenceRequest() const;
    CExchange SendAndWaitResponse(CMessage request);

    std::vector<CStep> m_steps; // a terminal step is the last one
};
